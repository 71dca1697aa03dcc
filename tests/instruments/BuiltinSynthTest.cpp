#include "instruments/BuiltinSynth.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using velmora::BuiltinSynth;

namespace
{
constexpr double kRate = 48000.0;

BuiltinSynth makeSynth (int preset, double rate = kRate)
{
    BuiltinSynth synth;
    synth.setSampleRate (rate);
    synth.setPreset (preset);
    return synth;
}

juce::AudioBuffer<float> render (BuiltinSynth& synth, int numSamples, int track = -1, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    for (int start = 0; start < numSamples; start += blockSize)
        synth.renderNextBlock (buffer, start, juce::jmin (blockSize, numSamples - start), track);
    return buffer;
}

double goertzelPower (const std::vector<double>& x, double freq, double rate)
{
    const double coeff = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * freq / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double sample : x)
    {
        const double s0 = sample + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Frequency of the strongest spectral peak between lo and hi Hz of a
// Hann-windowed signal: a coarse scan, then a fine one around its best bin.
double strongestFrequency (const float* x, int n, double rate, double lo, double hi)
{
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1)));

    auto scan = [&] (double from, double to, double step) {
        double bestFreq = from, bestPower = -1.0;
        for (double freq = from; freq <= to; freq += step)
        {
            const double power = goertzelPower (windowed, freq, rate);
            if (power > bestPower)
            {
                bestPower = power;
                bestFreq = freq;
            }
        }
        return bestFreq;
    };
    const double coarse = scan (lo, hi, 1.0);
    return scan (coarse - 1.0, coarse + 1.0, 0.05);
}

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / n);
}

bool buffersIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

int countActive (const BuiltinSynth& synth)
{
    int n = 0;
    for (int i = 0; i < BuiltinSynth::kNumVoices; ++i)
        n += synth.voice (i).active ? 1 : 0;
    return n;
}
} // namespace

TEST (BuiltinSynthPresets, NamesAndClampedStores)
{
    EXPECT_EQ (BuiltinSynth::presetName (0), "Acid Bass");
    EXPECT_EQ (BuiltinSynth::presetName (1), "Poly Saw");
    EXPECT_EQ (BuiltinSynth::presetName (2), "FM Pluck");
    EXPECT_EQ (BuiltinSynth::presetName (3), "Warm Pad");
    EXPECT_EQ (BuiltinSynth::presetName (4), "Sub Sine");
    EXPECT_EQ (BuiltinSynth::presetName (7), "Poly Saw");
    EXPECT_EQ (BuiltinSynth::presetName (-3), "Poly Saw");

    BuiltinSynth synth;
    EXPECT_EQ (synth.getPreset(), 1);
    EXPECT_FLOAT_EQ (synth.getCutoff(), 0.5f);
    EXPECT_DOUBLE_EQ (synth.getSampleRate(), 44100.0);
    EXPECT_FALSE (synth.anyVoiceActive());
    synth.setPreset (9);
    EXPECT_EQ (synth.getPreset(), 4);
    synth.setPreset (-2);
    EXPECT_EQ (synth.getPreset(), 0);
    synth.setCutoff (3.0f);
    EXPECT_FLOAT_EQ (synth.getCutoff(), 1.0f);
}

