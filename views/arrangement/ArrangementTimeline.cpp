/*
 * Turns the project into a flat arrangement snapshot and answers layout questions from it: where
 * tracks sit, what lies under the mouse, how far the view scrolls and what a drop would do.
 * buildArrangementCache must run first, because the geometry, scroll range and drop hint code
 * reads row offsets, the loop range and the content end from that cache. Horizontal positions are
 * kept in beats and vertical ones in pixels. The wheel, follow and selection helpers hold no state
 * and return new values for the caller to apply.
 */
#include "views/arrangement/ArrangementTimeline.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace timeline;

// The clip's own label wins, then the pattern name, then a plain "Clip" when the pattern can't be
// found. The bracketed length is cut to whole beats, so 7.5 beats reads "7b".
juce::String clipRowLabel (const Clip& clip, const Pattern* pattern)
{
    juce::String label = clip.label;
    if (label.isEmpty())
        label = pattern != nullptr ? pattern->name : juce::String ("Clip");
    if (pattern != nullptr)
        label << " [" << (int) clip.lengthBeats << "b / " << pattern->stepsPerBeat << "lpb]";
    return label;
}

// A valid instrument index takes priority over the external device. The index is shown as two hex
// digits, so instrument 10 reads "0A". An index outside the instrument list falls through to the
// device name and channel.
juce::String midiRouteText (const Track& track, const Project& project)
{
    if (track.midiInstrument >= 0 && track.midiInstrument < (int) project.instruments.size())
        return juce::String::formatted ("%02X", track.midiInstrument) + "  "
               + project.instruments[(size_t) track.midiInstrument].name;
    const auto device = track.midiDeviceName.isEmpty() ? juce::String ("Default MIDI out") : track.midiDeviceName;
    return device + "  ch " + juce::String (track.midiChannel);
}

// Channels are stored from zero and shown from one. A stereo input takes the given channel and the
// next, so channel 2 reads "In 3+4  stereo", and a negative channel means no input.
juce::String audioInputText (int inputChannel, bool stereo)
{
    if (inputChannel < 0)
        return "Input: none";
    if (! stereo)
        return "In " + juce::String (inputChannel + 1) + "  mono";
    return "In " + juce::String (inputChannel + 1) + "+" + juce::String (inputChannel + 2) + "  stereo";
}

juce::String audioClipInfoText (const AudioClip& clip)
{
    juce::String text;
    if (clip.syncToProjectBPM)
    {
        // Only modes 0 and 2 are tested by number, and every other value reads as TONAL.
        const char* mode = clip.stretchMode == 0 ? "REPITCH" : (clip.stretchMode == 2 ? "BEATS" : "TONAL");
        text << juce::String (clip.sourceBPM, 1) << " BPM | " << mode;
    }
    else
        text = "NATIVE";
    if (clip.loopEnabled)
        text << " | LOOP";
    return text;
}

// The B number counts blocks of eight beats from one, with the raw beat in brackets: beat 16 gives
// "B3 (16)".
juce::String rulerLabel (int beat)
{
    return "B" + juce::String (beat / 8 + 1) + " (" + juce::String (beat) + ")";
}

// Produces one dot per sounding note, with x in beats from the pattern start and pitch scaled to
// 0..1. An empty result tells buildArrangementCache to store no preview for the pattern.
std::vector<NoteDot> patternPreviewDots (const Pattern& pattern)
{
    std::vector<NoteDot> dots;
    if (pattern.rows.empty())
        return dots;
    const auto steps = juce::jmax (1, (int) pattern.stepsPerBeat);
    const auto rowCount = juce::jmax (1, (int) pattern.stepsPerBeat * (int) pattern.beats);
    // The cap is tested here and again after each push, because the inner break leaves only the
    // current row's cells.
    for (int i = 0; i < rowCount && dots.size() < kMaxPreviewDots; ++i)
    {
        const auto& row = pattern.rowAt (i);
        for (const auto& cell : row.notes)
        {
            if (cell.note < 0)
                continue;
            // Note 24 maps to 0 and note 84 to 1, so note 54 lands at (54 - 24) / 60 = 0.5. Notes
            // outside that span are pinned to the nearest edge.
            const auto pitch = juce::jlimit (0.0f, 1.0f, (float) (cell.note - 24) / 60.0f);
            dots.push_back ({ (float) i / (float) steps, pitch });
            if (dots.size() >= kMaxPreviewDots)
                break;
        }
    }
    return dots;
}

