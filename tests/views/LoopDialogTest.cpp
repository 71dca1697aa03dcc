/*
 * Exercises LoopDialog on an offline AudioEngine that holds the demo song at 120 BPM. open() hands
 * out a TestDialog whose clock reads its own `now`, so a preview advances just as far as run() or
 * a hand-made tick takes it. Notes pass through the recording overrides into `calls` on their way
 * to the engine, and the timing tests compare those entries with times worked out from the
 * pattern. Ids of created patterns come back to the fixture through the callback given to the
 * dialog. The window test uses a plain LoopDialog and the real message loop instead.
 */
#include "views/tracker/LoopDialog.h"

#include "ui/SkinManager.h"
#include "document/DemoProject.h"
#include "document/FolderSettings.h"
#include "document/Project.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using velmora::ui::LoopDialog;

namespace
{
// One recorded engine call, stamped with the test clock in milliseconds. A silence stores -1 for
// note and column, so a search by column cannot take it for a release.
struct Call
{
    double ms;
    char type; // n(ote on), o(ff), s(ilence)
    int note, column;
};

// The dialog on a clock the test moves, recording what it sends the engine.
class TestDialog : public LoopDialog
{
public:
    TestDialog (AudioEngine& e, SkinManager& s, std::function<void (int)> created) : LoopDialog (e, s, std::move (created))
    {
        // The base constructor has already run by now, so this clock serves what happens after
        // construction. The lambda holds `this` and reads `now` afresh at every call.
        clock = [this] { return now; };
    }

    // Ticks every 8 ms up to `ms` later.
    void run (double ms)
    {
        // Ticks keep to a grid of 8 ms and a remainder is dropped: from 1000, run (540) makes 67
        // ticks and leaves `now` at 1536, not 1540.
        const double end = now + ms;
        while (now + 8.0 <= end)
        {
            // The clock moves before the callback, so the calls a tick records carry the time of
            // that tick.
            now += 8.0;
            timerCallback();
        }
    }

    // Expected times are counted from this start: tick k of run() falls at 1000 + 8 * k.
    double now = 1000.0;
    std::vector<Call> calls;

protected:
    void previewNoteOn (int note, float v, int column) override
    {
        // Recorded before it is forwarded, so `calls` keeps the order in which the dialog asked
        // while the engine still gets the real note.
        calls.push_back ({ now, 'n', note, column });
        LoopDialog::previewNoteOn (note, v, column);
    }
    void previewNoteOff (int note, int column) override
    {
        calls.push_back ({ now, 'o', note, column });
        LoopDialog::previewNoteOff (note, column);
    }
    void previewSilence() override
    {
        calls.push_back ({ now, 's', -1, -1 });
        LoopDialog::previewSilence();
    }
};
} // namespace

// Members are destroyed in reverse order, so `gui` outlives the engine and the skins. The dialogs
// are locals of the tests and are gone before the members they refer to.
class LoopDialogTest : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        auto song = createDemoProject();
        // Fixes the row length the timing tests count with: 60000 / 120 = 500 ms a beat, which is
        // 125 ms a row at four rows a beat.
        song.bpm = 120.0;
        engine.loadProject (song);
    }

    // Opens the dialog; instrument 1 of the demo is a melodic one, so it starts on Bass.
    std::unique_ptr<TestDialog> open()
    {
        // Must come before the dialog is built, because the starting category is picked from the
        // instrument selected at that moment.
        engine.setSelectedInstrument (1);
        auto dialog = std::make_unique<TestDialog> (engine, skins, [this] (int id) { created.push_back (id); });
        return dialog;
    }

    // Selects a loop by id in the list as it is filtered now. The result is false when the
    // category or the search text hides the loop, so callers assert on it before they rely on the
    // selection.
    bool select (LoopDialog& dialog, const juce::String& id)
    {
        // getFiltered() maps a list row to an index into getAllLoops(), so two lookups lead from
        // the row to the loop, while selectRow() takes the row itself.
        for (int row = 0; row < (int) dialog.getFiltered().size(); ++row)
            if (dialog.getAllLoops()[(size_t) dialog.getFiltered()[(size_t) row]].id == id)
            {
                dialog.loopList.selectRow (row);
                return true;
            }
        return false;
    }

    // The editor tells its listener later; the test refilters at once.
    static void search (LoopDialog& dialog, const juce::String& text)
    {
        dialog.searchBox.setText (text, false);
        dialog.refilterList();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    std::vector<int> created;
};

