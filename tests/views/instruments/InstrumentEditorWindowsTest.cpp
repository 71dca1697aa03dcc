/*
 * Drives the real arp/gate and SoundFont editor windows and compares what the engine, the
 * callbacks and a screenshot each report. The fixture starts JUCE's GUI, then an engine with two
 * instruments; each window test waits until its window has a native peer, because the X window id
 * comes from it. The external tools act through the X server while the test thread is blocked, so
 * each action is followed by a spell of message pumping before its effect is checked. The vtool
 * test stays outside the fixture and judges saved-song commands by exit code, JSON and image size.
 */
#include "ui/XErrorHandlers.h"
#include "views/instruments/ArpGatePanel.h"
#include "views/instruments/Sf2Editor.h"

#include "ui/SkinManager.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

// The arpeggiator and gate window and the SoundFont editor on a real X server, clicked with xdotool
// and looked at with ImageMagick's import as a user would; and the vtool
// commands over a saved song.
namespace
{
// Looks in /usr/bin alone, so a tool installed elsewhere on the path counts as absent and the
// tests skip. DISPLAY need only be non-empty; no connection is tried here.
bool haveTools()
{
    for (const auto* tool : { "xdotool", "import" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Blocks the message thread until the tool ends, so window events it causes are handled by the
// next pumpUntil. A tool that cannot start gives an empty string and exit codes are dropped;
// callers must check the effect instead.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Output is drained before the wait, since a child that fills its pipe would otherwise block
    // and never finish.
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out;
}

// Runs the message loop in 20 ms slices. The condition is tested before the deadline, so a state
// reached in the last slice still counts. With a condition that stays false it serves as a plain
// delay, and the callers then ignore the result.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

class InstrumentEditorWindows : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // The skip comes before anything is built, so TearDown then resets two null pointers,
        // which is harmless.
        if (! haveTools())
            GTEST_SKIP() << "needs an X display, xdotool and import";
        ui::installXErrorHandlers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        engine = std::make_unique<AudioEngine>();
        auto song = test::synthSong (1);
        // The second instrument is a copy of the first with another name, so after a switch the
        // subtitle's SECOND and the index in the notes tell them apart.
        song.instruments.push_back (song.instruments.front());
        song.instruments.back().name = "Second";
        engine->loadProject (song);
    }

    void TearDown() override
    {
        // The engine goes first, while JUCE's message manager still exists; the member order below
        // gives the same sequence.
        engine.reset();
        gui.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST_F (InstrumentEditorWindows, ClicksOnThePresetBarAndHoldMovingToAnotherInstrument)
{
    bool closed = false;
    int changes = 0;
    ArpGateWindow window (*engine, 0, [&] { ++changes; }, [&] { closed = true; });
    auto* panel = window.getPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    EXPECT_EQ (window.getName(), "Velmora Arp + Gate");
    EXPECT_EQ (window.getInstrumentIndex(), 0);
    // A fixed 300 ms for painting: a showing window with a peer may not have drawn its content
    // yet, and the screenshot would catch that.
    pumpUntil ([] { return false; }, 300);

    // The native handle as a decimal number is the X window id that both import and xdotool
    // accept.
    const auto windowId = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    // Tools and screenshot count pixels from the window's corner, the panel from its own, so this
    // offset is added to each panel point.
    const auto origin = panel->getScreenPosition() - window.getScreenPosition();
    const auto shot = scratch().getChildFile ("arpgate.png");
    scratch().createDirectory();
    runTool ({ "import", "-window", windowId, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    // Samples the panel's bottom strip, 3 pixels above its lower edge. The tolerance of 6 accepts
    // red 15 to 27 around 0x15 (21) and blue 22 to 34 around 0x1c (28).
    const auto footer = image.getPixelAt (origin.x + 5, origin.y + panel->getHeight() - 3);
    EXPECT_NEAR (footer.getRed(), 0x15, 6);
    EXPECT_NEAR (footer.getBlue(), 0x1c, 6);

    // The bar's right arrow steps from "Off" to the next factory entry.
    const auto bar = panel->presetBar().getBounds();
    const auto arrow = juce::Point<int> (bar.getRight() - 10, bar.getCentreY()) + origin;
    runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (arrow.x), juce::String (arrow.y) });
    // Lets the pointer move be handled before the click follows it.
    pumpUntil ([] { return false; }, 100);
    runTool ({ "xdotool", "click", "1" });
    EXPECT_TRUE (pumpUntil ([&] { return engine->instrumentArpGate (0) == arpGateFactoryPresets()[1].settings; }, 5000));
    EXPECT_EQ (changes, 1);

    // HOLD moves the chord: note-offs to the old instrument, note-ons to the new.
    std::vector<LiveNoteEvent> notes;
    // Throws away whatever is queued so far, so that the count below starts with the Hold button.
    engine->takeQueuedLiveNotes (notes);
    notes.clear();
    panel->holdButton().setToggleState (true, juce::sendNotificationSync);
    window.setInstrument (1);
    engine->takeQueuedLiveNotes (notes);
    // Three chord notes make nine events: three on and three off for instrument 0, then three on
    // for instrument 1 with voice tags 0, 1 and 2. The old chord must be fully released before the
    // new one starts.
    ASSERT_EQ (notes.size(), 9u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE (notes[i].kind == 1 && notes[i].instrument == 0);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_TRUE (notes[i].kind == 0 && notes[i].instrument == 0);
    for (size_t i = 6; i < 9; ++i)
        EXPECT_TRUE (notes[i].kind == 1 && notes[i].instrument == 1 && notes[i].voiceTag == (int) i - 6);
    EXPECT_TRUE (panel->holdButton().getToggleState());
    EXPECT_EQ (window.getInstrumentIndex(), 1);
    EXPECT_EQ (panel->getSubtitle(), "ARP + GATE   //   IN 01  SECOND");

    // A computer key held on the real keyboard plays until it is let go.
    panel->holdButton().setToggleState (false, juce::sendNotificationSync);
    const auto middle = juce::Point<int> (20, 20) + origin;
    runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (middle.x), juce::String (middle.y) });
    // The click gives the panel keyboard focus. The wait's result is not checked, as a missing
    // focus shows up in the key press assertion below.
    runTool ({ "xdotool", "click", "1" });
    pumpUntil ([&] { return panel->hasKeyboardFocus (true); }, 3000);
    engine->takeQueuedLiveNotes (notes);
    notes.clear();
    runTool ({ "xdotool", "keydown", "z" });
    ASSERT_TRUE (pumpUntil ([&] { return ! panel->getHeldKeys().empty(); }, 5000)) << "the key press did not arrive";
    // The key stays down for 200 ms, so a timer that wrongly dropped held keys would have time to
    // do so.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (panel->getHeldKeys().size(), 1u) << "the timer keeps a key that is still down";
    runTool ({ "xdotool", "keyup", "z" });
    EXPECT_TRUE (pumpUntil ([&] { return panel->getHeldKeys().empty(); }, 5000));
    engine->takeQueuedLiveNotes (notes);
    // One press gives exactly one note-on and one note-off. Both carry the same voice tag, which
    // ties the release to its own voice.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].kind == 1 && notes[0].note == 48 && notes[0].instrument == 1);
    EXPECT_TRUE (notes[1].kind == 0 && notes[1].note == 48 && notes[1].voiceTag == notes[0].voiceTag);

    window.closeButtonPressed();
    EXPECT_TRUE (closed);
}

TEST (ArpGateVtool, DescribesAndPaintsTheSongsInstrument)
{
    test::ScopedTempHome home;
    auto song = test::synthSong (1);
    song.instruments.front().name = "Lead";
    // Only the settings of entry 9 go into the song, so the name TRANCE GATE printed below has to
    // be found from them.
    song.instruments.front().arpGate = arpGateFactoryPresets()[9].settings;
    const auto file = home.home().getChildFile ("arp.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, file));

    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "arpgate", file.getFullPathName(), "0" }, &out, &err), 0) << err;
    auto json = juce::JSON::parse (out);
    EXPECT_EQ (json["subtitle"].toString(), "ARP + GATE   //   IN 00  LEAD");
    EXPECT_EQ (json["presetBar"].toString(), "TRANCE GATE");
    EXPECT_EQ (json["presets"].size(), 18);
    EXPECT_EQ (json["rows"][0].toString(), "G4") << "the highest note first";

