#include "support/StubProcessor.h"
#include "control/LaunchpadController.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace
{
using FakePorts = StandInMidiPorts;

struct EngineWithPorts
{
    // The raw pointer and the shared message map are picked up before the port system moves into
    // the engine; afterwards the unique_ptr here is empty. "out-a" is listed first, which is what
    // makes it the default output in the tests below.
    EngineWithPorts()
    {
        auto owned = std::make_unique<FakePorts>();
        ports = owned.get();
        ports->outs.add (MidiPortInfo { "Synth A", "out-a" }, MidiPortInfo { "Synth B", "out-b" });
        sent = ports->sent;
        engine.setMidiPortSystem (std::move (owned));
        engine.prepare (48000.0, 512);
    }

    // At 48 kHz a block of 512 samples is about 10.7 ms, so six blocks cover 64 ms.
    void render (int blocks)
    {
        juce::AudioBuffer<float> out (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            engine.renderBlock (out);
        }
    }

    // Hands over the messages of one output and empties its list, so each call shows what was sent
    // since the call before. An output that was never used gets an empty entry from the map and
    // reads as no messages.
    std::vector<juce::MidiMessage> take (const juce::String& id)
    {
        auto messages = (*sent)[id];
        (*sent)[id].clear();
        return messages;
    }

    AudioEngine engine { AudioEngine::Role::main };
    FakePorts* ports = nullptr; // owned by the engine
    std::shared_ptr<std::map<juce::String, std::vector<juce::MidiMessage>>> sent;
};

// Puts one note in row 0 and leaves the other rows as reshape makes them; the note number is what
// the tests use to recognise the pattern in the output.
Pattern onePattern (int id, int note)
{
    Pattern p;
    p.id = id;
    p.reshape (4, 4, 1, 0);
    p.rows[0].notes[0].note = (int16_t) note;
    return p;
}

// A flush: the held notes' note-offs, then four controllers on each of 16 channels.
void expectPanicAfter (const std::vector<juce::MidiMessage>& messages, size_t noteOffs)
{
    // Sixteen channels times four controllers make 64. A failed ASSERT leaves this helper before
    // the indexing below can run past the end, but the calling test goes on.
    ASSERT_EQ (messages.size(), noteOffs + 64);
    for (size_t i = 0; i < noteOffs; ++i)
        EXPECT_TRUE (messages[i].isNoteOff());
    for (int c = 0; c < 16; ++c)
    {
        // The four controllers of a channel stand together: with one note-off in front, channel 3
        // (c = 2) starts at index 9.
        const auto* m = &messages[noteOffs + (size_t) c * 4];
        EXPECT_TRUE (m[0].isControllerOfType (64) && m[0].getChannel() == c + 1);
        EXPECT_TRUE (m[1].isControllerOfType (66));
        EXPECT_TRUE (m[2].isAllNotesOff());
        EXPECT_TRUE (m[3].isAllSoundOff());
    }
}

// The all-notes-off that a stop or a mode change sends to every open output.
void expectAllNotesOffOnEveryChannel (const std::vector<juce::MidiMessage>& messages)
{
    // Checks the first 16 messages and allows more, because notes may follow in the same block.
    ASSERT_GE (messages.size(), 16u);
    for (int c = 0; c < 16; ++c)
        EXPECT_TRUE (messages[(size_t) c].isAllNotesOff() && messages[(size_t) c].getChannel() == c + 1) << c;
}

// One track and one MIDI Out instrument at index 0, without patterns or clips, so a test hears
// just the notes it plays or the patterns it adds.
Project midiOutSong (int channel)
{
    Project song;
    song.tracks.assign (1, Track {});
    Instrument out;
    out.kind = InstrumentKind::MidiOut;
    out.midiChannel = channel;
    song.instruments = { out };
    song.patterns.clear();
    song.clips.clear();
    return song;
}
} // namespace

