// One voice and the twelve-voice engine, without the processor's effects.
#include "tests/ondrel/OndrelTestSupport.h"

namespace ondrel::test
{
namespace
{
// At this rate the engine's 480-sample block lasts 10 ms, which the tests use to turn block counts
// into time.
constexpr double kRate = 48000.0;

// The engine on its own, as the processor builds it.
struct Engine
{
    // Declared before the synthesiser, so it is built first and destroyed last: the voices hold
    // its address. Tests change it after construction to shape the next notes.
    OndrelPatchParams patch;
    OndrelSynthesiser synth { patch };
    juce::AudioBuffer<float> buffer { 2, 480 };

    explicit Engine (int voices = 12)
    {
        // The synthesiser takes ownership of the sound and the voices, so nothing here deletes
        // them.
        synth.addSound (new OndrelSynthSound());
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new OndrelSynthVoice (&patch, i));
        synth.setCurrentPlaybackSampleRate (kRate);
        for (int i = 0; i < voices; ++i)
            synth.voice (i).prepare (kRate);
    }

    // Renders whole blocks without MIDI; notes are started by calling the synthesiser directly.
    // Afterwards the buffer holds only the last block, because it is cleared before each one.
    void render (int blocks = 1)
    {
        const juce::MidiBuffer none;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            synth.renderNextBlock (buffer, none, 0, buffer.getNumSamples());
        }
    }

    // Counts voices in their release as well as held ones, so it reaches zero only when the last
    // tail has ended.
    int active()
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.voice (i).isVoiceActive() ? 1 : 0;
        return n;
    }
};

class OndrelVoice : public OndrelTest
{
};

TEST_F (OndrelVoice, AReleasedNoteFadesOverItsReleaseTimeWhateverTheSustain)
{
    struct Case
    {
        float sustain, release;
    };
    // A release rate recomputed per block from the sustain level cut the
    // first note at once and let the second ring for about 18 times R.
    for (const auto& c : { Case { 0.0f, 0.5f }, Case { 0.05f, 0.3f }, Case { 0.8f, 1.0f } })
    {
        SCOPED_TRACE (c.sustain);
        Engine engine (1);
        // A short attack and a 4 s decay mean that the note has barely begun to fall when it is
        // let go at 0.2 s, so the release starts far from the sustain level, even a sustain of
        // zero.
        engine.patch.ampAttack = 0.002f;
        engine.patch.ampDecay = 4.0f;
        engine.patch.ampSustain = c.sustain;
        engine.patch.ampRelease = c.release;
        engine.synth.noteOn (1, 60, 0.8f);
        engine.render (20); // 0.2 s
        // The last argument allows a tail; false would ask for the voice to be cut off at once.
        engine.synth.noteOff (1, 60, 0.0f, true);
        int blocks = 0;
        // The limit of 2000 blocks, 20 s, ends the loop if a voice never stops.
        while (engine.active() > 0 && blocks < 2000)
        {
            engine.render();
            ++blocks;
        }
        // A release of 0.5 s should take about 50 blocks. Time is counted in whole blocks of 0.01
        // s, so the tolerance is just over one block.
        EXPECT_NEAR (blocks * 480 / kRate, c.release, 0.011);
    }
}

