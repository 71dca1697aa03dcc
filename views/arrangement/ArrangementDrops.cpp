// What the arrangement does with things dropped on it, and the tracks it
// creates. Every change is one engine edit that looks its clip up by id, so a
// description naming a clip or pattern that is gone changes nothing.
#include "views/arrangement/ArrangementView.h"

#include "document/TrackerDefaults.h"
#include "engine/AudioClipPool.h"
#include "engine/AudioEngine.h"

#include <algorithm>

namespace velmora::ui
{
using namespace timeline;

namespace
{
constexpr int kMinLiveScenes = 8;

// Two overloads answer the same question at different times. This one reads a track of the project
// and serves inside an edit, while the one below reads the view's cached rows and serves before an
// edit starts.
bool mayHoldPatterns (const Track& t)
{
    return ! t.isAudio && (t.trackType == TrackType::TrackerTrack || t.trackType == TrackType::MidiTrack);
}

bool mayHoldPatterns (const ArrangementCache& cache, int track)
{
    // A row the cache does not know passes, because the space below the last track is where a drop
    // makes a new track. Callers that need an existing row test the range themselves.
    return ! cache.hasTrack (track) || cache.trackRows[(size_t) track].isNoteTrack;
}

// Fills in a track but does not add it, so the caller must push it within the same edit. The
// colour index is the track count before that push, which is also the index the track then gets:
// with three tracks, the new one has index and colour 3.
Track newTrack (Project& project, const juce::String& name, int type)
{
    Track t;
    t.id = project.takeNextId();
    t.name = name;
    t.trackType = type;
    t.isAudio = false;
    t.colorIndex = (int) project.tracks.size();
    return t;
}

// A pattern from the tracker defaults with a clip of it at the start beat.
int addPatternClip (Project& project, int track, const juce::String& patternName, int beats, int colourIndex,
                    double startBeat, double lengthBeats)
{
    const auto& defaults = getTrackerDefaults();
    // The pattern comes first because the clip refers to it by id. When the project gives no
    // pattern, -1 goes back and no clip is added, so callers must test the id before selecting
    // anything.
    auto* pattern = project.addPattern (patternName, beats, defaults.lpb, defaults.noteCols, 0);
    if (pattern == nullptr)
        return -1;
    pattern->colorIndex = colourIndex;
    Clip clip;
    clip.id = project.takeNextId();
    clip.trackIndex = track;
    clip.patternId = pattern->id;
    clip.startBeat = startBeat;
    clip.lengthBeats = lengthBeats;
    clip.label = pattern->name;
    project.clips.push_back (clip);
    return clip.id;
}

// Looks at the prefix alone and says nothing about the path behind it; itemDropped still checks
// that the path is absolute and the format supported.
bool isFileItem (const juce::String& description)
{
    return description.startsWith (dragprefix::file);
}
} // namespace

double ArrangementView::dropBeatAt (float x, bool isClipMove) const
{
    // The pointer's beat is held at zero before the grab offset comes off, and the result is held
    // there again. A clip grabbed 1.5 beats after its start and dropped at beat 9.5 starts at beat
    // 8 before snapping; with the pointer at beat 1 it would start at -0.5, so it lands on 0.
    const auto beat = juce::jmax (0.0, geometry().beatAtX (x));
    if (isClipMove)
        return juce::jmax (0.0, snapBeat (beat - grabOffsetBeats));
    return juce::jmax (0.0, snapBeat (beat));
}

// --- item drags ------------------------------------------------------------------------

bool ArrangementView::isInterestedInDragSource (const SourceDetails& details)
{
    return isFileDragDescription (engine, details) || parseBlockDragDescription (details).valid
           || parseInstrumentDragDescription (details).has_value();
}

// Entering does the work of a move at once, so the hint has its track, beat and length before the
// pointer moves again.
void ArrangementView::itemDragEnter (const SourceDetails& details)
{
    dropHint.active = true;
    itemDragMove (details);
}

void ArrangementView::itemDragMove (const SourceDetails& details)
{
    // The rows below are compared with the cache's track count, so a stale cache could take a
    // track added meanwhile for the empty space under the last one.
    refreshRenderCacheIfNeeded();
    const auto p = details.localPosition.toFloat();
    const auto block = parseBlockDragDescription (details);
    dropHint.isInstrument = parseInstrumentDragDescription (details).has_value();
    dropHint.isFile = isFileDragDescription (engine, details);
    dropHint.track = trackAtY (p.y);
    dropHint.onNewTrack = dropHint.track >= cache.trackCount();
    // The header matters to instruments alone: dropped there, an instrument's clip goes after the
    // track's last clip instead of at the pointer, as handleInstrumentDrop works out.
    dropHint.onHeader = dropHint.isInstrument && p.x < (float) kTimelineLeft;
    dropHint.isClipMove = block.valid && block.kind == 2;
    dropHint.beat = dropBeatAt (p.x, dropHint.isClipMove);
    // The same formula sets the clip length in handleInstrumentDrop, so the hint covers what an
    // instrument drop will fill. With a grid of 16 beats and a default of 4, both are 16. Blocks
    // replace this value below.
    dropHint.lengthBeats = juce::jmax (gridBeats, (double) getTrackerDefaults().beats);
    if (block.valid)
        engine.readProject ([&] (const Project& project) {
            // Kind 2 is a clip already on the timeline, and it keeps its own length, which may
            // differ from its pattern's. The return skips the pattern lookup; if the clip is gone,
            // the pattern's length serves instead, at least one beat.
            if (block.kind == 2)
                for (const auto& c : project.clips)
                    if (c.id == block.clipId)
                    {
                        dropHint.lengthBeats = c.lengthBeats;
                        return;
                    }
            for (const auto& pattern : project.patterns)
                if (pattern.id == block.patternId)
                    dropHint.lengthBeats = juce::jmax (1.0, (double) pattern.beats);
        });
    repaint();
}

void ArrangementView::itemDragExit (const SourceDetails&)
{
    // The beat and length stay as they were, since both move handlers, for items and for system
    // files, set them again before the next hint is drawn.
    dropHint.active = dropHint.isInstrument = dropHint.isFile = dropHint.onHeader = dropHint.onNewTrack = false;
    dropHint.track = -1;
    repaint();
}

void ArrangementView::itemDropped (const SourceDetails& details)
{
    dropHint.active = dropHint.isInstrument = dropHint.isFile = dropHint.onHeader = dropHint.onNewTrack = false;
    refreshRenderCacheIfNeeded();
    const auto p = details.localPosition.toFloat();
    const auto description = details.description.toString();

    // Files are tested before instruments and blocks, and this branch returns even when nothing
    // could be imported, so a description taken as a file is never tried as something else.
    if (isFileDragDescription (engine, details))
    {
        auto file = parseInstrumentSlotDragDescription (engine, details);
        // An instrument slot may already have named the file. Otherwise the path comes out of the
        // description, and a path that is not absolute is dropped because juce::File expects a
        // full one.
        if (file == juce::File() && isFileItem (description))
            if (const auto path = filePathOfDragDescription (description); juce::File::isAbsolutePath (path))
                file = juce::File (path);
        if (file != juce::File() && isSupportedAudioFile (file))
        {
            const auto clipId = engine.importAudioClipToTrack (file, trackAtY (p.y), dropBeatAt (p.x, false), nullptr);
            if (clipId >= 0)
            {
                selectedClipId = clipId;
                multiSelection.clear();
                // The track is read back from the imported clip rather than taken from the row
                // under the pointer, so the selection follows wherever the engine put the clip.
                engine.readProject ([&] (const Project& project) {
                    for (const auto& c : project.audioClips)
                        if (c.id == clipId)
                            selectedTrack = c.trackIndex;
                });
                if (onTrackSelected)
                    onTrackSelected (selectedTrack);
                if (onTracksChanged)
                    onTracksChanged();
            }
        }
        repaint();
        return;
    }

    if (const auto instrument = parseInstrumentDragDescription (details))
    {
        const auto t = trackAtY (p.y);
        const auto beat = dropBeatAt (p.x, false);
        // Below the last row the drop makes a new track. Positions are whole pixels, so "greater
        // than kTimelineLeft - 1" is the exact opposite of the header test two lines down: a drop
        // over the header makes the track without a clip. On a row that cannot hold patterns
        // nothing is made.
        if (t >= cache.trackCount())
            handleInstrumentDropNewTrack (*instrument, p.x > (float) (kTimelineLeft - 1), beat);
        else if (mayHoldPatterns (cache, t))
            handleInstrumentDrop (*instrument, t, beat, p.x < (float) kTimelineLeft);
        repaint();
        return;
    }

    const auto block = parseBlockDragDescription (details);
    if (! block.valid)
        return;
    const auto isMove = block.kind == 2;
    const auto shift = juce::ModifierKeys::currentModifiers.isShiftDown();
    const auto beat = dropBeatAt (p.x, isMove);
    const auto t = trackAtY (p.y);
    // A row that exists but cannot hold patterns refuses the block before any edit starts. A row
    // past the end goes on, because the edit will add a track for it.
    if (t >= 0 && t < cache.trackCount() && ! mayHoldPatterns (cache, t))
    {
        dragMode = DragMode::None;
        repaint();
        return;
    }

    // The whole selection moves only when the dragged clip belongs to it and at least one more
    // clip does. With shift held, the drop copies the dragged clip alone and leaves the
    // selection's other clips where they are.
    const auto groupMove = isMove && ! shift && multiSelection.size() >= 2 && multiSelection.count (block.clipId) != 0;
    const auto selection = multiSelection;
    // The edit writes these through its reference captures and the code after it reads them. A
    // resultId still at -1 means that no single clip was moved or made, and target changes if a
    // track is added.
    int resultId = -1, target = t;
    bool cloned = false;
    engine.mutateProjectChecked ([&] (Project& project) {
        if (target < 0)
            return;
        const auto n = (int) project.tracks.size();
        const auto findClip = [&project] (int id) -> Clip* {
            for (auto& c : project.clips)
                if (c.id == id)
                    return &c;
            return nullptr;
        };
        if (groupMove)
        {
            const auto* dragged = findClip (block.clipId);
            if (dragged == nullptr || n == 0)
                return;
            const auto delta = beat - dragged->startBeat;
            const auto draggedTrack = dragged->trackIndex;
            // A group dropped below the last row goes to the last track; unlike a single clip, it
            // does not create one.
            const auto f = juce::jlimit (0, n - 1, target);
            auto lowest = dragged->startBeat;
            for (const auto& c : project.clips)
                if (selection.count (c.id) != 0)
                    lowest = juce::jmin (lowest, c.startBeat);
            // The whole group shifts by one amount, limited so that its earliest clip stops at
            // beat 0 and the spacing survives. With clips at 2 and 6, dragging the second to beat
            // 1 asks for -5 but gets -2, which leaves them at 0 and 4.
            const auto shiftBeats = juce::jmax (-lowest, delta);
            for (auto& c : project.clips)
            {
                if (selection.count (c.id) == 0)
                    continue;
                // Each clip keeps its row distance from the dragged one. Dragging from track 2 to
                // track 4 sends a clip on track 3 to 4 + 3 - 2 = 5, or to the last track if there
                // are fewer. If that track cannot hold patterns, the clip stays on its own track
                // but still shifts in time.
                const auto to = juce::jlimit (0, n - 1, f + c.trackIndex - draggedTrack);
                if (mayHoldPatterns (project.tracks[(size_t) to]))
                    c.trackIndex = to;
                c.startBeat = juce::jmax (0.0, c.startBeat + shiftBeats);
            }
            return;
        }
        // The test uses the project's count inside the edit, not the cache's. The new track lands
        // at index n, so target is set to n for the clip code below.
        if (target >= n)
        {
            project.tracks.push_back (newTrack (project, "Track " + juce::String (n + 1), TrackType::TrackerTrack));
            project.ensureLiveScenes (kMinLiveScenes);
            target = n;
        }
        if (isMove && ! shift)
        {
            if (auto* c = findClip (block.clipId))
            {
                c->trackIndex = target;
                c->startBeat = beat;
                resultId = c->id;
            }
            return;
        }
        // What reaches this point adds a clip: a dragged pattern, or a clip dragged with shift. A
        // length of 0 means there is no source clip to take it from, and the pattern's own beats
        // are used then.
        auto patternId = block.patternId;
        double length = 0.0;
        if (isMove)
            if (const auto* c = findClip (block.clipId))
                length = c->lengthBeats;
        // Shift duplicates the pattern too, so later edits to the copy leave the original alone;
        // without it, the new clip shares the pattern. Only the copy's id is kept, and the pattern
        // is looked up again by that id below.
        if (shift)
        {
            const auto* copy = clonePattern (project, patternId);
            if (copy == nullptr)
                return;
            patternId = copy->id;
            cloned = true;
        }
        const auto pattern = std::find_if (project.patterns.begin(), project.patterns.end(),
                                           [patternId] (const Pattern& pat) { return pat.id == patternId; });
        if (pattern == project.patterns.end())
            return;
        Clip clip;
        clip.id = project.takeNextId();
        clip.trackIndex = target;
        clip.patternId = patternId;
        clip.startBeat = beat;
        clip.lengthBeats = length > 0.0 ? length : juce::jmax (1.0, (double) pattern->beats);
        clip.label = pattern->name;
        project.clips.push_back (clip);
        resultId = clip.id;
    });

    dragMode = DragMode::None;
    dragClipId = -1;
    dragOutStarted = false;
    if (cloned && onPatternsChanged)
        onPatternsChanged();
    // A group move keeps the selection it moved. Otherwise the moved or new clip becomes the one
    // selected, and a drop that found nothing leaves the selection as it was.
    if (! groupMove && resultId >= 0)
    {
        selectedClipId = resultId;
        multiSelection.clear();
        selectedTrack = target;
        if (onClipSelected)
            onClipSelected (resultId, target);
    }
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

// --- files from the operating system ------------------------------------------------------

bool ArrangementView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One supported file is enough to accept the whole drag; filesDropped skips the others one by
    // one.
    return std::any_of (files.begin(), files.end(), [] (const juce::String& f) { return isSupportedAudioFile (juce::File (f)); });
}

void ArrangementView::fileDragMove (const juce::StringArray&, int x, int y)
{
    refreshRenderCacheIfNeeded();
    dropHint.isFile = true;
    dropHint.onHeader = false;
    dropHint.track = trackAtY ((float) y);
    dropHint.onNewTrack = dropHint.track >= cache.trackCount();
    dropHint.beat = dropBeatAt ((float) x, false);
    // The hint has a fixed length here because the files are not read during the drag. Their real
    // lengths in beats are read from the project once they are imported.
    dropHint.lengthBeats = 8.0;
    repaint();
}

void ArrangementView::fileDragExit (const juce::StringArray&)
{
    dropHint.isFile = dropHint.onNewTrack = false;
    dropHint.track = -1;
    repaint();
}

void ArrangementView::filesDropped (const juce::StringArray& files, int x, int y)
{
    dropHint.isFile = dropHint.onNewTrack = false;
    refreshRenderCacheIfNeeded();
    auto track = trackAtY ((float) y);
    auto beat = dropBeatAt ((float) x, false);
    int last = -1;
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (! isSupportedAudioFile (file))
            continue;
        // A failed import leaves track and beat alone, so the next file takes the place this one
        // would have had. After a success, a clip that starts at beat 4 and lasts 6 sends the next
        // file to beat 10. Files dropped below the last row therefore share the track the first
        // one got.
        const auto clipId = engine.importAudioClipToTrack (file, track, beat, nullptr);
        if (clipId < 0)
            continue;
        last = clipId;
        // The next file follows this one on the same track.
        engine.readProject ([&] (const Project& project) {
            for (const auto& c : project.audioClips)
                if (c.id == clipId)
                {
                    track = c.trackIndex;
                    beat = c.startBeat + c.lengthBeats;
                }
        });
    }
    if (last >= 0)
    {
        selectedClipId = last;
        multiSelection.clear();
        selectedTrack = juce::jmax (0, track);
        if (onTrackSelected)
            onTrackSelected (selectedTrack);
        if (onTracksChanged)
            onTracksChanged();
    }
    repaint();
}

