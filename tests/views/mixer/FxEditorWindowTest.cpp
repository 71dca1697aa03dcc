/*
 * The test runs an engine with a one-track song, adds a built-in effect as an insert and waits for
 * its editor window to appear on the X server. It then checks a screenshot and sends a mouse click
 * through external programs. Window events are handled only while the message loop is pumped, so
 * waits go through pumpUntil and not through sleeping. Editors must be closed before the engine
 * goes, and the engine before JUCE.
 */
#include "ui/XErrorHandlers.h"
#include "views/mixer/NativeFxEditor.h"

#include "engine/AudioEngine.h"
#include "engine/InsertNode.h"
#include "instruments/PluginHost.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

// A built-in effect's editor in the window the engine opens for an insert, on
// a real X server, looked at with ImageMagick's import and clicked with
// xdotool as a user would.
namespace
{
bool haveTools()
{
    // The tools are looked for in /usr/bin and nowhere else; a copy elsewhere on the path still
    // skips the test.
    for (const auto* tool : { "xdotool", "import" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Returns what the command printed, or an empty string when it could not be started.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Reading comes before waiting: it drains the pipe until the command ends, so a long output
    // cannot block it. The message loop stands still meanwhile.
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out;
}

// Runs the message loop in slices of 20 ms until the condition holds. The condition is tested
// first, so one that already holds returns without pumping, and one that is never true makes a
// plain timed wait.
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

class FxEditorWindow : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // Skipping here returns before anything is built and leaves out the test body, but
        // TearDown still runs, which is why it checks for a null engine.
        if (! haveTools())
            GTEST_SKIP() << "needs an X display, xdotool and import";
        ui::installXErrorHandlers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        engine = std::make_unique<AudioEngine>();
        engine->loadProject (test::synthSong (1));
    }

    void TearDown() override
    {
        // An editor must not outlive its processor, so the windows close while the engine still
        // holds the inserts.
        if (engine != nullptr && engine->getPluginHost() != nullptr)
            engine->getPluginHost()->closeAllPluginEditors();
        // The engine goes while JUCE's message manager still exists.
        engine.reset();
        gui.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST_F (FxEditorWindow, InsertOpensTheEffectsOwnEditorThatAnswersClicks)
{
    juce::String error;
    // A negative slot means the insert was refused and the reason is in the error string.
    const auto slot = engine->addInsert (0, "velmora.fx.gate", error);
    ASSERT_GE (slot, 0) << error;
    engine->openInsertEditor (0, slot);

    auto* host = engine->getPluginHost();
    ASSERT_NE (host, nullptr);
    PluginEditorWindow* window = nullptr;
    juce::AudioProcessor* processor = nullptr;
    // The pointer is carried out of the visit and is not owned here; it serves as the key for
    // finding the window.
    engine->visitInsert (0, slot, [&] (const InsertNode& node) { processor = node.processor.get(); });
    ASSERT_NE (processor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] {
        // Asked again on each round, because the window may not exist yet or may not be showing.
        window = host->getEditorWindow (processor);
        return window != nullptr && window->isShowing();
    }));

    auto* editor = window->getContentComponent();
    ASSERT_NE (editor, nullptr);
    // The description is empty for an editor of another kind, so having a value proves which
    // editor was opened.
    const auto contents = fx::describeNativeFxEditor (*editor);
    ASSERT_TRUE (contents.has_value()) << "the engine shows the effect's own editor, not the generic one";
    EXPECT_EQ (contents->display, "GateDisp");
    EXPECT_EQ (editor->getWidth(), contents->width);
    EXPECT_EQ (editor->getHeight(), contents->height);

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // On X11 the native handle is the window's id, passed on in decimal to both tools.
    const auto windowId = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    // A plain wait of 300 ms that lets the window paint before it is captured.
    pumpUntil ([] { return false; }, 300);

    // What the screen shows: the header's gradient at the top, the footer's
    // dark strip at the bottom.
    const auto shot = scratch().getChildFile ("gate.png");
    scratch().createDirectory();
    runTool ({ "import", "-window", windowId, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    // The screenshot covers the whole window, so the editor's offset within it is added to each
    // probed point and to the click position.
    const auto origin = editor->getScreenPosition() - window->getScreenPosition();
    const auto at = [&] (int x, int y) { return image.getPixelAt (origin.x + x, origin.y + y); };
    const auto footer = at (20, contents->height - 5);
    // The tolerance of 6 accepts red from 15 to 27 around 0x15, which is 21.
    EXPECT_NEAR (footer.getRed(), 0x15, 6);
    EXPECT_NEAR (footer.getBlue(), 0x1c, 6);
    EXPECT_GT (at (20, 3).getRed(), footer.getRed() + 10) << "the header is lighter than the footer";

    // Clicking B on screen selects the B slot.
    auto* buttonB = dynamic_cast<juce::Button*> ([&]() -> juce::Component* {
        // Looks among direct children, so the button's bounds are in the editor's coordinates and
        // need just the one offset.
        for (auto* c : editor->getChildren())
            if (c->getComponentID() == "B")
                return c;
        return nullptr;
    }());
    ASSERT_NE (buttonB, nullptr);
    const auto centre = buttonB->getBounds().getCentre() + origin;
    runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (centre.x), juce::String (centre.y) });
    // Lets the program handle the pointer's arrival before the button goes down.
    pumpUntil ([] { return false; }, 100);
    // The click carries no position: it lands where the pointer was moved.
    runTool ({ "xdotool", "click", "1" });
    EXPECT_TRUE (pumpUntil ([&] { return buttonB->getToggleState(); }, 5000)) << "B was not selected by the click";
}