TEST (MidiOutputs, MidiOutInstrumentsPlayOnTheFirstOutputAndThePanicReleasesThem)
{
    EngineWithPorts f;
    f.engine.loadProject (midiOutSong (3));
    f.engine.openDefaultMidiOutput();
    ASSERT_TRUE (f.engine.hasDefaultMidiOutput());

    // Full velocity 1.0 must arrive as 127; the instrument's channel 3 is expected on the wire as
    // channel 3, with no shift by one.
    f.engine.noteOn (0, 60, 0, 0.5f);
    f.engine.noteOn (0, 64, 0, 1.0f);
    f.render (1);
    const auto played = f.take ("out-a");
    ASSERT_EQ (played.size(), 2u);
    EXPECT_TRUE (played[0].isNoteOn() && played[0].getNoteNumber() == 60 && played[0].getChannel() == 3);
    EXPECT_EQ (played[1].getVelocity(), 127);
    EXPECT_TRUE (f.take ("out-b").empty());

    f.engine.noteOff (0, 64, 0);
    f.render (1);
    EXPECT_TRUE (f.take ("out-a")[0].isNoteOff());

    // Stopping sends the note still held, then clears every channel; a second
    // stop has no notes left to release.
    f.engine.setPlaying (true);
    // No block is rendered between the stop and the take, so the flush has to go out within the
    // call itself. Note 64 was released before, which leaves note 60 as the single note-off.
    f.engine.stop();
    const auto panic = f.take ("out-a");
    expectPanicAfter (panic, 1);
    EXPECT_EQ (panic[0].getNoteNumber(), 60);
    EXPECT_EQ (panic[0].getChannel(), 3);
    f.engine.stop();
    expectPanicAfter (f.take ("out-a"), 0);

    // Bank and program choices go out at once as bank select and program change.
    f.engine.setInstrumentProgram (0, 200);
    f.engine.setInstrumentBank (0, 5);
    const auto choices = f.take ("out-a");
    ASSERT_EQ (choices.size(), 6u);
    EXPECT_TRUE (choices[0].isControllerOfType (0) && choices[0].getControllerValue() == 0 && choices[0].getChannel() == 3);
    EXPECT_TRUE (choices[2].isProgramChange() && choices[2].getProgramChangeNumber() == 127);
    EXPECT_TRUE (choices[3].isControllerOfType (0) && choices[3].getControllerValue() == 5);
    EXPECT_TRUE (choices[4].isControllerOfType (32) && choices[4].getControllerValue() == 0);
    EXPECT_TRUE (choices[5].isProgramChange() && choices[5].getProgramChangeNumber() == 127);
}

TEST (MidiOutputs, MidiLanesOfAMidiOutInstrumentReachTheDefaultOutputOncePerValue)
{
    EngineWithPorts f;
    Project song = midiOutSong (3);
    struct Case
    {
        int paramIdx;
        float value;
        std::function<bool (const juce::MidiMessage&)> matches;
    };
    // Lane values run from 0 to 1 and are scaled to the message's range and rounded: 0.5 * 127 =
    // 63.5 gives 64, 0.25 * 127 = 31.75 gives 32, and 1.0 gives the 14-bit top 16383. Index 7 is
    // the controller of that number, 128 the pitch wheel and 129 channel pressure.
    const std::vector<Case> cases {
        { 7, 0.5f, [] (const juce::MidiMessage& m) { return m.isControllerOfType (7) && m.getControllerValue() == 64; } },
        { 128, 1.0f, [] (const juce::MidiMessage& m) { return m.isPitchWheel() && m.getPitchWheelValue() == 16383; } },
        { 129, 0.25f, [] (const juce::MidiMessage& m) { return m.isChannelPressure() && m.getChannelPressureValue() == 32; } },
    };
    for (const auto& c : cases)
    {
        AutomationLane lane;
        lane.id = 700 + c.paramIdx;
        lane.targetKind = 3;
        lane.slotOrInstIdx = -1; // the instrument that plays on the track
        lane.paramIdx = c.paramIdx;
        // A single point holds its value for the whole lane, so a second message with the same
        // value would be a needless repeat.
        lane.points = { { 0.0, c.value, 0.0f } };
        song.tracks[0].automationLanes.push_back (lane);
    }
    f.engine.loadProject (song);
    f.engine.openDefaultMidiOutput();
    f.engine.setPlaying (true);
    f.render (6);

    // A value that does not change goes out once, on the instrument's channel.
    const auto sent = f.take ("out-a");
    for (const auto& c : cases)
    {
        // Counts on channel 3 and by content, so other messages in the same blocks do not disturb
        // the result.
        const auto count = std::count_if (sent.begin(), sent.end(), [&] (const juce::MidiMessage& m) {
            return m.getChannel() == 3 && c.matches (m);
        });
        EXPECT_EQ (count, 1) << "message " << c.paramIdx;
    }
}

