#include "control/LaunchpadController.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>

using namespace velmora;
using launchpad::LedChange;
using launchpad::Rgb;
using juce::MidiMessage;

namespace
{
std::vector<int> bytesOf (const MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

// Three tracks and twelve live scenes: scene 0 holds a pattern on track 0,
// scene 9 one on track 1; the rest is empty.
Project gridSong()
{
    auto song = test::synthSong (3);
    song.patterns.clear();
    song.clips.clear();
    song.liveSceneNames.clear();
    song.liveSceneSlots.clear();
    song.ensureLiveScenes (12);
    for (auto& row : song.liveSceneSlots)
        row.assign (3, -1);
    auto* first = song.addPattern ("A", 4, 4, 1, 0);
    first->rows[0].notes[0].note = 60;
    song.liveSceneSlots[0][0] = first->id;
    auto* second = song.addPattern ("B", 4, 4, 1, 0);
    song.liveSceneSlots[9][1] = second->id;
    Instrument drums;
    // Any instrument named as the drum machine gets the drum pads.
    drums.kind = InstrumentKind::MidiOut;
    drums.name = "Velmora Drums";
    song.instruments.push_back (drums);
    return song;
}

// A Launchpad plugged in as a stand-in port pair, over a real engine.
struct GridRig : test::TempHomeTest
{
    void plug (const juce::String& name)
    {
        portName = name;
        auto owned = std::make_unique<StandInMidiPorts>();
        ports = owned.get();
        sent = ports->sent;
        ports->ins.add (MidiPortInfo { name, "in" });
        ports->outs.add (MidiPortInfo { "Synth", "synth" }, MidiPortInfo { name, "out" });
        engine = std::make_unique<AudioEngine> (AudioEngine::Role::main);
        engine->setMidiPortSystem (std::move (owned));
        engine->loadProject (gridSong());
        engine->updateMidiInputs();
    }

    LaunchpadController& grid() { return engine->getLaunchpad(); }
    std::vector<MidiMessage> take() { return ports->take ("out"); }

    // A press or release from the grid, then the message thread's turn.
    bool press (const MidiMessage& m, std::vector<LiveNoteEvent>* notes = nullptr)
    {
        engine->handleIncomingMidiFrom ({ true, portName, "in" }, m);
        grid().runQueuedPresses();
        std::vector<LiveNoteEvent> taken;
        engine->takeQueuedLiveNotes (taken);
        if (notes != nullptr)
            *notes = taken;
        return ! taken.empty();
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            grid().timerCallback();
    }

    // The LEDs a model-5 SysEx sets, by LED number.
    static std::map<int, Rgb> ledsOfRgbSysEx (const MidiMessage& m)
    {
        std::map<int, Rgb> leds;
        const auto b = bytesOf (m);
        EXPECT_EQ (std::vector<int> (b.begin(), b.begin() + 7), (std::vector<int> { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x0c, 0x03 }));
        for (size_t i = 7; i + 5 <= b.size() - 1; i += 5)
        {
            EXPECT_EQ (b[i], 0x03);
            leds[b[i + 1]] = { b[i + 2], b[i + 3], b[i + 4] };
        }
        EXPECT_EQ (b.back(), 0xf7);
        return leds;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<AudioEngine> engine;
    StandInMidiPorts* ports = nullptr;
    std::shared_ptr<StandInMidiPorts::SentMessages> sent;
    juce::String portName;
};
} // namespace

TEST (LaunchpadEncoding, LedMessagesByteForByte)
{
    const std::vector<LedChange> changes { { 0, 7, { 255, 0, 0 } }, { 3, -1, { 0, 255, 0 } }, { 8, 0, { 128, 64, 255 } } };
    struct Case
    {
        LaunchpadModel model;
        std::vector<std::vector<int>> expected;
    };
    const std::vector<Case> cases {
        { 1, { { 0x90, 112, 15 }, { 0xb0, 107, 60 }, { 0x90, 8, 1 * 16 + 2 + 12 } } },
        { 2, { { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x0b, 11, 63, 0, 0, 107, 0, 63, 0, 89, 31, 15, 63, 0xf7 } } },
        { 3, { { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x0b, 11, 63, 0, 0, 94, 0, 63, 0, 89, 31, 15, 63, 0xf7 } } },
        { 5, { { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x0c, 0x03, 3, 11, 127, 0, 0, 3, 94, 0, 127, 0, 3, 89, 63, 31, 127, 0xf7 } } },
        { 6, { { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x0e, 0x03, 3, 11, 127, 0, 0, 3, 94, 0, 127, 0, 3, 89, 63, 31, 127, 0xf7 } } },
    };
    for (const auto& c : cases)
    {
        const auto messages = LaunchpadController::frameToMessages (c.model, changes);
        ASSERT_EQ (messages.size(), c.expected.size()) << c.model;
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ (bytesOf (messages[i]), c.expected[i]) << c.model << " message " << i;
    }

    // One SysEx carries at most 24 LEDs.
    EXPECT_EQ (LaunchpadController::frameToMessages (4, std::vector<LedChange> (25)).size(), 2u);
    EXPECT_TRUE (LaunchpadController::frameToMessages (0, changes).empty());
}

TEST (LaunchpadEncoding, OpeningAndClosingMessages)
{
    const auto bytes = [] (const std::vector<MidiMessage>& ms) {
        std::vector<std::vector<int>> all;
        for (const auto& m : ms)
            all.push_back (bytesOf (m));
        return all;
    };
    using V = std::vector<std::vector<int>>;
    EXPECT_EQ (bytes (LaunchpadController::openingMessages (1)), (V { { 0xb0, 0, 0 } }));
    EXPECT_EQ (bytes (LaunchpadController::closingMessages (1)), (V { { 0xb0, 0, 0 } }));
    EXPECT_EQ (bytes (LaunchpadController::openingMessages (2)), (V { { 0xf0, 0, 0x20, 0x29, 2, 0x18, 0x22, 0, 0xf7 } }));
    EXPECT_EQ (bytes (LaunchpadController::openingMessages (3)),
               (V { { 0xf0, 0, 0x20, 0x29, 2, 0x10, 0x21, 1, 0xf7 }, { 0xf0, 0, 0x20, 0x29, 2, 0x10, 0x2c, 3, 0xf7 } }));
    EXPECT_EQ (bytes (LaunchpadController::closingMessages (3)), (V { { 0xf0, 0, 0x20, 0x29, 2, 0x10, 0x2c, 0, 0xf7 } }));
    EXPECT_EQ (bytes (LaunchpadController::openingMessages (4)), (V { { 0xf0, 0, 0x20, 0x29, 2, 0x0d, 0x0e, 1, 0xf7 } }));
    EXPECT_EQ (bytes (LaunchpadController::closingMessages (6)), (V { { 0xf0, 0, 0x20, 0x29, 2, 0x0e, 0x0e, 0, 0xf7 } }));
}

TEST (LaunchpadEncoding, StartUpPicture)
{
    // Corners lie outside every triangle; the red triangle sits right of the middle, below it.
    EXPECT_EQ (LaunchpadController::splashPixel (0, 0), (Rgb { 0, 0, 0 }));
    EXPECT_EQ (LaunchpadController::splashPixel (7, 7), (Rgb { 0, 0, 0 }));
    EXPECT_EQ (LaunchpadController::splashPixel (5, 4), (Rgb { 255, 18, 60 }));
    EXPECT_EQ (LaunchpadController::splashPixel (3, 1), (Rgb { 200, 212, 224 }));
}

TEST_F (GridRig, OpensWithItsModesMessagesDrawsTheSplashThenAFullRedrawInFourTicks)
{
    plug ("Launchpad X LPX MIDI");
    EXPECT_EQ (grid().getModel(), 5);
    EXPECT_TRUE (grid().isRunning());
    const auto opened = take();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (bytesOf (opened[0]), (std::vector<int> { 0xf0, 0, 0x20, 0x29, 2, 0x0c, 0x0e, 1, 0xf7 }));
    EXPECT_TRUE (ports->sentTo ("synth").empty());

    // A second scan changes nothing.
    engine->updateMidiInputs();
    EXPECT_TRUE (take().empty());

    ticks (50); // the start-up picture
    EXPECT_EQ (grid().getSplashTicks(), 0);
    ticks (10);
    take();

    // A change of mode (keys to the drum pads) redraws all 80 LEDs, in 24, 24, 24 and 8.
    engine->setSelectedInstrument (1);
    std::map<int, Rgb> leds;
    for (const auto expected : { 24, 24, 24, 8 })
    {
        ticks (1);
        const auto messages = take();
        ASSERT_EQ (messages.size(), 1u);
        const auto part = ledsOfRgbSysEx (messages[0]);
        EXPECT_EQ ((int) part.size(), expected);
        leds.insert (part.begin(), part.end());
    }
    ticks (1);
    EXPECT_TRUE (take().empty()); // nothing changed
    ASSERT_EQ (leds.size(), 80u);
    EXPECT_EQ (leds[11], (Rgb { 140 * 127 / 255, 22 * 127 / 255, 22 * 127 / 255 })); // the first drum pad
    EXPECT_EQ (leds[81], (Rgb { 0, 0, 0 }));
    EXPECT_EQ (leds[96], (Rgb { 29, 13, 0 }));  // focus button 6 while the clip grid has focus
    EXPECT_EQ (leds[95], (Rgb { 0, 127, 29 })); // focus button 5

    // Keys: Cs stand out.
    engine->setSelectedInstrument (0);
    launchpad::Frame frame {};
    grid().buildFrame (frame);
    EXPECT_EQ (frame[8][0], (Rgb { 130, 50, 160 })); // note 36
    EXPECT_EQ (frame[8][1], (Rgb { 20, 20, 30 }));

    const auto log = [this] {
        engine->flushMidiLog();
        return AudioEngine::midiLogFile().loadFileAsString();
    };
    EXPECT_TRUE (log().contains ("Launchpad output opened: \"Launchpad X LPX MIDI\" as Launchpad X"));
    EXPECT_TRUE (log().contains ("Launchpad out: 24 LEDs in 1 msgs (full redraw), mode 1"));

    // Unplugged: the output goes without a closing message and the timer stops.
    ports->outs.remove (1);
    engine->updateMidiInputs();
    EXPECT_FALSE (grid().isRunning());
    EXPECT_EQ (grid().getModel(), 0);
    EXPECT_TRUE (take().empty());
}

TEST_F (GridRig, TheEngineGoingPutsTheDeviceBackIntoItsOwnMode)
{
    plug ("Launchpad Pro MIDI");
    take();
    engine.reset();
    const auto last = (*sent)["out"];
    ASSERT_EQ (last.size(), 1u);
    EXPECT_EQ (bytesOf (last[0]), (std::vector<int> { 0xf0, 0, 0x20, 0x29, 2, 0x10, 0x2c, 0, 0xf7 }));
}

TEST_F (GridRig, InputDecodingPerModelInKeysAndPadModes)
{
    std::vector<LiveNoteEvent> notes;
    plug ("Launchpad X MIDI");
    // Keys: the bottom-left pad is note 11 and plays 36; rows are a fourth apart.
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 11, (juce::uint8) 90), &notes));
    EXPECT_EQ (notes[0].note, 36);
    EXPECT_EQ (notes[0].kind, 1);
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 11, (juce::uint8) 0), &notes));
    EXPECT_EQ (notes[0].kind, 0);
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 22, (juce::uint8) 90), &notes));
    EXPECT_EQ (notes[0].note, 42);
    // Note 89 is the top button of the right column: no note.
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 89, (juce::uint8) 90)));
    // A note that decodes to nothing is logged and flashes the right column.
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 5, (juce::uint8) 90)));
    ticks (50);
    take();
    ticks (1);
    const auto redraw = take();
    ASSERT_EQ (redraw.size(), 1u);
    EXPECT_EQ (ledsOfRgbSysEx (redraw[0])[89], (Rgb { 127, 69, 0 }));
    launchpad::Frame frame {};
    engine->flushMidiLog();
    EXPECT_TRUE (AudioEngine::midiLogFile().loadFileAsString().contains ("  Launchpad message not understood for Launchpad X"));

    // Pads: a 4 x 4 drum map from 36.
    engine->setSelectedInstrument (1);
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 11, (juce::uint8) 90), &notes));
    EXPECT_EQ (notes[0].note, 36);
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 41, (juce::uint8) 90), &notes));
    EXPECT_EQ (notes[0].note, 48);
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 81, (juce::uint8) 90))); // grid row 0 is outside the map
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 15, (juce::uint8) 90))); // column 4 too
    LaunchpadController::PadMap map;
    ASSERT_TRUE (grid().padMap (map));
    EXPECT_TRUE (map.drum);
    grid().buildFrame (frame);
    EXPECT_EQ (frame[8][0], (Rgb { 140, 22, 22 })); // the first drum colour at 0.55
    EXPECT_EQ (frame[1][0], (Rgb { 0, 0, 0 }));
}

