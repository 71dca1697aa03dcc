/*
 * Holds an editable copy of one sample, taken from an instrument pad or an audio clip, and drives
 * editing, looping, viewing, auditioning and slicing on it. Audio edits go through perform, which
 * snapshots the copy, alters it and calls commitEdit to write it back to the engine and restart
 * the transient analysis. One of the show methods has to choose the target first, since loading
 * and saving depend on it. Slice markers come from the analysis or the user and feed exportSlices,
 * while results computed for older audio are rejected by generation number.
 */
#include "views/sampler/SampleEditModel.h"

#include "document/NoteText.h"
#include "engine/AudioClipPool.h"
#include "engine/AudioEngine.h"
#include "views/sampler/SampleEditOps.h"

#include <cmath>

namespace velmora
{
using namespace sampleedit;

namespace
{
    int64_t slotBytes (const SampleSlot& slot)
    {
        // Casting the first factor keeps the whole product in 64 bits: 2 channels of 300,000,000
        // float frames are 2.4 billion bytes, more than a 32-bit int can hold.
        return (int64_t) slot.buffer.getNumChannels() * slot.buffer.getNumSamples() * (int64_t) sizeof (float);
    }

    juce::String hexIndex (int index)
    {
        // Two uppercase hex digits, so 10 gives "0A"; a negative index, meaning no instrument,
        // gives "..".
        return index < 0 ? juce::String ("..") : juce::String::toHexString (index).toUpperCase().paddedLeft ('0', 2);
    }
} // namespace

SampleEditModel::SampleEditModel (AudioEngine& e) : engine (e) {}

void SampleEditModel::showInstrumentSample (int instrument, int pad)
{
    engine.stopAudition();
    // A negative clipId routes fetch and commitEdit to the instrument, so it must be reset here or
    // edits would still go to the previous clip.
    clipId = -1;
    instrumentIndex = instrument;
    padIndex = pad;
    // Snapshots belong to the previous target. Kept, they would let undo commit that sample's
    // audio into the new one.
    undoStack.clear();
    redoStack.clear();
    reloadSample();
}

void SampleEditModel::showAudioClip (int clip)
{
    engine.stopAudition();
    // From here on clipId takes precedence over the instrument and pad indices, which are set to
    // -1 so that titleText shows ".." for the instrument.
    clipId = clip;
    instrumentIndex = -1;
    padIndex = -1;
    undoStack.clear();
    redoStack.clear();
    reloadSample();
}

bool SampleEditModel::fetch (SampleSlot& slot, juce::File& file) const
{
    juce::String path;
    const auto ok = clipId >= 0 ? engine.getAudioClipSample (clipId, slot, path)
                                : engine.getInstrumentSampleSlot (instrumentIndex, slot, path, padIndex);
    // juce::File expects an absolute path, so an empty or relative one becomes an empty File. The
    // sample can therefore load successfully while sourceFile stays empty.
    file = ok && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    return ok;
}

void SampleEditModel::reloadSample()
{
    SampleSlot slot;
    juce::File file;
    if (fetch (slot, file))
    {
        working = std::move (slot);
        sourceFile = file;
    }
    else
    {
        // A failed load leaves an empty slot instead of the previous sample, so hasSample turns
        // false and the editing and playback methods return early.
        working = SampleSlot {};
        sourceFile = juce::File();
    }
    viewStart = 0.0;
    viewLength = juce::jmax (1, frames());
    selStart = selEnd = 0;
    status = "Editing project copy (original file untouched)";
    startAnalysis();
    changed();
}

bool SampleEditModel::hasSample() const
{
    return working.buffer.getNumChannels() > 0 && working.buffer.getNumSamples() >= 2;
}

bool SampleEditModel::hasSelection() const
{
    // The end is exclusive and a single frame does not count: 100 to 101 is no selection, 100 to
    // 102 is one.
    return frames() >= 2 && selStart + 1 < selEnd;
}

// Call this when the audio content changes. Raising the generation makes acceptAnalysis drop a
// result still being computed from the old audio, and the stale flag tells commitEdit to start a
// new run. Markers go too, since their positions refer to the old audio.
void SampleEditModel::invalidateAnalysis()
{
    ++analysisGeneration;
    analysis = TransientAnalysis {};
    analysisStale = true;
    slices.markers.clear();
}

// Takes a snapshot of the whole slot, so undo brings back loop points and pitch settings along
// with the audio. It must run before the buffer is touched.
void SampleEditModel::pushUndoState()
{
    auto copy = working; // first, so a copy that does not fit leaves everything as it was
    invalidateAnalysis();
    undoStack.push_back (std::move (copy));
    if ((int) undoStack.size() > kMaxUndoSteps)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
    trimUndoMemory();
}

// Counts both stacks against one byte limit. With a limit of 100 MB and three undo steps of 40 MB,
// the oldest is dropped and 80 MB remain. A lone step larger than the limit stays, so the last
// edit can still be reverted.
void SampleEditModel::trimUndoMemory()
{
    int64_t total = 0;
    for (const auto& s : undoStack)
        total += slotBytes (s);
    for (const auto& s : redoStack)
        total += slotBytes (s);
    // The oldest undo steps go first, then the farthest redo steps; the one
    // step nearest the current state is always kept.
    while (total > undoByteLimit && undoStack.size() + redoStack.size() > 1)
    {
        // Both stacks are used from the back, so the front holds the step farthest from the
        // current state.
        auto& stack = ! undoStack.empty() ? undoStack : redoStack;
        total -= slotBytes (stack.front());
        stack.erase (stack.begin());
    }
}

void SampleEditModel::undo()
{
    if (undoStack.empty())
        return;
    // The current state has to be moved to the other stack before working is overwritten. Moving
    // instead of copying avoids a second full buffer in memory.
    redoStack.push_back (std::move (working));
    working = std::move (undoStack.back());
    undoStack.pop_back();
    trimUndoMemory();
    // Must come before commitEdit, which restarts the analysis only when the stale flag is set.
    invalidateAnalysis();
    // The restored sample may have a different length, so the view and selection are brought back
    // into range.
    clampView();
    commitEdit ("Undo");
}

void SampleEditModel::redo()
{
    if (redoStack.empty())
        return;
    undoStack.push_back (std::move (working));
    working = std::move (redoStack.back());
    redoStack.pop_back();
    trimUndoMemory();
    invalidateAnalysis();
    clampView();
    commitEdit ("Redo");
}

// Writes the working copy to the clip or instrument and reports the outcome in status. A refused
// commit does not roll back: working keeps the edit and its undo step, and onSampleCommitted is
// not called.
void SampleEditModel::commitEdit (const juce::String& message)
{
    engine.stopAudition();
    juce::String error;
    const auto ok = clipId >= 0 ? engine.commitEditedAudioClipSample (clipId, working, &error)
                                : engine.commitEditedInstrumentSample (instrumentIndex, working, padIndex, &error);
    if (ok)
    {
        SampleSlot scratch;
        juce::File file;
        // Only the path is wanted here, as the source file may differ after a commit. The fetched
        // audio is discarded and working stays as it is.
        if (fetch (scratch, file))
            sourceFile = file;
        status = message + "  |  Saved to project copy";
        if (onSampleCommitted)
            onSampleCommitted();
    }
    else
    {
        status = "Failed to commit sample edit" + (error.isNotEmpty() ? ": " + error : juce::String());
    }
    // Runs after a failed commit as well, because working has changed either way. Loop, pitch and
    // one-shot changes do not set the flag, so the markers survive them.
    if (analysisStale)
        startAnalysis();
    changed();
}

void SampleEditModel::changed() const
{
    if (onChanged)
        onChanged();
}

// Matches without regard to case. For an unknown name it returns false and leaves op untouched.
bool SampleEditModel::opFromName (const juce::String& name, Op& op)
{
    static const std::pair<const char*, Op> names[] = {
        { "trim", Op::trim },         { "cut", Op::cut },           { "silence", Op::silence },
        { "autotrim", Op::autoTrim }, { "snapzero", Op::snapZero }, { "normalize", Op::normalize },
        { "fadein", Op::fadeIn },     { "fadeout", Op::fadeOut },   { "gainup", Op::gainUp },
        { "gaindown", Op::gainDown }, { "reverse", Op::reverse },   { "invert", Op::invert },
        { "dcoffset", Op::dcOffset }, { "loopsel", Op::loopSel },
    };
    for (const auto& [text, value] : names)
        if (name.equalsIgnoreCase (text))
        {
            op = value;
            return true;
        }
    return false;
}

// Runs one operation on the working copy. False means it was refused or there was not enough
// memory for the undo copy; true does not promise that the engine accepted the commit, which is
// reported through status.
bool SampleEditModel::perform (Op op)
{
    if (! hasSample())
        return false;
    auto& buffer = working.buffer;
    const auto n = frames();
    const auto range = operationRange (n, selStart, selEnd);
    const auto needsSelection = op == Op::trim || op == Op::cut || op == Op::snapZero;
    if (needsSelection && ! hasSelection())
        return false;

    // An audio operation: one undo step, the change, one commit.
    const auto edit = [this] (const juce::String& message, auto&& change) {
        // The undo copy of a very long sample may not fit: then nothing changes.
        try
        {
            pushUndoState();
        }
        catch (const std::bad_alloc&)
        {
            status = "Not enough memory to edit this sample";
            changed();
            return false;
        }
        change();
        commitEdit (message);
        return true;
    };

    switch (op)
    {
        case Op::trim:
        {
            // Decided before the undo step, so a refused crop keeps redo and markers.
            if (! canCrop (n, range.start, range.end))
            {
                status = "Trim needs at least 16 frames and less than the whole sample";
                changed();
                return false;
            }
            return edit ("Trimmed to selection", [&] {
                cropBuffer (buffer, range.start, range.end);
                const auto m = frames();
                // The loop moves with the audio and is clamped to the new length. Keeping 10000 to
                // 30000 of a sample looped from 5000 to 25000 gives a start of -5000, clamped to
                // 0, and an end of 15000. The start is settled first because it is the lower limit
                // for the end.
                working.loopStart = juce::jlimit (0, juce::jmax (0, m - 1), working.loopStart - range.start);
                working.loopEnd = juce::jlimit (working.loopStart, m, working.loopEnd - range.start);
                selStart = selEnd = 0;
                viewStart = 0.0;
                viewLength = juce::jmax (1, m);
            });
        }
        case Op::cut:
        {
            if (! canCut (n, range.start, range.end))
            {
                status = "Cut must leave at least 16 frames";
                changed();
                return false;
            }
            return edit ("Cut selection", [&] {
                cutRange (buffer, range.start, range.end);
                const auto m = frames();
                working.loopStart = juce::jlimit (0, juce::jmax (0, m - 1), working.loopStart);
                working.loopEnd = juce::jlimit (working.loopStart, m, working.loopEnd);
                // The selected audio is gone, so the selection collapses to the point of the cut,
                // or to the last frame if the cut reached the end.
                selStart = selEnd = juce::jlimit (0, juce::jmax (0, m - 1), selStart);
                clampView();
            });
        }
        case Op::silence:
            return edit ("Silenced region", [&] { silence (buffer, range); });
        case Op::autoTrim:
        {
            // Worked out before the undo step, so when there is nothing to trim the redo steps and
            // markers are kept.
            const auto kept = autoTrimRange (buffer);
            if (kept.length() <= 0)
            {
                status = "No leading/trailing silence to trim";
                changed();
                return false;
            }
            return edit ("Auto-trimmed leading & trailing silence", [&] {
                cropBuffer (buffer, kept.start, kept.end);
                // The loop is reset to the whole trimmed sample instead of being shifted.
                working.loopStart = 0;
                working.loopEnd = frames();
                selStart = selEnd = 0;
                viewStart = 0.0;
                viewLength = juce::jmax (1, frames());
            });
        }
        case Op::snapZero:
        {
            // This changes the selection and not the audio, so there is no undo step and no
            // commit. Each edge is searched for separately, up to 1024 frames away.
            const auto a = nearestZeroCrossing (buffer, selStart, 1024);
            const auto b = nearestZeroCrossing (buffer, selEnd, 1024);
            // The two searches are independent and could cross over, so the results are put back
            // in order.
            selStart = juce::jmin (a, b);
            selEnd = juce::jmax (a, b);
            status = "Snapped selection to nearest zero crossings";
            changed();
            return true;
        }
        case Op::normalize:
            return edit ("Normalized to -0.3 dBFS", [&] { normalize (buffer, range); });
        case Op::fadeIn:
            // Without a selection a default range at the relevant end is used in place of the
            // general operation range. The fade-out below does the same.
            return edit ("Applied smooth Fade In",
                         [&] { fadeIn (buffer, hasSelection() ? range : defaultFadeInRange (n)); });
        case Op::fadeOut:
            return edit ("Applied smooth Fade Out",
                         [&] { fadeOut (buffer, hasSelection() ? range : defaultFadeOutRange (n)); });
        case Op::gainUp:
            return edit ("Boosted gain +3 dB", [&] { applyGainDb (buffer, range.start, range.end, 3.0f); });
        case Op::gainDown:
            return edit ("Attenuated gain -3 dB", [&] { applyGainDb (buffer, range.start, range.end, -3.0f); });
        case Op::reverse:
            return edit ("Reversed audio", [&] { reverse (buffer, range); });
        case Op::invert:
            return edit ("Inverted phase", [&] { invert (buffer, range); });
        case Op::dcOffset:
            return edit ("Removed DC offset", [&] { removeDcOffset (buffer, range); });
        case Op::loopSel:
            // Loop settings are not audio, so this commits without invalidating the analysis, and
            // the slice markers stay.
            working.loopStart = range.start;
            working.loopEnd = range.end;
            // With looping off the new region would have no effect, so mode 0 becomes 1. A mode
            // already chosen is kept.
            if (working.loopMode == 0)
                working.loopMode = 1;
            commitEdit ("Set Loop region to selection");
            return true;
    }
    return false;
}

void SampleEditModel::setLoopMode (int mode)
{
    if (! hasSample())
        return;
    working.loopMode = juce::jlimit (0, 2, mode);
    // Looping needs a region of more than 16 frames, otherwise it falls back to the whole sample.
    // A loop from 100 to 116 is replaced, one from 100 to 117 is kept.
    if (working.loopMode != 0 && working.loopStart + 16 >= working.loopEnd)
    {
        working.loopStart = 0;
        working.loopEnd = frames();
    }
    commitEdit ("Updated Loop Mode");
}

void SampleEditModel::setOneShot (bool oneShot)
{
    if (! hasSample())
        return;
    working.oneShot = oneShot;
    commitEdit (oneShot ? "One-Shot mode enabled" : "Chromatic pitched mode enabled");
}

void SampleEditModel::setRootNote (int note)
{
    if (! hasSample())
        return;
    working.rootNote = juce::jlimit (0, 127, note);
    commitEdit ("Root note set to " + noteToText (working.rootNote));
}

void SampleEditModel::setFineCents (float cents)
{
    if (! hasSample())
        return;
    working.fineCents = cents;
    commitEdit ("Fine tune: " + juce::String ((int) cents) + " ct");
}

void SampleEditModel::setSelection (int start, int end)
{
    // Accepts the two ends in either order, so a drag to the left works like one to the right.
    selStart = juce::jmin (start, end);
    selEnd = juce::jmax (start, end);
    changed();
}

// Restores the view and selection limits after a change of length, zoom or position. It does not
// call changed(), and neither do the zoom and scroll methods built on it.
void SampleEditModel::clampView()
{
    const auto n = (double) juce::jmax (1, frames());
    // At least 64 frames are shown, or the whole sample if it is shorter: 40 frames give a fixed
    // view of 40. The length is settled before the start, whose upper limit depends on it.
    viewLength = juce::jlimit (juce::jmin (64.0, n), n, viewLength);
    viewStart = juce::jlimit (0.0, juce::jmax (0.0, n - viewLength), viewStart);
    selStart = juce::jlimit (0, (int) n, selStart);
    selEnd = juce::jlimit (0, (int) n, selEnd);
    if (selEnd < selStart)
        std::swap (selStart, selEnd);
}

void SampleEditModel::zoomIn()
{
    // The centre is taken before the length changes, so the zoom holds the middle of the view
    // still until clampView has to shift it at an edge.
    const auto centre = viewStart + viewLength * 0.5;
    viewLength = juce::jmax (64.0, viewLength / 2.0);
    viewStart = centre - viewLength * 0.5;
    clampView();
}

void SampleEditModel::zoomOut()
{
    const auto centre = viewStart + viewLength * 0.5;
    viewLength = juce::jmin (viewLength * 2.0, (double) juce::jmax (1, frames()));
    viewStart = centre - viewLength * 0.5;
    clampView();
}

void SampleEditModel::zoomToSelection()
{
    if (! hasSelection())
        return;
    viewStart = selStart;
    // A selection shorter than 64 frames still gets a 64-frame view that begins at its start.
    viewLength = juce::jmax (64, selEnd - selStart);
    clampView();
}

void SampleEditModel::zoomToFit()
{
    viewStart = 0.0;
    viewLength = juce::jmax (1, frames());
    clampView();
}

// Zooms around the anchor, a fraction of the view width from 0 at the left to 1 at the right. Very
// small wheel movements are ignored.
void SampleEditModel::zoomWheel (float deltaY, double anchor)
{
    const auto n = (double) frames();
    if (n < 2 || std::abs (deltaY) < 0.001f)
        return;
    const auto a = juce::jlimit (0.0, 1.0, anchor);
    const auto oldLength = viewLength;
    const auto newLength = juce::jlimit (juce::jmin (64.0, n), n, oldLength * (deltaY > 0 ? 0.72 : 1.38));
    // Keeps the frame under the anchor in place. With a view of 1000 frames from 1000 and an
    // anchor of 0.25, zooming in gives a length of 720 and a start of 1000 + 250 - 180 = 1070, so
    // frame 1250 stays put.
    viewStart = viewStart + oldLength * a - newLength * a;
    viewLength = newLength;
    clampView();
}

void SampleEditModel::setViewStart (double start)
{
    viewStart = start;
    clampView();
}

void SampleEditModel::play()
{
    if (! hasSample())
        return;
    // Plays on to the end of the sample even with a selection, which only sets the starting point.
    // playSelection stops at the selection's end.
    engine.previewAudioBuffer (working.buffer, working.sampleRate, hasSelection() ? selStart : 0, frames());
}

void SampleEditModel::playSelection()
{
    if (! hasSample())
        return;
    if (hasSelection())
        engine.previewAudioBuffer (working.buffer, working.sampleRate, selStart, selEnd);
    else
        engine.previewAudioBuffer (working.buffer, working.sampleRate, 0, frames());
}

void SampleEditModel::togglePlayback()
{
    if (engine.isPreviewPlaying())
        engine.stopAudition();
    else
        playSelection();
}

void SampleEditModel::stop() { engine.stopAudition(); }

// --- slices ---------------------------------------------------------------

void SampleEditModel::setSliceMode (bool on)
{
    sliceMode = on;
    if (on)
        status = analysis.valid ? "Click a slice to audition  |  drag flags  |  double-click adds  |  right/Alt-click removes"
                                : "Analysing transients...";
    changed();
}

void SampleEditModel::setSliceModeCombo (int comboId)
{
    static constexpr int divisions[] = { 4, 8, 16, 32, 64 };
    if (comboId > 1)
    {
        slices.mode = 1;
        // Combo ids start at 1, which selects mode 0 above. Ids 2 to 6 map to 4 to 64 divisions,
        // and larger ids also give 64.
        slices.gridDivisions = divisions[juce::jlimit (0, 4, comboId - 2)];
    }
    else
        slices.mode = 0;
    repickSlices();
}

void SampleEditModel::setSensitivity (float value)
{
    slices.sensitivity = value;
    repickSlices();
}

void SampleEditModel::setMinGapMs (float ms)
{
    slices.minGapMs = ms;
    repickSlices();
}

void SampleEditModel::setZeroCross (bool on)
{
    slices.zeroCross = on;
    repickSlices();
}

// Starts a fresh transient analysis of the working copy. If runAnalysis is set it receives the job
// and the result has to come back through acceptAnalysis; otherwise the curve is computed here
// before returning.
void SampleEditModel::startAnalysis()
{
    analysisStale = false;
    analysis = TransientAnalysis {};
    slices.markers.clear();
    // Raised before the empty check, so switching to an empty sample also discards a result still
    // on its way.
    const auto generation = ++analysisGeneration;
    if (! hasSample())
    {
        changed();
        return;
    }
    // The job gets its own mono mix, shared and read-only, so it does not read working.buffer
    // while later edits change it.
    auto mono = std::make_shared<const std::vector<float>> (mixToMono (working.buffer));
    // The floor keeps a missing or zero rate out of the time calculations.
    const auto rate = juce::jmax (working.sampleRate, 8000.0);
    if (runAnalysis)
        runAnalysis (std::move (mono), rate, generation);
    else
        acceptAnalysis (computeOnsetCurve (std::move (mono), rate, generation));
    changed();
}

bool SampleEditModel::acceptAnalysis (TransientAnalysis result)
{
    // The audio has changed since this job began, so its positions would no longer fit.
    if (result.generation != analysisGeneration)
        return false;
    analysis = std::move (result);
    repickSlices();
    return true;
}

void SampleEditModel::repickSlices()
{
    // Before a valid analysis exists, the new slice settings are merely stored. acceptAnalysis
    // calls this again and applies them then.
    if (analysis.valid)
        slices.markers = pickSlices (analysis, slices);
    changed();
}

void SampleEditModel::setUserMarkers (const std::vector<int64_t>& positions)
{
    std::vector<SliceMarker> markers;
    int id = 1;
    // Ids follow the order of the input, not the sorted order: positions 500 and 100 get ids 1 and
    // 2, and after sorting id 2 comes first. Look markers up by id, not by index.
    for (auto p : positions)
        markers.push_back ({ id++, juce::jlimit ((int64_t) 0, (int64_t) juce::jmax (0, frames() - 1), p), 0.0f, true });
    std::sort (markers.begin(), markers.end(),
               [] (const SliceMarker& a, const SliceMarker& b) { return a.samplePosition < b.samplePosition; });
    slices.markers = std::move (markers);
    changed();
}

int64_t SampleEditModel::snapIfZeroCross (int64_t position) const
{
    // Snapping works on the mono mix of the analysis, so until that exists the position is
    // returned unchanged.
    if (! slices.zeroCross || analysis.samples == nullptr)
        return position;
    return snapToRisingZeroCrossing (*analysis.samples, position, 128);
}

bool SampleEditModel::removeMarker (int id)
{
    auto& m = slices.markers;
    const auto it = std::find_if (m.begin(), m.end(), [id] (const SliceMarker& s) { return s.id == id; });
    if (it == m.end())
        return false;
    m.erase (it);
    changed();
    return true;
}

void SampleEditModel::moveMarker (int id, int64_t position)
{
    auto& m = slices.markers;
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].id == id)
        {
            // A marker cannot pass its neighbours, which keeps the list sorted as selectSliceAt
            // requires. With neighbours at 100 and 200, the allowed range is 101 to 199.
            const auto lowest = i == 0 ? (int64_t) 0 : m[i - 1].samplePosition + 1;
            const auto highest = i + 1 < m.size() ? m[i + 1].samplePosition - 1 : (int64_t) frames() - 1;
            // If the neighbours leave no room, highest can fall below lowest; the inner jmax keeps
            // the limits valid for jlimit.
            m[i].samplePosition = juce::jlimit (lowest, juce::jmax (lowest, highest), snapIfZeroCross (position));
            m[i].userEdited = true;
            changed();
            return;
        }
}

