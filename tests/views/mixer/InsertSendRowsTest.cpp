/*
 * The tests load a small song into an engine, build a mixer over it and act on the insert and send
 * rows of its strips. Mouse events, drops and menu results are passed directly to the rows and
 * strips, and the outcome is read twice: from a copy of the engine's project and from the rows. A
 * change can rebuild rows, so tests fetch them again from the strip or compare addresses to see
 * whether they stayed. The picker and the alert box need a real display and posted messages to be
 * pumped.
 */
#include "MixerTestSupport.h"
#include "support/SaveLimit.h"

#include "views/mixer/ChannelStrip.h"
#include "views/mixer/MixerModel.h"
#include "views/mixer/MixerView.h"
#include "views/mixer/SearchableFxPicker.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// A drag container around the mixer, as the main component is in the program.
struct DragHost : juce::Component, juce::DragAndDropContainer
{
};

class InsertSendRowsTest : public test::MixerTestBase
{
protected:
    void SetUp() override
    {
        // The song is loaded before the mixer is built over it, and the size set last gives the
        // rows the bounds that the tests measure.
        engine.loadProject (test::mixerSong());
        mixer = std::make_unique<MixerView> (engine, skins);
        mixer->setSize (1000, 520);
    }

    MixerView::ChannelStrip& strip (int track) { return *mixer->getStrip (track); }

    // Short names of a chain in order, with a negative track meaning the master. The part after
    // the last dot is kept: "velmora.fx.gate" becomes "gate".
    std::vector<juce::String> insertIds (int track)
    {
        std::vector<juce::String> ids;
        // A named copy, so the list chosen in the loop below refers into an object that lives as
        // long as the loop.
        const auto song = engine.copyProject();
        for (const auto& c : track < 0 ? song.masterInserts : song.tracks[(size_t) track].inserts)
            ids.push_back (c.pluginId.fromLastOccurrenceOf (".", false, false));
        return ids;
    }

    std::unique_ptr<MixerView> mixer;
};
} // namespace

TEST_F (InsertSendRowsTest, RowsShowTheChainAndTheSends)
{
    auto& s = strip (0);
    ASSERT_EQ (s.insertRows.size(), 2u);
    EXPECT_EQ (s.insertRows[0]->name, "Compressor");
    EXPECT_EQ (s.insertRows[1]->name, "Multimode Filter");
    EXPECT_FLOAT_EQ (s.insertRows[1]->wet, 0.6f);
    EXPECT_TRUE (s.insertRows[0]->sidechainButton.isVisible()) << "the compressor has a sidechain input";
    EXPECT_FALSE (s.insertRows[1]->sidechainButton.isVisible());
    EXPECT_TRUE (strip (1).insertRows[0]->bypassed);

    ASSERT_EQ (s.sendRows.size(), 2u);
    EXPECT_EQ (s.sendRows[0]->name, "Tape Delay");
    EXPECT_FALSE (s.sendRows[0]->slotEmpty);
    EXPECT_EQ (s.sendRows[1]->name, "(empty slot)");
    EXPECT_TRUE (s.sendRows[1]->slotEmpty);

    // Rows every 24 pixels, the sends 38 below "+ Insert".
    EXPECT_EQ (s.insertRows[1]->getY(), 24);
    // Two inserts take 0 to 47, so the button sits at 48 and the sends start at 48 + 38 = 86. Two
    // send rows later comes "+ Send" at 86 + 48 = 134.
    EXPECT_EQ (s.addInsertButton.getY(), 48);
    EXPECT_EQ (s.list.separatorY, 76);
    EXPECT_EQ (s.sendRows[0]->getY(), 86);
    EXPECT_EQ (s.addSendButton.getY(), 134);
    EXPECT_EQ (mixer->getMasterStrip()->insertRows[0]->name, "Limiter");
    // Percentages are rounded, not cut: 49.6 shows as 50.
    EXPECT_EQ (mixer::percentText (0.496f), "50%");
}

