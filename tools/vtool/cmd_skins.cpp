// vtool skins: the skin list and the current skin as the program finds them
// at a start, optionally after loading a skin file or choosing a skin.
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"

using velmora::Skin;
using velmora::SkinManager;

namespace
{
// Gives more than the entries of the skin list: colours too, each as text from formatSkinColour,
// with the track palette in its own order.
juce::var describeCurrent (const Skin& skin)
{
    juce::Array<juce::var> palette;
    for (auto colour : skin.trackPalette)
        palette.add (velmora::formatSkinColour (colour));
    return vtool::object ({ { "id", skin.id },
                            { "name", skin.name },
                            { "dark", skin.dark },
                            { "accentPrimary", velmora::formatSkinColour (skin.accentPrimary) },
                            { "trackPalette", palette } });
}

// Reads the file from disk instead of asking the manager, so the report shows what was really
// stored. No file gives null, and text that is not JSON is returned raw.
juce::var readPrefsBack()
{
    const auto file = SkinManager::prefsFile();
    if (! file.existsAsFile())
        return {};
    juce::var parsed;
    if (juce::JSON::parse (file.loadFileAsString(), parsed).failed())
        return file.loadFileAsString();
    return parsed;
}

vtool::Registrar skins ("skins", "[--load FILE | --select ID]", [] (const juce::StringArray& args)
{
    const bool load = args.size() == 2 && args[0] == "--load";
    const bool select = args.size() == 2 && args[0] == "--select";
    if (! args.isEmpty() && ! load && ! select)
        return vtool::fail ("usage: skins [--load FILE | --select ID]");

    // Built on the real preferences file, so a load or a choice here acts on the same file the
    // program uses.
    SkinManager manager (SkinManager::prefsFile());
    // Remains null in the report unless a file was loaded.
    juce::var loaded;
    if (load)
    {
        if (! manager.loadSkinFile (vtool::fileArg (args[1])))
            return vtool::fail ("Invalid JSON skin file.");
        loaded = true;
    }
    if (select)
    {
        const auto& list = manager.getSkins();
        const auto found = std::find_if (list.begin(), list.end(), [&] (const Skin& s) { return s.id == args[1]; });
        if (found == list.end())
            return vtool::fail ("unknown skin id \"" + args[1] + "\"");
        // The manager selects by position, so the id is turned into an index: the third skin gives
        // 2.
        manager.setCurrentSkin ((int) std::distance (list.begin(), found));
    }

    // Collected after the load or choice, so the list reflects it.
    juce::Array<juce::var> list;
    for (const auto& skin : manager.getSkins())
        list.add (vtool::object ({ { "id", skin.id }, { "name", skin.name }, { "dark", skin.dark } }));

    return vtool::printJson (vtool::object ({ { "skins", list },
                                              { "current", describeCurrent (manager.getCurrentSkin()) },
                                              { "loaded", loaded },
                                              { "prefs", readPrefsBack() } }));
});
} // namespace