// Rebuilds the whole snapshot from the project. The row lists and previews are cleared first, so
// nothing from deleted tracks, clips or patterns survives a reuse of the same cache object.
void buildArrangementCache (const Project& project, uint64_t editCounter, ArrangementCache& cache)
{
    cache.editCounter = editCounter;
    cache.loopEnabled = project.loopEnabled;
    cache.loopStart = project.loopStartBeat;
    cache.loopEnd = project.loopEndBeat;
    cache.bpm = project.bpm;
    cache.tempoLane = project.tempoLane;
    // This is the floor for an empty or short project. The clip loops below only ever raise it.
    cache.contentEndBeat = 32.0;

    cache.trackRows.clear();
    cache.trackRows.reserve (project.tracks.size());
    // Running offset in content pixels, before scrolling. Rows are stacked without gaps, and
    // trackY and trackAtY depend on that.
    int y = 0;
    for (const auto& track : project.tracks)
    {
        TrackRow row;
        row.name = track.name;
        row.colorIndex = track.colorIndex;
        row.gainDb = track.gainDb;
        row.sends = track.sends;
        row.muted = track.muted;
        row.solo = track.solo;
        row.isAudio = track.isAudio;
        row.trackId = track.id;
        row.isMidiTrack = track.trackType == TrackType::MidiTrack && ! track.isAudio;
        row.isNoteTrack = ! track.isAudio
                          && (track.trackType == TrackType::TrackerTrack || track.trackType == TrackType::MidiTrack);
        if (row.isMidiTrack)
            row.midiRouteText = midiRouteText (track, project);
        row.recordArmed = track.recordArmed;
        row.audioInputChannel = track.audioInputChannel;
        row.audioInputStereo = track.audioInputStereo;
        row.y = y;
        row.height = kRowHeight;
        // Only expanded lanes add height, yet all lanes are copied to the row, so a row's height
        // can't be worked out from its lane count.
        for (const auto& lane : track.automationLanes)
            if (lane.expanded)
                row.height += kLaneHeight;
        row.lanes = track.automationLanes;
        y += row.height;
        cache.trackRows.push_back (std::move (row));
    }
    // With no tracks, one row of height is still reserved.
    cache.rowsHeight = y < kRowHeight + 1 ? kRowHeight : y;

    cache.clipRows.clear();
    cache.clipRows.reserve (project.clips.size());
    for (const auto& clip : project.clips)
    {
        // The lookup may find nothing. The clip still gets a row then, with the pattern fields
        // left at their defaults.
        const auto* pattern = project.findPattern (clip.patternId);
        ClipRow row;
        row.id = clip.id;
        row.trackIndex = clip.trackIndex;
        row.patternId = clip.patternId;
        row.startBeat = clip.startBeat;
        row.lengthBeats = clip.lengthBeats;
        row.label = clipRowLabel (clip, pattern);
        if (pattern != nullptr)
        {
            // Beats and steps are each raised to at least 1, so a pattern with a zero in either
            // still reports one row or more.
            row.patternBeats = juce::jmax (1, (int) pattern->beats);
            row.stepsPerBeat = juce::jmax (1, (int) pattern->stepsPerBeat);
            row.patternRows = juce::jmax (1, row.patternBeats * row.stepsPerBeat);
            // The frozen flag alone isn't enough: a freeze file name and a positive pass length
            // must be there too.
            row.frozen = pattern->frozen && pattern->freezeFile.isNotEmpty() && pattern->freezePassSamples > 0;
        }
        cache.contentEndBeat = juce::jmax (cache.contentEndBeat, clip.startBeat + clip.lengthBeats);
        cache.clipRows.push_back (std::move (row));
    }

    // Audio clips are copied whole, so the loop after this only has to extend the content end.
    cache.audioClipRows = project.audioClips;
    for (const auto& clip : cache.audioClipRows)
        cache.contentEndBeat = juce::jmax (cache.contentEndBeat, clip.startBeat + clip.lengthBeats);

    cache.patternPreviews.clear();
    for (const auto& pattern : project.patterns)
        if (auto dots = patternPreviewDots (pattern); ! dots.empty())
            cache.patternPreviews[(int) pattern.id] = std::move (dots);
}

// Rounds to the nearest grid line and never returns a negative beat. With a 0.5 grid, 1.3 / 0.5 =
// 2.6 rounds to 3 and gives 1.5. A grid of zero, the "Off" choice, skips the rounding.
double snapBeat (double beat, double gridBeats) noexcept
{
    if (gridBeats > 0.0)
        beat = std::round (beat / gridBeats) * gridBeats; // std::round goes half away from zero
    return juce::jmax (0.0, beat);
}

