/*
 * Tests the pattern library panel on real files in a library folder. TestPanel answers the panel's
 * dialogs at once from its fields, so import, export and replace run through in a single call and
 * the tests can read the status text, the warnings and the folder right after it. storeAs() fills
 * the library with copies of the song's first pattern under chosen names. Files changed directly
 * on disk show up in the list after refreshList(), which is why many steps call it.
 */
#include "views/arrangement/DragDescriptions.h"
#include "views/arrangement/PatternLibraryPanel.h"

#include "ui/SkinManager.h"
#include "document/DemoProject.h"
#include "document/PatternBundleAssembly.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace velmora;
using velmora::ui::PatternLibraryPanel;

namespace
{
// The panel with its dialogs answered by the test.
class TestPanel : public PatternLibraryPanel
{
public:
    using PatternLibraryPanel::PatternLibraryPanel;

    juce::StringArray warnings;
    // Handed out as the user's choice by the export chooser. Tests set it before they export.
    juce::File nextTarget;
    bool replaceAnswer = false;
    int replaceQuestions = 0;

protected:
    // Joins title and text into one string, so a single comparison covers both.
    void showWarning (const juce::String& title, const juce::String& text) override { warnings.add (title + ": " + text); }
    void chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen) override { chosen ({}); }
    void chooseExportTarget (const juce::File&, std::function<void (const juce::File&)> chosen) override { chosen (nextTarget); }
    void confirmReplace (const juce::File&, std::function<void (bool)> answer) override
    {
        // Counted as well as answered, so a test can tell "not asked" from "asked and refused".
        ++replaceQuestions;
        answer (replaceAnswer);
    }
};

// Names in the order in which the panel lists them, so a comparison checks sorting and content
// together.
juce::StringArray entryNames (const PatternLibraryPanel& panel)
{
    juce::StringArray names;
    for (const auto& entry : panel.getEntries())
        names.add (entry.name);
    return names;
}
} // namespace

class PatternLibraryPanelTest : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        engine.loadProject (createDemoProject());
        engine.readProject ([this] (const Project& p)
        {
            for (const auto& pattern : p.patterns)
                ids.push_back (pattern.id);
        });
        // Some tests use three different patterns, up to ids[2]. Stopping here is clearer than an
        // index out of range later.
        ASSERT_GE (ids.size(), 3u);
        // The tests write bundles into this folder directly, so it has to exist before the panel
        // has stored anything.
        library().createDirectory();
    }

    // Asks the settings each time, so the result follows a test that switches the folder.
    static juce::File library() { return FolderSettings::instance().getFolder (FolderSettings::patternLibrary); }

    // A library entry of the given name holding the song's first pattern.
    juce::File storeAs (const juce::String& name)
    {
        // The panel names the file after the pattern, so the bundle is written under that name and
        // then moved. A file with the pattern's own name must not be there already, or the new one
        // would get a number and the move would take the wrong file.
        panel.savePatternsToLibrary ({ ids[0] });
        const auto target = library().getChildFile (name + ".velmorapat");
        EXPECT_TRUE (library().getChildFile (engineFirstName() + ".velmorapat").moveFileTo (target));
        // The panel still knows the entry by its first name. Without this the list would point to
        // a file that has moved.
        panel.refreshList();
        return target;
    }

    juce::String engineFirstName()
    {
        juce::String name;
        engine.readProject ([&] (const Project& p) { name = p.patterns.front().name; });
        return name;
    }

    size_t patternCount()
    {
        size_t count = 0;
        engine.readProject ([&] (const Project& p) { count = p.patterns.size(); });
        return count;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    TestPanel panel { engine, skins };
    std::vector<int> ids;
};

