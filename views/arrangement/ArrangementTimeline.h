#pragma once

#include "document/Project.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace velmora::ui
{
// The arrangement's fixed layout, in view pixels from the top left.
namespace timeline
{
inline constexpr int kToolbarHeight = 28;
inline constexpr int kRulerTop = 28;
inline constexpr int kRulerHeight = 24;
inline constexpr int kRowsTop = 52;
inline constexpr int kHeaderWidth = 186;
inline constexpr int kTimelineLeft = 186;
inline constexpr int kRowHeight = 58;
inline constexpr int kLaneHeight = 46;
inline constexpr int kClipInset = 4;
inline constexpr int kClipHeight = 50;
inline constexpr int kScrollBarThickness = 14;
inline constexpr double kMinPixelsPerBeat = 10.0;
inline constexpr double kMaxPixelsPerBeat = 64.0;
inline constexpr size_t kMaxPreviewDots = 256;
// The level meter along a track header's foot, from the row's top.
inline constexpr int kMeterLeft = 12;
inline constexpr int kMeterTop = 48;
inline constexpr int kMeterWidth = 164;
inline constexpr int kMeterHeight = 4;

// The timeline's visible width: the component less the header column and the
// vertical scroll bar.
inline int timelineWidth (int componentWidth) noexcept { return juce::jmax (1, componentWidth - 200); }
inline int rowsAreaHeight (int componentHeight) noexcept { return juce::jmax (1, componentHeight - 66); }
// What a header meter covers, its antialiased edges included.
inline juce::Rectangle<int> meterArea (int rowTop) noexcept
{
    return { kMeterLeft - 1, rowTop + kMeterTop - 1, kMeterWidth + 2, kMeterHeight + 2 };
}
} // namespace timeline

// One track as the timeline draws it.
struct TrackRow
{
    juce::String name;
    int colorIndex = 0;
    float gainDb = 0.0f;
    std::vector<TrackSend> sends;
    bool muted = false, solo = false;
    bool isAudio = false;
    int trackId = -1;
    bool isMidiTrack = false;
    bool isNoteTrack = true; // may hold pattern clips
    juce::String midiRouteText;
    bool recordArmed = false;
    int audioInputChannel = -1;
    bool audioInputStereo = false;
    int y = 0;      // content y of the row's top
    int height = timeline::kRowHeight;
    std::vector<AutomationLane> lanes;
};

// One pattern clip as the timeline draws it.
struct ClipRow
{
    int id = 0, trackIndex = 0, patternId = 0;
    double startBeat = 0.0, lengthBeats = 8.0;
    juce::String label;
    int patternBeats = 8, stepsPerBeat = 4, patternRows = 32;
    bool frozen = false;
};

struct NoteDot
{
    float beat = 0.0f;
    float pitch = 0.0f; // 0 (low) .. 1 (high)
};

// What painting and hit tests see of the song between edits; rebuilt whole
// from the project when the engine's edit counter moves.
struct ArrangementCache
{
    uint64_t editCounter = 0;
    bool loopEnabled = false;
    double loopStart = 0.0, loopEnd = 32.0;
    double bpm = 128.0;
    std::vector<TempoPoint> tempoLane;
    double contentEndBeat = 32.0;
    int rowsHeight = timeline::kRowHeight;
    std::vector<TrackRow> trackRows;
    std::vector<ClipRow> clipRows;
    std::vector<AudioClip> audioClipRows;
    std::unordered_map<int, std::vector<NoteDot>> patternPreviews;

    int trackCount() const noexcept { return (int) trackRows.size(); }
    bool hasTrack (int track) const noexcept { return track >= 0 && track < trackCount(); }
};

void buildArrangementCache (const Project& project, uint64_t editCounter, ArrangementCache& cache);

// A clip's label: its own, its pattern's name or "Clip", with the length and
// the pattern's lines per beat when the pattern exists.
juce::String clipRowLabel (const Clip& clip, const Pattern* pattern);
// The route shown on a MIDI track's header.
juce::String midiRouteText (const Track& track, const Project& project);
// The input box of an audio track's header.
juce::String audioInputText (int inputChannel, bool stereo);
// "120.0 BPM | TONAL", "NATIVE", with " | LOOP" for a looping clip.
juce::String audioClipInfoText (const AudioClip& clip);
// "B3 (16)" for beat 16.
juce::String rulerLabel (int beat);
// The note dots of a pattern, at most 256.
std::vector<NoteDot> patternPreviewDots (const Pattern& pattern);

// Rounds half away from zero to the grid (0: off), never below 0.
double snapBeat (double beat, double gridBeats) noexcept;

enum class AudioHitZone
{
    None = 0,
    Body = 1,
    TrimStart = 2,
    ResizeStart = 3,
    TrimEnd = 4,
    ResizeEnd = 5,
    FadeIn = 6,
    FadeOut = 7,
    Gain = 8
};

// The mapping between beats, tracks and view pixels at one zoom and scroll.
struct TimelineGeometry
{
    const ArrangementCache& cache;
    double pixelsPerBeat = 24.0;
    double scrollBeats = 0.0;
    int scrollY = 0;

    double xOfBeat (double beat) const noexcept
    {
        return timeline::kTimelineLeft + (beat - scrollBeats) * pixelsPerBeat;
    }
    // Unclamped: callers clamp at 0.
    double beatAtX (double x) const noexcept { return (x - timeline::kTimelineLeft) / pixelsPerBeat + scrollBeats; }

    // Content y of a track row's top; rows past the last track are 58 high.
    int trackY (int track) const noexcept;
    // View y of a track row's top.
    int rowTop (int track) const noexcept { return trackY (track) - scrollY + timeline::kRowsTop; }
    // The track under a view y; the track count or more is a row for a new
    // track, -1 above the rows.
    int trackAtY (float y) const noexcept;

    int clipAtPoint (const std::vector<Clip>& clips, juce::Point<float> p, bool& onRightEdge) const;
    int audioClipAtPoint (const std::vector<AudioClip>& clips, juce::Point<float> p, AudioHitZone& zone) const;
    // 0 none, 1 loop start, 2 loop end.
    int loopHandleAt (juce::Point<float> p) const noexcept;
};

// Scroll bar ranges and the clamped scroll position for one layout.
struct ScrollRanges
{
    double visibleBeats = 1.0, totalBeats = 64.0, scrollBeats = 0.0, beatStep = 1.0;
    int visibleHeight = 1, contentHeight = 1, scrollY = 0;
};

double visibleBeatsFor (int componentWidth, double pixelsPerBeat) noexcept;
ScrollRanges computeScrollRanges (const ArrangementCache& cache, int width, int height, double pixelsPerBeat,
                                  double scrollBeats, int scrollY, double gridBeats, double playPositionBeats) noexcept;

struct WheelResult
{
    double pixelsPerBeat = 24.0, scrollBeats = 0.0;
    int scrollY = 0;
};

// Ctrl zooms (clamped 10..64), Shift or a sideways wheel scrolls the beats,
// anything else scrolls the rows.
WheelResult applyWheel (double pixelsPerBeat, double scrollBeats, int scrollY, float deltaX, float deltaY,
                        bool ctrl, bool shift) noexcept;

// While playing: the new scroll that puts the play head mid-timeline once it
// leaves the left half; nothing when it stays.
std::optional<double> followWhilePlaying (double positionBeats, double scrollBeats, int width,
                                          double pixelsPerBeat) noexcept;
// While stopped: the new scroll when the position left the visible beats.
std::optional<double> followWhileStopped (double positionBeats, double scrollBeats, int width,
                                          double pixelsPerBeat) noexcept;

// What a multi-selection leaves selected: fewer than two ids give no
// multi-selection (one id becomes the selected clip); otherwise the selected
// clip stays when it is among them, else the smallest id.
struct MultiSelectionResult
{
    std::set<int> multiSelection;
    int selectedClipId = -1;
    bool single = false;
};
MultiSelectionResult resolveMultiSelection (const std::set<int>& ids, int selectedClipId);

// The quantize box: ids 1..9, their texts and grids (an unknown id gives 8).
struct QuantizeChoice
{
    int id;
    const char* text;
    double gridBeats;
};
const std::vector<QuantizeChoice>& quantizeChoices();
double gridBeatsForQuantizeId (int id) noexcept;

// A drag over the view, as the drop handling reports it for painting.
struct ArrangementDropHint
{
    bool active = false;
    bool isInstrument = false;
    bool isFile = false;
    bool onHeader = false;   // over the header column
    bool onNewTrack = false; // over a row below the last track
    int track = -1;
    double beat = 0.0;
    double lengthBeats = 8.0;
    bool isClipMove = false; // an arrangement clip being moved
};

// What the timeline shows for a drag: where, how and with which words.
struct DropHintLook
{
    enum class Tone
    {
        notAllowed, // accentDanger
        file,       // accentSecondary
        instrument, // accentSuccess
        clone,      // accentSecondary
        pattern     // accentPrimary
    };

    bool visible = false;
    int drawTrack = -1; // the row the hint is drawn on
    bool newTrack = false;
    bool notAllowed = false;
    Tone tone = Tone::pattern;
    juce::String text;
};

// A file over a non-audio track or any drag below the last track makes a new
// track (drawn at the first free row); a pattern or instrument over a track
// that holds no patterns is refused. Nothing shows over the header column.
DropHintLook describeDropHint (const ArrangementCache& cache, const ArrangementDropHint& hint, bool shiftHeld);

// Kind icon of a track header: 0 tracker, 1 audio, 2 MIDI.
inline int trackKindIcon (const TrackRow& row) noexcept { return row.isAudio ? 1 : (row.isMidiTrack ? 2 : 0); }
} // namespace velmora::ui
