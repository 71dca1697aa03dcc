/*
 * Implements the song's basic edits on plain vectors: handing out ids, adding instruments and
 * patterns, and keeping clips and the live grid in step with the track list. Records refer to
 * tracks and instruments by index but to patterns by id, so inserting a track has to shift
 * indices, while ids must stay unique across the whole song. After records arrive from elsewhere,
 * raiseIdCounterAboveIds has to run before takeNextId can be relied on for a fresh id.
 */
#include "document/Project.h"

#include "document/TrackerDefaults.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void AutomationLane::sortPoints()
{
    // The sort is stable so that two points on the same beat, which form a jump, keep their order
    // and with it the direction of the jump.
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.b < b.b; });
}

void Track::setSendLevel (int slot, float level)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;

    // std::clamp would let a NaN through, so values that are not finite become 0 first; that
    // includes plus infinity, which becomes 0 and not 1.
    level = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 0.0f;

    for (auto& send : sends)
    {
        if (send.slot == slot)
        {
            send.level = level;
            return;
        }
    }

    sends.push_back ({ slot, level, false });
    std::stable_sort (sends.begin(), sends.end(), [] (const TrackSend& a, const TrackSend& b) { return a.slot < b.slot; });
}

Project::Project()
    : projectUuid (juce::Uuid().toString()),
      globalFx ((size_t) kNumGlobalFxSlots)
{
}

int Project::takeNextId()
{
    // Stopping at the largest int keeps the increment below from overflowing. That value itself is
    // not handed out, so it can serve as the mark of a used-up counter.
    if (nextIdCounter >= std::numeric_limits<int>::max() || nextIdCounter < 1)
        throw IdsExhausted();
    return nextIdCounter++;
}

int Project::highestId() const noexcept
{
    int highest = 0;
    const auto see = [&highest] (int id) { highest = std::max (highest, id); };
    const auto seeSlots = [&see] (const std::vector<InsertSlotConfig>& slots)
    {
        for (const auto& slot : slots)
            see (slot.id);
    };

    for (const auto& track : tracks)
    {
        see (track.id);
        seeSlots (track.inserts);
        for (const auto& lane : track.automationLanes)
            see (lane.id);
    }
    for (const auto& pattern : patterns)
        see (pattern.id);
    for (const auto& clip : clips)
        see (clip.id);
    for (const auto& clip : audioClips)
        see (clip.id);
    seeSlots (masterInserts);
    seeSlots (globalFx);
    return highest;
}

void Project::raiseIdCounterAboveIds() noexcept
{
    const auto highest = highestId();
    // The counter only moves up: with 100 it becomes 241 for a highest id of 240 and stays 100 for
    // one of 50. At the largest int it stays there, and the next takeNextId throws.
    if (highest >= nextIdCounter)
        nextIdCounter = highest == std::numeric_limits<int>::max() ? highest : highest + 1;
}

int Project::addInstrument (Instrument instrument)
{
    if ((int) instruments.size() >= kMaxInstruments)
        return -1;

    instruments.push_back (std::move (instrument));
    return (int) instruments.size() - 1;
}

Pattern* Project::addPattern (const juce::String& patternName, int32_t beats, int32_t stepsPerBeat,
                              int32_t noteColumns, int32_t effectColumns)
{
    const auto& defaults = getTrackerDefaults();

    Pattern pattern;
    pattern.id = takeNextId();
    pattern.name = patternName;
    pattern.colorIndex = (int32_t) patterns.size();
    // A negative effect column count means none, unlike the other three, which fall back to the
    // tracker defaults.
    pattern.reshape (beats < 0 ? defaults.beats : beats,
                     stepsPerBeat < 0 ? defaults.lpb : stepsPerBeat,
                     noteColumns < 0 ? defaults.noteCols : noteColumns,
                     effectColumns < 0 ? 0 : effectColumns);

    patterns.push_back (std::move (pattern));
    return &patterns.back();
}

void Project::ensureLiveScenes (int count)
{
    while ((int) liveSceneNames.size() < count)
        liveSceneNames.push_back ("Scene " + juce::String ((int) liveSceneNames.size() + 1));

    // The names decide how many scenes there are. The grid follows them, and its rows follow the
    // track count, so cells past the last track are cut and new ones start at -1.
    liveSceneSlots.resize (liveSceneNames.size());
    for (auto& row : liveSceneSlots)
        row.resize (tracks.size(), -1);
}

// Shifts what lies at or after the index: for index 2, a clip on track 2 moves to 3 and one on
// track 1 stays. It does not touch the track list, which the caller has to change as well.
void Project::insertTrackSlot (int index)
{
    for (auto& clip : clips)
        if (clip.trackIndex >= index)
            ++clip.trackIndex;

    for (auto& clip : audioClips)
        if (clip.trackIndex >= index)
            ++clip.trackIndex;

    const auto at = (size_t) std::max (0, index);
    for (auto& row : liveSceneSlots)
    {
        // A row may be shorter than the track list; it is padded first, because inserting past its
        // end would be undefined.
        if (row.size() < at)
            row.resize (at, -1);
        row.insert (row.begin() + (std::ptrdiff_t) at, -1);
    }
}

void Project::forEachFilePath (const std::function<void (juce::String&)>& visit)
{
    // Empty paths are visited too, so the callback has to cope with them.
    for (auto& instrument : instruments)
    {
        visit (instrument.sampleFilePath);
        visit (instrument.sf2FilePath);
        for (auto& pad : instrument.samplerPads)
        {
            visit (pad.sampleFilePath);
            for (auto& layer : pad.layers)
                visit (layer.sampleFilePath);
        }
    }

    for (auto& clip : audioClips)
        visit (clip.filePath);

    for (auto& pattern : patterns)
        visit (pattern.freezeFile);
}

void Project::sortTempoLane()
{
    std::sort (tempoLane.begin(), tempoLane.end(), [] (const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
}

bool Project::canAddTrack (int) const noexcept
{
    return (int) tracks.size() < kMaxTracks;
}

int* Project::liveCell (int scene, int track) noexcept
{
    if (scene < 0 || scene >= (int) liveSceneSlots.size())
        return nullptr;

    auto& row = liveSceneSlots[(size_t) scene];
    // Checked against this row's own length, since rows need not be as long as the track list.
    if (track < 0 || track >= (int) row.size())
        return nullptr;

    return &row[(size_t) track];
}

juce::File getProjectSamplesFolder (const juce::File& projectFile)
{
    return projectFile.getParentDirectory()
        .getChildFile (projectFile.getFileNameWithoutExtension())
        .getChildFile ("Samples");
}
} // namespace velmora
