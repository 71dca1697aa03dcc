// The real program under the test's X server, driven as a user would: found
// and measured with xdotool and xwininfo, typed at with xdotool, looked at
// with ImageMagick's import, and closed the way a window manager asks.
#include "document/DemoProject.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/XlibCalls.h"

#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>

using namespace velmora;

namespace
{
bool haveTools()
{
    for (const auto* tool : { "xdotool", "xwininfo", "import" })
        if (juce::File ("/usr/bin").getChildFile (tool).existsAsFile() == false)
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

juce::String runTool (const juce::StringArray& command, int timeoutMs = 10000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return out;
}

test::XlibCalls& xlib()
{
    static test::XlibCalls library;
    return library;
}

// Set by the tests' X error handler. Xlib's own handler would end the test
// program when a window id went stale because JUCE made the window anew.
bool xRequestFailed = false;

int noteXError (Display*, XErrorEvent*)
{
    xRequestFailed = true;
    return 0;
}

// What a window manager sends when the user clicks the close button; false
// when the window is no longer there to receive it.
bool askToClose (Display* display, unsigned long window)
{
    xRequestFailed = false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = xlib().internAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) xlib().internAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = xlib().sendEvent (display, window, False, NoEventMask, &event) != 0;
    xlib().sync (display, False);
    return sent && ! xRequestFailed;
}

class ProgramWindow : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (! haveTools())
            GTEST_SKIP() << "needs a display, xdotool, xwininfo and ImageMagick";
        // JUCE only takes the window-manager protocols that the server already
        // knows; a bare server learns them here, as from a window manager, and
        // keeps them while this connection stays open.
        ASSERT_TRUE (xlib().ok());
        // A server busy with other tests' connections may refuse one for a
        // moment; it is asked again until the deadline.
        ASSERT_TRUE (test::waitUntil ([this] { return (display = xlib().openDisplay (nullptr)) != nullptr; }));
        previousErrorHandler = xlib().setErrorHandler (noteXError);
        for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            xlib().internAtom (display, name, False);
        xlib().sync (display, False);
    }

    void TearDown() override
    {
        if (program.isRunning())
            program.kill();
        stopPrivateJackServer();
        for (const auto& [name, value] : savedEnvironment)
        {
            if (value)
                setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                unsetenv (name.toRawUTF8());
        }
        if (display != nullptr)
            xlib().closeDisplay (display);
        if (xlib().ok())
            xlib().setErrorHandler (previousErrorHandler);
    }

    // Starts the program and waits for its window; returns the window id.
    // JUCE makes the window anew when it switches to the native title bar,
    // so the id counts once it stays the same for a while.
    unsigned long start (const juce::StringArray& command = { VELMORA_APP_PATH }, const juce::String& title = "Velmora Studio")
    {
        EXPECT_TRUE (program.start (command, 0));
        return waitForWindow (title);
    }

    unsigned long waitForWindow (const juce::String& title)
    {
        juce::String last, found;
        const bool steady = test::waitUntil (
            [&] {
                found = runTool ({ "xdotool", "search", "--onlyvisible", "--name", title })
                            .trim()
                            .upToFirstOccurrenceOf ("\n", false, false);
                const bool same = found.isNotEmpty() && found == last;
                last = found;
                return same;
            },
            test::kPatientMs, 300);
        if (! steady)
        {
            ADD_FAILURE() << "no window appeared";
            return 0;
        }
        return (unsigned long) found.getLargeIntValue();
    }

    // xwininfo's report on the window, once it has the given size: a loaded
    // machine can show the window mapped before JUCE has given it its size.
    // A window JUCE has made anew since (for its native title bar) is looked
    // up again by its title, and `window` follows.
    juce::String windowInfoOnceSized (unsigned long& window, int width, int height,
                                      const juce::String& title = "Velmora Studio")
    {
        juce::String info;
        test::waitUntil (
            [&] {
                info = runTool ({ "xwininfo", "-id", juce::String ((juce::int64) window) });
                if (info.trim().isEmpty())
                    if (const auto now = waitForWindow (title); now != 0)
                        window = now;
                return info.contains ("Width: " + juce::String (width)) && info.contains ("Height: " + juce::String (height));
            },
            test::kPatientMs, 250);
        return info;
    }

    // Where a dialog's content of the given size starts in its window, once
    // the window has at least that size (nullopt if it never does). Without a
    // window manager JUCE draws the frame itself: the content sits at the
    // bottom, centred. The window can be mapped before it has its size.
    std::optional<juce::Point<int>> dialogContentOrigin (const juce::String& window, int width, int height)
    {
        juce::String info;
        const auto number = [&info] (const char* label) {
            return info.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
        };
        if (! test::waitUntil (
                [&] {
                    info = runTool ({ "xwininfo", "-id", window });
                    return number ("Width:") >= width && number ("Height:") >= height;
                },
                test::kPatientMs, 250))
            return std::nullopt;
        const auto side = (number ("Width:") - width) / 2;
        return juce::Point<int> { side, number ("Height:") - height - side };
    }

    // The colour at `offset` from the window's top-left corner, once it is
    // the one wanted (or the last one seen when the deadline passes first):
    // a window is mapped before JUCE has painted it, and a repaint follows a
    // key press by however long the machine takes.
    juce::Colour pixelOnceItShows (unsigned long window, juce::Point<int> offset, juce::Colour wanted)
    {
        return pixelOnceItShows (window, offset, [wanted] (juce::Colour c) { return c == wanted; });
    }

    juce::Colour pixelOnceItShows (unsigned long window, juce::Point<int> offset, const std::function<bool (juce::Colour)>& isWanted)
    {
        juce::Colour seen;
        test::waitUntil (
            [&] {
                juce::Point<int> origin;
                const auto image = screenshot (window, origin);
                if (! image.isValid())
                    return false;
                seen = image.getPixelAt (origin.x + offset.x, origin.y + offset.y);
                return isWanted (seen);
            },
            test::kPatientMs, 250);
        return seen;
    }

    // The screen, and where the window's top-left corner is on it (a window
    // wider than the screen starts left of it).
    juce::Image screenshot (unsigned long window, juce::Point<int>& origin)
    {
        const auto info = runTool ({ "xwininfo", "-id", juce::String ((juce::int64) window) });
        const auto number = [&info] (const char* label) {
            return info.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
        };
        origin = { number ("Absolute upper-left X:"), number ("Absolute upper-left Y:") };
        const auto file = scratch().getChildFile ("screen.png");
        scratch().createDirectory();
        runTool ({ "import", "-window", "root", file.getFullPathName() });
        return juce::ImageFileFormat::loadFrom (file);
    }

    bool closeAndWait (unsigned long window, const juce::String& title = "Velmora Studio")
    {
        if (askToClose (display, window) && program.waitForProcessToFinish (test::kPatientMs))
            return true;
        // On a loaded machine JUCE can still have been remaking the window for
        // its native title bar when the id was taken: ask the one there now.
        const auto now = runTool ({ "xdotool", "search", "--onlyvisible", "--name", title })
                             .trim()
                             .upToFirstOccurrenceOf ("\n", false, false);
        if (now.isEmpty() || ! askToClose (display, (unsigned long) now.getLargeIntValue()))
            return false;
        return program.waitForProcessToFinish (test::kPatientMs);
    }

    // The program started next sees `value` as the variable (unset for none).
    void setEnvironment (const juce::String& name, const std::optional<juce::String>& value)
    {
        if (savedEnvironment.find (name) == savedEnvironment.end())
        {
            const auto* was = getenv (name.toRawUTF8());
            savedEnvironment[name] = was != nullptr ? std::optional<juce::String> (juce::String (was)) : std::nullopt;
        }
        if (value)
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
    }

    // An audio device of the program's own: a JACK server with a dummy
    // driver, under a name no other test or program uses.
    bool startPrivateJackServer()
    {
        const auto name = "velmora-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()).retainCharacters ("0123456789");
        jackName = name;
        if (! juce::File ("/usr/bin/jackd").existsAsFile()
            || ! jack.start (juce::StringArray { "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" }, 0))
            return false;
        setEnvironment ("JACK_DEFAULT_SERVER", name);
        setEnvironment ("JACK_NO_START_SERVER", juce::String ("1"));
        // Up once a client can list its ports.
        return test::waitUntil ([] {
            juce::ChildProcess lsp;
            return lsp.start (juce::StringArray { "jack_lsp" }, 0) && lsp.waitForProcessToFinish (10000) && lsp.getExitCode() == 0;
        }, test::kPatientMs, 200);
    }

    // A server killed outright stays in JACK's registry of servers, which
    // holds only a few: asked to stop, it leaves no trace for later runs.
    void stopPrivateJackServer()
    {
        if (! jack.isRunning())
            return;
        juce::ChildProcess stop;
        if (stop.start (juce::StringArray { "pkill", "-TERM", "-f", "jackd -n " + jackName + " " }, 0))
            stop.waitForProcessToFinish (10000);
        if (! jack.waitForProcessToFinish (30000))
            jack.kill();
    }

    // No device the program could open: no JACK server under the name it
    // asks for, and an ALSA that knows no cards.
    void withoutAudioDevices()
    {
        const auto emptyConfig = scratch().getChildFile ("empty-alsa.conf");
        scratch().createDirectory();
        emptyConfig.replaceWithText ("");
        setEnvironment ("JACK_DEFAULT_SERVER", "velmora-no-server-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
        setEnvironment ("JACK_NO_START_SERVER", juce::String ("1"));
        setEnvironment ("ALSA_CONFIG_PATH", emptyConfig.getFullPathName());
    }

    juce::ChildProcess program;
    juce::ChildProcess jack;
    juce::String jackName;
    std::map<juce::String, std::optional<juce::String>> savedEnvironment;
    Display* display = nullptr;
    XErrorHandler previousErrorHandler = nullptr;
};
} // namespace

