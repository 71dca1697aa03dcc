// The pattern palette on the real engine: its edits read back from the song,
// its menus, prompts and dialogs answered as a user would, its drops fed real
// bundle files, its rows painted into images.
#include "views/arrangement/BlockPalettePanel.h"

#include "ui/SkinManager.h"
#include "document/PatternBundle.h"
#include "document/PatternBundleAssembly.h"
#include "document/Project.h"
#include "document/ProjectSerializer.h"
#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"
#include "support/SaveLimit.h"
#include "support/TestSupport.h"
#include "views/arrangement/ArrangementView.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Lets an expected call list mix literals with text built at run time, such as { "changed", "open
// 7" }, by converting each item to juce::String first.
juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray out;
    for (const auto& item : items)
        out.add (item);
    return out;
}

// The library with its warnings kept and its choosers cancelled.
class QuietLibrary : public PatternLibraryPanel
{
public:
    QuietLibrary (AudioEngine& e, SkinManager& s, juce::StringArray& warningsOut)
        : PatternLibraryPanel (e, s), warnings (warningsOut)
    {
    }

protected:
    // Title and text are joined as "title: text", the same form the fixture gives the panel's own
    // warnings, so both can be checked in one list.
    void showWarning (const juce::String& title, const juce::String& text) override { warnings.add (title + ": " + text); }
    // The chooser answers at once, inside the call, with an empty list of files. No native dialog
    // opens and no test has to wait for one.
    void chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen) override { chosen ({}); }
    void chooseExportTarget (const juce::File&, std::function<void (const juce::File&)> chosen) override { chosen ({}); }
    // Answers no straight away, so a question about replacing an existing file is declined.
    void confirmReplace (const juce::File&, std::function<void (bool)> answer) override { answer (false); }

private:
    // This is a reference to the fixture's list, which load() also uses for the panel. A test that
    // expects no warnings therefore covers the library and the panel together.
    juce::StringArray& warnings;
};

// Two tracks and instruments "Kick" (0) and "Bass" (1). "Hook" (4 x 4, two
// note columns) plays both and sits in three clips and two live cells;
// "Quiet" has no notes; "Other" has one clip and one cell.
Project paletteSong()
{
    Project p;
    // A new Project may bring content of its own. Clearing it fixes the indexes and counts the
    // tests rely on: Hook in row 0, Quiet in row 1, Other in row 2, and instruments 0 and 1.
    p.tracks.clear();
    p.patterns.clear();
    p.clips.clear();
    p.instruments.clear();
    for (const auto* name : { "Beat", "Keys" })
    {
        Track t;
        // Ids come from the project's counter and every call starts with a new Project, so two
        // songs built here carry the same ids. A test can load the song again and go on using ids
        // it read earlier.
        t.id = p.takeNextId();
        t.name = name;
        p.tracks.push_back (t);
    }
    for (const auto* name : { "Kick", "Bass" })
    {
        Instrument i;
        i.name = name;
        p.addInstrument (i);
    }
    auto* hook = p.addPattern ("Hook", 4, 4, 2, 0);
    // A note is placed by row and note column. Hook has 4 beats of 4 steps, so rows run from 0 to
    // 15, and a beat starts on every fourth row.
    const auto note = [hook] (int row, int column, int pitch, int instrument) {
        auto& cell = hook->rowAt (row).notes[(size_t) column];
        cell.note = (int16_t) pitch;
        cell.instrument = (int16_t) instrument;
    };
    // The Kick gets two notes and the Bass one, which gives the split dialog a plural and a
    // singular count. Pitches 36 and 84 lie far apart so that the painting test can tell a low bar
    // from a high one.
    note (0, 0, 36, 0);
    note (4, 1, 48, 1);
    note (8, 0, 84, 0);
    // The clips and live cells below refer to patterns by id. The id is read before more patterns
    // are added, and the hook pointer is not used after that.
    const auto hookId = hook->id;
    const auto quietId = p.addPattern ("Quiet", 2, 4, 1, 0)->id;
    const auto otherId = p.addPattern ("Other", 4, 4, 1, 0)->id;
    juce::ignoreUnused (quietId);

    const auto addClip = [&p] (int track, int pattern, double start) {
        Clip c;
        c.id = p.takeNextId();
        c.trackIndex = track;
        c.patternId = pattern;
        c.startBeat = start;
        c.lengthBeats = 4.0;
        // The label deliberately differs from every pattern name, so the rename test can see which
        // clips were relabelled and which were left alone.
        c.label = "old";
        p.clips.push_back (c);
    };
    addClip (0, hookId, 0.0);
    addClip (0, hookId, 8.0);
    addClip (1, hookId, 4.0);
    addClip (1, otherId, 12.0);

    // The slots must exist before they are indexed. With the three assignments below the rows read
    // { Hook, Other } and { -1, Hook }, where -1 is an empty cell.
    p.ensureLiveScenes (2);
    p.liveSceneSlots[0][0] = hookId;
    p.liveSceneSlots[1][1] = hookId;
    p.liveSceneSlots[0][1] = otherId;
    return p;
}
} // namespace

