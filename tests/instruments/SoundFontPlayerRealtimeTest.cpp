// Note-ons run on the audio thread, which must not free memory either: a
// voice slot must never hold the last reference to data the message thread
// has already replaced.
#include "instruments/soundfont/SoundFontPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingFrees = false;
thread_local int freesCounted = 0;

void countedFree (void* p) noexcept
{
    if (p != nullptr && countingFrees)
        ++freesCounted;
    std::free (p);
}
} // namespace

// Pass-throughs to the default allocator's free, counting while armed.
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

using namespace velmora;

namespace
{
SoundFontPlayer::DataPtr dataNamed (const char* zoneName)
{
    auto data = std::make_shared<SoundFontData>();
    data->pcm = std::make_shared<const SamplePoints> (4800, 0.5f);
    SoundFontZone zone;
    zone.name = juce::String (zoneName); // a string of its own, shared only by copies
    zone.end = 4800;
    zone.loopEnd = 4800;
    data->banks.push_back ({ 0, "Bank", { { 0, 0, "Preset", { zone } } } });
    return data;
}

int freesDuringNoteOn (SoundFontPlayer& player)
{
    freesCounted = 0;
    countingFrees = true;
    player.noteOn (0, 60, 1.0f, 0.0f, 0);
    countingFrees = false;
    return freesCounted;
}
} // namespace

TEST (SoundFontPlayerRealtime, NoteOnFreesNothingAfterTheDataWasReplaced)
{
    // Both ways the message thread replaces a player's data: a load, and
    // taking another player's state.
    for (const bool byCopy : { false, true })
    {
        SCOPED_TRACE (byCopy ? "copyStateFrom" : "loadData");
        SoundFontPlayer player;
        ASSERT_TRUE (player.loadData (dataNamed ("old zone")));
        player.noteOn (0, 60, 1.0f, 0.0f, 0);

        SoundFontPlayer source;
        ASSERT_TRUE (source.loadData (dataNamed ("new zone")));
        if (byCopy)
            player.copyStateFrom (source);
        else
            ASSERT_TRUE (player.loadData (source.getLoadedData()));
        EXPECT_EQ (freesDuringNoteOn (player), 0);
    }
}