TEST_F (ProgramWindow, OpensAtItsSizePlaysFromTheKeyboardAndQuitsWhenClosed)
{
    // Without the start-up dialog, which would take the keys first.
    RecentProjects (getSettingsFolder().getChildFile ("recent.json")).setShowAtStartup (false);
    if (! startPrivateJackServer())
        GTEST_SKIP() << "playing needs an audio device: a JACK server with its dummy driver";
    auto window = start();
    ASSERT_NE (window, 0u);
    const auto info = windowInfoOnceSized (window, 1440, 860);
    EXPECT_TRUE (info.contains ("Width: 1440")) << info;
    EXPECT_TRUE (info.contains ("Height: 860")) << info;

    // The play button of the transport bar, beside its glyph.
    const juce::Point<int> playFill { 234, 22 };
    const juce::Colour stopped (0xff24272d), playing (0xff3fa882);
    EXPECT_EQ (pixelOnceItShows (window, playFill, stopped), stopped) << "stopped";

    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) window) });
    runTool ({ "xdotool", "key", "space" });
    EXPECT_EQ (pixelOnceItShows (window, playFill, playing), playing) << "playing, lit in the skin's success colour";

    ASSERT_TRUE (closeAndWait (window)) << "playing changed nothing: closing asks nothing and quits";
    EXPECT_EQ (program.getExitCode(), 0u);
}

