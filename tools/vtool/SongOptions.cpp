// What most commands do first: read the song named on the command line and
// apply the skin asked for.
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace vtool
{
bool readSongFile (const juce::String& path, velmora::Project& song, juce::String& error)
{
    if (velmora::ProjectSerializer::loadFromFile (fileArg (path), song, &error))
        return true;
    // The reader's own reason is kept when it gave one, so a failure reaches the caller with some
    // text either way.
    if (error.isEmpty())
        error = "could not read " + path;
    return false;
}

bool loadSongFile (velmora::AudioEngine& engine, const juce::String& path, juce::String& error)
{
    // Reading into a local song first means a failed read leaves the engine with the song it had.
    velmora::Project song;
    if (! readSongFile (path, song, error))
        return false;
    engine.loadProject (std::move (song));
    return true;
}

bool applySkinOption (velmora::SkinManager& skins, const juce::StringArray& args, juce::String& error)
{
    const auto id = optionValue (args, "--skin");
    if (id.isEmpty())
        return true;
    // The skin is selected by its position, so the search runs over indices; the id must match
    // exactly, including case, and the first match wins.
    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
        if (skins.getSkins()[(size_t) i].id == id)
        {
            skins.setCurrentSkin (i);
            return true;
        }
    error = "unknown skin id \"" + id + "\"";
    return false;
}
} // namespace vtool