TEST_F (PatternLibraryPanelTest, ListsBundlesInNaturalOrderAndKeepsTheSelection)
{
    EXPECT_EQ (panel.getStatusText(), "Empty - drag patterns from above to store them");
    for (const auto* name : { "Beat 10", "beat 2", "Beat 1" })
        storeAs (name);
    library().getChildFile ("Broken.velmorapat").replaceWithText ("not a zip");
    library().getChildFile ("Loops").createDirectory();
    panel.refreshList();
    // Numbers are compared by value and case is ignored, so "beat 2" stands between 1 and 10. The
    // unreadable bundle and the Loops folder are left out.
    EXPECT_EQ (entryNames (panel), juce::StringArray ({ "Beat 1", "beat 2", "Beat 10" }));
    EXPECT_EQ (panel.getStatusText(), "3 entries");

    panel.getList().selectRow (2);
    // The new entry sorts to the top and pushes "Beat 10" from row 2 to row 3. The selection has
    // to follow the file, not the row number.
    storeAs ("A first");
    EXPECT_EQ (panel.getSelectedFiles(), juce::Array<juce::File> { library().getChildFile ("Beat 10.velmorapat") });

    // The last argument keeps the other rows selected, so two entries are dragged together.
    panel.getList().selectRow (0, false, false);
    const auto description = panel.getDragSourceDescription ({}).toString();
    EXPECT_EQ (description, "VELMORA_PATLIB:" + library().getChildFile ("A first.velmorapat").getFullPathName() + "|"
                                + library().getChildFile ("Beat 10.velmorapat").getFullPathName());
    // Writing and reading the drag text must agree: the paths are joined with "|" behind the
    // prefix, and parsing gives back the same files.
    EXPECT_EQ (ui::patternLibraryFilesOfDescription (description), panel.getSelectedFiles());
}

TEST_F (PatternLibraryPanelTest, FollowsAChangeOfTheLibraryFolder)
{
    storeAs ("Kept");
    const auto other = scratch().getChildFile ("OtherLibrary");
    other.createDirectory();
    ASSERT_TRUE (FolderSettings::instance().setFolder (FolderSettings::patternLibrary, other, nullptr));
    // There is no refreshList() here on purpose: the change of folder alone has to update the
    // list.
    EXPECT_TRUE (panel.getEntries().empty());
    // An empty folder restores the default one, where the first entry still lies.
    FolderSettings::instance().setFolder (FolderSettings::patternLibrary, {}, nullptr);
    EXPECT_EQ (entryNames (panel), juce::StringArray ({ "Kept" }));
}

TEST_F (PatternLibraryPanelTest, StoringPicksFreeNames)
{
    engine.mutateProject ([this] (Project& p)
    {
        for (auto& pattern : p.patterns)
            if (pattern.id == ids[1] || pattern.id == ids[2])
                pattern.name = pattern.id == ids[1] ? "  " : "<>:";
    });
    // Five ids give four files: the unknown one is skipped, and the pattern named twice is stored
    // twice, the second time with a number.
    EXPECT_EQ (panel.savePatternsToLibrary ({ ids[1], 999999, ids[2], ids[0], ids[0] }), 4);
    const auto first = engineFirstName();
    EXPECT_TRUE (library().getChildFile ("Pattern.velmorapat").existsAsFile());
    EXPECT_TRUE (library().getChildFile ("Pattern 2.velmorapat").existsAsFile());
    EXPECT_TRUE (library().getChildFile (first + ".velmorapat").existsAsFile());
    EXPECT_TRUE (library().getChildFile (first + " 2.velmorapat").existsAsFile());
    EXPECT_EQ (panel.getStatusText(), "Saved 4 patterns to the library");
    EXPECT_TRUE (panel.warnings.isEmpty());
}

TEST_F (PatternLibraryPanelTest, ImportCopiesValidBundlesUnderFreeNames)
{
    const auto source = storeAs ("Groove");
    const auto outside = scratch().getChildFile ("Groove.velmorapat");
    scratch().createDirectory();
    // The bundle now lies outside the library, as a file from elsewhere would, and the refresh
    // takes it off the list.
    ASSERT_TRUE (source.moveFileTo (outside));
    panel.refreshList();

    panel.importBundles ({ outside });
    panel.importBundles ({ outside });
    EXPECT_EQ (entryNames (panel), juce::StringArray ({ "Groove", "Groove 2" }));
    EXPECT_EQ (panel.getStatusText(), "Imported 1 bundle into the library");

    // Importing a file that is already in the library adds no copy and is not reported as an
    // error.
    panel.importBundles ({ library().getChildFile ("Groove.velmorapat") });
    EXPECT_EQ (panel.getEntries().size(), 2u);
    EXPECT_TRUE (panel.warnings.isEmpty());

    const auto text = scratch().getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    // One bundle among the dragged files is enough for the panel to accept the drag. The other
    // files are turned down on the drop, each with its own warning.
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ text.getFullPathName(), outside.getFullPathName() }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ text.getFullPathName() }));
    panel.filesDropped ({ text.getFullPathName(), outside.getFullPathName() }, 0, 0);
    // The invalid file comes first in the drop, so the third entry shows that the import goes on
    // after it.
    EXPECT_EQ (panel.getEntries().size(), 3u);
    EXPECT_EQ (panel.warnings, juce::StringArray ({ "Import Patterns: notes.txt is not a valid Velmora pattern bundle." }));
}