// Each preset is measured in its sustain on note 69. The Acid Bass square
// runs an octave below, so its strongest partial sits at 220 Hz.
TEST (BuiltinSynthPitch, EveryPresetSoundsAtItsFundamental)
{
    const struct
    {
        int preset;
        double expectedHz;
    } cases[] = { { 0, 220.0 }, { 1, 440.0 }, { 2, 440.0 }, { 3, 440.0 }, { 4, 440.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("preset " + std::to_string (c.preset));
        auto synth = makeSynth (c.preset);
        synth.noteOn (0, 0, 69.0f, 1.0f, false);
        const int settle = (int) kRate;
        const int window = (int) kRate;
        auto out = render (synth, settle + window);
        const float* sustained = out.getReadPointer (0) + settle;
        EXPECT_GT (rms (sustained, window), 0.01);
        EXPECT_NEAR (strongestFrequency (sustained, window, kRate, 100.0, 1000.0), c.expectedHz, 0.5);
    }
}

TEST (BuiltinSynthPitch, PitchOffsetShiftsTheFundamental)
{
    auto synth = makeSynth (4);
    synth.noteOn (2, 5, 69.0f, 1.0f, false);
    synth.setPitchOffset (2, 5, 12.0f);
    auto out = render (synth, (int) kRate);
    EXPECT_NEAR (strongestFrequency (out.getReadPointer (0), (int) kRate, kRate, 100.0, 1500.0), 880.0, 0.5);
}

// The Chamberlin low-pass as a transfer function of its two difference
// equations: H(z) = f^2 / ((1 - z^-1)(1 - (1 - f d) z^-1) + f^2 z^-1).
double chamberlinGain (double freq, double cutoffHz, double resonance, double rate)
{
    const double f = std::min (2.0 * std::sin (juce::MathConstants<double>::pi * cutoffHz / rate), 0.85);
    const double d = 1.0 - 0.85 * resonance;
    const std::complex<double> zInv = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * freq / rate);
    return std::abs (f * f / ((1.0 - zInv) * (1.0 - (1.0 - f * d) * zInv) + f * f * zInv));
}

TEST (BuiltinSynthPitch, SubSineLevelFollowsVelocityVolumeAndPan)
{
    // In its sustain the Sub Sine is one sine through a fixed filter, so its
    // amplitude is sustain x velocity x volume x 0.42 x pan gain x filter gain.
    auto synth = makeSynth (4);
    synth.noteOn (0, 0, 57.0f, 0.5f, false);
    synth.setVolume (0, 0, 1.2f);
    synth.setPan (0, 0, 1.0f); // hard right: cos(pi/2) = 0 on the left
    const int n = (int) kRate;
    auto out = render (synth, n);
    const double expectedPeak = 0.9 * 0.5 * 1.2 * 0.42 * chamberlinGain (220.0, 600.0 * 1.175, 0.05, kRate);
    const float* tail = out.getReadPointer (1) + n / 2;
    EXPECT_NEAR (rms (tail, n / 2) * std::sqrt (2.0), expectedPeak, expectedPeak * 0.005);
    EXPECT_LT (rms (out.getReadPointer (0), n), 1.0e-6);
}

// Attack, decay to sustain and release with each preset's times.
TEST (BuiltinSynthEnvelope, StagesFollowThePresetTimes)
{
    for (int preset = 0; preset < BuiltinSynth::kNumPresets; ++preset)
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        const auto& row = BuiltinSynth::presetInfo (preset);
        auto synth = makeSynth (preset);
        synth.noteOn (0, 3, 60.0f, 1.0f, false);

        const int attackSamples = (int) std::lround (row.attackSec * kRate);
        render (synth, attackSamples - 2, -1, 64);
        EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::attackStage);
        render (synth, 4, -1, 4);
        EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::decayStage);

        // Single-precision steps may land the end of a long decay a little early or late.
        const int decaySamples = (int) std::lround (row.decaySec * kRate);
        const int margin = 4 + decaySamples / 100;
        render (synth, decaySamples - margin, -1, 256);
        EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::decayStage);
        render (synth, 2 * margin, -1, 16);
        EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::sustainStage);
        EXPECT_FLOAT_EQ (synth.voice (0).level, row.sustain);
        EXPECT_LT (synth.voice (0).filterEnv, 0.4f); // e^-1 after one decay time

        synth.noteOff (0, 3);
        EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::releaseStage);
        const int releaseSamples = (int) std::ceil (row.releaseSec * kRate);
        auto tail = render (synth, releaseSamples + 1024, -1, 100);
        EXPECT_FALSE (synth.voice (0).active);
        // Silence well before the end of the release time, and after it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = releaseSamples; i < tail.getNumSamples(); ++i)
                ASSERT_EQ (tail.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

TEST (BuiltinSynthEnvelope, ReleaseFromSustainEndsAtSustainTimesReleaseTime)
{
    auto synth = makeSynth (3);
    synth.noteOn (0, 0, 60.0f, 1.0f, false);
    render (synth, (int) kRate * 2);
    ASSERT_EQ (synth.voice (0).stage, BuiltinSynth::sustainStage);
    synth.noteOff (0, 0);
    const int expected = (int) std::ceil (0.8 * 0.55 * kRate);
    render (synth, expected - 20, -1, 1000);
    EXPECT_TRUE (synth.voice (0).active);
    render (synth, 40, -1, 40);
    EXPECT_FALSE (synth.voice (0).active);
    EXPECT_EQ (synth.voice (0).level, 0.0f);
}

TEST (BuiltinSynthEnvelope, PresetChangeRetimesSoundingVoices)
{
    // Warm Pad decays over 0.6 s towards 0.8; switched to Sub Sine mid-decay
    // the voice settles at Sub Sine's 0.9 sustain at Sub Sine's pace.
    auto synth = makeSynth (3);
    synth.noteOn (0, 0, 60.0f, 1.0f, false);
    render (synth, (int) (0.25 * kRate));
    ASSERT_EQ (synth.voice (0).stage, BuiltinSynth::decayStage);
    ASSERT_GT (synth.voice (0).level, 0.9f);

    synth.setPreset (4);
    const int subSineDecay = (int) (0.1 * kRate); // a full 1 -> 0.9 decay
    render (synth, subSineDecay + 16);
    EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::sustainStage);
    EXPECT_FLOAT_EQ (synth.voice (0).level, 0.9f);
}