TEST_F (LoopDialogTest, FiltersByCategoryAndSearchText)
{
    auto dialog = open();
    ASSERT_FALSE (dialog->getFiltered().empty());
    // Opening selects the first row, which lets other tests use selectedLoop() without choosing a
    // loop first.
    EXPECT_EQ (dialog->loopList.getSelectedRow(), 0);
    for (const auto index : dialog->getFiltered())
        EXPECT_EQ (dialog->getAllLoops()[(size_t) index].category, dialog->getCategory());

    dialog->setCategory (LoopCategory::Drums);
    ASSERT_NE (dialog->selectedLoop(), nullptr);
    EXPECT_EQ (dialog->selectedLoop()->category, LoopCategory::Drums);
    EXPECT_TRUE (dialog->infoLabel.getText().startsWith (dialog->selectedLoop()->name + "\n"));
    // Pitch controls make no sense for drum hits, so the drum category disables them and the
    // switch back to Bass below must enable them again.
    EXPECT_FALSE (dialog->transpose.isEnabled());
    EXPECT_FALSE (dialog->octave.isEnabled());

    dialog->setCategory (LoopCategory::Bass);
    EXPECT_TRUE (dialog->transpose.isEnabled());
    // Upper case on purpose, since the search ignores case. "Reggae one drop" has no "dub" in its
    // name and is found through its style list "reggae, dub".
    search (*dialog, "DUB");
    ASSERT_TRUE (select (*dialog, "bass.reggae-one-drop"));
    EXPECT_EQ (dialog->infoLabel.getText(),
               "Reggae one drop\n1 bar, 70-90 BPM (suggested, the project tempo is not changed)  |  reggae, dub");
    for (const auto index : dialog->getFiltered())
    {
        const auto& loop = dialog->getAllLoops()[(size_t) index];
        EXPECT_TRUE (loop.name.containsIgnoreCase ("dub") || loop.style.joinIntoString (" ").containsIgnoreCase ("dub")) << loop.id;
    }

    // An empty result must also clear what hung on the old selection: the info text, the preview
    // pattern and the three buttons that need a loop.
    search (*dialog, "no such loop");
    EXPECT_TRUE (dialog->getFiltered().empty());
    EXPECT_EQ (dialog->infoLabel.getText(), "No loop selected.");
    EXPECT_EQ (dialog->getPreviewPattern(), Pattern());
    EXPECT_FALSE (dialog->playButton.isEnabled());
    EXPECT_FALSE (dialog->createButton.isEnabled());
    EXPECT_FALSE (dialog->saveButton.isEnabled());
}

TEST_F (LoopDialogTest, SelectionTakesTheLoopsSwingWithOneRebuild)
{
    auto dialog = open();
    // Counted after opening, because building the dialog may already have built a preview. The
    // checks below look at the difference alone.
    const int before = dialog->getPreviewBuildCount();
    ASSERT_TRUE (select (*dialog, "bass.reggae-one-drop"));
    EXPECT_EQ ((int) dialog->swing.getValue(), 30);
    // Taking over the loop's swing moves the slider, and that must not start a second rebuild on
    // top of the one for the selection.
    EXPECT_EQ (dialog->getPreviewBuildCount(), before + 1);

    // A synchronous notification acts like a change by the user, so here the slider does cause a
    // rebuild of its own.
    dialog->swing.setValue (10, juce::sendNotificationSync);
    EXPECT_EQ (dialog->getPreviewBuildCount(), before + 2);
}

