// The arrangement view over the real engine without a device: its toolbar,
// its timer and what it paints, probed in an image.
#include "views/arrangement/ArrangementView.h"

#include "ArrangementSongs.h"
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"
#include "support/ImageCompare.h"

#include <functional>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// How far apart two colours are, by their largest channel difference.
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// `colour` at `alpha` laid over `base`, as painting blends it.
juce::Colour over (juce::Colour base, juce::Colour colour, float alpha)
{
    return base.overlaidWith (colour.withAlpha (alpha));
}
} // namespace

class ArrangementViewTest : public test::TempHomeTest
{
protected:
    void load (const Project& song)
    {
        engine.loadProject (song);
        engine.getClipPool().waitForPendingLoads (20000);
        view = std::make_unique<ArrangementView> (engine, skins);
        view->setSize (1000, 400);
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
            juce::FileOutputStream out (juce::File (dir).getChildFile (juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + juce::String (n++) + ".png"));
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        return image;
    }

    const Skin& skin() const { return skins.getCurrentSkin(); }
    juce::Colour trackColour (int track) const
    {
        return skin().trackColour (view->getRenderCache().trackRows[(size_t) track].colorIndex);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    std::unique_ptr<ArrangementView> view;
};

TEST_F (ArrangementViewTest, AFreshViewShowsTheToolbarDefaultsAndTheFirstClip)
{
    auto song = test::arrangementSong();
    song.clips[0].trackIndex = 2;
    engine.setSelectedTrack (1);
    load (song);

    EXPECT_EQ (view->getQuantizeBox().getText(), "Quantize: 2 Bars (8b)");
    EXPECT_EQ (view->getQuantizeBox().getNumItems(), 9);
    EXPECT_EQ (view->getZoomSlider().getValue(), 24.0);
    EXPECT_EQ (view->getZoomSlider().getMinimum(), 10.0);
    EXPECT_EQ (view->getZoomSlider().getMaximum(), 64.0);
    EXPECT_TRUE (view->getFollowButton().getToggleState());
    EXPECT_EQ (view->getAutoButton().getButtonText(), "+ Auto");
    EXPECT_EQ (view->getHintLabel().getText(),
               "Double-click pattern: Tracker  |  Double-click audio: Sample Editor  |  +A: Automation");
    EXPECT_EQ (view->getFollowButton().getTooltip(),
               juce::String::fromUTF8 ("Follow Playhead \xe2\x80\x94 Auto-scroll Arrangement timeline during playback"));
    EXPECT_EQ (view->getSelectedClip(), song.clips[0].id);
    EXPECT_EQ (view->getSelectedTrack(), 2);
    EXPECT_EQ (engine.getSelectedTrack(), 1); // the constructor leaves the engine's choice alone

    // Layout: the toolbar from the left, the bars along the edges.
    EXPECT_EQ (view->getAddTrackButton().getBounds(), juce::Rectangle<int> (4, 3, 26, 22));
    EXPECT_EQ (view->getQuantizeBox().getBounds(), juce::Rectangle<int> (36, 3, 142, 22));
    EXPECT_EQ (view->getAutoButton().getBounds().getX(), 36 + 142 + 8 + 88 + 6 + 26 + 6);
    EXPECT_EQ (view->getVerticalScrollBar().getBounds(), juce::Rectangle<int> (986, 52, 14, 334));
    EXPECT_EQ (view->getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (186, 386, 800, 14));

    auto empty = test::arrangementSong();
    empty.clips.clear();
    load (empty);
    EXPECT_EQ (view->getSelectedClip(), -1);
    EXPECT_EQ (view->getSelectedTrack(), 0);
}

TEST_F (ArrangementViewTest, ToolbarAndWheelChangeTheGridAndTheZoom)
{
    load (test::arrangementSong());
    view->getQuantizeBox().setSelectedId (7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view->getGridBeats(), 0.25);
    view->getQuantizeBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view->getGridBeats(), 0.0);
    EXPECT_DOUBLE_EQ (view->snapBeat (-2.0), 0.0);

    view->getZoomSlider().setValue (40.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view->getPixelsPerBeat(), 40.0);
    EXPECT_DOUBLE_EQ (view->getHorizontalScrollBar().getCurrentRangeSize(), 800.0 / 40.0);