TEST (BuiltinSynthGlide, StepsMoveThePitchToTheTargetAndStop)
{
    auto synth = makeSynth (1);
    synth.noteOn (0, 1, 60.0f, 0.8f, false);
    synth.noteOn (0, 1, 62.0f, 0.8f, true);
    EXPECT_FLOAT_EQ (synth.voice (0).pitch, 60.0f);
    EXPECT_FLOAT_EQ (synth.voice (0).targetPitch, 62.0f);

    for (float expected : { 60.5f, 61.0f, 61.5f, 62.0f, 62.0f })
    {
        synth.glideStep (0, 1, 0.5f);
        EXPECT_FLOAT_EQ (synth.voice (0).pitch, expected);
    }

    // Downwards as well.
    synth.noteOn (0, 1, 61.25f, 0.8f, true);
    synth.glideStep (0, 1, 0.5f);
    EXPECT_FLOAT_EQ (synth.voice (0).pitch, 61.5f);
    synth.glideStep (0, 1, 0.5f);
    EXPECT_FLOAT_EQ (synth.voice (0).pitch, 61.25f);
}

TEST (BuiltinSynthGlide, GlidingNoteKeepsTheEnvelopeARetriggerRestartsIt)
{
    auto synth = makeSynth (1);
    synth.noteOn (0, 7, 60.0f, 1.0f, false);
    render (synth, 4800);
    const auto before = synth.voice (0);
    ASSERT_GT (before.level, 0.5f);

    synth.noteOn (0, 7, 67.0f, 0.3f, true);
    const auto& glided = synth.voice (0);
    EXPECT_EQ (glided.stage, before.stage);
    EXPECT_EQ (glided.level, before.level);
    EXPECT_EQ (glided.filterEnv, before.filterEnv);
    EXPECT_EQ (glided.phase1, before.phase1);
    EXPECT_EQ (glided.pitch, 60.0f);
    EXPECT_FLOAT_EQ (glided.velocity, 0.3f);
    EXPECT_EQ (countActive (synth), 1);

    synth.noteOn (0, 7, 64.0f, 0.01f, false);
    const auto& retriggered = synth.voice (0);
    EXPECT_EQ (countActive (synth), 1);
    EXPECT_EQ (retriggered.stage, BuiltinSynth::attackStage);
    EXPECT_EQ (retriggered.level, 0.0f);
    EXPECT_EQ (retriggered.filterEnv, 1.0f);
    EXPECT_EQ (retriggered.pitch, 64.0f);
    EXPECT_FLOAT_EQ (retriggered.velocity, 0.05f);
    EXPECT_EQ (retriggered.phase1, before.phase1); // phases are not reset
}

