#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora
{
class AudioEngine;
struct Project;

// A changed song kept when the system ends the program (a logout, a
// shutdown): written whole beside the settings, offered on the next start,
// and removed once it was opened or declined.
namespace recovery
{
    // The kept song, in the settings folder.
    juce::File songFile();

    // Writes the engine's song when it has unsaved changes; an unchanged
    // song writes nothing. True when a song was kept.
    bool keepChangedSong (AudioEngine& engine);

    struct KeptSong
    {
        juce::File file;
        // Where the song was saved before, empty for a song never saved.
        juce::String savedAt;
    };
    // The kept song, when there is one.
    std::optional<KeptSong> find();
    // Reads the kept song back as it was when it was kept.
    bool load (const KeptSong& kept, Project& song);
    // After the song was opened or declined.
    void remove();
} // namespace recovery
} // namespace velmora