TEST (MidiOutputs, MidiTracksPlayThroughTheDeviceTheyNameOrTheDefaultOne)
{
    EngineWithPorts f;
    Project song = midiOutSong (1);
    song.tracks.assign (4, Track {});
    // In track order: a named output, no name, a name that matches no output, and a named output
    // on a track that also has an instrument.
    const std::array<const char*, 4> devices { "out-b", "", "not-plugged-in", "out-b" };
    for (int t = 0; t < 4; ++t)
    {
        auto& track = song.tracks[(size_t) t];
        track.trackType = TrackType::MidiTrack;
        track.midiInstrument = t == 3 ? 0 : -1; // the last plays the MIDI Out instrument
        track.midiDeviceId = devices[(size_t) t];
        // Channels 5 to 8. Track 3 gets 8 here but is expected on channel 1, since its MIDI Out
        // instrument decides both channel and output.
        track.midiChannel = t + 5;
        // Notes 40 to 43 differ by track, so a note number in the output tells which track sent
        // it.
        song.patterns.push_back (onePattern (500 + t, 40 + t));
    }
    f.engine.loadProject (song);
    f.engine.openDefaultMidiOutput();
    f.engine.recordingHousekeeping(); // opens the outputs the tracks name

    // Each pair is a pattern id and the track it plays on.
    ASSERT_TRUE (f.engine.previewPatterns ({ { 500, 0 }, { 501, 1 }, { 502, 2 }, { 503, 3 } }));
    // Taken before rendering, so this is the flush sent by the call itself. Taking it also empties
    // the list, and the count of 18 further down covers just the rendered blocks.
    expectPanicAfter (f.take ("out-a"), 0); // a preview starts from silence
    f.render (2);

    // The block that takes the request first tells every open output to let go.
    const auto onB = f.take ("out-b");
    ASSERT_EQ (onB.size(), 17u);
    expectAllNotesOffOnEveryChannel (onB);
    EXPECT_TRUE (onB[16].isNoteOn() && onB[16].getNoteNumber() == 40 && onB[16].getChannel() == 5);

    // Track 1 names no device, track 3's instrument plays on the default output
    // with the instrument's own channel; track 2's device is not open.
    const auto onA = f.take ("out-a");
    ASSERT_EQ (onA.size(), 18u);
    expectAllNotesOffOnEveryChannel (onA);
    // A map from note to channel, because the order in which the two tracks send their notes
    // within a block is not part of the test.
    std::map<int, int> channelOfNote;
    for (size_t i = 16; i < onA.size(); ++i)
        channelOfNote[onA[i].getNoteNumber()] = onA[i].getChannel();
    EXPECT_EQ (channelOfNote[41], 6);
    EXPECT_EQ (channelOfNote[43], 1);
    // Uses count, since reading with [] would insert note 42.
    EXPECT_EQ (channelOfNote.count (42), 0u);

    // Nothing keeps count of a MIDI track's notes: a stop ends them on their
    // device with all-notes-off at the next block.
    f.engine.stop();
    // The default output's flush from the stop is dropped here; the next line shows that "out-b"
    // has heard nothing yet.
    f.take ("out-a");
    EXPECT_TRUE (f.take ("out-b").empty());
    f.render (1);
    const auto stopped = f.take ("out-b");
    ASSERT_EQ (stopped.size(), 16u);
    expectAllNotesOffOnEveryChannel (stopped);
}

namespace
{
// Stands in for a plug-in and collects its MIDI over all blocks until a test clears the list. The
// messages are copied out, as the buffer belongs to the caller and is not ours after the call. The
// audio is left untouched.
struct MidiCapture : public test::StubProcessor<>
{
    bool acceptsMidi() const override { return true; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        for (const auto m : midi)
            received.push_back (m.getMessage());
    }
    std::vector<juce::MidiMessage> received;
};
} // namespace

