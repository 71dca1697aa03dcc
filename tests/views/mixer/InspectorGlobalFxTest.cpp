/*
 * Checks two mixer panels against an offline engine, one showing a track or the master and one
 * listing the global effect slots. Each fixture changes the shared mixer song, loads it into the
 * engine and gives the panel that state. The tests then act on the panel and compare its texts
 * with a fresh copy of the project from the engine. Edits made straight in the engine stand for
 * other panels at work, and they show how the panel copes with state that has moved under it.
 */
#include "MixerTestSupport.h"
#include "support/SaveLimit.h"

#include "views/mixer/GlobalFxPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// The panel is a member, so it is built before SetUp has loaded the song. That is why SetUp
// refreshes it by hand.
class InspectorTest : public test::MixerTestBase
{
protected:
    void SetUp() override
    {
        auto song = test::mixerSong();
        // Track 1 ends with three slots: an active compressor, a filter bypassed here, and an
        // empty one. Only the compressor counts, which is why the text expected below says
        // "Inserts: 1".
        song.tracks[0].gainDb = -1.5f;
        song.tracks[0].inserts.push_back ({}); // a slot without an effect
        song.tracks[0].inserts[1].bypassed = true;
        song.tracks[1].pan = -0.5f;
        song.tracks[2].pan = 0.015f;
        engine.loadProject (song);
        panel.refreshFromProject(); // as the main component does after replacing the song
        panel.setSize (320, 120);
    }

    // Declared in the derived class, so the engine and skins of the base exist before it and
    // outlive it.
    InspectorPanel panel { engine, skins };
};
} // namespace

TEST_F (InspectorTest, ShowsTheTrackOrTheMasterAsText)
{
    // No track has been chosen yet, so these texts also prove that the panel starts on track 0.
    EXPECT_EQ (panel.title.getText(), "TRACK 1 INSPECTOR");
    EXPECT_EQ (panel.info.getText(), "Gain: -1.5 dB   |   Pan: Center\nEQ: Active   |   Inserts: 1");
    EXPECT_EQ (panel.nameField.getText(), "Track 1");
    EXPECT_EQ (panel.openEqButton.getTooltip(), "Open Track 1 4-Band Parametric EQ Window");

    // A pan of 0.015 still reads as Center, while 0.025 is outside that zone and its 2.5 percent
    // is shown as 3.
    const std::pair<float, const char*> pans[] = { { 0.015f, "Center" }, { -0.5f, "L 50%" }, { 1.0f, "R 100%" },
                                                   { -0.025f, "L 3%" }, { 0.005f, "Center" } };
    for (const auto& [pan, text] : pans)
        EXPECT_EQ (InspectorPanel::panText (pan), text) << pan;

    // Taken while the name editor is still shown, because the master has none and its info text
    // must land at this height.
    const int editorY = panel.nameField.getY();
    panel.setTrack (-1);
    EXPECT_EQ (panel.title.getText(), "MASTER BUS INSPECTOR");
    EXPECT_EQ (panel.info.getText(), "Gain: 0.0 dB\nEQ: Active\nActive Inserts: 1");
    EXPECT_FALSE (panel.nameField.isVisible());
    EXPECT_EQ (panel.info.getY(), editorY) << "the info moves up into the editor's place";
    EXPECT_EQ (panel.openEqButton.getTooltip(), "Open Master Bus 4-Band Parametric EQ Window");

    // Neither a track index nor the -1 of the master, so a callback that never ran would be
    // noticed.
    int asked = -2;
    panel.onOpenEq = [&] (int t) { asked = t; };
    panel.openEqButton.triggerClick();
    // triggerClick only posts the click, so the callback has not run until the messages are
    // pumped.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (asked, -1);

    panel.setTrack (1);
    panel.setTrack (7); // the song has no such track: the texts stay
    EXPECT_EQ (panel.title.getText(), "TRACK 2 INSPECTOR");
    // Track 2's only insert is a bypassed bitcrusher, hence a count of 0, and its pan of -0.5
    // reads "L 50%".
    EXPECT_EQ (panel.info.getText(), "Gain: 0.0 dB   |   Pan: L 50%\nEQ: Active   |   Inserts: 0");
}

