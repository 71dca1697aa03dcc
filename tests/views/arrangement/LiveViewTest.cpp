// The live grid over the real engine without a device: its hit zones, the
// launch rules of a click observed while the engine renders offline, drops,
// the cell menu, selection reports and what it paints, probed in an image.
#include "views/arrangement/LiveView.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"
#include "support/ImageCompare.h"
#include "support/TestSupport.h"
#include "views/arrangement/ArrangementView.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
namespace lg = velmora::ui::livegrid;

namespace
{
// The largest difference among the three colour channels, alpha left out: channels apart by 3, 10
// and 0 give 10. Pixel checks use it with a small bound instead of asking for equal colours.
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Tracks "Beat", "Bass", "Keys"; patterns "Four" (4 beats, notes on its
// first step), "Other" (4 beats), "Three" (3) and "Five" (5); three scenes:
//   row 0: Four  Other  -
//   row 1: Other -      Three
//   row 2: -     -      Five
struct LiveSong
{
    Project project;
    int four = -1, other = -1, three = -1, five = -1;

    LiveSong()
    {
        auto& p = project;
        p.tracks.clear();
        p.patterns.clear();
        p.clips.clear();
        p.bpm = 120.0;
        for (const auto* name : { "Beat", "Bass", "Keys" })
        {
            Track t;
            t.id = p.takeNextId();
            t.name = name;
            // Read before the push, so the tracks get colours 2, 3 and 4. The patterns below get
            // 1, which lets a test tell a colour taken from the track from a pattern's own.
            t.colorIndex = (int) p.tracks.size() + 2;
            p.tracks.push_back (t);
        }
        Instrument synth;
        synth.kind = InstrumentKind::Synth;
        p.instruments = { synth };
        const auto add = [&p] (const char* name, int beats) {
            auto* pattern = p.addPattern (name, beats, 4, 1, 0);
            pattern->rowAt (0).notes[0].note = 60;
            pattern->colorIndex = 1;
            return pattern->id;
        };
        four = add ("Four", 4);
        other = add ("Other", 4);
        three = add ("Three", 3);
        five = add ("Five", 5);
        p.liveSceneNames = { "Intro", "Verse", "Drop" };
        p.liveSceneSlots = { { four, other, -1 }, { other, -1, three }, { -1, -1, five } };
    }
};

juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray a;
    for (const auto& s : items)
        a.add (s);
    return a;
}

// What the view reported through its callbacks. The selection and change callbacks append to one
// list of calls, so a test can check their order as well as their content. The menu and its choose
// handler are those of the last menu opened; calling choose with an item id takes the place of a
// user's click.
struct Recorded
{
    juce::StringArray calls;
    std::vector<std::pair<juce::String, juce::String>> alerts;
    std::vector<PopupMenuLine> menu;
    std::function<void (int)> choose;
};
} // namespace