// The panel's callbacks, menus, prompts and dialogs are rerouted into the members at the end of
// this class. A test triggers an action, then reads what was reported or calls the stored answer
// when it chooses, even after the panel is gone.
class BlockPalettePanelTest : public test::TempHomeTest
{
protected:
    // Puts the song into the engine before the panel is built on it. The callbacks are attached
    // last, so nothing the constructor does is recorded. The lists of calls, warnings and infos
    // are not emptied here, so a test that loads twice or acts before its check has to clear them
    // itself.
    void load (const Project& song)
    {
        engine.loadProject (song);
        panel = std::make_unique<BlockPalettePanel> (engine, skins, std::make_unique<QuietLibrary> (engine, skins, warnings));
        panel->setSize (320, 720);
        panel->onOpenInTracker = [this] (int id) { calls.add ("open " + juce::String (id)); };
        panel->onPatternSelected = [this] (int id) { calls.add ("selected " + juce::String (id)); };
        panel->onPatternsSelected = [this] (const std::vector<int>& ids) { calls.add ("selected many " + text (ids)); };
        panel->onPatternsChanged = [this] { calls.add ("changed"); };
        panel->onInstrumentsChanged = [this] { calls.add ("instruments"); };
        // The menu is flattened into plain lines and its handler is kept instead of being run.
        // Calling choose with an item id plays the user's pick, and choose (0) plays a dismissed
        // menu.
        panel->openMenu = [this] (juce::PopupMenu menu, juce::Rectangle<int>, std::function<void (int)> handler) {
            lines = flattenPopupMenu (menu);
            choose = std::move (handler);
        };
        panel->showWarning = [this] (const juce::String& t, const juce::String& m) { warnings.add (t + ": " + m); };
        panel->showInfo = [this] (const juce::String& t, const juce::String& m) { infos.add (t + ": " + m); };
        panel->askRename = [this] (const juce::String& current, std::function<void (int, const juce::String&)> answer) {
            promptName = current;
            answerRename = std::move (answer);
        };
        // The real dialog is built but owned by the fixture, not by the panel. It can therefore
        // outlive the panel, which the split test uses to send an answer that comes too late.
        panel->openSplitDialog = [this] (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                                         std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
            splitDialog = std::make_unique<SplitTrackDialog> (title, std::move (items), std::move (onSplit), explanation);
        };
        // No dialog is made here: the id is noted and the completion callback kept. A test makes
        // the freeze itself and then calls freezeDone.
        panel->openFreezeDialog = [this] (int id, std::function<void (bool)> done) {
            freezeAsked.push_back (id);
            freezeDone = std::move (done);
        };
    }

    static juce::String text (const std::vector<int>& ids)
    {
        juce::StringArray parts;
        for (auto id : ids)
            parts.add (juce::String (id));
        return parts.joinIntoString (",");
    }

    // Each call returns a separate copy of the engine's project. A result held in a variable is a
    // snapshot that later edits do not change, so tests call this again after every action they
    // check.
    Project song() const { return engine.copyProject(); }

    int idOf (const juce::String& name) const
    {
        // The loop refers to a member of the temporary project, and that keeps the whole copy
        // alive until the loop ends. The first pattern with the name wins, and -1 means there is
        // none.
        for (const auto& p : song().patterns)
            if (p.name == name)
                return p.id;
        return -1;
    }

    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& p : song().patterns)
            out.add (p.name);
        return out;
    }

    // Searches the panel's own row list and not the song, so a lookup through it also shows
    // whether the panel has taken over the latest edit.
    int rowOf (int patternId) const
    {
        const auto& rows = panel->getPatterns();
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i].id == patternId)
                return i;
        return -1;
    }

    void selectRows (std::initializer_list<int> rows)
    {
        panel->getList().deselectAllRows();
        // The last argument keeps the rows already selected, so the selection grows with each
        // call. That is why everything is deselected first.
        for (auto r : rows)
            panel->getList().selectRow (r, false, false);
    }

    // Only the button and the click count vary. The position stays at the origin, so this event
    // suits handlers that are told the row separately, not those that look at where the mouse is.
    juce::MouseEvent click (bool right, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, panel.get(), panel.get(),
                                 now, {}, now, clicks, false);
    }

    // What a click on the row does: the list's selection first, then the panel.
    void clickRow (int row, bool right)
    {
        auto& list = panel->getList();
        const auto event = click (right);
        // With a right click, the list leaves the selection alone if the row is already part of
        // it, and otherwise selects that row by itself. The menu tests depend on this to keep two
        // rows selected.
        list.selectRowsBasedOnModifierKeys (row, event.mods, list.isRowSelected (row));
        panel->listBoxItemClicked (row, event);
    }

    // The pointer leads into the stored lines and is good only until the next menu replaces them.
    // It is null when the menu has no such id, which is how a missing item is checked.
    const PopupMenuLine* line (int id) const
    {
        for (const auto& l : lines)
            if (l.id == id)
                return &l;
        return nullptr;
    }

    static juce::File library() { return FolderSettings::instance().getFolder (FolderSettings::patternLibrary); }

    // Members are destroyed in reverse order. JUCE has to be up before the others and go down
    // after them, and the panel must go before the engine and skins it was built on, so this order
    // has to stay.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<BlockPalettePanel> panel;
    juce::StringArray calls, warnings, infos;
    std::vector<PopupMenuLine> lines;
    std::function<void (int)> choose;
    juce::String promptName;
    std::function<void (int, const juce::String&)> answerRename;
    std::unique_ptr<SplitTrackDialog> splitDialog;
    std::vector<int> freezeAsked;
    std::function<void (bool)> freezeDone;
};

TEST (PaletteNames, NewPatternsCountFromOneWithAtLeastTwoDigits)
{
    // The argument is the number of patterns before the new one, so the name shows one more: 8
    // gives "09". Padding fills up to two digits and cuts nothing, so 99 gives "100".
    const std::pair<int, const char*> cases[] = { { 0, "Pattern 01" }, { 8, "Pattern 09" }, { 9, "Pattern 10" },
                                                  { 99, "Pattern 100" }, { 1233, "Pattern 1234" } };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ (newPatternName (before), expected) << before;
}

