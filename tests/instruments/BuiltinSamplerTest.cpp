/*
 * Checks the built-in sampler from note to sound: which slot a note finds, which voice it takes,
 * how velocity picks layers and zones, and what audio comes out. Typically a test installs a
 * toneSlot in a sampler from emptySampler, starts it with noteOn and advances it with render, then
 * reads the output or the voice's state through getVoice. Such tests count on a fresh sampler
 * handing out voice 0 first, and they put slots in before starting notes. The factory kit tests
 * use a default sampler instead, whose sounds must come out the same on each build.
 */
#include "instruments/BuiltinSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace velmora
{
namespace
{
// A constant sample makes the output level depend on the gains and not on where the voice is
// reading. The sample rate is left at the slot's default, so tests that need one frame per output
// sample set it or run the sampler at 44100.
SampleSlot toneSlot (int frames, float value = 0.5f, int channels = 1)
{
    SampleSlot slot;
    slot.name = "tone";
    slot.buffer.setSize (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            slot.buffer.setSample (c, i, value);
    return slot;
}

// A sampler with only the given slots (the factory sounds cleared away).
BuiltinSampler emptySampler (double rate = 48000.0)
{
    BuiltinSampler s;
    s.setSampleRate (rate);
    // A new sampler comes with the factory sounds, and a note aimed at an unset slot could fall
    // back to one of them, so each slot is cleared before a test adds its own.
    for (int i = 0; i < s.getNumSlots(); ++i)
        s.clearSlot (i);
    return s;
}

juce::AudioBuffer<float> render (BuiltinSampler& s, int samples, int track = 0)
{
    juce::AudioBuffer<float> out (2, samples);
    out.clear();
    s.renderNextBlock (out, 0, samples, track);
    return out;
}

TEST (FactoryKit, SixteenNamedSoundsOfTheRightLengths)
{
    BuiltinSampler s;
    ASSERT_EQ (s.getNumSlots(), 16);
    const char* names[] = { nullptr, "FM Rimshot", "Crisp Snare", "Stereo Clap", "Tight Snare", "Low Tom", "Closed Hat",
                            "Mid Tom", "Pedal Hat", "High Tom", "Open Hat", "Crash Cymbal", nullptr, nullptr,
                            "Shaker Perc", "Chord Stab" };
    int total = 0;
    for (int i = 0; i < 16; ++i)
    {
        const auto* slot = s.getSlot (i);
        ASSERT_NE (slot, nullptr);
        if (names[i] != nullptr)
        {
            EXPECT_EQ (slot->name, juce::String (names[i]));
        }
        EXPECT_EQ (slot->buffer.getNumChannels(), 2);
        EXPECT_EQ (slot->sampleRate, 44100.0);
        EXPECT_EQ (slot->oneShot, i != 15);
        EXPECT_EQ (slot->params.chokeGroup, (i == 6 || i == 8 || i == 10) ? 1 : 0);
        total += slot->buffer.getNumSamples();
    }
    EXPECT_EQ (s.getSlot (0)->buffer.getNumSamples(), 18522);
    EXPECT_EQ (s.getSlot (6)->buffer.getNumSamples(), 3307);
    EXPECT_EQ (s.getSlot (15)->buffer.getNumSamples(), 34398);
    // Three lengths are pinned singly, 18522 frames being 0.42 s at 44100 Hz; the sum catches a
    // change in the others unless two cancel out.
    EXPECT_EQ (total, 239242);

    // The first frame is already one step into a 196 Hz sine, not at phase zero: about 0.0279,
    // driven by 1.45 through the tanh and scaled by 0.9, gives roughly 0.0364.
    const auto first = std::tanh (std::sin (196.0 * 2.0 * juce::MathConstants<double>::pi / 44100.0) * 1.45) * 0.9;
    EXPECT_FLOAT_EQ (s.getSlot (0)->buffer.getSample (0, 0), (float) first);
}

TEST (FactoryKit, TwoBuildsAreBitIdenticalAndOnlyStereoSoundsDiffer)
{
    BuiltinSampler a, b;
    for (int i = 0; i < 16; ++i)
    {
        const auto& x = a.getSlot (i)->buffer;
        const auto& y = b.getSlot (i)->buffer;
        // Comparing bytes is stricter than comparing floats, since 0.0 and -0.0 differ. It passes
        // only if any noise in the kit repeats exactly with each construction.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (x.getReadPointer (c), y.getReadPointer (c), sizeof (float) * (size_t) x.getNumSamples()), 0)
                << "slot " << i;
    }

    const auto channelsDiffer = [&] (int slot) {
        const auto& buf = a.getSlot (slot)->buffer;
        for (int i = 0; i < buf.getNumSamples(); ++i)
            if (buf.getSample (0, i) != buf.getSample (1, i))
                return true;
        return false;
    };
    EXPECT_TRUE (channelsDiffer (3));  // clap: independent draws per side
    EXPECT_FALSE (channelsDiffer (2)); // snare: one draw for both
    EXPECT_TRUE (channelsDiffer (11));
}

TEST (FactoryKit, EverySoundEndsOnExactZero)
{
    // A sound that stops away from zero ticks at its end; a fade of at most
    // 2 ms takes each to exact zero.
    BuiltinSampler s;
    for (int i = 0; i < 16; ++i)
    {
        const auto& buf = s.getSlot (i)->buffer;
        const auto n = buf.getNumSamples();
        const auto twoMs = (int) (0.002 * 44100.0);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (buf.getSample (c, n - 1), 0.0f) << "slot " << i;
            // 0.002 * 44100 truncates to 88 frames, so this looks at the 88 frames before the last
            // 88. They must still hold sound, which keeps the fade within 2 ms and rules out a
            // long silent tail.
            EXPECT_GT (buf.getMagnitude (c, n - 2 * twoMs, twoMs), 0.0f) << "slot " << i;
        }
    }
}

TEST (SamplerNotes, SlotForNoteFollowsLayoutBaseAndFallbacks)
{
    BuiltinSampler s;
    EXPECT_EQ (s.slotForNote (36), 0);
    EXPECT_EQ (s.slotForNote (51), 15);
    // Below and above the 16 pads: the slots with audio in turn by |note| mod count.
    EXPECT_EQ (s.slotForNote (35), 35 % 16);
    EXPECT_EQ (s.slotForNote (60), 60 % 16);

    s.padLayout = 0; // 8 pads from 36: note 44 is past the pads but still finds slot 8
    // 44 - 36 = 8 is the factory placement; the remainder rule would have given 44 % 16 = 12, so
    // the placement is tried first.
    EXPECT_EQ (s.slotForNote (44), 8);

    s.padLayout = 1;
    s.clearSlot (3);
    EXPECT_EQ (s.slotForNote (39), -1); // an empty pad stays silent
}

TEST (SamplerNotes, ClearedPadStaysSilentWhereverTheFactoryPlacementPoints)
{
    struct Case { int layout; int base; int pad; };
    const Case cases[] = {
        { 3, 50, 0 },  // note 50 is also the factory's slot 14
        { 3, 40, 5 },  // note 45: factory slot 9
        { 1, 30, 10 }, // note 40: factory slot 4
        { 1, 36, 3 },  // base 36: pad and factory placement agree
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pad);
        BuiltinSampler s;
        s.padLayout = c.layout;
        s.baseNote = c.base;
        s.clearSlot (c.pad);
        EXPECT_EQ (s.slotForNote (c.base + c.pad), -1);
        EXPECT_EQ (s.slotForNote (c.base + c.pad + 1), c.pad + 1); // its neighbour still sounds

        // Filling the pad again makes it play its own sound.
        s.setSlot (toneSlot (4800), c.pad);
        EXPECT_EQ (s.slotForNote (c.base + c.pad), c.pad);
    }

    // A pad left empty only because a later one was set was never cleared:
    // the factory sound the note names still plays there.
    BuiltinSampler s;
    s.padLayout = 3;
    s.baseNote = 16;
    // Setting slot 30 extends the list past the 16 factory sounds and leaves gaps, pad 20 among
    // them. Note 36 is 16 + 20 here, and 36 - 36 = 0 in the factory placement.
    s.setSlot (toneSlot (4800), 30);
    EXPECT_EQ (s.slotForNote (36), 0); // pad 20, empty, never set
}

TEST (SamplerNotes, OneShotIgnoresTheNoteAndPitchedSlotFollowsIt)
{
    for (const bool oneShot : { true, false })
    {
        auto s = emptySampler (48000.0);
        auto slot = toneSlot (48000);
        slot.sampleRate = 48000.0;
        slot.oneShot = oneShot;
        s.setSlot (slot, 0);
        // The arguments are column, note, slot, velocity, two more values and, last, the track.
        // Note 72 is twelve semitones above 60, a ratio of 2.
        s.noteOn (0, 72.0f, 0, 1.0f, 0.0f, 0.0f, 0);
        render (s, 100);
        // Plain playback steps one frame per sample at the root, two an octave up.
        EXPECT_NEAR (s.getVoice (0).position, oneShot ? 100.0 : 200.0, 1e-6) << oneShot;
    }
}

TEST (SamplerNotes, NoteOffReleasesOnlyWhatShouldStop)
{
    struct Case
    {
        bool oneShot;
        int loopMode;
        bool released;
    };
    // A one-shot plays to its end whatever the key does, but a looped one would never end, so its
    // note-off has to count.
    for (const auto c : { Case { true, 0, false }, Case { true, 1, true }, Case { false, 0, true } })
    {
        auto s = emptySampler();
        auto slot = toneSlot (20000);
        slot.oneShot = c.oneShot;
        slot.loopMode = c.loopMode;
        s.setSlot (slot, 0);
        s.noteOn (3, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
        // The track comes first here and the column second, the reverse of their order in noteOn.
        s.noteOff (0, 3);
        EXPECT_EQ (s.getVoice (0).released, c.released) << c.oneShot << " " << c.loopMode;
    }
}

TEST (SamplerNotes, ChokeGroupCutsOnlyOnTheSameTrack)
{
    auto s = emptySampler();
    auto a = toneSlot (20000);
    a.params.chokeGroup = 1;
    s.setSlot (a, 0);
    s.setSlot (a, 1);

    s.noteOn (0, 36.0f, 0, 1.0f, 0.0f, 0.0f, 0);
    // Same group, other track: this must leave voice 0 alone, while the next note plays the same
    // slot on track 0 and cuts voice 0 off.
    s.noteOn (1, 37.0f, 1, 1.0f, 0.0f, 0.0f, 1);
    EXPECT_FALSE (s.getVoice (0).released);
    s.noteOn (2, 37.0f, 1, 1.0f, 0.0f, 0.0f, 0);
    EXPECT_TRUE (s.getVoice (0).released);
    EXPECT_TRUE (s.getVoice (0).fastRelease);
    EXPECT_FALSE (s.getVoice (1).released);

    // The 4 ms fade ends the choked voice within 4 ms of audio.
    render (s, 200, 0);
    // 4 ms is 192 samples at 48000 Hz, so 200 cover the fade. Voice 2 caused the cut and plays on.
    EXPECT_FALSE (s.getVoice (0).active);
    EXPECT_TRUE (s.getVoice (2).active);
}

TEST (SamplerNotes, TheFortyNinthNoteStealsTheOldestVoice)
{
    auto s = emptySampler();
    s.setSlot (toneSlot (20000), 0);
    // The 48 notes use distinct pairs of column and track: columns 0 to 31 on track 0, then 0 to
    // 15 on track 1. No note replaces another, so all voices are in use.
    for (int i = 0; i < 48; ++i)
        s.noteOn (i % 32, 60.0f, 0, 1.0f, 0.0f, 0.0f, i / 32);
    EXPECT_EQ (s.getActiveVoiceCount(), 48);
    s.noteOn (31, 60.0f, 0, 0.5f, 0.0f, 0.0f, 5);
    EXPECT_EQ (s.getActiveVoiceCount(), 48);
    EXPECT_EQ (s.getVoice (0).track, 5);
    EXPECT_EQ (s.getVoice (0).serial, 49u);
}

TEST (SamplerLayers, ChoiceRotatesPicksNearestAndKeepsTiesOnTheOwnAudio)
{
    auto slot = toneSlot (100);
    for (int k = 0; k < 2; ++k)
    {
        SampleLayer layer;
        layer.audio = toneSlot (100).buffer;
        layer.velLo = 64;
        layer.velHi = 127;
        slot.layers.push_back (layer);
    }
    slot.mainVelLo = 1;
    slot.mainVelHi = 63;

    // The arguments are velocity, a running count and a random number; the result is a layer
    // index, or -1 for the slot's own audio. Two layers cover 100, so the count picks 0, 1, 0 in
    // turn, while 10 falls in the slot's own range.
    EXPECT_EQ (slot.chooseLayer (100, 0, 0.0f), 0);
    EXPECT_EQ (slot.chooseLayer (100, 1, 0.0f), 1);
    EXPECT_EQ (slot.chooseLayer (100, 2, 0.0f), 0);
    EXPECT_EQ (slot.chooseLayer (10, 7, 0.0f), -1);
    slot.rrMode = 1;
    // In this mode the random number decides: 0.99 * 2 = 1.98 gives layer 1, where the count of 0
    // would have picked layer 0.
    EXPECT_EQ (slot.chooseLayer (100, 0, 0.99f), 1);

    // Outside every range: nearest wins, a tie keeps the slot's own audio.
    slot.mainVelLo = 10;
    slot.mainVelHi = 20;
    slot.layers[0].velLo = slot.layers[0].velHi = 30;
    slot.layers[1].velLo = slot.layers[1].velHi = 100;
    // 25 is 5 away from both 20 and 30, a tie. 27 is 7 from the slot's range and 3 from layer 0;
    // 90 is 10 from layer 1.
    EXPECT_EQ (slot.chooseLayer (25, 0, 0.0f), -1);
    EXPECT_EQ (slot.chooseLayer (27, 0, 0.0f), 0);
    EXPECT_EQ (slot.chooseLayer (90, 0, 0.0f), 1);
}

TEST (SamplerZones, InterpolationBlendsNeighbouringZones)
{
    SampleSlotParams base;
    base.colorIndex = 6;
    std::vector<PadVelocityZone> zones (2);
    zones[0].velLo = 1;
    zones[0].velHi = 63;
    zones[0].params.gainDb = 0.0f;
    zones[1].velLo = 64;
    zones[1].velHi = 127;
    zones[1].params.gainDb = -12.0f;
    zones[1].params.reverse = true;

    const auto plain = resolveZoneParams (base, zones, false, 64);
    EXPECT_FLOAT_EQ (plain.gainDb, -12.0f);
    EXPECT_EQ (plain.colorIndex, 6);

    const auto blended = resolveZoneParams (base, zones, true, 64);
    // The blend runs between zone centres, (1 + 63) / 2 = 32 and (64 + 127) / 2 = 95.5. At 64 that
    // is 32 / 63.5, about 0.504, for a gain near -6.05 dB.
    const auto t = (64.0f - 32.0f) / (95.5f - 32.0f);
    EXPECT_NEAR (blended.gainDb, -12.0f * t, 1e-5);
    EXPECT_TRUE (blended.reverse); // switches flip at the midpoint, t > 0.5
}

TEST (SamplerRender, StartOffsetAndReverseSetTheReadPosition)
{
    auto s = emptySampler();
    auto slot = toneSlot (1001);
    s.setSlot (slot, 0);
    // The sixth argument moves the start along the region. At 1.0 it stops at 98 percent, frame
    // 980, so that something is left to play.
    s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 1.0f, 0);
    EXPECT_NEAR (s.getVoice (0).position, 0.98 * 1000, 1e-3); // region 0..1000 of 1001 frames

    slot.params.reverse = true;
    s.setSlot (slot, 0);
    s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
    EXPECT_DOUBLE_EQ (s.getVoice (0).position, 1000.0);
    EXPECT_EQ (s.getVoice (0).direction, -1.0);
    // 20 blocks are 10240 samples, far more than 1001 frames need; the limit keeps a voice that
    // never ends from hanging the test.
    for (int i = 0; i < 20 && s.getVoice (0).active; ++i)
        render (s, 512);
    EXPECT_FALSE (s.getVoice (0).active);
}

TEST (SamplerRender, EngineModeThreeHoldsThreeSamplesAt48k)
{
    auto s = emptySampler (48000.0);
    auto slot = toneSlot (4800);
    slot.sampleRate = 48000.0;
    // A rise to 1.0 over 40 frames makes neighbouring groups differ within the 30 samples
    // rendered; a constant would look held without any holding.
    for (int i = 0; i < 4800; ++i)
        slot.buffer.setSample (0, i, juce::jmin ((float) i / 40.0f, 1.0f));
    slot.params.engineMode = 3;
    slot.params.velToVolume = 0.0f;
    s.setSlot (slot, 0);
    s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
    const auto out = render (s, 30);

    // A centred voice gets cos(pi / 4), about 0.707, on each side, which has to be divided out
    // before the steps of 1 / 127 can be seen.
    const auto gain = std::cos (juce::MathConstants<float>::pi / 4.0f);
    for (int i = 2; i + 3 <= 30; i += 3)
    {
        const auto held = out.getSample (0, i);
        EXPECT_FLOAT_EQ (out.getSample (0, i + 1), held);
        EXPECT_FLOAT_EQ (out.getSample (0, i + 2), held);
        const auto level = held / gain * 127.0f;
        EXPECT_NEAR (level, std::round (level), 1e-3); // 127 levels
    }
    EXPECT_NE (out.getSample (0, 2), out.getSample (0, 5));
}

TEST (SamplerRender, ReleasedLoopPlaysOnPastTheLoopWhileFading)
{
    auto s = emptySampler (44100.0);
    auto slot = toneSlot (44100);
    slot.oneShot = false;
    slot.loopMode = 1;
    slot.loopStart = 100;
    slot.loopEnd = 1100;
    slot.params.volReleaseSec = 0.5f;
    s.setSlot (slot, 0);
    s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
    render (s, 3000);
    // After 3000 frames the voice has gone round twice: 3000 - 2 * 1000 = 1000. Released, it runs
    // on to about 4000, well inside the 44100 frames and the half-second fade.
    EXPECT_LT (s.getVoice (0).position, 1100.0);
    s.noteOff (0, 0);
    render (s, 3000);
    EXPECT_TRUE (s.getVoice (0).active);
    EXPECT_GT (s.getVoice (0).position, 1100.0);
}

TEST (SamplerRender, LoopsTurnOnlyAtThePointTheVoiceMovesTowards)
{
    // 1000 frames, loop 100..900: the part outside the loop plays once on the
    // way in, whichever the loop mode and play direction.
    struct Case
    {
        int loopMode;
        bool reverse;
        double after50, after1000, directionAfter1000;
    };
    // Forward, 1000 samples reach 900 and 100 more: the plain loop jumps back 800 to 200, the
    // ping-pong one turns and comes down to 800. Reversed from 999, the plain loop would reach -1
    // and jumps up 800 to 799; the ping-pong one turns at 100 after 899 steps and climbs 101 to
    // 201.
    const Case cases[] = {
        { 1, false, 50.0, 200.0, 1.0 },
        { 2, false, 50.0, 800.0, -1.0 },
        { 1, true, 949.0, 799.0, -1.0 },
        { 2, true, 949.0, 201.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.loopMode) + (c.reverse ? " reversed" : " forward"));
        auto s = emptySampler (44100.0);
        auto slot = toneSlot (1000);
        slot.oneShot = false;
        slot.loopMode = c.loopMode;
        slot.loopStart = 100;
        slot.loopEnd = 900;
        slot.params.reverse = c.reverse;
        s.setSlot (slot, 0);
        s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
        render (s, 50);
        EXPECT_NEAR (s.getVoice (0).position, c.after50, 1e-6);
        render (s, 950);
        EXPECT_NEAR (s.getVoice (0).position, c.after1000, 1e-6);
        EXPECT_EQ (s.getVoice (0).direction, c.directionAfter1000);
    }
}