TEST_F (PatternLibraryPanelTest, ExportFixesTheExtensionAndAsksBeforeReplacing)
{
    const auto entry = storeAs ("Solo");
    panel.getList().selectRow (0);
    // Chosen without an extension. The panel adds it, and the question about replacing is asked
    // for the completed name.
    panel.nextTarget = scratch().getChildFile ("Out");
    scratch().createDirectory();
    panel.exportSelected();
    const auto written = scratch().getChildFile ("Out.velmorapat");
    juce::MemoryBlock a, b;
    ASSERT_TRUE (written.loadFileAsData (a));
    ASSERT_TRUE (entry.loadFileAsData (b));
    // A single entry is exported byte for byte.
    EXPECT_EQ (a, b);
    EXPECT_EQ (panel.getStatusText(), "Exported 1 library entry to Out.velmorapat");
    EXPECT_EQ (panel.replaceQuestions, 0);

    written.replaceWithText ("keep me");
    panel.exportSelected();
    EXPECT_EQ (panel.replaceQuestions, 1);
    // A refused question must leave the old file untouched.
    EXPECT_EQ (written.loadFileAsString(), "keep me");
    panel.replaceAnswer = true;
    panel.exportSelected();
    EXPECT_EQ (written.getSize(), entry.getSize());

    // With no selection the panel just says what to do, without a warning.
    panel.getList().deselectAllRows();
    panel.exportSelected();
    EXPECT_EQ (panel.getStatusText(), "Select library patterns to export");
}

TEST_F (PatternLibraryPanelTest, MergedExportStopsAtADamagedEntryAndLeavesNoScratchFolder)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Counts the export's scratch folders in the temporary directory. Comparing with an earlier
    // count allows for folders that something else left there.
    const auto scratchFolders = [&] { return temp.findChildFiles (juce::File::findDirectories, false, "VelmoraExport_*").size(); };
    const auto before = scratchFolders();
    storeAs ("A");
    library().getChildFile ("B.velmorapat").replaceWithText ("damaged");
    storeAs ("C");
    // The damaged one is not listed, so it is damaged after the refresh.
    ASSERT_TRUE (library().getChildFile ("A.velmorapat").copyFileTo (library().getChildFile ("B.velmorapat")));
    panel.refreshList();
    // The list was read while B was a valid copy of A, so B stays selectable although its content
    // is now broken. The merge meets the damage when it reads the file.
    library().getChildFile ("B.velmorapat").replaceWithText ("damaged");
    for (int row = 0; row < 3; ++row)
        panel.getList().selectRow (row, false, false);
    ASSERT_EQ (panel.getSelectedFiles().size(), 3);

    scratch().createDirectory();
    panel.nextTarget = scratch().getChildFile ("All.velmorapat");
    panel.exportSelected();
    ASSERT_EQ (panel.warnings.size(), 1);
    EXPECT_TRUE (panel.warnings[0].startsWith ("Export Patterns: ")) << panel.warnings[0];
    // A failed merge must leave neither a partial target nor its scratch folder behind.
    EXPECT_FALSE (panel.nextTarget.exists());
    EXPECT_EQ (scratchFolders(), before);

    panel.warnings.clear();
    // Rows are A, B and C, so this takes out the damaged one and the rest can be merged.
    panel.getList().deselectRow (1);
    panel.exportSelected();
    EXPECT_TRUE (panel.warnings.isEmpty()) << panel.warnings.joinIntoString ("\n");
    EXPECT_EQ (panel.getStatusText(), "Exported 2 library entries to All.velmorapat");
    PatternBundleSummary summary;
    ASSERT_TRUE (readPatternBundleSummary (panel.nextTarget, summary));
    // A and C hold copies of the same pattern. They must stay two patterns in the merged bundle
    // and not be folded into one.
    EXPECT_EQ (summary.patterns.size(), 2u);
    EXPECT_EQ (scratchFolders(), before);
}