TEST_F (BlockPalettePanelTest, NewBlockTakesTheNextNumberTheNextColourAndTheTrackerDefaultsShape)
{
    // An empty song and one with nine patterns cover both the padded name and the first that needs
    // no padding. The colour index equals the old count, so the tenth pattern gets index 9.
    for (const auto& [existing, name] : { std::pair<int, const char*> { 0, "Pattern 01" }, { 9, "Pattern 10" } })
    {
        auto s = paletteSong();
        s.patterns.clear();
        for (int i = 0; i < existing; ++i)
            s.addPattern ("P", 1, 1, 1, 0);
        load (s);
        calls.clear();
        panel->getNewButton().triggerClick();
        // triggerClick only posts a message, so nothing has been made until the queue is pumped.
        ASSERT_TRUE (test::pumpPostedMessages());

        const auto made = song().patterns.back();
        EXPECT_EQ (made.name, name);
        EXPECT_EQ (made.colorIndex, existing);
        const auto& defaults = getTrackerDefaults();
        EXPECT_EQ (made.beats, defaults.beats);
        EXPECT_EQ (made.stepsPerBeat, defaults.lpb);
        EXPECT_EQ (made.noteColumns, defaults.noteCols);
        EXPECT_EQ (made.effectColumns, 0);
        EXPECT_EQ (panel->getSelectedPatternIds(), std::vector<int> { made.id });
        // The order matters: the change is reported before the request to open the pattern, so a
        // listener can refresh before it is asked to show the new id.
        EXPECT_EQ (calls, strings ({ "changed", "open " + juce::String (made.id) }));
    }
}

// A song one new pattern short of what the save takes: the palette's new
// pattern and its duplicate are refused before they are made, with the save's reason.
TEST_F (BlockPalettePanelTest, NewAndDuplicatePatternsStopWhereTheSaveWould)
{
    auto s = paletteSong();
    const auto& defaults = getTrackerDefaults();
    test::fillWithPatterns (s, 64, 16, 32);
    // The large patterns take up most of the room. This second fill uses the shape createNewBlock
    // gives its patterns, so what is left is too small for even one more of those.
    test::fillWithPatterns (s, defaults.beats, defaults.lpb, defaults.noteCols);
    load (s);
    const auto patterns = song().patterns.size();

    const auto refusal = "The project holds more data than Velmora can open again, so it was not saved.";
    // The exception is caught by hand because its text is checked as well as its type.
    try
    {
        panel->createNewBlock();
        ADD_FAILURE() << "a new pattern was made";
    }
    catch (const EditRefused& e)
    {
        EXPECT_STREQ (e.what(), refusal);
    }
    // The filling patterns follow the song's own three, so the first of them is at index 3. Its 32
    // note columns confirm that this is a large one, whose duplicate needs far more room than a
    // default pattern.
    const auto firstFull = (int) paletteSong().patterns.size();
    ASSERT_EQ (song().patterns[(size_t) firstFull].noteColumns, 32);
    selectRows ({ firstFull });
    EXPECT_THROW (panel->duplicateSelectedBlock(), EditRefused);
    EXPECT_EQ (song().patterns.size(), patterns);
    juce::String error;
    ASSERT_TRUE (scratch().createDirectory());
    // The limit must not be stricter than the save: the song as it stands after both refusals can
    // still be written.
    EXPECT_TRUE (ProjectSerializer::saveToFile (song(), scratch().getChildFile ("Full.velmora"), &error)) << error;
}

TEST_F (BlockPalettePanelTest, DuplicateCopyAndPasteMakeFullCopiesUnderFreshIds)
{
    auto s = paletteSong();
    auto& hook = s.patterns[0];
    // Gives the pattern a colour and a freeze state that differ from a new pattern's, so a copy
    // that dropped one of these fields would fail the comparison below.
    hook.colorIndex = 7;
    hook.frozen = true;
    hook.freezeFile = "hook.wav";
    hook.freezePassSamples = 1000;
    load (s);
    const auto hookId = idOf ("Hook");
    EXPECT_FALSE (panel->getPasteButton().isEnabled());
    panel->pasteBlock(); // nothing on the clipboard yet
    EXPECT_EQ (song().patterns.size(), 3u);

    panel->selectPattern (hookId);
    panel->duplicateSelectedBlock();
    const auto copyId = idOf ("Hook (Copy)");
    ASSERT_GT (copyId, hookId);
    EXPECT_EQ (panel->getSelectedPatternId(), copyId);

    panel->selectPattern (hookId);
    panel->copySelectedBlock();
    EXPECT_TRUE (panel->getPasteButton().isEnabled());
    // The clipboard is a copy: renaming the original afterwards does not reach it.
    panel->applyRename (hookId, "Renamed");
    panel->pasteBlock();
    panel->pasteBlock();

    const auto after = song();
    ASSERT_EQ (after.patterns.size(), 6u);
    const auto& original = *after.findPattern (hookId);
    // The order is now Hook (renamed), Quiet, Other, the duplicate, then the two pastes, which
    // puts the pastes at 4 and 5.
    for (size_t i = 4; i < 6; ++i)
    {
        auto pasted = after.patterns[i];
        EXPECT_EQ (pasted.name, "Hook (Paste)");
        EXPECT_NE (pasted.id, hookId);
        // Id and name are the only fields meant to differ. Once they are set equal, one comparison
        // covers the rest of the pattern, including fields added to it later.
        pasted.id = original.id;
        pasted.name = original.name;
        EXPECT_EQ (pasted, original) << "notes, shape, colour and freeze state are copied";
    }
    EXPECT_NE (after.patterns[4].id, after.patterns[5].id);
    EXPECT_EQ (panel->getSelectedPatternId(), after.patterns[5].id);
}