TEST (SamplerRender, VolumeEnvelopeAttackDoesNotEndTheVoice)
{
    auto s = emptySampler();
    auto slot = toneSlot (20000);
    slot.params.volEnvEnabled = true;
    // 0.01 s is 480 samples, so sample 10 lies in the attack and 999 after it. The envelope starts
    // at its bottom, which must not be taken for a finished release.
    slot.params.volAttackSec = 0.01f;
    s.setSlot (slot, 0);
    s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
    const auto out = render (s, 1000);
    EXPECT_TRUE (s.getVoice (0).active);
    EXPECT_GT (out.getSample (0, 999), out.getSample (0, 10));
}

// The render gathers voices with different stages into shared lanes; each
// must sound as it would alone and end where it would alone.
TEST (SamplerRender, VoicesRenderedTogetherSoundAsEachAlone)
{
    SampleSlot tone;
    tone.buffer.setSize (2, 30000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.buffer.getNumSamples(); ++i)
        {
            const auto t = (float) i;
            tone.buffer.setSample (c, i, 0.6f * (std::fmod (t * 0.0123f * (float) (c + 1), 2.0f) - 1.0f) + 0.3f * std::sin (0.05f * t));
        }
    tone.oneShot = false;
    tone.loopMode = 1;

    struct Kind
    {
        const char* name;
        void (*set) (SampleSlotParams&);
    };
    const Kind kinds[] = {
        { "every stage", [] (SampleSlotParams& p) {
             p.engineMode = 1;
             p.filterEnabled = true;
             p.lowCutHz = 120.0f;
             p.highCutHz = 5000.0f;
             p.filterReso = 0.4f;
             p.fltEnvAmountOct = 1.5f;
             p.compEnabled = true;
             p.compAmount = 0.7f;
             p.drive = 0.5f;
             p.stereoWidth = 1.4f;
             p.volEnvEnabled = true;
             p.volSustain = 0.6f;
             p.pitchEnvEnabled = true;
             p.pitchEnvAmount = 3.0f;
         } },
        { "filters and a cutoff LFO", [] (SampleSlotParams& p) {
             p.filterEnabled = true;
             p.lowCutHz = 300.0f;
             p.highCutHz = 2000.0f;
             p.lfo1.toCutoffOct = 1.0f;
             p.lfo1.shape = 1;
         } },
        { "coarse lo-fi into the compressor", [] (SampleSlotParams& p) {
             p.engineMode = 3;
             p.compEnabled = true;
             p.compAmount = 1.0f;
         } },
        { "drive, width and a pitch LFO", [] (SampleSlotParams& p) {
             p.drive = 1.0f;
             p.stereoWidth = 0.3f;
             p.lfo2.toPitchSemis = 0.5f;
             p.lfo2.toPan = 0.5f;
         } },
        { "a decay to silence", [] (SampleSlotParams& p) {
             p.volEnvEnabled = true;
             p.volHoldSec = 0.0f;
             p.volDecaySec = 0.01f;
             p.engineMode = 2;
         } },
        { "plain", [] (SampleSlotParams&) {} },
        { "released lo-fi", [] (SampleSlotParams& p) {
             p.engineMode = 2;
             p.volReleaseSec = 0.005f;
             p.pan = -0.7f;
         } },
    };
    constexpr int count = (int) std::size (kinds);

    auto together = emptySampler();
    std::vector<BuiltinSampler> alone;
    for (int i = 0; i < count; ++i)
    {
        auto slot = tone;
        kinds[i].set (slot.params);
        together.setSlot (slot, i);
        alone.push_back (emptySampler());
        alone.back().setSlot (slot, i);
    }
    // After every slot is set: setting one stops the voices.
    for (int i = 0; i < count; ++i)
    {
        together.noteOn (i, 50.0f + (float) i, i, 0.9f, 0.0f, 0.0f, 0);
        alone[(size_t) i].noteOn (i, 50.0f + (float) i, i, 0.9f, 0.0f, 0.0f, 0);
    }

    // Blocks of an odd length: chunks and groups of four samples end inside them.
    constexpr int block = 301;
    for (int b = 0; b < 8; ++b)
    {
        // The last kind is the one released, so it has to stay last in the table. Its 5 ms release
        // is 240 samples, less than one block.
        if (b == 3)
        {
            together.noteOff (0, count - 1);
            alone.back().noteOff (0, count - 1);
        }
        const auto mixed = render (together, block);
        juce::AudioBuffer<float> summed (2, block);
        summed.clear();
        int sounding = 0;
        for (auto& s : alone)
        {
            const auto one = render (s, block);
            for (int c = 0; c < 2; ++c)
                summed.addFrom (c, 0, one, c, 0, block);
            sounding += s.getActiveVoiceCount();
        }
        // Checked per block, so a voice that ends early or late is caught even where it has become
        // too quiet to fail the comparison below.
        ASSERT_EQ (together.getActiveVoiceCount(), sounding) << "block " << b;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR (mixed.getSample (c, i), summed.getSample (c, i), 1.0e-6f) << "block " << b << " sample " << i;
    }
    EXPECT_LT (together.getActiveVoiceCount(), count) << "a voice should have ended inside the render";
}