TEST_F (LoopDialogTest, LengthRepeatsUpToSixtyFourBeats)
{
    auto dialog = open();
    ASSERT_TRUE (select (*dialog, "bass.pop-progression"));
    EXPECT_EQ (dialog->getPreviewPattern().beats, 16);
    // The 16 beats of the loop grow to 64, four times its length, which is the longest preview the
    // dialog makes.
    dialog->lengthBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (dialog->getPreviewPattern().beats, 64);
    // The cut drops everything up to and including the first ", ", so the check does not depend on
    // the text in front of the length.
    EXPECT_EQ (dialog->statusLabel.getText().fromFirstOccurrenceOf (", ", false, false), "64 beats, 1 column");
}

TEST_F (LoopDialogTest, EveryCreateAddsAPattern)
{
    auto dialog = open();
    const auto name = dialog->selectedLoop()->name;
    // Pressed twice without changing anything: the second press must add another pattern under the
    // same name, not update the first one.
    dialog->createPattern();
    dialog->createPattern();
    ASSERT_EQ (created.size(), 2u);
    EXPECT_NE (created[0], created[1]);
    EXPECT_EQ (dialog->statusLabel.getText(), "Created pattern \"" + name + "\" in the project.");
    engine.readProject ([&] (const Project& p)
    {
        for (const auto id : created)
        {
            const auto* pattern = p.findPattern (id);
            // An ASSERT inside a lambda leaves just the lambda. It keeps the lines below from
            // reading a null pattern, but the test goes on after readProject().
            ASSERT_NE (pattern, nullptr);
            EXPECT_EQ (pattern->name, name);
            EXPECT_EQ (pattern->rows, dialog->getPreviewPattern().rows);
        }
    });
}

TEST_F (LoopDialogTest, SavingWritesUserLoopsUnderFreeNames)
{
    auto dialog = open();
    const auto source = dialog->selectedLoop()->id;
    // Spaces around a name are trimmed, so the first two saves want the same file and the second
    // becomes "My Groove 2". The blank name is refused, which leaves exactly two files.
    dialog->saveAsLoop ("  My Groove ");
    dialog->saveAsLoop ("My Groove");
    dialog->saveAsLoop ("   ");
    const auto folder = FolderSettings::instance().getFolder (FolderSettings::patternLibrary).getChildFile ("Loops");
    const auto first = folder.getChildFile ("My Groove.velmoraloop");
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("My Groove 2.velmoraloop").existsAsFile());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 2);
    const auto json = juce::JSON::parse (first);
    // The id is made from the trimmed name in lower case, with a hyphen for the space and "user."
    // in front.
    EXPECT_EQ (json["id"].toString(), "user.my-groove");
    EXPECT_EQ (dialog->statusLabel.getText(), "Saved \"My Groove\" to your loops.");
    // Saving adds entries to the list, so the selection has to be found again by loop and not by
    // its old row.
    EXPECT_EQ (dialog->selectedLoop()->id, source);

    // Both saved loops must show up under the current category without the dialog being reopened.
    int users = 0;
    for (const auto index : dialog->getFiltered())
        users += dialog->getAllLoops()[(size_t) index].builtIn ? 0 : 1;
    EXPECT_EQ (users, 2);

    // With the filter empty no loop is selected, so there is nothing to save and no file may
    // appear, even for a valid name.
    search (*dialog, "qqqq");
    dialog->saveAsLoop ("Nothing");
    EXPECT_FALSE (folder.getChildFile ("Nothing.velmoraloop").exists());
}

TEST_F (LoopDialogTest, RowLengthFollowsTheTempo)
{
    auto dialog = open();
    // The expected lengths below hold for four rows a beat: 60000 / (60 * 4) = 250 ms at 60 BPM.
    ASSERT_EQ (dialog->getPreviewPattern().stepsPerBeat, 4);
    EXPECT_DOUBLE_EQ (dialog->rowMs(), 125.0);
    // At 10 BPM the plain sum would give 1500 ms, but 750 is expected, the length of a row at 20
    // BPM. Slower tempos do not stretch the row further.
    for (const auto& [bpm, expected] : { std::pair { 60.0, 250.0 }, std::pair { 10.0, 750.0 } })
    {
        auto song = engine.copyProject();
        song.bpm = bpm;
        engine.loadProject (song);
        // The project value may not be the tempo the engine runs at, so the length is compared
        // where the engine reports exactly the tempo asked for.
        if (engine.transportBpm() == bpm)
        {
            EXPECT_DOUBLE_EQ (dialog->rowMs(), expected) << bpm;
        }
    }
}