TEST_F (ProgramWindow, WithoutAnAudioDeviceSpaceSaysWhyInsteadOfPlaying)
{
    RecentProjects (getSettingsFolder().getChildFile ("recent.json")).setShowAtStartup (false);
    withoutAudioDevices();
    auto window = start();
    ASSERT_NE (window, 0u);
    windowInfoOnceSized (window, 1440, 860);

    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) window) });
    runTool ({ "xdotool", "key", "space" });
    const auto alert = waitForWindow ("^No Audio Device$");
    ASSERT_NE (alert, 0u) << "Play says why it cannot play";

    juce::Point<int> origin;
    const auto image = screenshot (window, origin);
    ASSERT_TRUE (image.isValid());
    const auto at = origin + juce::Point<int> { 234, 22 };
    EXPECT_EQ (image.getPixelAt (at.x, at.y), juce::Colour (0xff24272d)) << "and does not light up as if it played";
    program.kill();
}

TEST_F (ProgramWindow, TheDemoSongIsWrittenOnceAndListedOnce)
{
    const auto demo = FolderSettings::getDefaultFolder (FolderSettings::projects).getChildFile (kDemoProjectFileName);
    for (int run = 0; run < 2; ++run)
    {
        const auto window = start();
        ASSERT_NE (window, 0u);
        ASSERT_TRUE (demo.existsAsFile());
        if (run == 0)
        {
            ASSERT_TRUE (demo.replaceWithText ("kept"));
        }
        ASSERT_TRUE (closeAndWait (window));
    }
    EXPECT_EQ (demo.loadFileAsString(), "kept") << "an existing demo song is not rewritten";
    const auto recent = juce::JSON::parse (getSettingsFolder().getChildFile ("recent.json"));
    int listed = 0;
    for (const auto& entry : *recent["recent"].getArray())
        listed += juce::File (entry.toString()) == demo ? 1 : 0;
    EXPECT_EQ (listed, 1);
}

