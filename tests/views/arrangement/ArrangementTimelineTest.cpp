// The arrangement's geometry, cache and texts as plain functions: what the
// view and the later editing gestures rely on.
#include "views/arrangement/ArrangementTimeline.h"

#include "ArrangementSongs.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Checks the arrangement's layout, hit testing, scrolling, labels and drop hints without a view or
// an engine. Several tests turn a Project into an ArrangementCache with cacheOf, pass it to
// TimelineGeometry or another helper and compare the result with figures worked out by hand; the
// others call plain functions on plain values. The pixel figures share one layout: rows start 52
// below the top and are 58 high, an expanded automation lane adds 46, and at scroll 0 beat b lies
// at x = 186 + b * pixels per beat. A cache shows the song as it was when built, so a changed song
// needs a new one.
ArrangementCache cacheOf (const Project& p)
{
    ArrangementCache cache;
    buildArrangementCache (p, 1, cache);
    return cache;
}
} // namespace

TEST (ArrangementTimeline, RowsPastTheLastTrackAreRowsForNewTracks)
{
    Project empty = test::arrangementSong();
    empty.tracks.clear();
    empty.clips.clear();
    const auto none = cacheOf (empty);
    EXPECT_EQ (none.rowsHeight, 58);
    // With no tracks the cache still has one 58-pixel row. That row and the first one past it both
    // mean index 0, the first track to be created, so index 1 starts only at 116.
    const TimelineGeometry g0 { none };
    for (float contentY : { 0.0f, 57.0f, 58.0f, 115.0f })
        EXPECT_EQ (g0.trackAtY (contentY + 52.0f), 0) << contentY;
    EXPECT_EQ (g0.trackAtY (116.0f + 52.0f), 1);
    // One pixel above the rows belongs to no track.
    EXPECT_EQ (g0.trackAtY (51.0f), -1);

    // Three tracks, the first with two expanded lanes and one folded one.
    auto song = test::arrangementSong();
    AutomationLane lane;
    lane.expanded = true;
    // The folded lane adds no height: 58 + 2 * 46 = 150 for track 0, so the next rows start at 150
    // and 208 and end at 266.
    song.tracks[0].automationLanes = { lane, lane, AutomationLane {} };
    const auto cache = cacheOf (song);
    ASSERT_EQ (cache.trackCount(), 3);
    EXPECT_EQ (cache.trackRows[0].height, 58 + 2 * 46);
    EXPECT_EQ (cache.trackRows[1].y, 150);
    EXPECT_EQ (cache.rowsHeight, 150 + 58 + 58);

    // Scrolled down by 40, so content y turns into view y by taking off 40 and adding the 52 above
    // the rows.
    const TimelineGeometry g { cache, 24.0, 0.0, 40 };
    struct Case
    {
        float contentY;
        int track;
    };
    // A row owns its top pixel but not its bottom one: 207.9 is still track 1 and 208 is track 2.
    // Past 266 the index goes on in steps of 58, so 266 + 116 is two rows beyond index 3, giving
    // 5.
    for (const auto& c : std::vector<Case> { { 0, 0 }, { 149, 0 }, { 150, 1 }, { 207.9f, 1 }, { 208, 2 }, { 265, 2 },
                                             { 266, 3 }, { 266 + 57, 3 }, { 266 + 58, 4 }, { 266 + 116, 5 } })
        EXPECT_EQ (g.trackAtY (c.contentY - 40 + 52), c.track) << c.contentY;

    // A negative index is held at the top. Index 5 lies two new rows past the end: 266 + 2 * 58 =
    // 382. trackY ignores the scroll, while rowTop returns view coordinates.
    EXPECT_EQ (g.trackY (-3), 0);
    EXPECT_EQ (g.trackY (2), 208);
    EXPECT_EQ (g.trackY (5), 2 * 58 + 266);
    EXPECT_EQ (g.rowTop (1), 150 - 40 + 52);
}

