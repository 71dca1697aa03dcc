/*
 * Plays small songs through the engine and checks the sound and the parameter reports that come
 * out. The gain tests render the same held note with and without automation and compare the two
 * signals in 32-sample control blocks, so what they expect are gain ratios, not waveforms. The
 * touch tests move a parameter and read the engine's last touch, whose sequence number tells a new
 * report from an old one. Others cover the metronome click, silencing a sampler and the play head
 * that a hosted instrument reads. Where a test renders, it loads the project and prepares the
 * engine first.
 */
#include "support/StubProcessor.h"
#include "engine/AudioEngine.h"
#include "engine/VstParamTouchWatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace
{
constexpr double kRate = 48000.0;
// One render block holds 16 control blocks of 32 samples.
constexpr int kBlock = 512;

// With no patterns and no clips the song has nothing of its own to play, so a render contains just
// the live notes and clicks a test asks for.
Project oneSynthTrack()
{
    Project song;
    song.tracks.assign (1, Track {});
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments = { synth };
    song.patterns.clear();
    song.clips.clear();
    song.bpm = 120.0; // one beat = 24000 samples at 48 kHz
    return song;
}

// Blend mode 0 replaces the mixer's value, 1 offsets it around 0.5 and 2 scales it. Target kind 0
// addresses the track's own controls, where the tests use parameter 0 for volume, 1 for pan and 4
// for mute.
AutomationLane lane (int paramIdx, int blendMode, std::vector<AutomationPoint> points, bool discrete = false)
{
    AutomationLane l;
    // The id follows from the parameter, so volume gives 900 and mute 904. Two lanes for the same
    // parameter on one track would share an id.
    l.id = 900 + paramIdx;
    l.targetKind = 0;
    l.paramIdx = paramIdx;
    l.blendMode = blendMode;
    l.isDiscrete = discrete;
    l.points = std::move (points);
    return l;
}

// Renders a held synth note on track 0 through the song-mode mix; the
// output is the mixed stereo signal, with the master's soft clip off.
juce::AudioBuffer<float> renderSong (Project song, int blocks, bool rolling = true)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // Gains are measured as ratios, which needs a linear path. A clipper would bend the louder
    // render, at up to +12 dB, more than the plain one.
    engine.masterSoftClipDisabled = true;
    engine.loadProject (std::move (song));
    engine.prepare (kRate, kBlock);
    // The note is live, not part of the song, so it also sounds when the transport stays stopped.
    // That lets the stopped case below compare two audible signals.
    engine.noteOn (0, 48, 0, 0.8f);
    if (rolling)
        engine.setPlaying (true);

    juce::AudioBuffer<float> all (2, blocks * kBlock);
    juce::AudioBuffer<float> out (2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        out.clear();
        engine.renderBlock (out);
        for (int c = 0; c < 2; ++c)
            all.copyFrom (c, b * kBlock, out, c, 0, kBlock);
    }
    return all;
}

// Gain of `automated` relative to `plain` over one 32-sample control block.
float gainAt (const juce::AudioBuffer<float>& automated, const juce::AudioBuffer<float>& plain, int channel, int controlBlock)
{
    // Summing magnitudes before dividing keeps zero crossings from blowing up the ratio: sums of 2
    // against 4 give 0.5 even if single samples are zero. The sign is lost, so an inverted signal
    // would read the same. A silent reference returns -1, which no real gain can equal, so the
    // comparison fails instead of passing by chance.
    double a = 0.0, p = 0.0;
    for (int i = controlBlock * 32; i < (controlBlock + 1) * 32; ++i)
    {
        a += std::abs (automated.getSample (channel, i));
        p += std::abs (plain.getSample (channel, i));
    }
    return p > 0.0 ? (float) (a / p) : -1.0f;
}

