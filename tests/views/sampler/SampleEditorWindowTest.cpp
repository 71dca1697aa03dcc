// The sample editor's real window, shown by vtool on an X server of the
// test's own (so no other test's window covers it), clicked and typed at with
// xdotool, looked at with ImageMagick and closed the way a window manager asks.
#include "tests/support/Polling.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XlibCalls.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
juce::String runTool (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return out;
}

class SampleEditorWindow : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        for (const auto* tool : { "Xvfb", "xdotool", "import", "sox" })
            if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
                GTEST_SKIP() << "needs Xvfb, xdotool, ImageMagick and sox";
        ASSERT_TRUE (x.ok());

        // A display number nobody uses.
        for (int n = 140 + (int) (juce::Time::getMillisecondCounter() % 50); n < 400 && display.isEmpty(); ++n)
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() && ! juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
                display = ":" + juce::String (n);
        ASSERT_TRUE (server.start (juce::StringArray { "Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, 0));
        test::waitUntil ([this] { return (connection = x.openDisplay (display.toRawUTF8())) != nullptr; }, test::kPatientMs, 50);
        ASSERT_NE (connection, nullptr);
        // JUCE only takes the protocols the server already knows, as it would
        // from a window manager.
        for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            x.internAtom (connection, name, False);
        x.sync (connection, False);
    }

    void TearDown() override
    {
        if (editor.isRunning())
            editor.kill();
        if (connection != nullptr)
            x.closeDisplay (connection);
        if (server.isRunning())
            server.kill();
    }

    juce::StringArray onDisplay (juce::StringArray command) const
    {
        command.insert (0, "DISPLAY=" + display);
        command.insert (0, "env");
        return command;
    }

    juce::String xdotool (const juce::StringArray& args) const
    {
        auto command = args;
        command.insert (0, "xdotool");
        return runTool (onDisplay (command));
    }

    void askToClose (unsigned long window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x.internAtom (connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) x.internAtom (connection, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        x.sendEvent (connection, window, False, NoEventMask, &event);
        x.sync (connection, False);
    }

    test::XlibCalls x;
    juce::String display;
    juce::ChildProcess server, editor;
    Display* connection = nullptr;
};

TEST_F (SampleEditorWindow, ClickDragTypeAndClose)
{
    const auto dir = scratch();
    dir.createDirectory();
    const auto audio = dir.getChildFile ("hits.wav");
    runTool ({ "sox", "-n", "-r", "44100", "-c", "2", audio.getFullPathName(), "synth", "0.1", "pinknoise", "fade", "0", "0.1",
               "0.09", "pad", "0", "0.4", "repeat", "3", "vol", "0.5" });
    juce::String out;
    test::runVtool ({ "demo", dir.getFullPathName() });
    const auto song = dir.getChildFile ("song.velmora");
    test::runVtool ({ "sample-instrument", dir.getChildFile ("Neon Pulse (Demo).velmora").getFullPathName(), audio.getFullPathName(),
                      song.getFullPathName() },
                    &out);
    const auto instrument = (int) juce::JSON::parse (out)["instrument"];

    ASSERT_TRUE (editor.start (onDisplay ({ VELMORA_VTOOL_PATH, "window", "sample-editor", song.getFullPathName(), "--instrument",
                                            juce::String (instrument) })));
    // JUCE makes the window anew for the native title bar: wait until the id
    // holds, and until JUCE has painted it (a click before then would land on
    // nothing).
    juce::String window, last;
    test::waitUntil ([&] {
        const auto found = xdotool ({ "search", "--onlyvisible", "--name", "Velmora Sample Editor" }).trim().upToFirstOccurrenceOf ("\n", false, false);
        if (found.isNotEmpty() && found == last)
            window = found;
        last = found;
        return window.isNotEmpty();
    }, test::kPatientMs, 200);
    ASSERT_TRUE (window.isNotEmpty());
    const auto face = dir.getChildFile ("face.png");
    EXPECT_TRUE (test::waitUntil ([&] {
        face.deleteFile();
        runTool (onDisplay ({ "import", "-window", window, face.getFullPathName() }));
        const auto image = juce::ImageFileFormat::loadFrom (face);
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                    return true;
        return false;
    }, test::kPatientMs, 100)) << "the editor was never painted";
    const auto geometry = xdotool ({ "getwindowgeometry", window });
    EXPECT_TRUE (geometry.contains ("940x520")) << geometry;

    // Normalize, then select 0.25 s .. 0.75 s of the 2 s sample and delete it.
    // Each xdotool run has reached the server when it exits, and the editor
    // takes the events in the order they came, each at once: no step waits
    // for the one before.
    const auto canvasX = [] (double seconds) { return juce::String (juce::roundToInt (10 + 920.0 * seconds / 2.0)); };
    xdotool ({ "mousemove", "--window", window, "360", "55", "click", "1" });
    xdotool ({ "mousemove", "--window", window, canvasX (0.25), "250", "mousedown", "1" });
    xdotool ({ "mousemove", "--window", window, canvasX (0.5), "250" });
    xdotool ({ "mousemove", "--window", window, canvasX (0.75), "250", "mouseup", "1" });
    xdotool ({ "key", "--window", window, "Delete" });

    const auto shot = dir.getChildFile ("window.png");
    runTool (onDisplay ({ "import", "-window", "root", shot.getFullPathName() }));
    EXPECT_TRUE (shot.existsAsFile());

    xdotool ({ "key", "--window", window, "ctrl+z" });
    askToClose ((unsigned long) window.getLargeIntValue());
    // Its few lines of output fit the pipe, so the editor can finish before
    // they are read; reading first would wait on it without a deadline.
    const auto closed = editor.waitForProcessToFinish (test::kPatientMs);
    if (! closed)
        editor.kill();
    ASSERT_TRUE (closed) << "the editor never closed";
    const auto printed = editor.readAllProcessOutput();
    EXPECT_EQ (editor.getExitCode(), 0u);
    // A debug build of JUCE greets on standard error, which may come first.
    const auto result = juce::JSON::parse (printed.fromFirstOccurrenceOf ("{", true, false));
    EXPECT_EQ (result["title"].toString(), "Velmora Sample Editor") << printed;
    EXPECT_EQ ((int) result["undo_depth"], 1);
    EXPECT_EQ ((int) result["redo_depth"], 1);
    EXPECT_EQ (result["status"].toString(), "Undo  |  Saved to project copy");
}
} // namespace
} // namespace velmora
