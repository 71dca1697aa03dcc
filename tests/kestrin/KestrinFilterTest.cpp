// The driven "Dirty LP" filter heard through the whole processor: its level
// against the undriven filter, its resonance, the note-off, and the drone
// presets that lean on it.
#include "tests/kestrin/KestrinTestSupport.h"

#include <cmath>

namespace kestrin::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kNote = 48;

double decibels (double x)
{
    return 20.0 * std::log10 (std::max (x, 1.0e-12));
}

double rmsOf (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) audio.getSample (0, i) * audio.getSample (0, i);
    return std::sqrt (sum / length);
}

// The amplitude of one frequency over a Hann window, so neighbouring
// harmonics do not leak into it.
double amplitudeAt (const juce::AudioBuffer<float>& audio, int start, int length, double frequency)
{
    double re = 0.0, im = 0.0, weights = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / kRate;
        re += w * audio.getSample (0, start + i) * std::cos (phase);
        im += w * audio.getSample (0, start + i) * std::sin (phase);
        weights += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / weights;
}

class KestrinDrivenFilter : public KestrinTest
{
protected:
    // A bare saw into the low-pass: no destruction, delay, sub, second
    // oscillator or modulation of the cutoff, so the filter is what is heard.
    static void makePlain (KestrinAudioProcessor& p)
    {
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "oscWave", 0 }, { "oscFeedback", 0 }, { "oscDirt", 0 }, { "osc2Mix", 0 }, { "ringMod", 0 },
                 { "subLevel", 0 }, { "filterMode", 0 }, { "filterEnvAmt", 0 }, { "filterKeyTrk", 0 },
                 { "lfoToFilter", 0 }, { "lfoToPitch", 0 }, { "lfoToFold", 0 }, { "destMix", 0 }, { "grimeMix", 0 },
                 { "ampSustain", 1 }, { "arpMode", 0 }, { "gatePattern", 0 } })
            setParameter (p, id, value);
    }

    static juce::AudioBuffer<float> play (float cutoff, float drive, float resonance, int offSample = 96000,
                                          int total = 48000, bool plain = true)
    {
        KestrinAudioProcessor processor;
        if (plain)
            makePlain (processor);
        setParameter (processor, "filterCutoff", cutoff);
        setParameter (processor, "filterDrive", drive);
        setParameter (processor, "filterReso", resonance);
        return renderNotes (processor, { { kNote, 0, offSample } }, total, 480, kRate);
    }
};

TEST_F (KestrinDrivenFilter, DriveKeepsTheLevelOfTheUndrivenFilterAtEveryCutoff)
{
    for (const float cutoff : { 30.0f, 150.0f, 620.0f, 2500.0f, 16000.0f })
    {
        const double undriven = decibels (rmsOf (play (cutoff, 0.0f, 0.46f), 24000, 24000));
        for (const float drive : { 0.36f, 0.72f, 1.0f })
        {
            const double driven = decibels (rmsOf (play (cutoff, drive, 0.46f), 24000, 24000));
            EXPECT_NEAR (driven, undriven, 3.0) << "cutoff " << cutoff << " drive " << drive;
        }
    }
}

TEST_F (KestrinDrivenFilter, ResonanceRaisesAPeakAtTheCutoff)
{
    const double f0 = juce::MidiMessage::getMidiNoteInHertz (kNote);
    // Cutoffs on a harmonic of the note, so the peak lifts that harmonic.
    for (const int harmonic : { 2, 4, 8, 16, 32 })
    {
        const float cutoff = (float) (harmonic * f0);
        for (const float drive : { 0.0f, 0.72f, 1.0f })
        {
            SCOPED_TRACE (juce::String ("cutoff ") + juce::String (cutoff) + " drive " + juce::String (drive));
            const auto flat = play (cutoff, drive, 0.0f);
            const auto peaked = play (cutoff, drive, 1.0f);
            auto rise = [&] (int h)
            {
                return decibels (amplitudeAt (peaked, 24000, 24000, h * f0))
                       - decibels (amplitudeAt (flat, 24000, 24000, h * f0));
            };
            const double atCutoff = rise (harmonic);
            EXPECT_GT (atCutoff, 6.0);
            // The lift belongs to the cutoff, not to the whole band below it.
            EXPECT_GT (atCutoff, rise (harmonic / 2) + 3.0);
        }
    }
}

TEST_F (KestrinDrivenFilter, NoBurstFollowsANoteOff)
{
    // The layout's envelopes and filter modulation, the cutoff falling with the release.
    for (const float cutoff : { 150.0f, 620.0f, 2500.0f })
        for (const float drive : { 0.0f, 0.72f, 1.0f })
        {
            SCOPED_TRACE (juce::String ("cutoff ") + juce::String (cutoff) + " drive " + juce::String (drive));
            KestrinAudioProcessor processor;
            makePlain (processor);
            setParameter (processor, "filterEnvAmt", 0.68f);
            setParameter (processor, "filterCutoff", cutoff);
            setParameter (processor, "filterDrive", drive);
            const auto audio = renderNotes (processor, { { kNote, 0, 48000 } }, 72000, 480, kRate);
            const double held = rmsOf (audio, 48000 - 2400, 2400);
            ASSERT_GT (held, 0.01);
            for (int at = 48000; at < 72000 - 240; at += 240)
                ASSERT_LT (rmsOf (audio, at, 240), held * 1.12) << "at sample " << at;
        }
}

TEST_F (KestrinDrivenFilter, DronePresetsSwellWithTheirEnvelopesWithoutJumps)
{
    KestrinAudioProcessor processor;
    for (const auto* name : { "Reactor Drone", "Turbine Drone", "Sewer Drone", "Ring Mod Drone" })
    {
        SCOPED_TRACE (name);
        const int program = programNamed (processor, name);
        ASSERT_GE (program, 0);
        processor.setCurrentProgram (program);
        const auto audio = renderNotes (processor, { { 36, 0, 10 * 48000 } }, 4 * 48000, 480, kRate);
        // Levels over 80 ms, longer than a period of the lowest sub; past the
        // first quarter second no level jumps more than 6 dB above the one
        // 50 ms before it.
        constexpr int window = 3840, lag = 2400;
        for (int at = 12000; at + window <= audio.getNumSamples(); at += 480)
        {
            const double before = rmsOf (audio, at - lag, window);
            const double now = rmsOf (audio, at, window);
            ASSERT_LT (decibels (now) - decibels (before), 6.0) << "at sample " << at;
        }
    }
}
} // namespace
} // namespace kestrin::test