bool SampleEditModel::addMarkerAt (int64_t position)
{
    const auto n = (int64_t) frames();
    if (n < 4 || working.buffer.getNumChannels() < 1)
        return false;
    // Frame 0 is not offered, because selectSliceAt already treats the sample start as the
    // beginning of a slice.
    const auto p = snapIfZeroCross (juce::jlimit ((int64_t) 1, n - 1, position));
    int nextId = 1;
    for (const auto& m : slices.markers)
    {
        // Compared after snapping, since two different clicks can snap to the same crossing. Next
        // to a marker at 1000, position 1031 is refused and 1032 accepted.
        if (std::abs (m.samplePosition - p) < 32)
            return false;
        // One above the highest id in use, so the new marker cannot share an id with an existing
        // one.
        nextId = juce::jmax (nextId, m.id + 1);
    }
    slices.markers.push_back ({ nextId, p, 0.0f, true });
    std::stable_sort (slices.markers.begin(), slices.markers.end(),
                      [] (const SliceMarker& a, const SliceMarker& b) { return a.samplePosition < b.samplePosition; });
    changed();
    return true;
}

// Selects and plays the slice around a position. With markers at 100 and 500 in 1000 frames,
// position 50 gives 0 to 100, 300 gives 100 to 500 and 700 gives 500 to 1000. The early break
// relies on sorted markers.
bool SampleEditModel::selectSliceAt (int64_t position)
{
    int64_t start = 0, end = frames();
    for (const auto& m : slices.markers)
    {
        if (m.samplePosition <= position)
            start = m.samplePosition;
        else
        {
            end = m.samplePosition;
            break;
        }
    }
    // Same minimum as hasSelection. A shorter slice would not count as a selection, and
    // playSelection would play the whole sample.
    if (end - start <= 1)
        return false;
    selStart = (int) start;
    selEnd = (int) end;
    playSelection();
    changed();
    return true;
}