// Drives a real view with made-up mouse events and reads the results back from the engine. The
// view exists only after load, so a test that needs a different song edits song.project first and
// calls load before any press, geometry or paint.
class LiveViewTest : public test::TempHomeTest
{
protected:
    // The engine gets its song and its 48000 Hz, 512-sample setup before the view is built on it.
    // At 900 pixels wide the view has bare space to the right of the three tracks and the scene
    // column, which tests use as a spot with no cell.
    void load (const Project& song)
    {
        engine.loadProject (song);
        engine.prepare (48000.0, 512);
        view = std::make_unique<LiveView> (engine, skins);
        view->setSize (900, 400);
        auto& v = *view;
        v.onCellSelected = [this] (int p, int t) { rec.calls.add ("cell " + juce::String (p) + " " + juce::String (t)); };
        // The two lists run in parallel: entry i pairs a pattern with its track. Pattern 5 on
        // track 1 and pattern 6 on track 2 are logged as "many 5/1 6/2".
        v.onSelectionChanged = [this] (const std::vector<int>& p, const std::vector<int>& t) {
            juce::String s ("many");
            for (size_t i = 0; i < p.size(); ++i)
                s << " " << p[i] << "/" << t[i];
            rec.calls.add (s);
        };
        v.onOpenPatternInTracker = [this] (int p, int t) { rec.calls.add ("open " + juce::String (p) + " " + juce::String (t)); };
        v.onTrackSelected = [this] (int t) { rec.calls.add ("track " + juce::String (t)); };
        v.onTracksChanged = [this] { rec.calls.add ("tracks"); };
        v.onPatternsChanged = [this] { rec.calls.add ("patterns"); };
        v.showWarning = [this] (const juce::String& title, const juce::String& text) { rec.alerts.push_back ({ title, text }); };
        v.openMenu = [this] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> handler) {
            rec.menu = flattenPopupMenu (m);
            rec.choose = std::move (handler);
        };
    }

    // The current and the mouse-down position are the same, and so are the two times, which makes
    // the event a click without movement. The view is named as its component, so the coordinates
    // are the view's own.
    juce::MouseEvent event (juce::Point<int> at, int mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(),
                                 now, at.toFloat(), now, clicks, false);
    }

    // The centre of a cell's launch button or of its body.
    juce::Point<int> launchOf (int row, int column) const
    {
        return view->geometry().cellBounds (row, column).getPosition() + juce::Point<int> (12, 20);
    }
    juce::Point<int> bodyOf (int row, int column) const
    {
        return view->geometry().cellBounds (row, column).getPosition() + juce::Point<int> (90, 20);
    }
    void press (juce::Point<int> at, int mods = juce::ModifierKeys::leftButtonModifier)
    {
        view->mouseDown (event (at, mods));
        view->mouseUp (event (at, 0));
    }

    void renderBeats (double beats)
    {
        juce::AudioBuffer<float> block (2, 512);
        // At 120 beats a minute and 48000 Hz one beat is 24000 samples. Whole blocks are rendered,
        // so the length is rounded up: one beat takes 47 blocks, or 24064 samples. The factor
        // holds only for the song's tempo and the rate set in load.
        for (auto samples = (int64_t) (beats * 24000.0); samples > 0; samples -= 512)
        {
            block.clear();
            engine.renderOfflineBlock (block);
        }
    }

    lg::CellState stateOf (int row, int column)
    {
        const auto state = engine.liveLaunchState();
        const auto live = engine.isPlaying() && engine.getPlayMode() == 1;
        int pattern = -1;
        engine.readProject ([&] (const Project& p) { pattern = lg::filledPattern (p, row, column); });
        return lg::cellState (state, live, row, column, pattern);
    }

    int cell (int row, int column)
    {
        // -2 says that the cell is outside the stored rows, which keeps it apart from -1, an empty
        // cell: a test expecting -1 fails if the row was never made.
        int value = -2;
        engine.readProject ([&] (const Project& p) {
            if (row < (int) p.liveSceneSlots.size() && column < (int) p.liveSceneSlots[(size_t) row].size())
                value = p.liveSceneSlots[(size_t) row][(size_t) column];
        });
        return value;
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        {
            juce::Graphics g (image);
            view->paintEntireComponent (g, true);
        }
        // Set VELMORA_TEST_PNG_DIR to look at what the tests painted.
        if (auto* dir = std::getenv ("VELMORA_TEST_PNG_DIR"))
        {
            static int n = 0;
            juce::FileOutputStream out (juce::File (dir).getChildFile (
                juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + juce::String (n++) + ".png"));
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        return image;
    }

    const Skin& skin() const { return skins.getCurrentSkin(); }

    // Members are built from the top down and destroyed from the bottom up: JUCE has to be running
    // before the skins and the engine are made, and the view, which is built on both, goes before
    // they do.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<LiveView> view;
    Recorded rec;
    LiveSong song;
};

