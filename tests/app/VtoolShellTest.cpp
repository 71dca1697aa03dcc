/*
 * Drives vtool's commands and checks the JSON they print, the picture they paint and the errors
 * they give, from the dock layout to keyboard notes, start-up options and a port in use. The tests
 * go through run(), which compares the exit code and then returns the parsed result, or keeps the
 * error text for a failure that was expected. What one call leaves for the next lies on disk, as
 * songs in the scratch directory and as the list of recent songs, so the order of calls within a
 * test matters.
 */
#include "document/DemoProject.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

using namespace velmora;

namespace
{
class VtoolShell : public test::TempHomeTest
{
protected:
    // With a non-zero expectation the result is a void var and the error text goes to lastError,
    // where it stays until the next expected failure. An exit code that differs is recorded but
    // does not stop the test.
    juce::var run (const juce::StringArray& args, int expectedExit = 0)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), expectedExit) << err;
        if (expectedExit != 0)
        {
            EXPECT_TRUE (err.endsWith ("\n"));
            lastError = err;
            return {};
        }
        // Checked apart from the parsing, because JSON::parse() reports unreadable text only by
        // returning a void var.
        EXPECT_TRUE (test::isStrictJson (out)) << out;
        return juce::JSON::parse (out);
    }

    // Finds a zone by its display name. An unknown name gives a void var, whose members read as
    // empty, so the caller's comparison fails. The shell result must hold a "zones" array.
    static juce::var zone (const juce::var& shell, const juce::String& name)
    {
        for (const auto& z : *shell["zones"].getArray())
            if (z["zone"].toString() == name)
                return z;
        return {};
    }

    juce::String lastError;
};
} // namespace

TEST_F (VtoolShell, SnapshotPaintsTheMainWindowOverASong)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String song;
    writeDemoProjectFile (scratch(), &song);
    const auto png = scratch().getChildFile ("main.png");

    // Asks for a size and skin of its own, so the numbers below do not depend on the defaults.
    const auto result = run ({ "snapshot", "main", song, png.getFullPathName(), "--size", "1200x700", "--skin", "obsidian_studio" });
    EXPECT_EQ ((int) result["width"], 1200);
    EXPECT_EQ (result["skin"].toString(), "obsidian_studio");
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 700);
    // Both points lie in the middle column. The transport bar is 44 pixels high, as the shell test
    // below checks, so row 46 falls just beneath it and row 2 inside it.
    EXPECT_EQ (image.getPixelAt (600, 46), juce::Colour (0xff101216)) << "the workspace's deep background";
    EXPECT_EQ (image.getPixelAt (600, 2), juce::Colour (0xff1e222b)) << "the transport bar's flat surface";

    // The refusals reuse the same picture path, so they have to come after the image has been
    // loaded and checked.
    run ({ "snapshot", "main", song, png.getFullPathName(), "--skin", "nope" }, 1);
    EXPECT_TRUE (lastError.contains ("unknown skin id"));
    run ({ "snapshot", "no-such-view", song, png.getFullPathName() }, 1); // views without a snapshot are refused
    run ({ "snapshot", "main", scratch().getChildFile ("missing.velmora").getFullPathName(), png.getFullPathName() }, 1);
}

