// The main component's song commands, panel wiring and start-up dialog on the
// real engine without a device. The choosers' and alerts' answers are handed
// to the functions that receive them; the dialogs stay off screen.
#include "app/ImportModeDialog.h"
#include "app/MainComponent.h"
#include "app/StartupDialog.h"
#include "ui/Theme.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "import/MidiFixture.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/sampler/SampleEditorComponent.h"
#include "views/tracker/TrackerView.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Each test gets a fresh main component without an audio device, a scratch folder and an empty
// recent list. Commands are called on the component directly, and the helpers read the outcome
// back from three places: the engine's project, the recorded alerts and the process-wide recent
// list.
class FileCommandsTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // The members below are constructed before SetUp runs, so the main component already
        // exists when the handlers are installed.
        installXErrorHandlers();
        // The recent list is process-wide; each test starts it empty.
        auto& recent = RecentProjects::instance();
        for (const auto& file : recent.getList())
            recent.remove (file);
        // This setting lives in the same process-wide object, and one test below switches it off,
        // so it is turned on again before each test.
        recent.setShowAtStartup (true);
        scratch().createDirectory();
        // Called without an argument, a question such as "Replace File?" is recorded but not
        // accepted. The save test later passes true to have it accepted.
        main->keepDialogsOffScreen();
    }

    // Reads from a copy of the engine's project, so a check sees the song that is really loaded
    // and not what a panel displays.
    juce::String songName() { return main->getEngine().copyProject().name; }

    // Saves an otherwise default project through the real serializer. The save is checked with
    // EXPECT_TRUE because the ASSERT macros return from the function without a value and cannot be
    // used in a helper that returns a file.
    juce::File writeSong (const juce::String& fileName, const juce::String& name)
    {
        Project song;
        song.name = name;
        const auto file = scratch().getChildFile (fileName);
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, file));
        return file;
    }

    // Keeps the order of the list, which has the newest entry first: index 0 is the file that was
    // last opened or saved.
    juce::StringArray recentPaths() const
    {
        juce::StringArray paths;
        for (const auto& file : RecentProjects::instance().getList())
            paths.add (file.getFullPathName());
        return paths;
    }

    // Title and text of the newest alert. With no alerts the pair holds two empty strings, so a
    // comparison with an expected title fails cleanly instead of reading the back of an empty
    // container.
    std::pair<juce::String, juce::String> lastAlert() const
    {
        const auto& alerts = main->getAlerts();
        if (alerts.empty())
            return {};
        return { alerts.back().title, alerts.back().text };
    }

    // Must stay declared before main: members are built in this order and destroyed in reverse, so
    // JUCE is running before the main component exists and until it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
};