// --- geometry ---------------------------------------------------------------

int TimelineGeometry::trackY (int track) const noexcept
{
    if (track < 0)
        return 0;
    if (track < cache.trackCount())
        return cache.trackRows[(size_t) track].y;
    // Tracks past the last one get virtual rows of plain height below the real ones, which gives a
    // drop target for a new track a position.
    return (track - cache.trackCount()) * kRowHeight + cache.rowsHeight;
}

// Maps a view y to a track index by undoing the scroll and the header offset. It gives -1 above
// the rows and trackCount() or more below them, so callers must check the index before using it on
// trackRows.
int TimelineGeometry::trackAtY (float y) const noexcept
{
    const auto c = (double) scrollY + ((double) y - kRowsTop);
    if (c < 0.0)
        return -1;
    const auto ci = (int) c;
    for (int t = 0; t < cache.trackCount(); ++t)
    {
        const auto& row = cache.trackRows[(size_t) t];
        if (ci >= row.y && ci < row.y + row.height)
            return t;
    }
    // The division counts whole empty rows below the tracks, so a point in the first of them
    // yields trackCount() itself.
    const auto past = (ci - cache.rowsHeight) / kRowHeight;
    return past > 0 ? cache.trackCount() + past : cache.trackCount();
}

// Returns the id of the first clip in list order that contains the point, or -1. The last 9 pixels
// count as the right edge, so a clip narrower than that is all edge.
int TimelineGeometry::clipAtPoint (const std::vector<Clip>& clips, juce::Point<float> p, bool& onRightEdge) const
{
    onRightEdge = false;
    for (const auto& clip : clips)
    {
        const auto left = xOfBeat (clip.startBeat);
        const auto right = xOfBeat (clip.startBeat + clip.lengthBeats);
        const auto top = rowTop (clip.trackIndex) + kClipInset;
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= top + kClipHeight)
        {
            onRightEdge = p.x >= right - 9.0;
            return clip.id;
        }
    }
    return -1;
}

int TimelineGeometry::audioClipAtPoint (const std::vector<AudioClip>& clips, juce::Point<float> p,
                                        AudioHitZone& zone) const
{
    zone = AudioHitZone::None;
    for (const auto& clip : clips)
    {
        const auto left = xOfBeat (clip.startBeat);
        const auto right = xOfBeat (clip.startBeat + clip.lengthBeats);
        const double top = rowTop (clip.trackIndex) + kClipInset;
        const auto bottom = top + kClipHeight;
        if (! (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom))
            continue;

        // The fade handles are kept inside the clip even without a fade. For a clip from x 100 to
        // 115 with no fades, the fade-in handle is min(110, 103) = 103 and the fade-out handle is
        // min(112, 105) = 105.
        const auto middle = (top + bottom) * 0.5;
        // The upper bound is applied last so it wins on narrow clips.
        const auto fadeInX = juce::jmin (juce::jmax (xOfBeat (clip.startBeat + clip.fadeInBeats), left + 10.0), right - 12.0);
        const auto fadeOutX = juce::jmin (
            juce::jmax (xOfBeat (clip.startBeat + clip.lengthBeats - clip.fadeOutBeats), left + 12.0), right - 10.0);
        const auto inFadeBand = p.y >= top + 15.0 && p.y <= top + 28.0;
        // The gain line runs from -24 dB at the bottom to +12 dB at the top, so 0 dB sits (0 + 24)
        // / 36, or two thirds, of the way up. The inner jmax keeps that travel positive.
        const auto gainY = bottom - 2.0
                           - juce::jmax (1.0, bottom - 2.0 - (top + 18.0))
                                 * juce::jlimit (0.0, 1.0, (clip.gainDb + 24.0) / 36.0);

        // The order of these tests settles overlaps: clip edges beat fade handles, and fade
        // handles beat the gain line, whose area shares part of the fade band.
        if (p.x <= left + 8.0)
            zone = p.y < middle ? AudioHitZone::TrimStart : AudioHitZone::ResizeStart;
        else if (p.x >= right - 8.0)
            zone = p.y < middle ? AudioHitZone::TrimEnd : AudioHitZone::ResizeEnd;
        else if (std::abs (p.x - fadeInX) <= 6.0 && inFadeBand)
            zone = AudioHitZone::FadeIn;
        else if (std::abs (p.x - fadeOutX) <= 6.0 && inFadeBand)
            zone = AudioHitZone::FadeOut;
        else if (p.y >= top + 18.0 && std::abs (p.y - gainY) <= 4.5)
            zone = AudioHitZone::Gain;
        else
            zone = AudioHitZone::Body;
        return clip.id;
    }
    return -1;
}