TEST_F (OndrelVoice, MonoLegatoPlaysEveryNoteOnVoiceZeroAndReleasesOnlyItsOwnNote)
{
    Engine engine;
    engine.patch.polyMode = 1;
    engine.patch.glide = 0.1f;
    engine.patch.ampAttack = 0.01f;
    auto& voice = engine.synth.voice (0);

    // The 10 blocks last 100 ms, well past the 10 ms attack, so an envelope found in its attack
    // after the next note could only have been restarted.
    engine.synth.noteOn (1, 60, 0.8f);
    engine.render (10);
    engine.synth.noteOn (1, 67, 0.8f);
    EXPECT_EQ (engine.active(), 1);
    EXPECT_EQ (voice.getCurrentlyPlayingNote(), 67);
    // Legato: the envelope goes on and the pitch glides from the old note.
    EXPECT_NE (voice.getAmpEnvelope().stage, OndrelEnvelope::attack);
    // Nothing has been rendered since the second note, so the pitch must still be that of note 60.
    EXPECT_NEAR (voice.getCurrentFrequency(), 261.63, 0.01);
    // 20 ms of a 100 ms glide leave the pitch strictly between note 60 at 261.63 Hz and note 67 at
    // about 392 Hz.
    engine.render (2);
    EXPECT_GT (voice.getCurrentFrequency(), 262.0);
    EXPECT_LT (voice.getCurrentFrequency(), 390.0);

    // Note 60 is no longer the one the voice plays, so letting it go must not start the release.
    engine.synth.noteOff (1, 60, 0.0f, true);
    EXPECT_NE (voice.getAmpEnvelope().stage, OndrelEnvelope::release);
    engine.synth.noteOff (1, 67, 0.0f, true);
    EXPECT_EQ (voice.getAmpEnvelope().stage, OndrelEnvelope::release);

    // A note during the release begins again rather than fading out.
    engine.synth.noteOn (1, 64, 0.8f);
    EXPECT_EQ (voice.getAmpEnvelope().stage, OndrelEnvelope::attack);

    // Voice 0 still holds note 64, so two polyphonic notes bring the count to three.
    engine.patch.polyMode = 0;
    engine.synth.noteOn (1, 70, 0.8f);
    engine.synth.noteOn (1, 72, 0.8f);
    EXPECT_EQ (engine.active(), 3);
}

TEST_F (OndrelVoice, OneUnisonOscillatorIsCentredAndFiveSpreadAcrossTheField)
{
    for (const int count : { 1, 5 })
    {
        SCOPED_TRACE (count);
        OndrelPatchParams patch;
        patch.unisonCount = count;
        patch.stereoSpread = 1.0f;
        // With the second oscillator and the FM at zero, the unison spread is what can make left
        // and right differ.
        patch.osc2Mix = 0.0f;
        patch.bellFm = 0.0f;
        OndrelSynthVoice voice (&patch, 0);
        voice.prepare (kRate);
        // Called by hand because renderOscillators is used directly here, with no block render
        // before it.
        voice.updateBlockConstants();
        double difference = 0.0, level = 0.0;
        for (int s = 0; s < 4800; ++s)
        {
            float l = 0.0f, r = 0.0f;
            voice.renderOscillators (220.0, 0.0f, l, r);
            // Absolute differences are summed so that opposite signs cannot cancel out.
            difference += std::abs (l - r);
            level += std::abs (l);
        }
        // One oscillator must give bit-identical channels. For five, the difference must exceed a
        // tenth of the left level, far more than rounding could cause.
        if (count == 1)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 0.1 * level);
    }
}

TEST_F (OndrelVoice, AMonoBufferGetsTheLeftChannel)
{
    Engine stereo, mono;
    // Both engines render the same note from the same fresh state, so the samples can be compared
    // exactly; only the channel count differs.
    mono.buffer.setSize (1, 480);
    for (auto* e : { &stereo, &mono })
    {
        e->synth.noteOn (1, 57, 0.9f);
        e->render (3);
    }
    for (int s = 0; s < 480; ++s)
        ASSERT_EQ (mono.buffer.getSample (0, s), stereo.buffer.getSample (0, s));
    // Two silent buffers would also be equal, so the note must be heard.
    EXPECT_GT (stereo.buffer.getMagnitude (0, 0, 480), 0.0f);
}