TEST_F (ProgramWindow, TheDemoSongJoinsOnlyAListThatDoesNotExistYet)
{
    // The user's own list, the song saved last on top, without the demo.
    ASSERT_TRUE (scratch().createDirectory());
    const auto mine = scratch().getChildFile ("Mine.velmora");
    const auto older = scratch().getChildFile ("Older.velmora");
    ASSERT_TRUE (mine.replaceWithText ("{}") && older.replaceWithText ("{}"));
    {
        RecentProjects recent (getSettingsFolder().getChildFile ("recent.json"));
        recent.add (older.getFullPathName());
        recent.add (mine.getFullPathName());
        recent.setShowAtStartup (false);
    }

    const auto window = start();
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (closeAndWait (window));

    const auto demo = FolderSettings::getDefaultFolder (FolderSettings::projects).getChildFile (kDemoProjectFileName);
    EXPECT_TRUE (demo.existsAsFile()) << "the demo is still written";
    const auto list = RecentProjects (getSettingsFolder().getChildFile ("recent.json")).getList();
    ASSERT_EQ (list.size(), 2) << "the demo stays off a list the user already has";
    EXPECT_EQ (list[0], mine);
    EXPECT_EQ (list[1], older);
}

TEST_F (ProgramWindow, TheHarnessShowsTheMainWindowOverASongUntilItIsClosed)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String song;
    writeDemoProjectFile (scratch(), &song);
    auto window = start ({ VELMORA_VTOOL_PATH, "window", "main", song, "--size", "1100x700" }, "Velmora - main");
    ASSERT_NE (window, 0u);
    const auto info = windowInfoOnceSized (window, 1100, 700, "Velmora - main");
    EXPECT_TRUE (info.contains ("Width: 1100")) << info;
    EXPECT_TRUE (info.contains ("Height: 700")) << info;
    ASSERT_TRUE (closeAndWait (window, "Velmora - main"));
    EXPECT_EQ (program.getExitCode(), 0u);
}

TEST_F (ProgramWindow, TheStartupDialogGreetsWithTheRecentSongsAndClosesOnContinue)
{
    const auto main = start();
    ASSERT_NE (main, 0u);
    const auto dialog = waitForWindow ("^Velmora$");
    ASSERT_NE (dialog, 0u);
    const auto origin = dialogContentOrigin (juce::String ((juce::int64) dialog), 560, 560);
    ASSERT_TRUE (origin.has_value()) << "the dialog gets its size";
    const auto content = *origin;
    // The header's gradient starts in the theme's top colour whatever the skin.
    const auto isHeaderTop = [] (juce::Colour c) {
        return std::abs (c.getRed() - 0x2a) + std::abs (c.getGreen() - 0x2e) + std::abs (c.getBlue() - 0x35) < 8;
    };
    const auto top = pixelOnceItShows (dialog, content + juce::Point<int> { 300, 1 }, isHeaderTop);
    EXPECT_TRUE (isHeaderTop (top)) << top.toDisplayString (false);

    // "CONTINUE EMPTY", in the bottom right corner.
    const auto id = juce::String ((juce::int64) dialog);
    runTool ({ "xdotool", "mousemove", "--window", id, juce::String (content.x + 472), juce::String (content.y + 527),
               "click", "1" });
    const bool gone = test::waitUntil (
        [] { return runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^Velmora$" }).trim().isEmpty(); },
        test::kPatientMs, 250);
    EXPECT_TRUE (gone) << "the dialog closes";
    EXPECT_TRUE (program.isRunning()) << "and the program goes on";
    ASSERT_TRUE (closeAndWait (main));
}

TEST_F (ProgramWindow, ClosingAChangedSongAsksAndGoesOnlyWhenTheUserSaysSo)
{
    RecentProjects (getSettingsFolder().getChildFile ("recent.json")).setShowAtStartup (false);
    withoutAudioDevices();
    auto window = start();
    ASSERT_NE (window, 0u);
    windowInfoOnceSized (window, 1440, 860);

    // The tempo slider of the transport bar: a click sets the song's tempo.
    const auto id = juce::String ((juce::int64) window);
    runTool ({ "xdotool", "mousemove", "--window", id, "440", "22", "click", "1" });

    const auto question = [&] {
        askToClose (display, window);
        return waitForWindow ("^Save Changes\\?$");
    };
    auto asked = question();
    ASSERT_NE (asked, 0u) << "a changed song is not given up unasked";
    EXPECT_TRUE (program.isRunning());

    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) asked) });
    runTool ({ "xdotool", "key", "Escape" });
    EXPECT_TRUE (test::waitUntil (
        [] { return runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^Save Changes\\?$" }).trim().isEmpty(); },
        test::kPatientMs, 250))
        << "Cancel closes the question";
    EXPECT_TRUE (program.isRunning()) << "and the program goes on";

    asked = question();
    ASSERT_NE (asked, 0u);
    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) asked) });
    runTool ({ "xdotool", "key", "d" }); // Discard
    EXPECT_TRUE (program.waitForProcessToFinish (test::kPatientMs)) << "Discard quits";
    EXPECT_EQ (program.getExitCode(), 0u);
}

