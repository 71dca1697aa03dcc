// Mouse gestures and keys of the arrangement, sent as synthetic events to the
// view over the real engine without a device.
#include "views/arrangement/ArrangementView.h"

#include "ArrangementSongs.h"
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// At the view's default zoom and scroll: 24 pixels a beat from x 186, rows
// 58 high from y 52 (track 0 52..109, track 1 110..167, track 2 168..225).
float xAt (double beat)
{
    // Beat 4 is at x 282 and beat 10 at 426. An x below 186 falls on the track headers, which some
    // tests press on purpose.
    return (float) (186.0 + beat * 24.0);
}

constexpr auto kLeft = juce::ModifierKeys::leftButtonModifier;
constexpr auto kRight = juce::ModifierKeys::rightButtonModifier;
constexpr auto kShift = juce::ModifierKeys::shiftModifier;
constexpr auto kCtrl = juce::ModifierKeys::ctrlModifier;
constexpr auto kAlt = juce::ModifierKeys::altModifier;

// Builds a clip whose source holds exactly its length in beats at its own tempo: 4 beats at 48000
// Hz and 120 BPM are 4 * 48000 * 60 / 120 = 96000 samples. The path names no real file, so the
// tests using it rest on these fields and not on audio data.
AudioClip handMadeAudioClip (int id, int track, double start, double length, double rate, double bpm)
{
    AudioClip clip;
    clip.id = id;
    clip.trackIndex = track;
    clip.label = "Take";
    clip.filePath = "/nonexistent/take.wav";
    clip.sourceSampleRate = rate;
    clip.sourceBPM = bpm;
    clip.sourceTotalSamples = (int64_t) std::llround (length * rate * 60.0 / bpm);
    clip.sourceEndSample = clip.sourceTotalSamples;
    clip.startBeat = start;
    clip.lengthBeats = length;
    return clip;
}
} // namespace

// Holds an offline engine and a view on it. Tests send mouse events straight to the view's
// handlers, then compare a fresh copy of the project from song() with the expected edit. The
// view's callbacks are logged in calls and warnings.
class ArrangementEditingTest : public test::TempHomeTest
{
protected:
    // Can be called again within a test: it loads the song into the same engine and replaces the
    // view, but leaves calls and warnings as they are. The quantize id picks the snapping grid;
    // the tests rely on 3 for 4 beats and 5 for 1 beat.
    void load (const Project& song, int quantizeId = 1)
    {
        engine.loadProject (song);
        view = std::make_unique<ArrangementView> (engine, skins);
        view->setSize (1000, 400);
        // The synchronous notification makes the grid change take effect before the first gesture,
        // with no message loop running.
        view->getQuantizeBox().setSelectedId (quantizeId, juce::sendNotificationSync);
        view->onClipSelected = [this] (int id, int track) { calls.push_back ("clip " + juce::String (id) + " " + juce::String (track)); };
        view->onEditClipInTracker = [this] (int id, int track) { calls.push_back ("edit " + juce::String (id) + " " + juce::String (track)); };
        view->onPatternsChanged = [this] { calls.push_back ("patterns"); };
        view->showWarning = [this] (const juce::String& title, const juce::String& text) { warnings.push_back (title + ": " + text); };
    }

    // Both positions are in the view's coordinates, since the view is passed as event component
    // and as originator. The last argument says whether the mouse was dragged; it is derived from
    // the two points, so an event back at the press point counts as not dragged.
    juce::MouseEvent event (juce::Point<float> at, juce::Point<float> pressedAt, int mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(),
                                 now, pressedAt, now, clicks, at != pressedAt);
    }

    // A press, drags through the points and a release.
    void gesture (juce::Point<float> from, std::initializer_list<juce::Point<float>> through, int mods = kLeft)
    {
        // The press point goes along with each later event, so the view can measure the whole
        // distance from it. With no points in between, the release lands on the press and the
        // gesture is a click.
        view->mouseDown (event (from, from, mods));
        auto last = from;
        for (auto p : through)
        {
            view->mouseDrag (event (p, from, mods));
            last = p;
        }
        // The release clears the button bits but keeps Shift, Ctrl and Alt as they were during the
        // drag.
        view->mouseUp (event (last, from, mods & ~(kLeft | kRight)));
    }

    void click (juce::Point<float> at, int mods = kLeft) { gesture (at, {}, mods); }

    // Copies the project inside the reader callback, so the result stays as it was when the
    // engine's project changes later. Call it again after each edit.
    Project song() const
    {
        Project p;
        engine.readProject ([&] (const Project& project) { p = project; });
        return p;
    }

    // Returns a copy, so it can be given the temporary from song(). A missing clip throws and
    // fails the test at once.
    AudioClip audio (const Project& p, int id) const
    {
        for (const auto& c : p.audioClips)
            if (c.id == id)
                return c;
        throw std::runtime_error ("no audio clip");
    }

    // The pointer leads into the project passed in. With clip (song(), id) it is valid only until
    // the end of that full expression; keep the project in a variable to use it longer. Null means
    // the clip is gone, which the deletion checks use.
    const Clip* clip (const Project& p, int id) const
    {
        for (const auto& c : p.clips)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    // Declared first so that JUCE is up before the other members are built and goes down after
    // them. The view comes after the engine and skins it refers to, so it is destroyed before
    // them.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<ArrangementView> view;
    std::vector<juce::String> calls, warnings;
};