// Writes two named tracks with one note each. The bytes come from MidiFixture, which depends on an
// installed tool, so a test has to check MidiFixture::available() before it calls this.
juce::File writeMidiSong (const juce::File& file)
{
    using namespace velmora::test;
    const auto bytes = MidiFixture { 1, 480,
                                     { { trackName ("Keys"), noteOn (0, 60), noteOff (960, 60) },
                                       { trackName ("Bass"), noteOn (0, 36), noteOff (1920, 36) } } }
                           .build();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

TEST_F (FileCommandsTest, OpeningAFailedFileKeepsTheSongAndDropsTheRecentEntry)
{
    main->postShowInit();
    const auto untitled = songName();
    const auto garbage = scratch().getChildFile ("broken.velmora");
    garbage.replaceWithText ("not a project");
    // Only a path, nothing is written there. Opening it ends in the "could not be found" case,
    // while the garbage file exists and gets as far as the parser.
    const auto gone = scratch().getChildFile ("gone.velmora");

    const std::tuple<juce::File, const char*> cases[] = {
        { gone, "gone.velmora could not be found." },
        { garbage, "Could not parse .velmora project file." },
    };
    for (const auto& [file, text] : cases)
    {
        // The entry is added first so that its absence after the open proves a removal. With the
        // list left empty the check below would pass without any work being done.
        RecentProjects::instance().add (file.getFullPathName());
        EXPECT_FALSE (main->openProjectFile (file));
        EXPECT_EQ (lastAlert(), std::make_pair (juce::String ("Open Failed"), juce::String (text)));
        EXPECT_FALSE (recentPaths().contains (file.getFullPathName()));
        EXPECT_EQ (songName(), untitled);
    }

    // Neither failed open may leave its path behind as the place to save to: until an open
    // succeeds, the proposal is the default name in the projects folder. After the good open it is
    // the opened file itself.
    EXPECT_EQ (main->proposedSaveFile(),
               FolderSettings::instance().getFolder (FolderSettings::projects).getChildFile ("MyProject.velmora"));
    const auto good = writeSong ("good.velmora", "Good Song");
    // The two failures have already left alerts, so the count is compared with its value before
    // the open and not with zero.
    const auto alertsBefore = main->getAlerts().size();
    EXPECT_TRUE (main->openProjectFile (good));
    EXPECT_EQ (main->proposedSaveFile(), good);
    EXPECT_EQ (songName(), "Good Song");
    EXPECT_EQ (recentPaths()[0], good.getFullPathName());
    EXPECT_EQ (main->getAlerts().size(), alertsBefore);
}

TEST_F (FileCommandsTest, OpeningASongLargerThanASongCanBeSaysWhatWasLeftOut)
{
    main->postShowInit();
    juce::String tracks;
    // Gives 40 tracks with the ids 100 to 139. A song holds 32, so the indexes 0 to 31 stay and 40
    // - 32 = 8 tracks are left out.
    for (int t = 0; t < 40; ++t)
        tracks << (t > 0 ? ", " : "") << "{\"id\": " << (100 + t) << "}";
    const auto wide = scratch().getChildFile ("wide.velmora");
    // The one clip sits on track index 39, past the last index that is kept, so it has to go
    // together with its track. Its pattern is present, which leaves the track as the reason for
    // dropping it.
    ASSERT_TRUE (wide.replaceWithText ("{\"name\": \"Wide\", \"tracks\": [" + tracks + "], \"patterns\": [{\"id\": 7}], "
                                       "\"clips\": [{\"id\": 8, \"trackIndex\": 39, \"patternId\": 7}]}"));
    // Opening in part still counts as success: the call returns true and the song is replaced. The
    // alert is what tells the user that something was dropped.
    ASSERT_TRUE (main->openProjectFile (wide));
    EXPECT_EQ (songName(), "Wide");
    EXPECT_EQ (main->getEngine().copyProject().tracks.size(), 32u);
    EXPECT_TRUE (main->getEngine().copyProject().clips.empty());
    EXPECT_EQ (lastAlert().first, "Song Opened in Part");
    EXPECT_TRUE (lastAlert().second.contains ("\n- 8 of its 40 tracks (a song holds 32)\n- 1 clip on those tracks"))
        << lastAlert().second;

    const auto alertsBefore = main->getAlerts().size();
    ASSERT_TRUE (main->openProjectFile (writeSong ("small.velmora", "Small")));
    EXPECT_EQ (main->getAlerts().size(), alertsBefore) << "a song that fits says nothing";
}

TEST_F (FileCommandsTest, SavingFixesTheExtensionAndAsksBeforeReplacingAnotherFile)
{
    main->postShowInit();
    main->saveProjectFile ({}); // a cancelled chooser
    EXPECT_TRUE (main->getAlerts().empty());

    // Typed name and written name. A missing extension is added, a different one is replaced
    // rather than extended ("song.txt" gives "song.velmora", not "song.txt.velmora"), and the
    // right one is not doubled.
    const std::pair<const char*, const char*> names[] = {
        { "plain", "plain.velmora" }, { "song.txt", "song.velmora" }, { "kept.velmora", "kept.velmora" }
    };
    for (const auto& [typed, written] : names)
    {
        main->saveProjectFile (scratch().getChildFile (typed));
        const auto target = scratch().getChildFile (written);
        Project back;
        // Loading the file back shows that a readable project was written under the corrected
        // name, not merely that some file exists there.
        EXPECT_TRUE (ProjectSerializer::loadFromFile (target, back)) << typed;
        EXPECT_EQ (recentPaths()[0], target.getFullPathName());
    }
    EXPECT_FALSE (scratch().getChildFile ("song.txt").exists());
    EXPECT_TRUE (main->getAlerts().empty());

    // "other" was typed; "other.velmora" exists and is someone else's song.
    const auto existing = writeSong ("other.velmora", "Someone Else");
    // The check for an existing file has to use the corrected name. Nothing is called "other" in
    // the folder, so a check on the typed name would find no conflict and overwrite the song.
    main->saveProjectFile (scratch().getChildFile ("other"));
    EXPECT_EQ (lastAlert().first, "Replace File?");
    Project back;
    // Read back from disk: asking the question must leave the file untouched until the user
    // agrees.
    ASSERT_TRUE (ProjectSerializer::loadFromFile (existing, back));
    EXPECT_EQ (back.name, "Someone Else");

    main->keepDialogsOffScreen (true); // this time the user says replace
    main->saveProjectFile (scratch().getChildFile ("other"));
    ASSERT_TRUE (ProjectSerializer::loadFromFile (existing, back));
    EXPECT_NE (back.name, "Someone Else");

    // A folder in the way of the file: the engine's error, nothing reported as saved.
    const auto blocked = scratch().getChildFile ("blocked.velmora");
    blocked.createDirectory();
    const auto recentBefore = recentPaths();
    // The replace answer set above is still in force, so if the question comes up it is accepted
    // and the write itself has to fail.
    main->saveProjectFile (blocked);
    EXPECT_EQ (lastAlert().first, "Save Failed");
    EXPECT_TRUE (lastAlert().second.isNotEmpty());
    // The whole list is compared, so a failed save may neither add an entry nor change the order.
    EXPECT_EQ (recentPaths(), recentBefore);
}

TEST_F (FileCommandsTest, ACustomSkinFileBecomesTheSkinAndABrokenOneIsReported)
{
    auto& skins = main->getSkinManager();
    const auto before = skins.getCurrentSkin().id;
    const auto count = skins.getSkins().size();

    // A path without a file is passed over quietly. This differs from the next case, where the
    // file exists but cannot be parsed and an alert is due.
    main->loadCustomSkinFile (scratch().getChildFile ("absent.json")); // a cancelled chooser
    EXPECT_TRUE (main->getAlerts().empty());

    const auto broken = scratch().getChildFile ("broken.json");
    broken.replaceWithText ("{ \"name\": ");
    main->loadCustomSkinFile (broken);
    EXPECT_EQ (lastAlert(), std::make_pair (juce::String ("Skin Error"), juce::String ("Invalid JSON skin file.")));
    // A skin that fails to parse must change neither the current skin nor the number of skins on
    // offer.
    EXPECT_EQ (skins.getCurrentSkin().id, before);
    EXPECT_EQ (skins.getSkins().size(), count);

    const auto good = scratch().getChildFile ("Night Shift.json");
    // A name alone is enough for a skin. The name field and the file's base name are both "Night
    // Shift" here, and the id comes out in lower case as "night shift".
    good.replaceWithText ("{ \"name\": \"Night Shift\" }");
    main->loadCustomSkinFile (good);
    // Still the one alert from the broken file: a successful load adds none.
    EXPECT_EQ (main->getAlerts().size(), 1u);
    EXPECT_EQ (skins.getCurrentSkin().name, "Night Shift");
    EXPECT_EQ (skins.getCurrentSkin().id, "night shift");
    EXPECT_EQ (skins.getSkins().size(), count + 1);
}

TEST_F (FileCommandsTest, ImportRunsThroughTheModeDialogAndRewindsOnlyOnSuccess)
{
    if (! test::MidiFixture::available())
        GTEST_SKIP() << "csvmidi (Debian midicsv) is not installed";
    main->postShowInit();
    auto& engine = main->getEngine();

    main->showImportModeDialog ({}); // a cancelled chooser
    EXPECT_EQ (main->getImportModeDialog(), nullptr);

    // A file that is not a module: the song stays and the transport goes on.
    const auto junk = scratch().getChildFile ("junk.mod");
    junk.replaceWithText (juce::String::repeatedString ("nonsense ", 40));
    // Moves the transport away from the start so that a rewind would show. The position must still
    // be 8.0 after the failed import and becomes 0.0 only after the successful one.
    engine.setPositionBeats (8.0);
    main->showImportModeDialog (junk);
    ASSERT_NE (main->getImportModeDialog(), nullptr);
    main->getImportModeDialog()->importButton.triggerClick();
    // triggerClick only posts the click to the message queue, so the button's handler has not run
    // until the messages are pumped. The same holds for each click below.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (lastAlert().first, "Import Failed");
    EXPECT_TRUE (lastAlert().second.isNotEmpty());
    EXPECT_DOUBLE_EQ (engine.positionBeats(), 8.0);

    const auto midi = writeMidiSong (scratch().getChildFile ("two tracks.mid"));
    main->showImportModeDialog (midi);
    auto* dialog = main->getImportModeDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->cancelButton.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (lastAlert().first, "Import Failed"); // nothing new

    main->showImportModeDialog (midi);
    // The pointer is fetched again, because the dialog that was cancelled need not be the one
    // shown now.
    dialog = main->getImportModeDialog();
    dialog->options[2].triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    // The options behave as a group: choosing the third must switch off the first, and the
    // dialog's mode follows the choice before the import button is used.
    EXPECT_EQ (dialog->getMode(), ModuleImportMode::splitByInstrument);
    EXPECT_TRUE (dialog->options[2].getToggleState());
    EXPECT_FALSE (dialog->options[0].getToggleState());
    dialog->importButton.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    // A MIDI file takes the same path as a module, so success is reported under the same title.
    EXPECT_EQ (lastAlert().first, "Tracker Module Imported");
    EXPECT_DOUBLE_EQ (engine.positionBeats(), 0.0);
    // An imported song has no project file yet: its path is empty and, unlike an opened song, it
    // does not enter the recent list.
    EXPECT_TRUE (engine.copyProject().filePath.isEmpty());
    EXPECT_TRUE (recentPaths().isEmpty());
}

TEST_F (FileCommandsTest, ImportModeDialogLaysOutItsCardsAndPaintsTheChosenOne)
{
    SkinManager skins { juce::File() };
    TrackerImportModeDialog dialog ("song.xm", skins, [] (ModuleImportMode) {});
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 560, 390));
    // The side margins are 18 pixels, which leaves a width of 560 - 2 * 18 = 524 for the cards.
    EXPECT_EQ (dialog.getCardBounds (0), juce::Rectangle<int> (18, 80, 524, 82));
    // Cards are 82 high with a gap of 10, so the third starts at 80 + 2 * 92 = 264. At full height
    // it would end at 346 and run into the buttons at 340, so it is cut to 340 - 264 = 76.
    EXPECT_EQ (dialog.getCardBounds (2), juce::Rectangle<int> (18, 264, 524, 76)); // what is left above the buttons
    // The card with index 1 starts at 80 + 92 = 172. Its toggle is set in by 10 pixels at each
    // side and 4 from the top: x 28, y 176, width 524 - 20 = 504.
    EXPECT_EQ (dialog.options[1].getBounds(), juce::Rectangle<int> (28, 176, 504, 24));
    // The buttons are placed from the right margin: 422 + 120 = 542 = 560 - 18, and the cancel
    // button ends at 324 + 90 = 414, 8 pixels before the import button.
    EXPECT_EQ (dialog.importButton.getBounds(), juce::Rectangle<int> (422, 340, 120, 32));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (324, 340, 90, 32));

    const auto& skin = skins.getCurrentSkin();
    juce::Image image (juce::Image::ARGB, 560, 390, true);
    {
        juce::Graphics g (image);
        dialog.paint (g);
    }
    // Inside card 1 but clear of its text: the selected tint; card 2 is plain.
    const auto selected = skin.bgSurface.overlaidWith (skin.accentPrimary.withAlpha (0.16f));
    // Allows a difference of up to 2 in the red channel, as blending a translucent tint while
    // painting can round differently from overlaidWith.
    EXPECT_LT (std::abs (image.getPixelAt (500, 150).getRed() - selected.getRed()), 3);
    EXPECT_EQ (image.getPixelAt (500, 242), skin.bgElevated);

    dialog.setSize (20, 20); // smaller than its margins
    // The height left over is negative at this size and has to be clamped to zero.
    EXPECT_EQ (dialog.getCardBounds (0).getHeight(), 0);
}