TEST_F (ProgramWindow, EndedBySigtermAChangedSongIsKeptAndOfferedOnTheNextStart)
{
    RecentProjects (getSettingsFolder().getChildFile ("recent.json")).setShowAtStartup (false);
    withoutAudioDevices();
    const auto kept = getSettingsFolder().getChildFile ("Recovery").getChildFile ("Recovered Song.velmora");
    // What a logout sends: the process of the window, asked to end.
    const auto terminate = [this] (unsigned long window) {
        const auto pid = runTool ({ "xdotool", "getwindowpid", juce::String ((juce::int64) window) }).trim().getIntValue();
        return pid > 0 && ::kill (pid, SIGTERM) == 0 && program.waitForProcessToFinish (test::kPatientMs);
    };

    auto window = start();
    ASSERT_NE (window, 0u);
    windowInfoOnceSized (window, 1440, 860);
    ASSERT_TRUE (terminate (window));
    EXPECT_EQ (program.getExitCode(), 0u);
    EXPECT_FALSE (kept.exists()) << "an unchanged song keeps nothing";

    // A changed song, ended while the question about it is open.
    window = start();
    ASSERT_NE (window, 0u);
    windowInfoOnceSized (window, 1440, 860);
    runTool ({ "xdotool", "mousemove", "--window", juce::String ((juce::int64) window), "440", "22", "click", "1" });
    askToClose (display, window);
    ASSERT_NE (waitForWindow ("^Save Changes\\?$"), 0u);
    ASSERT_TRUE (terminate (window));
    EXPECT_EQ (program.getExitCode(), 0u);
    Project song;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (kept, song)) << "the changed song is kept whole";
    const auto keptTempo = song.bpm;
    EXPECT_NE (keptTempo, createUntitledProject().bpm) << "with its change";

    // The next start offers it; Enter opens it, and it is still unsaved.
    window = start();
    ASSERT_NE (window, 0u);
    const auto offer = waitForWindow ("^Recover Song\\?$");
    ASSERT_NE (offer, 0u) << "the next start says the song is there";
    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) offer) });
    runTool ({ "xdotool", "key", "Return" });
    EXPECT_TRUE (test::waitUntil ([&kept] { return ! kept.exists(); })) << "an opened recovery is removed";
    askToClose (display, window);
    const auto asked = waitForWindow ("^Save Changes\\?$");
    ASSERT_NE (asked, 0u) << "the recovered changes are not saved yet";
    runTool ({ "xdotool", "windowfocus", juce::String ((juce::int64) asked) });
    runTool ({ "xdotool", "key", "d" }); // Discard
    EXPECT_TRUE (program.waitForProcessToFinish (test::kPatientMs));
}