// Audio clip on track 1 (top 114, bottom 164, middle 139) from beat 4 to 8.
TEST_F (ArrangementEditingTest, AudioClipEdgesTrimResizeAndStretchWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        double rate, bpm;
        // The press height chooses the edit at the left edge: y 120, above the clip's middle,
        // trims into the source, while y 150, below it, moves the start and leaves the source
        // start alone.
        juce::Point<float> press;
        float toX;
        int mods, quantizeId;
        int64_t startSample;
        // The expected values after the release. A stretch keeps the samples and changes the
        // source tempo: 4 beats at 100 BPM drawn out to 8 give 100 * 4 / 8 = 50, and squeezed into
        // 1 give 400. It also turns on syncing to the project tempo.
        double start, length, sourceBpm;
        bool sync;
    };
    const auto left = xAt (4.0), right = xAt (8.0);
    const Case cases[] {
        // 24000 samples a beat: the trim stops 1/16 beat (1500 samples) before the end.
        { "trim start, 1/16 beat left", 48000.0, 120.0, { left + 2, 120 }, xAt (30), kLeft, 1, 96000 - 1500, 4.0 + 94500.0 / 24000.0,
          1.0 / 16.0, 120.0, false },
        // 4000 samples a beat: 1/16 beat is 250 samples, so 256 stay.
        { "trim start, 256 samples left", 8000.0, 120.0, { left + 2, 120 }, xAt (30), kLeft, 1, 16000 - 256,
          4.0 + 15744.0 / 4000.0, 4.0 - 15744.0 / 4000.0, 120.0, false },
        { "stretch to 8 beats", 48000.0, 100.0, { right - 2, 150 }, xAt (12) - 2, kLeft | kAlt, 5, 0, 4.0, 8.0, 50.0, true },
        { "stretch to 1 beat", 48000.0, 100.0, { right - 2, 150 }, xAt (5) - 2, kLeft | kAlt, 5, 0, 4.0, 1.0, 400.0, true },
        // Without Alt the clip cannot grow past its audio: 4 beats of 100 BPM last 4.8 at the song's 120.
        { "resize end past the audio", 48000.0, 100.0, { right - 2, 150 }, xAt (20), kLeft, 5, 0, 4.0, 4.8, 100.0, false },
        { "resize start", 48000.0, 120.0, { left + 2, 150 }, xAt (6) + 2, kLeft, 5, 0, 6.0, 2.0, 120.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = test::arrangementSong();
        s.audioClips.push_back (handMadeAudioClip (900, 1, 4.0, 4.0, c.rate, c.bpm));
        load (s, c.quantizeId);
        // Drags through the halfway point first, so a view that added up its steps instead of
        // working from the press would miss the expected values.
        gesture (c.press, { { (c.press.x + c.toX) / 2, c.press.y }, { c.toX, c.press.y } }, c.mods);

        const auto a = audio (song(), 900);
        EXPECT_EQ (a.sourceStartSample, c.startSample);
        EXPECT_NEAR (a.startBeat, c.start, 1e-9);
        EXPECT_NEAR (a.sourceBPM, c.sourceBpm, 1e-9);
        EXPECT_EQ (a.syncToProjectBPM, c.sync);
        EXPECT_NEAR (a.lengthBeats, c.length, 1e-6);
        EXPECT_EQ (view->getDragMode(), ArrangementView::DragMode::None);
    }
}