TEST_F (BlockPalettePanelTest, DeleteRemovesThePatternsWithTheirClipsAndEmptiesTheirCells)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook"), otherId = idOf ("Other"), quietId = idOf ("Quiet");
    panel->selectPattern (hookId);
    calls.clear();
    panel->deleteKeyPressed (0);

    auto after = song();
    EXPECT_EQ (names(), juce::StringArray ({ "Quiet", "Other" }));
    ASSERT_EQ (after.clips.size(), 1u);
    EXPECT_EQ (after.clips[0].patternId, otherId);
    // Cells that held the deleted pattern become -1 while their neighbours keep their place. The
    // row is not shortened, as its positions carry meaning.
    EXPECT_EQ (after.liveSceneSlots[0], (std::vector<int> { -1, otherId }));
    EXPECT_EQ (after.liveSceneSlots[1], (std::vector<int> { -1, -1 }));
    EXPECT_EQ (calls, juce::StringArray ({ "changed" }));

    // Several rows go at once; with nothing selected the button does nothing.
    selectRows ({ 0, 1 });
    panel->deleteSelectedBlock();
    after = song();
    EXPECT_TRUE (after.patterns.empty());
    EXPECT_TRUE (after.clips.empty());
    EXPECT_EQ (after.liveSceneSlots[0], (std::vector<int> { -1, -1 }));
    EXPECT_EQ (panel->getNumRows(), 0);
    calls.clear();
    panel->deleteSelectedBlock();
    EXPECT_TRUE (calls.isEmpty());
    juce::ignoreUnused (quietId);
}

TEST_F (BlockPalettePanelTest, RenameTrimsTheNameAndRelabelsThePatternsClips)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook");
    panel->renameBlock (hookId);
    EXPECT_EQ (promptName, "Hook");
    ASSERT_TRUE (answerRename);
    // The first value is the prompt's result: 1 accepts the text and 0 cancels. The spaces at both
    // ends and the tab must be gone from the stored name, but the space between the words stays.
    answerRename (1, "  Chorus Hook \t");
    auto after = song();
    EXPECT_EQ (after.findPattern (hookId)->name, "Chorus Hook");
    for (const auto& clip : after.clips)
        EXPECT_EQ (clip.label, clip.patternId == hookId ? "Chorus Hook" : "old");
    EXPECT_EQ (panel->getPatterns()[(size_t) rowOf (hookId)].name, "Chorus Hook");

    // Blank names and Cancel leave the song alone.
    const auto counter = engine.getEditGeneration();
    panel->renameBlock (hookId);
    answerRename (1, "   ");
    panel->renameBlock (hookId);
    answerRename (0, "Something");
    EXPECT_EQ (song().findPattern (hookId)->name, "Chorus Hook");
    EXPECT_EQ (engine.getEditGeneration(), counter);

    const auto prompt = renamePatternPrompt();
    EXPECT_EQ (prompt.title, "Rename Pattern");
    EXPECT_EQ (prompt.message, "Enter new name for this pattern:");
    EXPECT_EQ (prompt.fieldLabel, "Pattern Name:");
}

TEST_F (BlockPalettePanelTest, SplitListsThePatternsInstrumentsAndSelectsTheCheckedHalf)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook");

    panel->showSplitPatternDialog (idOf ("Quiet"));
    // Having nothing to split is reported as information, while a split that is refused, further
    // down, is a warning. The two go to different lists.
    EXPECT_EQ (infos, juce::StringArray ({ "Split Pattern: This pattern has no notes to split." }));
    EXPECT_EQ (splitDialog, nullptr);

    panel->showSplitPatternDialog (hookId);
    ASSERT_NE (splitDialog, nullptr);
    ASSERT_EQ (splitDialog->getNumToggles(), 2);
    EXPECT_EQ (splitDialog->getToggle (0).getButtonText(), "00  Kick   -  2 notes");
    EXPECT_EQ (splitDialog->getToggle (1).getButtonText(), "01  Bass   -  1 note");
    EXPECT_FALSE (splitDialog->getToggle (0).getToggleState());
    EXPECT_EQ (splitDialog->getExplanationLabel().getText(), splitPatternExplanation());

    calls.clear();
    splitDialog->getToggle (1).setToggleState (true, juce::sendNotificationSync);
    // Only the Bass is checked. The split makes an A and a B pattern, and the checked half, B,
    // ends up selected.
    splitDialog->split();
    const auto a = idOf ("Hook (Split A)"), b = idOf ("Hook (Split B)");
    ASSERT_GT (a, 0);
    ASSERT_GT (b, 0);
    EXPECT_EQ (panel->getSelectedPatternId(), b);
    EXPECT_EQ (calls, juce::StringArray ({ "changed" }));

    // A refusal is shown and changes nothing.
    const auto before = song();
    // No note in Hook uses instrument 9, so this split cannot be made. Calling the handler
    // directly gets past the dialog, which offers only instruments the pattern plays.
    panel->onSplitPatternDone (hookId, { 9 });
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].startsWith ("Split Pattern: ")) << warnings[0];
    EXPECT_GT (warnings[0].length(), juce::String ("Split Pattern: ").length());
    EXPECT_EQ (song().patterns, before.patterns);

    // The panel gone, a late answer of the dialog touches nothing.
    panel->showSplitPatternDialog (hookId);
    // The dialog still holds its callback into the panel at this point. That callback has to
    // notice that the panel is gone before it touches anything.
    panel.reset();
    splitDialog->getToggle (0).setToggleState (true, juce::sendNotificationSync);
    splitDialog->split();
    EXPECT_EQ (song().patterns.size(), before.patterns.size());
}

