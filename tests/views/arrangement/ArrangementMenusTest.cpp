// The arrangement's menus, read as item lists and answered as a user would.
#include "views/arrangement/ArrangementView.h"

#include "ArrangementSongs.h"
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

// Opens the arrangement's context menus on an offline engine and answers them without a popup on
// screen. load puts a song into the engine, builds the view and replaces its openMenu hook, so
// each show call leaves the menu as a flat list in lines and its handler in choose. A test then
// looks entries up, calls choose with an id and reads the outcome back through song. lines and
// choose hold just the last menu opened, so a menu has to be shown again before its texts, ticks
// and enabled flags can reflect an edit.
class ArrangementMenusTest : public test::TempHomeTest
{
protected:
    void load (Project s)
    {
        engine.loadProject (s);
        view = std::make_unique<ArrangementView> (engine, skins);
        view->setSize (1000, 400);
        // The handler is stored, not run, and stays in choose after a call, so a test can answer
        // one menu several times.
        view->openMenu = [this] (juce::PopupMenu menu, juce::Rectangle<int>, std::function<void (int)> handler) {
            lines = flattenPopupMenu (menu);
            choose = std::move (handler);
        };
    }

    // First match, or null when the menu has no such id. The pointer leads into lines, which the
    // next opened menu overwrites, so don't keep it across a show call.
    const PopupMenuLine* line (int id) const
    {
        for (const auto& l : lines)
            if (l.id == id)
                return &l;
        return nullptr;
    }

    const PopupMenuLine* lineWithText (const juce::String& text) const
    {
        for (const auto& l : lines)
            if (l.text == text)
                return &l;
        return nullptr;
    }

    // Returns a copy, so a result held in a local stays as it was while later edits go on in the
    // engine. The lambda writes to the local p, so it has to run before readProject returns.
    Project song() const
    {
        Project p;
        engine.readProject ([&] (const Project& project) { p = project; });
        return p;
    }

    // Declaration order matters: members are destroyed in reverse, so the view goes before the
    // engine and skins it was built with, and JUCE's GUI set-up outlives them all.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<ArrangementView> view;
    std::vector<PopupMenuLine> lines;
    std::function<void (int)> choose;
};

TEST_F (ArrangementMenusTest, TheClipMenuDuplicatesRightAfterTheClipAndDeletesAMultiSelection)
{
    auto s = test::arrangementSong();
    s.clips[0].startBeat = 2.0;
    s.clips[0].lengthBeats = 4.0;
    for (const auto id : { 801, 802 })
    {
        // Both copies keep the patternId of clips[0], so three clips share "Hook" until one is
        // made unique.
        auto c = s.clips[0];
        c.id = id;
        c.startBeat = id == 801 ? 20.0 : 30.0;
        s.clips.push_back (c);
    }
    load (s);
    const auto id = song().clips[0].id;
    view->showClipContextMenu (id, {});
    ASSERT_NE (line (2), nullptr);
    EXPECT_EQ (line (2)->text, "Duplicate Clip (+8 Beats)");
    EXPECT_TRUE (line (5)->enabled);
    EXPECT_EQ (line (6)->text, "Freeze Pattern (render to audio)");
    EXPECT_EQ (line (4)->text, "Delete Clip");
    choose (2);
    // The clip starts at 2 and is 4 beats long, so the copy starts at 6; it is appended last and
    // becomes the selection.
    EXPECT_EQ (song().clips.back().startBeat, 6.0);
    EXPECT_EQ (view->getSelectedClip(), song().clips.back().id);

    // Same handler as before: the selection has moved to the duplicate, yet the entry still acts
    // on clips[0], for which the menu was opened.
    choose (3); // unique: the clip gets its own copy of the pattern
    const auto p = song();
    EXPECT_EQ (p.clips[0].label, "Hook (Copy)");
    EXPECT_NE (p.clips[0].patternId, p.clips[1].patternId);

    view->applyMultiSelection ({ id, 801, 802 });
    view->showClipContextMenu (id, {});
    EXPECT_EQ (line (4)->text, "Delete 3 Selected Clips");
    choose (4);
    // Three clips plus the duplicate make four; deleting the three selected ones leaves the
    // duplicate.
    EXPECT_EQ (song().clips.size(), 1u);

    // A clip on the MIDI track cannot be split by instrument.
    engine.mutateProject ([] (Project& q) { q.clips[0].trackIndex = 2; });
    view->showClipContextMenu (song().clips[0].id, {});
    EXPECT_FALSE (line (5)->enabled);
}