// Amplitude, not power: -24 dB gives about 0.063 and +12 dB about 3.98.
float dbGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (TrackAutomationMix, LanesOnTrackParametersSetGainPanAndMute)
{
    const auto plain = renderSong (oneSynthTrack(), 4);
    // A silent reference would make each ratio below meaningless, so the test ends here if the
    // synth does not sound.
    ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.01f);

    struct Case
    {
        const char* what;
        // Applied to track 0 of a fresh song, so one case's lanes and mixer settings cannot leak
        // into the next.
        std::function<void (Track&)> edit;
        float left, right; // gain against the plain mix at 0 dB, centre
    };
    // With a constant-power pan law that is unity at the centre, a hard-panned side gains 3 dB, a
    // factor of 1.414, while the other side falls to zero.
    const auto sqrt2 = std::sqrt (2.0f);
    // The fader maps position v to v * 72 - 60 dB, so 0.5 is -24 dB and 0 dB sits at 0.833.
    // Scaling that position by 0.5 gives 0.417, which is -30 dB: the scale acts on the fader
    // position, not on the amplitude. An offset lane adds twice its distance from 0.5, so 1.0
    // moves a centred pan from 0.5 to 1.5, limited to 1.0.
    const std::vector<Case> cases {
        { "absolute volume 0.5 is -24 dB", [] (Track& t) { t.automationLanes.push_back (lane (0, 0, { { 0.0, 0.5f, 0.0f } })); },
          dbGain (-24.0f), dbGain (-24.0f) },
        { "scaled volume halves the fader position",
          [] (Track& t) { t.automationLanes.push_back (lane (0, 2, { { 0.0, 0.5f, 0.0f } })); }, dbGain (-30.0f), dbGain (-30.0f) },
        { "offset pan at 0.5 keeps the mixer's pan", [] (Track& t) { t.automationLanes.push_back (lane (1, 1, { { 0.0, 0.5f, 0.0f } })); },
          1.0f, 1.0f },
        { "offset pan at 1.0 moves it hard right", [] (Track& t) { t.automationLanes.push_back (lane (1, 1, { { 0.0, 1.0f, 0.0f } })); },
          0.0f, sqrt2 },
        { "mute lane on silences", [] (Track& t) { t.automationLanes.push_back (lane (4, 0, { { 0.0, 1.0f, 0.0f } }, true)); }, 0.0f, 0.0f },
        { "mute lane off opens a muted track",
          [] (Track& t) {
              // The lane is absolute, so its 0 replaces the mixer's mute instead of being combined
              // with it.
              t.muted = true;
              t.automationLanes.push_back (lane (4, 0, { { 0.0, 0.0f, 0.0f } }, true));
          },
          1.0f, 1.0f },
        { "a lane without points plays the base value",
          [] (Track& t) {
              // The lane is in scale mode but has nothing to scale with, so the -6 dB of the fader
              // must come through unchanged.
              t.gainDb = -6.0f;
              t.automationLanes.push_back (lane (0, 2, {}));
          },
          dbGain (-6.0f), dbGain (-6.0f) },
        { "a muted lane is not played",
          [] (Track& t) {
              // Value 0 is the bottom of the fader. If the lane were played, the gain would drop
              // far below the expected 1.
              t.automationLanes.push_back (lane (0, 0, { { 0.0, 0.0f, 0.0f } }));
              t.automationLanes.back().muted = true;
          },
          1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto song = oneSynthTrack();
        c.edit (song.tracks[0]);
        const auto automated = renderSong (song, 4);
        // Four render blocks hold 64 control blocks. A stride of 7 lands on a different position
        // within the render block each time, so errors at block edges are not missed. Block 0 is
        // included: the lane's value must hold from the first samples, without a glide from the
        // mixer's setting.
        for (int block = 0; block < 4 * kBlock / 32; block += 7)
        {
            EXPECT_NEAR (gainAt (automated, plain, 0, block), c.left, 0.002f) << c.what << " at control block " << block;
            EXPECT_NEAR (gainAt (automated, plain, 1, block), c.right, 0.002f) << c.what << " at control block " << block;
        }
    }

    // Stopped, the lanes stay out of the mix.
    auto song = oneSynthTrack();
    // The same bottom-of-fader lane would be clearly heard if it were applied while stopped.
    song.tracks[0].automationLanes.push_back (lane (0, 0, { { 0.0, 0.0f, 0.0f } }));
    // The reference is rendered stopped too, so the lane is the one difference between the two
    // signals.
    const auto stoppedPlain = renderSong (oneSynthTrack(), 2, false);
    const auto stopped = renderSong (song, 2, false);
    // Control block 20 starts at sample 640, inside the second render block.
    EXPECT_NEAR (gainAt (stopped, stoppedPlain, 0, 20), 1.0f, 0.001f);
}