TEST_F (BlockPalettePanelTest, TheRowMenuNamesItsItemsAndCountsTheSelection)
{
    load (paletteSong());
    clickRow (0, true);
    ASSERT_TRUE (choose);
    // These ids are what choose() is given in the other tests, so ids and order are both pinned
    // down here. Colours start at 100 with the palette index added, while their labels count from
    // one: index 31 has id 131 and reads "Color 32".
    const std::pair<int, const char*> expected[] = {
        { 1, "Open in Tracker Window" },   { 2, "Rename Pattern..." },       { 3, "Duplicate Pattern" },
        { 4, "Copy Pattern" },             { 5, "Paste Pattern" },           { 10, "Split Pattern by Instrument..." },
        { 30, "Freeze Pattern (render to audio)" }, { 20, "Save to Pattern Library" }, { 21, "Export Patterns..." },
        { 100, "Color 1" },
    };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        ASSERT_LT (i, lines.size());
        EXPECT_EQ (lines[i].id, expected[i].first);
        EXPECT_EQ (lines[i].text, expected[i].second);
    }
    EXPECT_FALSE (line (5)->enabled) << "nothing to paste yet";
    ASSERT_NE (line (131), nullptr);
    EXPECT_EQ (line (131)->text, "Color 32");
    const auto& skin = skins.getCurrentSkin();
    EXPECT_EQ (line (100 + 3)->colour, skin.trackColour (3));
    EXPECT_EQ (line (131)->colour, skin.trackColour (31));
    EXPECT_EQ (lines.back().id, 9);
    EXPECT_EQ (lines.back().text, "Delete Pattern");

    // Two selected rows, right-clicked on one of them: the selection stays.
    selectRows ({ 0, 2 });
    clickRow (2, true);
    EXPECT_EQ (panel->getSelectedPatternIds().size(), 2u);
    EXPECT_EQ (line (20)->text, "Save to Pattern Library (2 patterns)");
    EXPECT_EQ (line (21)->text, "Export Patterns... (2 patterns)");

    // A frozen pattern offers to unfreeze, and the clipboard enables Paste.
    auto s = paletteSong();
    s.patterns[0].frozen = true;
    s.patterns[0].freezeFile = "hook.wav";
    s.patterns[0].freezePassSamples = 4410;
    load (s);
    // Loading leaves the first row selected, so this copies Hook without selecting it first.
    panel->copySelectedBlock();
    panel->showBlockContextMenu (s.patterns[0].id, {});
    // Freeze and unfreeze have separate ids and replace each other, so a frozen pattern's menu
    // must not contain 30 at all.
    EXPECT_EQ (line (30), nullptr);
    ASSERT_NE (line (31), nullptr);
    EXPECT_EQ (line (31)->text, "Unfreeze Pattern (back to editable notes)");
    EXPECT_TRUE (line (5)->enabled);
}

TEST_F (BlockPalettePanelTest, MenuChoicesActOnTheClickedPatternUnlessItIsPartOfTheSelection)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook"), quietId = idOf ("Quiet"), otherId = idOf ("Other");

    // Outside the selection: the clicked pattern alone is deleted.
    selectRows ({ 0, 1 });
    panel->showBlockContextMenu (otherId, {});
    choose (9);
    EXPECT_EQ (names(), juce::StringArray ({ "Hook", "Quiet" }));

    // Inside it: storing takes the whole selection, duplicating only the clicked one.
    load (paletteSong());
    // The reloaded song has the same ids as the first, so hookId and quietId still name the right
    // patterns.
    selectRows ({ 0, 1 });
    panel->showBlockContextMenu (hookId, {});
    choose (20);
    EXPECT_EQ (library().findChildFiles (juce::File::findFiles, false, "*.velmorapat").size(), 2);
    EXPECT_EQ (panel->getSelectedPatternIds(), (std::vector<int> { hookId, quietId }));
    panel->showBlockContextMenu (quietId, {});
    choose (3);
    EXPECT_EQ (names(), juce::StringArray ({ "Hook", "Quiet", "Other", "Quiet (Copy)" }));

    // Colours, opening in the tracker, dismissing.
    calls.clear();
    panel->showBlockContextMenu (otherId, {});
    // Colour ids are 100 plus the index, so 117 stores 17.
    choose (100 + 17);
    EXPECT_EQ (song().findPattern (otherId)->colorIndex, 17);
    panel->showBlockContextMenu (otherId, {});
    choose (1);
    panel->showBlockContextMenu (otherId, {});
    choose (0);
    // One change comes from the colour and one opening from the tracker item. The dismissed menu
    // adds nothing.
    EXPECT_EQ (calls, strings ({ "changed", "open " + juce::String (otherId) }));

    // Rename and split from the menu open their prompt and dialog for that pattern.
    panel->showBlockContextMenu (hookId, {});
    choose (2);
    EXPECT_EQ (promptName, "Hook");
    panel->showBlockContextMenu (hookId, {});
    choose (10);
    EXPECT_NE (splitDialog, nullptr);
}