// The clip spans beats 4 to 8 with a fade-out of 1 beat, which leaves at most 4 - 1 = 3 beats for
// the fade-in. The drag to beat 7.9 asks for more and is held at 3.
TEST_F (ArrangementEditingTest, FadesNeverCrossAndTheGainLineRidesAtPointFourFiveDbAPixel)
{
    auto s = test::arrangementSong();
    auto a = handMadeAudioClip (900, 1, 4.0, 4.0, 48000.0, 120.0);
    a.fadeOutBeats = 1.0;
    s.audioClips.push_back (a);
    load (s);

    // The fade-in handle sits 10 pixels into a clip without a fade-in.
    gesture ({ xAt (4) + 10, 134 }, { { xAt (7.9), 134 } });
    EXPECT_NEAR (audio (song(), 900).fadeInBeats, 3.0, 1e-9);

    // Takes the fade-in away again, so that beat 6, where the gain line is grabbed next, lies
    // outside both fades.
    engine.mutateProject ([] (Project& p) { p.audioClips[0].fadeInBeats = 0.0; });
    const auto gainY = 143.0f; // the 0 dB line of this band
    const auto x = xAt (6);
    // Upwards is louder: 20 pixels * 0.45 dB = 9 dB.
    gesture ({ x, gainY }, { { x, gainY - 20 } });
    EXPECT_NEAR (audio (song(), 900).gainDb, 9.0, 1e-4);
    // The line itself moves less than the pointer: at +9 dB it is 7 pixels above the 0 dB line, so
    // the second grab is at 136 and not at 123. Another 40 pixels would add 18 dB and reach 27,
    // but the gain stops at 12.
    gesture ({ x, 136.0f }, { { x, 136.0f - 40 } }); // the +9 dB line, 40 more up
    EXPECT_NEAR (audio (song(), 900).gainDb, 12.0, 1e-4);
}

// The grab point stays under the pointer: dropped at beat 9.4 and held 1.5 beats in, the clip
// would start at 7.9, which the 1-beat grid rounds to 8. The track under the pointer is a MIDI
// track, so only the time changes.
TEST_F (ArrangementEditingTest, MovingAnAudioClipFollowsTheGrabAndOnlyChangesToAudioTracks)
{
    auto s = test::arrangementSong();
    s.audioClips.push_back (handMadeAudioClip (900, 1, 4.0, 4.0, 48000.0, 120.0));
    load (s, 5);
    // Grabbed a beat and a half in, dropped over beat 9.4 of the MIDI track.
    gesture ({ xAt (5.5), 150 }, { { xAt (9.4), 200 } });
    const auto moved = audio (song(), 900);
    EXPECT_EQ (moved.startBeat, 8.0);
    EXPECT_EQ (moved.trackIndex, 1);
    EXPECT_EQ (moved.lengthBeats, 4.0);
}

// Two lower limits apply, and the larger wins. Grid id 1 leaves the quarter beat, while id 3 stops
// the clip at its 4-beat step, although both drags go on almost to beat 0.
TEST_F (ArrangementEditingTest, APatternClipNeverGetsShorterThanTheGridOrAQuarterBeat)
{
    for (const auto& [quantizeId, shortest] : { std::pair { 1, 0.25 }, std::pair { 3, 4.0 } })
    {
        load (test::arrangementSong(), quantizeId);
        const auto id = song().clips[0].id;
        gesture ({ xAt (10) - 2, 80 }, { { xAt (5), 80 }, { xAt (0.01), 80 } });
        EXPECT_EQ (clip (song(), id)->lengthBeats, shortest);
    }
    // Each step works from the length at the press, so going back restores it.
    load (test::arrangementSong(), 5);
    const auto id = song().clips[0].id;
    // Takes the end from beat 10 to 13 and back in one gesture, holding the edge 2 pixels inside
    // the clip throughout.
    gesture ({ xAt (10) - 2, 80 }, { { xAt (13) - 2, 80 }, { xAt (10) - 2, 80 } });
    EXPECT_EQ (clip (song(), id)->lengthBeats, 10.0);
}

