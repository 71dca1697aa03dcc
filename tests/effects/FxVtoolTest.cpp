/*
 * Runs the tool's fx commands with real audio files in a scratch folder and checks the exit code,
 * the JSON on standard output, the error text and the rendered file. Successful commands go
 * through run(), which also insists on strict JSON. The failing ones call runVtool() directly,
 * because they must give a message and no output. Input files come from writeSine(), so the
 * expected levels are known.
 */
#include "tests/support/TestSupport.h"

#include "effects/NativeFxRegistry.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>

using velmora::test::runVtool;

namespace
{
class FxVtoolTest : public velmora::test::TempHomeTest
{
protected:
    // A mono 16-bit file of a 440 Hz sine at 0.9 of full scale.
    juce::File writeSine (const juce::String& name, double rate, int frames)
    {
        // The folder has to exist before the output stream can create a file in it.
        scratch().createDirectory();
        auto file = scratch().getChildFile (name);
        juce::AudioBuffer<float> audio (1, frames);
        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));

        juce::WavAudioFormat wav;
        // The writer owns the stream. Both are destroyed on return, which completes the WAV header
        // before a command opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        return file;
    }

    // For commands that must succeed. The strict check comes before parse(), which returns an
    // empty value for bad JSON without giving a reason.
    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (runVtool (args, &out, &err), 0) << err;
        juce::String reason;
        EXPECT_TRUE (velmora::test::isStrictJson (out, &reason)) << reason;
        return juce::JSON::parse (out);
    }
};
} // namespace

TEST_F (FxVtoolTest, ListsTheRegistry)
{
    const auto result = run ({ "fx", "list" });
    const auto* effects = result["effects"].getArray();
    const auto registry = velmora::fx::getNativeFxList();
    // Both asserts guard the loop, which dereferences the array and indexes it by the registry's
    // size. The order of the entries has to match too.
    ASSERT_NE (effects, nullptr);
    ASSERT_EQ ((size_t) effects->size(), registry.size());
    for (size_t i = 0; i < registry.size(); ++i)
    {
        EXPECT_EQ ((*effects)[(int) i]["id"].toString(), registry[i].first);
        EXPECT_EQ ((*effects)[(int) i]["name"].toString(), registry[i].second);
    }
}

TEST_F (FxVtoolTest, RenderReportsLatencyMetersAndGainReduction)
{
    const auto in = writeSine ("in.wav", 44100.0, 22050);
    const auto outFile = scratch().getChildFile ("out.wav");
    // The sine peaks at 0.9, about -0.9 dB. With 12 dB of input gain it reaches about 11.1 dB, so
    // a -1 dB ceiling calls for some 12 dB of reduction, well past the -6 dB checked below.
    const auto result = run ({ "fx", "render", "velmora.fx.limiter", in.getFullPathName(), outFile.getFullPathName(),
                               "--set", "inputGainDb=12", "--set", "ceilingDb=-1" });

    EXPECT_EQ (result["name"].toString(), "Velmora Limiter");
    EXPECT_EQ ((double) result["sampleRate"], 44100.0);
    EXPECT_GT ((int) result["latencySamples"], 0);
    EXPECT_LT ((double) result["gainReductionDb"], -6.0);
    EXPECT_NEAR ((double) result["meters"]["inputLeft"], 0.9, 0.01);
    EXPECT_NEAR ((double) result["meters"]["inputRight"], 0.9, 0.01); // a mono file feeds both sides
    // The ceiling of -1 dB is 0.891 as a linear peak, plus a small tolerance.
    EXPECT_LE ((double) result["outputPeak"], std::pow (10.0, -1.0 / 20.0) + 0.01);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outFile));
    ASSERT_NE (reader, nullptr);
    // The render keeps the input's length although the limiter reports latency, and a mono input
    // gives a stereo file.
    EXPECT_EQ (reader->lengthInSamples, 22050);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);

    // --rate runs the effect (and writes the file) at another rate; the
    // limiter's look-ahead latency follows it.
    const auto at96 = run ({ "fx", "render", "velmora.fx.limiter", in.getFullPathName(), outFile.getFullPathName(),
                             "--rate", "96000", "--bpm", "90" });
    EXPECT_EQ ((double) at96["sampleRate"], 96000.0);
    EXPECT_EQ ((double) at96["bpm"], 90.0);
    // Latency is counted in samples, so the same look-ahead time takes more of them at 96 kHz than
    // at 44.1 kHz.
    EXPECT_GT ((int) at96["latencySamples"], (int) result["latencySamples"]);
}

TEST_F (FxVtoolTest, BadRendersFailWithAMessageAndWriteNothing)
{
    const auto in = writeSine ("in.wav", 48000.0, 1000);
    const auto garbage = scratch().getChildFile ("garbage.wav");
    // This file exists but cannot be decoded, which is a different failure from the missing one in
    // the list.
    garbage.replaceWithText ("RIFF but not really");
    const auto out = scratch().getChildFile ("out.wav").getFullPathName();
    const auto i = in.getFullPathName();

    // Covers a missing or unknown subcommand, a surplus or missing argument, an unknown effect,
    // unreadable inputs, an output equal to the input, and options that are unknown, incomplete or
    // out of range. Apart from the faulty part, the render lines use a real effect and a readable
    // input, so the failure comes from the part under test.
    const juce::StringArray cases[] = {
        { "fx" },
        { "fx", "explode" },
        { "fx", "list", "extra" },
        { "fx", "render", "velmora.fx.gate", i },
        { "fx", "render", "velmora.fx.unknown", i, out },
        { "fx", "render", "velmora.fx.gate", scratch().getChildFile ("missing.wav").getFullPathName(), out },
        { "fx", "render", "velmora.fx.gate", garbage.getFullPathName(), out },
        { "fx", "render", "velmora.fx.gate", i, i },
        { "fx", "render", "velmora.fx.gate", i, out, "--set", "nope=1" },
        { "fx", "render", "velmora.fx.gate", i, out, "--set", "thresholdDb" },
        { "fx", "render", "velmora.fx.gate", i, out, "--rate", "100" },
        { "fx", "render", "velmora.fx.gate", i, out, "--bpm", "1" },
        { "fx", "render", "velmora.fx.gate", i, out, "--bpm" },
        { "fx", "render", "velmora.fx.gate", i, out, "--loud", "1" },
    };

    for (const auto& args : cases)
    {
        juce::String stdOut, err;
        // Standard output must stay empty, so that a caller reading JSON from it gets none from a
        // failed command.
        EXPECT_NE (runVtool (args, &stdOut, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty()) << args.joinIntoString (" ");
        EXPECT_TRUE (stdOut.isEmpty()) << args.joinIntoString (" ");
    }
    // The cases share this output path, so a file left behind by one of them shows up here.
    EXPECT_FALSE (juce::File (out).exists());
}