    const auto wheel = [this] (float dy, juce::ModifierKeys mods) {
        juce::MouseWheelDetails details {};
        details.deltaY = dy;
        const juce::Point<float> p (500, 200);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0, 0, 0, 0, 0, view.get(),
                                  view.get(), juce::Time(), p, juce::Time(), 1, false);
        view->mouseWheelMove (e, details);
    };
    wheel (5.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ (view->getPixelsPerBeat(), 64.0);
    EXPECT_EQ (view->getZoomSlider().getValue(), 64.0);
    wheel (-9.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ (view->getPixelsPerBeat(), 10.0);

    // Rows scroll only as far as one free row below the tracks allows.
    view->setSize (1000, 150);
    wheel (-4.0f, {});
    EXPECT_EQ (view->getScrollY(), 4 * 58 - 84);
}

TEST_F (ArrangementViewTest, SelectionsReachTheOwnerAndTheEngine)
{
    auto song = test::arrangementSong();
    Clip second = song.clips[0];
    second.id = 900;
    second.trackIndex = 2;
    song.clips.push_back (second);
    load (song);

    std::vector<std::pair<int, int>> selected;
    std::vector<std::vector<int>> multi;
    view->onClipSelected = [&] (int clip, int track) { selected.emplace_back (clip, track); };
    view->onClipsSelected = [&] (const std::vector<int>& ids) { multi.push_back (ids); };

    view->applyMultiSelection ({ 900, song.clips[0].id });
    ASSERT_EQ (multi.size(), 1u);
    EXPECT_EQ (multi[0], (std::vector<int> { song.clips[0].id, 900 }));
    EXPECT_TRUE (view->isClipSelected (900));

    view->applyMultiSelection ({ 900 });
    EXPECT_TRUE (view->getMultiSelection().empty());
    ASSERT_EQ (selected.size(), 1u);
    EXPECT_EQ (selected[0], std::make_pair (900, 2));
    EXPECT_FALSE (view->isClipSelected (song.clips[0].id));

    view->setSelectedTrack (-3);
    EXPECT_EQ (view->getSelectedTrack(), -3);
    EXPECT_EQ (engine.getSelectedTrack(), 0);
    view->setSelectedTrack (2);
    EXPECT_EQ (engine.getSelectedTrack(), 2);
}

TEST_F (ArrangementViewTest, TheAutoButtonAddsTheTouchedLaneOrOpensTheMenu)
{
    load (test::arrangementSong());
    int menus = 0, changes = 0;
    std::function<void (int)> chooseFromMenu;
    std::vector<PopupMenuLine> menuLines;
    view->openMenu = [&] (juce::PopupMenu menu, juce::Rectangle<int>, std::function<void (int)> handler) {
        ++menus;
        menuLines = flattenPopupMenu (menu);
        chooseFromMenu = std::move (handler);
    };
    view->onTracksChanged = [&] { ++changes; };

    view->setSelectedTrack (2);
    view->getAutoButton().triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (changes, 0);
    // The menu was for the selected track: its first item adds a lane there.
    ASSERT_FALSE (menuLines.empty());
    chooseFromMenu (menuLines[0].id);
    engine.readProject ([] (const Project& p) { EXPECT_EQ (p.tracks[2].automationLanes.size(), 1u); });
    changes = 0;

    ParamTouch touch;
    touch.track = 0;
    touch.ownerKind = 2;
    touch.ownerIndex = 0;
    touch.paramIndex = 5;
    touch.name = "Cutoff";
    touch.value = 0.3f;
    engine.reportParameterTouch (touch);
    view->runTimerStep (false);
    EXPECT_EQ (view->getAutoButton().getButtonText(), "+ Auto: Cutoff");

    menus = 0;
    view->addLaneForTouchedParameter();
    EXPECT_EQ (menus, 0);
    EXPECT_EQ (changes, 1);
    engine.readProject ([] (const Project& p) {
        ASSERT_EQ (p.tracks[0].automationLanes.size(), 1u);
        EXPECT_EQ (p.tracks[0].automationLanes[0].paramName, "Cutoff");
        EXPECT_EQ (p.tracks[0].automationLanes[0].targetKind, 2);
        EXPECT_TRUE (p.tracks[0].automationLanes[0].expanded);
    });
    view->refreshRenderCacheIfNeeded();
    EXPECT_EQ (view->getRenderCache().trackRows[0].height, 58 + 46);
}

TEST_F (ArrangementViewTest, HeadersShowMuteSoloAndTheGridFollowsTheZoom)
{
    auto song = test::arrangementSong();
    song.tracks[0].muted = true;
    song.tracks[2].solo = true;
    load (song);
    engine.setPositionBeats (30.0); // keep the play head off the probes

    auto image = paint();
    EXPECT_LT (distance (image.getPixelAt (137, 52 + 10), skin().accentDanger), 3);
    EXPECT_LT (distance (image.getPixelAt (137, 52 + 116 + 10), skin().bgDeep), 3);
    EXPECT_LT (distance (image.getPixelAt (161, 52 + 116 + 10), skin().accentWarning), 3);
    EXPECT_LT (distance (image.getPixelAt (161, 52 + 10), skin().bgDeep), 3);

    // Below the tracks (row 4 is even: bgBase). Beat 1 has a line at 18
    // pixels a beat and more, and bar and block lines stay at any zoom.
    const int y = 52 + 3 * 58 + 30;
    const auto empty = skin().bgBase;
    const auto beatLine = over (empty, skin().borderSubtle, 0.28f);
    EXPECT_LT (distance (image.getPixelAt (186 + 24, y), beatLine), 3);
    view->getZoomSlider().setValue (16.0, juce::sendNotificationSync);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (186 + 16, y), empty), 2);
    EXPECT_GT (distance (image.getPixelAt (186 + 64, y), empty), 3);

    // A grid of a sixteenth of a bar draws sub-beat lines from 5 pixels apart.
    view->getQuantizeBox().setSelectedId (7, juce::sendNotificationSync);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (186 + 4, y), empty), 2);
    view->getZoomSlider().setValue (24.0, juce::sendNotificationSync);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (186 + 6, y), over (empty, skin().borderSubtle, 0.16f)), 3);
    EXPECT_LT (distance (image.getPixelAt (186 + 9, y), empty), 2);

    // The loop end flag at beat 16 and the play head.
    EXPECT_LT (distance (image.getPixelAt (186 + 16 * 24 - 4, 30), skin().accentPrimary), 3);
    engine.setPositionBeats (3.0);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (186 + 3 * 24, 30), skin().playhead), 3);
}