TEST (BuiltinSynthVoices, SeventeenthNoteStealsVoiceZero)
{
    auto synth = makeSynth (1);
    for (int tag = 0; tag < 16; ++tag)
        synth.noteOn (0, tag, 48.0f + (float) tag, 1.0f, false);
    EXPECT_EQ (countActive (synth), 16);
    render (synth, 2000);
    const float levelOfVoice1 = synth.voice (1).level;
    ASSERT_GT (synth.voice (0).level, 0.5f);

    synth.noteOn (0, 20, 72.0f, 1.0f, false);
    EXPECT_EQ (countActive (synth), 16);
    EXPECT_EQ (synth.voice (0).voiceTag, 20);
    EXPECT_EQ (synth.voice (0).pitch, 72.0f);
    EXPECT_EQ (synth.voice (0).level, 0.0f);
    EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::attackStage);
    EXPECT_EQ (synth.voice (1).level, levelOfVoice1);
    EXPECT_EQ (synth.voice (1).voiceTag, 1);

    // A freed voice is reused before anything is stolen.
    synth.stopTrack (0);
    EXPECT_FALSE (synth.anyVoiceActive());
    synth.noteOn (0, 0, 50.0f, 1.0f, false);
    synth.noteOn (0, 1, 50.0f, 1.0f, false);
    EXPECT_EQ (synth.voice (1).voiceTag, 1);
}

TEST (BuiltinSynthVoices, PerNoteEventsReachOnlyTheirTrackAndTag)
{
    auto synth = makeSynth (1);
    synth.noteOn (0, 4, 60.0f, 1.0f, false); // voice 0
    synth.noteOn (1, 4, 62.0f, 1.0f, false); // voice 1: same tag, other track

    synth.noteOff (0, 9); // no such tag on track 0
    EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::attackStage);
    EXPECT_EQ (synth.voice (1).stage, BuiltinSynth::attackStage);

    synth.noteOff (0, 4);
    EXPECT_EQ (synth.voice (0).stage, BuiltinSynth::releaseStage);
    EXPECT_EQ (synth.voice (1).stage, BuiltinSynth::attackStage);

    synth.setVolume (1, 4, 9.0f);
    synth.setPan (1, 4, -5.0f);
    synth.setPitchOffset (1, 4, -30.0f);
    EXPECT_FLOAT_EQ (synth.voice (1).volume, 1.5f);
    EXPECT_FLOAT_EQ (synth.voice (1).pan, -1.0f);
    EXPECT_FLOAT_EQ (synth.voice (1).pitchOffset, -30.0f);
    EXPECT_FLOAT_EQ (synth.voice (0).volume, 1.0f);
    EXPECT_FLOAT_EQ (synth.voice (0).pan, 0.0f);

    synth.stopTrack (1);
    EXPECT_TRUE (synth.voice (0).active);
    EXPECT_FALSE (synth.voice (1).active);
    EXPECT_TRUE (synth.anyVoiceActiveOnTrack (0));
    EXPECT_FALSE (synth.anyVoiceActiveOnTrack (1));

    synth.reset();
    EXPECT_FALSE (synth.anyVoiceActive());
}

TEST (BuiltinSynthFilter, CutoffIsHeldBetween60HzAndTheRateCeiling)
{
    // Cutoff 0 scales by 0.35: Sub Sine's 600 Hz base becomes 210 Hz, and
    // at the end of its filter envelope never drops under 60 Hz anyway.
    EXPECT_NEAR (BuiltinSynth::filterCutoffHz (4, 0.0f, 0.0f, kRate), 210.0, 1.0e-3);
    EXPECT_NEAR (BuiltinSynth::filterCutoffHz (1, 1.0f, 0.5f, kRate), (1200.0 + 3200.0) * 1.175, 1.0e-2);
    EXPECT_GE (BuiltinSynth::filterCutoffHz (0, 0.0f, 0.0f, kRate), 60.0 + 38.0); // 280 x 0.35
    for (int preset = 0; preset < BuiltinSynth::kNumPresets; ++preset)
    {
        for (float env : { 0.0f, 0.5f, 1.0f })
            for (float cutoff : { 0.0f, 0.5f, 1.0f })
            {
                const double fc = BuiltinSynth::filterCutoffHz (preset, env, cutoff, 8000.0);
                EXPECT_LE (fc, 3360.0);
                EXPECT_GE (fc, 60.0);
            }
        const auto& row = BuiltinSynth::presetInfo (preset);
        const double widest = (row.baseCutoffHz + row.filterEnvAmountHz) * 2.0;
        EXPECT_DOUBLE_EQ (BuiltinSynth::filterCutoffHz (preset, 1.0f, 1.0f, 8000.0), std::min (widest, 3360.0));
    }
}