TEST (LiveGrid, HitZonesFollowTheGridAndItsScroll)
{
    // The values are the horizontal scroll, the vertical scroll, the number of tracks and the
    // number of scenes.
    const lg::Geometry geo { 0, 0, 3, 2 };
    struct Case
    {
        int x, y;
        lg::Hit::Kind kind;
        int row, column;
    };
    // Columns start at x 6 and repeat every 152 pixels, rows repeat every 44, and the stop row
    // starts at 72 plus 44 for each scene. So x 160 is 2 pixels into column 1, and with two scenes
    // the stop row covers y 160 to 186. A -1 means that the zone has no row or no column. Points
    // one pixel apart pin an edge from both sides.
    const Case cases[] = {
        { 2, 40, lg::Hit::header, -1, 0 },        // left of the first column still counts as it
        { 160, 28, lg::Hit::header, -1, 1 },      // the band's top
        { 160, 70, lg::Hit::cellLaunch, 0, 1 },   // the band ends at 69
        { 6 + 110, 40, lg::Hit::mute, -1, 0 },
        { 132, 40, lg::Hit::header, -1, 0 }, // between the boxes
        { 133, 35, lg::Hit::solo, -1, 0 },
        { 152 + 6 + 140, 49, lg::Hit::solo, -1, 1 },
        { 152 + 6 + 140, 50, lg::Hit::header, -1, 1 },
        { 3 * 152 + 20, 30, lg::Hit::none, -1, -1 }, // the scene header is no track
        { 3 * 152 + 10, 70 + 44 + 5, lg::Hit::sceneButton, 1, -1 },
        { 3 * 152 + 146, 75, lg::Hit::none, -1, -1 },    // right of the scene button
        { 6 + 26, 80, lg::Hit::cellLaunch, 0, 0 },       // the launch zone ends at x 32
        { 6 + 27, 80, lg::Hit::cellBody, 0, 0 },
        { 6 + 150, 80, lg::Hit::none, -1, -1 },          // the gap between two columns
        { 20, 70 + 41, lg::Hit::none, -1, -1 },          // the gap between two rows
        { 20, 2 * 44 + 72, lg::Hit::stopButton, -1, 0 }, // the stop row, 27 pixels high
        { 20, 2 * 44 + 72 + 26, lg::Hit::stopButton, -1, 0 },
        { 20, 2 * 44 + 72 + 27, lg::Hit::none, -1, -1 },
    };
    for (const auto& c : cases)
    {
        const auto hit = lg::hitTest (geo, { c.x, c.y });
        EXPECT_EQ (hit.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ (hit.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ (hit.column, c.column) << c.x << "," << c.y;
    }

    // Scrolled down by a row and a half: row 1 sits at the top, and the
    // stop row scrolled above the grid takes no press.
    const lg::Geometry scrolled { 152, 66, 3, 2 };
    // The scroll is added to the point: x 20 becomes 172, in column 1, which starts at 158, and y
    // 72 becomes 138, which is 44 below a point in row 0 and so in row 1.
    EXPECT_EQ (lg::hitTest (scrolled, { 20, 72 }).row, 1);
    EXPECT_EQ (lg::hitTest (scrolled, { 20, 72 }).column, 1);
    const lg::Geometry far { 0, 150, 3, 2 };
    // 72 + 2 * 44 - 150 is 10, so the row would cover y 10 to 36, and the press at y 15 would fall
    // inside it.
    EXPECT_EQ (far.stopRowY(), 10);
    EXPECT_EQ (lg::hitTest (far, { 120, 15 }).kind, lg::Hit::none);

    EXPECT_TRUE (lg::onNewColumnTarget (geo, { 3 * 152 + 10, 30 }));
    EXPECT_FALSE (lg::onNewColumnTarget (geo, { 3 * 152 + 10, 68 }));
    EXPECT_FALSE (lg::onNewColumnTarget (geo, { 3 * 152 + 146, 40 }));
}

TEST (LiveGrid, SceneLengthIsTheLeastCommonMultipleUpToSixtyFour)
{
    Project p;
    p.tracks.assign (5, Track {});
    p.patterns.clear();
    std::vector<int> ids;
    for (int beats : { 3, 4, 5, 7, 16, 64 })
        ids.push_back (p.addPattern ("P", beats, 4, 1, 0)->id);
    const auto row = [&] (std::vector<int> cells) {
        cells.resize (5, -1);
        p.liveSceneSlots = { cells };
        p.liveSceneNames = { "S" };
        return lg::sceneLengthBeats (p, 0);
    };
    // The length grows cell by cell, and a step that would pass 64 is not taken: 3 and 4 make 12,
    // with 5 it is 60, and with 7 it would be 420. The order of the cells therefore counts, as 7,
    // 3, 4 stays at 21. A scene with no pattern lasts 8.
    EXPECT_EQ (row ({ ids[0], ids[1], ids[2] }), 60);
    EXPECT_EQ (row ({ ids[0], ids[1], ids[2], ids[3] }), 60); // 420 would pass 64
    EXPECT_EQ (row ({ ids[3], ids[0], ids[1] }), 21);        // 7 and 3 make 21; 84 would pass 64
    EXPECT_EQ (row ({ ids[4], ids[0] }), 48);
    EXPECT_EQ (row ({ ids[5], ids[0] }), 64);
    EXPECT_EQ (row ({}), 8);
    EXPECT_EQ (row ({ 9999, -1 }), 8); // a cell naming no pattern counts as empty

    LiveLaunchState state;
    p.liveSceneSlots = { { ids[0], ids[1] } };
    // A queued scene shows CUED in place of its length. With -1 none is queued, and the common
    // length of the 3-beat and 4-beat patterns is shown, 12.
    state.queuedScene = 0;
    EXPECT_EQ (lg::sceneLengthText (p, state, 0), "CUED");
    state.queuedScene = -1;
    EXPECT_EQ (lg::sceneLengthText (p, state, 0), "12b");
}

TEST (LiveGrid, CellStatesComeFromTheTrackRecordAndColumnsPastTheLastShareIt)
{
    LiveLaunchState state;
    auto& last = state.slots[31];
    last.playingPatternId = 7;
    last.playingScene = 2;
    // A cell counts as playing when the engine is live, its pattern is the one playing and its row
    // is the one launched. A playing scene of -1 matches whatever row is asked for, so the pattern
    // alone decides.
    EXPECT_TRUE (lg::cellState (state, true, 2, 40, 7).playing);
    EXPECT_TRUE (lg::cellState (state, true, 2, 31, 7).playing);
    EXPECT_FALSE (lg::cellState (state, false, 2, 31, 7).playing); // not live
    EXPECT_FALSE (lg::cellState (state, true, 1, 31, 7).playing);  // another row
    last.playingScene = -1;                                        // launched outside a scene
    EXPECT_TRUE (lg::cellState (state, true, 1, 31, 7).playing);

    last.playingScene = 2;
    last.pending = true;
    // Pending with -1 as the queued pattern is a waiting stop. launchClickStops is then false, so
    // the next click launches the cell again, which takes the stop back.
    last.queuedPatternId = -1;
    const auto stopping = lg::cellState (state, true, 2, 35, 7);
    EXPECT_TRUE (stopping.stopQueued);
    EXPECT_EQ (lg::cellStateName (stopping), "stopQueued");
    EXPECT_FALSE (lg::launchClickStops (stopping));
    EXPECT_EQ (lg::stopButtonText (state, 35), "STOP CUED");

    // Pending is still set from above, but now a pattern waits and not a stop. It marks only the
    // cell in the queued row, needs no live engine, and leaves the stop button at STOP TRACK; a
    // click on the cell still playing stops it again.
    last.queuedPatternId = 8;
    last.queuedScene = 0;
    EXPECT_TRUE (lg::cellState (state, false, 0, 31, 8).cued);
    EXPECT_FALSE (lg::cellState (state, false, 1, 31, 8).cued);
    EXPECT_TRUE (lg::launchClickStops (lg::cellState (state, true, 2, 31, 7)));
    EXPECT_EQ (lg::stopButtonText (state, 31), "STOP TRACK");
}

// Time is carried from step to step, so the beat counts matter. The first 1.0 and 3.5 beats reach
// 4.5, past the end of the 4-beat loop, where Other takes over from Four. The later 4.0 reach 8.5,
// past the next end at beat 8, where the queued stop takes effect.
TEST_F (LiveViewTest, ClicksLaunchCueAndStopOnTheRenderingEngine)
{
    load (song.project);

    // Nothing plays: an empty cell does nothing, a filled one starts at once.
    press (launchOf (0, 2));
    EXPECT_FALSE (engine.isPlaying());
    press (launchOf (0, 0));
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (engine.getPlayMode(), 1);
    EXPECT_TRUE (stateOf (0, 0).playing);
    renderBeats (1.0);

    // Another row of the same track waits for the loop's end.
    press (launchOf (1, 0));
    EXPECT_TRUE (stateOf (1, 0).cued);
    EXPECT_TRUE (stateOf (0, 0).playing);
    EXPECT_EQ (lg::cellStatusText (stateOf (1, 0)), "CUED NEXT LOOP");
    renderBeats (3.5);
    EXPECT_TRUE (stateOf (1, 0).playing);
    EXPECT_FALSE (stateOf (0, 0).playing);

    // The playing cell's launch button queues a stop; again, it launches.
    press (launchOf (1, 0));
    EXPECT_TRUE (stateOf (1, 0).stopQueued);
    EXPECT_EQ (lg::cellStatusText (stateOf (1, 0)), "STOP NEXT LOOP");
    EXPECT_EQ (lg::stopButtonText (engine.liveLaunchState(), 0), "STOP CUED");
    press (launchOf (1, 0));
    EXPECT_FALSE (stateOf (1, 0).stopQueued);
    EXPECT_TRUE (stateOf (1, 0).playing);

    // An empty cell of a track while something plays queues that track's stop.
    press (launchOf (2, 0));
    EXPECT_TRUE (stateOf (1, 0).stopQueued);
    renderBeats (4.0);
    EXPECT_FALSE (stateOf (1, 0).playing);

    // A scene button launches the row; the stop row stops a track.
    engine.stop();
    press (view->geometry().sceneButtonBounds (0).getCentre());
    EXPECT_TRUE (stateOf (0, 0).playing);
    EXPECT_TRUE (stateOf (0, 1).playing);
    press (view->geometry().stopButtonBounds (1).getCentre());
    EXPECT_TRUE (stateOf (0, 1).stopQueued);
    renderBeats (4.5);
    EXPECT_FALSE (stateOf (0, 1).playing);
    EXPECT_TRUE (stateOf (0, 0).playing);
    // Only the first nine characters are compared, up to the two spaces after the loop length; the
    // rest is left open.
    EXPECT_EQ (lg::loopText (engine.liveLaunchState()).substring (0, 9), "LOOP 4b  ");

    view->getStopAllButton().triggerClick();
    // triggerClick posts its click as a message, so the button's action has not run until the
    // queue is pumped.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_FALSE (engine.isPlaying());
}

TEST_F (LiveViewTest, HeadersToggleMuteAndSoloAndSelectTheColumn)
{
    load (song.project);
    const auto geo = view->geometry();
    // One press mutes track 1; two presses on the solo box of track 2 cancel out and leave it off.
    // A press on a box logs a tracks report but selects nothing, so the only selection comes from
    // the header press.
    press (geo.muteBox (1).getCentre());
    press (geo.soloBox (2).getCentre());
    press (geo.soloBox (2).getCentre());
    press (geo.headerBounds (2).getCentre());
    engine.readProject ([] (const Project& p) {
        EXPECT_TRUE (p.tracks[1].muted);
        EXPECT_FALSE (p.tracks[1].solo);
        EXPECT_FALSE (p.tracks[2].solo);
    });
    EXPECT_EQ (rec.calls, texts ({ "tracks", "tracks", "tracks", "track 2" }));
    EXPECT_EQ (view->getSelectedTrack(), 2);
    EXPECT_EQ (engine.getSelectedTrack(), 2);

    // The wheel scrolls down, sideways with Shift or a horizontal delta, never below 0.
    juce::MouseWheelDetails wheel {};
    // A delta of -0.5 moves 30 pixels down, or 40 sideways. The large positive deltas further on
    // would carry both scrolls below 0 and so test the clamp.
    wheel.deltaY = -0.5f;
    view->mouseWheelMove (event ({ 100, 100 }), wheel);
    EXPECT_EQ (view->getScrollY(), 30);
    view->mouseWheelMove (event ({ 100, 100 }, juce::ModifierKeys::shiftModifier), wheel);
    EXPECT_EQ (view->getScrollX(), 40);
    wheel.deltaY = 3.0f;
    view->mouseWheelMove (event ({ 100, 100 }), wheel);
    wheel.deltaX = 2.0f;
    view->mouseWheelMove (event ({ 100, 100 }), wheel);
    EXPECT_EQ (view->getScrollX(), 0);
    EXPECT_EQ (view->getScrollY(), 0);
}

TEST_F (LiveViewTest, TheCombinedSelectionIsReportedOnlyWhenItChanges)
{
    load (song.project);
    press (bodyOf (0, 1));
    // The track is reported before the cell. With one entry the view uses onCellSelected, from two
    // on onSelectionChanged.
    EXPECT_EQ (rec.calls, texts ({ "track 1", "cell " + juce::String (song.other) + " 1" }));
    rec.calls.clear();

    press (bodyOf (1, 2), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto both = "many " + juce::String (song.other) + "/1 " + juce::String (song.three) + "/2";
    EXPECT_EQ (rec.calls, texts ({ "track 2", both }));
    rec.calls.clear();
    for (int i = 0; i < 5; ++i)
        view->runTimerStep (false);
    EXPECT_TRUE (rec.calls.isEmpty());

    // A pattern that starts playing joins; one selected twice is listed once.
    press (launchOf (0, 0));
    view->runTimerStep (false);
    // Only the last report is compared, as the press may log others before it. The playing pattern
    // was added last yet comes first, so the list does not follow the order of adding.
    EXPECT_EQ (rec.calls[rec.calls.size() - 1], "many " + juce::String (song.four) + "/0 " + juce::String (song.other) + "/1 "
                                                    + juce::String (song.three) + "/2");
    engine.stop();
    rec.calls.clear();
    // The launch press did not select its cell: once nothing plays, the entry for track 0 is gone
    // and the two clicked cells remain.
    view->runTimerStep (false);
    EXPECT_EQ (rec.calls, texts ({ both }));

    // Back to one entry from two: that one cell is reported.
    rec.calls.clear();
    // Ctrl on a cell already selected takes it out, and its track is reported all the same.
    press (bodyOf (1, 2), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (rec.calls, texts ({ "track 2", "cell " + juce::String (song.other) + " 1" }));
    EXPECT_EQ (view->getSelectedCells(), (std::set<std::pair<int, int>> { { 0, 1 } }));
}

TEST_F (LiveViewTest, BlockDropsPutMoveSwapAndClone)
{
    load (song.project);
    // Runs a whole drop: interest, enter, drop. The drag details carry no modifiers, so Shift is
    // set in JUCE's global state and cleared right after, or it would leak into later drops. An
    // ASSERT in a lambda leaves only the lambda; the test goes on.
    const auto drop = [this] (const BlockDragPayload& payload, int row, int column, bool shift = false) {
        const juce::DragAndDropTarget::SourceDetails details (payload.toDescription(), nullptr, bodyOf (row, column));
        ASSERT_TRUE (view->isInterestedInDragSource (details));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (shift ? juce::ModifierKeys::shiftModifier : 0);
        view->itemDragEnter (details);
        view->itemDropped (details);
        juce::ModifierKeys::currentModifiers = {};
    };
    const auto cellPayload = [] (int row, int column, int pattern) {
        BlockDragPayload b;
        b.kind = 1;
        b.row = row;
        b.column = column;
        b.patternId = pattern;
        return b;
    };
    BlockDragPayload palette;
    palette.patternId = song.five;

    // Each drop starts from the grid the last one left. Four goes from (0, 0) to (0, 1) in the
    // swap and on to (1, 1), which leaves (0, 1) at -1.
    drop (palette, 2, 0);
    EXPECT_EQ (cell (2, 0), song.five);
    drop (cellPayload (0, 0, song.four), 0, 0); // onto itself
    EXPECT_EQ (cell (0, 0), song.four);
    drop (cellPayload (0, 0, song.four), 0, 1); // swap with a filled cell
    EXPECT_EQ (cell (0, 1), song.four);
    EXPECT_EQ (cell (0, 0), song.other);
    drop (cellPayload (0, 1, song.four), 1, 1); // move into an empty cell
    EXPECT_EQ (cell (1, 1), song.four);
    EXPECT_EQ (cell (0, 1), -1);
    // Row 20 does not exist, so the drop changes nothing, even though the payload names a pattern
    // that could be placed.
    drop (cellPayload (20, 0, song.four), 0, 1); // the source row is gone
    EXPECT_EQ (cell (0, 1), -1);
    // Placing, moving and swapping make no new pattern and report nothing; the clone below makes
    // one and reports patterns.
    EXPECT_TRUE (rec.calls.isEmpty());

    // Shift clones, even onto the source cell itself.
    drop (cellPayload (1, 1, song.four), 1, 1, true);
    const auto clone = cell (1, 1);
    EXPECT_NE (clone, song.four);
    engine.readProject ([&] (const Project& p) {
        ASSERT_NE (p.findPattern (clone), nullptr);
        EXPECT_EQ (p.findPattern (clone)->name, "Four (Copy)");
    });
    EXPECT_EQ (rec.calls, texts ({ "patterns" }));

    // Not a block or an instrument, or no cell under it: nothing.
    EXPECT_FALSE (view->isInterestedInDragSource ({ "VELMORA_FX:3", nullptr, bodyOf (0, 0) }));
    // Comparing whole copies of the project shows that nothing changed anywhere, not just in one
    // cell.
    const auto before = engine.copyProject();
    const juce::DragAndDropTarget::SourceDetails offGrid (palette.toDescription(), nullptr, { 880, 390 });
    view->itemDropped (offGrid);
    EXPECT_TRUE (engine.copyProject() == before);
}

TEST_F (LiveViewTest, InstrumentDropsFillACellOrMakeAColumn)
{
    // Column 0 has every row filled, so a header drop replaces row 0.
    song.project.ensureLiveScenes (8);
    for (auto& row : song.project.liveSceneSlots)
        if (row[0] < 0)
            row[0] = song.three;
    load (song.project);
    const auto drop = [this] (const juce::String& description, juce::Point<int> at) {
        const juce::DragAndDropTarget::SourceDetails details (description, nullptr, at);
        ASSERT_TRUE (view->isInterestedInDragSource (details));
        view->itemDragEnter (details);
        view->itemDropped (details);
    };
    const auto synth = builtinInstrumentDragDescription (1, 0, "Lead");
    const auto geo = view->geometry();
    const auto instrumentsBefore = engine.copyProject().instruments.size();

    // A header drop takes the first empty row of its column and falls back to row 0 when none is
    // left. Each of these drops makes one instrument and a pattern that is named after it and
    // coloured like the track.
    drop (synth, geo.headerBounds (0).getCentre());
    drop (synth, geo.headerBounds (1).getCentre()); // first empty row of column 1 is row 1
    drop (synth, bodyOf (2, 2));                     // a cell takes it, replacing what was there
    const auto p = engine.copyProject();
    EXPECT_EQ (p.instruments.size(), instrumentsBefore + 3);
    for (const auto& [row, column] : std::vector<std::pair<int, int>> { { 0, 0 }, { 1, 1 }, { 2, 2 } })
    {
        const auto* pattern = p.findPattern (p.liveSceneSlots[(size_t) row][(size_t) column]);
        ASSERT_NE (pattern, nullptr) << row << "," << column;
        EXPECT_EQ (pattern->name, "Lead Pat");
        EXPECT_EQ (pattern->colorIndex, p.tracks[(size_t) column].colorIndex);
    }
    EXPECT_EQ (p.liveSceneNames.size(), 8u); // rows made up to 8
    EXPECT_EQ (rec.calls, texts ({ "patterns", "tracks", "patterns", "tracks", "patterns", "tracks" }));
    rec.calls.clear();

    // The new-column target appends a track named after it, without a pattern.
    const auto patterns = p.patterns.size();
    drop (synth, geo.sceneHeaderBounds().getCentre());
    auto q = engine.copyProject();
    ASSERT_EQ (q.tracks.size(), 4u);
    EXPECT_EQ (q.tracks[3].name, "Lead");
    EXPECT_EQ (q.tracks[3].colorIndex, 3);
    EXPECT_EQ (q.patterns.size(), patterns);
    EXPECT_EQ (q.liveSceneSlots[0].size(), 4u);
    // The new track is selected before the tracks report goes out, and without a new pattern there
    // is no patterns report.
    EXPECT_EQ (rec.calls, texts ({ "track 3", "tracks" }));
    EXPECT_EQ (view->getSelectedTrack(), 3);

    // A plug-in that fails to load adds nothing and says why.
    rec.calls.clear();
    drop (pluginInstrumentDragDescription ("Missing", "/nowhere/Missing.vst3"), bodyOf (2, 1));
    ASSERT_EQ (rec.alerts.size(), 1u);
    EXPECT_EQ (rec.alerts[0].first, "VST3 Load Error");
    EXPECT_TRUE (rec.alerts[0].second.isNotEmpty());
    EXPECT_TRUE (rec.calls.isEmpty());
    EXPECT_EQ (engine.copyProject().patterns.size(), patterns);
}

TEST_F (LiveViewTest, TheCellMenuAndDoubleClickMakeCloneAndClearPatterns)
{
    load (song.project);
    press (bodyOf (0, 0), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (rec.menu.size(), 4u);
    EXPECT_EQ (rec.menu[0].text, "Launch / Cue Pattern");
    EXPECT_EQ (rec.menu[2].text, "Clone Pattern (New Palette Pattern)");
    // Drops what the right-click itself logged, so that only the menu action's reports are
    // compared.
    rec.calls.clear();
    rec.choose (lg::cloneItem);
    const auto clone = cell (0, 0);
    EXPECT_NE (clone, song.four);
    EXPECT_EQ (rec.calls, texts ({ "patterns" }));

    // The menu is opened again before each choice, because its lines depend on the cell: four for
    // a filled one, a single one once it is empty.
    press (bodyOf (0, 0), juce::ModifierKeys::rightButtonModifier);
    rec.choose (lg::clearItem);
    EXPECT_EQ (cell (0, 0), -1);

    press (bodyOf (0, 0), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (rec.menu.size(), 1u);
    EXPECT_EQ (rec.menu[0].text, "Create New 8x8 Pattern Here");
    rec.calls.clear();
    rec.choose (lg::createItem);
    const auto created = cell (0, 0);
    engine.readProject ([&] (const Project& p) {
        ASSERT_NE (p.findPattern (created), nullptr);
        // The name joins the track's name and the scene's number counted from 1; the colour 2 is
        // that of the track Beat.
        EXPECT_EQ (p.findPattern (created)->name, "Beat S1");
        EXPECT_EQ (p.findPattern (created)->colorIndex, 2);
    });
    EXPECT_EQ (rec.calls, texts ({ "patterns", "open " + juce::String (created) + " 0" }));

    // A double-click makes a pattern only in an empty cell and opens it.
    rec.calls.clear();
    view->mouseDoubleClick (event (bodyOf (2, 1), juce::ModifierKeys::leftButtonModifier, 2));
    const auto made = cell (2, 1);
    EXPECT_GE (made, 0);
    // The second double-click finds the cell filled and keeps its pattern, yet sends both reports
    // again. The one off the grid adds none, so the count stays at four.
    view->mouseDoubleClick (event (bodyOf (2, 1), juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (cell (2, 1), made);
    const auto opened = "open " + juce::String (made) + " 1";
    EXPECT_EQ (rec.calls, texts ({ "patterns", opened, "patterns", opened }));
    view->mouseDoubleClick (event ({ 880, 390 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (rec.calls.size(), 4);
}

TEST_F (LiveViewTest, ToolbarAddsTracksUpToTheLimitAndScenes)
{
    load (song.project);
    view->addNewScene();
    auto p = engine.copyProject();
    EXPECT_EQ (p.liveSceneNames.back(), "Scene 9"); // the engine keeps at least 8
    EXPECT_EQ (p.liveSceneSlots.size(), 9u);

    view->addNewTrack();
    p = engine.copyProject();
    EXPECT_EQ (p.tracks.back().name, "Track 4");
    // The new track also widens the scene row added just before, row 8, to four cells.
    EXPECT_EQ (p.liveSceneSlots[8].size(), 4u);
    EXPECT_EQ (rec.calls, texts ({ "track 3", "tracks" }));
    // Fills up to the engine's own limit instead of a number written here. The add after that must
    // leave the project equal and raise the one warning, which also shows that the adds before it
    // raised none.
    while (engine.canAddTrack (0))
        view->addNewTrack();
    p = engine.copyProject();
    view->addNewTrack();
    EXPECT_TRUE (engine.copyProject() == p);
    EXPECT_EQ (rec.alerts.size(), 1u);
}

TEST_F (LiveViewTest, PaintsCellStatesAndBlinksTheCuedOne)
{
    load (song.project);
    press (launchOf (0, 0));
    renderBeats (1.0);
    press (launchOf (1, 2)); // cues Three on Keys
    const auto geo = view->geometry();
    const auto launchPixel = [&] (const juce::Image& image, int row, int column) {
        return image.getPixelAt (geo.cellBounds (row, column).getX() + 6, geo.cellBounds (row, column).getY() + 8);
    };

    const auto first = paint();
    EXPECT_LT (distance (launchPixel (first, 0, 0), skin().accentSuccess), 12);
    EXPECT_LT (distance (launchPixel (first, 1, 2), skin().accentWarning), 12);
    // This many timer steps flip the blink. No audio is rendered meanwhile, so the cue is still
    // waiting and only its colour changes, from the warning colour to the pattern's own, index 1.
    // The playing cell keeps its colour.
    for (int i = 0; i < lg::kBlinkTicks; ++i)
        view->runTimerStep (false);
    const auto second = paint();
    EXPECT_LT (distance (launchPixel (second, 1, 2), skin().trackColour (1)), 12);
    EXPECT_LT (distance (launchPixel (second, 0, 0), skin().accentSuccess), 12);

    // A song without scenes draws its stop row right under the headers.
    engine.stop();
    // Done on the loaded project, as loading would bring the scenes back up to eight.
    engine.mutateProject ([] (Project& p) {
        p.liveSceneNames.clear();
        p.liveSceneSlots.clear();
    });
    const auto image = paint();
    // Asked for afresh, since the geometry kept in geo still has the old scenes. With none, the
    // row starts at 72 + 0 * 44.
    const auto stop = view->geometry().stopButtonBounds (0);
    EXPECT_EQ (stop.getY(), 72);
    EXPECT_LT (distance (image.getPixelAt (stop.getX() + 3, stop.getCentreY()), skin().bgSurface), 6);
    EXPECT_EQ (lg::stopButtonText (engine.liveLaunchState(), 0), "STOP TRACK");
}

TEST (LiveGrid, StepStripsMarkStepsThatStartNotes)
{
    Pattern p;
    // These are 2 beats of 4 steps, with 2 note columns. Step 6 starts at 6 * 115 / 8 = 86.25, so
    // its mark runs from 86 to 100; steps 0 and 1 join as 0 to 28.
    p.reshape (2, 4, 2, 0); // 8 steps over 115 pixels: 14-pixel marks every 14.4
    p.rowAt (0).notes[1].note = 60;
    p.rowAt (1).notes[0].note = 62; // touches the first: one run
    p.rowAt (4).notes[0].note = -2; // a note-off is no mark
    p.rowAt (6).notes[0].note = 0;  // note 0 is a note
    const auto marks = lg::noteStepMarks (p, 115);
    ASSERT_EQ (marks.size(), 2u);
    EXPECT_EQ (marks[0], juce::Range<int> (0, 28));
    EXPECT_EQ (marks[1], juce::Range<int> (86, 100));

    p.reshape (64, 16, 1, 0); // 1024 steps: marks stay 2 pixels wide
    // With 1024 steps over 115 pixels a step is about 0.11 pixels wide. The last note is at step
    // 1022, in pixel 114, where a 2-pixel mark would end at 116, so it has to be cut to stay
    // within the strip.
    for (int s = 0; s < p.rowCount(); ++s)
        p.rowAt (s).notes[0].note = s % 2 == 0 ? 48 : -1;
    const auto dense = lg::noteStepMarks (p, 115);
    ASSERT_FALSE (dense.empty());
    EXPECT_EQ (dense.front().getStart(), 0);
    EXPECT_LE (dense.back().getEnd(), 115);
}

TEST_F (LiveViewTest, AnInstrumentDragLightsItsTargets)
{
    load (song.project);
    const auto geo = view->geometry();
    const auto synth = builtinInstrumentDragDescription (1, 0, "Lead");
    const auto background = [&] (const juce::Image& image, juce::Rectangle<int> r) {
        return image.getPixelAt (r.getX() + 40, r.getBottom() - 4);
    };
    // Painted before the drag starts. The colour expected under a drag is worked out from the same
    // point in this image with a translucent tint over it, so the test does not depend on the
    // skin's background colours.
    const auto idle = paint();

    view->itemDragEnter ({ synth, nullptr, geo.sceneHeaderBounds().getCentre() });
    auto image = paint();
    EXPECT_LT (distance (background (image, geo.sceneHeaderBounds()),
                         background (idle, geo.sceneHeaderBounds()).overlaidWith (skin().accentSuccess.withAlpha (0.28f))),
               12);

    view->itemDragMove ({ synth, nullptr, geo.headerBounds (1).getCentre() });
    image = paint();
    EXPECT_LT (distance (background (image, geo.headerBounds (1)),
                         background (idle, geo.headerBounds (1)).overlaidWith (skin().accentPrimary.withAlpha (0.32f))),
               12);

    view->itemDragMove ({ synth, nullptr, bodyOf (2, 1) });
    image = paint();
    const auto cellPixel = [&] (const juce::Image& i) { return i.getPixelAt (geo.cellBounds (2, 1).getX() + 10, geo.cellBounds (2, 1).getY() + 10); };
    EXPECT_LT (distance (cellPixel (image), cellPixel (idle).overlaidWith (skin().accentSuccess.withAlpha (0.28f))), 12);

    view->itemDragExit ({ synth, nullptr, bodyOf (2, 1) });
    EXPECT_EQ (paint().getPixelAt (geo.cellBounds (2, 1).getX() + 10, geo.cellBounds (2, 1).getY() + 10), cellPixel (idle));
}

// The grid comes from an image with the playing and cued cells drawn over
// it: the blended frame is the one a whole paint draws, a stopped grid asks
// for no repaint, and a playing one only for what runs or blinks.
TEST_F (LiveViewTest, OnlyPlayingAndCuedItemsRepaintOverTheGridImage)
{
    load (song.project);
    std::vector<juce::Rectangle<int>> asked;
    view->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    const auto sameAsWhole = [&] (const char* when) {
        // No timer step runs between the two paints, so the blink is in the same phase and a
        // differing pixel comes from the layer image. The image is switched back on for the steps
        // that follow.
        const auto blended = paint();
        view->setLayerImageEnabled (false);
        const auto whole = paint();
        view->setLayerImageEnabled (true);
        EXPECT_EQ (test::differingPixels (blended, whole), 0) << when;
    };

    paint();
    // Long enough for the blink to flip three times, had anything been cued.
    for (int i = 0; i < 3 * lg::kBlinkTicks; ++i)
        view->runTimerStep (false);
    EXPECT_TRUE (asked.empty());
    sameAsWhole ("stopped");

    press (launchOf (0, 0));
    renderBeats (1.0);
    press (launchOf (1, 2));
    view->runTimerStep (false);
    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked.back(), view->getLocalBounds());
    const auto builds = view->getLayerImageBuildCount();
    sameAsWhole ("one playing, one cued");
    // The changed grid is built once, for the blended paint. The count is still the same after the
    // blinking below, so neither progress and blinking nor switching the image off and on draws
    // the grid again.
    EXPECT_EQ (view->getLayerImageBuildCount(), builds + 1);

    asked.clear();
    // Enough steps for the blink to flip once, with a little audio before each so that the playing
    // cell moves on too. 0.05 beats is 1200 samples, which takes three blocks.
    for (int i = 0; i < lg::kBlinkTicks; ++i)
    {
        renderBeats (0.05);
        view->runTimerStep (false);
    }
    ASSERT_FALSE (asked.empty());
    const auto geo = view->geometry();
    for (const auto& area : asked)
        EXPECT_TRUE (area.getWidth() < view->getWidth() / 2) << area.toString();
    // At least one area has to cover the whole cued cell, or its blink would not reach the screen.
    EXPECT_TRUE (std::any_of (asked.begin(), asked.end(), [&] (const auto& a) { return a.contains (geo.cellBounds (1, 2)); }));
    sameAsWhole ("blinking");
    EXPECT_EQ (view->getLayerImageBuildCount(), builds + 1);
}
