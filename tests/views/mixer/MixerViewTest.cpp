/*
 * Checks the mixer view with its channel strips, and the free functions behind its layout, pan,
 * clipping and routing. A test builds the view after the engine has its song, because the strips
 * are made from the project. Control then runs both ways: strip controls write to the engine at
 * once, while changes made in the engine reach the strips only through tick. Tests that edit the
 * project directly therefore call tick before they look at a strip.
 */
#include "MixerTestSupport.h"

#include "views/mixer/ChannelStrip.h"
#include "views/mixer/MixerModel.h"
#include "views/mixer/MixerView.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
class MixerViewTest : public test::MixerTestBase
{
protected:
    void SetUp() override { engine.loadProject (test::mixerSong()); }

    // Called by each test once the project is as it should be. Nobody else owns the view, and
    // strip pointers taken from it are good only while it lives.
    std::unique_ptr<MixerView> makeMixer (int width = 1000, int height = 520)
    {
        auto mixer = std::make_unique<MixerView> (engine, skins);
        mixer->setSize (width, height);
        return mixer;
    }
};
} // namespace

TEST_F (MixerViewTest, StripsSitEvery128PixelsWithTheMasterFixedAtTheRight)
{
    auto mixer = makeMixer();
    // Three tracks and the master, which counts as a strip too.
    ASSERT_EQ (mixer->getStripCount(), 4);
    for (int i = 0; i < 3; ++i)
    {
        const auto* strip = mixer->getStrip (i);
        // A strip is 124 wide with a gap of 4, giving the step of 128. The height comes to 474
        // after the margins, header and scroll bar room are taken off 520.
        EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (128 * i, 0, 124, 520 - 4 - 22 - 4 - 4 - 12));
    }
    const auto* master = mixer->getMasterStrip();
    EXPECT_EQ (master->getParentComponent(), mixer.get()) << "the master does not scroll";
    EXPECT_EQ (master->getRight(), 1000 - 4);
    EXPECT_EQ (master->getWidth(), 132);

    // Track 1 holds the fullest list: two inserts and two sends.
    EXPECT_EQ (mixer->getInsertListHeight(), juce::jmin (mixer::trackListContentHeight (2, 2),
                                                         mixer::trackListAvailableHeight (mixer->getStrip (0)->getHeight())));
    // The height is shared, so Track 3 without any inserts gets a list as tall as that of Track 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (mixer->getStrip (i)->listViewport.getHeight(), mixer->getInsertListHeight());

    // A low panel squeezes every list to what the smallest strip leaves,
    // but never below the room of its "+ Insert" and "+ Send" rows.
    mixer->setSize (1000, 300);
    EXPECT_EQ (mixer->getInsertListHeight(), mixer::trackListContentHeight (0, 0));
}

TEST_F (MixerViewTest, ASongWithoutTracksShowsOnlyTheMaster)
{
    auto song = test::mixerSong();
    song.tracks.clear();
    engine.loadProject (song);
    auto mixer = makeMixer();
    EXPECT_EQ (mixer->getStripCount(), 1);
    // Without track strips there is no list to measure, so the shared height falls to zero.
    EXPECT_EQ (mixer->getInsertListHeight(), 0);
    EXPECT_EQ (mixer->getMasterStrip()->insertRows.size(), 1u);
}

TEST_F (MixerViewTest, TheTickUpdatesStripsInPlaceAndRebuildsWhenTracksComeOrGo)
{
    auto mixer = makeMixer();
    // Kept to compare addresses: the tick must change this very strip and not put a new one in its
    // place.
    auto* first = mixer->getStrip (0);
    engine.mutateProject ([] (Project& p) { p.tracks[0].name = "Kick"; });
    mixer->tick();
    EXPECT_EQ (mixer->getStrip (0), first) << "a rename keeps the strip (and any drag on it)";
    EXPECT_EQ (first->name, "Kick");

    mixer->tick(); // nothing moved: nothing is read
    engine.mutateProject ([] (Project& p) {
        Track extra;
        extra.id = 50;
        extra.name = "New";
        p.tracks.push_back (extra);
    });
    mixer->tick();
    // Four tracks and the master. Strips are fetched again from here on, as a rebuild may replace
    // the old ones. The new one sits at 3 x 128 = 384.
    EXPECT_EQ (mixer->getStripCount(), 5);
    EXPECT_EQ (mixer->getStrip (3)->name, "New");
    EXPECT_EQ (mixer->getStrip (3)->getX(), 384);
}