TEST_F (ArrangementEditingTest, CtrlClicksBuildAMultiSelectionAndAPlainClickOnAMemberSelectsItAlone)
{
    auto s = test::arrangementSong();
    // Two more 4-beat clips at beat 12, one on track 0 and one on track 2, with the audio track
    // between them. Beats 10 to 12 of track 0 stay empty for starting the rubber band.
    for (const auto& [id, track, start] : { std::tuple { 801, 0, 12.0 }, std::tuple { 802, 2, 12.0 } })
    {
        Clip c = s.clips[0];
        c.id = id;
        c.trackIndex = track;
        c.startBeat = start;
        c.lengthBeats = 4.0;
        s.clips.push_back (c);
    }
    load (s);
    const auto first = song().clips[0].id;
    click ({ xAt (2), 80 });
    // Ctrl adds to the clip selected by the plain click before, so the set begins with that one.
    click ({ xAt (13), 80 }, kLeft | kCtrl);
    click ({ xAt (13), 200 }, kLeft | kCtrl);
    EXPECT_EQ (view->getMultiSelection(), (std::set<int> { first, 801, 802 }));

    click ({ xAt (13), 80 }, kLeft | kCtrl);
    EXPECT_EQ (view->getMultiSelection(), (std::set<int> { first, 802 }));

    click ({ xAt (13), 200 }); // a plain click on a member
    EXPECT_TRUE (view->getMultiSelection().empty());
    EXPECT_EQ (view->getSelectedClip(), 802);
    EXPECT_EQ (view->getSelectedTrack(), 2);

    // A set of one selects that clip alone.
    click ({ xAt (13), 80 }, kLeft | kCtrl);
    // The selected clip is 802. The first Ctrl click makes the set 801 and 802, and this one takes
    // 802 out again. The one left, 801, becomes the ordinary selection and the set is empty.
    click ({ xAt (13), 200 }, kLeft | kCtrl);
    EXPECT_TRUE (view->getMultiSelection().empty());
    EXPECT_EQ (view->getSelectedClip(), 801);

    // The rubber band starts after 4 pixels and takes pattern clips it touches.
    gesture ({ xAt (11), 60 }, { { xAt (11) + 3, 60 } });
    EXPECT_TRUE (view->getMultiSelection().empty());
    // The band runs from y 60 to 205 and from beat 11 to 12.5, so it touches the front of both
    // clips without enclosing either.
    gesture ({ xAt (11), 60 }, { { xAt (11) + 3, 60 }, { xAt (12.5), 205 } });
    EXPECT_EQ (view->getMultiSelection(), (std::set<int> { 801, 802 }));

    // Delete only acts on a multi-selection, and takes audio clips too.
    engine.mutateProject ([] (Project& p) { p.audioClips.push_back (handMadeAudioClip (900, 1, 12.0, 4.0, 48000.0, 120.0)); });
    gesture ({ xAt (11), 60 }, { { xAt (14), 205 } });
    // Sets the selection directly, because the band takes pattern clips only and the audio clip
    // has to be in it.
    view->applyMultiSelection ({ 801, 802, 900 });
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    const auto after = song();
    EXPECT_EQ (clip (after, 801), nullptr);
    EXPECT_EQ (clip (after, 802), nullptr);
    EXPECT_TRUE (after.audioClips.empty());
    click ({ xAt (2), 80 });
    // With a single clip selected the key is reported as not handled, and the clip stays.
    EXPECT_FALSE (view->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_NE (clip (song(), first), nullptr);
}

// A real drag needs the operating system's mouse; this checks the threshold
// and that the clip itself stays until the drop.
TEST_F (ArrangementEditingTest, AClipIsDraggedOutOnlyAfterSixPixelsAndStaysUntilTheDrop)
{
    // A drag out of the view needs a DragAndDropContainer among its parents, so the test provides
    // a bare one.
    struct Container : juce::Component, juce::DragAndDropContainer
    {
    } container;
    load (test::arrangementSong());
    container.setSize (1000, 400);
    container.addAndMakeVisible (*view);
    const auto c = song().clips[0];

    const juce::Point<float> from { xAt (2), 80 };
    view->mouseDown (event (from, from, kLeft));
    // Exactly 6 pixels is still below the threshold; the seventh starts the drag.
    view->mouseDrag (event (from + juce::Point<float> (6, 0), from, kLeft));
    EXPECT_FALSE (view->isDraggingOut());
    view->mouseDrag (event (from + juce::Point<float> (7, 0), from, kLeft));
    EXPECT_TRUE (view->isDraggingOut());
    EXPECT_EQ (clip (song(), c.id)->startBeat, c.startBeat);
    view->mouseUp (event (from, from, 0));
    EXPECT_FALSE (view->isDraggingOut());
    // The view belongs to the fixture and outlives this local container, so it is detached before
    // the container goes.
    container.removeChildComponent (view.get());
}

TEST_F (ArrangementEditingTest, RulerDragsScrubAndSetTheLoopWithAMinimumSpan)
{
    load (test::arrangementSong(), 3); // 4-beat grid
    // Beats 20 and 21.9 both snap to 20 on the 4-beat grid. The span would be empty, so the loop
    // stays at 0 to 16.
    gesture ({ xAt (20), 40 }, { { xAt (21.9), 40 } }, kRight);
    auto p = song();
    EXPECT_EQ (p.loopStartBeat, 0.0);
    EXPECT_EQ (p.loopEndBeat, 16.0);

    // Beat 29 snaps to 28, which gives a span of two grid steps. Setting a loop this way also
    // switches it on.
    gesture ({ xAt (20), 40 }, { { xAt (29), 40 } }, kRight);
    p = song();
    EXPECT_EQ (p.loopStartBeat, 20.0);
    EXPECT_EQ (p.loopEndBeat, 28.0);
    EXPECT_TRUE (p.loopEnabled);

    // The end flag stays a grid step past the start.
    gesture ({ xAt (28), 40 }, { { xAt (0), 40 } });
    EXPECT_EQ (song().loopEndBeat, 24.0);

    // A left drag away from the loop flags scrubs the play position, which follows the pointer to
    // 12.25 without snapping to the grid.
    gesture ({ xAt (10.5), 40 }, { { xAt (12.25), 40 } });
    EXPECT_NEAR (engine.songPositionBeats(), 12.25, 1e-6);
}

// One lane with a single point of value 0.5 at beat 4. Values run over 36 pixels, from 1 at y 115
// to 0 at y 151, so that point is drawn at y 133.
TEST_F (ArrangementEditingTest, LanePointsAreAddedMovedSortedAndKeptWhileTheyAreTheOnlyOne)
{
    auto s = test::arrangementSong();
    AutomationLane lane;
    lane.id = 700;
    lane.paramName = "Volume";
    lane.expanded = true;
    lane.points = { { 4.0, 0.5f, 0.0f } };
    s.tracks[0].automationLanes.push_back (lane);
    load (s, 5);
    // The lane sits below track 0's band: top 110, value 1 at y 115, 0 at y 151.
    const auto pointY = 115.0f + 18.0f;
    // A Shift click on the only point must not remove it; a lane keeps at least one.
    click ({ xAt (4), pointY }, kLeft | kShift);
    ASSERT_EQ (song().tracks[0].automationLanes[0].points.size(), 1u);

    // A single gesture adds a point and goes on to move it. Beat 1.2 snaps to 1, which is before
    // the old point at 4, so the points have to be sorted again while the drag still holds the
    // right one.
    gesture ({ xAt (8), 115 }, { { xAt (1.2), 151 } }); // added at beat 8, moved before the first
    auto points = song().tracks[0].automationLanes[0].points;
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0].b, 1.0);
    EXPECT_EQ (points[0].v, 0.0f);
    EXPECT_EQ (points[1].b, 4.0);

    // With two points in the lane a right click may remove one.
    click ({ xAt (4), pointY }, kRight);
    EXPECT_EQ (song().tracks[0].automationLanes[0].points.size(), 1u);

    // Header buttons: blend mode, mute, remove.
    click ({ 110, 130 });
    EXPECT_EQ (song().tracks[0].automationLanes[0].blendMode, 1);
    click ({ 145, 130 });
    EXPECT_TRUE (song().tracks[0].automationLanes[0].muted);
    click ({ 170, 130 });
    EXPECT_TRUE (song().tracks[0].automationLanes.empty());
}