    ASSERT_EQ (test::runVtool ({ "arpgate", file.getFullPathName(), "0", "--preset", "3" }, &out, &err), 0) << err;
    json = juce::JSON::parse (out);
    EXPECT_EQ (json["presetBar"].toString(), "UP-DOWN 1/8");
    EXPECT_EQ (json["rows"].size(), 6);

    // Three refusals: instrument 4 in a song with one, preset 18 where 18 presets end at index 17,
    // and a snapshot without the --instrument option that the good call below passes. Each must
    // also end its message with a newline.
    for (const auto& bad : { juce::StringArray { "arpgate", file.getFullPathName(), "4" },
                             juce::StringArray { "arpgate", file.getFullPathName(), "0", "--preset", "18" },
                             juce::StringArray { "snapshot", "arpgate", file.getFullPathName(), "x.png" } })
    {
        EXPECT_NE (test::runVtool (bad, &out, &err), 0) << bad.joinIntoString (" ");
        EXPECT_TRUE (err.endsWith ("\n"));
    }

    const auto png = home.home().getChildFile ("arp.png");
    ASSERT_EQ (test::runVtool ({ "snapshot", "arpgate", file.getFullPathName(), png.getFullPathName(), "--instrument", "0",
                                 "--size", "700x600" },
                               &out, &err),
               0)
        << err;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 700);
    EXPECT_EQ (image.getHeight(), 600);
}