// Returns 1 for the loop start, 2 for the loop end and 0 for neither. When both are within 7
// pixels the nearer one wins, and a tie goes to the start.
int TimelineGeometry::loopHandleAt (juce::Point<float> p) const noexcept
{
    if (! cache.loopEnabled || ! (cache.loopStart < cache.loopEnd))
        return 0;
    if (p.y < kRulerTop || p.y >= kRowsTop || p.x < kTimelineLeft)
        return 0;
    const auto ds = std::abs (p.x - xOfBeat (cache.loopStart));
    const auto de = std::abs (p.x - xOfBeat (cache.loopEnd));
    if (ds <= 7.0 && ds <= de)
        return 1;
    return de <= 7.0 ? 2 : 0;
}

// --- scrolling and zoom ---------------------------------------------------------

double visibleBeatsFor (int componentWidth, double pixelsPerBeat) noexcept
{
    // The inner jmax guards the division against a zero or negative zoom, and the outer one keeps
    // at least one beat visible.
    return juce::jmax (1.0, timelineWidth (componentWidth) / juce::jmax (1.0, pixelsPerBeat));
}

ScrollRanges computeScrollRanges (const ArrangementCache& cache, int width, int height, double pixelsPerBeat,
                                  double scrollBeats, int scrollY, double gridBeats, double playPositionBeats) noexcept
{
    ScrollRanges r;
    r.visibleBeats = visibleBeatsFor (width, pixelsPerBeat);
    // The total leaves room past the loop, the content and the play position. With content ending
    // at beat 100, a loop end of 40 and the view and playhead at 0, it is 132. Counting the
    // current view as well keeps a view scrolled beyond the content from being pulled back.
    r.totalBeats = std::max ({ 64.0, cache.loopEnd + 16.0, cache.contentEndBeat + 32.0, playPositionBeats + 32.0,
                                 scrollBeats + r.visibleBeats });
    r.scrollBeats = juce::jlimit (0.0, juce::jmax (0.0, r.totalBeats - r.visibleBeats), scrollBeats);
    // The step stays at one beat or more even when the grid is finer or off.
    r.beatStep = juce::jmax (1.0, gridBeats);

    r.visibleHeight = rowsAreaHeight (height);
    // One empty row always stays reachable below the tracks, for drops.
    r.contentHeight = juce::jmax (r.visibleHeight, cache.rowsHeight + kRowHeight);
    r.scrollY = juce::jlimit (0, juce::jmax (0, r.contentHeight - r.visibleHeight), scrollY);
    return r;
}

// Ctrl zooms, shift or a sideways delta scrolls in time, and anything else scrolls the tracks.
// Zooming leaves scrollBeats alone, so the beat at the left edge stays put. Scroll values are only
// held at zero or above here; computeScrollRanges applies the upper limit to scrollY.
WheelResult applyWheel (double pixelsPerBeat, double scrollBeats, int scrollY, float deltaX, float deltaY,
                        bool ctrl, bool shift) noexcept
{
    WheelResult r { pixelsPerBeat, scrollBeats, scrollY };
    if (ctrl)
        r.pixelsPerBeat = juce::jlimit (kMinPixelsPerBeat, kMaxPixelsPerBeat, pixelsPerBeat + deltaY * 12.0);
    else if (shift || std::abs (deltaX) > 0.01f)
    {
        const auto d = std::abs (deltaX) > 0.01f ? deltaX : deltaY;
        r.scrollBeats = juce::jmax (0.0, scrollBeats - d * 8.0);
    }
    else
        r.scrollY = juce::jmax (0, scrollY - (int) (deltaY * 60.0f));
    return r;
}

std::optional<double> followWhilePlaying (double positionBeats, double scrollBeats, int width,
                                          double pixelsPerBeat) noexcept
{
    const auto half = visibleBeatsFor (width, pixelsPerBeat) * 0.5;
    if (positionBeats < scrollBeats || positionBeats > scrollBeats + half)
        return juce::jmax (0.0, positionBeats - half);
    return std::nullopt;
}