// Beat 13 snaps to 12 on the 4-beat grid, and the new clip is 8 beats long. The same double click
// on the audio track must add neither a clip nor a pattern.
TEST_F (ArrangementEditingTest, ADoubleClickStartsAPatternOnlyOnTracksThatPlayPatterns)
{
    load (test::arrangementSong(), 3);
    const auto before = song();
    view->mouseDoubleClick (event ({ xAt (13), 140 }, { xAt (13), 140 }, kLeft, 2)); // the audio track
    EXPECT_EQ (song().clips.size(), before.clips.size());
    EXPECT_EQ (song().patterns.size(), before.patterns.size());

    view->mouseDoubleClick (event ({ xAt (13), 200 }, { xAt (13), 200 }, kLeft, 2));
    const auto after = song();
    ASSERT_EQ (after.clips.size(), before.clips.size() + 1);
    const auto& made = after.clips.back();
    EXPECT_EQ (made.trackIndex, 2);
    EXPECT_EQ (made.startBeat, 12.0);
    EXPECT_EQ (made.lengthBeats, 8.0);
    EXPECT_EQ (made.label, "Keys Pat 2");
    EXPECT_EQ (view->getSelectedClip(), made.id);
    // The new clip is also handed to the tracker through onEditClipInTracker, as the last callback
    // of the gesture.
    EXPECT_EQ (calls.back(), "edit " + juce::String (made.id) + " 2");
}

