// The arpeggiator, the gate and the effect stage.
#include "tests/ondrel/OndrelTestSupport.h"

namespace ondrel::test
{
namespace
{
// Every timing below assumes 48 kHz and a tempo handed in by the test, so positions can be worked
// out by hand: at 120 BPM a sixteenth is 0.125 s, or 6000 samples.
class OndrelBlock : public OndrelTest
{
};

// Returns the notes of one arpeggiator step for a fixed triad over two octaves. The step number
// goes in as an argument and no arpeggiator object is made, so steps can be asked for in any
// order. The 16 output slots leave room to spare over the six notes the triad can give.
std::vector<int> stepNotes (int mode, int step)
{
    const OndrelArpeggiator::Note held[] = { { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f } };
    OndrelArpeggiator::Note out[16];
    const int n = OndrelArpeggiator::notesForStep (mode, 2, held, 3, step, out, 16);
    std::vector<int> notes;
    for (int i = 0; i < n; ++i)
        notes.push_back (out[i].note);
    return notes;
}

TEST_F (OndrelBlock, EachArpModeWalksTheHeldNotesOverItsOctaves)
{
    struct Case
    {
        int mode;
        std::vector<int> firstNotes;
    };
    // Each list runs past the end of its cycle to pin down the wrap. Modes 1 and 2 repeat after
    // six steps. Mode 3 turns round without playing its end notes twice: 79 comes once at step 5,
    // 60 at step 10, and step 11 is already 64 again.
    const Case cases[] = {
        { 1, { 60, 64, 67, 72, 76, 79, 60 } },
        { 2, { 79, 76, 72, 67, 64, 60, 79 } },
        { 3, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
    };
    for (const auto& c : cases)
        for (int step = 0; step < (int) c.firstNotes.size(); ++step)
            EXPECT_EQ (stepNotes (c.mode, step), std::vector<int> { c.firstNotes[(size_t) step] }) << c.mode << " " << step;

    // Mode 5 plays the whole chord in each step and moves it up by an octave on the next. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ (stepNotes (5, 0), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (stepNotes (5, 1), (std::vector<int> { 72, 76, 79 }));
    std::set<int> sparkle;
    // Mode 4 is free in its order but must be repeatable: asking twice for a step gives the same
    // single note. Over 64 steps all six notes have to turn up, so no octave or chord note is left
    // out.
    for (int step = 0; step < 64; ++step)
    {
        const auto notes = stepNotes (4, step);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes, stepNotes (4, step));
        sparkle.insert (notes[0]);
    }
    EXPECT_EQ (sparkle, (std::set<int> { 60, 64, 67, 72, 76, 79 }));
}

TEST_F (OndrelBlock, TheArpeggiatorFiresAtOnceThenEveryStepAndSilencesWhenTurnedOff)
{
    OndrelArpeggiator arp;
    arp.prepare (48000.0);
    OndrelPatchParams patch;
    patch.arpMode = 1;
    patch.arpRate = 2; // a sixteenth: 6000 samples at 120 BPM
    patch.arpGateLen = 0.5f;
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    in.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 10);
    in.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 20);

    std::vector<std::tuple<int, bool, int>> seen;
    // Thirty blocks cover 14400 samples. The third note starts at 12010 and would end at 15010, so
    // it is still sounding when the loop stops, which the check after the mode change relies on.
    for (int block = 0; block < 30; ++block)
    {
        for (const auto m : arp.process (in, 480, patch, 120.0))
        {
            const auto message = m.getMessage();
            if (message.isNoteOnOrOff())
                seen.emplace_back (block * 480 + m.samplePosition, message.isNoteOn(), message.getNoteNumber());
        }
        // The note-ons go in once only. Without this they would be played again in every block,
        // and since no note-off is ever sent the two keys count as held throughout.
        in.clear();
    }
    // The clock starts with the first key at sample 10, not on a block or beat boundary. Steps
    // follow every 6000 samples, and a gate length of 0.5 ends each note 3000 samples after its
    // start. The 72 relies on the patch's default octave count being above one.
    const std::vector<std::tuple<int, bool, int>> expected {
        { 10, true, 60 }, { 3010, false, 60 }, { 6010, true, 64 }, { 9010, false, 64 }, { 12010, true, 72 }
    };
    EXPECT_EQ (seen, expected);

