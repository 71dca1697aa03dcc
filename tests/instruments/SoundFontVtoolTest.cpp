/*
 * Drives vtool's sf2, sfz, note and kit commands on small files written into the scratch folder,
 * and checks the JSON they print, their exit codes and their error text. Each test builds its
 * input first, then goes through run(), which checks the exit code and returns the parsed output.
 * SoundFont input comes from TestSf2::sine(), so the expected names and loop points are the ones
 * set there.
 */
#include "tests/instruments/SoundFontTestBank.h"

#include "document/JsonText.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace
{
class SoundFontVtoolTest : public test::TempHomeTest
{
protected:
    // The tests write straight into this folder, so it has to exist before their first file.
    void SetUp() override { scratch().createDirectory(); }

    // Returns the parsed JSON only when success is expected; for an expected failure the result is
    // a void var and the error text is what to check. err is filled in both cases.
    juce::var run (const juce::StringArray& args, int expectedExit = 0, juce::String* err = nullptr) const
    {
        juce::String out, errors;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has
        // one to return.
        EXPECT_EQ (test::runVtool (args, &out, &errors), expectedExit) << errors;
        if (err != nullptr)
            *err = errors;
        juce::var parsed;
        if (expectedExit == 0)
        {
            juce::String reason;
            EXPECT_TRUE (test::isStrictJson (out, &reason)) << reason;
            juce::String error;
            EXPECT_TRUE (json::parse (out, parsed, error)) << error;
        }
        return parsed;
    }
};
} // namespace

TEST_F (SoundFontVtoolTest, DumpsAnSf2Bank)
{
    auto file = scratch().getChildFile ("bank.sf2");
    const auto bytes = test::TestSf2::sine().build();
    file.replaceWithData (bytes.data(), bytes.size());

    const auto dump = run ({ "sf2", "dump", file.getFullPathName(), "--zones" });
    EXPECT_EQ (dump["name"].toString(), "Test Bank");
    const auto preset = dump["banks"][0]["presets"][0];
    EXPECT_EQ (preset["name"].toString(), "Sine");
    // The loop end that sine() puts in its sample record, so the value has travelled through the
    // file, the reader and the JSON.
    EXPECT_EQ ((int) preset["zones"][0]["loopEnd"], 43000);

    juce::String err;
    auto junk = scratch().getChildFile ("junk.sf2");
    // Starts with the right four letters but is only 9 bytes long, shorter than a RIFF header with
    // its form type.
    junk.replaceWithText ("RIFF junk");
    run ({ "sf2", "dump", junk.getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("not a SoundFont")) << err;
}

TEST_F (SoundFontVtoolTest, DumpsAnSfzInstrument)
{
    auto file = scratch().getChildFile ("inst.sfz");
    // The only region names a file that does not exist, which leaves nothing to play and makes the
    // command fail.
    file.replaceWithText ("<region> sample=missing.wav lokey=c4\n");
    juce::String err;
    run ({ "sfz", "dump", file.getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("no playable region"));
    run ({ "sfz", "dump", scratch().getChildFile ("none.sfz").getFullPathName() }, 1);
}

TEST_F (SoundFontVtoolTest, NotePlaysANewSoundFontOrSfzInstrument)
{
    const auto song = test::testDataDir().getChildFile ("document/legacy-tracks.velmora").getFullPathName();
    auto bank = scratch().getChildFile ("bank.sf2");
    const auto bytes = test::TestSf2::sine().build();
    bank.replaceWithData (bytes.data(), bytes.size());
    const auto out = scratch().getChildFile ("out.wav").getFullPathName();

    const auto played = run ({ "note", song, out, "--soundfont", bank.getFullPathName(), "--bank", "0", "--preset", "0",
                               "--note", "69", "--seconds", "0.5" });
    // The sine peaks at 16000 of 32768, about 0.49, so this bound proves that the note sounds
    // without fixing its level.
    EXPECT_GT ((double) played["peak"], 0.05);
    EXPECT_TRUE (juce::File (out).existsAsFile());

    juce::String err;
    // sine() writes only preset 0, so 9 is well formed but absent.
    run ({ "note", song, out, "--soundfont", bank.getFullPathName(), "--preset", "9", "--note", "69" }, 1, &err);
    EXPECT_TRUE (err.contains ("has no preset 9")) << err;
    // The option is followed by another option, which must not be taken as its file name.
    run ({ "note", song, out, "--soundfont", "--note", "69" }, 1, &err);
    EXPECT_TRUE (err.contains ("needs a FILE")) << err;

    // An SFZ instrument over a one-second sine.
    {
        juce::AudioBuffer<float> sine (1, 48000);
        for (int i = 0; i < 48000; ++i)
            sine.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (scratch().getChildFile ("a4.wav").createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (sine, 0, 48000);
    }
    auto sfz = scratch().getChildFile ("inst.sfz");
    // One sample exists and one does not. The missing one costs a warning and not the exit code,
    // because the first region can still play note 69.
    sfz.replaceWithText ("<region> sample=a4.wav pitch_keycenter=69\n<region> sample=gone.wav key=10\n");
    const auto sfzPlayed = run ({ "note", song, out, "--sfz", sfz.getFullPathName(), "--note", "69", "--seconds", "0.5" }, 0, &err);
    EXPECT_GT ((double) sfzPlayed["peak"], 0.05);
    EXPECT_TRUE (err.contains ("warning: 1 sample file(s) could not be found or read")) << err;
    run ({ "note", song, out, "--sfz", bank.getFullPathName(), "--note", "69" }, 1);
}

TEST_F (SoundFontVtoolTest, PlansAKit)
{
    auto folder = scratch().getChildFile ("Kit");
    // The files are empty, so the plan has to come from their names. The two numbered snares share
    // one pad, which makes two pads from three files.
    for (const auto* name : { "Kick.wav", "Snare_v1.wav", "Snare_v2.wav" })
        folder.getChildFile (name).create();
    const auto plan = run ({ "kit", "plan", folder.getFullPathName() });
    EXPECT_TRUE ((bool) plan["ok"]);
    EXPECT_EQ (plan["name"].toString(), "Kit");
    EXPECT_EQ ((int) plan["samplerPadLayout"], 0);
    ASSERT_EQ (plan["pads"].size(), 2);
    EXPECT_EQ (plan["pads"][1]["name"].toString(), "Snare");
    EXPECT_EQ (plan["pads"][1]["category"].toString(), "snare");
    // Two layers split the velocities 0 to 127 in half, so the second starts at 128 / 2 = 64.
    EXPECT_EQ ((int) plan["pads"][1]["layers"][1]["velLo"], 64);

    juce::String err;
    run ({ "kit", "plan", scratch().getChildFile ("nothing.txt").getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("Not a kit")) << err;
}