TEST (TrackAutomationMix, VolumeRampFollowsTheLaneWithSevenMillisecondSmoothing)
{
    // 60 blocks are 30720 samples, or 1.28 beats. The reference has to reach past sample 28000,
    // the last place measured.
    const auto plain = renderSong (oneSynthTrack(), 60);

    // A ramp from 0.5 (-24 dB) at beat 0 to 1.0 (+12 dB) at beat 1.
    auto ramp = oneSynthTrack();
    ramp.tracks[0].automationLanes.push_back (lane (0, 0, { { 0.0, 0.5f, 0.0f }, { 1.0, 1.0f, 0.0f } }));
    const auto ramped = renderSong (ramp, 60);

    // Starting from zero, the first comparison can fail just on the -1 that stands for a silent
    // reference.
    float previous = 0.0f;
    for (int block = 0; block < 24000 / 32; block += 10)
    {
        const auto g = gainAt (ramped, plain, 0, block);
        // The lane rises throughout, so the gain may not fall. The 0.1 % allowance covers rounding
        // and small measuring differences between neighbouring readings.
        EXPECT_GE (g, previous * 0.999f) << "control block " << block;
        previous = g;
    }
    // Halfway (0.75 = -6 dB) the smoothed level lags a little behind the lane.
    const auto half = juce::Decibels::gainToDecibels (gainAt (ramped, plain, 0, 12000 / 32));
    // The ramp climbs 36 dB in 24000 samples. A lag of 7 ms, 336 samples, is worth about 0.5 dB,
    // so roughly -6.5 dB is expected. Without smoothing the reading would sit at about -6 dB; with
    // a lag twice as long it would reach the lower limit.
    EXPECT_LT (half, -6.0f);
    EXPECT_GT (half, -7.0f);
    // Well after the last point it rests at the top of the fader.
    EXPECT_NEAR (gainAt (ramped, plain, 0, 28000 / 32), dbGain (12.0f), 0.01f);
    // Sample 28000 is 4000 samples after the last point, nearly 12 time constants, so what is left
    // of the lag is far below the tolerance.
    EXPECT_NEAR (gainAt (ramped, plain, 1, 28000 / 32), dbGain (12.0f), 0.01f);

    // A step from 0.5 to 1.0 just before beat 0.5 approaches its target with
    // a 7 ms time constant, one 32-sample control step at a time.
    auto step = oneSynthTrack();
    // Two points on the same beat make a jump; their order in the list decides which value comes
    // before it. Beat 0.499 is sample 11976, inside control block 374, which starts at 11968. That
    // block still reads the old value, and block 375, starting at 12000, is the first to see the
    // new one.
    step.tracks[0].automationLanes.push_back (
        lane (0, 0, { { 0.0, 0.5f, 0.0f }, { 0.499, 0.5f, 0.0f }, { 0.499, 1.0f, 0.0f } }));
    const auto stepped = renderSong (step, 30);
    const auto first = 12000 / 32; // the first control block past the step
    EXPECT_NEAR (gainAt (stepped, plain, 0, first - 1), dbGain (-24.0f), 0.0005f);
    for (int k : { 1, 5, 10, 20, 40 })
    {
        // The smoothing works on the fader position, before the conversion to dB. After one step
        // the position is 1 - 0.5 * exp(-32 / 336) = 0.545, or about -20.7 dB; after 40 steps it
        // is 0.989, about 11.2 dB. Smoothing the gain itself would follow another curve.
        const auto value = 1.0 - 0.5 * std::exp (-32.0 * k / (kRate * 0.007));
        const auto expected = dbGain ((float) (value * 72.0 - 60.0));
        // Step k is heard in control block first + k - 1, so k = 1 is the first block past the
        // jump. Dividing by the expected gain gives the quiet and the loud steps the same relative
        // tolerance.
        EXPECT_NEAR (gainAt (stepped, plain, 0, first + k - 1) / expected, 1.0f, 0.002f) << "after " << k << " control steps";
    }
}