TEST_F (BlockPalettePanelTest, FreezeGoesThroughTheDialogAndUnfreezeBackToNotes)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook");
    panel->showBlockContextMenu (hookId, {});
    choose (30);
    ASSERT_EQ (freezeAsked, std::vector<int> { hookId });
    calls.clear();
    // Does to the song what a finished freeze would do. The panel learns of it only through
    // freezeDone, so its rows show the frozen state only if that callback reads the song again.
    engine.mutateProject ([hookId] (Project& p) {
        auto* pattern = p.findPattern (hookId);
        pattern->frozen = true;
        pattern->freezeFile = "hook.wav";
        pattern->freezePassSamples = 4410;
    });
    freezeDone (true);
    EXPECT_TRUE (panel->getPatterns()[(size_t) rowOf (hookId)].playsFrozenAudio());
    EXPECT_EQ (calls, juce::StringArray ({ "changed" }));

    panel->showBlockContextMenu (hookId, {});
    choose (31);
    EXPECT_FALSE (engine.isPatternFrozen (hookId));
    EXPECT_FALSE (panel->getPatterns()[(size_t) rowOf (hookId)].frozen);

    // A freeze that ends after the panel is gone touches nothing.
    panel->showBlockContextMenu (hookId, {});
    choose (30);
    panel.reset();
    freezeDone (true);
}

TEST_F (BlockPalettePanelTest, RowClicksReportOneOrManyAndDragTheSelection)
{
    load (paletteSong());
    const auto hookId = idOf ("Hook"), otherId = idOf ("Other");
    EXPECT_EQ (panel->getSelectedPatternIds(), std::vector<int> { hookId }) << "the first row starts selected";
    EXPECT_EQ (panel->getDragSourceDescription ({}).toString(), "VELMORA_BLOCK:PALETTE:" + juce::String (hookId));

    clickRow (2, false);
    panel->listBoxItemDoubleClicked (2, click (false, 2));
    selectRows ({ 2, 0 });
    clickRow (0, true);
    // Selecting rows directly reports nothing; only the clicks do. The rows were selected as 2 and
    // then 0, yet the ids come in row order, Hook before Other.
    EXPECT_EQ (calls, strings ({ "selected " + juce::String (otherId), "open " + juce::String (otherId),
                                           "selected many " + text ({ hookId, otherId }) }));
    // One selected pattern and several use different prefixes, so a drop target can tell them
    // apart by the start of the text.
    EXPECT_EQ (panel->getDragSourceDescription ({}).toString(),
               "VELMORA_PATTERNS:" + juce::String (hookId) + "," + juce::String (otherId));
    panel->getList().deselectAllRows();
    // JUCE's list box starts no drag when the description is empty, so dragging with nothing
    // selected does nothing.
    EXPECT_TRUE (panel->getDragSourceDescription ({}).toString().isEmpty());

    // A refresh keeps the first selected pattern only.
    selectRows ({ 1, 2 });
    panel->refreshBlocks();
    EXPECT_EQ (panel->getSelectedPatternIds(), std::vector<int> { idOf ("Quiet") });
}

TEST_F (BlockPalettePanelTest, BundlesDroppedOnTheListAreAddedOnceAndSelected)
{
    load (paletteSong());
    const auto bundle = scratch().getChildFile ("Hook.velmorapat");
    scratch().createDirectory();
    ASSERT_TRUE (writePatternBundle (buildPatternBundle (song(), { idOf ("Hook") }), bundle));
    const auto notBundle = scratch().getChildFile ("notes.txt");
    notBundle.replaceWithText ("x");

    EXPECT_FALSE (panel->isInterestedInFileDrag ({ notBundle.getFullPathName() }));
    // One bundle among the files is enough to accept the drag. The text file is then passed over
    // without a warning.
    const juce::StringArray files { notBundle.getFullPathName(), bundle.getFullPathName() };
    ASSERT_TRUE (panel->isInterestedInFileDrag (files));
    panel->fileDragEnter (files, 10, 100);
    EXPECT_TRUE (panel->isDropHighlighted());

    // Onto the library: the library's own business, nothing reaches the song.
    const auto onLibrary = panel->getLibrary().getBounds().getCentre();
    // The drop position, in the panel's coordinates, decides who gets the files. The same files
    // are dropped twice, and only the second position may change the song.
    panel->filesDropped (files, onLibrary.x, onLibrary.y);
    EXPECT_FALSE (panel->isDropHighlighted());
    EXPECT_EQ (song().patterns.size(), 3u);

    calls.clear();
    const auto onList = panel->getList().getBounds().getCentre();
    panel->filesDropped (files, onList.x, onList.y);
    auto after = song();
    ASSERT_EQ (after.patterns.size(), 4u);
    EXPECT_EQ (panel->getSelectedPatternIds(), std::vector<int> { after.patterns.back().id });
    EXPECT_TRUE (calls.contains ("changed"));
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

    // A library entry dragged in goes the same way; pattern lists are not taken.
    const juce::DragAndDropTarget::SourceDetails entry ("VELMORA_PATLIB:" + bundle.getFullPathName(), nullptr, onList);
    const juce::DragAndDropTarget::SourceDetails patternList ("VELMORA_PATTERNS:1,2", nullptr, onList);
    EXPECT_FALSE (panel->isInterestedInDragSource (patternList));
    // The right prefix with no path behind it is refused too.
    EXPECT_FALSE (panel->isInterestedInDragSource ({ "VELMORA_PATLIB:", nullptr, onList }));
    ASSERT_TRUE (panel->isInterestedInDragSource (entry));
    panel->itemDragEnter (entry);
    EXPECT_TRUE (panel->isDropHighlighted());
    panel->itemDropped (entry);
    EXPECT_FALSE (panel->isDropHighlighted());
    // The bundle dropped before is added again as a fifth pattern: one drop adds it once, but an
    // earlier drop does not block a later one.
    EXPECT_EQ (song().patterns.size(), 5u);
}