TEST_F (ArrangementViewTest, NotePreviewsRepeatOverTheClipAndStopAtItsEnd)
{
    load (test::arrangementSong()); // "Hook": 4 beats, notes at beats 0 and 2, clip 10 beats
    engine.setPositionBeats (30.0);
    view->setSelectedClip (-1);
    const auto image = paint();

    // x0 187, width 238: 23.2 pixels a beat from x 190; pitch 1 draws at y 56 + 23.
    const auto dotX = [] (double beat) { return (int) (190 + beat * 23.2) + 2; };
    const auto dot = trackColour (0).brighter (0.25f);
    for (double beat : { 0.0, 2.0, 4.0, 6.0, 8.0 })
        EXPECT_LT (distance (image.getPixelAt (dotX (beat), 80), over (image.getPixelAt (dotX (beat) - 8, 80), dot, 0.85f)), 4)
            << beat;
    EXPECT_EQ (image.getPixelAt (dotX (10.0) - 1, 80), image.getPixelAt (dotX (9.0), 80)); // cut at the clip's end
}

TEST_F (ArrangementViewTest, FrozenClipsWearABadgeWhenTheLabelHasRoom)
{
    auto song = test::arrangementSong();
    auto& hook = song.patterns[0];
    hook.frozen = true;
    hook.freezeFile = "/tmp/none.wav";
    hook.freezePassSamples = 44100;
    Clip narrow = song.clips[0];
    narrow.id = 800;
    narrow.startBeat = 12.0;
    narrow.lengthBeats = 3.5; // 84 pixels: drawn 82 wide, label room 70
    song.clips.push_back (narrow);
    load (song);
    engine.setPositionBeats (30.0);
    const auto image = paint();

    const juce::Colour badge (0xff8fd3ff);
    // The wide clip: badge at the right of its title band (x0 187, w 238).
    EXPECT_LT (distance (image.getPixelAt (187 + 238 - 8, 56 + 4), over (juce::Colours::black, badge, 0.9f)), 40);
    EXPECT_GT (distance (image.getPixelAt (187 + 238 - 8, 56 + 4), trackColour (0)), 40);
    // The narrow one shows its title band instead.
    const auto x0 = 186 + 12 * 24 + 1;
    EXPECT_GT (distance (image.getPixelAt (x0 + 82 - 8, 56 + 4), badge), 60);
}