TEST_F (PatternLibraryPanelTest, ExportingProjectPatternsReportsTheirCount)
{
    scratch().createDirectory();
    panel.nextTarget = scratch().getChildFile ("Two.velmorapat");
    panel.exportProjectPatterns ({ ids[0], ids[1] });
    EXPECT_EQ (panel.getStatusText(), "Exported 2 pattern(s) to Two.velmorapat");
    // The id belongs to no pattern. Here that ends in a warning, because nothing is left to write.
    panel.exportProjectPatterns ({ 999999 });
    EXPECT_EQ (panel.warnings, juce::StringArray ({ "Export Patterns: Nothing to export." }));
}

TEST_F (PatternLibraryPanelTest, AddingStopsAtTheFirstFailingBundle)
{
    const auto first = storeAs ("One");
    const auto broken = scratch().getChildFile ("Two.velmorapat");
    scratch().createDirectory();
    broken.replaceWithText ("broken");
    const auto third = storeAs ("Three");
    std::vector<int> added;
    int instrumentCalls = 0;
    panel.onPatternsAdded = [&] (const std::vector<int>& newIds) { added = newIds; };
    panel.onInstrumentsAdded = [&] { ++instrumentCalls; };

    const auto before = patternCount();
    // The broken bundle stands in the middle: what was added before it stays, and the bundle after
    // it is not tried. The pattern count therefore rises by one, not two.
    panel.addPatternBundlesToProject ({ first, broken, third });
    EXPECT_EQ (patternCount(), before + 1);
    EXPECT_EQ (added.size(), 1u);
    // The bundle was made from this same song, so it brings no new instrument and that callback
    // stays quiet.
    EXPECT_EQ (instrumentCalls, 0);
    EXPECT_EQ (panel.getStatusText(), "Added 1 pattern(s) to the project");
    ASSERT_EQ (panel.warnings.size(), 1);
    EXPECT_TRUE (panel.warnings[0].startsWith ("Add Patterns: Two.velmorapat: ")) << panel.warnings[0];

    // An empty list gives a hint in the status text and no further warning.
    panel.addPatternBundlesToProject ({});
    EXPECT_EQ (panel.getStatusText(), "Select library patterns to add");
}

TEST_F (PatternLibraryPanelTest, AnAddThatFailsRemovesTheSamplesItExtracted)
{
    // A bundle whose pattern plays an instrument carrying a sample, which the
    // song has no free slot for: the read extracts the sample, the add fails.
    const auto sample = scratch().getChildFile ("in/hit.wav");
    ASSERT_TRUE (sample.getParentDirectory().createDirectory().wasOk());
    {
        // Writes a tenth of a second of sine: 4800 samples at 48000 Hz. The writer is destroyed at
        // the end of the block, which completes the file before the bundle reads it.
        juce::AudioBuffer<float> audio (1, 4800);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (sample), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    auto song = engine.copyProject();
    // Changes a copy, not the engine's song. Giving the sample to all instruments makes sure that
    // the one the pattern plays carries it.
    for (auto& instrument : song.instruments)
        instrument.sampleFilePath = sample.getFullPathName();
    const auto bundleFile = scratch().getChildFile ("Sampled.velmorapat");
    ASSERT_TRUE (writePatternBundle (buildPatternBundle (song, { (int32_t) ids[0] }), bundleFile));

    const auto folder = engine.getProjectSampleFolder();
    const auto earlier = folder.getChildFile ("earlier.wav");
    // Stands for a sample that was there before. The clean-up may delete what this add extracted,
    // but not this file.
    ASSERT_TRUE (earlier.replaceWithText ("a file of an earlier import"));
    const auto filesIn = [&folder] {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());
        // A directory listing has no fixed order, so the names are sorted before they are
        // compared.
        names.sort (false);
        return names;
    };

    const auto instrumentsBefore = engine.copyProject().instruments.size();
    engine.mutateProject ([] (Project& p) {
        // Fills the song up to the limit, so the bundle's instrument finds no free slot.
        while ((int) p.instruments.size() < kMaxInstruments)
            p.instruments.push_back (Instrument {});
    });
    panel.addPatternBundlesToProject ({ bundleFile });
    ASSERT_EQ (panel.warnings.size(), 1);
    EXPECT_TRUE (panel.warnings[0].contains ("Not enough free instrument slots")) << panel.warnings[0];
    // The sample was extracted before the add failed, and it must be gone again.
    EXPECT_EQ (filesIn(), juce::StringArray ("earlier.wav"));

    // With a free slot the same add extracts the sample and keeps it.
    engine.mutateProject ([&] (Project& p) { p.instruments.resize (instrumentsBefore); });
    panel.addPatternBundlesToProject ({ bundleFile });
    // Still the one warning from before, so the second add gave none.
    EXPECT_EQ (panel.warnings.size(), 1) << panel.warnings.joinIntoString ("\n");
    EXPECT_EQ (filesIn().size(), 2) << filesIn().joinIntoString (", ");
    EXPECT_TRUE (earlier.existsAsFile());
}