TEST (TrackAutomationMix, MetronomeClicksSoundAndDecayOverThirtyFiveMilliseconds)
{
    struct Case
    {
        double from;
        float amplitude;
        double frequency;
    };
    // Beat 4 opens a bar and gets the louder, higher click; beat 5 is an ordinary beat. Each case
    // starts 0.01 beat ahead of its beat.
    for (const auto& c : { Case { 3.99, 0.3f, 1500.0 }, Case { 4.99, 0.22f, 1000.0 } })
    {
        auto song = oneSynthTrack();
        // At 0 dB the click's amplitude reaches the output unscaled and can be compared with
        // absolute numbers. No note is played, so the click is the whole signal.
        song.masterGainDb = 0.0f;
        AudioEngine engine (AudioEngine::Role::offline);
        engine.loadProject (song);
        engine.prepare (kRate, kBlock);
        midirec::Settings settings;
        settings.metronome = true;
        engine.setMidiRecordSettings (settings);
        engine.setPositionBeats (c.from);
        engine.setPlaying (true);

        // Five blocks are 2560 samples. The click runs from about sample 240 to 1920, which leaves
        // silence after it to check.
        juce::AudioBuffer<float> all (2, 5 * kBlock);
        juce::AudioBuffer<float> out (2, kBlock);
        for (int b = 0; b < 5; ++b)
        {
            out.clear();
            engine.renderBlock (out);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * kBlock, out, ch, 0, kBlock);
        }

        // 0.01 beat at 120 BPM is 240 samples; the click starts with sin (0).
        int onset = 0;
        while (onset < all.getNumSamples() && all.getSample (0, onset + 1) == 0.0f)
            ++onset;
        // The onset is the click's own zero sample, just before the first one that differs from
        // zero. One sample of tolerance covers the rounding of the beat position.
        EXPECT_NEAR (onset, 240, 1);
        const int length = (int) (0.035 * kRate);
        EXPECT_EQ (all.getMagnitude (0, 0, onset + 1), 0.0f);
        // Exact zeros are required on both sides: the click must end after 1680 samples, not fade
        // on below hearing.
        EXPECT_EQ (all.getMagnitude (0, onset + length, all.getNumSamples() - onset - length), 0.0f);
        const auto peak = all.getMagnitude (0, onset, length);
        EXPECT_LE (peak, c.amplitude);
        // The first crest comes a quarter period in, after 8 samples at 1500 Hz or 12 at 1000 Hz.
        // By then the envelope has fallen to about 0.99, so the peak stays just under the nominal
        // amplitude.
        EXPECT_GT (peak, c.amplitude * 0.97f);
        // The click crosses block boundaries and dies away with the square of
        // its remaining time.
        const auto i = onset + length / 2;
        // Halfway, 840 samples in, the 1500 Hz click has made 26.25 cycles and stands on a crest:
        // 0.3 * 0.25 = 0.075. The 1000 Hz one has made 17.5 cycles and crosses zero, so there the
        // check is on phase, not level.
        const auto phase = juce::MathConstants<double>::twoPi * c.frequency / kRate * (i - onset);
        EXPECT_NEAR (all.getSample (0, i), (float) (std::sin (phase) * 0.25 * c.amplitude), 0.0005f);
        EXPECT_EQ (all.getSample (0, i), all.getSample (1, i));
    }
}