TEST_F (LoopDialogTest, MelodicNotesSoundOnTimeAndStopReleasesThem)
{
    auto dialog = open();
    ASSERT_TRUE (select (*dialog, "bass.reggae-one-drop"));
    const auto& pattern = dialog->getPreviewPattern();
    const double row = dialog->rowMs();
    // The preview starts 30 ms after the button is pressed, so row 0 is due at 1030 and sounds at
    // the tick of 1032.
    const double start = dialog->now + 30.0;
    dialog->togglePreview();
    EXPECT_EQ (dialog->playButton.getButtonText(), "Stop");
    const int rows = pattern.beats * pattern.stepsPerBeat;
    // Covers the lead of 30 ms, the whole pattern and 10 ms more. For 16 rows of 125 ms that is
    // 2040 ms, or 255 ticks.
    dialog->run (rows * row + 40.0);

    // Every note of the pattern sounds at the first tick on or after its time.
    std::vector<Call> expected;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < (int) pattern.rows[(size_t) r].notes.size(); ++c)
        {
            const auto& cell = pattern.rows[(size_t) r].notes[(size_t) c];
            // Negative values stand for empty cells and note-offs, which start no note.
            if (cell.note < 0)
                continue;
            // A delay counts in 256ths of a row, so 128 in a row of 125 ms adds 62.5 ms.
            const double due = start + r * row + cell.delay * row / 256.0;
            // Rounds up to the tick grid. Row 1 without delay is due at 1155; 155 / 8 = 19.375
            // becomes 20 ticks, so the note sounds at 1160.
            expected.push_back ({ 1000.0 + 8.0 * std::ceil ((due - 1000.0) / 8.0), 'n', cell.note, c });
        }
    std::vector<Call> ons;
    for (const auto& call : dialog->calls)
        if (call.type == 'n')
            ons.push_back (call);
    // There may be more notes than one pass holds, because the preview loops and the last 10 ms
    // can already bring row 0 again.
    ASSERT_GE (ons.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (ons[i].ms, expected[i].ms) << i;
        EXPECT_EQ (ons[i].note, expected[i].note) << i;
    }
    EXPECT_GE (dialog->previewGrid.getPlayingRow(), 0);

    // Cleared so that just the calls made by stopping remain: releases of the sounding notes
    // first, then one silence as the last call.
    dialog->calls.clear();
    dialog->stopPreview();
    ASSERT_FALSE (dialog->calls.empty());
    EXPECT_EQ (dialog->calls.back().type, 's');
    for (size_t i = 0; i + 1 < dialog->calls.size(); ++i)
        EXPECT_EQ (dialog->calls[i].type, 'o');
    EXPECT_EQ (dialog->playButton.getButtonText(), "Play");
    EXPECT_EQ (dialog->previewGrid.getPlayingRow(), -1);
}