TEST_F (MixerViewTest, SelectionSurvivesRebuildsAndANewGroupBusIsSelected)
{
    auto mixer = makeMixer();
    // Collects every index the view reports, so both missing and surplus calls show.
    std::vector<int> told;
    mixer->onTrackSelected = [&] (int t) { told.push_back (t); };
    mixer->stripClicked (2, false);
    // Nothing in the project changed; the call forces new strips to see whether the selection is
    // carried over.
    mixer->rebuildStrips();
    EXPECT_TRUE (mixer->getStrip (2)->selected);
    EXPECT_FALSE (mixer->getStrip (0)->selected);

    mixer->setSelectedTrack (-1);
    EXPECT_TRUE (mixer->getMasterStrip()->selected);
    EXPECT_EQ (told, std::vector<int> { 2 }) << "setSelectedTrack tells nobody";

    mixer->addGroupBus();
    // The bus is appended after the three tracks, so it gets index 3. Unlike setSelectedTrack,
    // adding it does tell the listener.
    EXPECT_EQ (mixer->getSelectedTrack(), 3);
    EXPECT_EQ (told.back(), 3);
    const auto* group = mixer->getStrip (3);
    EXPECT_EQ (group->trackType, (int) TrackType::GroupTrack);
    EXPECT_TRUE (group->removeButton.isVisible());
    EXPECT_TRUE (group->selected);
}

TEST_F (MixerViewTest, TheFaderSpansMinus60To12WithMinus6AtHalfTravel)
{
    auto mixer = makeMixer();
    auto& fader = mixer->getStrip (1)->fader;
    // An even scale from -60 to 12 would have -24 in the middle, so the fader must be skewed to
    // give the upper range more travel.
    EXPECT_NEAR (fader.valueToProportionOfLength (-6.0), 0.5, 1.0e-9);
    EXPECT_EQ (fader.getMinimum(), -60.0);
    EXPECT_EQ (fader.getMaximum(), 12.0);
    // A value that does not come from a drag must pass unchanged, without being pulled to a
    // detent.
    EXPECT_DOUBLE_EQ (fader.snapValue (fader.proportionOfLengthToValue (0.4321), juce::Slider::notDragging),
                      fader.proportionOfLengthToValue (0.4321));
    EXPECT_EQ (fader.getDoubleClickReturnValue(), 0.0);
    // The synchronous notification makes the strip write to the engine before the next line reads
    // it.
    fader.setValue (-3.04, juce::sendNotificationSync);
    EXPECT_NEAR (fader.getValue(), -3.0, 1.0e-6) << "0.1 dB steps";
    EXPECT_NEAR (engine.copyProject().tracks[1].gainDb, -3.0f, 1.0e-5f);
    EXPECT_EQ (mixer->getStrip (1)->faderLabel.getText(), "-3.0 dB");

    const auto touch = engine.lastTouchedParameter();
    EXPECT_EQ (touch.track, 1);
    EXPECT_EQ (touch.name, "Track Volume");
    EXPECT_EQ (touch.paramIndex, 0);
    // The reported value is linear in dB and ignores the fader's skew: (-3 + 60) / 72.
    EXPECT_NEAR (touch.value, 57.0f / 72.0f, 1.0e-5f);

    mixer->getMasterStrip()->fader.setValue (-2.0, juce::sendNotificationSync);
    EXPECT_NEAR (engine.copyProject().masterGainDb, -2.0f, 1.0e-5f);
}