TEST (InsertTouchWatchers, InsertKnobsReportTheirSlotAndTrackThroughMovesAndTrackEdits)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = oneSynthTrack();
    song.tracks.assign (3, Track {});
    engine.loadProject (song);
    engine.prepare (kRate, kBlock);

    juce::String error;
    // Slots are counted per track, and track -1 is the master, which is why the limiter gets slot
    // 0 again.
    ASSERT_EQ (engine.addInsert (2, "velmora.fx.utility", error), 0) << error;
    ASSERT_EQ (engine.addInsert (2, "velmora.fx.filter", error), 1) << error;
    ASSERT_EQ (engine.addInsert (-1, "velmora.fx.limiter", error), 0) << error;

    // Looks the parameter up anew for each call, so after a move or a track edit it reaches the
    // processor that now sits in that slot. The value is set once the visit has returned.
    const auto touch = [&] (int track, int slot, float value) {
        juce::AudioProcessorParameter* parameter = nullptr;
        engine.visitInsert (track, slot, [&] (const AudioEngine::InsertNode& node) {
            parameter = node.processor->getParameters()[0];
        });
        // The lambda returns a value, so a fatal assertion cannot be used here; the test below
        // keeps a null pointer from being dereferenced.
        EXPECT_NE (parameter, nullptr);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (value);
        return engine.lastTouchedParameter();
    };

    auto t = touch (2, 1, 0.3f);
    // The sequence counts reports from 1. Owner kind 1 stands for an insert and the owner index is
    // its slot.
    EXPECT_EQ (t.sequence, 1u);
    EXPECT_EQ (t.ownerKind, 1);
    EXPECT_EQ (t.ownerIndex, 1);
    EXPECT_EQ (t.track, 2);
    EXPECT_EQ (t.paramIndex, 0);
    EXPECT_TRUE (t.name.isNotEmpty());
    EXPECT_NEAR (t.value, 0.3f, 0.0001f);

    ASSERT_TRUE (engine.moveInsert (2, 1, 0));
    EXPECT_EQ (touch (2, 0, 0.4f).ownerIndex, 0) << "the filter moved to slot 0";
    EXPECT_EQ (touch (2, 1, 0.4f).ownerIndex, 1) << "the utility moved to slot 1";

    // Removing track 0 turns track 2 into track 1. The existing inserts must report the new index,
    // not the one they were added under.
    ASSERT_TRUE (engine.removeTrack (0));
    t = touch (1, 0, 0.5f);
    EXPECT_EQ (t.track, 1);
    EXPECT_EQ (t.ownerIndex, 0);

    const auto copy = engine.duplicateTrack (1);
    ASSERT_GE (copy, 0);
    // The copy and the original are both touched: the duplicated insert needs a report of its own,
    // and copying must not redirect the original's.
    EXPECT_EQ (touch (copy, 1, 0.6f).track, copy);
    EXPECT_EQ (touch (1, 1, 0.6f).track, 1);

    // The master is addressed as -1 but reported as track 0, so the track alone does not tell the
    // two apart.
    t = touch (-1, 0, 0.7f);
    EXPECT_EQ (t.ownerKind, 1);
    EXPECT_EQ (t.track, 0);

    // Playback of a lane on the insert's parameter is not a touch.
    const auto before = engine.lastTouchedParameter().sequence;
    engine.mutateProject ([] (Project& p) {
        AutomationLane l;
        l.id = 77;
        l.targetKind = 1;
        l.slotOrInstIdx = 0;
        l.paramIdx = 0;
        // Eight blocks cover about 0.17 beat, so the lane moves the parameter from 0.1 to about
        // 0.24. The value really changes while the sequence has to stand still.
        l.points = { { 0.0, 0.1f, 0.0f }, { 1.0, 0.9f, 0.0f } };
        p.tracks[1].automationLanes.push_back (l);
    });
    engine.setPlaying (true);
    juce::AudioBuffer<float> out (2, kBlock);
    for (int b = 0; b < 8; ++b)
    {
        out.clear();
        engine.renderBlock (out);
    }
    EXPECT_EQ (engine.lastTouchedParameter().sequence, before);

    // Inserts restored with a song are watched as well.
    auto stored = oneSynthTrack();
    stored.tracks.assign (2, Track {});
    InsertSlotConfig config;
    config.pluginId = "velmora.fx.utility";
    stored.tracks[1].inserts = { InsertSlotConfig {}, config };
    engine.loadProject (stored);
    t = touch (1, 1, 0.2f);
    // Loading a song neither resets the sequence nor counts as a touch itself, so the next knob
    // move is exactly one further.
    EXPECT_EQ (t.sequence, before + 1);
    EXPECT_EQ (t.track, 1);
    EXPECT_EQ (t.ownerIndex, 1) << "a placeholder keeps slot 0";
}