TEST (ArrangementTimeline, SnapRoundsHalfAwayFromZeroAndNeverGoesBelowZero)
{
    struct Case
    {
        double beat, grid, expected;
    };
    // The beat is divided by the grid, rounded and multiplied back: 12 / 8 = 1.5 goes to 2, so 16,
    // while 11.9 / 8 stays at 1, so 8. -5 would round to -8 and is raised to 0. A grid of 0 means
    // no snapping, yet the lower limit still holds, so -3 gives 0.
    for (const auto& c : std::vector<Case> { { 11.9, 8, 8 }, { 12, 8, 16 }, { 3.99, 8, 0 }, { -5, 8, 0 }, { -3, 0, 0 },
                                             { 5.3, 0, 5.3 }, { 0.375, 0.25, 0.5 }, { 0.124, 0.25, 0 }, { 6, 4, 8 } })
        EXPECT_DOUBLE_EQ (snapBeat (c.beat, c.grid), c.expected) << c.beat << " on " << c.grid;
}

TEST (ArrangementTimeline, ClipHitsFindTheRightEdgeAndAudioZonesInTheirOrder)
{
    const auto song = test::arrangementSong();
    const auto cache = cacheOf (song);
    const TimelineGeometry g { cache, 24.0, 0.0, 0 };

    // An 8-beat clip at beat 0 spans x 186 .. 378.
    Clip clip;
    clip.id = 7;
    clip.trackIndex = 0;
    clip.lengthBeats = 8.0;
    bool right = false;
    // The clip ends at x 378; its right-edge grip takes in 370 but not 368, which is plain body.
    // Past the end, at 379, the result is -1.
    EXPECT_EQ (g.clipAtPoint ({ clip }, { 370, 60 }, right), 7);
    EXPECT_TRUE (right);
    EXPECT_EQ (g.clipAtPoint ({ clip }, { 368, 60 }, right), 7);
    EXPECT_FALSE (right);
    EXPECT_EQ (g.clipAtPoint ({ clip }, { 379, 60 }, right), -1);
    EXPECT_EQ (g.clipAtPoint ({ clip }, { 200, 55 }, right), -1); // above the band (row top 52 + 4)

    // Audio clip on track 1: top 52 + 58 + 4 = 114, bottom 164, beats 4 .. 12 at x 282 .. 474.
    AudioClip audio;
    audio.id = 9;
    audio.trackIndex = 1;
    audio.startBeat = 4.0;
    audio.lengthBeats = 8.0;
    audio.fadeInBeats = 2.0;  // fade-in handle at x 330
    audio.fadeOutBeats = 1.0; // fade-out handle at x 450
    audio.gainDb = 0.0;       // gain line at 162 - 30 * 24 / 36 = 142
    struct Case
    {
        float x, y;
        AudioHitZone zone;
    };
    // Height splits the edges: at y 120 they trim, at 140 and 160 they resize. The fade-in handle
    // at x 330 catches 334 at y 135 but not at 125, where the body takes over. The gain line at
    // 142 catches y 145, not 150.
    for (const auto& c : std::vector<Case> { { 285, 120, AudioHitZone::TrimStart }, { 290, 140, AudioHitZone::ResizeStart },
                                             { 470, 120, AudioHitZone::TrimEnd }, { 466, 160, AudioHitZone::ResizeEnd },
                                             { 334, 135, AudioHitZone::FadeIn }, { 446, 130, AudioHitZone::FadeOut },
                                             { 400, 145, AudioHitZone::Gain }, { 400, 150, AudioHitZone::Body },
                                             { 334, 125, AudioHitZone::Body } })
    {
        // A fresh zone for each case, so that a result left from the one before can't satisfy the
        // check.
        AudioHitZone zone {};
        EXPECT_EQ (g.audioClipAtPoint ({ audio }, { c.x, c.y }, zone), 9) << c.x << "," << c.y;
        EXPECT_EQ (zone, c.zone) << c.x << "," << c.y;
    }
    AudioHitZone zone {};
    EXPECT_EQ (g.audioClipAtPoint ({ audio }, { 480, 130 }, zone), -1);
    EXPECT_EQ (zone, AudioHitZone::None);

    // Narrower than 16 pixels: the left edge wins over the right edge.
    audio.lengthBeats = 0.5; // x 282 .. 294
    // x 289 is 7 pixels from the left edge and 5 from the right, so both grips cover it. The left
    // one wins although the right is nearer.
    EXPECT_EQ (g.audioClipAtPoint ({ audio }, { 289, 150 }, zone), 9);
    EXPECT_EQ (zone, AudioHitZone::ResizeStart);
}