TEST_F (MixerViewTest, PanMuteAndSoloWriteTheTrackAndReportTheirTargets)
{
    auto mixer = makeMixer();
    auto* strip = mixer->getStrip (0);
    strip->panSlider.onChange (-0.5f);
    EXPECT_EQ (engine.lastTouchedParameter().name, "Track Pan");
    // Pan from -1 to 1 is reported on a scale from 0 to 1, so -0.5 becomes 0.25.
    EXPECT_NEAR (engine.lastTouchedParameter().value, 0.25f, 1.0e-6f);
    strip->muteButton.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (engine.lastTouchedParameter().name, "Track Mute");
    EXPECT_TRUE (engine.lastTouchedParameter().discrete);
    EXPECT_EQ (engine.lastTouchedParameter().value, 1.0f);
    strip->soloButton.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    const auto track = engine.copyProject().tracks[0];
    EXPECT_FLOAT_EQ (track.pan, -0.5f);
    EXPECT_TRUE (track.muted);
    EXPECT_TRUE (track.solo);
    EXPECT_EQ (engine.lastTouchedParameter().name, "Track Mute") << "solo reports nothing";

    // Positions on the pan slider: the ends, the centre snap.
    EXPECT_EQ (mixer::panForPosition (0.0f, 112), -1.0f);
    EXPECT_EQ (mixer::panForPosition (112.0f, 112), 1.0f);
    // The centre of 112 pixels is 56. One pixel beside it would be a pan of about 0.018, which
    // snaps to 0.
    EXPECT_EQ (mixer::panForPosition (57.0f, 112), 0.0f);
}

TEST_F (MixerViewTest, TheClipMonitorHoldsTheClipUntilAClickOrTheFaderDealsWithIt)
{
    // A peak of exactly 0.99 does not start a hold, and one channel above it is enough.
    EXPECT_FALSE (mixer::startsClipHold (0.99f, 0.5f));
    EXPECT_TRUE (mixer::startsClipHold (0.2f, 0.991f));
    // A peak of 2.0 is 6.02 dB too much. From -1.0 that leads to -7.02, and the result lies a
    // little lower to leave some room. The next case would pass the bottom of the fader and stops
    // at -60.
    EXPECT_FLOAT_EQ (mixer::clipReducedFader (-1.0f, 2.0f), -7.6f);
    EXPECT_FLOAT_EQ (mixer::clipReducedFader (-58.0f, 4.0f), -60.0f);

    auto mixer = makeMixer();
    auto* strip = mixer->getStrip (0);
    strip->applyAutoClipReduction(); // nothing held: only clears
    EXPECT_FALSE (strip->clipMonitor.clipped);

    strip->fader.setValue (-1.0, juce::sendNotificationSync);
    // Sets by hand what a clip would leave behind: the peak and the fader position at which it
    // happened.
    strip->heldPeak = 2.0f;
    strip->faderAtClip = -1.0f;
    strip->clipMonitor.setState (true, mixer::peakDb (2.0f));
    EXPECT_TRUE (strip->clipMonitor.getTooltip().startsWith ("CLIPPED +6.0 dB"));
    strip->applyAutoClipReduction();
    EXPECT_NEAR (strip->fader.getValue(), -7.6, 1.0e-5);
    EXPECT_NEAR (engine.copyProject().tracks[0].gainDb, -7.6f, 1.0e-5f);
    EXPECT_FALSE (strip->clipMonitor.clipped);
    EXPECT_EQ (strip->heldPeak, 0.0f);

    // Pulling the fader down by the overshoot clears it without a click.
    strip->heldPeak = 2.0f;
    strip->faderAtClip = -1.0f;
    strip->clipMonitor.setState (true, 6.0f);
    // The limit is counted from the stored -1.0 and not from where the fader stands now: -1.0 -
    // 6.02 = -7.02. So -6.0 keeps the hold and -7.1 ends it.
    strip->fader.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_TRUE (strip->clipMonitor.clipped) << "not yet below the clip level";
    strip->fader.setValue (-7.1, juce::sendNotificationSync);
    EXPECT_FALSE (strip->clipMonitor.clipped);
}