// Moves the view only when the position is off screen, and puts it a tenth of the way in. With 32
// beats visible from 0, position 40 gives 40 - 3.2 = 36.8.
std::optional<double> followWhileStopped (double positionBeats, double scrollBeats, int width,
                                          double pixelsPerBeat) noexcept
{
    const auto visible = visibleBeatsFor (width, pixelsPerBeat);
    if (positionBeats < scrollBeats || positionBeats > scrollBeats + visible)
        return juce::jmax (0.0, positionBeats - 0.1 * visible);
    return std::nullopt;
}

// Fewer than two ids don't make a multi-selection, so that set stays empty: one id becomes the
// single selection, and none keeps the current clip.
MultiSelectionResult resolveMultiSelection (const std::set<int>& ids, int selectedClipId)
{
    MultiSelectionResult r;
    r.selectedClipId = selectedClipId;
    if (ids.size() < 2)
    {
        if (ids.size() == 1)
        {
            r.single = true;
            r.selectedClipId = *ids.begin();
        }
        return r;
    }
    r.multiSelection = ids;
    // The main selected clip must belong to the set. If it doesn't, the lowest id takes over,
    // since std::set is ordered: {3, 5} with clip 9 selected gives 3.
    if (ids.count (selectedClipId) == 0)
        r.selectedClipId = *ids.begin();
    return r;
}

DropHintLook describeDropHint (const ArrangementCache& cache, const ArrangementDropHint& hint, bool shiftHeld)
{
    DropHintLook look;
    if (! hint.active || hint.onHeader)
        return look;
    const auto t = hint.track;
    const auto existing = cache.hasTrack (t);
    // The branch order matters: the two cases for existing tracks come before the range checks, so
    // what remains is a new track below the rows, a negative index that shows nothing, or a plain
    // drop on a suitable track.
    if (hint.isFile && existing && ! cache.trackRows[(size_t) t].isAudio)
        look.newTrack = true; // the import makes an audio track of its own
    else if (! hint.isFile && existing && ! cache.trackRows[(size_t) t].isNoteTrack)
        look.notAllowed = true;
    else if (t >= cache.trackCount())
        look.newTrack = true;
    else if (t < 0)
        return look;

    look.visible = true;
    // A new track is drawn in the first empty row, even if the pointer is over an existing track
    // or further down.
    look.drawTrack = look.newTrack ? cache.trackCount() : t;
    using Tone = DropHintLook::Tone;
    look.tone = look.notAllowed     ? Tone::notAllowed
                : hint.isFile       ? Tone::file
                : hint.isInstrument ? Tone::instrument
                : shiftHeld         ? Tone::clone
                                    : Tone::pattern;

    if (look.notAllowed)
        look.text = "NOT ALLOWED ON AN AUDIO TRACK";
    else if (hint.isFile)
        look.text = look.newTrack ? "+ NEW AUDIO TRACK" : "DROP AUDIO CLIP";
    else if (hint.isInstrument)
        look.text = look.newTrack ? "+ NEW MIDI TRACK" : "NEW VSTi PATTERN";
    else if (look.newTrack)
        look.text = "+ NEW TRACK & PATTERN";
    else if (shiftHeld)
        look.text = "SHIFT: CLONE PATTERN";
    else if (hint.isClipMove)
        look.text = "MOVE CLIP";
    else
        look.text = "DROP PATTERN";
    return look;
}

const std::vector<QuantizeChoice>& quantizeChoices()
{
    // Built once on first use and kept for the whole run, so the returned reference stays valid.
    // Grid sizes assume four beats to a bar: 1/16 bar is 4 / 16 = 0.25 beats.
    static const std::vector<QuantizeChoice> choices {
        { 1, "Quantize: Off", 0.0 },          { 2, "Quantize: 2 Bars (8b)", 8.0 },  { 3, "Quantize: 1 Bar (4b)", 4.0 },
        { 4, "Quantize: 1/2 Bar (2b)", 2.0 }, { 5, "Quantize: 1/4 Bar (1b)", 1.0 }, { 6, "Quantize: 1/8 Bar", 0.5 },
        { 7, "Quantize: 1/16 Bar", 0.25 },    { 8, "Quantize: 1/32 Bar", 0.125 },   { 9, "Quantize: 1/64 Bar", 0.0625 },
    };
    return choices;
}

double gridBeatsForQuantizeId (int id) noexcept
{
    for (const auto& choice : quantizeChoices())
        if (choice.id == id)
            return choice.gridBeats;
    // An unknown id falls back to the two-bar grid, not to "Off".
    return 8.0;
}
} // namespace velmora::ui