TEST (ArrangementTimeline, LoopHandlesAreOnlyHitOnTheRulerOfAnOpenLoop)
{
    auto song = test::arrangementSong();
    song.loopStartBeat = 4.0; // x 282
    song.loopEndBeat = 4.5;   // x 294
    auto cache = cacheOf (song);
    const TimelineGeometry g { cache, 24.0, 0.0, 0 };
    // The handles sit at x 282 and 294, so 288 is 6 from both and 290 is closer to the end. 302 is
    // 8 past the end handle and already misses. In height the ruler takes in 40, but not 27 or 52.
    EXPECT_EQ (g.loopHandleAt ({ 284, 40 }), 1);
    EXPECT_EQ (g.loopHandleAt ({ 288, 40 }), 1); // equally near: the start wins
    EXPECT_EQ (g.loopHandleAt ({ 290, 40 }), 2);
    EXPECT_EQ (g.loopHandleAt ({ 302, 40 }), 0);
    EXPECT_EQ (g.loopHandleAt ({ 284, 52 }), 0);
    EXPECT_EQ (g.loopHandleAt ({ 284, 27 }), 0);

    // A loop of zero length has no handles, even right at its start. The cache has to be rebuilt
    // first because it carries the loop range.
    song.loopEndBeat = song.loopStartBeat;
    cache = cacheOf (song);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ ((TimelineGeometry { cache, 24.0, 0.0, 0 }.loopHandleAt ({ 282, 40 })), 0);
}

TEST (ArrangementTimeline, ScrollRangesKeepOneFreeRowAndClampTheScroll)
{
    auto song = test::arrangementSong();
    song.clips[0].startBeat = 100.0; // content ends at 110
    const auto cache = cacheOf (song);

    // 1000 wide at 20 px a beat shows 40 beats; the content end + 32 sets the total.
    auto r = computeScrollRanges (cache, 1000, 400, 20.0, 500.0, 900, 8.0, 0.0);
    EXPECT_DOUBLE_EQ (r.visibleBeats, 40.0);
    // The largest candidate sets the total: scroll plus visible beats, 500 + 40, beats the content
    // end plus 32, which is 142.
    EXPECT_DOUBLE_EQ (r.totalBeats, 540.0); // the scroll itself keeps its room
    EXPECT_DOUBLE_EQ (r.scrollBeats, 500.0);
    EXPECT_EQ (r.visibleHeight, 334);
    // Four rows need 232 pixels, less than the 334 visible, so the content height is raised to 334
    // and the requested scroll of 900 falls back to 0.
    EXPECT_EQ (r.contentHeight, 334); // 3 rows + 1 free row fit
    EXPECT_EQ (r.scrollY, 0);
    EXPECT_DOUBLE_EQ (r.beatStep, 8.0);

    r = computeScrollRanges (cache, 1000, 150, 20.0, 10.0, 900, 0.25, 300.0);
    // Now the play position wins: 300 + 32 = 332 against 142 for the content and 50 for the
    // scroll.
    EXPECT_DOUBLE_EQ (r.totalBeats, 332.0); // the play position + 32
    EXPECT_EQ (r.contentHeight, 3 * 58 + 58);
    // Just 150 - 66 = 84 pixels of rows are visible, so the scroll stops at 232 - 84 = 148.
    EXPECT_EQ (r.scrollY, 3 * 58 + 58 - 84);
    // The step follows the grid, as with 8 above, but doesn't go below one beat: 0.25 becomes 1.
    EXPECT_DOUBLE_EQ (r.beatStep, 1.0);

    // A window too narrow for the timeline still shows one beat.
    EXPECT_DOUBLE_EQ (visibleBeatsFor (50, 64.0), 1.0);
}

