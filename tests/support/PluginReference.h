#pragma once

// Reference renders of an instrument's programs. The voices' inner loops are
// written for speed; these renders, made from the plain per-sample code they
// replaced, hold every factory program to the sound it had. Each program
// contributes a held note and a short phrase of overlapping notes, summed to
// mono; one 16-bit FLAC file per instrument keeps them side by side in
// program order. Only the separate write_plugin_references program writes
// the files; the tests only read them.
#include "tests/support/PluginRender.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace velmora::test
{
inline constexpr double kReferenceRate = 48000.0;
inline constexpr int kReferenceBlock = 256;
inline constexpr int kHeldLength = 4800;
inline constexpr int kPhraseLength = 9600;
inline constexpr int kProgramLength = kHeldLength + kPhraseLength;

// A held note with its release, then a phrase: a rising line whose notes
// overlap into a chord, at several velocities, so the voice allocation,
// glides and retriggers are heard too.
inline const std::vector<TimedNote>& referenceHeldNote()
{
    static const std::vector<TimedNote> notes { { 48, 0, 3600, 100 } };
    return notes;
}

inline const std::vector<TimedNote>& referencePhrase()
{
    static const std::vector<TimedNote> notes { { 60, 0, 2400, 110 },
                                                { 63, 1600, 4800, 70 },
                                                { 67, 3200, 6400, 127 },
                                                { 72, 4800, 8000, 40 },
                                                { 55, 5600, 8000, 90 } };
    return notes;
}

// A drum kit's phrase: every pad of the sixteen, one after another, some
// overlapping their neighbours' tails.
inline std::vector<TimedNote> referenceDrumPhrase()
{
    std::vector<TimedNote> notes;
    for (int pad = 0; pad < 16; ++pad)
        notes.push_back ({ 36 + pad, pad * 600, pad * 600 + 300, 60 + (pad * 37) % 68 });
    return notes;
}

inline void addMono (juce::AudioBuffer<float>& destination, int start, const juce::AudioBuffer<float>& stereo)
{
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        destination.setSample (0, start + i, 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)));
}

// Renders the held note and the phrase of one program, each from a freshly
// prepared processor, as the program's stretch of a reference file.
inline juce::AudioBuffer<float> renderReferenceProgram (juce::AudioProcessor& processor, int program, bool drums)
{
    juce::AudioBuffer<float> result (1, kProgramLength);
    processor.setCurrentProgram (program);
    if (drums)
    {
        const auto phrase = referenceDrumPhrase();
        addMono (result, 0, renderNotes (processor, phrase, kProgramLength, kReferenceBlock, kReferenceRate));
        return result;
    }
    addMono (result, 0, renderNotes (processor, referenceHeldNote(), kHeldLength, kReferenceBlock, kReferenceRate));
    processor.setCurrentProgram (program);
    addMono (result, kHeldLength, renderNotes (processor, referencePhrase(), kPhraseLength, kReferenceBlock, kReferenceRate));
    return result;
}

inline juce::File referenceRenderFile (const juce::String& instrument)
{
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("plugin-reference").getChildFile (instrument + ".flac");
}

inline juce::AudioBuffer<float> readReferenceRenders (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr || reader->numChannels != 1)
        return {};
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return audio;
}

// The RMS of the difference between a program's render and its stretch of
// the reference (from `start`), in dB of full scale.
inline double referenceDifferenceDb (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& reference, int start)
{
    double error = 0.0;
    for (int i = 0; i < render.getNumSamples(); ++i)
    {
        const double delta = (double) render.getSample (0, i) - reference.getSample (0, start + i);
        error += delta * delta;
    }
    if (error == 0.0)
        return -400.0;
    return 10.0 * std::log10 (error / render.getNumSamples());
}

// Renders every program and checks it against its stretch of the reference
// file. Where the reference is missing or short, that is the failure.
inline void expectProgramsKeepTheirSound (juce::AudioProcessor& processor, const juce::String& instrument, bool drums)
{
    const auto file = referenceRenderFile (instrument);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto reference = readReferenceRenders (file);
    const int programs = processor.getNumPrograms();
    ASSERT_EQ (reference.getNumSamples(), programs * kProgramLength) << "the reference holds another set of programs";
    ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.01f) << "the reference is silent";
    double worst = -400.0;
    int worstProgram = 0;
    for (int program = 0; program < programs; ++program)
    {
        const auto render = renderReferenceProgram (processor, program, drums);
        const double difference = referenceDifferenceDb (render, reference, program * kProgramLength);
        EXPECT_LT (difference, -60.0) << processor.getProgramName (program) << " (program " << program << ")";
        if (difference > worst)
        {
            worst = difference;
            worstProgram = program;
        }
    }
    std::printf ("largest difference %.1f dB, program %d\n", worst, worstProgram);
}
} // namespace velmora::test