TEST_F (ArrangementEditingTest, AClipRemovedDuringADragIsLeftAlone)
{
    auto s = test::arrangementSong();
    s.audioClips.push_back (handMadeAudioClip (900, 1, 4.0, 4.0, 48000.0, 120.0));
    load (s);
    const juce::Point<float> from { xAt (6), 150 };
    view->mouseDown (event (from, from, kLeft));
    // The clip disappears between the press and the first drag, so both the drag and the release
    // meet an id that is no longer in the project. They must neither fail nor bring it back.
    engine.mutateProject ([] (Project& p) { p.audioClips.clear(); });
    view->mouseDrag (event ({ xAt (9), 150 }, from, kLeft));
    view->mouseUp (event ({ xAt (9), 150 }, from, 0));
    EXPECT_TRUE (song().audioClips.empty());
}

// --- drops and new tracks ------------------------------------------------------------------

class ArrangementDropTest : public ArrangementEditingTest
{
protected:
    void drop (const juce::String& description, juce::Point<float> at)
    {
        // Delivers the drop without a running drag, so there is no source component. Positions are
        // rounded to whole pixels: beat 5.4 is x 315.6 and arrives as 316, still on beat 5 after
        // snapping.
        view->itemDropped ({ description, nullptr, at.roundToInt() });
    }

    // The current modifiers are global to the process. A test that sets Shift would otherwise pass
    // it on to the tests after it.
    ~ArrangementDropTest() override { juce::ModifierKeys::currentModifiers = {}; }

    int hookId() const { return song().patterns[0].id; }
};

TEST_F (ArrangementDropTest, APatternPlacesAClipAsLongAsItAndShiftPlacesACopy)
{
    load (test::arrangementSong(), 5);
    drop ("VELMORA_BLOCK:PALETTE:" + juce::String (hookId()), { xAt (5.4), 80 });
    auto p = song();
    ASSERT_EQ (p.clips.size(), 2u);
    EXPECT_EQ (p.clips[1].startBeat, 5.0);
    EXPECT_EQ (p.clips[1].lengthBeats, 4.0);
    EXPECT_EQ (p.clips[1].patternId, hookId());
    EXPECT_EQ (view->getSelectedClip(), p.clips[1].id);

    // The drop details carry no modifiers, so Shift is set globally here. It stays set until the
    // fixture is destroyed, which includes the later drops in this test.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (kShift);
    drop ("VELMORA_BLOCK:PALETTE:" + juce::String (hookId()), { xAt (20), 200 });
    p = song();
    ASSERT_EQ (p.patterns.size(), 2u);
    EXPECT_EQ (p.patterns[1].name, "Hook (Copy)");
    EXPECT_EQ (p.clips.back().patternId, p.patterns[1].id);
    EXPECT_EQ (p.clips.back().trackIndex, 2);
    EXPECT_EQ (calls.back(), "clip " + juce::String (p.clips.back().id) + " 2");

    // Below the last track: a new tracker track takes the clip.
    drop ("VELMORA_BLOCK:PALETTE:" + juce::String (hookId()), { xAt (0), 240 });
    p = song();
    ASSERT_EQ (p.tracks.size(), 4u);
    EXPECT_EQ (p.tracks[3].name, "Track 4");
    EXPECT_EQ (p.clips.back().trackIndex, 3);
    EXPECT_GE (p.liveSceneSlots.size(), 8u);

    // Audio tracks refuse patterns and instruments.
    const auto before = song();
    drop ("VELMORA_BLOCK:PALETTE:" + juce::String (hookId()), { xAt (12), 140 });
    drop (builtinInstrumentDragDescription (1, 0, "Lead"), { xAt (12), 140 });
    EXPECT_EQ (song().clips, before.clips);
    EXPECT_EQ (song().instruments.size(), before.instruments.size());
}