TEST (BuiltinSynthFilter, LowerCutoffDarkensTheSound)
{
    auto brightnessOf = [] (float cutoff) {
        auto synth = makeSynth (1);
        synth.setCutoff (cutoff);
        synth.noteOn (0, 0, 48.0f, 1.0f, false);
        auto out = render (synth, (int) kRate);
        // Energy of the first difference weighs high partials.
        const float* x = out.getReadPointer (0);
        double diff = 0.0, total = 0.0;
        for (int i = 1; i < out.getNumSamples(); ++i)
        {
            diff += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            total += (double) x[i] * x[i];
        }
        return diff / total;
    };
    EXPECT_LT (brightnessOf (0.0f) * 2.0, brightnessOf (1.0f));
}

TEST (BuiltinSynthRender, IdenticalInputRendersBitIdentically)
{
    auto play = [] (int blockSize) {
        auto synth = makeSynth (0);
        synth.noteOn (0, 0, 45.0f, 0.9f, false);
        synth.noteOn (1, 2, 52.0f, 0.7f, false);
        // Voices that end inside a block, after which the rest are grouped anew.
        for (int tag = 3; tag < 9; ++tag)
            synth.noteOn (2, tag, 40.0f + 3.0f * (float) tag, 0.6f, false);
        auto a = render (synth, 3000, -1, blockSize);
        for (int tag = 3; tag < 9; tag += 2)
            synth.noteOff (2, tag);
        synth.setPreset (2);
        synth.noteOn (0, 0, 47.0f, 0.9f, true);
        synth.glideStep (0, 0, 0.5f);
        synth.setPan (1, 2, 0.3f);
        synth.noteOff (1, 2);
        auto b = render (synth, 9000, -1, blockSize);
        juce::AudioBuffer<float> all (2, 12000);
        for (int ch = 0; ch < 2; ++ch)
        {
            all.copyFrom (ch, 0, a, ch, 0, 3000);
            all.copyFrom (ch, 3000, b, ch, 0, 9000);
        }
        return all;
    };

    const auto first = play (500);
    EXPECT_TRUE (buffersIdentical (first, play (500)));
    // Nothing but events changes the per-block values, so block size does
    // not change the sound either.
    EXPECT_TRUE (buffersIdentical (first, play (37)));
}