TEST_F (GridRig, FirstGenerationNumberingAndTheStepAdvanceButton)
{
    plug ("Launchpad Mini");
    std::vector<LiveNoteEvent> notes;
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 0x70, (juce::uint8) 127), &notes)); // x 0, y 7
    EXPECT_EQ (notes[0].note, 36);
    ASSERT_TRUE (press (MidiMessage::noteOn (1, 0x01, (juce::uint8) 127), &notes)); // x 1, y 0
    EXPECT_EQ (notes[0].note, 36 + 35 + 1);

    midirec::Settings settings;
    settings.mode = 1;
    engine->setMidiRecordSettings (settings);
    engine->setMidiRecordEnabled (true);
    // 0x78 is x 8, y 7: the bottom side button steps MIDI recording.
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 0x78, (juce::uint8) 127)));
    std::vector<midirec::Event> events;
    engine->drainMidiRecordEvents (events);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, 2);

    // Note 0x09 has column 9: not understood.
    EXPECT_FALSE (press (MidiMessage::noteOn (1, 0x09, (juce::uint8) 127)));
}

TEST_F (GridRig, ClipGridPagingLaunchingAndStopping)
{
    plug ("Launchpad X MIDI");
    auto focusCalls = 0;
    engine->onLaunchpadFocus = [&focusCalls] (AudioEngine::LaunchpadFocus) { ++focusCalls; };
    engine->setPlayMode (1);
    EXPECT_EQ (grid().currentMode(), 2);

    // "Down" twice with 12 scenes: to 8, then no further.
    press (MidiMessage::controllerEvent (1, 92, 127));
    EXPECT_EQ (grid().getSceneOffset(), 8);
    press (MidiMessage::controllerEvent (1, 92, 0));
    press (MidiMessage::controllerEvent (1, 92, 127));
    EXPECT_EQ (grid().getSceneOffset(), 8);
    // Scene 9 (grid row 1), track 1 holds a pattern: launched.
    press (MidiMessage::noteOn (1, 72, (juce::uint8) 100));
    const auto state = engine->liveLaunchState();
    EXPECT_TRUE (state.slots[1].pending || state.slots[1].playingPatternId >= 0);
    EXPECT_TRUE (engine->isPlaying());

    launchpad::Frame frame {};
    grid().buildFrame (frame);
    EXPECT_EQ (frame[0][0], (Rgb { 90, 90, 90 })); // can page up
    EXPECT_EQ (frame[0][1], (Rgb { 0, 0, 0 }));    // cannot page down
    EXPECT_EQ (frame[1][8], (Rgb { 40, 40, 40 }));  // scene 8 exists
    EXPECT_EQ (frame[5][8], (Rgb { 0, 0, 0 }));     // scene 12 does not

    // Scene 12 is past the song: nothing. The stop button stops.
    press (MidiMessage::noteOn (1, 41, (juce::uint8) 100));
    press (MidiMessage::controllerEvent (1, 98, 127));
    EXPECT_FALSE (engine->isPlaying());

    // Focus button 6 hands the grid to pads or keys and tells the window.
    press (MidiMessage::controllerEvent (1, 96, 127));
    EXPECT_EQ (engine->launchpadFocus.load(), (int) AudioEngine::padsOrKeysFocus);
    EXPECT_EQ (focusCalls, 1);
    EXPECT_EQ (grid().currentMode(), 0);
}

