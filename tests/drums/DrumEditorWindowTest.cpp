/*
 * Opens the drum machine's editor in a real X window, sends it mouse and key events with xdotool
 * and checks how the editor reacts, partly from a screenshot taken with import. The tools are
 * separate processes, while the window lives on the test's own thread, so between steps pumpUntil
 * must run the message loop for events and repaints to get through. Positions are given in editor
 * coordinates and shifted by the editor's offset inside its window. Without a display or the tools
 * the test is skipped.
 */
#include "drums/VelmoraDrumsEditor.h"
#include "engine/AudioEngine.h"
#include "engine/InstrumentRuntime.h"
#include "instruments/PluginHost.h"
#include "instruments/ProcessorPluginInstance.h"
#include "ui/XErrorHandlers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

// The drum machine's window as the engine opens it for an instrument, on a
// real X server, clicked and typed at with xdotool and looked at with import.
namespace
{
// Looks only in /usr/bin, so a tool installed elsewhere counts as absent. An empty DISPLAY counts
// as no display.
bool haveTools()
{
    for (const auto* tool : { "xdotool", "import" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Reads the output to its end before waiting, so a tool cannot block on a full pipe. Neither a
// failed start nor the exit status is reported; the caller notices by the missing effect.
void runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (process.start (command, juce::ChildProcess::wantStdOut))
    {
        process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
    }
}

// Runs the message loop in slices of 20 ms until done() holds; sleeping instead would keep the
// window from handling events. The condition is tested first, so one that already holds returns at
// once. With a condition that is always false it serves as a plain delay, and its result is then
// ignored.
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
} // namespace

class DrumEditorWindow : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, leaving gui and engine null. TearDown still runs,
        // hence its null check.
        if (! haveTools())
            GTEST_SKIP() << "needs an X display, xdotool and import";
        velmora::ui::installXErrorHandlers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        engine = std::make_unique<velmora::AudioEngine>();
    }

    void TearDown() override
    {
        // Editor windows are closed while their plugins still exist; then the engine goes, and
        // JUCE's GUI last, as windows and engine may need it until then.
        if (engine != nullptr && engine->getPluginHost() != nullptr)
            engine->getPluginHost()->closeAllPluginEditors();
        engine.reset();
        gui.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<velmora::AudioEngine> engine;
};

TEST_F (DrumEditorWindow, SpeakerButtonOpensTheCardThatEscapeCloses)
{
    juce::String error;
    const int index = engine->addVstInstrument ("velmora.bundled.VDrB", error);
    ASSERT_GE (index, 0) << error;
    juce::AudioProcessor* instance = nullptr;
    engine->withInstrumentRuntime (index, [&] (velmora::Instrument*, velmora::InstrumentRuntime* r) { instance = r->plugin.get(); });
    ASSERT_NE (instance, nullptr);
    engine->openInstrumentEditor (index);

    velmora::PluginEditorWindow* window = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        window = engine->getPluginHost()->getEditorWindow (instance);
        return window != nullptr && window->isShowing();
    }));
    // The engine's wrapper forwards to the drum machine's own editor, its child.
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    auto* editor = content->getNumChildComponents() > 0 ? dynamic_cast<VelmoraDrumsEditor*> (content->getChildComponent (0)) : nullptr;
    ASSERT_NE (editor, nullptr) << "the engine shows the drum machine's own editor";
    // On X11 the native handle is the window's identifier, which xdotool and import accept as a
    // decimal number.
    const auto windowId = juce::String ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    // The editor does not have to start at the window's corner, so this offset is added to each
    // click and to each pixel looked up in the screenshot.
    const auto origin = editor->getScreenPosition() - window->getScreenPosition();
    ASSERT_EQ (editor->getWidth(), 1120);
    pumpUntil ([] { return false; }, 300);

    // The pause lets the window see the pointer arrive before the button goes down; the click
    // itself carries no position and lands wherever the pointer is.
    const auto click = [&] (juce::Point<int> at) {
        const auto p = at + origin;
        runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (p.x), juce::String (p.y) });
        pumpUntil ([] { return false; }, 100);
        runTool ({ "xdotool", "click", "1" });
    };

    auto& panel = editor->getSpeaker().panel;
    // getBounds is relative to the button's parent, so its centre is an editor coordinate only
    // while the button is a direct child of the editor.
    click (editor->getSpeaker().button.getBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return panel.isVisible(); }, 5000)) << "the speaker button did not open the card";

    const auto shot = scratch().getChildFile ("speaker.png");
    scratch().createDirectory();
    // Gives the card time to be painted, since it can be visible as a component before its pixels
    // reach the screen.
    pumpUntil ([] { return false; }, 200);
    runTool ({ "import", "-window", windowId, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    // The overlay darkens the window's corner; the card is the lighter panel colour.
    const auto corner = image.getPixelAt (origin.x + 5, origin.y + 300);
    // x = 560 is the middle of the 1120 px wide editor, and y = 188 is a point on the card.
    const auto card = image.getPixelAt (origin.x + 560, origin.y + 180 + 8);
    EXPECT_LT (corner.getBrightness(), card.getBrightness());

    runTool ({ "xdotool", "key", "--window", windowId, "Escape" });
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.isVisible(); }, 5000)) << "Escape did not close the card";

    // A click high on pad 2 selects it.
    click (veldrum::padBounds (1).getPosition() + juce::Point<int> (43, 10));
    // Pads count from 0 in the code, so pad 2 is index 1. The click at (43, 10) is in the middle
    // of its 86 px width and well above the mute and solo strip, which would not select it.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getShownPad() == 1; }, 5000)) << "the click did not select pad 2";
}
