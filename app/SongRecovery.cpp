#include "app/SongRecovery.h"

#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace velmora::recovery
{
namespace
{
    juce::File folder() { return getSettingsFolder().getChildFile ("Recovery"); }
    // The song file holds no path of its own: the place it came from is kept beside it.
    juce::File noteFile() { return folder().getChildFile ("recovery.json"); }
} // namespace

juce::File songFile()
{
    return folder().getChildFile ("Recovered Song.velmora");
}

bool keepChangedSong (AudioEngine& engine)
{
    if (! engine.hasUnsavedChanges())
        return false;
    // The snapshot takes the plug-ins' state along, as a save does.
    const auto song = engine.captureProjectSnapshot();
    auto* note = new juce::DynamicObject();
    note->setProperty ("song", song.filePath);
    return writeSettingsJson (noteFile(), juce::var (note)) && ProjectSerializer::saveToFile (song, songFile());
}

std::optional<KeptSong> find()
{
    if (! songFile().existsAsFile())
        return std::nullopt;
    return KeptSong { songFile(), readSettingsJson (noteFile())["song"].toString() };
}

bool load (const KeptSong& kept, Project& song)
{
    if (! ProjectSerializer::loadFromFile (kept.file, song))
        return false;
    song.filePath = kept.savedAt;
    return true;
}

void remove()
{
    folder().deleteRecursively();
}
} // namespace velmora::recovery