TEST_F (ArrangementMenusTest, TheTrackMenuDeletesSelectsAndOffersThirtyTwoColours)
{
    load (test::arrangementSong());
    view->showTrackHeaderContextMenu (0, {});
    EXPECT_TRUE (line (1)->enabled);
    EXPECT_TRUE (line (2)->enabled);
    int colours = 0;
    for (const auto& l : lines)
        if (l.path == "Track & Clip Color")
            ++colours;
    EXPECT_EQ (colours, 32);
    // Colour ids are 100 plus the colour index: track 0 has index 0, so 100 is ticked, and 105
    // below stores 5.
    EXPECT_TRUE (line (100)->ticked);
    // The 32 entries start over when the palette is shorter: with 8 colours, id 108 would show
    // palette[0] again. An empty palette has no colour to compare.
    const auto& palette = skins.getCurrentSkin().trackPalette;
    if (! palette.empty())
    {
        EXPECT_EQ (line (100 + (int) palette.size())->colour, palette[0]);
    }
    choose (105);
    EXPECT_EQ (song().tracks[0].colorIndex, 5);

    view->showTrackHeaderContextMenu (1, {}); // the audio track
    EXPECT_FALSE (line (2)->enabled);

    view->showTrackHeaderContextMenu (0, {});
    choose (3);
    EXPECT_EQ (song().tracks.size(), 2u);
    EXPECT_EQ (view->getSelectedTrack(), 0);
    // Track 1 is now "Keys", since "Voice" moved up to 0. Deleting it leaves one track, whose
    // delete entry is then disabled.
    view->showTrackHeaderContextMenu (1, {});
    choose (3);
    EXPECT_EQ (view->getSelectedTrack(), 0);
    view->showTrackHeaderContextMenu (0, {});
    EXPECT_FALSE (line (3)->enabled);
}

TEST_F (ArrangementMenusTest, TheAudioClipMenuTicksItsStateAndEditsOnlyThatClip)
{
    auto s = test::arrangementSong();
    AudioClip a;
    a.id = 900;
    a.trackIndex = 1;
    a.sourceBPM = 120.0;
    a.stretchMode = 1;
    a.lengthBeats = 4.0;
    a.gainDb = 3.0f;
    a.fadeInBeats = 1.0;
    s.audioClips.push_back (a);
    load (s);
    view->showAudioClipContextMenu (900, {});
    EXPECT_EQ (line (1)->text, "Sync to Project BPM (120.0 src)");
    EXPECT_FALSE (line (1)->ticked);
    EXPECT_TRUE (line (11)->ticked);
    EXPECT_EQ (line (11)->text, "Stretch Mode: Tonal (Rubber Band)");
    // Stretch mode ids are 10 plus the mode, so 12 stores mode 2. Entries 3 and 4 between them
    // reset gain and fade and add a copy.
    choose (12);
    choose (3);
    choose (4);
    const auto p = song();
    ASSERT_EQ (p.audioClips.size(), 2u);
    EXPECT_EQ (p.audioClips[0].stretchMode, 2);
    EXPECT_EQ (p.audioClips[0].gainDb, 0.0f);
    EXPECT_EQ (p.audioClips[0].fadeInBeats, 0.0);
    EXPECT_EQ (p.audioClips[1].startBeat, 4.0);
    EXPECT_EQ (view->getSelectedClip(), p.audioClips[1].id);
    choose (5);
    EXPECT_EQ (song().audioClips.size(), 1u);
}