// The bound of 1.2 leaves room for some overshoot beyond full scale. In the second check a plain
// saw would jump by about 2 between the two phases, against the 0.01 allowed.
TEST_F (OndrelVoice, WavesStayBoundedAndTheSawIsBandLimitedAtItsEdge)
{
    for (int wave = 0; wave < 5; ++wave)
        for (double p = 0.0; p < 1.0; p += 0.001)
            EXPECT_LE (std::abs (OndrelSynthVoice::waveShape (wave, p, 0.01)), 1.2f) << wave << " " << p;
    // The corrected saw meets itself across the wrap instead of jumping.
    EXPECT_NEAR (OndrelSynthVoice::waveShape (0, 0.0, 0.01), OndrelSynthVoice::waveShape (0, 0.99999, 0.01), 0.01);
}

TEST_F (OndrelVoice, TheFilterStaysStableAtItsTopCutoffAndFullResonanceInEveryMode)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        OndrelVoiceFilter filter;
        float peak = 0.0f;
        // Seeding with the mode gives the same noise on every run.
        juce::Random random (mode);
        for (int s = 0; s < 96000; ++s)
        {
            // The left input is noise and the right alternates between -1 and 1, the highest
            // frequency the rate can carry. The filter works in place on l and r while its state
            // runs on through 2 s of samples.
            float l = random.nextFloat() * 2.0f - 1.0f, r = (s % 2) ? 1.0f : -1.0f;
            // The cutoff is 0.44 x 48000 = 21120 Hz.
            filter.process (l, r, (float) (0.44 * kRate), 0.9f, mode, kRate);
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        EXPECT_TRUE (std::isfinite (peak)) << mode;
        EXPECT_LT (peak, 8.0f) << mode;
    }
}
} // namespace
} // namespace ondrel::test

namespace ondrel::test
{
namespace
{
TEST (OndrelWaves, TheHarmonicShapesAreTheirSineSums)
{
    // Each pair is a harmonic number and its amplitude. At p = 0.25 the terms { 1, 0.84 } and { 2,
    // 0.16 } give 0.84 x 1 + 0.16 x 0 = 0.84.
    auto sum = [] (std::initializer_list<std::pair<int, double>> terms, double p) {
        double v = 0.0;
        for (const auto& [k, a] : terms)
            v += a * std::sin (juce::MathConstants<double>::twoPi * k * p);
        return v;
    };
    // The uneven step visits 73 phases, from 0 to 0.9864, which mostly miss round fractions of the
    // cycle.
    for (double p = 0.0; p < 1.0; p += 0.0137)
    {
        EXPECT_NEAR (OndrelSynthVoice::waveShape (2, p, 0.01),
                     sum ({ { 1, 0.44 }, { 2, 0.28 }, { 3, 0.22 }, { 4, 0.14 }, { 5, 0.09 }, { 6, 0.06 } }, p), 1.0e-5);
        EXPECT_NEAR (OndrelSynthVoice::waveShape (3, p, 0.01),
                     sum ({ { 1, 0.5 }, { 2, 0.24 }, { 3, 0.16 }, { 5, 0.11 }, { 7, 0.07 } }, p), 1.0e-5);
        EXPECT_NEAR (OndrelSynthVoice::waveShape (4, p, 0.01), sum ({ { 1, 0.84 }, { 2, 0.16 } }, p), 1.0e-5);
        // An index past the last shape must give the same wave as shape 4.
        EXPECT_NEAR (OndrelSynthVoice::waveShape (9, p, 0.01), sum ({ { 1, 0.84 }, { 2, 0.16 } }, p), 1.0e-5);
        // A triangle from -1 at p = 0 to 1 at p = 0.5, plus a second harmonic. At p = 0.125 it is
        // 0.82 x -0.5 + 0.18 x 1 = -0.23.
        EXPECT_NEAR (OndrelSynthVoice::waveShape (1, p, 0.01),
                     0.82 * (1.0 - 4.0 * std::abs (p - 0.5)) + sum ({ { 2, 0.18 } }, p), 1.0e-5);
    }
}
} // namespace
} // namespace ondrel::test