TEST (ArrangementTimeline, WheelZoomsWithinItsRangeAndScrollsOtherwise)
{
    struct Case
    {
        float dx, dy;
        bool ctrl, shift;
        double ppb, scroll;
        int scrollY;
    };
    // Each case starts at zoom 24, scroll 10 and scrollY 100. Ctrl adds 12 pixels per beat for
    // each unit, held within 10..64. Shift moves 8 beats a unit, so 0.5 gives 10 - 4 = 6. A
    // sideways dx of -0.5 gives 14 and leaves scrollY alone. Otherwise a unit is 60 pixels: 0.5
    // gives 100 - 30 = 70. Scrolling stops at 0; no far end is passed in, so that limit is left to
    // computeScrollRanges.
    for (const auto& c : std::vector<Case> { { 0, 1, true, false, 36, 10, 100 },
                                             { 0, 10, true, false, 64, 10, 100 },
                                             { 0, -10, true, false, 10, 10, 100 },
                                             { 0, 0.5f, false, true, 24, 6, 100 },
                                             { 0, 5, false, true, 24, 0, 100 },
                                             { -0.5f, 0.2f, false, false, 24, 14, 100 },
                                             { 0, 0.5f, false, false, 24, 10, 70 },
                                             { 0, -0.25f, false, false, 24, 10, 115 },
                                             { 0, 3, false, false, 24, 10, 0 } })
    {
        const auto r = applyWheel (24.0, 10.0, 100, c.dx, c.dy, c.ctrl, c.shift);
        EXPECT_DOUBLE_EQ (r.pixelsPerBeat, c.ppb) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ (r.scrollBeats, c.scroll) << c.dx << "," << c.dy;
        EXPECT_EQ (r.scrollY, c.scrollY) << c.dx << "," << c.dy;
    }
}

TEST (ArrangementTimeline, FollowKeepsThePlayHeadInView)
{
    // 1000 wide at 20 px a beat: 40 beats visible, half of it 20.
    EXPECT_FALSE (followWhilePlaying (15.0, 0.0, 1000, 20.0).has_value());
    EXPECT_DOUBLE_EQ (*followWhilePlaying (21.0, 0.0, 1000, 20.0), 1.0);
    EXPECT_DOUBLE_EQ (*followWhilePlaying (5.0, 8.0, 1000, 20.0), 0.0);

    // While stopped, the scroll changes only once the position is out of view. It then lands 4
    // beats to the left of it: 50 - 4 = 46, and 3 - 4 is raised to 0.
    EXPECT_FALSE (followWhileStopped (39.0, 0.0, 1000, 20.0).has_value());
    EXPECT_DOUBLE_EQ (*followWhileStopped (50.0, 0.0, 1000, 20.0), 46.0);
    EXPECT_DOUBLE_EQ (*followWhileStopped (3.0, 10.0, 1000, 20.0), 0.0);
}

TEST (ArrangementTimeline, MultiSelectionNeedsTwoIds)
{
    // One id counts as an ordinary selection: the set stays empty and 12 replaces the former 5.
    auto r = resolveMultiSelection ({ 12 }, 5);
    EXPECT_TRUE (r.multiSelection.empty());
    EXPECT_TRUE (r.single);
    EXPECT_EQ (r.selectedClipId, 12);

    // 20 is among the ids, so it stays the selected clip. In the next call 5 is not, and gives way
    // to 12. With no ids at all the former selection stays.
    r = resolveMultiSelection ({ 30, 12, 20 }, 20);
    EXPECT_EQ (r.multiSelection, (std::set<int> { 12, 20, 30 }));
    EXPECT_EQ (r.selectedClipId, 20);
    r = resolveMultiSelection ({ 30, 12 }, 5);
    EXPECT_EQ (r.selectedClipId, 12);

    r = resolveMultiSelection ({}, 5);
    EXPECT_FALSE (r.single);
    EXPECT_EQ (r.selectedClipId, 5);
}