TEST_F (VtoolShell, ShellReportsTheLayoutAfterPresetsSplittersAndDrags)
{
    // The menu entries are read further down, so this call asks for them with --menu.
    const auto start = run ({ "shell", "--menu" });
    EXPECT_EQ ((int) start["transport"]["height"], 44);
    EXPECT_EQ (start["transport"]["status"].toString(), "PAT 01 : 1 : 00");
    EXPECT_EQ (start["transport"]["bpm"].toString(), "128.0 BPM") << "the untitled song after the first-song step";
    EXPECT_EQ (start["focused"].toString(), "tracker");
    EXPECT_EQ (zone (start, "Top Center")["visible"].toString(), "arrangement");
    EXPECT_EQ (zone (start, "Right")["visible"].toString(), "palette");
    EXPECT_EQ (zone (start, "Right")["panels"].size(), 2) << "the inspector starts hidden";
    // Panels and menu entries are picked by position here, so adding one ahead of them shifts
    // these indexes.
    EXPECT_TRUE ((bool) start["panels"][6]["hidden"]);
    EXPECT_EQ (start["menu"][0]["path"].toString(), "Project");
    EXPECT_FALSE ((bool) start["menu"][30]["enabled"]) << start["menu"][30]["text"].toString();

    // One call combines all four options. The palette leaves the Right zone and becomes the
    // visible tab of Top Center, while the mixer shows in Bottom Center.
    const auto moved = run ({ "shell", "--preset", "2", "--splitter", "left:288,400", "--drag-panel", "palette:720,100",
                              "--position", "9.5" });
    EXPECT_EQ (moved["transport"]["status"].toString(), "PAT 02 : 2 : 04");
    // A drag to x = 288 gives 0.2, which corresponds to a span of 1440 pixels. The Left zone's
    // third bounds value, 286, is two less than the dragged position.
    EXPECT_FLOAT_EQ ((float) moved["fractions"]["left"], 0.2f);
    EXPECT_FLOAT_EQ ((float) moved["fractions"]["top"], 0.48f);
    EXPECT_EQ (zone (moved, "Bottom Center")["visible"].toString(), "mixer");
    EXPECT_EQ (zone (moved, "Top Center")["visible"].toString(), "palette");
    EXPECT_EQ (zone (moved, "Left")["bounds"][2].toString(), "286");

    // An unknown splitter, an unknown panel and an unknown preset must each fail the call instead
    // of being passed over.
    run ({ "shell", "--splitter", "middle:1,1" }, 1);
    run ({ "shell", "--drag-panel", "nothing:1,1" }, 1);
    run ({ "shell", "--preset", "9" }, 1);
}

TEST_F (VtoolShell, SelectionGivesTheTrackersHeaderAsItReads)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String song;
    writeDemoProjectFile (scratch(), &song);
    // The demo opens on its first clip, Drums A on the Drums track.
    const auto shell = run ({ "shell", "--open", song });
    EXPECT_EQ (shell["selection"]["trackerHeader"], juce::var ("Drums : Drums A"));
}

TEST_F (VtoolShell, KeyboardReadsNotesFromTheLiveNoteQueue)
{
    // Seven presses give four note events. The first z starts 48 and its repeat is swallowed, the
    // comma starts 60, and releasing z ends 48. The x typed into a text field makes no note, and
    // "]" moves the octave to 5 and ends the held 60.
    const auto played = run ({ "keyboard", "down:z", "down:z", "down:,", "up:z", "poll", "focus:text", "down:x",
                               "focus:none", "down:space", "down:]", "down:shift+left" });
    const auto& notes = *played["notes"].getArray();
    ASSERT_EQ (notes.size(), 4);
    EXPECT_EQ (notes[0]["type"].toString(), "noteOn");
    EXPECT_EQ ((int) notes[0]["note"], 48);
    EXPECT_EQ ((int) notes[1]["note"], 60);
    EXPECT_EQ ((int) notes[1]["voice"], 1);
    EXPECT_EQ (notes[2]["type"].toString(), "noteOff");
    EXPECT_EQ ((int) notes[2]["note"], 48);
    EXPECT_EQ ((int) notes[3]["note"], 60) << "the octave change releases the held comma";
    // One entry for each press, in order: z, z again, comma, x in the text field, space, "]" and
    // shift+left. The repeated z is consumed although it plays nothing.
    EXPECT_EQ (juce::JSON::toString (played["consumed"], true), "[true, true, true, false, true, true, false]");
    EXPECT_EQ ((int) played["octave"], 5);
    EXPECT_TRUE ((bool) played["playing"]);

    // The c is pressed while a modal is open and must not sound. Space comes after the modal has
    // closed, so there it is the tracker's focus that keeps playback from starting.
    const auto quiet = run ({ "keyboard", "modal:on", "down:c", "focus:tracker", "modal:off", "down:space" });
    EXPECT_EQ (quiet["notes"].size(), 0);
    EXPECT_FALSE ((bool) quiet["playing"]) << "the tracker keeps Space to itself";
    run ({ "keyboard", "down:" }, 1);
}

