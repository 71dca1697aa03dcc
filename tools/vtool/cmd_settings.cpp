/*
 * Shows and changes the folder kept for each kind of file and the list of recent projects, through
 * the shared FolderSettings and RecentProjects instances. Called without arguments, both commands
 * just report. After a change they read the state back from the same instance and print it as
 * JSON, so the output shows the settings in force and not the arguments given. A change that is
 * refused ends the command with the error text.
 */
#include "tools/vtool/Vtool.h"

#include "document/FolderSettings.h"
#include "document/RecentProjects.h"

using velmora::FolderSettings;
using velmora::RecentProjects;

namespace
{
int printFolders()
{
    auto& settings = FolderSettings::instance();
    juce::Array<juce::var> kinds;
    for (int k = 0; k < FolderSettings::kNumKinds; ++k)
    {
        const auto kind = (FolderSettings::Kind) k;
        const auto info = FolderSettings::getKindInfo (kind);
        kinds.add (vtool::object ({ { "kind", info.fileKey },
                                    { "label", info.label },
                                    { "folder", settings.getFolder (kind).getFullPathName() },
                                    { "stored", settings.getStoredFolder (kind).getFullPathName() },
                                    { "missing", settings.isStoredFolderMissing (kind) } }));
    }
    return vtool::printJson (vtool::object ({ { "settingsFile", settings.getSettingsFile().getFullPathName() },
                                              { "folders", kinds } }));
}

// Gives the kind's number for its file key, or -1 if none matches. The comparison is
// case-sensitive.
int findKind (const juce::String& key)
{
    for (int k = 0; k < FolderSettings::kNumKinds; ++k)
        if (key == FolderSettings::getKindInfo ((FolderSettings::Kind) k).fileKey)
            return k;
    return -1;
}

vtool::Registrar folders ("folders", "[set KIND DIR | reset KIND]", [] (const juce::StringArray& args)
{
    if (args.isEmpty())
        return printFolders();

    // The argument count is part of the test, so "set" without a folder gets the usage text and
    // args[2] is read only when it exists.
    const bool set = args[0] == "set" && args.size() == 3;
    const bool reset = args[0] == "reset" && args.size() == 2;
    if (! set && ! reset)
        return vtool::fail ("usage: folders [set KIND DIR | reset KIND]");

    // Checked before the cast to Kind below, which would accept -1 without complaint.
    const auto kind = findKind (args[1]);
    if (kind < 0)
        return vtool::fail ("unknown folder kind \"" + args[1] + "\"");

    juce::String error;
    // A reset goes through the same setFolder call as a set, with an empty File in place of a
    // folder.
    const auto folder = set ? vtool::fileArg (args[2]) : juce::File();
    if (! FolderSettings::instance().setFolder ((FolderSettings::Kind) kind, folder, &error))
        return vtool::fail (error);
    return printFolders();
});

vtool::Registrar recent ("recent", "[add FILE | remove FILE | startup on|off]", [] (const juce::StringArray& args)
{
    auto& list = RecentProjects::instance();
    juce::String error;
    // Starts as true so that a call without arguments passes the check below and goes straight to
    // the listing.
    bool saved = true;
    if (args.size() == 2 && args[0] == "add")
        saved = list.add (vtool::fileArg (args[1]).getFullPathName(), &error);
    else if (args.size() == 2 && args[0] == "remove")
        saved = list.remove (vtool::fileArg (args[1]), &error);
    else if (args.size() == 2 && args[0] == "startup" && (args[1] == "on" || args[1] == "off"))
        saved = list.setShowAtStartup (args[1] == "on", &error);
    else if (! args.isEmpty())
        return vtool::fail ("usage: recent [add FILE | remove FILE | startup on|off]");
    if (! saved)
        return vtool::fail (error);

    juce::Array<juce::var> paths;
    for (const auto& f : list.getList())
        paths.add (f.getFullPathName());
    return vtool::printJson (vtool::object ({ { "recent", paths }, { "showAtStartup", list.getShowAtStartup() } }));
});
} // namespace
