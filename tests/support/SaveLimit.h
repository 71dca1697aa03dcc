#pragma once

// Songs at the edge of what a song file can hold, for the tests of the edits
// that grow a song.
#include "document/Project.h"
#include "document/ProjectSerializer.h"

#include <limits>

namespace velmora::test
{
// Adds patterns of this shape, as many as the save still takes, found by
// halving how many are added at once.
inline void fillWithPatterns (Project& song, int beats, int stepsPerBeat, int noteColumns)
{
    for (int batch = 256; batch >= 1; batch /= 2)
        for (;;)
        {
            const auto before = song.patterns.size();
            for (int i = 0; i < batch; ++i)
                song.addPattern ("Filler", beats, stepsPerBeat, noteColumns, 0);
            if (ProjectSerializer::saveRefusal (song).isEmpty())
                continue;
            song.patterns.resize (before);
            break;
        }
}

// Leaves the song exactly as many identifiers as opening it gives its
// effects: it still saves, but one more effect is one too many.
inline void spendIdsToTheLast (Project& song)
{
    auto effects = (int) song.masterInserts.size();
    for (const auto& track : song.tracks)
        effects += (int) track.inserts.size();
    for (const auto& slot : song.globalFx)
        effects += slot.isEmpty() ? 0 : 1;
    song.nextIdCounter = std::numeric_limits<int>::max() - effects;
}
} // namespace velmora::test