TEST_F (InspectorTest, RenamesTheTrackItShowedEvenAfterTracksMoved)
{
    int renamed = 0;
    panel.onTrackRenamed = [&] { ++renamed; };
    panel.setTrack (1);
    // Set without a notification, so commitName alone is responsible for the rename. It must also
    // trim the spaces.
    panel.nameField.setText ("  Bass  ", juce::dontSendNotification);
    panel.commitName();
    EXPECT_EQ (engine.copyProject().tracks[1].name, "Bass");
    EXPECT_EQ (renamed, 1);

    // A name of nothing but spaces is no name: the track keeps the old one and the callback count
    // stays at 1.
    panel.nameField.setText ("   ", juce::dontSendNotification);
    panel.commitName();
    EXPECT_EQ (engine.copyProject().tracks[1].name, "Bass");
    EXPECT_EQ (renamed, 1);

    // Another panel removes the first track; the shown one is now index 0.
    engine.mutateProject ([] (Project& p) { p.tracks.erase (p.tracks.begin()); });
    // The panel has not been refreshed and was last told index 1, so it must find its track by
    // identity and not by position.
    panel.nameField.setText ("Sub", juce::dontSendNotification);
    panel.commitName();
    const auto song = engine.copyProject();
    EXPECT_EQ (song.tracks[0].name, "Sub");
    EXPECT_EQ (song.tracks[1].name, "Track 3") << "the track now at the old index is left alone";

    // Now the shown track itself is gone and only "Track 3" is left. The commit has nothing to
    // write to and must not fall back on the neighbour.
    engine.mutateProject ([] (Project& p) { p.tracks.erase (p.tracks.begin()); });
    panel.nameField.setText ("Gone", juce::dontSendNotification);
    panel.commitName();
    EXPECT_EQ (engine.copyProject().tracks[0].name, "Track 3");
}

