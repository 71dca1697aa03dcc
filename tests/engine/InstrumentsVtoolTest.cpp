/*
 * Runs the command-line tool in a temporary home: it writes the demo song, lists that song's
 * instruments as JSON, then renders a note from a synth preset to a WAV whose pitch and silence
 * after release are measured from the samples. Each step uses the song from the first, so the
 * order matters.
 */
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace velmora;

class InstrumentsVtoolTest : public test::TempHomeTest {};

TEST_F (InstrumentsVtoolTest, ListsThePoolAndPlaysANewSynthPreset)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "demo", scratch().getFullPathName() }, &out, &err), 0) << err;
    const auto song = scratch().getChildFile ("Neon Pulse (Demo).velmora").getFullPathName();

    ASSERT_EQ (test::runVtool ({ "instruments", song }, &out, &err), 0) << err;
    EXPECT_TRUE (test::isStrictJson (out));
    const auto pool = juce::JSON::parse (out)["instruments"];
    ASSERT_GT (pool.size(), 1);
    EXPECT_EQ ((int) pool[1]["index"], 1);
    EXPECT_EQ (pool[1]["kindName"].toString(), "Synth");

    const auto wav = scratch().getChildFile ("a.wav");
    ASSERT_EQ (test::runVtool ({ "note", song, wav.getFullPathName(), "--synth", "sub sine", "--note", "69", "--seconds", "1", "--off", "0.5" },
                               &out, &err), 0) << err;
    // The preset gets the index equal to the listed pool size, so it sits after the instruments
    // already there.
    EXPECT_EQ ((int) juce::JSON::parse (out)["instrument"], pool.size());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);

    // Rising zero crossings over a steady 0.25 s give the pitch.
    const auto* x = audio.getReadPointer (0);
    // At 48 kHz this spans 0.1 s to 0.35 s, before the note-off at 0.5 s. 440 Hz gives about 110
    // crossings, and one more or less moves the result by 4 Hz, inside the tolerance of 6.
    const int from = 4800, to = 16800;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        crossings += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR (crossings / ((to - from) / 48000.0), 440.0, 6.0);
    // Silent well after the release.
    EXPECT_LT (audio.getMagnitude (0, 45000, 3000), 1.0e-4f);

    EXPECT_NE (test::runVtool ({ "note", song, wav.getFullPathName(), "--synth", "7", "--note", "60" }, &out, &err), 0);
    EXPECT_TRUE (err.contains ("--synth takes a preset"));
}