// Voices render in groups of up to four side by side, a group's oscillators
// worked out ahead of its filters unless the group is full: a voice must
// sound the same, sample for sample, alone in a group or beside others.
TEST (BuiltinSynthRender, AVoiceSoundsTheSameAloneOrBesideOthers)
{
    constexpr int kBlock = 333; // chunks that end short of their full length
    constexpr int kBlocks = 150;
    for (int preset = 0; preset < BuiltinSynth::kNumPresets; ++preset)
        for (const int voices : { 2, 3, 4 })
        {
            SCOPED_TRACE ("preset " + std::to_string (preset) + ", " + std::to_string (voices) + " voices");
            const auto start = [&] (BuiltinSynth& synth) {
                for (int t = 0; t < voices; ++t)
                {
                    synth.noteOn (t, 0, 33.0f + 7.0f * (float) t, 0.5f + 0.1f * (float) t, false);
                    synth.setPan (t, 0, -0.6f + 0.4f * (float) t);
                }
            };
            // One voice is released to silence and later plays again from the
            // phases it kept; another glides while the rest sound on.
            const auto move = [&] (BuiltinSynth& synth, int block) {
                if (block == 20)
                    synth.noteOff (0, 0);
                if (block == 40)
                    synth.noteOn (1, 0, 60.0f, 0.8f, true);
                if (block >= 40 && block < 60)
                    synth.glideStep (1, 0, 0.7f);
                if (block == 100)
                    synth.noteOn (0, 0, 50.0f, 0.7f, false);
            };

            auto together = makeSynth (preset);
            auto apart = makeSynth (preset);
            start (together);
            start (apart);
            juce::AudioBuffer<float> grouped (2, kBlock * kBlocks), alone (2, kBlock * kBlocks);
            grouped.clear();
            alone.clear();
            for (int block = 0; block < kBlocks; ++block)
            {
                move (together, block);
                move (apart, block);
                together.renderNextBlock (grouped, block * kBlock, kBlock, -1);
                // Each voice alone, in voice order, adds into the block as the
                // group adds its lanes; in two parts, so that the released
                // voice ends at another place in its chunk.
                for (const auto& [from, length] : { std::pair { 0, 100 }, std::pair { 100, kBlock - 100 } })
                    for (int t = 0; t < voices; ++t)
                        apart.renderNextBlock (alone, block * kBlock + from, length, t);
                if (block == 99)
                {
                    EXPECT_EQ (countActive (together), voices - 1);
                }
            }
            EXPECT_GT (rms (grouped.getReadPointer (0), grouped.getNumSamples()), 0.001);
            EXPECT_EQ (countActive (together), voices);
            EXPECT_TRUE (buffersIdentical (grouped, alone));
        }
}

TEST (BuiltinSynthRender, RendersOnlyTheNamedTrackAndAddsIntoTheBuffer)
{
    auto perTrack = makeSynth (1);
    auto together = makeSynth (1);
    for (auto* s : { &perTrack, &together })
    {
        s->noteOn (0, 0, 60.0f, 1.0f, false);
        s->noteOn (1, 0, 67.0f, 1.0f, false);
    }

    const int n = 2048;
    juce::AudioBuffer<float> track0 (2, n), track1 (2, n), both (2, n);
    for (auto* b : { &track0, &track1, &both })
        b->clear();
    perTrack.renderNextBlock (track0, 0, n, 0);
    perTrack.renderNextBlock (track1, 0, n, 1);
    together.renderNextBlock (both, 0, n, -1);

    EXPECT_FALSE (track0.hasBeenCleared());
    EXPECT_GT (track0.getMagnitude (0, n), 0.0f);
    EXPECT_GT (track1.getMagnitude (0, n), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (track0.getSample (ch, i) + track1.getSample (ch, i), both.getSample (ch, i));

    // A track with no voices gets nothing; existing content is kept.
    juce::AudioBuffer<float> other (2, n);
    other.clear();
    other.setSample (0, 10, 0.25f);
    perTrack.renderNextBlock (other, 0, n, 5);
    EXPECT_EQ (other.getSample (0, 10), 0.25f);
    EXPECT_EQ (other.getMagnitude (0, n), 0.25f);
}

TEST (BuiltinSynthRender, RespectsStartSampleAndRefusesUnusableBuffers)
{
    auto synth = makeSynth (4);
    synth.noteOn (0, 0, 60.0f, 1.0f, false);

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    synth.renderNextBlock (mono, 0, 256, -1);
    EXPECT_EQ (mono.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (synth.voice (0).level, 0.0f); // nothing advanced

    juce::AudioBuffer<float> stereo (2, 256);
    stereo.clear();
    synth.renderNextBlock (stereo, 0, 0, -1);
    EXPECT_EQ (synth.voice (0).level, 0.0f);

    synth.renderNextBlock (stereo, 100, 1000, -1); // longer than the buffer: stops at its end
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (stereo.getMagnitude (ch, 0, 100), 0.0f);
        EXPECT_GT (stereo.getMagnitude (ch, 100, 156), 0.0f);
    }
}

TEST (BuiltinSynthRender, ExtremePitchesStayBounded)
{
    auto synth = makeSynth (1, 8000.0);
    synth.noteOn (0, 0, 127.0f, 1.0f, false);
    synth.setPitchOffset (0, 0, 48.0f);
    // Several cycles per sample: the phases wrap as integers do, and the
    // output stays finite and within what the filter's clamp allows.
    const auto out = render (synth, 4000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << " " << i;
            ASSERT_LE (std::abs (out.getSample (c, i)), 1.5f) << c << " " << i;
        }
    EXPECT_TRUE (std::isfinite (synth.voice (0).lowL) && std::isfinite (synth.voice (0).bandL));
}

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;

// A held note of the preset, from one second in (every envelope settled),
// Blackman-Harris windowed: its leakage stays below -90 dB, under anything
// these tests look for.
std::vector<double> heldNote (const float* x, int n)
{
    std::vector<double> windowed ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto p = 2.0 * kPi * i / (n - 1);
        const auto w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        windowed[(size_t) i] = x[i] * w;
    }
    return windowed;
}