TEST_F (InspectorTest, TheNameIsEditedInAnEditorThatLastsOnlyAsLongAsTheEdit)
{
    // A juce::Label makes its text editor as its own child, so the search goes two levels down
    // from the panel.
    const auto editors = [this] {
        int n = 0;
        for (auto* c : panel.getChildren())
            for (auto* inner : c->getChildren())
                n += dynamic_cast<juce::TextEditor*> (inner) != nullptr ? 1 : 0;
        return n;
    };
    EXPECT_EQ (editors(), 0) << "no editor, so nothing keeps the desktop polling the pointer";
    // Gives the key straight to the open editor, so no keyboard focus is needed. False means that
    // no editor was open or that the pump failed.
    const auto pressIn = [this] (juce::KeyPress key) {
        auto* editor = panel.nameField.getCurrentTextEditor();
        if (editor == nullptr)
            return false;
        editor->keyPressed (key);
        return test::pumpPostedMessages(); // the editor posts what a key asks for
    };
    const auto trackName = [this] { return engine.copyProject().tracks[0].name; };

    struct Case
    {
        const char* typed;
        juce::KeyPress ending; // no key: the edit ends by a click elsewhere
        const char* nameAfter;
    };
    // The cases build on each other: the first stores "Lead", and the cancelled, abandoned and
    // blank edits after it must all leave that name in place.
    const Case cases[] = {
        { "  Lead  ", juce::KeyPress (juce::KeyPress::returnKey), "Lead" },
        { "Bass", juce::KeyPress (juce::KeyPress::escapeKey), "Lead" },
        { "Pad", {}, "Lead" },
        { "   ", juce::KeyPress (juce::KeyPress::returnKey), "Lead" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        panel.nameField.showEditor();
        ASSERT_EQ (editors(), 1);
        panel.nameField.getCurrentTextEditor()->setText (c.typed, false);
        // A default KeyPress is not valid and so selects the click elsewhere. That call goes
        // through juce::Component, where the function is public.
        if (c.ending.isValid())
            ASSERT_TRUE (pressIn (c.ending));
        else
            static_cast<juce::Component&> (panel.nameField).inputAttemptWhenModal(); // what a click elsewhere does
        EXPECT_EQ (editors(), 0) << "the edit is over";
        EXPECT_EQ (trackName(), c.nameAfter);
        EXPECT_EQ (panel.nameField.getText(), c.nameAfter) << "the field shows the track's name";
    }

    // A refresh that finds the same track and name leaves an edit going;
    // another track ends it.
    panel.nameField.showEditor();
    panel.nameField.getCurrentTextEditor()->setText ("Keys", false);
    panel.refreshFromProject();
    ASSERT_TRUE (panel.nameField.isBeingEdited());
    EXPECT_EQ (panel.nameField.getCurrentTextEditor()->getText(), "Keys");
    panel.setTrack (1);
    EXPECT_FALSE (panel.nameField.isBeingEdited());
    EXPECT_EQ (panel.nameField.getText(), "Track 2");
    // trackName reads track 0, so this shows that the unfinished "Keys" was dropped and not
    // written when the panel moved to another track.
    EXPECT_EQ (trackName(), "Lead");
}

TEST_F (InspectorTest, TheBackgroundFollowsTheSkin)
{
    // The skin changes after the panel was built, so the panel has to pick up the new colours by
    // itself.
    skins.setCurrentSkin (skinIndex ("obsidian_studio"));
    EXPECT_EQ (paintInto (panel).getPixelAt (160, 110), skins.getCurrentSkin().bgBase);
    EXPECT_EQ (panel.title.findColour (juce::Label::textColourId), skins.getCurrentSkin().accentPrimary);
}

namespace
{
// Slot 0 holds the built-in delay of the shared song and slot 2 a bypassed effect with a foreign
// id. The other slots are empty.
class GlobalFxTest : public test::MixerTestBase
{
protected:
    void SetUp() override
    {
        auto song = test::mixerSong();
        song.globalFx[2].pluginId = "some.vst3.id";
        song.globalFx[2].pluginName = "Outboard";
        song.globalFx[2].bypassed = true;
        engine.loadProject (song);
        panel = std::make_unique<GlobalFxPanel> (engine, skins);
        panel->setSize (320, 300);
    }

    // A pointer, so that the panel can be made after the song is loaded and needs no first
    // refresh.
    std::unique_ptr<GlobalFxPanel> panel;
};
} // namespace

TEST_F (GlobalFxTest, ListsTheUsedSlotsWithTheirTexts)
{
    // A row holds the index of its slot, since empty slots are skipped: row 1 stands for slot 2.
    EXPECT_EQ (panel->getRows(), (std::vector<int> { 0, 2 }));
    const auto& slots = panel->getSlots();
    ASSERT_EQ (slots.size(), 16u);
    // The stored name is "Velmora Tape Delay"; the row leaves out the maker's prefix.
    EXPECT_EQ (GlobalFxPanel::rowName (slots[0]), "Tape Delay");
    EXPECT_EQ (GlobalFxPanel::rowBadge (slots[0]), "VLM");
    EXPECT_EQ (GlobalFxPanel::rowDetail (0, slots[0]), "Send  0xx  -  return 0.0 dB");
    EXPECT_EQ (GlobalFxPanel::rowBadge (slots[2]), "VST");
    EXPECT_EQ (GlobalFxPanel::rowDetail (2, slots[2]), "Send  2xx  -  bypassed");
    EXPECT_EQ (GlobalFxPanel::rowName (slots[5]), "(empty)");
    // The send digit is hexadecimal and comes from the index argument, so 11 gives B. Slot 5 only
    // serves as an empty one.
    EXPECT_EQ (GlobalFxPanel::rowDetail (11, slots[5]), "Send  Bxx");

    InsertSlotConfig quiet = slots[0];
    // A gain of 0.0005 is about -66 dB, but the text stops at -60.0. The 0.5 below is -6.02 dB and
    // shows as -6.0.
    quiet.level = 0.0005f;
    EXPECT_EQ (GlobalFxPanel::rowDetail (0, quiet), "Send  0xx  -  return -60.0 dB");
    quiet.level = 0.5f;
    EXPECT_EQ (GlobalFxPanel::rowDetail (0, quiet), "Send  0xx  -  return -6.0 dB");
}

TEST_F (GlobalFxTest, TheSlotMenuOffersTheRightItemsAndActs)
{
    const auto& slots = panel->getSlots();
    const auto free = GlobalFxPanel::slotMenuItems (slots[5]);
    ASSERT_EQ (free.size(), 1u);
    EXPECT_EQ (free[0].text, "Load effect...");

    // A copy, so the level set here changes neither the panel nor the project.
    auto used = slots[0];
    used.level = 0.5f;
    const auto items = GlobalFxPanel::slotMenuItems (used);
    ASSERT_EQ (items.size(), 11u);
    EXPECT_EQ (items[0].text, "Replace effect...");
    std::vector<juce::String> levels;
    // The tick goes to the nearest fitting entry: 0.5 is -6.02 dB and still ticks "-6 dB".
    for (const auto& item : items)
        if (item.inReturnLevel)
            levels.push_back (item.text + (item.ticked ? "*" : ""));
    EXPECT_EQ (levels, (std::vector<juce::String> { "Off", "-12 dB", "-6 dB*", "0 dB", "3 dB", "6 dB" }));
    // The level ids run from 10 for "Off" to 15 for 6 dB, and 10^(6/20) is 1.9953.
    EXPECT_EQ (GlobalFxPanel::returnLevelGain (10), 0.0f);
    EXPECT_NEAR (GlobalFxPanel::returnLevelGain (15), 1.9953f, 1.0e-4f);

    // The arguments are the slot, the chosen item id and whether the item came from the return
    // level list. Here 3 switches the bypass.
    panel->handleSlotMenuResult (0, 3, false);
    EXPECT_TRUE (engine.copyProject().globalFx[0].bypassed);
    EXPECT_TRUE (panel->getSlots()[0].bypassed) << "the panel refreshed at once";
    // With the last argument true, 11 is read as the -12 dB level: 10^(-12/20) is 0.2512.
    panel->handleSlotMenuResult (0, 11, true);
    EXPECT_NEAR (engine.copyProject().globalFx[0].level, 0.2512f, 1.0e-4f);
    // Item 4 empties the slot, and its row goes with it.
    panel->handleSlotMenuResult (0, 4, false);
    EXPECT_TRUE (engine.copyProject().globalFx[0].pluginId.isEmpty());
    EXPECT_EQ (panel->getRows(), std::vector<int> { 2 });
    panel->handleSlotMenuResult (16, 4, false); // no such slot
    panel->handleSlotMenuResult (2, 0, false);  // dismissed
    EXPECT_EQ (panel->getRows(), std::vector<int> { 2 });
}

// With one id left too few for another effect, a picked global effect is
// refused before it is made, with the save's reason.
TEST_F (GlobalFxTest, AnEffectTheSaveCouldNotHoldIsRefused)
{
    engine.mutateProject ([] (Project& song) { test::spendIdsToTheLast (song); });
    // The song can still be saved at this point, so the refusal below is due to the new effect
    // alone.
    ASSERT_EQ (ProjectSerializer::saveRefusal (engine.copyProject()), "");
    try
    {
        panel->handlePick (5, "velmora.fx.chorus");
        ADD_FAILURE() << "the effect was made";
    }
    catch (const EditRefused& e)
    {
        EXPECT_STREQ (e.what(), IdsExhausted().what());
    }
    // The exception must leave no half-made edit behind, neither in the project nor in the list.
    EXPECT_TRUE (engine.copyProject().globalFx[5].pluginId.isEmpty());
    EXPECT_EQ (panel->getRows(), (std::vector<int> { 0, 2 }));
}

TEST_F (GlobalFxTest, APickFillsTheSlotAndPaintsItsRow)
{
    panel->handlePick (5, "velmora.fx.chorus");
    const auto song = engine.copyProject();
    EXPECT_EQ (song.globalFx[5].pluginId, "velmora.fx.chorus");
    EXPECT_EQ (panel->getRows(), (std::vector<int> { 0, 2, 5 }));
    EXPECT_EQ (GlobalFxPanel::rowName (panel->getSlots()[5]), "Tri-Chorus");

    // The failed load reports through a warning box, which needs a display to open and be closed
    // again.
    if (hasDisplay())
    {
        installXErrorHandlers();
        panel->handlePick (6, "velmora.fx.nothing");
        EXPECT_TRUE (closeAlert ("Global FX Load Error"));
        EXPECT_EQ (panel->getRows().size(), 3u);
    }

    // An edit elsewhere reaches the panel on its next tick.
    engine.clearGlobalFxSlot (2);
    // The panel works on its own copy of the slots, so the cleared one stays listed until the
    // refresh.
    EXPECT_EQ (panel->getRows().size(), 3u);
    panel->refresh();
    EXPECT_EQ (panel->getRows(), (std::vector<int> { 0, 5 }));

    const auto& skin = skins.getCurrentSkin();
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        // The Graphics object ends with this block, so the drawing is finished before the pixels
        // are read.
        juce::Graphics g (image);
        panel->paintListBoxItem (0, g, 300, 30, false);
    }
    EXPECT_EQ (image.getPixelAt (9, 8), skin.accentSecondary.withAlpha (1.0f)) << "a used, active slot box";
    // The image began fully transparent, so an opaque or tinted pixel here can only come from the
    // badge.
    EXPECT_FALSE (image.getPixelAt (300 - 23, 9).isTransparent()) << "the badge";
}