TEST_F (FileCommandsTest, PanelsReachEachOtherAndTheEngine)
{
    main->postShowInit();
    auto& engine = main->getEngine();
    auto& dock = main->getDockWorkspace();

    dock.showPanel ("live");
    EXPECT_EQ (engine.getPlayMode(), 1);
    // Showing the tracker does not set a play mode of its own, so the 1 set by the live panel
    // stays until the arrangement is shown.
    dock.showPanel ("tracker");
    EXPECT_EQ (engine.getPlayMode(), 1);
    dock.showPanel ("arrangement");
    EXPECT_EQ (engine.getPlayMode(), 0);

    dock.setFocusedPanel ("live");
    EXPECT_EQ (engine.launchpadFocus.load(), AudioEngine::clipGridFocus);
    // Focusing the mixer leaves the Launchpad where the live panel put it. Of the three panels
    // focused here, only the tracker moves it to pads or keys.
    dock.setFocusedPanel ("mixer");
    EXPECT_EQ (engine.launchpadFocus.load(), AudioEngine::clipGridFocus);
    EXPECT_FALSE (engine.trackerFocused.load());
    dock.setFocusedPanel ("tracker");
    EXPECT_EQ (engine.launchpadFocus.load(), AudioEngine::padsOrKeysFocus);
    EXPECT_TRUE (engine.trackerFocused.load());

    // An arrangement track reaches every other view but the arrangement itself.
    auto* arrangement = main->getArrangementView();
    // The callback is called directly in place of a mouse click. It has to be set by the main
    // component, since that wiring is what the test is about.
    ASSERT_TRUE (arrangement->onTrackSelected);
    // A planted old value: changing the track must reset it to -1, so that a play row cached for
    // the previous track is not kept.
    main->getTrackerView()->cachedPlayRow = 12;
    arrangement->onTrackSelected (2);
    EXPECT_EQ (main->getTrackerView()->selectedTrack, 2);
    EXPECT_EQ (main->getTrackerView()->cachedPlayRow, -1);
    EXPECT_EQ (main->getLiveView()->getSelectedTrack(), 2);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 2);
    EXPECT_EQ (engine.getSelectedTrack(), 2);

    // The master strip changes only the inspector.
    main->getMixerView()->onTrackSelected (-1);
    EXPECT_EQ (main->getLiveView()->getSelectedTrack(), 2);
    // Still 0 although onTrackSelected (2) was called above: no click took place in the
    // arrangement itself, and the wiring does not hand the track back to it.
    EXPECT_EQ (arrangement->getSelectedTrack(), 0);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 2);
}