TEST_F (GridRig, SamplerPadsLightWhereTheyHoldAudio)
{
    plug ("Launchpad MK2");
    const auto writeWav = [this] (const juce::String& name, int frames) {
        const auto file = scratch().getChildFile (name);
        EXPECT_TRUE (scratch().createDirectory());
        juce::AudioBuffer<float> audio (1, frames);
        audio.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        return file;
    };

    Instrument pads;
    pads.kind = InstrumentKind::Sampler;
    pads.samplerPadLayout = 1; // 4 x 4
    int sampler = -1;
    engine->mutateProject ([&] (Project& p) { sampler = p.addInstrument (pads); });
    ASSERT_GE (sampler, 0);
    // A new sampler comes with its 16-pad factory kit.
    EXPECT_EQ (engine->loadedPadMask (sampler), 0xffffu);
    ASSERT_TRUE (engine->clearPad (sampler, 1));
    ASSERT_TRUE (engine->loadPadSample (sampler, 40, writeWav ("a.wav", 100)));
    EXPECT_EQ (engine->loadedPadMask (sampler), (0xffffu & ~uint64_t { 2 }) | (uint64_t { 1 } << 40));
    EXPECT_EQ (engine->loadedPadMask (99), 0u); // no instrument

    engine->setSelectedInstrument (sampler);
    launchpad::Frame frame {};
    grid().buildFrame (frame);
    EXPECT_EQ (frame[8][0], (Rgb { 0, 90, 140 })); // pad 0, bottom left
    EXPECT_EQ (frame[8][1], (Rgb { 12, 12, 12 }));
    EXPECT_EQ (frame[7][1], (Rgb { 0, 90, 140 })); // pad 5
    EXPECT_EQ (frame[4][0], (Rgb { 0, 0, 0 }));    // outside the 4 x 4 map
    EXPECT_EQ (frame[8][4], (Rgb { 0, 0, 0 }));
}