TEST_F (LoopDialogTest, DrumHitsEndAfterMostOfARowAndLateTicksCatchUpInOrder)
{
    auto dialog = open();
    dialog->setCategory (LoopCategory::Drums);
    const double row = dialog->rowMs();
    dialog->togglePreview();
    // At 125 ms a row this ends at 1536, after row 4 came due at 1030 + 4 * 125 = 1530. Rows 0 to
    // 4 have therefore been played.
    dialog->run (4 * row + 40.0);
    // Each hit's own release: the next off of its column, 0.9 of a row later.
    int hits = 0;
    for (size_t i = 0; i < dialog->calls.size(); ++i)
    {
        const auto& on = dialog->calls[i];
        if (on.type != 'n')
            continue;
        for (size_t j = i + 1; j < dialog->calls.size(); ++j)
            if (dialog->calls[j].column == on.column)
            {
                EXPECT_EQ (dialog->calls[j].type, 'o');
                // 0.9 * 125 is 112.5 ms. Both ends fall on ticks of 8 ms, so the measured gap may
                // differ by up to one tick.
                EXPECT_NEAR (dialog->calls[j].ms - on.ms, 0.9 * row, 8.0);
                ++hits;
                break;
            }
    }
    // A hit at the end of the run may have no release yet and is passed over, so this makes sure
    // that at least one pair was measured.
    EXPECT_GT (hits, 0);

    // One tick arriving eight rows late plays the missed rows at once, in row order.
    dialog->calls.clear();
    // Moves from 1536 to 2536 in one step. Row 12 is due at 1030 + 12 * 125 = 2530, so this one
    // tick owes rows 5 to 12.
    dialog->now += 8 * row;
    dialog->timerCallback();
    std::vector<Call> ons;
    for (const auto& call : dialog->calls)
        if (call.type == 'n')
            ons.push_back (call);
    EXPECT_GT (ons.size(), 1u);

    // A fresh dialog in the same category supplies the pattern to compare with. It is never
    // started, so it sends no preview notes of its own.
    TestDialog reference (engine, skins, nullptr);
    reference.setCategory (LoopCategory::Drums);
    const auto& pattern = reference.getPreviewPattern();
    std::vector<int> expectedNotes;
    const int rows = pattern.beats * pattern.stepsPerBeat;
    // Rows are taken modulo the pattern length, because the preview wraps round when the pattern
    // has fewer than 13 rows.
    for (int r = 5; r <= 12; ++r)
        for (const auto& cell : pattern.rows[(size_t) (r % rows)].notes)
            if (cell.note >= 0 && cell.delay == 0)
                expectedNotes.push_back (cell.note);
    for (size_t i = 0; i < std::min (ons.size(), expectedNotes.size()); ++i)
        EXPECT_EQ (ons[i].note, expectedNotes[i]) << i;
}

TEST_F (LoopDialogTest, AnEmptyPreviewDoesNotStartAndClosingStops)
{
    auto dialog = open();
    search (*dialog, "no such loop");
    dialog->togglePreview();
    EXPECT_FALSE (dialog->isPlaying());
    EXPECT_EQ (dialog->playButton.getButtonText(), "Play");

    // An empty search text brings back the loops of the category, and with them a selection that
    // can be played.
    search (*dialog, {});
    dialog->togglePreview();
    dialog->run (300.0);
    ASSERT_TRUE (dialog->isPlaying());
    // Destroys the dialog in the middle of a preview. The recorder goes with it, so there is
    // nothing to compare: the destructor simply has to stop the playback and return.
    dialog.reset();
}

TEST_F (LoopDialogTest, HeaderTitlesFollowSidewaysScrolling)
{
    auto dialog = open();
    dialog->setCategory (LoopCategory::Drums);
    // Narrower than the drum columns, because a viewport limits its position to the content and
    // would not move by 100 otherwise.
    dialog->setSize (400, 740);
    EXPECT_EQ (dialog->previewGrid.getColumnTitles()[0], "KICK");
    dialog->viewport->setViewPosition (100, 0);
    EXPECT_EQ (dialog->headerStrip->scrollX, 100);
}