TEST_F (FileCommandsTest, McpPortInUseIsReportedAndTheAddressGoesToTheClipboard)
{
    main->postShowInit();
    // The test occupies the port itself so that the server's start must fail. If another program
    // already has it, the second half could not start the server either, so the test is skipped.
    juce::StreamingSocket holder;
    if (! holder.createListener (MainComponent::kMcpPort, "127.0.0.1"))
        GTEST_SKIP() << "port 8765 is in use on this machine";
    main->setMcpEnabled (true);
    EXPECT_FALSE (main->isMcpRunning());
    EXPECT_EQ (lastAlert().first, "MCP server");
    EXPECT_TRUE (lastAlert().second.isNotEmpty());
    holder.close();

    // The failed start must not stick: once the port is free, the same call succeeds, and the
    // transport bar shows the new state as well.
    main->setMcpEnabled (true);
    EXPECT_TRUE (main->isMcpRunning());
    EXPECT_TRUE (main->getTransportBar().isMcpRunning());
    main->setMcpEnabled (false);
    EXPECT_FALSE (main->isMcpRunning());

    // The server has been stopped again by now, so the address is copied whether or not it is
    // running.
    main->copyMcpCommand();
    EXPECT_EQ (lastAlert().first, "MCP server");
    EXPECT_TRUE (lastAlert().second.contains ("http://127.0.0.1:8765/mcp"));
    EXPECT_FALSE (lastAlert().second.containsIgnoreCase ("claude"));
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "http://127.0.0.1:8765/mcp");
    }
}