TEST_F (ArrangementViewTest, DropHintsPaintInTheirColours)
{
    load (test::arrangementSong());
    engine.setPositionBeats (30.0);
    ArrangementView::DropHint hint;
    hint.active = true;
    hint.track = 1; // the audio track
    hint.beat = 20.0;
    view->setDropHint (hint);
    auto image = paint();
    const juce::Point<int> inside (186 + 20 * 24 + 30, 52 + 58 + 4 + 40);
    const auto band = skin().bgDeep.withAlpha (0.55f);
    const auto background = skin().bgBase.overlaidWith (band);
    EXPECT_LT (distance (image.getPixelAt (inside.x, inside.y), over (background, skin().accentDanger, 0.26f)), 6);

    hint.isFile = true;
    view->setDropHint (hint);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (inside.x, inside.y), over (background, skin().accentSecondary, 0.26f)), 6);

    // Over the header column nothing shows in the timeline.
    hint.onHeader = true;
    view->setDropHint (hint);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (inside.x, inside.y), background), 3);
}

TEST_F (ArrangementViewTest, WaveformsAppearOnceTheirAudioIsDecoded)
{
    const auto wav = scratch().getChildFile ("late.wav");
    auto song = test::arrangementSong();
    song.audioClips.push_back (test::wholeFileClip (700, 1, wav, 2.0, 4.0)); // beats 4 .. 8, x 282 .. 378
    load (song); // the file does not exist yet
    engine.setPositionBeats (30.0);

    // The waveform's middle row, y 52 + 58 + 4 + 20 + 14.
    const int yc = 148;
    const auto column = 300;
    const auto waveColour = trackColour (1).brighter (0.35f);
    auto image = paint();
    EXPECT_GT (distance (image.getPixelAt (column, yc - 8), waveColour), 40);

    test::writeSineWav (wav, 2.0, 0.9f);
    engine.getClipPool().getOrLoad (wav.getFullPathName());
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (20000));
    EXPECT_EQ (view->getReadyAssetCount(), 0);
    view->runTimerStep (false);
    EXPECT_EQ (view->getReadyAssetCount(), 1);

    image = paint();
    EXPECT_LT (distance (image.getPixelAt (column, yc - 8), waveColour), 30);
    EXPECT_LT (distance (image.getPixelAt (column, yc + 8), waveColour), 30);

    // At -100 dB the outline lies flat.
    engine.mutateProject ([] (Project& p) { p.audioClips[0].gainDb = -100.0f; });
    image = paint();
    EXPECT_GT (distance (image.getPixelAt (column, yc - 8), waveColour), 40);

    // Scrolled half off the left edge, the visible half still shows.
    engine.mutateProject ([] (Project& p) { p.audioClips[0].gainDb = 0.0f; });
    view->setScrollBeats (6.0);
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (190, yc - 8), waveColour), 30);
}

TEST_F (ArrangementViewTest, ALoopedClipShowsItsSeams)
{
    const auto wav = test::writeSineWav (scratch().getChildFile ("loop.wav"), 1.0, 0.5f);
    auto song = test::arrangementSong();
    auto clip = test::wholeFileClip (701, 1, wav, 1.0, 0.0); // 2 beats natural
    clip.loopEnabled = true;
    clip.lengthBeats = 6.0; // three times round: seams at beats 2 and 4
    song.audioClips.push_back (clip);
    load (song);
    engine.setPositionBeats (30.0);
    view->runTimerStep (false);
    const auto image = paint();

    const int seamY = 52 + 58 + 4 + 20 + 14;
    for (int beat : { 2, 4 })
        EXPECT_LT (distance (image.getPixelAt (186 + beat * 24, seamY), skin().accentWarning), 40) << beat;
    EXPECT_GT (distance (image.getPixelAt (186 + 3 * 24, seamY), skin().accentWarning), 40);
}

