// The split dialog on its own, and the arrangement's two flows into it with
// the dialog's choice handed straight to them.
#include "views/arrangement/SplitTrackDialog.h"

#include "ArrangementSongs.h"
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "views/arrangement/ArrangementView.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Each id equals the item's position and nothing is ticked, so toggle 3 stands for id 3 in the set
// that a split reports.
std::vector<SplitTrackDialog::Item> itemsOf (int count)
{
    std::vector<SplitTrackDialog::Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back ({ i, "Item " + juce::String (i), false });
    return items;
}
} // namespace

TEST (SplitTrackDialog, SizesByRowsAndEnablesSplitOnlyWithATick)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The heights fit 170 plus 26 for each visible row, with at least one row and at most twelve:
    // 170 + 26 = 196 for none or one, and 170 + 12 * 26 = 482 for twenty.
    for (const auto& [count, height] : { std::pair { 0, 196 }, std::pair { 1, 196 }, std::pair { 20, 482 } })
    {
        SplitTrackDialog dialog ("Bass", itemsOf (count), {}, {});
        EXPECT_EQ (dialog.getWidth(), 420);
        EXPECT_EQ (dialog.getHeight(), height);
        EXPECT_EQ (dialog.getNumToggles(), count);
    }

    std::vector<std::set<int>> splits;
    // Collects the set from each call, so the test can tell no split from one split and see
    // exactly which ids were passed.
    SplitTrackDialog dialog ("Bass", itemsOf (20), [&] (std::set<int> s) { splits.push_back (s); }, {});
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Split \"Bass\"");
    EXPECT_TRUE (dialog.getExplanationLabel().getText().startsWith ("Checked instruments (and their notes) move to a new identical track below."));
    EXPECT_FALSE (dialog.getSplitButton().isEnabled());
    // Calls split() past the disabled button: with nothing ticked the method itself must not
    // report a split.
    dialog.split();
    EXPECT_TRUE (splits.empty());

    dialog.getSelectAllButton().triggerClick();
    // triggerClick() only posts the click, so the message loop has to run briefly before its
    // effect can be checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (dialog.getSplitButton().isEnabled());
    dialog.getSelectNoneButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (dialog.getSplitButton().isEnabled());

    dialog.getToggle (3).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (dialog.getSplitButton().isEnabled());
    // Twelve rows show; the list scrolls for the rest.
    EXPECT_GT (dialog.getViewport().getViewedComponent()->getHeight(), dialog.getViewport().getHeight());
    EXPECT_FALSE (dialog.getViewport().isHorizontalScrollBarShown());

    // Escape is consumed and must not count as a split. The tick on row 3 survives it, so the
    // direct split() below reports just that id.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (splits.empty());
    dialog.split();
    ASSERT_EQ (splits.size(), 1u);
    EXPECT_EQ (splits[0], (std::set<int> { 3 }));
}

TEST (SplitTrackDialog, LabelsNameTheInstrumentAndCountNotes)
{
    const juce::String bass ("Bass");
    // The number is hexadecimal with at least two digits: 10 gives 0A, and 300 = 256 + 44 gives
    // 12C. A null name marks a missing instrument, and only a count of 1 takes the singular.
    EXPECT_EQ (splitItemLabel (10, &bass, 12), "0A  Bass   -  12 notes");
    EXPECT_EQ (splitItemLabel (300, nullptr, 1), "12C  (missing instrument)   -  1 note");
    EXPECT_EQ (splitItemLabel (0, &bass, 0), "00  Bass   -  0 notes");
}

