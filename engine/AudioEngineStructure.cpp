/*
 * Carries out structural edits on the project (adding, removing, duplicating and splitting tracks)
 * and keeps the channel runtimes lined up with the track list by index. An edit that removes,
 * copies or splits off a track holds one exclusive project lock while it changes the project,
 * inserts or erases the matching runtime, and then resyncs all state that depends on track
 * numbers. Closing editors and copying inserts wait until that lock has been released. The
 * instrument queries take a shared lock and only read.
 */
#include "engine/AudioEngine.h"

namespace velmora
{
namespace
{
// Sums the note counts of all split patterns per instrument. If one pattern holds 4 notes of
// instrument 3 and another holds 2 of instrument 3 and 5 of instrument 1, the result is (1, 5),
// (3, 6): one entry per instrument, in ascending order thanks to the map. It takes no lock itself,
// so the caller must hold one for the whole call.
std::vector<std::pair<int, int>> histogramOf (const Project& project, const std::vector<PatternPlayItem>& playList)
{
    PatternSplitMap splits;
    splitAnalysePatterns (project, playList, {}, false, splits);
    std::map<int, int> total;
    for (const auto& [id, split] : splits)
        for (const auto& [instrument, notes] : split.histogram)
            total[instrument] += notes;
    return { total.begin(), total.end() };
}
} // namespace

bool AudioEngine::canAddTrack (int kind) const
{
    // The answer can be out of date as soon as this guard is released, which is why the add
    // methods ask again inside their mutation.
    const ProjectLock::SharedGuard guard (projectLock);
    return project.canAddTrack (kind);
}

int AudioEngine::addAudioTrack (const juce::String& name)
{
    // This first check spares a full project the mutation altogether; the one inside the lambda is
    // the one that decides.
    if (! canAddTrack (TrackType::AudioTrack))
        return -1;

    int index = -1;
    mutateProjectChecked ([&] (Project& p) {
        // Leaving here keeps index at -1, so the caller sees the same failure value as from the
        // early check.
        if (! p.canAddTrack (TrackType::AudioTrack))
            return;
        Track track;
        track.id = p.takeNextId();
        // Read before the push, the size is the position the new track will get. With two tracks
        // present the index is 2 and the default name is "Audio 3".
        index = (int) p.tracks.size();
        track.name = name.isNotEmpty() ? name : "Audio " + juce::String (index + 1);
        track.colorIndex = index;
        track.isAudio = true;
        track.trackType = TrackType::AudioTrack;
        p.tracks.push_back (std::move (track));
        // Asks for the default scene count at least, and for the present count where that is
        // larger, so the request is never below what the project already has.
        p.ensureLiveScenes (juce::jmax ((int) p.liveSceneNames.size(), kDefaultLiveSceneCount));
    });
    return index;
}

int AudioEngine::addGroupTrack (const juce::String& name)
{
    if (! canAddTrack (TrackType::GroupTrack))
        return -1;

    int index = -1;
    mutateProjectChecked ([&] (Project& p) {
        if (! p.canAddTrack (TrackType::GroupTrack))
            return;
        // Groups are counted before the new one is pushed, so a project with two groups names the
        // next one "Group 3", wherever it lands in the track list. Audio tracks are numbered by
        // track position instead.
        const auto groups = std::count_if (p.tracks.begin(), p.tracks.end(),
                                           [] (const Track& t) { return t.trackType == TrackType::GroupTrack; });
        Track track;
        track.id = p.takeNextId();
        index = (int) p.tracks.size();
        track.name = name.isNotEmpty() ? name : "Group " + juce::String ((int) groups + 1);
        track.colorIndex = index;
        track.trackType = TrackType::GroupTrack;
        track.outputTargetId = -1;
        track.isAudio = false;
        p.tracks.push_back (std::move (track));
        p.ensureLiveScenes (juce::jmax ((int) p.liveSceneNames.size(), kDefaultLiveSceneCount));
    });
    return index;
}

// Hands ownership of the runtime to the caller, so that it can be destroyed later, outside the
// lock. An index out of range gives null, but the instrument assignments are still renumbered.
// Call it with the exclusive lock held, together with the removal of the track itself.
std::unique_ptr<ChannelRuntime> AudioEngine::removeChannelRuntime (int index)
{
    std::unique_ptr<ChannelRuntime> removed;
    if (index >= 0 && index < (int) channelRuntimes.size())
    {
        removed = std::move (channelRuntimes[(size_t) index]);
        channelRuntimes.erase (channelRuntimes.begin() + index);
    }

    for (auto& runtime : instrumentRuntimes)
    {
        // When track 2 goes, an instrument on track 2 falls back to track 0, one on track 5 moves
        // to 4, and one on track 1 stays.
        const auto assigned = runtime->assignedTrack.load();
        if (assigned == index)
            runtime->assignedTrack.store (0);
        else if (assigned > index)
            runtime->assignedTrack.store (assigned - 1);
    }
    return removed;
}

// Editor windows and processors of a removed track go only once the audio
// thread can no longer reach them, outside the lock.
void AudioEngine::finishRemovedTrack (std::unique_ptr<ChannelRuntime> removed)
{
    if (removed == nullptr)
        return;
    // Editors are closed while their processors still exist; the reset below then gives up the
    // runtime that holds the nodes. Chain entries may be null.
    for (const auto& node : removed->chain)
        if (node != nullptr)
            closeEffectEditor (node->processor.get());
    removed.reset();
}

bool AudioEngine::removeTrack (int track)
{
    return removeTrackWhere (track, [] (const Track&) { return true; });
}

// The type test runs under the same lock as the removal, so the track can't change between the
// two. Any other kind of track gives false and stays.
bool AudioEngine::removeGroupTrack (int track)
{
    // Members of the group follow it to where it went before the track goes.
    return removeTrackWhere (track, [] (const Track& t) { return t.trackType == TrackType::GroupTrack; });
}

bool AudioEngine::removeTrackWhere (int track, const std::function<bool (const Track&)>& allowed)
{
    std::unique_ptr<ChannelRuntime> removed;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        // The order of these tests matters: the range check protects the indexing, and the
        // predicate must agree before project.removeTrack changes anything.
        if (track < 0 || track >= (int) project.tracks.size() || ! allowed (project.tracks[(size_t) track])
            || ! project.removeTrack (track))
            return false;
        // Erased under the same guard as the track, otherwise every later track would be paired
        // with its neighbour's runtime.
        removed = removeChannelRuntime (track);
        resyncAfterStructureChange();
    }
    finishRemovedTrack (std::move (removed));
    return true;
}

