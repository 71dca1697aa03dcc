/*
 * Removes and duplicates tracks, and finds, copies and lists what they play. Clips, audio clips
 * and scene cells name a track by its index, so they must move along with the track list, while
 * output targets name it by id and change only when that track goes. duplicateTrack combines
 * makeTrackCopy with clonePattern, giving the new track patterns of its own. trackPlayList
 * flattens a track's clips and scene cells into the list that the instrument split analyses.
 */
#include "document/Project.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora
{
namespace
{
// Tracks that fed the removed one now go where it went; a track routed to
// itself falls back to the master.
void rerouteInto (Project& project, int removedId, int onwardId)
{
    for (auto& track : project.tracks)
        if (track.outputTargetId == removedId)
            track.outputTargetId = onwardId == removedId ? -1 : onwardId;
}
} // namespace

// A partly covered repeat counts as a whole one, so 9 beats over a 4-beat pattern give 3. The
// small subtraction stops rounding noise just above a multiple from adding a repeat. The result
// stays within 1 to 4, a non-finite quotient gives 1, and a pattern of 0 beats is treated as 1
// beat long.
int clipRepeats (double lengthBeats, int patternBeats) noexcept
{
    const auto repeats = std::ceil (lengthBeats / std::max (patternBeats, 1) - 0.000001);
    return (int) std::clamp (std::isfinite (repeats) ? repeats : 1.0, 1.0, 4.0);
}

bool Project::removeTrack (int track)
{
    if (track < 0 || track >= (int) tracks.size() || tracks.size() <= 1)
        return false;

    // This reference points into the track list, so the rerouting must be done before the erase
    // below. With A feeding G and G feeding H, removing G leaves A feeding H.
    const auto& removed = tracks[(size_t) track];
    rerouteInto (*this, removed.id, removed.outputTargetId);

    // Drops the clips of the removed track and closes the gap: when track 2 goes, a clip on track
    // 5 moves to 4.
    const auto shiftClips = [track] (auto& list) {
        list.erase (std::remove_if (list.begin(), list.end(), [track] (const auto& c) { return c.trackIndex == track; }),
                    list.end());
        for (auto& clip : list)
            if (clip.trackIndex > track)
                --clip.trackIndex;
    };
    shiftClips (clips);
    shiftClips (audioClips);

    for (auto& row : liveSceneSlots)
        if (track < (int) row.size())
            row.erase (row.begin() + track);

    tracks.erase (tracks.begin() + track);
    return true;
}

int Project::duplicateTrack (int track)
{
    if (track < 0 || track >= (int) tracks.size() || ! canAddTrack (tracks[(size_t) track].trackType))
        return -1;

    const auto n = track + 1;
    Track copy;
    makeTrackCopy (copy, *this, tracks[(size_t) track], " Copy");
    insertTrackSlot (n);
    tracks.insert (tracks.begin() + n, std::move (copy));

    // A pattern played both by clips and by scene cells is cloned only once.
    std::map<int, int> clones;
    // An empty cell's negative id passes through, and an id without a pattern maps to itself, so
    // such a clip keeps the reference it had.
    const auto cloneOf = [&] (int id) {
        if (id < 0)
            return id;
        if (const auto it = clones.find (id); it != clones.end())
            return it->second;
        const auto* made = clonePattern (*this, id);
        return clones[id] = made != nullptr ? made->id : id;
    };

    // The count is taken first because the loop appends to the list it walks.
    const auto clipCount = clips.size();
    for (size_t i = 0; i < clipCount; ++i)
    {
        if (clips[i].trackIndex != track)
            continue;
        auto clip = clips[i];
        const auto* source = findPattern (clip.patternId);
        // The name is copied as a string now, since cloneOf may grow the pattern list and leave
        // `source` dangling.
        const auto sourceName = source != nullptr ? source->name : juce::String();
        clip.id = takeNextId();
        clip.trackIndex = n;
        clip.patternId = cloneOf (clip.patternId);
        // Only a label that matched the pattern's name follows the clone's new name; a label of
        // its own is kept.
        if (clip.label == sourceName)
            if (const auto* made = findPattern (clip.patternId))
                clip.label = made->name;
        clips.push_back (std::move (clip));
    }

    const auto audioCount = audioClips.size();
    for (size_t i = 0; i < audioCount; ++i)
    {
        if (audioClips[i].trackIndex != track)
            continue;
        auto clip = audioClips[i];
        clip.id = takeNextId();
        clip.trackIndex = n;
        audioClips.push_back (std::move (clip));
    }

    for (auto& row : liveSceneSlots)
        if (n < (int) row.size() && row[(size_t) track] >= 0)
            row[(size_t) n] = cloneOf (row[(size_t) track]);

    return n;
}

const Pattern* Project::findPattern (int patternId) const noexcept
{
    for (const auto& pattern : patterns)
        if (pattern.id == patternId)
            return &pattern;
    return nullptr;
}

Pattern* Project::findPattern (int patternId) noexcept
{
    return const_cast<Pattern*> (std::as_const (*this).findPattern (patternId));
}

int Project::trackIndexById (int trackId) const noexcept
{
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (tracks[(size_t) i].id == trackId)
            return i;
    return -1;
}

// Clips come first in start order, clips with equal starts keeping their stored order, and then
// the scene cells. Clips carry column state from one to the next (false), while each scene cell
// starts afresh (true) and counts as two repeats, enough to show what rings over the loop. Entries
// whose pattern does not exist are skipped.
std::vector<PatternPlayItem> Project::trackPlayList (int track) const
{
    std::vector<const Clip*> onTrack;
    for (const auto& clip : clips)
        if (clip.trackIndex == track)
            onTrack.push_back (&clip);
    std::stable_sort (onTrack.begin(), onTrack.end(),
                      [] (const Clip* a, const Clip* b) { return a->startBeat < b->startBeat; });

    std::vector<PatternPlayItem> list;
    for (const auto* clip : onTrack)
        if (const auto* pattern = findPattern (clip->patternId))
            list.push_back ({ clip->patternId, clipRepeats (clip->lengthBeats, pattern->beats), false });

    for (const auto& row : liveSceneSlots)
        if (track >= 0 && track < (int) row.size() && findPattern (row[(size_t) track]) != nullptr)
            list.push_back ({ row[(size_t) track], 2, true });

    return list;
}

// The copy gets new ids for itself and its automation lanes, is not armed for recording and has no
// inserts. It is not added to the project; the caller does that.
void makeTrackCopy (Track& target, Project& project, const Track& source, const juce::String& suffix)
{
    target = source;
    target.id = project.takeNextId();
    target.name = source.name + suffix;
    target.recordArmed = false;
    target.inserts.clear();
    for (auto& lane : target.automationLanes)
        lane.id = project.takeNextId();
}

Pattern* clonePattern (Project& project, int patternId)
{
    const auto* source = project.findPattern (patternId);
    if (source == nullptr)
        return nullptr;

    // The copy is complete before the push_back, which may move the patterns and invalidate
    // `source`. For the same reason the returned pointer holds only until the list next changes.
    auto copy = *source;
    copy.id = project.takeNextId();
    copy.name = source->name + " (Copy)";
    project.patterns.push_back (std::move (copy));
    return &project.patterns.back();
}
} // namespace velmora