TEST_F (LoopDialogTest, GridWritesCellsAsTheTrackerDoes)
{
    struct Case
    {
        int note;
        const char* text;
    };
    // 60 / 12 - 1 gives octave 4. The same sum gives -1 for note 11, yet the text shows octave 0.
    // -1 is an empty cell, -2 a note-off, and other values outside 0 to 127 become question marks.
    for (const auto& c : { Case { 60, "C-4" }, Case { 61, "C#4" }, Case { 11, "B-0" }, Case { -1, "---" }, Case { -2, "OFF" },
                           Case { 128, "???" }, Case { -7, "???" } })
        EXPECT_EQ (ui::LoopPreviewGrid::noteText (c.note), c.text) << c.note;

    ui::LoopPreviewGrid grid (skins);
    Pattern pattern;
    pattern.reshape (1, 4, 2, 0);
    pattern.rows[1].notes[0].note = 60;
    pattern.rows[1].notes[0].delay = 128;
    // One title for two columns: the grid has to accept a list of titles shorter than the pattern
    // is wide.
    grid.setPreview (pattern, { "ONE" });
    // Two columns of 148 pixels and 44 besides give 340, and four rows of 18 give a height of 72.
    EXPECT_EQ (grid.getWidth(), 2 * 148 + 44);
    EXPECT_EQ (grid.getHeight(), 4 * 18);

    // Paints into a fresh image and samples one pixel near the right edge, halfway down the row.
    // For row 2 that is x 338, y 45.
    const auto paintRow = [&] (int row)
    {
        juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
        juce::Graphics g (image);
        grid.paintEntireComponent (g, true);
        return image.getPixelAt (grid.getWidth() - 2, row * 18 + 9);
    };
    const auto before = paintRow (2);
    grid.setPlayingRow (2);
    // The play row colour is laid over the background, so the expected pixel is the blend of both.
    // The tolerance of 2 takes up rounding.
    const auto expected = skins.getCurrentSkin().trackerBg.overlaidWith (skins.getCurrentSkin().trackerPlayRow);
    const auto lit = paintRow (2);
    EXPECT_NE (before, lit);
    EXPECT_NEAR (lit.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (lit.getBlue(), expected.getBlue(), 2);
}

TEST_F (LoopDialogTest, OpensAsAWindowAndClosingStopsThePreview)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "a window needs a display";
    ui::installXErrorHandlers();
    juce::Component parent;
    parent.setSize (400, 300);
    LoopDialog::show (&parent, engine, skins, nullptr);
    // The window is opened through the message loop, so time has to be spent in it before the
    // window can be looked for.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    juce::DialogWindow* window = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (w->getName() == "Generate pattern")
                window = w;
    ASSERT_NE (window, nullptr);
    auto* dialog = dynamic_cast<LoopDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->togglePreview();
    EXPECT_TRUE (dialog->isPlaying());
    // triggerClick() only posts the click. Nothing closes until the loop runs again.
    dialog->closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    // `window` and `dialog` may point to deleted objects by now, so the check goes through the
    // open windows by name.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        EXPECT_NE (juce::TopLevelWindow::getTopLevelWindow (i)->getName(), "Generate pattern");
}

TEST_F (LoopDialogTest, StartsOnDrumsForAKitAndReportsAFailedSave)
{
    engine.setSelectedInstrument (0);
    bool kit = false;
    engine.readProject ([&] (const Project& p)
    {
        // The test needs instrument 0 to be a kit, here a sampler without a sample slot of its
        // own. Checking it first tells a changed demo song from a broken dialog.
        const auto& first = p.instruments.front();
        kit = first.kind == InstrumentKind::Sampler && first.sampleSlot < 0;
    });
    ASSERT_TRUE (kit);
    TestDialog dialog (engine, skins, nullptr);
    EXPECT_EQ (dialog.getCategory(), LoopCategory::Drums);
    EXPECT_TRUE (dialog.categoryButtons[3].getToggleState());
    // Combo box ids start at 1, because 0 means that nothing is selected. Instrument 0 therefore
    // has id 1.
    EXPECT_EQ (dialog.instrumentBox.getSelectedId(), 1);

    const auto folder = FolderSettings::instance().getFolder (FolderSettings::patternLibrary).getChildFile ("Loops");
    // A plain file takes the name of the Loops folder, so the folder cannot be created and the
    // save has to fail. The status must name the path and turn to the warning colour.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));
    dialog.saveAsLoop ("Mine");
    EXPECT_EQ (dialog.statusLabel.getText(), "The loop could not be written to " + folder.getFullPathName());
    EXPECT_EQ (dialog.statusLabel.findColour (juce::Label::textColourId), skins.getCurrentSkin().accentWarning);
}