TEST_F (InsertSendRowsTest, AFourPixelWiggleIsNoDragFivePixelsPickADragKind)
{
    // JUCE looks for a drag container among a component's parents, so the mixer needs one above
    // it.
    DragHost host;
    host.setSize (1000, 520);
    host.addAndMakeVisible (*mixer);
    auto& row = *strip (0).insertRows[1];
    const juce::Point<int> press { 40, 10 };

    row.mouseDown (mouseAt (row, press, press));
    // Four pixels from the press is still below the threshold, so neither kind of drag may begin.
    row.mouseDrag (mouseAt (row, press.translated (0, 4), press));
    EXPECT_FALSE (row.dragStarted);
    EXPECT_FALSE (row.wetDragging);

    // JUCE then takes over only for a real mouse; the row has asked for it.
    row.mouseDrag (mouseAt (row, press.translated (0, -5), press));
    EXPECT_TRUE (row.dragStarted);
    EXPECT_FALSE (row.wetDragging);
    EXPECT_EQ (mixer::insertDragDescription (0, 1), "VELMORA_FX:0:1");
    row.mouseUp (mouseAt (row, press.translated (0, -5), press));
    EXPECT_FALSE (row.wetDragging);

    auto& wetRow = *strip (0).insertRows[1];
    wetRow.mouseDown (mouseAt (wetRow, press, press));
    wetRow.mouseDrag (mouseAt (wetRow, press.translated (5, 0), press));
    EXPECT_TRUE (wetRow.wetDragging);
    // The whole distance from the press counts, including the pixels that crossed the threshold. A
    // travel of the row's width less 20 is the full range: on a row 120 wide, 5 pixels would take
    // 0.6 to 0.65.
    const float expected = 0.6f + 5.0f / (float) (wetRow.getWidth() - 20);
    EXPECT_NEAR (wetRow.wet, expected, 1.0e-5f);
    // The engine has the new value before the button is released.
    EXPECT_NEAR (engine.copyProject().tracks[0].inserts[1].wetMix, expected, 1.0e-5f);

    // A refresh during the wet drag leaves the rows alone.
    mixer->tick();
    EXPECT_EQ (strip (0).insertRows[1].get(), &wetRow);
    EXPECT_TRUE (wetRow.wetDragging);
    wetRow.mouseUp (mouseAt (wetRow, press.translated (5, 0), press));
    EXPECT_FALSE (wetRow.wetDragging);
}

TEST_F (InsertSendRowsTest, DroppingAnInsertMovesItOrWithShiftCopiesIt)
{
    auto& target = strip (2);
    // Set by hand in place of a pointer hovering over the strip; it is the position where the drop
    // inserts.
    target.dropIndex = 0;
    // The description holds source track and slot, so this moves the filter, slot 1 of track 0.
    // The flag asks for a copy when true.
    target.dropInsert ("VELMORA_FX:0:1", false);
    EXPECT_EQ (insertIds (0), std::vector<juce::String> { "compressor" });
    EXPECT_EQ (insertIds (2), std::vector<juce::String> { "filter" });

    strip (2).dropIndex = 0;
    // Track -1 is the master. Its limiter stays there, and the copy goes in front of the filter.
    strip (2).dropInsert ("VELMORA_FX:-1:0", true);
    EXPECT_EQ (insertIds (-1), std::vector<juce::String> { "limiter" });
    EXPECT_EQ (insertIds (2), (std::vector<juce::String> { "limiter", "filter" }));

    strip (2).dropIndex = 2;
    strip (2).dropInsert ("VELMORA_FX:2:0", true);
    EXPECT_EQ (insertIds (2), (std::vector<juce::String> { "limiter", "filter" })) << "a copy onto its own strip does nothing";
    strip (2).dropIndex = 2;
    // The drop index counts the chain with the moved effect still in it. From limiter, filter the
    // limiter goes to index 2, behind the filter, which makes it the last one once its old place
    // closes.
    strip (2).dropInsert ("VELMORA_FX:2:0", false);
    EXPECT_EQ (insertIds (2), (std::vector<juce::String> { "filter", "limiter" }));

    strip (2).dropInsert ("VELMORA_FX:2", false); // not two fields: nothing
    EXPECT_EQ (insertIds (2), (std::vector<juce::String> { "filter", "limiter" }));

    int track = 0, slot = 0;
    EXPECT_TRUE (mixer::parseInsertDragDescription ("VELMORA_FX:-1:3", track, slot));
    EXPECT_EQ (track, -1);
    EXPECT_EQ (slot, 3);
    // One field too many, an empty field, a field that is no number, and a foreign prefix.
    for (const char* bad : { "VELMORA_FX:1:2:3", "VELMORA_FX::2", "VELMORA_FX:a:2", "VELMORA_VSTI:1:2" })
        EXPECT_FALSE (mixer::parseInsertDragDescription (bad, track, slot)) << bad;
    // 30 pixels past 90 falls in the second row of 24 pixels, which gives index 1. Positions
    // beyond the ends are held to 0 and to the row count, 2.
    EXPECT_EQ (mixer::insertDropIndex (0, 90 + 30, 90, 2), 1);
    EXPECT_EQ (mixer::insertDropIndex (0, 500, 90, 2), 2);
    EXPECT_EQ (mixer::insertDropIndex (0, 10, 90, 2), 0);
}