double levelDb (const std::vector<double>& windowed, double freq, double rate)
{
    return 10.0 * std::log10 (goertzelPower (windowed, freq, rate) + 1.0e-30);
}

// The frequencies of the two oscillators of a preset for a note.
std::pair<double, double> oscillatorHz (int preset, double note)
{
    const auto f = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    return { f, preset == 0 ? f / 2.0 : 1.0055 * f };
}

// Sums of the waveform's harmonics below Nyquist, by the sine recurrence:
// the ideal band-limited saw 2p - 1, square (+1 in the first half) and
// triangle 4 |p - 0.5| - 1.
struct IdealWaves
{
    double saw = 0, square = 0, triangle = 0;
};

IdealWaves idealWaves (double phase, double hz, double rate)
{
    const auto theta = 2.0 * kPi * phase;
    const auto twoCos = 2.0 * std::cos (theta);
    double sinPrev = 0.0, sinK = std::sin (theta), cosPrev = 1.0, cosK = std::cos (theta);
    IdealWaves w;
    for (int k = 1; k * hz < rate / 2.0; ++k)
    {
        w.saw -= sinK / k;
        if (k % 2 == 1)
        {
            w.square += sinK / k;
            w.triangle += cosK / ((double) k * k);
        }
        const auto sinNext = twoCos * sinK - sinPrev, cosNext = twoCos * cosK - cosPrev;
        sinPrev = sinK;
        sinK = sinNext;
        cosPrev = cosK;
        cosK = cosNext;
    }
    w.saw *= 2.0 / kPi;
    w.square *= 4.0 / kPi;
    w.triangle *= 8.0 / (kPi * kPi);
    return w;
}

// The preset's recipe with ideal oscillators: the sound as it is meant to
// be, every harmonic below Nyquist and nothing folded back.
std::vector<float> idealHeldNote (int preset, double note, double rate, int samples)
{
    const auto& row = BuiltinSynth::presetInfo (preset);
    const auto [f1, f2] = oscillatorHz (preset, note);
    const double gain = 0.42 * std::cos (kPi / 4.0);
    const double attack = 1.0 / std::max (row.attackSec * rate, 1.0);
    const double decay = (1.0 - row.sustain) / std::max (row.decaySec * rate, 1.0);
    const double envFactor = std::exp (-1.0 / std::max (row.decaySec * rate, 1.0));
    const double damping = 1.0 - 0.85 * row.resonance;
    double p1 = 0, p2 = 0, level = 0, env = 1, low = 0, band = 0;
    bool decaying = false;
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
    {
        if (! decaying)
        {
            level += attack;
            decaying = level >= 1.0;
            level = std::min (level, 1.0);
        }
        else
            level = std::max (level - decay, (double) row.sustain);
        env *= envFactor;
        const auto one = idealWaves (p1, f1, rate), two = idealWaves (p2, f2, rate);
        const double in = preset == 0 ? 0.75 * one.saw + 0.35 * two.square
                                      : 0.55 * one.saw + 0.35 * two.saw + 0.25 * one.triangle;
        const double fc = std::clamp ((row.baseCutoffHz + env * row.filterEnvAmountHz) * 1.175, 60.0, 0.42 * rate);
        const double f = std::min (2 * std::sin (kPi * fc / rate), 0.85);
        band = std::clamp (band + f * (in - low - damping * band), -4.0, 4.0);
        low = std::clamp (low + f * band, -4.0, 4.0);
        out[(size_t) i] = (float) (low * level * gain);
        p1 += f1 / rate;
        p1 -= std::floor (p1);
        p2 += f2 / rate;
        p2 -= std::floor (p2);
    }
    return out;
}
} // namespace