// Two copies of track 0 are added, giving tracks 0 to 4 with the audio track at 1. That leaves
// room to move a group two tracks down.
TEST_F (ArrangementDropTest, AMovedClipLandsWhereItWasGrabbedAndAGroupKeepsItsShape)
{
    auto s = test::arrangementSong();
    for (const auto* name : { "Four", "Five" })
    {
        auto t = s.tracks[0];
        t.id = s.takeNextId();
        t.name = name;
        s.tracks.push_back (t);
    }
    load (s, 5);
    const auto a = song().clips[0].id;
    // Grabbed 2 beats in, dropped over beat 7.4: it starts at 5.
    const juce::Point<float> grab { xAt (2), 80 };
    // The press has to come before the drop: the description carries only the clip and pattern
    // ids, so how far into the clip it was grabbed is known from the press alone.
    view->mouseDown (event (grab, grab, kLeft));
    const auto description = "VELMORA_BLOCK:CLIP:" + juce::String (a) + ":" + juce::String (hookId());
    drop (description, { xAt (7.4), 200 });
    view->mouseUp (event (grab, grab, 0));
    EXPECT_EQ (clip (song(), a)->startBeat, 5.0);
    EXPECT_EQ (clip (song(), a)->trackIndex, 2);

    // Back to beat 0 on track 0, joined by a clip at 12 and one on track 2 at 8.
    engine.mutateProject ([&] (Project& p) {
        p.clips[0].startBeat = 0.0;
        p.clips[0].trackIndex = 0;
        for (const auto& [id, track, start] : { std::tuple { 801, 0, 12.0 }, std::tuple { 802, 2, 8.0 } })
        {
            auto c = p.clips[0];
            c.id = id;
            c.trackIndex = track;
            c.startBeat = start;
            c.lengthBeats = 2.0;
            p.clips.push_back (c);
        }
    });
    view->applyMultiSelection ({ a, 801, 802 });
    const juce::Point<float> press { xAt (1), 80 };
    view->mouseDown (event (press, press, kLeft));
    // Grabbed at beat 1 and dropped at 5, clip a moves 4 beats and two tracks. The others move by
    // the same amounts: 801 from 12 to 16, and 802 from track 2 to 4 and from beat 8 to 12.
    drop (description, { xAt (5), 200 }); // two tracks down, 4 beats later
    view->mouseUp (event (press, press, 0));
    auto p = song();
    EXPECT_EQ (clip (p, a)->trackIndex, 2);
    EXPECT_EQ (clip (p, a)->startBeat, 4.0);
    EXPECT_EQ (clip (p, 801)->trackIndex, 2);
    EXPECT_EQ (clip (p, 801)->startBeat, 16.0);
    EXPECT_EQ (clip (p, 802)->trackIndex, 4);
    EXPECT_EQ (clip (p, 802)->startBeat, 12.0);

    // Dragging the clip of track 4 one track up would put the others on the
    // audio track: they keep their tracks. Nothing moves before beat 0.
    view->applyMultiSelection ({ a, 801, 802 });
    const juce::Point<float> press2 { xAt (12.5), 300 };
    view->mouseDown (event (press2, press2, kLeft));
    // The shift is cut to 4 beats, which brings the earliest clip to 0; all three move by that, so
    // their distances in time stay. Tracks are treated differently: only 802 goes up, from 4 to 3.
    drop ("VELMORA_BLOCK:CLIP:802:" + juce::String (hookId()), { xAt (0), 250 }); // 12 beats earlier; the earliest is at 4
    view->mouseUp (event (press2, press2, 0));
    p = song();
    EXPECT_EQ (clip (p, a)->trackIndex, 2);
    EXPECT_EQ (clip (p, a)->startBeat, 0.0);
    EXPECT_EQ (clip (p, 801)->startBeat, 12.0);
    EXPECT_EQ (clip (p, 802)->trackIndex, 3);
    EXPECT_EQ (clip (p, 802)->startBeat, 8.0);
    EXPECT_EQ (view->getMultiSelection(), (std::set<int> { a, 801, 802 }));
}

// One text file among the audio files does not stop the drop; it is skipped. The three clips
// follow one another in the order given, on one new track, although the pointer is over track 0.
TEST_F (ArrangementDropTest, DroppedFilesLineUpOnOneNewAudioTrack)
{
    load (test::arrangementSong(), 5);
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("arr-drop");
    juce::StringArray files;
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        files.add (test::writeSineWav (dir.getChildFile (name), 1.0, 0.5).getFullPathName());
    files.add (dir.getChildFile ("notes.txt").getFullPathName());
    EXPECT_TRUE (view->isInterestedInFileDrag (files));
    EXPECT_FALSE (view->isInterestedInFileDrag ({ "/tmp/notes.txt" }));

    view->filesDropped (files, (int) xAt (2), 80);
    const auto p = song();
    ASSERT_EQ (p.audioClips.size(), 3u);
    EXPECT_EQ (p.tracks.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (p.audioClips[i].trackIndex, p.audioClips[0].trackIndex);
        if (i > 0)
        {
            EXPECT_NEAR (p.audioClips[i].startBeat, p.audioClips[i - 1].startBeat + p.audioClips[i - 1].lengthBeats, 1e-9);
        }
    }
    EXPECT_TRUE (p.tracks[(size_t) p.audioClips[0].trackIndex].isAudio);
    EXPECT_EQ (view->getSelectedClip(), p.audioClips[2].id);
    dir.deleteRecursively();
}