TEST_F (GridRig, ClipGridCellsShowWhatPlays)
{
    plug ("Launchpad Pro MK3 LPProMK3 MIDI");
    engine->prepare (48000.0, 512);
    ASSERT_TRUE (engine->launchClip (0, 0));
    test::renderPeak (*engine, 8);
    ASSERT_EQ (engine->getPlayMode(), 1);
    ASSERT_GE (engine->liveLaunchState().slots[0].playingPatternId, 0);

    launchpad::Frame frame {};
    grid().buildFrame (frame);
    EXPECT_EQ (frame[1][0], (Rgb { 255, 255, 255 })); // the playing cell
    EXPECT_EQ (frame[1][1], (Rgb { 0, 0, 0 }));       // empty cell
    EXPECT_EQ (frame[0][7], (Rgb { 255, 20, 20 }));   // stop, with a clip playing
    EXPECT_EQ (frame[0][4], (Rgb { 0, 255, 60 }));    // the clip grid has focus
    EXPECT_EQ (frame[0][3], (Rgb { 0, 0, 0 }));       // three tracks: no paging right

    // Scene 9 on the second page: a clip that does not play, dimmed.
    press (MidiMessage::controllerEvent (1, 92, 127));
    grid().buildFrame (frame);
    const auto dim = frame[2][1];
    EXPECT_GT (dim.r + dim.g + dim.b, 0);
    EXPECT_LE (std::max ({ dim.r, dim.g, dim.b }), (int) (255 * 0.35));
    EXPECT_EQ (frame[1][0], (Rgb { 0, 0, 0 })); // scene 8 is empty
}