TEST_F (InsertSendRowsTest, TheInsertMenuActsOnTheSlot)
{
    const auto items = mixer::insertMenuItems (true, true);
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[1].text, "Enable Plugin");
    EXPECT_EQ (items[6].text, "Replace with VST3 Effect...");
    EXPECT_EQ (mixer::insertMenuItems (false, false).size(), 1u);

    strip (0).handleInsertMenuResult (0, 4, nullptr); // Move Up on slot 0: asks 0 -> 0
    EXPECT_EQ (insertIds (0), (std::vector<juce::String> { "compressor", "filter" }));
    // Result 5 moves slot 0 down. Slot numbers refer to the chain as it is now, so the next
    // result, 2 on slot 1, bypasses the compressor and not the filter.
    strip (0).handleInsertMenuResult (0, 5, nullptr);
    EXPECT_EQ (insertIds (0), (std::vector<juce::String> { "filter", "compressor" }));
    strip (0).handleInsertMenuResult (1, 2, nullptr);
    EXPECT_TRUE (engine.copyProject().tracks[0].inserts[1].bypassed);
    EXPECT_TRUE (strip (0).insertRows[1]->bypassed) << "the strip refreshes at once";
    // Result 3 removes the insert; slot 0 is the filter by now.
    strip (0).handleInsertMenuResult (0, 3, nullptr);
    EXPECT_EQ (insertIds (0), std::vector<juce::String> { "compressor" });
}

TEST_F (InsertSendRowsTest, ReplacingAnInsertPutsTheNewEffectInItsPlace)
{
    // The second argument is the slot to replace; -1 appends instead. The count of 2 shows that
    // the old effect left when the new one came.
    strip (0).handleFxChosen ("velmora.fx.chorus", 0);
    EXPECT_EQ (insertIds (0), (std::vector<juce::String> { "chorus", "filter" }));
    EXPECT_EQ (engine.getInsertCount (0), 2);
    EXPECT_EQ (strip (0).insertRows[0]->name, "Tri-Chorus");

    strip (0).handleFxChosen ("velmora.fx.delay", -1);
    EXPECT_EQ (insertIds (0), (std::vector<juce::String> { "chorus", "filter", "delay" }));
    if (! hasDisplay())
        return; // the warning box needs a screen
    installXErrorHandlers();
    strip (0).handleFxChosen ("velmora.fx.nothing", -1); // refused: the chain stays
    EXPECT_EQ (insertIds (0).size(), 3u);
    // Finding the box to close also proves that the user was told of the refusal.
    EXPECT_TRUE (closeAlert ("VST3 Load Error"));
}

// With one id left too few for another effect, neither a new insert nor a
// replacing one is made, and the save's reason reaches the program.
TEST_F (InsertSendRowsTest, AnInsertTheSaveCouldNotHoldIsRefused)
{
    engine.mutateProject ([] (Project& song) { test::spendIdsToTheLast (song); });
    const auto before = engine.copyProject();
    // The song can still be saved at this point, so a refusal below comes from the new insert and
    // not from the starting state.
    ASSERT_EQ (ProjectSerializer::saveRefusal (before), "");
    // Tries an appended insert first, then one that replaces slot 0.
    for (const int replaceSlot : { -1, 0 })
    {
        // The exception is caught by hand so that its text can be compared with that of
        // IdsExhausted.
        try
        {
            strip (0).handleFxChosen ("velmora.fx.delay", replaceSlot);
            ADD_FAILURE() << "an insert was made in slot " << replaceSlot;
        }
        catch (const EditRefused& e)
        {
            EXPECT_STREQ (e.what(), IdsExhausted().what());
        }
        // A refused replacement must not have taken the old effect out first.
        EXPECT_EQ (insertIds (0), (std::vector<juce::String> { "compressor", "filter" }));
        EXPECT_EQ (engine.getInsertCount (0), 2);
        // A refused edit may not use up the last id either.
        EXPECT_EQ (engine.copyProject().nextIdCounter, before.nextIdCounter);
    }
}

