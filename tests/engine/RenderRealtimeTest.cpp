// The audio thread never allocates. These songs drive the render through
// everything it plays (every instrument kind, every built-in effect as an
// insert and a send, automation, the arpeggiator, stretched audio clips, the
// live grid, previews, stops and locates) and count the allocations made
// inside renderBlock once a few blocks have warmed the engine up
// (RealtimeCounters.cpp says how they count).
#include "document/DemoProject.h"
#include "drums/VelmoraDrumsProcessor.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/NativeFxRegistry.h"
#include "instruments/ProcessorPluginInstance.h"
#include "tests/engine/ClipTestSupport.h"
#include "tests/engine/RealtimeCounters.h"
#include "tests/instruments/SoundFontTestBank.h"
#include "tests/support/StubProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>


using namespace velmora;
using namespace velmora::test;

namespace
{
// At this rate a block of 512 frames lasts about 10.7 ms, which turns the block numbers in the
// tests into time: 600 blocks are 6.4 s.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kWarmUpBlocks = 8;

// Sums over the counted blocks, with the loudest output sample beside them. The tests check the
// peak too, because an engine that plays nothing would also reach zero allocations.
struct Rendered
{
    int allocations = 0;
    int blockingCalls = 0;
    int frees = 0;
    float peak = 0.0f;
};

// Renders `blocks` blocks after the warm-up and counts the allocations made
// inside renderBlock. `between` runs before each counted block, unarmed, as
// the message thread would between device callbacks.
// With `input`, each block runs through the device callback with the input
// it would hand over, as a device with inputs calls it.
Rendered allocationsWhileRendering (AudioEngine& engine, int blocks, const std::function<void (int)>& between = {},
                                    const juce::AudioBuffer<float>* input = nullptr)
{
    // The output buffer is made once, before any counting, so its own allocation stays out of the
    // result.
    juce::AudioBuffer<float> out (2, kBlock);
    int inputAt = 0;
    // Both the warm-up and the counted blocks go through this one lambda, so the warm-up exercises
    // the same path that is measured later.
    const auto renderOne = [&] {
        if (input == nullptr)
        {
            engine.renderBlock (out);
            return;
        }
        // The input repeats in whole blocks and a shorter rest is skipped. With 48000 frames, 93
        // blocks use 47616; the next would end at 48128, so reading starts again at 0. The input
        // needs two channels and at least one block of frames.
        if (inputAt + kBlock > input->getNumSamples())
            inputAt = 0;
        const float* ins[2] = { input->getReadPointer (0, inputAt), input->getReadPointer (1, inputAt) };
        inputAt += kBlock;
        engine.audioDeviceIOCallbackWithContext (ins, 2, out.getArrayOfWritePointers(), 2, kBlock, {});
    };
    // The callback does not run during the warm-up. Block numbers in the tests therefore count
    // from the first measured block, with 8 blocks already played.
    for (int b = 0; b < kWarmUpBlocks; ++b)
    {
        out.clear();
        renderOne();
    }

    Rendered rendered;
    for (int b = 0; b < blocks; ++b)
    {
        // Edits, file writes and note calls made here may allocate and lock freely, since counting
        // starts only after the callback returns.
        if (between)
            between (b);
        out.clear();
        // The counters belong to this thread and are cleared for each block, then added to the
        // sums below. Work on other threads, such as loaders, does not show in them.
        allocationsCounted = 0;
        blockingCallsCounted = 0;
        freesCounted = 0;
        // Only the render call stands between arming and disarming. Anything else in between, even
        // a test macro that builds a message, could add counts that are not the engine's.
        countingAllocations = true;
        renderOne();
        countingAllocations = false;
        rendered.allocations += allocationsCounted;
        rendered.blockingCalls += blockingCallsCounted;
        rendered.frees += freesCounted;
        // The output is measured after disarming, over both channels, and the maximum is kept for
        // the whole run.
        rendered.peak = juce::jmax (rendered.peak, out.getMagnitude (0, kBlock));
    }
    return rendered;
}

// Takes an id from the project but does not add the track; the caller pushes it. The colour is the
// number of tracks so far, so each track should be pushed before the next one is made.
Track trackNamed (Project& p, const juce::String& name)
{
    Track track;
    track.id = p.takeNextId();
    track.name = name;
    track.colorIndex = (int) p.tracks.size();
    return track;
}

NoteCell note (int n, int instrument, int volume = -1, int pan = -1)
{
    NoteCell cell;
    cell.note = (int16_t) n;
    cell.instrument = (int16_t) instrument;
    cell.volume = (int16_t) volume;
    cell.pan = (int16_t) pan;
    return cell;
}

// Eight beats of notes for an instrument with every tracker command in its
// effect columns, the second of which is a send column.
Pattern commandPattern (int id, int instrument, int baseNote)
{
    Pattern p;
    p.id = id;
    p.name = "Commands " + juce::String (id);
    // The shape has to be set first: the lines below write to the second effect definition and to
    // two note and two effect columns in each row.
    p.reshape (8, 4, 2, 2);
    p.fxDefs[1].isSend = true;
    const char* commands[] = { "037", "110", "210", "308", "448", "880", "940", "A04", "C60", "E93", "EC2", "ED1", "F8C", "M80",
                               "A30", "047" };
    for (int r = 0; r < p.rowCount(); ++r)
    {
        auto& row = p.rowAt (r);
        // Even rows play in the first column with volume, pitch and pan all changing. Row 10, for
        // example, gets baseNote + 3, volume 90 and pan 74.
        if (r % 2 == 0)
            row.notes[0] = note (baseNote + (r % 7), instrument, 100 - r, 64 + r);
        // Rows 1, 5, 9 and so on add a second voice an octave higher in the other column, so that
        // notes overlap.
        if (r % 4 == 1)
            row.notes[1] = note (baseNote + 12, instrument, -1, 20);
        // Rows 7, 15, 23 and so on are odd, so no note from the even rows is overwritten by this
        // note-off.
        if (r % 8 == 7)
            row.notes[0].note = NoteCell::kNoteOff;
        // The 16 commands repeat every 16 rows. A different command therefore meets each kind of
        // row above.
        row.fx[0] = fxCellFromText (commands[r % 16]);
        // The send column alternates between sends 0 and 1 by the digit, with a rising amount. The
        // amount must fit in a byte: row 31 gives 40 + 186 = 226, and row 36 would pass 255.
        row.fx[1] = { (uint8_t) ('0' + r % 2), (uint8_t) (40 + 6 * r) };
    }
    return p;
}

AutomationLane lane (Project& p, int kind, int owner, int parameter, std::initializer_list<AutomationPoint> points,
                     int blend = 0)
{
    // The meaning of the owner depends on the kind. The callers pass 0 for a track's own settings
    // (kind 0), the insert slot for kind 1 and the instrument index for kinds 2 and 3. The lane is
    // returned, not attached, but its id is already taken from the project.
    AutomationLane l;
    l.id = p.takeNextId();
    l.targetKind = kind;
    l.slotOrInstIdx = owner;
    l.paramIdx = parameter;
    l.paramName = kind == 3 ? "Cutoff" : "Param";
    l.blendMode = blend;
    l.points = points;
    return l;
}

// Lanes on the track's own volume, pan, mute and first two sends.
void addTrackLanes (Project& p, Track& track)
{
    track.automationLanes.push_back (lane (p, 0, 0, 0, { { 0.0, 0.2f, 0.0f }, { 4.0, 0.9f, 0.0f }, { 8.0, 0.4f, 0.0f } }, 2));
    track.automationLanes.push_back (lane (p, 0, 0, 1, { { 0.0, 0.1f, 0.0f }, { 6.0, 0.9f, 0.0f } }, 1));
    // Mute is a two-step value and not a ramp. The points ask for it at beat 5 and lift it again
    // at beat 5.5, so the track comes back within the pattern.
    auto mute = lane (p, 0, 0, 4, { { 0.0, 0.0f, 0.0f }, { 5.0, 1.0f, 0.0f }, { 5.5, 0.0f, 0.0f } });
    mute.isDiscrete = true;
    mute.stepCount = 2;
    track.automationLanes.push_back (mute);
    // The two sends move in opposite directions, one from silent to full and the other from full
    // down to 0.3, on top of the fixed levels set below.
    track.automationLanes.push_back (lane (p, 0, 0, 16, { { 0.0, 0.0f, 0.0f }, { 8.0, 1.0f, 0.0f } }));
    track.automationLanes.push_back (lane (p, 0, 0, 17, { { 0.0, 1.0f, 0.0f }, { 8.0, 0.3f, 0.0f } }));
    track.setSendLevel (0, 0.5f);
    track.setSendLevel (1, 0.3f);
}

// A plug-in instrument that plays a tone while any note is held, reads the
// play head as hosted plug-ins do and offers two parameters for lanes.
class ToneInstrument : public test::StubProcessor<>
{
public:
    ToneInstrument()
    {
        // addParameter hands the object to the processor, which deletes it. The raw pointer kept
        // in the member stays valid as long as the instrument does.
        addParameter (level = new juce::AudioParameterFloat ("level", "Level", 0.0f, 1.0f, 0.5f));
        addParameter (new juce::AudioParameterChoice ("shape", "Shape", { "Sine", "Square" }, 0));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            // Counts held notes: a note-on adds one and a note-off takes one away. JUCE treats a
            // note-on with velocity 0 as a note-off, so it is counted that way here too.
            held += m.isNoteOn() ? 1 : m.isNoteOff() ? -1 : 0;
            if (m.isAllNotesOff())
                held = 0;
        }
        // The play head is asked before the early return below, so silent blocks query it as well.
        // Both the position and its beat value are optional, hence the check and the fallback.
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                beats = position->getPpqPosition().orFallback (0.0);
        if (held <= 0)
            return;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The phase advances once per frame, outside the channel loop, so all channels carry
            // the same tone. 0.03 radians per frame at 48 kHz is about 229 Hz, and the default
            // level of 0.5 gives a peak of 0.1.
            phase += 0.03;
            const auto v = level->get() * 0.2f * (float) std::sin (phase);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.addSample (c, i, v);
        }
    }
    bool acceptsMidi() const override { return true; }