TEST (TrackAutomationMix, OffsetAndScaleLanesOnPluginParametersHoldAgainstTheKnobsOwnValue)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (oneSynthTrack());
    engine.prepare (kRate, kBlock);
    juce::String error;
    ASSERT_EQ (engine.addInsert (0, "velmora.fx.utility", error), 0) << error;

    const auto parameter = [&] (int index) {
        juce::AudioProcessorParameter* found = nullptr;
        engine.visitInsert (0, 0, [&] (const AudioEngine::InsertNode& node) { found = node.processor->getParameters()[index]; });
        return found;
    };
    auto* pan = parameter (1);   // 0.5 unautomated
    auto* width = parameter (2); // 0.5 unautomated
    ASSERT_NE (pan, nullptr);
    ASSERT_NE (width, nullptr);

    engine.mutateProject ([] (Project& p) {
        AutomationLane offset;
        offset.id = 501;
        offset.targetKind = 1;
        offset.paramIdx = 2;
        offset.blendMode = 1;
        offset.points = { { 0.0, 0.6f, 0.0f } };
        // Copying the first lane keeps the insert as target; the id, parameter, blend mode and
        // points are then replaced.
        AutomationLane scale = offset;
        scale.id = 502;
        scale.paramIdx = 1;
        scale.blendMode = 2;
        scale.points = { { 0.0, 0.5f, 0.0f } };
        p.tracks[0].automationLanes = { offset, scale };
    });
    engine.setPlaying (true);
    juce::AudioBuffer<float> out (2, kBlock);
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            engine.renderBlock (out);
        }
    };

    // The lanes blend with the value the knob had before playback, block after
    // block, instead of compounding on their own output. The engine's own
    // writes are not touches.
    const auto touchesBefore = engine.lastTouchedParameter().sequence;
    play (20);
    // The offset gives 0.5 + 2 * (0.6 - 0.5) = 0.7 and the scale 0.5 * 0.5 = 0.25. Blending with
    // the previous output instead would drive the width to 1.0 within three blocks and the pan
    // towards 0, so 20 blocks show it clearly.
    EXPECT_NEAR (width->getValue(), 0.7f, 0.001f);
    EXPECT_NEAR (pan->getValue(), 0.25f, 0.001f);
    EXPECT_EQ (engine.lastTouchedParameter().sequence, touchesBefore);

    // A knob the user moves during playback becomes the new unautomated value.
    width->setValueNotifyingHost (0.2f);
    EXPECT_EQ (engine.lastTouchedParameter().sequence, touchesBefore + 1);
    play (20);
    // The new base of 0.2 plus the same offset of 0.2 gives 0.4. Keeping the old base would bring
    // back 0.7.
    EXPECT_NEAR (width->getValue(), 0.4f, 0.001f);
    EXPECT_EQ (engine.lastTouchedParameter().sequence, touchesBefore + 1);
}

TEST (InsertTouchWatchers, MixerControlsReportInLaneTerms)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // Out-of-range input is limited: track -2 becomes 0 and value 3 becomes 1. The step count of 2
    // makes the touch discrete although the target's own flag is false; the send below has no
    // steps and stays continuous.
    engine.reportTouchedControl (-2, { 0, 0, 4, "Track Mute", 2, false }, 3.0f);
    auto t = engine.lastTouchedParameter();
    EXPECT_EQ (t.sequence, 1u);
    EXPECT_EQ (t.track, 0);
    EXPECT_EQ (t.ownerKind, 0);
    EXPECT_EQ (t.paramIndex, 4);
    EXPECT_EQ (t.name, "Track Mute");
    EXPECT_TRUE (t.discrete);
    EXPECT_EQ (t.value, 1.0f);

    engine.reportTouchedControl (5, { 0, 0, 17, "Send 1", 0, false }, 0.25f);
    t = engine.lastTouchedParameter();
    EXPECT_EQ (t.sequence, 2u);
    EXPECT_EQ (t.track, 5);
    EXPECT_FALSE (t.discrete);
    EXPECT_EQ (t.value, 0.25f);
}

// Adds nothing to its base, which supplies the scratch directory; it gives these tests a suite
// name.
class EngineIntegrationTest : public test::TempHomeTest
{
};

