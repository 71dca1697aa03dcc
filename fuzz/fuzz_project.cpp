// Feeds arbitrary bytes to the project reader the way a downloaded song
// reaches it, then writes what was read and reads that back: whatever a
// file holds, the song it loads into must save as a file the reader takes,
// and no id may be handed out twice.
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    velmora::Project song;
    juce::String error;
    if (! velmora::ProjectSerializer::projectFromJson (velmora::json::textFromBytes (data, size), song, &error))
        return 0;

    if (song.highestId() >= song.nextIdCounter && song.nextIdCounter != std::numeric_limits<int>::max())
        __builtin_trap();

    velmora::Project again;
    if (! velmora::ProjectSerializer::projectFromJson (velmora::ProjectSerializer::projectToJson (song), again, &error))
        __builtin_trap();
    if (again.tracks.size() != song.tracks.size() || again.patterns.size() != song.patterns.size())
        __builtin_trap();
    return 0;
}