TEST (PaletteLayout, TheLibraryTakesItsShareWithinLimitsBelowTheDivider)
{
    struct Case
    {
        int height;
        bool collapsed;
        float share;
        int libraryHeight;
    };
    // Margins of 5 leave the height less 10, and the share applies to that: 0.8 of 710 is 568, cut
    // to 720 - 160 = 560. The minimum of 110 beats that cap, since at height 200 the cap alone
    // would give 40. The content height beats the minimum, so height 100 gives 90.
    const Case cases[] = {
        { 720, false, 0.5f, 355 }, // half of the 710 inside the margins
        { 720, false, 0.8f, 560 }, // held to the panel height less 160
        { 720, false, 0.1f, 110 }, // never below 110
        { 300, false, 0.5f, 140 }, // half is 145, the panel allows 140
        { 200, false, 0.5f, 110 },
        { 100, false, 0.5f, 90 },  // no more than the content height
        { 720, true, 0.5f, 24 },
    };
    for (const auto& c : cases)
    {
        const auto l = layoutPalette (320, c.height, c.collapsed, c.share);
        EXPECT_EQ (l.library.getHeight(), c.libraryHeight) << c.height << " " << c.share;
        EXPECT_EQ (l.library.getBottom(), c.height - 5);
        EXPECT_EQ (l.divider, juce::Rectangle<int> (5, l.library.getY() - 10, 310, 10));
        EXPECT_EQ (l.hint.getBottom(), l.divider.getY());
        EXPECT_EQ (l.hint.getHeight(), 16);
        EXPECT_EQ (l.list.getY(), 36);
        // In the lowest panel the library reaches up to y 5, which puts the hint at -21. The
        // list's bottom is then held at its top, 36, giving it no height instead of a negative
        // one.
        EXPECT_EQ (l.list.getBottom(), std::max (36, l.hint.getY() - 3));
    }
    const auto l = layoutPalette (320, 720, false, 0.5f);
    EXPECT_EQ (l.buttons[0], juce::Rectangle<int> (5, 5, 28, 26));
    EXPECT_EQ (l.buttons[3], juce::Rectangle<int> (5 + 3 * 31, 5, 28, 26));
    EXPECT_EQ (l.buttons[4], juce::Rectangle<int> (320 - 5 - 28, 5, 28, 26));

    // The share is the part of the panel below the mouse: (720 - 360) / 720 = 0.5. The result is
    // held between 0.2 and 0.8, so 700, which would give about 0.03, becomes 0.2.
    EXPECT_FLOAT_EQ (libraryShareForDrag (360.0f, 720), 0.5f);
    EXPECT_FLOAT_EQ (libraryShareForDrag (700.0f, 720), 0.2f);
    EXPECT_FLOAT_EQ (libraryShareForDrag (-50.0f, 720), 0.8f);
}

TEST_F (BlockPalettePanelTest, DraggingTheDividerMovesTheLibraryWhileItIsExpanded)
{
    load (paletteSong());
    const auto grab = panel->getDividerBounds().getCentre();
    const auto event = [this] (juce::Point<int> at, juce::Point<int> down) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, panel.get(), panel.get(),
                                 now, down.toFloat(), now, 1, true);
    };
    panel->mouseDown (event (grab, grab));
    panel->mouseDrag (event ({ grab.x, 180 }, grab));
    panel->mouseUp (event ({ grab.x, 180 }, grab));
    // (720 - 180) / 720 = 0.75. The share then applies to the 710 inside the margins, so the
    // library is 532 high after rounding down.
    EXPECT_FLOAT_EQ (panel->getLibraryShare(), 0.75f);
    EXPECT_EQ (panel->getLibrary().getHeight(), (int) (710 * 0.75f));
    EXPECT_EQ (panel->getDividerBounds().getBottom(), panel->getLibrary().getY());

    // A press away from the divider drags nothing.
    panel->mouseDown (event ({ grab.x, 300 }, { grab.x, 300 }));
    panel->mouseDrag (event ({ grab.x, 600 }, { grab.x, 300 }));
    EXPECT_FLOAT_EQ (panel->getLibraryShare(), 0.75f);

    // Collapsed, the library keeps only its title row and the divider stays put.
    juce::Button* chevron = nullptr;
    for (auto* child : panel->getLibrary().getChildren())
        if (child->getName() == "Chevron")
            chevron = dynamic_cast<juce::Button*> (child);
    ASSERT_NE (chevron, nullptr);
    chevron->triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    ASSERT_TRUE (panel->getLibrary().isCollapsed());
    EXPECT_EQ (panel->getLibrary().getHeight(), 24);
    const auto collapsedGrab = panel->getDividerBounds().getCentre();
    panel->mouseDown (event (collapsedGrab, collapsedGrab));
    panel->mouseDrag (event ({ collapsedGrab.x, 300 }, collapsedGrab));
    // The share survives both the collapse and the attempted drag, so the size chosen before is
    // not lost.
    EXPECT_FLOAT_EQ (panel->getLibraryShare(), 0.75f);
    EXPECT_EQ (panel->getLibrary().getHeight(), 24);
}