// --- instruments ---------------------------------------------------------------------------

std::optional<int> ArrangementView::createDroppedInstrument (const InstrumentDragPayload& payload)
{
    requireRoomForDroppedInstrument (engine, payload);
    // Only a plugin that fails to load gives an empty result, after its warning. The built-in
    // kinds pass on the engine's index as it is, which is why handleInstrumentDrop still tests for
    // a negative one.
    if (payload.kind == 1)
    {
        juce::String error;
        const auto index = engine.addVstInstrument (payload.pluginPath, error);
        if (index < 0)
        {
            if (showWarning)
                showWarning ("VST3 Load Error", error);
            return std::nullopt;
        }
        engine.openInstrumentEditor (index);
        return index;
    }
    if (payload.builtinA == 0)
        return engine.addBuiltinSamplerInstrument (payload.name);
    if (payload.builtinA == 1)
        return engine.addBuiltinSynthInstrument (payload.builtinB, payload.name);
    return engine.addMidiOutInstrument (1, payload.name);
}

void ArrangementView::handleInstrumentDrop (const InstrumentDragPayload& payload, int track, double beat, bool onHeader)
{
    if (track < 0)
        return;
    // The instrument is made before the project edit begins, since the engine adds it by its own
    // call. If that fails, the track gets neither a clip nor a changed instrument.
    const auto instrument = createDroppedInstrument (payload);
    if (! instrument)
        return;
    const auto length = juce::jmax (gridBeats, (double) getTrackerDefaults().beats);
    int clipId = -1;
    engine.mutateProjectChecked ([&] (Project& project) {
        // The row came from the view's cache, so it is checked again against the project itself.
        if (track >= (int) project.tracks.size())
            return;
        auto& t = project.tracks[(size_t) track];
        // A MIDI track holds one instrument for all its notes, so the drop replaces it. A tracker
        // track keeps its settings and just gains the clip.
        if (*instrument >= 0 && t.trackType == TrackType::MidiTrack && ! t.isAudio)
            t.midiInstrument = *instrument;
        if (onHeader)
        {
            // A header drop has no useful beat, so the clip goes after the latest end on this
            // track: clips ending at 8 and 12 give 12, then snapped, and an empty track gives 0.
            double end = 0.0;
            for (const auto& c : project.clips)
                if (c.trackIndex == track)
                    end = juce::jmax (end, c.startBeat + c.lengthBeats);
            beat = snapBeat (end);
        }
        clipId = addPatternClip (project, track, payload.name + " Pat", (int) length, t.colorIndex, beat, length);
    });
    if (clipId >= 0)
    {
        selectedClipId = clipId;
        multiSelection.clear();
        selectedTrack = track;
        if (onClipSelected)
            onClipSelected (clipId, track);
    }
    if (onPatternsChanged)
        onPatternsChanged();
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

// A new MIDI track whose instrument could not be made keeps no instrument:
// falling back to the first one would play the wrong sound without a word.
void ArrangementView::handleInstrumentDropNewTrack (const InstrumentDragPayload& payload, bool inTimeline, double beat)
{
    // Room for the track is checked before the instrument is made; the other way round, a refused
    // track would leave an unused instrument behind.
    if (! engine.canAddTrack ((int) TrackKind::Midi))
        return;
    const auto instrument = createDroppedInstrument (payload);
    if (! instrument)
        return;
    const auto length = juce::jmax (gridBeats, (double) getTrackerDefaults().beats);
    int clipId = -1, n = 0;
    engine.mutateProjectChecked ([&] (Project& project) {
        n = (int) project.tracks.size();
        auto t = newTrack (project, payload.name.isNotEmpty() ? payload.name : "Track " + juce::String (n + 1),
                           TrackType::MidiTrack);
        // Set before the push, because the project stores a copy of t. The clip below can use n as
        // its track, as that is the index the push gives.
        t.midiInstrument = *instrument;
        project.tracks.push_back (t);
        project.ensureLiveScenes (kMinLiveScenes);
        if (inTimeline)
            clipId = addPatternClip (project, n, t.name + " Pat", (int) length, t.colorIndex, juce::jmax (0.0, beat), length);
    });
    selectedTrack = n;
    if (onTrackSelected)
        onTrackSelected (n);
    if (clipId >= 0)
    {
        selectedClipId = clipId;
        multiSelection.clear();
        if (onClipSelected)
            onClipSelected (clipId, n);
        if (onPatternsChanged)
            onPatternsChanged();
    }
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

// --- new tracks ----------------------------------------------------------------------------

void ArrangementView::addTrackOfType (TrackKind kind)
{
    // addNewTrack makes its own room check, selection, callbacks and repaint, so nothing below may
    // run for it as well.
    if (kind == TrackKind::Tracker)
    {
        addNewTrack();
        return;
    }
    if (kind == TrackKind::Audio)
    {
        const auto index = engine.addAudioTrack ("");
        if (index < 0)
            return;
        selectedTrack = index;
        if (onTrackSelected)
            onTrackSelected (index);
    }
    else
    {
        if (! engine.canAddTrack ((int) kind))
            return;
        int n = 0;
        engine.mutateProjectChecked ([&] (Project& project) {
            n = (int) project.tracks.size();
            auto t = newTrack (project, "MIDI " + juce::String (n + 1), TrackType::MidiTrack);
            // Starts with the first instrument if there is one, and -1 otherwise, as index 0 would
            // name nothing in an empty list.
            t.midiInstrument = project.instruments.empty() ? -1 : 0;
            project.tracks.push_back (t);
            project.ensureLiveScenes (kMinLiveScenes);
            const auto beats = getTrackerDefaults().beats;
            // The colour is the pattern count before this one is added, so successive patterns get
            // different indices. The returned clip id is not used: the new track is selected, but
            // the clip selection stays as it was, unlike in addNewTrack.
            addPatternClip (project, n, t.name + " Pat", beats, (int) project.patterns.size(), 0.0, beats);
        });
        selectedTrack = n;
        if (onTrackSelected)
            onTrackSelected (n);
    }
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

void ArrangementView::addNewTrack()
{
    if (! engine.canAddTrack ((int) TrackKind::Tracker))
        return;
    int n = 0, clipId = -1;
    engine.mutateProjectChecked ([&] (Project& project) {
        n = (int) project.tracks.size();
        project.tracks.push_back (newTrack (project, "Track " + juce::String (n + 1), TrackType::TrackerTrack));
        const auto beats = getTrackerDefaults().beats;
        clipId = addPatternClip (project, n, project.tracks.back().name + " Pat", beats, (int) project.patterns.size(),
                                 0.0, beats);
    });
    selectedTrack = n;
    // If no pattern could be made, clipId is still -1, which clears the clip selection, and
    // onClipSelected is told the same.
    selectedClipId = clipId;
    multiSelection.clear();
    if (onTrackSelected)
        onTrackSelected (n);
    if (onClipSelected)
        onClipSelected (clipId, n);
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}
} // namespace velmora::ui

// --- splits --------------------------------------------------------------------------------

namespace velmora::ui
{
namespace
{
std::vector<SplitTrackDialog::Item> splitItems (AudioEngine& engine, const std::vector<std::pair<int, int>>& entries)
{
    std::vector<SplitTrackDialog::Item> items;
    engine.readProject ([&] (const Project& project) {
        for (const auto& [instrument, notes] : entries)
        {
            const auto known = instrument >= 0 && instrument < (int) project.instruments.size();
            // The label is built while the project is being read, because the name is passed as a
            // pointer into it. An instrument number outside the list still gets an entry, with a
            // null name, so its notes can be chosen too.
            items.push_back ({ instrument,
                               splitItemLabel (instrument, known ? &project.instruments[(size_t) instrument].name : nullptr, notes),
                               false });
        }
    });
    return items;
}
} // namespace

void ArrangementView::showSplitTrackDialog (int track)
{
    juce::String name;
    bool exists = false;
    engine.readProject ([&] (const Project& project) {
        exists = track >= 0 && track < (int) project.tracks.size();
        if (exists)
            name = project.tracks[(size_t) track].name;
    });
    // The engine is asked after the read above has ended, not from inside it. A track that is gone
    // and one without notes both give an empty list and the same message.
    auto items = exists ? splitItems (engine, engine.instrumentsOnTrack (track)) : std::vector<SplitTrackDialog::Item> {};
    if (items.empty())
    {
        if (showInfo)
            showInfo ("Split Track", "This track has no notes to split.");
        return;
    }
    // The answer comes through a callback that may run after this view is deleted. The SafePointer
    // turns null then, where a captured "this" would dangle.
    juce::Component::SafePointer<ArrangementView> self (this);
    openSplitDialog (name, std::move (items), [self, track] (std::set<int> chosen) {
        if (self == nullptr)
            return;
        const auto result = self->engine.splitTrackByInstruments (track, chosen);
        if (! result.ok)
        {
            if (self->showWarning)
                self->showWarning ("Split Track", result.error);
            return;
        }
        // The split acts on a whole track, so no clip stays selected and the new track is selected
        // instead. A failed split returns before this and leaves the selection alone.
        self->selectedClipId = -1;
        self->multiSelection.clear();
        self->selectTrack (result.newTrackIndex);
        if (self->onTracksChanged)
            self->onTracksChanged();
        if (self->onPatternsChanged)
            self->onPatternsChanged();
        self->repaint();
    }, {});
}

void ArrangementView::showSplitClipDialog (int clipId)
{
    int patternId = -1;
    juce::String name;
    engine.readProject ([&] (const Project& project) {
        // The pattern loop depends on the id this loop finds, so their order matters. If the clip
        // is gone, the id stays -1 and the list below is empty.
        for (const auto& c : project.clips)
            if (c.id == clipId)
                patternId = c.patternId;
        for (const auto& pattern : project.patterns)
            if (pattern.id == patternId)
                name = pattern.name;
    });
    auto items = patternId >= 0 ? splitItems (engine, engine.instrumentsInPattern (patternId))
                                : std::vector<SplitTrackDialog::Item> {};
    if (items.empty())
    {
        if (showInfo)
            showInfo ("Split Pattern", "This pattern has no notes to split.");
        return;
    }
    juce::Component::SafePointer<ArrangementView> self (this);
    openSplitDialog (name, std::move (items), [self, clipId] (std::set<int> chosen) {
        if (self == nullptr)
            return;
        // The split is given the clip, not the pattern whose instruments were listed, because
        // other clips may share that pattern. The result names the new clip, which becomes the
        // selected one.
        const auto result = self->engine.splitClipByInstruments (clipId, chosen);
        if (! result.ok)
        {
            if (self->showWarning)
                self->showWarning ("Split Pattern", result.error);
            return;
        }
        self->selectedClipId = result.newClipId;
        self->multiSelection.clear();
        self->selectTrack (result.newTrackIndex);
        if (self->onTracksChanged)
            self->onTracksChanged();
        if (self->onPatternsChanged)
            self->onPatternsChanged();
        self->repaint();
    },
                     "Checked instruments (and their notes) in this pattern move to a copy of the clip on a new identical "
                     "track below. Unchecked instruments stay. Other patterns on the track are untouched.");
}
} // namespace velmora::ui