TEST_F (InsertSendRowsTest, TheSidechainMenuOffersOtherTracksAndGreysOutLoops)
{
    auto song = engine.copyProject();
    const auto items = mixer::sidechainMenuItems (song, 0, -1);
    // A header, the entry for no source, and the two other tracks of a three-track song.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_TRUE (items[0].header);
    EXPECT_TRUE (items[1].ticked);
    // Track entries have the id 100 plus the track index, while their text counts from one: id 101
    // is "Track 2". The result 102 below therefore selects index 2, shown as Track 3.
    EXPECT_EQ (items[2].id, 101);
    EXPECT_EQ (items[2].text, "Track 2");

    strip (0).handleSidechainResult (0, 102);
    EXPECT_EQ (engine.getInsertSidechainSource (0, 0), 2);
    EXPECT_EQ (strip (0).insertRows[0]->sidechainButton.getTooltip().upToFirstOccurrenceOf ("  (", false, false),
               "Sidechain input - source: Track 3");

    // Track 3 feeding track 0's compressor: track 0 may not feed track 3 back.
    song = engine.copyProject();
    // Changes the local copy alone; the menu is built from the song it is given, so the engine
    // need not hold this compressor.
    song.tracks[2].inserts = { test::builtInInsert ("compressor", "Compressor") };
    const auto loop = mixer::sidechainMenuItems (song, 2, -1);
    EXPECT_EQ (loop[2].text, "Track 1  (would loop)");
    EXPECT_FALSE (loop[2].enabled);
    // A header, no source and all three tracks: the master's menu leaves none out.
    EXPECT_EQ (mixer::sidechainMenuItems (song, -1, -1).size(), 5u) << "the master may read every track";
}

TEST_F (InsertSendRowsTest, SendRowsStayOnLevelChangesAndAreRebuiltWhenSlotsChange)
{
    auto& s = strip (0);
    // Kept to compare addresses: the same pointer after a refresh means that the row was updated
    // in place.
    auto* firstRow = s.sendRows[0].get();
    // Stands in for a mouse drag in progress, during which a refresh must not overwrite the level
    // under the user's hand.
    firstRow->dragging = true;
    engine.mutateProject ([] (Project& p) {
        p.tracks[0].sends[0].level = 0.9f;
        p.tracks[0].sends[1].level = 0.1f;
        p.tracks[0].sends[1].bypassed = true;
    });
    // Levels and bypass changed but the slots did not, so the rows are kept and take over the new
    // values, apart from the dragged one.
    mixer->tick();
    EXPECT_EQ (s.sendRows[0].get(), firstRow);
    EXPECT_FLOAT_EQ (firstRow->level, 0.35f) << "a dragged row keeps its level";
    EXPECT_FLOAT_EQ (s.sendRows[1]->level, 0.1f);
    EXPECT_TRUE (s.sendRows[1]->bypassed);
    EXPECT_FALSE (s.sendRows[1]->powerButton.getToggleState());
    firstRow->dragging = false;

    const int heightBefore = mixer->getInsertListHeight();
    // Adds a third send, which starts at level 0.5. A new slot changes the set of rows, so they
    // are rebuilt.
    s.handleAddSendResult (105);
    ASSERT_EQ (s.sendRows.size(), 3u);
    EXPECT_NE (s.sendRows[0].get(), firstRow);
    EXPECT_FLOAT_EQ (engine.copyProject().tracks[0].sends[2].level, 0.5f);
    EXPECT_GT (mixer->getInsertListHeight(), heightBefore) << "the lists grew";

    // The 3 is a send slot and not a row number, since the three rows have the indices 0 to 2.
    // Result 1 removes that send.
    s.handleSendRowMenuResult (3, 1);
    EXPECT_EQ (engine.copyProject().tracks[0].sends.size(), 2u);

    const auto menu = mixer::addSendMenuItems (engine.copyProject(), engine.copyProject().tracks[0]);
    // A header and the 14 slots left of 16 after two sends.
    ASSERT_EQ (menu.size(), 15u);
    EXPECT_EQ (menu[1].text, "1  (empty slot)");
    Track full;
    // With all 16 slots in use the menu keeps its header and one disabled line that explains why
    // nothing can be chosen.
    for (int slot = 0; slot < 16; ++slot)
        full.setSendLevel (slot, 0.2f);
    const auto none = mixer::addSendMenuItems (engine.copyProject(), full);
    ASSERT_EQ (none.size(), 2u);
    EXPECT_EQ (none[1].text, "All available slots already have a send");
    EXPECT_FALSE (none[1].enabled);
}