TEST_F (ArrangementViewTest, AdditiveLaneWithoutPointsShowsItsZeroLine)
{
    auto song = test::arrangementSong();
    AutomationLane lane;
    lane.id = 600;
    lane.paramName = "Track Volume";
    lane.blendMode = 1;
    lane.expanded = true;
    song.tracks[0].automationLanes.push_back (lane);
    load (song);
    engine.setPositionBeats (30.0);
    auto image = paint();

    const int h = 52 + 58; // the lane under track 0
    const auto body = skin().bgBase.overlaidWith (skin().bgDeep.withAlpha (0.75f));
    EXPECT_LT (distance (image.getPixelAt (600, h + 10), body), 3);
    EXPECT_LT (distance (image.getPixelAt (600, h + 23), over (body, skin().borderStrong, 0.65f)), 3);
    EXPECT_LT (distance (image.getPixelAt (4, h + 30), skin().bgDeep), 3);

    // With points the curve is drawn in the track colour: value 1 at y h + 5.
    engine.mutateProject ([] (Project& p) {
        p.tracks[0].automationLanes[0].blendMode = 0;
        p.tracks[0].automationLanes[0].points = { { 0.0, 1.0f, 0.0f }, { 40.0, 1.0f, 0.0f } };
    });
    image = paint();
    EXPECT_LT (distance (image.getPixelAt (600, h + 5), trackColour (0)), 30);
    EXPECT_EQ (view->getRenderCache().trackRows[1].y, 58 + 46);
}

TEST_F (ArrangementViewTest, FollowScrollsWhilePlayingAndWhenStopped)
{
    load (test::arrangementSong());
    view->getZoomSlider().setValue (20.0, juce::sendNotificationSync); // 40 beats visible

    engine.setPositionBeats (100.0);
    view->runTimerStep (false);
    EXPECT_DOUBLE_EQ (view->getScrollBeats(), 96.0);

    view->setScrollBeats (0.0);
    engine.setPositionBeats (25.0);
    engine.setPlaying (true);
    paint();
    engine.setPlaying (false);
    EXPECT_NEAR (view->getScrollBeats(), 5.0, 0.1);

    // Without Follow the view stays where it is.
    view->getFollowButton().setToggleState (false, juce::dontSendNotification);
    view->setScrollBeats (0.0);
    engine.setPositionBeats (200.0);
    view->runTimerStep (false);
    EXPECT_DOUBLE_EQ (view->getScrollBeats(), 0.0);
}

// Following the play head moves the stored image by whole pixels and draws
// only what came into view: each frame is the one a whole paint draws.
TEST_F (ArrangementViewTest, FollowingThePlayHeadMovesTheImageAndEachFrameIsAWholePaint)
{
    auto song = test::arrangementSong();
    for (const auto start : { 12.0, 22.0, 35.0, 47.0 })
    {
        auto clip = song.clips.front();
        clip.id = song.takeNextId();
        clip.startBeat = start;
        song.clips.push_back (clip);
    }
    load (song);
    // While playing the engine moves the shown position on by the clock, up
    // to a twentieth of a second (a tenth of a beat here) past the last one
    // it published; each frame is looked at once it stands there.
    const auto at = [this] (double beat) {
        engine.setPositionBeats (beat);
        return test::waitUntil ([&] { return engine.displayPositionBeats() >= beat + 0.1 - 1.0e-9; });
    };
    engine.setPlaying (true);
    ASSERT_TRUE (at (30.0));
    paint();
    const auto builds = view->getLayerImageBuildCount();
    for (const auto beat : { 30.1, 30.35, 30.6, 31.0, 33.7, 40.0 })
    {
        ASSERT_TRUE (at (beat));
        const auto blended = paint();
        view->setLayerImageEnabled (false);
        const auto whole = paint();
        view->setLayerImageEnabled (true);
        EXPECT_EQ (test::differingPixels (blended, whole, 2), 0) << "at beat " << beat;
    }
    engine.setPlaying (false);
    EXPECT_EQ (view->getLayerImageBuildCount(), builds) << "no frame was drawn whole into the image";
    EXPECT_GE (view->getLayerImageShiftCount(), 5);
}