    // Turning the mode off in the middle of a note must release exactly that one note, or it would
    // hang.
    patch.arpMode = 0;
    const auto& off = arp.process (in, 480, patch, 120.0);
    ASSERT_EQ (off.getNumEvents(), 1);
    EXPECT_TRUE ((*off.begin()).getMessage().isNoteOff());
}

TEST_F (OndrelBlock, TheGateFollowsItsPatternOnSixteenthSteps)
{
    OndrelGate gate;
    gate.prepare (48000.0);
    OndrelPatchParams patch;
    patch.gatePattern = 2; // 1, 0, 0.8, 0, ...
    patch.gateDepth = 1.0f;
    patch.gateSmooth = 0.0f;
    patch.gatePan = 0.0f;
    const int step = 6000; // a sixteenth at 120 BPM
    // The input is constant 1, so the output is the gate's gain itself. Four steps make 24000
    // samples, the last of which lies in step 3.
    std::vector<float> left ((size_t) step * 4, 1.0f), right = left;
    gate.process (left.data(), right.data(), (int) left.size(), patch, 120.0);
    // Samples are taken in the middle of a step, when the smoothing has had 3000 samples, or 62.5
    // ms, to settle. At 12 ms per e-fold a closing gate is then down to about 0.0055, within the
    // 0.01 allowed.
    EXPECT_NEAR (left[(size_t) step / 2], 1.0f, 1.0e-3f);
    // Falling takes 12 ms per e-fold at the least smoothing.
    EXPECT_NEAR (left[(size_t) step * 3 / 2], 0.0f, 0.01f);
    EXPECT_NEAR (right[(size_t) step * 5 / 2], 0.8f, 1.0e-3f);
    EXPECT_EQ (gate.getStep(), 3);
    EXPECT_EQ (OndrelGate::patternValue (7, 15), 0.4f);
}

TEST_F (OndrelBlock, DelayTimesFollowTheTempoAndTheReverbTailDies)
{
    // At 120 BPM a beat lasts 0.5 s, so sync 0 is half a beat and sync 1 three quarters. At 40 BPM
    // a beat lasts 1.5 s, and sync 3 takes one and a half of them: 2.25 s.
    EXPECT_DOUBLE_EQ (OndrelEffects::delaySeconds (0, 120.0), 0.25);
    EXPECT_DOUBLE_EQ (OndrelEffects::delaySeconds (1, 120.0), 0.375);
    EXPECT_DOUBLE_EQ (OndrelEffects::delaySeconds (3, 40.0), 2.25);
    EXPECT_LT (OndrelEffects::combFeedback (1.0f), 1.0f);

    // Everything at its most: an impulse still fades away, even through the shimmer's feedback.
    OndrelEffects effects;
    effects.prepare (48000.0);
    OndrelPatchParams patch;
    patch.chorusMix = patch.delayMix = patch.reverbMix = patch.reverbSize = patch.shimmerAmt = patch.stereoWidth = 1.0f;
    patch.delayFeedback = 0.84f;
    patch.delaySync = 3;
    std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
    left[0] = right[0] = 1.0f;
    float firstSecond = 0.0f, lastSecond = 0.0f;
    for (int second = 0; second < 40; ++second)
    {
        effects.process (left.data(), right.data(), 48000, patch, 60.0);
        float peak = 0.0f;
        for (size_t s = 0; s < left.size(); ++s)
            peak = std::max ({ peak, std::abs (left[s]), std::abs (right[s]) });
        ASSERT_TRUE (std::isfinite (peak));
        (second == 0 ? firstSecond : lastSecond) = peak;
        // The effects work in place, so the buffers now hold the output. They are cleared to let
        // the tail ring on by itself; otherwise each second would be fed back in as new input.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
    }
    EXPECT_LT (lastSecond, firstSecond * 0.01f);
}
} // namespace
} // namespace ondrel::test