// Makes room for a track already inserted at this index. Needs the exclusive lock, since it shifts
// the runtimes and the instrument assignments.
void AudioEngine::insertChannelRuntime (int index)
{
    auto channel = std::make_unique<ChannelRuntime>();
    // A sample rate that is still zero, or below 8000, is raised to 8000 so the equaliser is
    // prepared with a usable value.
    channel->sampleRate = juce::jmax (8000.0, sampleRate.load());
    channel->eq.prepare (channel->sampleRate);
    const auto at = juce::jlimit (0, (int) channelRuntimes.size(), index);
    channelRuntimes.insert (channelRuntimes.begin() + at, std::move (channel));

    // Inserting at 2 moves an instrument from track 2 to 3 and leaves one on track 1 alone, so
    // each keeps the track it had.
    for (auto& runtime : instrumentRuntimes)
        if (const auto assigned = runtime->assignedTrack.load(); assigned >= index)
            runtime->assignedTrack.store (assigned + 1);
}

int AudioEngine::duplicateTrack (int track)
{
    int n = -1;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        n = project.duplicateTrack (track);
        // Nothing has been touched in the runtimes yet, so a refused copy can simply return.
        if (n < 0)
            return -1;
        insertChannelRuntime (n);
        resyncAfterStructureChange();
    }
    copyTrackInserts (track, n);
    return n;
}