TEST_F (ArrangementViewTest, TheCacheFollowsTheEditCounter)
{
    load (test::arrangementSong());
    view->refreshRenderCacheIfNeeded();
    const auto before = view->getRenderCache().editCounter;
    EXPECT_EQ (before, engine.getEditGeneration());
    EXPECT_EQ (view->getRenderCache().trackRows[0].name, "Beat");

    engine.mutateProject ([] (Project& p) { p.tracks[0].name = "Drums"; });
    EXPECT_EQ (view->getRenderCache().trackRows[0].name, "Beat"); // painting reads the cache
    paint();
    EXPECT_EQ (view->getRenderCache().trackRows[0].name, "Drums");
    EXPECT_GT (view->getRenderCache().editCounter, before);

    // Hit tests read the song itself, so a gesture right after an edit sees it.
    engine.mutateProject ([] (Project& p) { p.clips[0].startBeat = 20.0; });
    bool right = false;
    EXPECT_EQ (view->clipAtPoint ({ 186 + 21 * 24, 80 }, right), engine.copyProject().clips[0].id);
}

// The still layers come from an image: at rest the timer asks for nothing,
// an edit from elsewhere repaints and rebuilds it, and the blended frame is
// the one a whole paint draws.
TEST_F (ArrangementViewTest, AtRestNothingRepaintsAndTheLayerImageFollowsEdits)
{
    load (test::arrangementSong());
    engine.setPositionBeats (3.0);
    std::vector<juce::Rectangle<int>> asked;
    view->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    view->runTimerStep (false); // the moved position
    paint();
    asked.clear();

    const auto builds = view->getLayerImageBuildCount();
    for (int i = 0; i < 45; ++i)
        view->runTimerStep (false);
    EXPECT_TRUE (asked.empty());
    paint();
    EXPECT_EQ (view->getLayerImageBuildCount(), builds);

    const auto sameAsWhole = [&] (const char* when) {
        const auto blended = paint();
        view->setLayerImageEnabled (false);
        const auto whole = paint();
        view->setLayerImageEnabled (true);
        EXPECT_EQ (test::differingPixels (blended, whole), 0) << when;
    };
    sameAsWhole ("at rest");

    engine.mutateProject ([] (Project& p) {
        p.tracks[0].muted = true;
        p.clips[0].startBeat = 12.0;
    });
    view->runTimerStep (false);
    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked.back(), view->getLocalBounds());
    const auto image = paint();
    EXPECT_EQ (view->getLayerImageBuildCount(), builds + 1);
    // The M button lit up in the image.
    EXPECT_LT (distance (image.getPixelAt (136, view->geometry().rowTop (0) + 10), skin().accentDanger), 12);
    sameAsWhole ("after an edit");

    view->setScrollBeats (2.0);
    view->setSelectedTrack (1);
    sameAsWhole ("scrolled, another track selected");
    // Only the timeline is drawn again when nothing but the scroll moved.
    view->setScrollBeats (5.5);
    sameAsWhole ("scrolled");
}

// Clips are stamped from images kept between frames: after each change the
// view paints what a view that never painted before paints.
TEST_F (ArrangementViewTest, StampedClipsFollowEveryChangeOfTheirLook)
{
    load (test::arrangementSong());
    const auto fresh = [this] {
        ArrangementView other (engine, skins);
        other.setSize (view->getWidth(), view->getHeight());
        other.getZoomSlider().setValue (view->getZoomSlider().getValue(), juce::sendNotificationSync);
        other.setScrollBeats (view->getScrollBeats());
        other.setSelectedClip (view->getSelectedClip());
        juce::Image image (juce::Image::ARGB, other.getWidth(), other.getHeight(), true);
        juce::Graphics g (image);
        other.paintEntireComponent (g, true);
        return image;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "a label", [this] { engine.mutateProject ([] (Project& p) { p.clips.front().label = "Renamed"; }); } },
        { "a clip moved by part of a beat", [this] { engine.mutateProject ([] (Project& p) { p.clips.front().startBeat += 0.37; }); } },
        { "a note", [this] { engine.mutateProject ([] (Project& p) { p.patterns.front().rowAt (1).notes[0].note = 70; }); } },
        { "the selection", [this] { view->setSelectedClip (view->getRenderCache().clipRows.front().id); } },
        { "the zoom", [this] { view->getZoomSlider().setValue (37.0, juce::sendNotificationSync); } },
        { "the scroll", [this] { view->setScrollBeats (1.25); } },
        { "the skin", [this] { skins.setCurrentSkin (5); } },
        { "a track colour", [this] { engine.mutateProject ([] (Project& p) { p.tracks.front().colorIndex += 3; }); } },
    };
    paint();
    for (const auto& [what, change] : changes)
    {
        change();
        const auto shown = paint();
        EXPECT_EQ (test::differingPixels (shown, fresh()), 0) << "after " << what;
    }
}