// Naive saw, square and triangle waves fold everything above Nyquist back as
// inharmonic tones, a growl on every high note.
TEST (BuiltinSynthOscillators, HighNotesCarryNoInharmonicPartials)
{
    constexpr double rate = 44100.0;
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    for (const int preset : { 0, 1, 3 })
        for (const double note : { 72.0, 84.0, 96.0 })
        {
            SCOPED_TRACE ("preset " + std::to_string (preset) + " note " + std::to_string (note));
            auto synth = makeSynth (preset, rate);
            synth.noteOn (0, 0, (float) note, 1.0f, false);
            const auto out = render (synth, (int) rate + size);
            const auto windowed = heldNote (out.getReadPointer (0) + (int) rate, size);

            std::vector<float> spectrum ((size_t) size * 2, 0.0f);
            for (int i = 0; i < size; ++i)
                spectrum[(size_t) i] = (float) windowed[(size_t) i];
            fft.performFrequencyOnlyForwardTransform (spectrum.data());

            // Bins of the partials of either oscillator, with the window's main lobe around them.
            const auto binHz = rate / size;
            std::vector<bool> partial ((size_t) size / 2, false);
            const auto [f1, f2] = oscillatorHz (preset, note);
            for (const auto f : { f1, f2 })
                for (double h = f; h < rate / 2.0; h += f)
                {
                    const auto centre = (int) std::lround (h / binHz);
                    for (int b = std::max (0, centre - 6); b <= std::min (size / 2 - 1, centre + 6); ++b)
                        partial[(size_t) b] = true;
                }

            float strongest = 0.0f, strongestOther = 0.0f;
            int otherBin = 0;
            for (int b = (int) (20.0 / binHz); b < size / 2; ++b)
            {
                if (partial[(size_t) b])
                    strongest = std::max (strongest, spectrum[(size_t) b]);
                else if (spectrum[(size_t) b] > strongestOther)
                {
                    strongestOther = spectrum[(size_t) b];
                    otherBin = b;
                }
            }
            ASSERT_GT (strongest, 0.0f);
            EXPECT_LT (20.0 * std::log10 (strongestOther / strongest), -50.0) << "at " << otherBin * binHz << " Hz";
        }
}

// Band-limiting must not change what the presets sound like: below 5 kHz
// the harmonics are those of the ideal waveforms.
TEST (BuiltinSynthOscillators, LowNotesKeepTheirHarmonics)
{
    constexpr double rate = 44100.0, note = 48.0;
    const int size = 1 << 17; // three seconds, fine enough to part the detuned oscillator's partials
    for (const int preset : { 0, 1, 3 })
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        auto synth = makeSynth (preset, rate);
        synth.noteOn (0, 0, (float) note, 1.0f, false);
        const auto out = render (synth, (int) rate + size);
        const auto played = heldNote (out.getReadPointer (0) + (int) rate, size);
        const auto reference = idealHeldNote (preset, note, rate, (int) rate + size);
        const auto meant = heldNote (reference.data() + (int) rate, size);

        const auto [f1, f2] = oscillatorHz (preset, note);
        std::vector<double> partials;
        // Partials closer than the window can part are left out.
        for (const auto f : { f1, f2 })
            for (double h = preset == 0 ? f : 4.0 * f; h < 5000.0; h += f)
                partials.push_back (h);

        double loudest = -300.0;
        for (const auto h : partials)
            loudest = std::max (loudest, levelDb (meant, h, rate));
        int compared = 0;
        for (const auto h : partials)
        {
            const auto expected = levelDb (meant, h, rate);
            if (expected < loudest - 60.0)
                continue;
            EXPECT_NEAR (levelDb (played, h, rate), expected, 0.5) << h << " Hz";
            ++compared;
        }
        EXPECT_GT (compared, 20);
    }
}