TEST (MidiOutputs, TrackerCommandsReachPluginInstrumentsAsMidi)
{
    AudioEngine engine (AudioEngine::Role::offline);
    Project song = midiOutSong (2);
    song.instruments[0].kind = InstrumentKind::VST3;
    Pattern p = onePattern (600, 60);
    // The effect cell written below needs an fx column, which the pattern from onePattern was not
    // shaped with. The note is set again after the reshape, so it does not matter what that does
    // to existing cells.
    p.reshape (4, 4, 1, 1);
    p.rows[0].notes[0].note = 60;
    p.rows[1].notes[0].volume = 64;  // volume 64 / 127
    p.rows[1].notes[0].pan = 127;    // hard right
    p.rows[2].fx[0] = fxCellFromText ("MFF"); // full brightness
    song.patterns = { p };
    engine.loadProject (song);
    engine.prepare (48000.0, 512);

    // The runtime takes ownership, so this pointer is good for as long as the engine keeps the
    // plug-in.
    MidiCapture* capture = nullptr;
    engine.withInstrumentRuntime (0, [&] (Instrument*, InstrumentRuntime* r) {
        auto owned = std::make_unique<MidiCapture>();
        capture = owned.get();
        r->plugin = std::move (owned);
    });
    ASSERT_TRUE (engine.previewPattern (600, 0));
    juce::AudioBuffer<float> out (2, 512);
    // 24 blocks are 12288 samples. With four rows to a beat a row lasts 6000 samples, so row 2
    // starts at 12000, inside the last block; fewer blocks would miss its effect.
    for (int b = 0; b < 24; ++b) // three rows at 120 bpm
    {
        out.clear();
        engine.renderBlock (out);
    }

    const auto find = [&] (auto&& match) {
        return std::find_if (capture->received.begin(), capture->received.end(), match) != capture->received.end();
    };
    EXPECT_TRUE (find ([] (const juce::MidiMessage& m) { return m.isNoteOn() && m.getChannel() == 2; }));
    EXPECT_TRUE (find ([] (const juce::MidiMessage& m) {
        return m.isControllerOfType (7) && m.getControllerValue() == 64 && m.getChannel() == 2;
    }));
    EXPECT_TRUE (find ([] (const juce::MidiMessage& m) { return m.isControllerOfType (10) && m.getControllerValue() == 127; }));
    EXPECT_TRUE (find ([] (const juce::MidiMessage& m) { return m.isControllerOfType (74) && m.getControllerValue() == 127; }));
    // No row bends the pitch, yet the wheel must be sent at its centre, 8192 in a range of 0 to
    // 16383.
    EXPECT_TRUE (find ([] (const juce::MidiMessage& m) { return m.isPitchWheel() && m.getPitchWheelValue() == 8192; }));

    // Stopping releases the held note and clears the controllers the plug-in keeps.
    capture->received.clear();
    // A plug-in receives MIDI with its audio block, so unlike a hardware output it sees the flush
    // after one more render. Note 60 from row 0 is still held and makes the one note-off.
    engine.stop();
    out.clear();
    engine.renderBlock (out);
    expectPanicAfter (capture->received, 1);
}