TEST_F (ProgramWindow, EnterOnTheExportedAlertPressesOk)
{
    withoutAudioDevices();
    // The desktop's opener, stood in for by one that notes it was asked.
    const auto bin = scratch().getChildFile ("bin");
    const auto asked = scratch().getChildFile ("file-manager-asked");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    setEnvironment ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));

    const auto main = start();
    ASSERT_NE (main, 0u);
    const auto mainId = juce::String ((juce::int64) main);
    const auto idsOf = [] (const juce::StringArray& search) {
        juce::StringArray command { "xdotool", "search", "--onlyvisible" };
        command.addArray (search);
        return juce::StringArray::fromLines (runTool (command).trim());
    };
    const auto titled = [&idsOf] (const juce::String& title) { return idsOf ({ "--name", title }); };
    // A window of that title other than the ones already passed through.
    const auto waitForAnother = [&titled] (const juce::String& title, const juce::StringArray& passed) {
        juce::String found;
        test::waitUntil (
            [&] {
                for (const auto& id : titled (title))
                    if (id.isNotEmpty() && ! passed.contains (id))
                        found = id;
                return found.isNotEmpty();
            },
            test::kPatientMs, 250);
        return found;
    };
    const auto holdKey = [] (const juce::String& window, const juce::String& key) {
        runTool ({ "xdotool", "windowfocus", window });
        runTool ({ "xdotool", "keydown", key, "sleep", "0.1", "keyup", key });
    };

    // The demo song from the start-up dialog's list, as a first start offers it.
    const auto startup = waitForWindow ("^Velmora$");
    ASSERT_NE (startup, 0u);
    const auto startupContent = dialogContentOrigin (juce::String ((juce::int64) startup), 560, 560);
    ASSERT_TRUE (startupContent.has_value());
    runTool ({ "xdotool", "mousemove", "--window", juce::String ((juce::int64) startup), juce::String (startupContent->x + 280),
               juce::String (startupContent->y + 150), "click", "1" });
    ASSERT_TRUE (test::waitUntil ([&titled] { return titled ("^Velmora$").isEmpty(); }, test::kPatientMs, 250))
        << "the demo song opens from the list";

    // Menu, Project, Export Mixdown: the menu is a window of the program's own.
    // The window is wider than the test's screen and starts left of it: moved
    // onto it, as a user drags it, the menu button is on the screen too.
    runTool ({ "xdotool", "windowmove", mainId, "0", "0" });
    test::waitUntil (
        [&] {
            return runTool ({ "xwininfo", "-id", mainId }).contains ("Absolute upper-left X:  0\n");
        },
        test::kPatientMs, 250);
    const auto pid = runTool ({ "xdotool", "getwindowpid", mainId }).trim();
    const auto before = idsOf ({ "--pid", pid }).size();
    runTool ({ "xdotool", "mousemove", "--window", mainId, "24", "22", "click", "1" });
    ASSERT_TRUE (test::waitUntil ([&] { return idsOf ({ "--pid", pid }).size() > before; }, test::kPatientMs, 250))
        << "the menu opens";
    runTool ({ "xdotool", "windowfocus", mainId });
    runTool ({ "xdotool", "key", "Down", "Right", "Down", "Down", "Down", "Return" });

    // The options, then the chooser with the song's name filled in, both
    // taken as they come.
    const auto options = waitForAnother ("^Export Mixdown$", {});
    ASSERT_TRUE (options.isNotEmpty()) << "the mixdown dialog opens";
    const auto optionsContent = dialogContentOrigin (options, 460, 290);
    ASSERT_TRUE (optionsContent.has_value());
    runTool ({ "xdotool", "mousemove", "--window", options, juce::String (optionsContent->x + 291),
               juce::String (optionsContent->y + 259), "click", "1" }); // Export...
    const auto chooser = waitForAnother ("^Export Mixdown$", { options });
    ASSERT_TRUE (chooser.isNotEmpty()) << "the file chooser opens";
    holdKey (chooser, "Return");

    const auto projects = FolderSettings::getDefaultFolder (FolderSettings::projects);
    const auto exported = projects.getChildFile ("Neon Pulse (Demo).wav");
    const auto alert = waitForAnother ("^Export Mixdown$", { options, chooser });
    ASSERT_TRUE (alert.isNotEmpty()) << "the exported alert shows";
    EXPECT_TRUE (exported.existsAsFile());

    holdKey (alert, "Return");
    EXPECT_TRUE (test::waitUntil ([&titled] { return titled ("^Export Mixdown$").isEmpty(); }, test::kPatientMs, 250))
        << "Enter closes the alert";
    // Quitting goes through the same message loop that would have started the
    // opener: once the program has ended, any asking is done.
    ASSERT_TRUE (closeAndWait (main));
    EXPECT_FALSE (asked.exists()) << "Enter presses OK, not Show in Folder";
}