TEST_F (PatternLibraryPanelTest, RenameKeepsNamesDistinct)
{
    storeAs ("Old");
    storeAs ("Taken");
    // Trimmed, this is the entry's present name, so nothing happens. In particular the entry must
    // not collide with itself. A blank name is ignored as well.
    panel.applyRename (0, "  Old ");
    panel.applyRename (0, "   ");
    EXPECT_EQ (entryNames (panel), juce::StringArray ({ "Old", "Taken" }));
    EXPECT_TRUE (panel.warnings.isEmpty());
    panel.applyRename (0, "Taken");
    EXPECT_EQ (panel.warnings, juce::StringArray ({ "Rename: An entry with that name already exists." }));
    // The spaces are trimmed and the colon, which a file name cannot hold, is removed, so the
    // entry becomes "New".
    panel.applyRename (0, " New: ");
    EXPECT_EQ (entryNames (panel), juce::StringArray ({ "New", "Taken" }));
}

TEST_F (PatternLibraryPanelTest, RemoveSaysWhereTheFilesWent)
{
    storeAs ("A");
    storeAs ("B");
    panel.getList().selectRow (0);
    // The test's home has no trash folder yet, so the file is deleted outright and the status has
    // to say so.
    panel.removeSelected();
    EXPECT_EQ (panel.getStatusText(), "Removed 1 entry (deleted permanently: the recycle bin is not available)");

    const auto trash = tempHome.home().getChildFile (".local/share/Trash/files");
    // With this folder in the home, the next removal moves the file instead of deleting it. B has
    // become row 0 by then.
    ASSERT_TRUE (trash.createDirectory());
    panel.getList().selectRow (0);
    panel.removeSelected();
    EXPECT_EQ (panel.getStatusText(), "Removed 1 entry (moved to the recycle bin)");
    EXPECT_TRUE (trash.getChildFile ("B.velmorapat").existsAsFile());
    EXPECT_TRUE (panel.getEntries().empty());
}