TEST (SamplerRender, ATrackersVolumeIsTheLevelAndAVolumeChangeReplacesIt)
{
    // The level of a constant sample after the attack, per velocity and later volume.
    const auto levelOf = [] (bool trackerVolume, float velocity, float laterVolume) {
        auto s = emptySampler();
        auto slot = toneSlot (48000);
        slot.trackerVolume = trackerVolume;
        s.setSlot (slot, 0);
        s.noteOn (0, 60.0f, 0, velocity, 0.0f, 0.0f, 0);
        if (laterVolume >= 0.0f)
            s.setVolume (0, 0, laterVolume);
        const auto out = render (s, 2000);
        return out.getSample (0, 1999);
    };
    // Later levels are compared as ratios to this one, which cancels pan and the fixed gains.
    const auto full = levelOf (true, 1.0f, -1.0f);
    ASSERT_GT (full, 0.1f);
    EXPECT_NEAR (levelOf (true, 1.0f / 64.0f, -1.0f) / full, 1.0f / 64.0f, 1.0e-4f); // -36.1 dB
    EXPECT_EQ (levelOf (true, 0.0f, -1.0f), 0.0f);
    // The result is 0.25 and not 0.5 * 0.25 = 0.125: the new volume takes the place of the
    // velocity.
    EXPECT_NEAR (levelOf (true, 0.5f, 0.25f) / full, 0.25f, 1.0e-4f);
    EXPECT_NEAR (levelOf (true, 0.0f, 0.5f) / full, 0.5f, 1.0e-4f); // a silent note's volume brought up again

    // Without it a velocity keeps its default curve, and a volume scales it.
    EXPECT_FLOAT_EQ (levelOf (false, 1.0f, -1.0f), full);
    // The curve is 0.15 + 0.85 * velocity, so a velocity of 0 is still heard. At 0.5 it gives
    // 0.575, which the volume halves to 0.2875.
    EXPECT_NEAR (levelOf (false, 0.0f, -1.0f) / full, 0.15f, 1.0e-4f);
    EXPECT_NEAR (levelOf (false, 0.5f, 0.5f) / full, (0.15f + 0.85f * 0.5f) * 0.5f, 1.0e-4f);
}