namespace ondrel::test
{
namespace
{
// The level of one frequency in a signal (Goertzel).
double levelAt (const std::vector<float>& x, double hz, double rate)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate, c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (const float v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // For a steady sine of amplitude A at this frequency the result is near A / 2 whatever the
    // length, because the sum is divided by the number of samples.
    return std::sqrt (s1 * s1 + s2 * s2 - c * s1 * s2) / (double) x.size();
}

TEST (OndrelShimmer, TheShimmerAddsTheOctaveAbove)
{
    auto octave = [] (float amount) {
        OndrelEffects effects;
        effects.prepare (48000.0);
        OndrelPatchParams patch;
        patch.chorusMix = patch.delayMix = 0.0f;
        patch.reverbMix = 1.0f;
        patch.reverbSize = 0.6f;
        patch.shimmerAmt = amount;
        patch.stereoWidth = 0.5f;
        std::vector<float> left (96000), right (96000);
        for (size_t s = 0; s < left.size(); ++s)
            left[s] = right[s] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * (double) s / 48000.0);
        effects.process (left.data(), right.data(), (int) left.size(), patch, 120.0);
        // Only the second half is measured, after the reverb has built up. One second holds whole
        // cycles of both 330 and 660 Hz, so the input tone itself adds next to nothing to the
        // reading at 660.
        return levelAt (std::vector<float> (left.begin() + 48000, left.end()), 660.0, 48000.0);
    };
    EXPECT_GT (octave (1.0f), 4.0 * octave (0.0f));
}
TEST_F (OndrelBlock, AHeldNoteOfEveryFactoryPresetCarriesNoSteadyOffset)
{
    OndrelAudioProcessor processor;
    const int factoryPrograms = processor.getNumPrograms();
    ASSERT_GT (factoryPrograms, 0);
    const auto measured = velmora::test::heldNoteOffsets (processor, factoryPrograms, 48);
    // Some programs may yield no measurement, but at least nine in ten must, or the loop below
    // could pass on a nearly empty list.
    EXPECT_GE ((int) measured.size(), factoryPrograms * 9 / 10);
    for (const auto& m : measured)
        EXPECT_LT (m.mean, m.rms * 1.0e-3) << m.name << ": mean " << m.mean << ", rms " << m.rms;
}

TEST_F (OndrelBlock, APreparedProcessorRendersTheSameNotesSampleForSample)
{
    OndrelAudioProcessor processor;
    const std::vector<TimedNote> notes { { 48, 100, 30000 }, { 55, 7000, 40000 }, { 60, 20000, 60000 }, { 60, 62000, 70000 } };
    // Prepared only, as a host activates it: nothing but the prepare may set the state.
    processor.prepareToPlay (48000.0, 333);
    const auto first = renderNotes (processor, notes, 80000, 333, 48000.0, false);
    // A host deactivates and prepares the processor again before the next render.
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 333);
    const auto second = renderNotes (processor, notes, 80000, 333, 48000.0, false);
    // Two silent renders would also be identical, so the first must be heard before the comparison
    // means anything.
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
    EXPECT_EQ (velmora::test::firstDifference (first, second), -1);
}

TEST_F (OndrelBlock, RepeatedNotesStillStartOnDifferentPhases)
{
    // The same note twice on the same voice, after a prepare: the seeded
    // phases move on from note to note, so the two onsets are not copies.
    OndrelAudioProcessor processor;
    setParameter (processor, "polyMode", 1.0f);
    setParameter (processor, "reverbMix", 0.0f);
    setParameter (processor, "delayMix", 0.0f);
    setParameter (processor, "chorusMix", 0.0f);
    setParameter (processor, "ampAttack", 0.002f);
    setParameter (processor, "ampRelease", 0.03f);
    // The second note starts 12000 samples, or 250 ms, after the first is released, long past the
    // 30 ms release. What remains of the first cannot account for a difference.
    const auto audio = renderNotes (processor, { { 60, 0, 12000 }, { 60, 24000, 36000 } }, 48000, 480);
    int same = 0;
    // Both windows start 480 samples into their note, past the 2 ms attack. Copies would agree at
    // all 2000 positions; a few chance matches are allowed.
    for (int i = 0; i < 2000; ++i)
        same += audio.getSample (0, 480 + i) == audio.getSample (0, 24480 + i) ? 1 : 0;
    EXPECT_LT (same, 100);
}

} // namespace
} // namespace ondrel::test