TEST_F (PatternLibraryPanelTest, ChevronCollapsesOnceAndDropsCarryPatternIds)
{
    panel.setSize (300, 300);
    int calls = 0;
    panel.onCollapseChanged = [&] { ++calls; };
    juce::Button* chevron = nullptr;
    // The button is found by its component name. The cast gives null if that component is no
    // button, and the assertion below catches it.
    for (auto* child : panel.getChildren())
        if (child->getName() == "Chevron")
            chevron = dynamic_cast<juce::Button*> (child);
    ASSERT_NE (chevron, nullptr);
    chevron->triggerClick();
    // triggerClick() posts a message, so the click takes effect while the messages are pumped.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (panel.isCollapsed());
    EXPECT_FALSE (panel.getList().isVisible());

    struct Case
    {
        const char* description;
        std::vector<int> ids;
    };
    const Case cases[] = {
        { "VELMORA_PATTERNS:4,,9", { 4, 9 } },
        { "VELMORA_BLOCK:PALETTE:12", { 12 } },
        { "VELMORA_BLOCK:PALETTE:12:", {} },
        { "VELMORA_BLOCK:CLIP:105:7", {} },
        { "VELMORA_PATLIB:/x.velmorapat", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::patternIdsOfDragDescription (c.description), c.ids) << c.description;

    juce::DragAndDropTarget::SourceDetails drop (juce::String ("VELMORA_PATTERNS:") + juce::String (ids[0]), nullptr, {});
    EXPECT_TRUE (panel.isInterestedInDragSource (drop));
    // The highlight comes on when the drag enters and must go out with the drop, since no exit
    // follows it here.
    panel.itemDragEnter (drop);
    EXPECT_TRUE (panel.isDropHighlighted());
    panel.itemDropped (drop);
    EXPECT_FALSE (panel.isDropHighlighted());
    // The panel is still collapsed at this point, and a pattern dropped on it is stored all the
    // same.
    EXPECT_EQ (panel.getEntries().size(), 1u);
}

TEST_F (PatternLibraryPanelTest, ShowLibraryFolderOpensItThroughTheDesktop)
{
    const auto bin = scratch().getChildFile ("bin");
    bin.createDirectory();
    const auto log = scratch().getChildFile ("opened.log");
    const auto stub = bin.getChildFile ("xdg-open");
    // The line ending is given explicitly because JUCE would write carriage returns by default,
    // and the first line would then name a shell that does not exist.
    stub.replaceWithText ("#!/bin/sh\necho \"$@\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
    stub.setExecutePermission (true);
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The stub's folder goes in front, so it is found before any real opener. The rest of the path
    // stays, as the script needs it too.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    panel.revealLibraryFolder();
    // The stand-in opener runs in a process of its own: its line is there once written whole.
    test::waitUntil ([&] { return log.loadFileAsString().endsWithChar ('\n'); });
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    // trim() removes the newline that echo adds. What remains is the one argument, the folder's
    // full path.
    EXPECT_EQ (log.loadFileAsString().trim(), library().getFullPathName());
}

TEST_F (PatternLibraryPanelTest, PaintsTheDropTargetOverTheList)
{
    storeAs ("Groove");
    panel.setSize (300, 200);
    const auto paint = [this]
    {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        // Filled first, so parts the panel leaves unpainted show the skin's background and not
        // transparent pixels.
        g.fillAll (skins.getCurrentSkin().bgBase);
        panel.paintEntireComponent (g, true);
        return image;
    };
    const auto plain = paint();
    juce::DragAndDropTarget::SourceDetails drag ("VELMORA_BLOCK:PALETTE:" + juce::String (ids[0]), nullptr, {});
    panel.itemDragEnter (drag);
    const auto lit = paint();
    // Saves the picture for viewing when the variable names a folder. It plays no part in the
    // checks.
    if (const auto out = juce::SystemStats::getEnvironmentVariable ("VELMORA_TEST_PNG_DIR", {}); out.isNotEmpty())
    {
        juce::FileOutputStream stream (juce::File (out).getChildFile ("library-drop.png"));
        // JUCE opens an existing file at its end, so the position is reset and the old content cut
        // off before writing.
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (lit, stream);
    }
    // The outline runs along the list's left edge; the pill sits in its middle.
    const auto outline = skins.getCurrentSkin().accentSecondary;
    const auto edge = lit.getPixelAt (1, 120);
    EXPECT_NEAR (edge.getRed(), outline.getRed(), 40);
    EXPECT_NE (plain.getPixelAt (1, 120), edge);
    // The list area runs from 27 to 200 - 16 - 4 = 180. Half of 153 in whole numbers is 76, so the
    // pixel is at y 103, in the middle of the width.
    const auto pill = lit.getPixelAt (150, 27 + (200 - 16 - 4 - 27) / 2);
    EXPECT_NEAR (pill.getBrightness(), skins.getCurrentSkin().bgBase.getBrightness(), 0.1f);
    panel.itemDragExit (drag);
    // Leaving must take the outline away again: the pixel has to match the first picture exactly.
    EXPECT_EQ (paint().getPixelAt (1, 120), plain.getPixelAt (1, 120));
}

TEST_F (PatternLibraryPanelTest, RenameNeedsExactlyOneSelectedEntry)
{
    // Collects the texts of the items that can be clicked. Disabled items stay in the menu, so the
    // test looks at their state and not at whether they exist.
    const auto enabledItems = [] (int selected)
    {
        juce::StringArray names;
        const auto menu = PatternLibraryPanel::buildContextMenu (selected);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isEnabled && ! it.getItem().isSeparator)
                names.add (it.getItem().text);
        return names;
    };
    EXPECT_EQ (enabledItems (0), juce::StringArray ({ "Import Bundles...", "Show Library Folder" }));
    EXPECT_EQ (enabledItems (1), juce::StringArray ({ "Add to Project", "Export Selected...", "Rename...", "Remove from Library",
                                                      "Import Bundles...", "Show Library Folder" }));
    EXPECT_FALSE (enabledItems (2).contains ("Rename..."));
    // Five of the six items remain for two entries: a new name can belong to just one file, so
    // Rename is the one that drops out.
    EXPECT_EQ (enabledItems (2).size(), 5);
}