juce::String SampleEditModel::exportButtonText() const
{
    return analysis.valid ? "Export " + juce::String ((int) slices.markers.size()) + " Slices -> Multi-Pad"
                          : juce::String ("Analysing...");
}

bool SampleEditModel::exportEnabled() const { return analysis.valid && ! slices.markers.empty(); }

bool SampleEditModel::exportSlices (bool withPattern)
{
    if (frames() <= 1 || working.buffer.getNumChannels() < 1 || slices.markers.empty())
        return false;
    engine.stopAudition();

    // Stays 0 when no pattern is requested, as the length in beats is worked out only for the
    // pattern.
    double beats = 0.0;
    if (withPattern)
    {
        const auto rate = juce::jmax (working.sampleRate, 8000.0);
        const auto seconds = frames() / rate;
        double tempo = 120.0, clipTempo = 0.0;
        engine.readProject ([&] (const Project& p) {
            tempo = p.bpm > 0.0 ? p.bpm : 120.0;
            if (clipId >= 0)
                for (const auto& clip : p.audioClips)
                    if (clip.id == clipId)
                        clipTempo = clip.sourceBPM;
        });
        // The clip's own tempo wins, then a guess from file data and name, then the project tempo.
        // At 120 BPM, 4 seconds come to 120 * 4 / 60 = 8 beats.
        if (clipTempo > 0.0)
            beats = clipTempo * seconds / 60.0;
        else
        {
            ClipFileInfo info;
            info.valid = true;
            info.sampleRate = rate;
            // Length and rate describe the edited copy, which may be shorter than the file. Only
            // the tempo tags are read from the file.
            info.lengthInSamples = frames();
            info.numChannels = working.buffer.getNumChannels();
            if (sourceFile.existsAsFile())
            {
                const auto fromFile = readClipFileInfo (sourceFile);
                info.hasAcidInfo = fromFile.hasAcidInfo;
                info.acidOneShot = fromFile.acidOneShot;
                info.acidBeats = fromFile.acidBeats;
                info.acidTempo = fromFile.acidTempo;
            }
            const auto guess = guessClipTempo (info, sourceFile.getFileName(), tempo);
            beats = guess.beats > 0.0 ? guess.beats : tempo * seconds / 60.0;
        }
    }

    MultiPadExportOptions options;
    options.chokeAll = chokeAll;
    options.addPattern = withPattern;
    // The name falls back from the sample to its source file and then to "Sample", so the
    // instrument does not end up called just " Slices".
    auto name = working.name.isNotEmpty() ? working.name : sourceFile.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = "Sample";
    name += " Slices";

    // The engine receives the working copy, so edits are included even if their last commit
    // failed.
    const auto result = engine.createSlicedSamplerInstrument (working, sourceFile, slices.markers, options, name, beats);
    if (result.ok)
    {
        exportedInstrument = result.instrumentIndex;
        status = "Exported " + juce::String (result.padCount) + " slices to IN " + hexIndex (result.instrumentIndex);
        if (result.truncated)
            status += " (first 64 only)";
        if (withPattern && result.patternId >= 0)
            status += " + pattern added to the Pattern Palette";
        changed();
        if (onSlicesExported)
            onSlicesExported();
        return true;
    }
    status = "Slice export failed: " + result.error;
    changed();
    return false;
}

// --- texts ----------------------------------------------------------------

juce::String SampleEditModel::titleText() const
{
    return "SAMPLE EDITOR  //  IN " + hexIndex (instrumentIndex) + "  " + working.name;
}

juce::String SampleEditModel::infoText() const
{
    // The same 8000 Hz floor as in the analysis prevents a division by zero. At 44100 Hz, 88200
    // frames show as 44.1 kHz and 2.000 s.
    const auto r = juce::jmax (working.sampleRate, 8000.0);
    auto text = juce::String (r / 1000.0, 1) + " kHz  |  " + (working.buffer.getNumChannels() > 1 ? "Stereo" : "Mono")
                + "  |  " + juce::String (frames() / r, 3) + " s (" + juce::String (frames()) + " smps)";
    if (hasSelection())
        text += "  |  Sel: " + juce::String ((selEnd - selStart) / r, 3) + " s";
    return text;
}
} // namespace velmora