TEST (SamplerNotes, OnlyATrackersSampleGlidesToTheNewPitchWithoutStartingAgain)
{
    const auto sampler = [] (bool trackerVolume) {
        auto s = emptySampler();
        auto slot = toneSlot (48000);
        slot.trackerVolume = trackerVolume;
        s.setSlot (slot, 0);
        s.noteOn (0, 60.0f, 0, 1.0f, 0.0f, 0.0f, 0);
        render (s, 1000);
        return s;
    };
    auto tracker = sampler (true);
    const auto position = tracker.getVoice (0).position;
    // glideTo takes over the volume at once but leaves the pitch to glideStep. Its result tells
    // the caller whether a voice was there to glide; on false the note has to be started in the
    // usual way.
    ASSERT_TRUE (tracker.glideTo (0, 64.0f, 0, 0.5f, 0));
    EXPECT_EQ (tracker.getActiveVoiceCount(), 1);
    EXPECT_EQ (tracker.getVoice (0).position, position); // the sound goes on where it was
    EXPECT_FLOAT_EQ (tracker.getVoice (0).volume, 0.5f);
    // Steps of 1.5 from 60 reach 61.5 and 63; the third would be 64.5 but stops at the target,
    // where a further step changes nothing.
    for (const float expected : { 61.5f, 63.0f, 64.0f, 64.0f })
    {
        tracker.glideStep (0, 0, 1.5f);
        EXPECT_FLOAT_EQ (tracker.getVoice (0).note, expected);
    }
    EXPECT_FALSE (tracker.glideTo (1, 64.0f, 0, 0.5f, 0)) << "no voice sounds in that column";
    EXPECT_FALSE (tracker.glideTo (0, 64.0f, 0, 0.5f, 1)) << "no voice sounds on that track";

    // The sampler's own sounds are left to start again.
    auto own = sampler (false);
    EXPECT_FALSE (own.glideTo (0, 64.0f, 0, 0.5f, 0));
    EXPECT_FLOAT_EQ (own.getVoice (0).note, 60.0f);
}
} // namespace
} // namespace velmora