TEST_F (FileCommandsTest, StartupDialogOpensRecentSongsAndDropsMissingOnes)
{
    const auto good = writeSong ("good.velmora", "Good Song");
    const auto broken = scratch().getChildFile ("broken.velmora");
    broken.replaceWithText ("not a project");
    const auto gone = scratch().getChildFile ("gone.velmora");
    gone.replaceWithText ("soon gone");
    auto& recent = RecentProjects::instance();
    // Each add puts its file in front of the others, so the rows are in reverse order: gone,
    // broken, good.
    for (const auto& file : { good, broken, gone })
        recent.add (file.getFullPathName());
    gone.deleteFile();

    main->postShowInit(); // shows the dialog: the setting is on
    auto* dialog = main->getStartupDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getNumRows(), 3);
    EXPECT_EQ (dialog->getRecentFiles()[0], gone);

    const auto click = [&] (int row) { dialog->clickRow (row); };
    click (7); // outside the list
    EXPECT_EQ (dialog->getNumRows(), 3);

    // The missing file is reported in the dialog's own status line. Its row goes, 3 rows become 2,
    // and broken.velmora moves up to row 0.
    click (0);
    EXPECT_EQ (dialog->getStatusMessage(), "gone.velmora could not be found and was removed from the list.");
    EXPECT_EQ (dialog->getNumRows(), 2);
    EXPECT_FALSE (dialog->isClosed());

    click (0); // broken.velmora
    EXPECT_EQ (lastAlert(), std::make_pair (juce::String ("Open Failed"),
                                            juce::String ("Could not parse .velmora project file.")));
    // The failed open dropped the entry from the list, and the status text of the previous click
    // must not linger. The dialog stays open so that another song can be chosen.
    EXPECT_EQ (dialog->getNumRows(), 1);
    EXPECT_TRUE (dialog->getStatusMessage().isEmpty());
    EXPECT_FALSE (dialog->isClosed());

    // After two removals the good song has moved up to row 0. Only a successful open closes the
    // dialog.
    click (0);
    EXPECT_EQ (songName(), "Good Song");
    EXPECT_TRUE (dialog->isClosed());
}