TEST (ArrangementTimeline, TheCacheCarriesLabelsPreviewsAndRoutes)
{
    auto song = test::arrangementSong();
    auto* bass = song.addPattern ("Bass", 8, 4, 2, 0);
    for (int i = 0; i < 32; ++i)
        for (auto& cell : bass->rowAt (i).notes)
            cell.note = (int16_t) (i % 3 == 2 ? NoteCell::kNoteOff : 24 + 60 + 12); // above the range: pitch 1
    // The test doesn't write this file, yet the clip row is expected to show as frozen from the
    // pattern's fields.
    bass->frozen = true;
    bass->freezeFile = "/tmp/bass.wav";
    bass->freezePassSamples = 10;
    Clip bassClip;
    bassClip.id = 501;
    bassClip.patternId = bass->id;
    bassClip.lengthBeats = 8.0;
    // Its pattern id matches nothing, so the row falls back to the label "Clip" and to 8 beats of
    // 4 steps, 32 rows.
    Clip missing;
    missing.id = 502;
    missing.patternId = 9999;
    missing.label = "";
    Clip named = bassClip;
    named.id = 503;
    named.label = "Drop";
    named.lengthBeats = 6.75;
    song.clips.insert (song.clips.end(), { bassClip, missing, named });
    song.tracks[2].midiInstrument = 0;
    song.instruments.clear();
    Instrument piano;
    piano.name = "Piano";
    song.instruments.push_back (piano);

    const auto cache = cacheOf (song);
    ASSERT_EQ (cache.clipRows.size(), 4u);
    // The beats shown are the clip's own length, 10, not the 4 of its pattern. They are cut to
    // whole beats, so 6.75 reads "6b" below, and a clip label such as "Drop" replaces the
    // pattern's name.
    EXPECT_EQ (cache.clipRows[0].label, "Hook [10b / 4lpb]");
    EXPECT_EQ (cache.clipRows[1].label, "Bass [8b / 4lpb]");
    EXPECT_TRUE (cache.clipRows[1].frozen);
    EXPECT_EQ (cache.clipRows[2].label, "Clip");
    EXPECT_EQ (cache.clipRows[2].patternBeats, 8);
    EXPECT_EQ (cache.clipRows[2].stepsPerBeat, 4);
    EXPECT_EQ (cache.clipRows[2].patternRows, 32);
    EXPECT_EQ (cache.clipRows[3].label, "Drop [6b / 4lpb]");

    const auto& hookDots = cache.patternPreviews.at (song.patterns[0].id);
    ASSERT_EQ (hookDots.size(), 2u);
    // Row 8 at 4 steps a beat is beat 2, and note 84 is the top of the preview range, which gives
    // pitch 1.
    EXPECT_FLOAT_EQ (hookDots[1].beat, 2.0f);
    EXPECT_FLOAT_EQ (hookDots[1].pitch, 1.0f);
    // Two columns of notes on two rows in three (note-offs skipped), capped.
    const auto& bassDots = cache.patternPreviews.at (bass->id);
    // Of the 32 rows, 10 (2, 5 and so on up to 29) hold note-offs, which leaves 22 rows in each of
    // the two columns.
    EXPECT_EQ (bassDots.size(), 2u * 22u);

    EXPECT_TRUE (cache.trackRows[0].isNoteTrack);
    EXPECT_FALSE (cache.trackRows[1].isNoteTrack);
    EXPECT_TRUE (cache.trackRows[2].isMidiTrack);
    EXPECT_EQ (cache.trackRows[2].midiRouteText, "00  Piano");
    EXPECT_TRUE (cache.trackRows[0].midiRouteText.isEmpty());

    Track device;
    // The song has one instrument, so index 4 names none and the text falls back to the MIDI
    // device and channel. Without a device name it reads "Default MIDI out".
    device.midiInstrument = 4;
    device.midiChannel = 10;
    EXPECT_EQ (midiRouteText (device, song), "Default MIDI out  ch 10");
    device.midiDeviceName = "Synth Port";
    EXPECT_EQ (midiRouteText (device, song), "Synth Port  ch 10");
    // Channels count from 0 in the data and from 1 in the text, and stereo names the pair. -1
    // means no input, whatever the stereo flag says.
    EXPECT_EQ (audioInputText (-1, true), "Input: none");
    EXPECT_EQ (audioInputText (2, false), "In 3  mono");
    EXPECT_EQ (audioInputText (0, true), "In 1+2  stereo");
    EXPECT_EQ (rulerLabel (16), "B3 (16)");

    AudioClip audio;
    // A clip that doesn't follow the project tempo reads "NATIVE". Once synced, it shows the
    // source tempo to one decimal, so 93.26 becomes 93.3, and an unknown stretch mode such as 7
    // reads "TONAL".
    EXPECT_EQ (audioClipInfoText (audio), "NATIVE");
    audio.syncToProjectBPM = true;
    audio.sourceBPM = 120.0;
    audio.stretchMode = 7;
    audio.loopEnabled = true;
    EXPECT_EQ (audioClipInfoText (audio), "120.0 BPM | TONAL | LOOP");
    audio.stretchMode = 2;
    audio.sourceBPM = 93.26;
    audio.loopEnabled = false;
    EXPECT_EQ (audioClipInfoText (audio), "93.3 BPM | BEATS");
}