TEST_F (InstrumentEditorWindows, Sf2EditorWindowShowsTheBankAndClicksAPreset)
{
    const juce::File bank ("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (! bank.existsAsFile())
        GTEST_SKIP() << "needs Debian's timgm6mb-soundfont";
    juce::String error;
    const int sf = engine->addSoundFontInstrument (bank, &error);
    ASSERT_GE (sf, 0) << error;

    SkinManager skins ({});
    bool closed = false;
    int changes = 0;
    Sf2EditorWindow window (*engine, skins, sf, [&] { ++changes; }, {}, [&] { closed = true; });
    auto* editor = window.getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    EXPECT_EQ (window.getName(), "Velmora SF2 Editor");
    EXPECT_EQ (editor->getWidth(), 1060);
    EXPECT_EQ (editor->getHeight(), 656);
    pumpUntil ([] { return false; }, 300);

    // Clicking the third preset row picks that preset in the engine.
    const auto windowId = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    const auto origin = editor->getScreenPosition() - window.getScreenPosition();
    auto& list = editor->presetListBox();
    // Adds up three offsets: the row inside the list (true counts from the list's own corner,
    // scrolling included), the list inside the editor, and the editor inside the window. Row 2
    // equals preset 2 because no search filter is set.
    const auto row = list.getRowPosition (2, true).getCentre() + list.getBoundsInParent().getPosition() + origin;
    runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (row.x), juce::String (row.y) });
    pumpUntil ([] { return false; }, 100);
    runTool ({ "xdotool", "click", "1" });
    EXPECT_TRUE (pumpUntil ([&] { return editor->getPresetIndex() == 2; }, 5000));
    int program = -1;
    engine->readProject ([&] (const Project& p) { program = p.instruments[(size_t) sf].programIndex; });
    EXPECT_EQ (program, 2);
    EXPECT_EQ (changes, 1);

    const auto shot = scratch().getChildFile ("sf2.png");
    scratch().createDirectory();
    runTool ({ "import", "-window", windowId, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    const auto keys = editor->keymapCanvas().getBoundsInParent();
    // Eight pixels above the canvas's lower edge lies below the ends of the black keys, so the
    // sample hits a white one.
    EXPECT_GT (image.getPixelAt (origin.x + keys.getX() + 12, origin.y + keys.getBottom() - 8).getBrightness(), 0.6f)
        << "the piano's white keys are on screen";

    // Instrument 0 is a synthesiser, so the open editor must fall back to its empty state and not
    // keep the old bank's text.
    window.setInstrument (0);
    EXPECT_EQ (editor->infoText(), "No SF2 loaded");
    window.closeButtonPressed();
    EXPECT_TRUE (closed);
    EXPECT_FALSE (window.isVisible());
}