// Each drop adds one instrument at the end of the list, so with first instruments at the start the
// three get the indices first, first + 1 and first + 2. Where it lands decides what else is made.
TEST_F (ArrangementDropTest, InstrumentsGoAfterTheLastClipOnAHeaderAtThePointerOrOntoANewMidiTrack)
{
    load (test::arrangementSong(), 5);
    const auto first = (int) song().instruments.size();
    const auto lead = builtinInstrumentDragDescription (1, 0, "Lead");
    drop (lead, { 60, 80 }); // header of track 0, whose clip ends at 10
    auto p = song();
    ASSERT_EQ (p.clips.size(), 2u);
    EXPECT_EQ (p.clips[1].startBeat, 10.0);
    EXPECT_EQ (p.clips[1].label, "Lead Pat");
    EXPECT_EQ ((int) p.instruments.size(), first + 1);

    drop (lead, { xAt (6.2), 200 }); // the MIDI track's timeline
    p = song();
    EXPECT_EQ (p.clips.back().startBeat, 6.0);
    EXPECT_EQ (p.tracks[2].midiInstrument, first + 1);

    drop (lead, { 60, 240 }); // below the tracks, over the headers: a track, no clip
    p = song();
    ASSERT_EQ (p.tracks.size(), 4u);
    EXPECT_EQ (p.tracks[3].name, "Lead");
    EXPECT_EQ (p.tracks[3].trackType, TrackType::MidiTrack);
    EXPECT_EQ (p.tracks[3].midiInstrument, first + 2);

    // A plug-in that cannot be loaded ends the drop before anything changes.
    const auto before = song();
    drop (pluginInstrumentDragDescription ("Broken", "/nonexistent/broken.vst3"), { 60, 300 });
    EXPECT_EQ (song().tracks.size(), before.tracks.size());
    EXPECT_EQ (song().instruments.size(), before.instruments.size());
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_TRUE (warnings[0].startsWith ("VST3 Load Error: ")) << warnings[0];
    EXPECT_GT (warnings[0].length(), juce::String ("VST3 Load Error: ").length());
    // p was read before the failed drop. The count is the song's own clip plus those of the first
    // two drops, so the new track came without a clip.
    EXPECT_EQ (p.clips.size(), 3u);
    EXPECT_EQ (view->getSelectedTrack(), 3);
}

// The song starts with 3 tracks, and new names use the position of the new track: "Track 4" and
// "MIDI 6".
TEST_F (ArrangementDropTest, NewTracksOfEachKindAndNoneBeyondTheLimit)
{
    load (test::arrangementSong());
    view->addTrackOfType (ArrangementView::TrackKind::Tracker);
    view->addTrackOfType (ArrangementView::TrackKind::Audio);
    view->addTrackOfType (ArrangementView::TrackKind::Midi);
    auto p = song();
    ASSERT_EQ (p.tracks.size(), 6u);
    EXPECT_EQ (p.tracks[3].name, "Track 4");
    EXPECT_EQ (p.tracks[3].trackType, TrackType::TrackerTrack);
    EXPECT_TRUE (p.tracks[4].isAudio);
    EXPECT_EQ (p.tracks[5].name, "MIDI 6");
    EXPECT_EQ (p.tracks[5].midiInstrument, 0);
    EXPECT_EQ (p.clips.back().trackIndex, 5);
    EXPECT_EQ (p.clips.back().label, "MIDI 6 Pat");
    EXPECT_EQ (view->getSelectedTrack(), 5);

    // Relies on each call adding a track while there are fewer than 32. After that, a call of any
    // of the three kinds leaves the number as it is.
    while (song().tracks.size() < 32)
        view->addTrackOfType (ArrangementView::TrackKind::Tracker);
    const auto full = song();
    for (auto kind : { ArrangementView::TrackKind::Tracker, ArrangementView::TrackKind::Audio, ArrangementView::TrackKind::Midi })
        view->addTrackOfType (kind);
    EXPECT_EQ (song().tracks.size(), full.tracks.size());
}