TEST (ArrangementTimeline, PreviewDotsStopAt256)
{
    Pattern dense;
    dense.reshape (64, 16, 32, 0);
    for (int i = 0; i < dense.rowCount(); ++i)
        for (auto& cell : dense.rowAt (i).notes)
            cell.note = 60;
    // Every cell holds a note, so the limit and not the music decides the number of dots.
    EXPECT_EQ (patternPreviewDots (dense).size(), 256u);
    Pattern empty;
    // Cleared by hand, so the check doesn't depend on the rows a new Pattern has. No rows means no
    // dots.
    empty.rows.clear();
    EXPECT_TRUE (patternPreviewDots (empty).empty());
}

TEST (ArrangementTimeline, DropHintsSayWhatADropWouldDo)
{
    const auto cache = cacheOf (test::arrangementSong()); // 0 tracker, 1 audio, 2 MIDI
    using Tone = DropHintLook::Tone;
    struct Case
    {
        bool instrument, file, clipMove, shift;
        int track;
        bool visible;
        int drawTrack;
        // Expected value of newTrack: whether the drop would add a track.
        bool dashed;
        Tone tone;
        const char* text;
    };
    // A file over the tracker track is drawn at row 3, the first free one, since it needs a new
    // audio track; over the audio track it stays there. Patterns and instruments are refused on
    // the audio track but still drawn in place. Index 5 is pulled back to row 3. Shift turns a
    // pattern drop into a clone, and index -1 shows nothing.
    for (const auto& c : std::vector<Case> {
             { false, true, false, false, 0, true, 3, true, Tone::file, "+ NEW AUDIO TRACK" },
             { false, true, false, false, 1, true, 1, false, Tone::file, "DROP AUDIO CLIP" },
             { false, false, false, false, 1, true, 1, false, Tone::notAllowed, "NOT ALLOWED ON AN AUDIO TRACK" },
             { true, false, false, false, 1, true, 1, false, Tone::notAllowed, "NOT ALLOWED ON AN AUDIO TRACK" },
             { false, false, false, false, 5, true, 3, true, Tone::pattern, "+ NEW TRACK & PATTERN" },
             { true, false, false, false, 3, true, 3, true, Tone::instrument, "+ NEW MIDI TRACK" },
             { true, false, false, false, 2, true, 2, false, Tone::instrument, "NEW VSTi PATTERN" },
             { false, false, false, true, 0, true, 0, false, Tone::clone, "SHIFT: CLONE PATTERN" },
             { false, false, true, false, 2, true, 2, false, Tone::pattern, "MOVE CLIP" },
             { false, false, false, false, 0, true, 0, false, Tone::pattern, "DROP PATTERN" },
             { false, false, false, false, -1, false, -1, false, Tone::pattern, "" } })
    {
        ArrangementDropHint hint;
        hint.active = true;
        hint.isInstrument = c.instrument;
        hint.isFile = c.file;
        hint.isClipMove = c.clipMove;
        hint.track = c.track;
        const auto look = describeDropHint (cache, hint, c.shift);
        EXPECT_EQ (look.visible, c.visible) << c.text;
        EXPECT_EQ (look.drawTrack, c.drawTrack) << c.text;
        EXPECT_EQ (look.newTrack, c.dashed) << c.text;
        EXPECT_EQ (look.tone, c.tone) << c.text;
        EXPECT_EQ (look.text, juce::String (c.text));
    }

    ArrangementDropHint overHeader;
    // Over a track header the hint stays hidden, even with an active file drag.
    overHeader.active = overHeader.onHeader = overHeader.isFile = true;
    EXPECT_FALSE (describeDropHint (cache, overHeader, false).visible);
}

TEST (ArrangementTimeline, QuantizeChoicesMapToGrids)
{
    ASSERT_EQ (quantizeChoices().size(), 9u);
    EXPECT_STREQ (quantizeChoices()[1].text, "Quantize: 2 Bars (8b)");
    // Id 1 gives a grid of 0, which snapBeat takes as no snapping. An unknown id such as 42 falls
    // back to 8 beats.
    EXPECT_DOUBLE_EQ (gridBeatsForQuantizeId (1), 0.0);
    EXPECT_DOUBLE_EQ (gridBeatsForQuantizeId (7), 0.25);
    EXPECT_DOUBLE_EQ (gridBeatsForQuantizeId (9), 0.0625);
    EXPECT_DOUBLE_EQ (gridBeatsForQuantizeId (42), 8.0);
}