// Brings everything that depends on track or instrument counts back in line. Call it with the
// exclusive lock held, after both the track list and the channel runtimes have been changed.
void AudioEngine::resyncAfterStructureChange()
{
    ensureTrackRuntime ((int) project.tracks.size());
    ensureInstrumentRuntime ((int) project.instruments.size());
    project.ensureLiveScenes (juce::jmax ((int) project.liveSceneNames.size(), kDefaultLiveSceneCount));

    // An empty project gives 0 instead of -1, which keeps the clamp ranges below valid. With four
    // tracks the last index is 3, and an assignment to 5 becomes 3.
    const auto last = juce::jmax ((int) project.tracks.size() - 1, 0);
    for (auto& runtime : instrumentRuntimes)
        runtime->assignedTrack.store (juce::jlimit (0, last, runtime->assignedTrack.load()));
    selectedTrack.store (juce::jlimit (0, last, selectedTrack.load()));

    syncAllInsertWatchers();
    rebuildAudioGraphPlan();
    // This drops a tempo set by the tempo lane or the sync session; the next rolling block puts it
    // back if either still applies.
    tempoBpm = project.bpm;
    publishedTempo.store (project.bpm);
    allNotesOffRequested.store (1);
    // The render passes this counter to the song sequencer with each block, so raising it is how
    // the edit becomes visible there.
    editGeneration.fetch_add (1);
}

std::vector<std::pair<int, int>> AudioEngine::instrumentsInPattern (int patternId) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return histogramOf (project, { { patternId, 2, true } });
}

std::vector<std::pair<int, int>> AudioEngine::instrumentsOnTrack (int track) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return histogramOf (project, project.trackPlayList (track));
}

// Runs through mutateProject and inserts no channel runtime, unlike the clip and track splits,
// which go through splitWithNewTrack.
TrackSplitResult AudioEngine::splitPatternByInstruments (int patternId, const std::set<int>& instruments)
{
    TrackSplitResult result;
    mutateProject ([&] (Project& p) { result = splitProjectPattern (p, patternId, instruments); });
    return result;
}

TrackSplitResult AudioEngine::splitWithNewTrack (const std::function<int (const Project&)>& sourceTrackOf,
                                                 const std::set<int>& instruments,
                                                 const std::function<TrackSplitResult (Project&)>& split)
{
    TrackSplitResult result;
    int sourceTrack = -1;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        // Looked up before the split runs, because the split may change the clips and tracks that
        // the lookup reads.
        sourceTrack = sourceTrackOf (project);
        result = split (project);
        // A failed split returns before any runtime or assignment has been changed.
        if (! result.ok)
            return result;

        const auto n = result.newTrackIndex;
        insertChannelRuntime (n);
        // The chosen instruments follow their notes onto the new track.
        for (const auto instrument : instruments)
            if (instrument >= 0 && instrument < (int) instrumentRuntimes.size())
            {
                auto& assigned = instrumentRuntimes[(size_t) instrument]->assignedTrack;
                // A failed exchange overwrites expected with the value it found, so each
                // instrument needs a fresh copy. Only instruments still assigned to the source
                // track move; one that was sent to another track keeps it.
                auto expected = sourceTrack;
                assigned.compare_exchange_strong (expected, n);
            }
        resyncAfterStructureChange();
    }
    copyTrackInserts (sourceTrack, result.newTrackIndex);
    return result;
}

TrackSplitResult AudioEngine::splitClipByInstruments (int clipId, const std::set<int>& instruments)
{
    // Gives -1 for an unknown clip id. It runs inside splitWithNewTrack, under that method's lock.
    const auto trackOfClip = [clipId] (const Project& p) {
        for (const auto& clip : p.clips)
            if (clip.id == clipId)
                return clip.trackIndex;
        return -1;
    };
    return splitWithNewTrack (trackOfClip, instruments,
                              [&] (Project& p) { return splitProjectClip (p, clipId, instruments); });
}

TrackSplitResult AudioEngine::splitTrackByInstruments (int track, const std::set<int>& instruments)
{
    return splitWithNewTrack ([track] (const Project&) { return track; }, instruments,
                              [&] (Project& p) { return splitProjectTrack (p, track, instruments); });
}

// Returns the path by value, so it outlives the lock. The result is empty for an index out of
// range, an instrument that isn't a sampler, a negative sample slot or a missing path.
juce::String AudioEngine::sourceSamplePath (int instrument) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) project.instruments.size())
        return {};
    const auto& entry = project.instruments[(size_t) instrument];
    if (entry.kind != InstrumentKind::Sampler || entry.sampleSlot < 0 || entry.sampleFilePath.isEmpty())
        return {};
    return entry.sampleFilePath;
}
} // namespace velmora