TEST_F (FileCommandsTest, StartupDialogDeletesRowsKeepsItsSettingAndPaintsInTheThemeColours)
{
    const auto good = writeSong ("good.velmora", "Good Song");
    const auto gone = scratch().getChildFile ("gone.velmora");
    // Added first and therefore listed second: good.velmora is row 0 and the missing file is row
    // 1.
    RecentProjects::instance().add (gone.getFullPathName());
    RecentProjects::instance().add (good.getFullPathName());

    StartupDialog dialog;
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 560, 560));
    // The two buttons share the inner width: 560 - 36 = 524, less a gap of 10, gives 257 each, and
    // the second starts at 18 + 257 + 10 = 285.
    EXPECT_EQ (dialog.newButton.getBounds(), juce::Rectangle<int> (18, 70, 257, 44));
    EXPECT_EQ (dialog.loadButton.getBounds(), juce::Rectangle<int> (285, 70, 257, 44));
    EXPECT_EQ (dialog.continueButton.getBounds(), juce::Rectangle<int> (402, 512, 140, 30));
    EXPECT_EQ (dialog.list.getBounds(), juce::Rectangle<int> (26, 156, 508, 326));

    // Rows: the missing file is marked in its first line and its folder warns.
    juce::Image rows (juce::Image::ARGB, 508, 88, true);
    {
        juce::Graphics g (rows);
        dialog.paintListBoxItem (0, g, 508, 44, true);
        // A row is painted from y 0 of its own area, so the origin is moved down by one row height
        // to put the second row below the first.
        g.setOrigin (0, 44);
        dialog.paintListBoxItem (1, g, 508, 44, false);
    }
    // Counts the pixels whose red and green match the colour exactly; blue and alpha are not
    // compared. Blended edges of letters do not match, so the checks ask for more than zero and
    // not for a fixed number.
    const auto countOf = [&rows] (juce::Rectangle<int> area, juce::Colour colour) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += rows.getPixelAt (x, y).getRed() == colour.getRed()
                     && rows.getPixelAt (x, y).getGreen() == colour.getGreen();
        return n;
    };
    // Each row of 44 pixels holds two lines of 22. The second row's name therefore starts at y 44
    // and its folder at 44 + 22 = 66.
    EXPECT_GT (countOf ({ 0, 0, 508, 22 }, theme::textPrimary), 0);    // good.velmora's name
    EXPECT_EQ (countOf ({ 0, 66, 508, 22 }, theme::textPrimary), 0);   // gone's folder line
    EXPECT_GT (countOf ({ 0, 44, 508, 22 }, theme::textSecondary), 0); // gone's dimmed name

    juce::Image whole (juce::Image::ARGB, 560, 560, true);
    {
        juce::Graphics g (whole);
        dialog.paint (g);
    }
    EXPECT_EQ (whole.getPixelAt (2, 0), theme::panelTop);
    // x 20 lies between the margin at 18 and the list's left edge at 26. The dialog's paint fills
    // this area itself, without its child components being drawn.
    EXPECT_EQ (whole.getPixelAt (20, 470), theme::surface); // inside the recent area

    // Deleting a row changes the dialog and the process-wide list together. Row 4 in the next call
    // is past the end and must do nothing.
    dialog.deleteKeyPressed (1);
    EXPECT_EQ (dialog.getNumRows(), 1);
    EXPECT_EQ (recentPaths(), juce::StringArray (good.getFullPathName()));
    dialog.deleteKeyPressed (4);
    EXPECT_EQ (dialog.getNumRows(), 1);

    EXPECT_TRUE (dialog.showAtStartup.getToggleState());
    dialog.showAtStartup.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_FALSE (RecentProjects::instance().getShowAtStartup());
    // The start-up reads the setting that the toggle has just stored, so no dialog is created this
    // time.
    main->postShowInit();
    EXPECT_EQ (main->getStartupDialog(), nullptr);
}