private:
    juce::AudioParameterFloat* level = nullptr;
    int held = 0;
    double phase = 0.0;
    double beats = 0.0;
};

class RenderRealtime : public test::TempHomeTest
{
protected:
    // The directory has to exist before the helpers below write their files into it.
    void SetUp() override { scratch().createDirectory(); }

    juce::File wav (const juce::String& name, int frames, double hz, int channels = 2)
    {
        auto file = scratch().getChildFile (name);
        test::writeTestWav (file, test::sineBuffer (channels, frames, kRate, hz), kRate, 24);
        return file;
    }

    juce::File sf2()
    {
        // Each call rewrites the same path, so asking for the bank twice gives one file and not
        // two.
        auto file = scratch().getChildFile ("sine.sf2");
        const auto bytes = test::TestSf2::sine().build();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    juce::File sfz()
    {
        // The sample is written first because both regions refer to it by a name relative to the
        // sfz file. The regions split the keyboard at 60 and 61, so every key from 0 to 127 finds
        // exactly one.
        wav ("region.wav", 12000, 330.0, 1);
        auto file = scratch().getChildFile ("keys.sfz");
        file.replaceWithText ("<region> sample=region.wav lokey=0 hikey=60 pitch_keycenter=48 loop_mode=loop_continuous\n"
                              "<region> sample=region.wav lokey=61 hikey=127 pitch_keycenter=72 ampeg_release=0.3\n");
        return file;
    }

    juce::File impulse()
    {
        auto file = scratch().getChildFile ("room.wav");
        juce::AudioBuffer<float> ir (2, 4800);
        ir.clear();
        // Places a click every 97 frames. As 97 is odd, the clicks alternate between the channels:
        // frame 0 left, 97 right, 194 left. They decay from 0.5 to about 0.01 at the end of the
        // 0.1 s response.
        for (int i = 0; i < ir.getNumSamples(); i += 97)
            ir.setSample (i % 2, i, 0.5f * std::exp (-i / 1200.0f));
        test::writeTestWav (file, ir, kRate, 24);
        return file;
    }

    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

// The counters see what the render could allocate through (operator new,
// and JUCE's buffers growing through malloc and realloc), what it frees, and
// the blocking locks, waits and sleeps, but not a try-lock.
TEST (RenderRealtimeCounters, SeeAllocationsAndBlockingCalls)
{
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    allocationsCounted = 0;
    countingAllocations = true;
    // This makes two allocations, the vector object and its storage. Growing the audio buffer
    // brings the count to at least the three expected below; the exact number is left to the
    // library.
    auto vector = std::make_unique<std::vector<int>> (100);
    buffer.setSize (2, 100000, true);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // Growing the buffers may already have freed old blocks, so the count starts again here.
    // Releasing the vector then frees exactly two, its storage and the object.
    freesCounted = 0;
    vector.reset();
    countingAllocations = false;
    EXPECT_GE (allocationsCounted, 3);
    EXPECT_EQ (freesCounted, 2);

    juce::CriticalSection section;
    std::mutex mutex;
    juce::WaitableEvent event;
    blockingCallsCounted = 0;
    countingAllocations = true;
    {
        // Neither lock is contended, yet both count, because the counter is raised on entry to the
        // lock call and not when a thread really waits. With the event and the sleep that makes at
        // least four.
        const juce::ScopedLock held (section);
        const std::lock_guard<std::mutex> alsoHeld (mutex);
    }
    event.wait (1);
    juce::Thread::sleep (1); // the sleep is what the counter must catch, not a wait
    countingAllocations = false;
    EXPECT_GE (blockingCallsCounted, 4);

    blockingCallsCounted = 0;
    countingAllocations = true;
    {
        // The try-lock must succeed for the zero to mean something: the section really is taken,
        // without passing through the counted lock call.
        const juce::ScopedTryLock tried (section);
        EXPECT_TRUE (tried.isLocked());
    }
    countingAllocations = false;
    EXPECT_EQ (blockingCallsCounted, 0);
}

TEST_F (RenderRealtime, DemoSongPlaysInSongModeWithoutAllocating)
{
    engine.loadProject (createDemoProject());
    engine.prepare (kRate, kBlock);
    // Pending loads are given up to 10 seconds to finish before playback starts, so the measured
    // blocks play a complete song.
    ASSERT_TRUE (engine.waitForPendingLoads (10000));
    engine.setPlaying (true);

    // Past the song loop's end (32 beats at 126 BPM) and around again, with a
    // stop and restart and a locate on the way.
    const auto rendered = allocationsWhileRendering (engine, 2200, [&] (int b) {
        // 32 beats at 126 BPM last about 15.2 s and 2200 blocks about 23.5 s. After the locate to
        // beat 28, four beats or some 179 blocks remain, so the loop wraps near block 1479 in any
        // case.
        if (b == 700)
            engine.stop();
        if (b == 720)
            engine.play();
        if (b == 1300)
            engine.setPositionBeats (28.0);
        if (b == 1500)
            engine.noteOn (1, 48, 1, 0.8f);
        if (b == 1540)
            engine.noteOff (1, 48, 1);
    });
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
}

TEST_F (RenderRealtime, EveryInstrumentKindWithCommandsLanesAndArpeggiator)
{
    Project song;
    song.bpm = 132.0;
    song.loopEnabled = true;
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 16.0;
    song.tempoLane = { { 0.0, 132.0 }, { 8.0, 120.0 } };
    // The project gets its send slots before it is loaded, and effects are put into the first two
    // afterwards. Those two are the ones the track lanes and the pattern's send column drive.
    song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    Instrument synth;
    synth.name = "Synth";
    synth.kind = InstrumentKind::Synth;
    synth.synthPreset = 2;
    synth.arpGate.arpOn = true;
    synth.arpGate.mode = 2;
    synth.arpGate.octaves = 2;
    synth.arpGate.gateOn = true;
    song.addInstrument (synth);
    for (int t = 0; t < 6; ++t)
        song.tracks.push_back (trackNamed (song, "Track " + juce::String (t + 1)));
    engine.loadProject (song);
    engine.prepare (kRate, kBlock);

    juce::String error;
    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.shimmer", error)) << error;
    ASSERT_TRUE (engine.setGlobalFxSlot (1, "velmora.fx.delay", error)) << error;

    const auto pads = engine.addBuiltinSamplerInstrument ("Kit");
    ASSERT_GE (pads, 0);
    ASSERT_TRUE (engine.loadPadSample (pads, 4, wav ("hit.wav", 6000, 180.0)));
    // The two ranges, 1 to 40 for the layer and 41 to 127 for the pad's main sample, meet without
    // a gap or an overlap.
    ASSERT_TRUE (engine.setPadLayers (pads, 4, { PadLayer { "Soft", wav ("soft.wav", 3000, 90.0).getFullPathName(), 1, 40, -6.0f, 1.0f } },
                                      41, 127, 0));
    const auto single = engine.addSampleInstrument (wav ("tone.wav", 24000, 220.0));
    ASSERT_GE (single, 0);
    const auto bank = engine.addSoundFontInstrument (sf2(), &error);
    ASSERT_GE (bank, 0) << error;
    const auto keys = engine.addSoundFontInstrument (sfz(), &error);
    ASSERT_GE (keys, 0) << error;
    // The slot starts as an ordinary synth instrument. Its record is then switched to the plug-in
    // kind and its runtime given a ToneInstrument, so the hosted path runs without a plug-in file.
    const auto plugin = engine.addBuiltinSynthInstrument (0, "Hosted");
    ASSERT_GE (plugin, 0);
    engine.withInstrumentRuntime (plugin, [&] (Instrument* record, InstrumentRuntime* runtime) {
        record->kind = InstrumentKind::VST3;
        auto tone = std::make_unique<ToneInstrument>();
        // The play head, rate and block size are set before the move, so the engine receives an
        // instrument that is ready to process.
        tone->setPlayHead (engine.getPlayHead());
        tone->setRateAndBufferSizeDetails (kRate, kBlock);
        tone->prepareToPlay (kRate, kBlock);
        runtime->plugin = std::move (tone);
    });
    auto gate = engine.instrumentArpGate (0);
    ASSERT_TRUE (gate.arpOn);
    engine.setInstrumentArpGate (plugin, gate); // an arpeggiator on the plug-in too

    // Indexed by track: track t plays instruments[t]. The patterns, the live notes and their
    // releases all depend on this order.
    const int instruments[] = { 0, pads, single, bank, keys, plugin };
    engine.mutateProject ([&] (Project& p) {
        for (int t = 0; t < 6; ++t)
        {
            auto pattern = commandPattern (1000 + t, instruments[t], t == 1 ? 36 : 48);
            p.patterns.push_back (pattern);
            // Two clips of 8 beats fill the 16-beat loop, so no track has a gap when the song
            // wraps.
            for (double beat : { 0.0, 8.0 })
                addDemoClip (p, t, pattern.id, beat, 8.0, {});
            addTrackLanes (p, p.tracks[(size_t) t]);
        }
        auto& hosted = p.tracks[5];
        // Parameters 0 and 1 are the level and shape that ToneInstrument adds in its constructor.
        // The shape is a choice between two values, so its lane is discrete while the level
        // sweeps.
        hosted.automationLanes.push_back (lane (p, 2, plugin, 0, { { 0.0, 0.1f, 0.0f }, { 8.0, 1.0f, 0.0f } }, 2));
        auto shape = lane (p, 2, plugin, 1, { { 0.0, 0.0f, 0.0f }, { 4.0, 1.0f, 0.0f } });
        shape.isDiscrete = true;
        hosted.automationLanes.push_back (shape);
        hosted.automationLanes.push_back (lane (p, 3, plugin, 74, { { 0.0, 0.0f, 0.0f }, { 8.0, 1.0f, 0.0f } }, 1));
        hosted.automationLanes.push_back (lane (p, 3, plugin, 128, { { 0.0, 0.2f, 0.0f }, { 8.0, 0.8f, 0.0f } }, 1));
        hosted.automationLanes.push_back (lane (p, 3, plugin, 129, { { 0.0, 0.0f, 0.0f }, { 8.0, 1.0f, 0.0f } }, 1));
        p.tracks[0].automationLanes.push_back (lane (p, 3, 0, 74, { { 0.0, 0.0f, 0.0f }, { 8.0, 1.0f, 0.0f } }, 1));
    });
    midirec::Settings recording;
    recording.mode = 1;
    recording.metronome = true;
    // Recording runs during the whole render. The events it gathers are taken out between blocks
    // in the callback below, where the receiving vector may grow.
    engine.setMidiRecordSettings (recording);
    engine.setMidiRecordEnabled (true);
    ASSERT_TRUE (engine.waitForPendingLoads (10000));
    engine.setPlaying (true);

    const auto audition = test::sineBuffer (2, 20000, kRate, 660.0);
    std::array<float, 6> trackPeaks {};
    std::vector<midirec::Event> recorded;
    const auto rendered = allocationsWhileRendering (engine, 1200, [&] (int b) {
        // Levels are read between blocks and each track keeps its own maximum. A single peak of
        // the mix would hide a silent track behind a loud one.
        for (int t = 0; t < 6; ++t)
            trackPeaks[(size_t) t] = juce::jmax (trackPeaks[(size_t) t], engine.trackLevels (t).peakL.load());
        engine.drainMidiRecordEvents (recorded);
        if (b == 150)
            engine.previewAudioBuffer (audition, kRate, 0, audition.getNumSamples());
        if (b == 250)
            engine.previewSoundFontFile (sf2());
        if (b == 300)
            engine.stopAudition();
        // 97 leaves 1 when divided by 6, so successive presses walk through the tracks. At block
        // 97 this is track 1 with note 67.
        if (b % 97 == 0)
            engine.noteOn (b % 6, 50 + b % 20, instruments[b % 6], 0.9f); // live notes, arpeggiated where on
        // The release comes 30 blocks after its press and works out the same track, note and
        // instrument from b - 30. At block 127 that is again track 1 with note 67.
        if (b % 97 == 30)
            engine.noteOff ((b - 30) % 6, 50 + (b - 30) % 20, instruments[(b - 30) % 6]);
        if (b == 400)
            engine.stop();
        if (b == 410)
            engine.play();
        if (b == 800)
            engine.setPositionBeats (6.0);
        if (b == 900)
            engine.triggerPreviewNote (pads, 4, 0.8f);
    });
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
    for (int t = 0; t < 6; ++t)
        EXPECT_GT (trackPeaks[(size_t) t], 0.001f) << "track " << t << " stayed silent";
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
}

TEST_F (RenderRealtime, EveryBuiltInEffectAsInsertAndSendWithParameterLanes)
{
    const auto effects = fx::getNativeFxList();
    // The two rounds below reach the first 2 * kNumGlobalFxSlots effects. A registry of another
    // size stops the test here, so that this coverage is looked at again.
    ASSERT_EQ (effects.size(), 21u);
    const auto room = impulse();

    // Twice over the send slots, so that every effect sits in one of them.
    for (size_t firstSend : { (size_t) 0, (size_t) kNumGlobalFxSlots })
    {
        SCOPED_TRACE (firstSend);
        // Hides the fixture's engine. Each round gets a new one, so inserts and send effects from
        // the first round do not carry over.
        AudioEngine engine { AudioEngine::Role::offline };
        Project song;
        song.bpm = 124.0;
        song.loopEndBeat = 8.0;
        song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
        Instrument synth;
        synth.kind = InstrumentKind::Synth;
        synth.synthPreset = 1;
        song.addInstrument (synth);
        for (int t = 0; t < 4; ++t)
        {
            auto track = trackNamed (song, "FX " + juce::String (t));
            // Every track feeds every send, so an effect gets signal in whichever slot it sits.
            for (int s = 0; s < kNumGlobalFxSlots; ++s)
                track.setSendLevel (s, 0.25f);
            song.tracks.push_back (track);
        }
        auto pattern = commandPattern (900, 0, 45);
        song.patterns.push_back (pattern);
        for (int t = 0; t < 4; ++t)
            addDemoClip (song, t, pattern.id, 0.0, 8.0, {});
        engine.loadProject (song);
        engine.prepare (kRate, kBlock);

        juce::String error;
        for (size_t e = 0; e < effects.size(); ++e)
        {
            const auto& id = effects[e].first;
            // Spreads the effects over five chains, -1 and tracks 0 to 3. The 21 effects give five
            // to chain -1, which belongs to no track, and four to each track.
            ASSERT_GE (engine.addInsert ((int) (e % 5) - 1, id, error), 0) << id << ": " << error;
            if (e >= firstSend && e < firstSend + (size_t) kNumGlobalFxSlots)
            {
                // Slot numbers count from the round's first effect: effect kNumGlobalFxSlots lands
                // in slot 0 of the second round.
                ASSERT_TRUE (engine.setGlobalFxSlot ((int) (e - firstSend), id, error)) << id << ": " << error;
            }
        }
        if (firstSend != 0)
        {
            ASSERT_TRUE (engine.setGlobalFxSlot (kNumGlobalFxSlots - 1, "velmora.fx.convolution", error)) << error;
        }
        // Each track's inserts listen to the next track, and track 3 to track 0. The ring means no
        // insert is keyed by its own track.
        for (int t = 0; t < 4; ++t)
            for (int s = 0; s < engine.getInsertCount (t); ++s)
                engine.setInsertSidechainSource (t, s, (t + 1) % 4);
        const auto group = engine.addGroupTrack ("Bus");
        ASSERT_GE (group, 0);
        int groupId = -1;
        // addGroupTrack returns an index, while setTrackOutput wants the id of the target, so it
        // is looked up in between.
        engine.readProject ([&] (const Project& p) { groupId = p.tracks[(size_t) group].id; });
        ASSERT_TRUE (engine.setTrackOutput (2, groupId));
        ASSERT_TRUE (engine.setTrackOutput (3, groupId));

        // The convolution reverbs get a response, loaded before the render starts.
        const auto loadRoom = [&room] (juce::AudioProcessor* processor) {
            // The cast picks out the convolution effects and lets the others pass, so the lambda
            // can be run over every insert and send.
            if (auto* convolution = dynamic_cast<fx::ConvolutionIrFx*> (processor))
            {
                // The non-realtime mode lasts only for the load. It is switched back before the
                // render, which has to be measured in the mode the audio thread uses.
                convolution->setNonRealtime (true);
                EXPECT_TRUE (convolution->loadImpulseResponseFile (room));
                convolution->setNonRealtime (false);
            }
        };
        for (int t = -1; t < 4; ++t)
            for (int s = 0; s < engine.getInsertCount (t); ++s)
                engine.visitInsert (t, s, [&] (const AudioEngine::InsertNode& node) { loadRoom (node.processor.get()); });
        for (int slot = 0; slot < kNumGlobalFxSlots; ++slot)
            engine.visitGlobalFxSlot (slot, [&] (const GlobalFxSlotRuntime& runtime) {
                // A send slot without an effect has no node.
                if (runtime.node != nullptr)
                    loadRoom (runtime.node->processor.get());
            });

        // Parameters of every insert on lanes of their own.
        engine.mutateProject ([&] (Project& p) {
            // Twelve lanes for each insert on the four tracks, in all three blend modes. Parameter
            // 0 rises from 0.1 to 0.9, parameter 8 stays at 0.5 and parameter 11 falls from 0.65
            // to 0.35, so the sweeps differ within one effect.
            for (int t = 0; t < 4; ++t)
                for (int s = 0; s < (int) p.tracks[(size_t) t].inserts.size(); ++s)
                    for (int k = 0; k < 12; ++k)
                        p.tracks[(size_t) t].automationLanes.push_back (
                            lane (p, 1, s, k, { { 0.0, 0.1f + 0.05f * (float) k, 0.0f }, { 8.0, 0.9f - 0.05f * (float) k, 0.0f } }, k % 3));
        });
        ASSERT_TRUE (engine.waitForPendingLoads (10000));
        engine.setPlaying (true);

        const auto rendered = allocationsWhileRendering (engine, 600, [&] (int b) {
            if (b == 200 || b == 420)
                engine.stop(); // resets the send effects on the audio thread
            if (b == 230 || b == 430)
                engine.play();
            if (b == 330)
                engine.setPositionBeats (3.0);
            // The first edit solos track 2 and the second lifts the solo again 30 blocks later.
            // That track plays through the group, so the bus is part of what is soloed.
            if (b == 350 || b == 380)
                engine.mutateProject ([] (Project& p) { p.tracks[2].solo = ! p.tracks[2].solo; });
        });
        EXPECT_EQ (rendered.allocations, 0);
        EXPECT_EQ (rendered.blockingCalls, 0);
        EXPECT_EQ (rendered.frees, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
        EXPECT_EQ (engine.getSilentChunkCount(), 0);
    }
}

TEST_F (RenderRealtime, StretchedAudioClipsLiveScenesAndPreviews)
{
    auto song = test::audioSong (120.0);
    song.loopEnabled = true;
    song.loopEndBeat = 16.0;
    song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.addInstrument (synth);
    for (int t = 0; t < 2; ++t)
    {
        auto track = trackNamed (song, "Audio " + juce::String (t));
        track.isAudio = true;
        track.trackType = TrackType::AudioTrack;
        song.tracks.push_back (track);
    }
    song.tracks.push_back (trackNamed (song, "Tracker"));
    song.patterns = { commandPattern (700, 0, 52), commandPattern (701, 0, 40) };
    // Cells are written through the returned pointer, so the scenes must exist first. Pattern 700
    // goes into scene 0 and 701 into scene 1, both on track 3, the tracker track.
    song.ensureLiveScenes (4);
    *song.liveCell (0, 3) = 700;
    *song.liveCell (1, 3) = 701;

    const auto source = wav ("loop.wav", (int) kRate * 2, 440.0);
    int id = 500;
    // Six clips: every stretch mode has its own track, with a plain clip at the start and a looped
    // one from beat 8 to 16. The plain ones start at beats 0, 0.5 and 1, so they overlap.
    for (int mode : { 0, 1, 2 })
        for (bool loop : { false, true })
        {
            AudioClip clip;
            clip.id = id++;
            clip.trackIndex = mode;
            clip.filePath = source.getFullPathName();
            clip.sourceSampleRate = kRate;
            clip.sourceTotalSamples = (int64_t) kRate * 2;
            clip.sourceEndSample = clip.sourceTotalSamples;
            // The song runs at 120 BPM, so every clip really is stretched. The 2 s source holds
            // 3.33 beats at 100 BPM; a looped clip of 8 beats goes through it 2.4 times.
            clip.sourceBPM = 100.0;
            clip.syncToProjectBPM = true;
            clip.stretchMode = mode;
            clip.startBeat = loop ? 8.0 : 0.5 * mode;
            clip.lengthBeats = loop ? 8.0 : 4.0;
            clip.loopEnabled = loop;
            clip.fadeInBeats = 0.25;
            clip.fadeOutBeats = 0.5;
            song.audioClips.push_back (clip);
        }
    addDemoClip (song, 3, 701, 0.0, 8.0, {});
    addDemoClip (song, 3, 700, 8.0, 8.0, {});
    // The freeze below takes the place for its file from this path, so it is set before the song
    // is loaded.
    song.filePath = scratch().getChildFile ("Song.velmora").getFullPathName();
    engine.loadProject (song);
    engine.prepare (kRate, kBlock);
    // Pattern 701 is frozen and 700 is not. Track 3 therefore plays frozen audio in its first 8
    // beats and notes in the next 8.
    const auto frozen = engine.freezePattern (701, 3);
    ASSERT_TRUE (frozen.ok) << frozen.error;
    ASSERT_TRUE (engine.waitForPendingLoads (10000));
    engine.setPlaying (true);

    const auto rendered = allocationsWhileRendering (engine, 1500, [&] (int b) {
        switch (b)
        {
            // Beat 9 lies inside the looped clips, so the jump enters them in the middle.
            case 300: engine.setPositionBeats (9.0); break;
            case 500: engine.setBpm (150.0); break; // the stretchers follow the tempo
            case 600: engine.launchScene (0); break;
            case 700: engine.launchClip (1, 3); break;
            case 800: engine.stopTrackClip (3); break;
            case 850: engine.launchScene (1); break;
            case 950: engine.stop(); break;
            case 960: engine.previewPattern (700, 3); break;
            case 1100: engine.previewPatterns ({ { 700, 3 }, { 701, 2 } }); break;
            case 1250: engine.stopPreview(); break;
            case 1260: engine.play(); break;
            default: break;
        }
    });
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
}

TEST_F (RenderRealtime, RecordingTakesThroughTheDeviceCallback)
{
    auto song = test::audioSong (120.0);
    song.filePath = scratch().getChildFile ("Takes.velmora").getFullPathName();
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.addInstrument (synth);
    auto second = trackNamed (song, "Mono take");
    second.isAudio = true;
    second.trackType = TrackType::AudioTrack;
    song.tracks.push_back (second);
    engine.loadProject (song);
    engine.prepare (kRate, kBlock);
    engine.setInputChannelCountOverride (2);
    // Track 0 takes both input channels as a stereo pair, track 1 only the second channel in mono.
    engine.setTrackAudioInput (0, 0, true);
    engine.setTrackAudioInput (1, 1, false);
    ASSERT_TRUE (engine.setTrackRecordArm (0, true));
    ASSERT_TRUE (engine.setTrackRecordArm (1, true));
    // Arming alone is not enough: this call opens the recording slots, so the first block played
    // already has somewhere to record to.
    engine.recordingHousekeeping();
    engine.setPlaying (true);

    const auto input = test::sineBuffer (2, (int) kRate, kRate, 330.0);
    const auto rendered = allocationsWhileRendering (
        engine, 600,
        [&] (int b) {
            if (b == 300)
                engine.setPositionBeats (1.0); // ends the takes; housekeeping starts new ones
            // 50 blocks are about half a second. Block 300 is also a multiple of 50, so there the
            // housekeeping runs straight after the locate, before any block has rendered it, and
            // then again at block 350.
            if (b % 50 == 0)
                engine.recordingHousekeeping();
            if (b == 200)
                engine.noteOn (0, 60, 0, 0.7f);
        },
        &input);
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    engine.setPlaying (false);
    engine.setTrackRecordArm (0, false);
    engine.setTrackRecordArm (1, false);
    juce::AudioBuffer<float> out (2, kBlock);
    const float* ins[2] = { input.getReadPointer (0), input.getReadPointer (1) };
    // One more block lets the audio side see the stop and the disarmed tracks. The housekeeping
    // after it can then finish the takes and put their clips into the project, where they are
    // counted.
    engine.audioDeviceIOCallbackWithContext (ins, 2, out.getArrayOfWritePointers(), 2, kBlock, {});
    engine.recordingHousekeeping();
    EXPECT_GE (engine.copyProject().audioClips.size(), 2u);
}

// The bundled plug-ins (the drum machine) run on the audio thread as hosted
// instruments do; a main engine hosts them. No lane automates them here: a
// parameter set through the plug-in wrapper notifies its listeners under
// JUCE's listener lock, as JUCE's own plug-in wrappers do.
TEST_F (RenderRealtime, BundledPluginInstrumentsPlayWithoutAllocating)
{
    AudioEngine host;
    Project song;
    song.bpm = 128.0;
    song.loopEndBeat = 8.0;
    song.tracks.push_back (trackNamed (song, "Drums"));
    host.loadProject (song);
    host.prepare (kRate, kBlock);

    juce::String error;
    const auto drums = host.addVstInstrument ("velmora.bundled.VDrB", error);
    ASSERT_GE (drums, 0) << error;
    // The pattern needs the instrument's index, so it is built after the drums have been added and
    // not with the rest of the song.
    host.mutateProject ([&] (Project& p) {
        auto pattern = commandPattern (800, drums, 36);
        p.patterns.push_back (pattern);
        addDemoClip (p, 0, pattern.id, 0.0, 8.0, {});
    });
    host.setPlaying (true);

    int auditions = 0;
    const auto rendered = allocationsWhileRendering (host, 800, [&] (int b) {
        if (b % 40 == 0)
            host.noteOn (0, 36 + (b / 40) % 12, drums, 0.9f);
        // Runs nine times, at blocks 0 to 720, and picks varying pads: 0, then 90 % 16 = 10, then
        // 180 % 16 = 4.
        if (b % 90 == 0)
            host.withInstrumentRuntime (drums, [&] (Instrument*, InstrumentRuntime* runtime) {
                // The drum processor sits inside the wrapper, hence two casts. A failed cast skips
                // the audition without a word, which is why the count is checked at the end.
                if (auto* wrapper = dynamic_cast<ProcessorPluginInstance*> (runtime->plugin.get()))
                    if (auto* kit = dynamic_cast<VelmoraDrumsProcessor*> (&wrapper->getInnerProcessor()))
                    {
                        kit->auditionPad (b % 16, 0.8f); // the editor's pads
                        ++auditions;
                    }
            });
        if (b == 400)
            host.stop();
        if (b == 420)
            host.play();
    });
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
    EXPECT_GT (auditions, 0);
}

// Edits made between blocks while the song plays: the first block after each
// one renders the changed song without allocating either, since there is no
// warm-up between an edit and the block that first plays it.
TEST_F (RenderRealtime, BlocksRightAfterEditsWhilePlaying)
{
    engine.loadProject (createDemoProject());
    engine.prepare (kRate, kBlock);
    // Both files are written before playback, and the edits below only load them.
    const auto hit = wav ("edit-hit.wav", 4000, 200.0);
    const auto bank = sf2();
    ASSERT_TRUE (engine.waitForPendingLoads (10000));
    engine.setPlaying (true);

    juce::String error;
    // Set by the edits at blocks 180 and 220 and used by the notes 20 blocks later, so the order
    // of the cases matters. Both start at -1, so the final checks show that the instruments were
    // added.
    int sampler = -1, soundFont = -1;
    const auto rendered = allocationsWhileRendering (engine, 900, [&] (int b) {
        switch (b)
        {
            // The edits up to block 460 are 20 blocks apart, so each is followed by blocks that
            // play it before the next one comes.
            case 20: engine.addInsert (1, "velmora.fx.chorus", error); break;
            case 40: engine.addInsert (-1, "velmora.fx.limiter", error); break;
            case 60: engine.setInsertWetMix (1, 0, 0.5f); break;
            case 80: engine.setInsertBypassed (1, 0, true); break;
            case 100: engine.setGlobalFxSlot (2, "velmora.fx.phaser", error); break;
            case 120: engine.mutateProject ([] (Project& p) { p.tracks[2].setSendLevel (2, 0.6f); }); break;
            case 140: engine.duplicateTrack (1); break;
            case 160: engine.addAudioTrack ("Late audio"); break;
            case 180: sampler = engine.addSampleInstrument (hit); break;
            case 200: engine.noteOn (0, 60, sampler, 0.9f); break;
            case 220: soundFont = engine.addSoundFontInstrument (bank, &error); break;
            case 240: engine.noteOn (3, 69, soundFont, 0.9f); break;
            case 260: engine.setInstrumentParameter (1, 0, 0.3f); break;
            case 280: engine.moveInsert (-1, 0, 0); break;
            case 300: engine.removeInsert (1, 0); break;
            case 320: engine.setBpm (140.0); break;
            case 340: engine.mutateProject ([] (Project& p) { p.tracks[0].muted = true; }); break;
            case 360: engine.mutateProject ([] (Project& p) { p.tracks[0].muted = false; p.tracks[1].solo = true; }); break;
            case 380: engine.mutateProject ([] (Project& p) { p.tracks[1].solo = false; p.masterGainDb = -3.0f; }); break;
            // The last index is worked out at this moment, because duplicating a track and adding
            // another have changed the count since the start.
            case 400: engine.removeTrack ((int) engine.copyProject().tracks.size() - 1); break;
            case 420: engine.removeInstrument (sampler); break;
            case 440: engine.clearGlobalFxSlot (2); break;
            case 460: engine.setPlayMode (1); break;
            case 470: engine.launchScene (0); break;
            case 600: engine.setPlayMode (0); break;
            case 610: engine.play(); break;
            default: break;
        }
        // Falls on blocks 149, 299 and so on up to 899, in addition to the cases above, and
        // changes the gain of tracks 0, 1, 2, 3, 0 and 1 in turn.
        if (b % 150 == 149)
            engine.mutateProject ([b] (Project& p) { p.tracks[(size_t) (b / 150) % 4].gainDb = -2.0f; });
    });
    EXPECT_EQ (rendered.allocations, 0);
    EXPECT_EQ (rendered.blockingCalls, 0);
    EXPECT_EQ (rendered.frees, 0);
    EXPECT_GT (rendered.peak, 0.01f);
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
    EXPECT_GE (sampler, 0);
    EXPECT_GE (soundFont, 0) << error;
    // The limiter added at block 40 is the one insert left on chain -1; moving it from slot 0 to
    // slot 0 neither lost nor doubled it.
    EXPECT_EQ (engine.getInsertCount (-1), 1);
}