// Runs the view on a real offline engine but replaces its dialog and message boxes with recorders.
// A test opens the dialog, looks at what was offered and then calls pendingSplit as if the user
// had pressed Split.
class ArrangementSplitTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        test::TempHomeTest::SetUp();
        auto song = test::arrangementSong();
        song.instruments.resize (2);
        song.instruments[0].name = "Piano";
        song.instruments[1].name = "Bass";
        auto& hook = song.patterns[0];
        // Gives each of the two instruments one note in the first pattern, which is where the "1
        // note" labels come from.
        hook.rowAt (0).notes[0].instrument = 0;
        hook.rowAt (8).notes[0].instrument = 1;
        engine.loadProject (song);
        view = std::make_unique<ArrangementView> (engine, skins);
        view->setSize (1000, 400);
        view->openSplitDialog = [this] (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                                        std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
            opened = { title, explanation };
            shownItems = std::move (items);
            pendingSplit = std::move (onSplit);
        };
        // Information and warnings go to the same list, so an empty list means that neither was
        // shown.
        view->showInfo = view->showWarning = [this] (const juce::String& title, const juce::String& text) {
            alerts.push_back (title + ": " + text);
        };
    }

    // Copies the project out of the engine's callback, so a result kept from before an edit stays
    // unchanged for comparison.
    Project song() const
    {
        Project p;
        engine.readProject ([&] (const Project& project) { p = project; });
        return p;
    }

    // Members are destroyed in reverse order: the view goes before the engine and skins it was
    // built on, and JUCE is shut down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<ArrangementView> view;
    std::pair<juce::String, juce::String> opened;
    std::vector<SplitTrackDialog::Item> shownItems;
    std::function<void (std::set<int>)> pendingSplit;
    std::vector<juce::String> alerts;
};

TEST_F (ArrangementSplitTest, ATrackSplitListsItsInstrumentsAndSelectsTheNewTrack)
{
    view->showSplitTrackDialog (0);
    EXPECT_EQ (opened.first, "Beat");
    ASSERT_EQ (shownItems.size(), 2u);
    EXPECT_EQ (shownItems[0].label, "00  Piano   -  1 note");
    EXPECT_EQ (shownItems[1].label, "01  Bass   -  1 note");
    EXPECT_FALSE (shownItems[0].ticked);

    pendingSplit ({ 1 });
    const auto p = song();
    ASSERT_EQ (p.tracks.size(), 4u);
    // The new track goes directly below track 0 and becomes the selection, while the clip
    // selection is cleared.
    EXPECT_EQ (view->getSelectedTrack(), 1);
    EXPECT_EQ (view->getSelectedClip(), -1);
    EXPECT_TRUE (alerts.empty());

    // The index counts the list as it stands after the split above. With no notes to offer, the
    // view shows a message.
    view->showSplitTrackDialog (2); // the MIDI track has no clips
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], "Split Track: This track has no notes to split.");
}

TEST_F (ArrangementSplitTest, AClipSplitSelectsTheNewClipAndShowsTheEnginesErrorUnchanged)
{
    const auto clipId = song().clips[0].id;
    view->showSplitClipDialog (clipId);
    EXPECT_EQ (opened.first, "Hook");
    EXPECT_TRUE (opened.second.startsWith ("Checked instruments (and their notes) in this pattern move to a copy"));
    ASSERT_EQ (shownItems.size(), 2u);

    // An instrument that plays nowhere in the clip: the engine refuses and says why.
    const auto before = song();
    // Id 7 isn't among the offered items; calling the stored callback directly is what lets it
    // reach the engine. The refusal must leave the tracks and the selected clip as they were.
    pendingSplit ({ 7 });
    EXPECT_EQ (song().tracks.size(), before.tracks.size());
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], "Split Pattern: None of the selected instruments play in this clip.");
    EXPECT_EQ (view->getSelectedClip(), clipId);

    alerts.clear();
    // The callback is still usable after a refusal, so a valid choice can follow without opening
    // the dialog again.
    pendingSplit ({ 0 });
    const auto p = song();
    EXPECT_GT (p.tracks.size(), before.tracks.size());
    // alerts[0] is evaluated only if the expectation fails, which is when the list has an entry.
    EXPECT_TRUE (alerts.empty()) << alerts[0];
    EXPECT_NE (view->getSelectedClip(), clipId);
    EXPECT_EQ (view->getSelectedTrack(), 1);
}