TEST_F (FileCommandsTest, OneSampleEditorWindowIsRetargetedAndGoesAfterItsClose)
{
    // The editor opens in a real window on the desktop, unlike the dialogs that are kept off
    // screen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    main->postShowInit();
    // The clips need only an id and a label here. Two of them are added so that the open window
    // can be pointed from one to the other.
    main->getEngine().mutateProject ([] (Project& song) {
        for (int id : { 41, 42 })
        {
            AudioClip clip;
            clip.id = id;
            clip.label = "Take " + juce::String (id);
            song.audioClips.push_back (clip);
        }
    });

    auto* arrangement = main->getArrangementView();
    arrangement->onOpenAudioClipEditor (41, 0);
    auto* window = main->getSampleEditorWindow();
    ASSERT_NE (window, nullptr);
    arrangement->onOpenAudioClipEditor (42, 0);
    EXPECT_EQ (main->getSampleEditorWindow(), window) << "the open window is retargeted";
    EXPECT_TRUE (window->isVisible());

    // -1 names no clip, and the request must leave the window that is already open in place.
    arrangement->onOpenAudioClipEditor (-1, 0); // a track, no clip
    EXPECT_EQ (main->getSampleEditorWindow(), window);

    // This runs as a method of the window itself, so deleting the window at once would destroy the
    // object whose code is still running. The deletion waits for the message queue, after which
    // the accessor returns null.
    window->closeButtonPressed();
    EXPECT_EQ (main->getSampleEditorWindow(), window) << "never deleted inside its own callback";
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (main->getSampleEditorWindow(), nullptr);
}