TEST_F (EngineIntegrationTest, SilencingAnInstrumentStopsItsSamplerVoices)
{
    const auto file = scratch().getChildFile ("tone.wav");
    file.getParentDirectory().createDirectory();
    {
        // One second of tone is far longer than the four blocks rendered below, so silence at the
        // end cannot come from the sample running out.
        juce::AudioBuffer<float> audio (1, 48000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kRate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // A writer that was created owns the stream, so the pointer has to let go or it would be
        // deleted twice. If creation fails, the assertion leaves before this point and the pointer
        // still frees the stream. The writer itself goes at the end of this scope, which completes
        // the file before the engine opens it.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (oneSynthTrack());
    engine.prepare (kRate, kBlock);
    const auto sampler = engine.addSampleInstrument (file);
    ASSERT_GE (sampler, 0);

    juce::AudioBuffer<float> out (2, kBlock);
    engine.noteOn (0, 60, sampler, 1.0f);
    for (int b = 0; b < 3; ++b)
    {
        out.clear();
        engine.renderBlock (out);
    }
    // The buffer is cleared for each block, so this reads the third block alone: the voice is
    // still sounding right before it is silenced.
    ASSERT_GT (out.getMagnitude (0, kBlock), 0.01f);

    engine.silenceInstrument (sampler);
    out.clear();
    engine.renderBlock (out);
    // Exact silence in the very next block means the voices are cut, with no release tail.
    EXPECT_EQ (out.getMagnitude (0, kBlock), 0.0f);
}

TEST_F (EngineIntegrationTest, HostedInstrumentsReadTheEnginePlayHead)
{
    AudioEngine engine;
    juce::String error;
    const auto index = engine.addVstInstrument ("velmora.bundled.VDrB", error);
    ASSERT_GE (index, 0) << error;

    juce::AudioPlayHead* head = nullptr;
    // Runtime and plug-in are tested before use. If either is missing, head stays null and the
    // comparison below ends the test before head is dereferenced.
    engine.withInstrumentRuntime (index, [&] (Instrument*, InstrumentRuntime* r) {
        if (r != nullptr && r->plugin != nullptr)
            head = r->plugin->getPlayHead();
    });
    ASSERT_EQ (head, engine.getPlayHead());

    engine.setBpm (140.0);
    engine.setPositionBeats (6.5);
    const auto position = head->getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getIsPlaying());
    ASSERT_TRUE (position->getTimeSignature().hasValue());
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_EQ (position->getPpqPosition(), juce::makeOptional (6.5));
    EXPECT_EQ (position->getBpm(), juce::makeOptional (engine.getPublishedTempo()));
    // Sample time and last bar start are left unset instead of being given as zero, so a plug-in
    // can tell that they are not provided.
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getPpqPositionOfLastBarStart().hasValue());
}

namespace
{
// One parameter for each rule of reporting: no name, a name that is too long, and a list of
// choices. The processor owns the parameters added to it.
struct ThreeKnobs : public test::StubProcessor<>
{
    ThreeKnobs()
    {
        addParameter (new juce::AudioParameterFloat ("unnamed", "", 0.0f, 1.0f, 0.5f));
        addParameter (new juce::AudioParameterFloat ("long", juce::String::repeatedString ("Resonance", 8), 0.0f, 1.0f, 0.5f));
        addParameter (new juce::AudioParameterChoice ("mode", "Mode", { "LP", "BP", "HP" }, 0));
    }
    const juce::String getName() const override { return "Three"; }
};
} // namespace

TEST (InsertTouchWatchers, TouchesNameTheirParameterAndAnInstrumentsTrack)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = oneSynthTrack();
    song.tracks.assign (3, Track {});
    engine.loadProject (song);
    engine.setSelectedTrack (2);
    // The song already has instrument 0, so a new one must get index 1 or higher.
    const auto synth = engine.addBuiltinSynthInstrument (0, {});
    ASSERT_GE (synth, 1);

    ThreeKnobs processor;
    // Owner kind 2 is an instrument. The watcher is given track 0, yet the engine reports the
    // selected track. It is declared after the processor, so it is destroyed first and never
    // outlives what it watches.
    VstParamTouchWatcher watcher ([&engine] (const ParamTouch& t) { engine.reportUserParameterTouch (t); }, processor, 2,
                                  synth, 0);

    struct Case
    {
        int parameter;
        juce::String name;
        int stepCount;
        bool discrete;
    };
    // An empty name becomes "Param" and the index. The repeated name has 72 characters and is cut
    // to 48. Three choices give three steps and make the touch discrete, while the float
    // parameters report no steps.
    for (const auto& c : { Case { 0, "Param 0", 0, false }, Case { 1, juce::String::repeatedString ("Resonance", 8).substring (0, 48), 0, false },
                           Case { 2, "Mode", 3, true } })
    {
        processor.getParameters()[c.parameter]->setValueNotifyingHost (1.0f);
        const auto t = engine.lastTouchedParameter();
        EXPECT_EQ (t.name, c.name);
        EXPECT_EQ (t.stepCount, c.stepCount) << c.name;
        EXPECT_EQ (t.discrete, c.discrete) << c.name;
        EXPECT_EQ (t.ownerKind, 2);
        EXPECT_EQ (t.ownerIndex, synth);
        EXPECT_EQ (t.track, 2) << "the instrument plays on the selected track";
    }
}