TEST_F (InsertSendRowsTest, DraggingASendSetsItsLevelAndReportsIt)
{
    auto& row = *strip (0).sendRows[0];
    const juce::Point<int> press { 50, 10 };
    row.mouseDown (mouseAt (row, press, press));
    row.mouseDrag (mouseAt (row, press.translated (2, 0), press));
    EXPECT_FALSE (row.dragging) << "two pixels are not a drag";
    row.mouseDrag (mouseAt (row, press.translated (30, 0), press));
    // As with the wet bar, the full 30 pixels since the press are added to the starting level of
    // 0.35, over the row's width less 20.
    const float expected = 0.35f + 30.0f / (float) (row.getWidth() - 20);
    EXPECT_NEAR (engine.copyProject().tracks[0].sends[0].level, expected, 1.0e-5f);
    EXPECT_EQ (engine.lastTouchedParameter().name, "Send 0");
    EXPECT_EQ (engine.lastTouchedParameter().paramIndex, 16);
    row.mouseUp (mouseAt (row, press.translated (30, 0), press));

    row.powerButton.triggerClick();
    // triggerClick posts its click, so nothing happens until the messages are pumped.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_TRUE (engine.copyProject().tracks[0].sends[0].bypassed);
}

TEST_F (InsertSendRowsTest, RowsPaintTheirLevelAndDimWhenOff)
{
    const auto& skin = skins.getCurrentSkin();
    auto image = paintInto (*strip (1).insertRows[0]);
    // The probe must have exactly the surface colour, so a faint bar would fail as well.
    EXPECT_EQ (image.getPixelAt (60, 11), skin.bgSurface) << "a bypassed insert has no wet bar";
    auto& eqRow = *strip (0).insertRows[1];
    image = paintInto (eqRow);
    // The bar starts at x = 20 and covers the wet share of the rest: a row 120 wide would end it
    // at 80. Pixels 3 to either side of that edge must differ.
    const int barEnd = 20 + (int) (0.6f * (float) (eqRow.getWidth() - 20));
    EXPECT_NE (image.getPixelAt (barEnd - 3, 3), image.getPixelAt (barEnd + 3, 3));
}

namespace
{
// Searches the desktop's call-out boxes and their direct children. The result belongs to its box
// and is null when no picker is open.
SearchableFxPicker* findPicker()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* picker = dynamic_cast<SearchableFxPicker*> (child))
                    return picker;
    return nullptr;
}

// The box comes up in the button's posted click.
SearchableFxPicker* openPicker()
{
    // Stays null if the box does not appear in time, so callers assert on it before use.
    SearchableFxPicker* picker = nullptr;
    test::pumpUntil ([&picker] { return (picker = findPicker()) != nullptr; });
    return picker;
}

// A dismissed box hides on one posted message and is deleted on a later one.
bool pickerGone()
{
    return test::pumpUntil ([] { return findPicker() == nullptr; });
}
} // namespace

TEST_F (InsertSendRowsTest, ThePickerOpensInACallOutBoxAndAddsTheChosenEffect)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    installXErrorHandlers();
    // The mixer is put on screen because the picker's box is a desktop component that points at a
    // button in it.
    mixer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mixer->setVisible (true);
    int scans = 0;
    mixer->onVstScanRequested = [&] { ++scans; };

    strip (2).addInsertButton.triggerClick();
    auto* picker = openPicker();
    ASSERT_NE (picker, nullptr);
    const auto& entries = picker->getFiltered();
    const auto gate = std::find_if (entries.begin(), entries.end(), [] (const auto& d) { return d.name == "Gate"; });
    ASSERT_NE (gate, entries.end());
    // chooseRow takes an index into the filtered list, so the position is worked out from that
    // same list. The box closes on the choice, and the picker pointer is not used again until it
    // is fetched anew.
    picker->chooseRow ((int) (gate - entries.begin()));
    EXPECT_EQ (insertIds (2), std::vector<juce::String> { "gate" });
    EXPECT_EQ (strip (2).insertRows.size(), 1u);
    EXPECT_TRUE (pickerGone()) << "the box went with the choice";

    strip (2).addInsertButton.triggerClick();
    picker = openPicker();
    ASSERT_NE (picker, nullptr);
    picker->pressScan();
    // The count is read before any pumping, so the request must reach the mixer's callback within
    // pressScan itself.
    EXPECT_EQ (scans, 1);
    EXPECT_TRUE (pickerGone());
    // Takes the mixer's window down while JUCE is still running.
    mixer->removeFromDesktop();
}