TEST (PaletteNoteBars, HighNotesSitAtTheTopAndStepsRunLeftToRight)
{
    Pattern p;
    p.reshape (1, 4, 2, 0);
    p.rowAt (0).notes[0].note = 84;  // top
    p.rowAt (2).notes[1].note = 24;  // bottom
    p.rowAt (3).notes[0].note = 200; // above the range, held at the top
    p.rowAt (3).notes[1].note = -2;  // a note-off draws nothing
    // The note view is the row's width less 22, here 200, starting at x 13. Four steps make each
    // 50 wide, so step 2 starts at 113. The note column does not shift a bar, only its row does.
    const auto bars = paletteNoteBars (p, 222, 52);
    ASSERT_EQ (bars.size(), 3u);
    EXPECT_FLOAT_EQ (bars[0].getX(), 13.0f);
    // Pitch 84 sits 17 above the lowest position, 43, where pitch 24 lies. Pitch 200 is held at
    // the same height as 84 and does not leave the view.
    EXPECT_FLOAT_EQ (bars[0].getY(), 23.0f + 20.0f - 17.0f);
    EXPECT_FLOAT_EQ (bars[0].getWidth(), 50.0f);
    EXPECT_FLOAT_EQ (bars[0].getHeight(), 2.2f);
    EXPECT_FLOAT_EQ (bars[1].getX(), 13.0f + 100.0f);
    EXPECT_FLOAT_EQ (bars[1].getY(), 43.0f);
    EXPECT_FLOAT_EQ (bars[2].getY(), bars[0].getY());

    EXPECT_TRUE (paletteNoteBars (p, 34, 52).empty()) << "a note view 12 pixels wide is too narrow";
    Pattern dense;
    dense.reshape (64, 16, 1, 0);
    dense.rowAt (5).notes[0].note = 60;
    // 1024 steps share 200 pixels, about 0.2 each. The bar is widened to 2 so that a single note
    // in a long pattern can still be seen.
    EXPECT_FLOAT_EQ (paletteNoteBars (dense, 222, 52)[0].getWidth(), 2.0f) << "bars stay visible";
}

TEST_F (BlockPalettePanelTest, RowsPaintInThePatternsColourWithBadgesAndNotes)
{
    auto s = paletteSong();
    s.patterns[0].colorIndex = 3;
    s.patterns[1].frozen = true;
    s.patterns[1].freezeFile = "quiet.wav";
    s.patterns[1].freezePassSamples = 100;
    load (s);
    const auto& skin = skins.getCurrentSkin();
    const auto colour = skin.trackColour (3);

    const auto paintRow = [this] (int row, bool selected) {
        juce::Image image (juce::Image::ARGB, 300, 52, true);
        juce::Graphics g (image);
        panel->paintListBoxItem (row, g, 300, 52, selected);
        return image;
    };
    // Allows each colour channel to be off by up to 3, since blending and rounding in the renderer
    // need not match the computed colour exactly.
    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    const auto selected = paintRow (0, true);
    const auto plain = paintRow (0, false);
    EXPECT_TRUE (near (selected.getPixelAt (5, 26), colour)) << "the stripe";
    EXPECT_TRUE (near (plain.getPixelAt (150, 4), skin.bgSurface));
    EXPECT_FALSE (near (selected.getPixelAt (150, 4), skin.bgSurface)) << "a selected row is tinted";
    // Step 0 of 16 holds note 36, low in the note view; step 8 note 84, at its top.
    const auto bar = skin.bgDeep.overlaidWith (colour.withAlpha (0.85f));
    // Over 16 steps each is about 17.4 wide, so x 15 lies in step 0 and x 155 in step 8, which
    // starts at 152. Each step is probed at both heights, so a bar drawn in the right step but at
    // the wrong pitch fails too.
    EXPECT_TRUE (near (plain.getPixelAt (15, 40), bar));
    EXPECT_TRUE (near (plain.getPixelAt (15, 27), skin.bgDeep));
    EXPECT_TRUE (near (plain.getPixelAt (155, 27), bar));
    EXPECT_TRUE (near (plain.getPixelAt (155, 40), skin.bgDeep));

    // The frozen badge only on the frozen row.
    const auto frozen = paintRow (1, false);
    const auto badge = [] (const juce::Image& im) { return im.getPixelAt (300 - 103 + 3, 10); };
    // The same pixel is compared in a frozen and an unfrozen row, so the test does not depend on
    // the badge's exact colour.
    EXPECT_NE (badge (frozen).getARGB(), badge (plain).getARGB());

    // The drop highlight paints over the list.
    juce::Image before (juce::Image::ARGB, 320, 720, true), during (juce::Image::ARGB, 320, 720, true);
    {
        juce::Graphics g (before);
        // Paints the panel together with its children. The list is a child, so a highlight drawn
        // beneath it would be hidden where the list paints, and the pixels would not change.
        panel->paintEntireComponent (g, true);
    }
    panel->fileDragEnter ({}, 0, 0);
    {
        juce::Graphics g (during);
        panel->paintEntireComponent (g, true);
    }
    const auto c = panel->getList().getBounds().getCentre();
    EXPECT_NE (before.getPixelAt (c.x - 60, c.y).getARGB(), during.getPixelAt (c.x - 60, c.y).getARGB());
    // The list starts at y 36, so this point is just inside its top edge, while the one before is
    // near its middle.
    EXPECT_NE (before.getPixelAt (c.x, 40).getARGB(), during.getPixelAt (c.x, 40).getARGB()) << "the tint covers the list";
}