TEST_F (MixerViewTest, MetersComeFromTheEngineAfterARender)
{
    auto mixer = makeMixer();
    // Only track 0 gets a note, so track 2 stays silent and serves as the counterexample for the
    // spectrum below.
    engine.noteOn (0, 60, 0, 1.0f);
    test::renderPeak (engine, 20);
    mixer->tick();
    const auto* strip = mixer->getStrip (0);
    EXPECT_GT (strip->meter.levels[0], 0.001f);
    EXPECT_TRUE (strip->eqCurve.spectrumValid) << "the mini curve shows the channel's spectrum";
    EXPECT_FALSE (mixer->getStrip (2)->eqCurve.spectrumValid);
}

TEST_F (MixerViewTest, TheRoutingMenuLeavesOutGroupsThatReachTheStrip)
{
    auto song = test::synthSong (5);
    // 0 and 1 are groups; 1 goes to 0; 2 is a group going to 1; 3 a group to the master.
    for (int i : { 0, 1, 2, 3 })
        song.tracks[(size_t) i].trackType = TrackType::GroupTrack;
    song.tracks[1].outputTargetId = song.tracks[0].id;
    song.tracks[2].outputTargetId = song.tracks[1].id;
    // Group 1 feeds 0 directly and group 2 does so through 1, so sending 0 to either would close a
    // loop. Only group 3 is left.
    EXPECT_EQ (mixer::routingCandidates (song, 0), (std::vector<int> { 3 }));
    EXPECT_EQ (mixer::routingCandidates (song, 4), (std::vector<int> { 0, 1, 2, 3 }));

    const auto items = mixer::routingMenuItems (song, 4);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Master Bus");
    EXPECT_TRUE (items[0].ticked);
    // Group items are numbered from 100, after the master entry with id 1. The fourth candidate is
    // therefore 103, and 101 below means the second.
    EXPECT_EQ (items[4].id, 103);
    EXPECT_EQ (items[4].text, "Group: Track 4");

    engine.loadProject (song);
    auto mixer = makeMixer();
    mixer->getStrip (4)->handleRoutingResult (101, mixer::routingCandidates (song, 4));
    // The route is stored as the track's id and not as its index.
    EXPECT_EQ (engine.copyProject().tracks[4].outputTargetId, song.tracks[1].id);
    mixer->tick();
    EXPECT_EQ (mixer->getStrip (4)->outputButton.getButtonText(), "-> Track 2");
    // The master needs no candidate, so an empty list will do. It is stored as -1.
    mixer->getStrip (4)->handleRoutingResult (1, {});
    EXPECT_EQ (engine.copyProject().tracks[4].outputTargetId, -1);
}

TEST_F (MixerViewTest, TheBackgroundFollowsTheSkin)
{
    auto mixer = makeMixer();
    skins.setCurrentSkin (skinIndex ("obsidian_studio"));
    auto image = paintInto (*mixer);
    // This point lies below the strips, five pixels above the lower edge, where only the
    // background shows.
    EXPECT_EQ (image.getPixelAt (500, 515), skins.getCurrentSkin().bgBase);

    skins.setCurrentSkin (skinIndex ("velmora"));
    image = paintInto (*mixer);
    EXPECT_NE (image.getPixelAt (500, 515), skins.getCurrentSkin().bgBase) << "the soft gradient";

    // A selected strip is raised and outlined in its own colour.
    mixer->setSelectedTrack (1);
    image = paintInto (*mixer);
    // The strip's bounds are relative to the scrolled content, which begins at (4, 30) in the
    // mixer. For strip 1 the point read is (192, 230).
    const auto strip = mixer->getStrip (1)->getBoundsInParent().translated (4, 30);
    EXPECT_EQ (image.getPixelAt (strip.getX() + 60, strip.getY() + 200), skins.getCurrentSkin().bgElevated);
}