TEST_F (ArrangementMenusTest, TheInputAndRouteMenusWithoutDevices)
{
    load (test::arrangementSong());
    view->showAudioInputMenu (1, {});
    EXPECT_TRUE (line (1)->ticked);
    ASSERT_NE (line (2), nullptr);
    EXPECT_EQ (line (2)->text, "No audio input device available");
    EXPECT_FALSE (line (2)->enabled);

    view->showMidiRouteMenu (2, {});
    ASSERT_NE (line (1000), nullptr);
    EXPECT_TRUE (line (1000)->ticked); // instrument 0
    EXPECT_TRUE (line (1000)->text.startsWith ("00  "));
    EXPECT_FALSE (line (3001)->enabled); // routed to an instrument: channels are off
    // Ids from 1000 pick an instrument by index, 2000 stores -1 for no instrument, and channel n
    // is 3000 + n.
    choose (2000);
    EXPECT_EQ (song().tracks[2].midiInstrument, -1);
    view->showMidiRouteMenu (2, {});
    EXPECT_TRUE (line (3001)->enabled);
    EXPECT_TRUE (line (2000)->ticked);
    choose (3005);
    EXPECT_EQ (song().tracks[2].midiChannel, 5);
}

TEST_F (ArrangementMenusTest, TheAutomationMenuNamesBlendModesChunksControllersAndClampsCustomOnes)
{
    load (test::arrangementSong());
    view->showAddAutomationMenu (0, {});
    ASSERT_NE (lineWithText ("CC 64: Sustain Pedal [Override / Discrete]"), nullptr);
    EXPECT_NE (lineWithText ("CC 7: Channel Volume [Multiply]"), nullptr);
    EXPECT_NE (lineWithText ("CC 10: Pan [Add]"), nullptr);
    const auto* cc64 = lineWithText ("CC 64 [Override]");
    ASSERT_NE (cc64, nullptr);
    // The path joins the submenu names with slashes, and the first name has slashes of its own, so
    // it is compared whole. Controllers come in groups of 32, which puts 64 in "CC 64 - 95".
    EXPECT_EQ (cc64->path, "MIDI Controllers (CC / Pitch / AT)/All MIDI CCs (0..127)/CC 64 - 95");
    ASSERT_NE (line (900001), nullptr);

    const auto pan = lineWithText ("CC 10: Pan [Add]")->id;
    choose (pan);
    choose (pan); // the same target again reveals the lane
    EXPECT_EQ (song().tracks[0].automationLanes.size(), 1u);

    // Typed numbers are clamped to 0..127, and text without a number counts as 0. "-5" and "abc"
    // thus name the same controller, which is why two lanes exist after three calls.
    const std::pair<const char*, int> customs[] { { "200", 127 }, { "-5", 0 }, { "abc", 0 } };
    for (const auto& custom : customs)
    {
        view->addCustomControllerLane (2, custom.first, "  ");
        // Kept in a local because find_if and the end() it is compared with must use the same
        // vector; each song() call makes a new one.
        const auto lanes = song().tracks[2].automationLanes;
        const auto it = std::find_if (lanes.begin(), lanes.end(), [&] (const AutomationLane& lane) {
            return lane.targetKind == 3 && lane.paramIdx == custom.second;
        });
        ASSERT_NE (it, lanes.end()) << custom.first;
        EXPECT_EQ (it->paramName, "CC " + juce::String (custom.second));
    }
    EXPECT_EQ (song().tracks[2].automationLanes.size(), 2u);
    // The name is trimmed and put after the number, while the blank names above left a bare "CC
    // 127". Controller 64 is also made discrete.
    view->addCustomControllerLane (2, "64", " Hold ");
    EXPECT_EQ (song().tracks[2].automationLanes.back().paramName, "CC 64: Hold");
    EXPECT_TRUE (song().tracks[2].automationLanes.back().isDiscrete);

    AutomationTarget t;
    t.targetKind = 1;
    t.name = "Dry/Wet";
    EXPECT_EQ (automationItemText (t), "Dry/Wet [Multiply]");
    t.name = "Cutoff";
    EXPECT_EQ (automationItemText (t), "Cutoff [Add]");
    // The name is still "Cutoff", but with kind 0 it no longer decides the blend mode: Add turns
    // into Override.
    t.targetKind = 0;
    t.paramIdx = 4;
    t.stepCount = 0;
    EXPECT_EQ (automationItemText (t), "Cutoff [Override]");
}

TEST_F (ArrangementMenusTest, TheAddTrackButtonOffersThreeKinds)
{
    load (test::arrangementSong());
    view->getAddTrackButton().triggerClick();
    // triggerClick only posts a message, so the loop has to run before the menu reaches lines.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[2].text, "MIDI track");
    choose (3);
    EXPECT_EQ (song().tracks.back().name, "MIDI 4");
}