TEST (MidiInput, RoutesNotesToLiveNotesRecordingAndStepAdvance)
{
    EngineWithPorts f;
    f.engine.loadProject (midiOutSong (1));
    f.render (1);
    const AudioEngine::MidiSourceInfo keys { true, "Keys", "dev-keys" };
    const AudioEngine::MidiSourceInfo other { true, "Other", "dev-other" };

    // Draining removes the events, so each call returns those added since the last one.
    const auto drain = [&] {
        std::vector<midirec::Event> events;
        f.engine.drainMidiRecordEvents (events);
        return events;
    };
    // Returns the growth of the queue, not its size: no block is rendered between the checks, so
    // earlier notes are still waiting in it.
    const auto liveAfter = [&] (const AudioEngine::MidiSourceInfo& source, const juce::MidiMessage& m) {
        const auto before = f.engine.pendingLiveNoteCount();
        f.engine.handleIncomingMidiFrom (source, m);
        return f.engine.pendingLiveNoteCount() - before;
    };

    // Not recording: notes play, nothing is recorded, controllers do nothing.
    EXPECT_EQ (liveAfter (keys, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)), 1);
    EXPECT_EQ (liveAfter (keys, juce::MidiMessage::controllerEvent (1, 1, 100)), 0);
    EXPECT_TRUE (drain().empty());

    midirec::Settings settings;
    settings.mode = 1;
    settings.deviceId = "dev-keys";
    // Makes note 36 of the recorded device the step trigger; from here on it no longer sounds or
    // records as a note.
    settings.skipKind = 1;
    settings.skipNumber = 36;
    f.engine.setMidiRecordSettings (settings);
    f.engine.setMidiRecordEnabled (true);

    struct Case
    {
        const char* what;
        const AudioEngine::MidiSourceInfo* source;
        juce::MidiMessage message;
        int live;
        int recordedKind; // -1 nothing recorded
    };
    // Recorded kinds are 0 for a note-on, 1 for a note-off and 2 for a step. A release counts as a
    // live note too, as it has to reach the sounding note. The order matters for the first two
    // rows: the release belongs to the trigger pressed just before.
    const Case cases[] = {
        { "the trigger note steps", &keys, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0, 2 },
        { "and its release is swallowed", &keys, juce::MidiMessage::noteOff (1, 36), 0, -1 },
        { "a note is recorded and plays", &keys, juce::MidiMessage::noteOn (4, 61, (juce::uint8) 80), 1, 0 },
        { "velocity 0 is a note-off", &keys, juce::MidiMessage::noteOn (4, 61, (juce::uint8) 0), 1, 1 },
        { "another device plays unrecorded", &other, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 80), 1, -1 },
        { "its trigger note is just a note", &other, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 80), 1, -1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (liveAfter (*c.source, c.message), c.live) << c.what;
        const auto events = drain();
        // Stops the test on a wrong count, so events[0] below is read when there is one.
        ASSERT_EQ (events.size(), c.recordedKind < 0 ? 0u : 1u) << c.what;
        if (c.recordedKind >= 0)
        {
            EXPECT_EQ (events[0].kind, c.recordedKind) << c.what;
        }
    }

    // A controller trigger fires from 64 up; learning takes the first trigger
    // message of the recorded device and ends the routing.
    settings.skipKind = 2;
    // Kind 2 takes a controller as trigger, here number 20, in place of the note.
    settings.skipNumber = 20;
    f.engine.setMidiRecordSettings (settings);
    f.engine.handleIncomingMidiFrom (keys, juce::MidiMessage::controllerEvent (1, 20, 63));
    EXPECT_TRUE (drain().empty());
    f.engine.handleIncomingMidiFrom (keys, juce::MidiMessage::controllerEvent (1, 20, 64));
    EXPECT_EQ (drain().size(), 1u);

    f.engine.armAdvanceTriggerLearn (true);
    f.engine.handleIncomingMidiFrom (other, juce::MidiMessage::programChange (1, 7)); // not the recorded device
    EXPECT_EQ (liveAfter (keys, juce::MidiMessage::noteOff (1, 50)), 1);              // passes on while learning
    EXPECT_EQ (liveAfter (keys, juce::MidiMessage::programChange (1, 9)), 0);
    midirec::Trigger learned;
    // The program change from the other device, number 7, must not be taken; the one from the
    // recorded device gives kind 3 and number 9, and it queued no live note.
    ASSERT_TRUE (f.engine.takeLearnedAdvanceTrigger (learned));
    EXPECT_EQ (learned.kind, 3);
    EXPECT_EQ (learned.number, 9);
    EXPECT_EQ (learned.channel, 0);
}