TEST_F (VtoolShell, FileAndStartupOptionsRunTheRealCommandsInOrder)
{
    ASSERT_TRUE (scratch().createDirectory());
    const auto saved = scratch().getChildFile ("first.velmora");
    const auto gone = scratch().getChildFile ("gone.velmora");
    // Plain text and not a song, so opening it fails. The call still exits with 0 and reports the
    // failure among its alerts.
    ASSERT_TRUE (gone.replaceWithText ("soon gone"));

    // Save one song, list a second file and delete it, then start again.
    auto shell = run ({ "shell", "--save-as", scratch().getChildFile ("first").getFullPathName(), "--open",
                        gone.getFullPathName(), "--tab", "live", "--focus", "mixer" });
    EXPECT_TRUE (saved.existsAsFile());
    // The song was saved as "first" and is listed under its full name with the extension. The file
    // that failed to open does not stand ahead of it.
    EXPECT_EQ (shell["recent"][0].toString(), saved.getFullPathName());
    EXPECT_EQ (shell["alerts"][0]["title"].toString(), "Open Failed");
    EXPECT_EQ ((int) shell["engine"]["playMode"], 1);
    EXPECT_FALSE ((bool) shell["engine"]["trackerFocused"]);

    ASSERT_TRUE (gone.replaceWithText ("soon gone"));
    // A real save puts this file at the top of the recent list, and deleting it afterwards leaves
    // an entry that points nowhere. The click on row 0 in the next call must hit that entry.
    run ({ "shell", "--save-as", gone.getFullPathName() });
    ASSERT_TRUE (gone.deleteFile());
    shell = run ({ "shell", "--startup", "--startup-click", "0" });
    const auto& startup = shell["startup"];
    EXPECT_TRUE ((bool) startup["open"]);
    EXPECT_EQ (startup["status"].toString(), "gone.velmora could not be found and was removed from the list.");
    ASSERT_EQ (startup["rows"].size(), 1);
    EXPECT_EQ (startup["rows"][0]["name"].toString(), "first");
    EXPECT_FALSE ((bool) startup["rows"][0]["missing"]);

    // With the lost entry gone, "first" has moved up to row 0. Deleting it empties both the
    // dialog's rows and the recent list.
    shell = run ({ "shell", "--startup", "--startup-delete", "0" });
    EXPECT_EQ (shell["startup"]["rows"].size(), 0);
    EXPECT_EQ (shell["recent"].size(), 0);

    run ({ "shell", "--startup-click", "x" }, 1);
    run ({ "shell", "--import", scratch().getChildFile ("none.mod").getFullPathName() + ":track" }, 1);
    run ({ "shell", "--tab", "nowhere" }, 1);
}

TEST_F (VtoolShell, McpPortInUseIsReportedByTheMenuSwitch)
{
    // Holds the port with a plain web server, so that switching on the MCP server finds it taken.
    // The 0 asks for none of the child's output, so no pipe has to be read.
    juce::ChildProcess holder;
    ASSERT_TRUE (holder.start (juce::StringArray { "python3", "-m", "http.server", "8765", "--bind", "127.0.0.1" }, 0));
    bool listening = false;
    test::waitUntil (
        [&] {
            // A connection that succeeds shows that the port is held, whoever answers. If the
            // child exits early, the wait ends at once instead of running to its limit.
            juce::StreamingSocket probe;
            listening = probe.connect ("127.0.0.1", 8765, 200);
            return listening || ! holder.isRunning();
        },
        test::kPatientMs, 100);
    if (! listening)
    {
        // The skip returns from the test, so the child has to be stopped first.
        holder.kill();
        GTEST_SKIP() << "the stand-in server did not start";
    }
    const auto shell = run ({ "shell", "--command", "801" });
    // Stopped before the checks, because a failed ASSERT would return early and JUCE's
    // ChildProcess does not end its process when it is destroyed.
    holder.kill();
    EXPECT_FALSE ((bool) shell["mcpRunning"]);
    ASSERT_EQ (shell["alerts"].size(), 1);
    EXPECT_EQ (shell["alerts"][0]["title"].toString(), "MCP server");
    EXPECT_TRUE (shell["alerts"][0]["text"].toString().isNotEmpty());
}