TEST (MidiInput, LaunchpadPortsAreRecognisedByNameAndNeverPlayUntranslated)
{
    // Some names contain others: the first entry also holds the plain "Pro" name further down, yet
    // must give 6 and not 3, so the more specific match has to win. 0 means the port is none of
    // these models.
    const std::pair<const char*, int> names[] = {
        { "Launchpad Pro MK3 MIDI", 6 }, { "LPX MIDI", 5 }, { "Launchpad Mini", 1 }, { "LPMiniMK3 MIDI", 4 },
        { "Launchpad Pro", 3 },          { "Launchpad MK2", 2 }, { "USB Keys", 0 },
    };
    for (const auto& [name, model] : names)
        EXPECT_EQ (detectLaunchpadModel (name), model) << name;
    EXPECT_EQ (launchpadModelName (5), "Launchpad X");
    // An unknown model number gives an empty name.
    EXPECT_EQ (launchpadModelName (9), "");

    EngineWithPorts f;
    f.engine.loadProject (midiOutSong (1));
    // The port name alone marks the source as a pad controller, and its note must not reach the
    // live notes.
    f.engine.handleIncomingMidiFrom ({ true, "Launchpad X MIDI", "lp" }, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (f.engine.pendingLiveNoteCount(), 0);
}

TEST (MidiInput, PortScanOpensNewInputsClosesVanishedOnesAndLogsThem)
{
    EngineWithPorts f;
    f.ports->ins.add (MidiPortInfo { "Keys", "in-keys" }, MidiPortInfo { "Busy Pads", "in-busy" });
    // A busy input is listed but cannot be opened, so it must stay out of the open list and be
    // tried again at the next scan.
    f.ports->busyInputs = { "in-busy" };
    f.engine.updateMidiInputs();
    EXPECT_EQ (f.engine.getOpenMidiInputs(), juce::StringArray ({ "in-keys" }));
    EXPECT_EQ (f.ports->enabled, juce::StringArray ({ "in-keys" }));

    f.ports->busyInputs.clear(); // freed by the other program: opened at the next scan
    f.engine.updateMidiInputs();
    EXPECT_EQ (f.engine.getOpenMidiInputs(), juce::StringArray ({ "in-keys", "in-busy" }));

    f.ports->ins.remove (0);
    f.engine.updateMidiInputs();
    EXPECT_EQ (f.engine.getOpenMidiInputs(), juce::StringArray ({ "in-busy" }));

    // Three hundred messages are logged; clocks neither appear nor count.
    for (int i = 0; i < 400; ++i)
    {
        // One message in four is a clock: 100 of the 400, which leaves 300 controller messages for
        // the count at the end.
        const auto message = i % 4 == 0 ? juce::MidiMessage::midiClock() : juce::MidiMessage::controllerEvent (1, 7, 1);
        f.engine.handleIncomingMidiFrom ({ true, "Keys", "in-keys" }, message);
    }

    const auto log = AudioEngine::midiLogFile();
    log.getParentDirectory().createDirectory();
    // Old text is put in the file after the scans and before the flush. The scan lines must still
    // appear afterwards, so the engine holds them until the flush, which replaces the old content.
    log.replaceWithText ("last run's log\r\n");
    f.engine.flushMidiLog();
    const auto text = log.loadFileAsString();
    EXPECT_FALSE (text.contains ("last run"));
    EXPECT_TRUE (text.contains ("  input opened: \"Keys\"  id=in-keys\r\n"));
    EXPECT_TRUE (text.contains ("  \"Busy Pads\" NOT OPEN (in use by another app?)\r\n"));
    EXPECT_TRUE (text.contains ("  out \"Synth B\"\r\n"));
    EXPECT_TRUE (text.contains ("  input gone, closing: id=in-keys\r\n"));
    // The raw bytes in hex: controller change on channel 1, controller 7, value 1. The clock ruled
    // out next would show as f8.
    EXPECT_TRUE (text.contains ("recv from \"Keys\": b0 07 01  ("));
    EXPECT_FALSE (text.contains (": f8"));
    int received = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        received += line.contains ("recv from") ? 1 : 0;
    EXPECT_EQ (received, 300);
}

TEST (MidiMapping, PluginParameterValuesAreReadFromTheInstrumentsPlugin)
{
    AudioEngine engine (AudioEngine::Role::offline);
    Project song = midiOutSong (1);
    // The second instrument stays without a plug-in, and index 2 is the first one past the pool.
    song.instruments.resize (2);
    song.instruments[0].kind = InstrumentKind::VST3;
    engine.loadProject (song);

    struct WithParameter : test::StubProcessor<>
    {
        // The processor owns the added parameter. A default of 25 in a range of 0 to 100 is 0.25
        // when normalised.
        WithParameter() { addParameter (new juce::AudioParameterFloat ("cut", "Cutoff", 0.0f, 100.0f, 25.0f)); }
    };
    engine.withInstrumentRuntime (0, [] (Instrument*, InstrumentRuntime* r) { r->plugin = std::make_unique<WithParameter>(); });

    // Normalised values lie between 0 and 1, so -1 cannot be mistaken for one and marks that there
    // is nothing to read.
    const std::tuple<const char*, int, int, float> cases[] = {
        { "the parameter's normalised value", 0, 0, 0.25f },
        { "a parameter index past the end", 0, 1, -1.0f },
        { "a negative parameter index", 0, -1, -1.0f },
        { "an instrument without a plug-in", 1, 0, -1.0f },
        { "an instrument index past the pool", 2, 0, -1.0f },
        { "a negative instrument index", -1, 0, -1.0f },
    };
    for (const auto& [what, instrument, parameter, expected] : cases)
        EXPECT_FLOAT_EQ (engine.pluginParameterValue (instrument, parameter), expected) << what;
    // Holds after the cases that find nothing as well: a read that left the project locked would
    // show up here.
    EXPECT_EQ (engine.projectLockValue(), 0);
}
