// Feeds arbitrary bytes to both settings readers as their files in the
// (private) settings folder: every folder they keep must be absolute, and the
// recent list holds at most ten entries.
#include "document/FolderSettings.h"
#include "document/RecentProjects.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = velmora::fuzz::scratchFolder().getChildFile (".config/Velmora");
    velmora::fuzz::writeInput (folder.getChildFile ("folders.json"), data, size);
    velmora::fuzz::writeInput (folder.getChildFile ("recent.json"), data, size);

    auto& folders = velmora::FolderSettings::instance();
    folders.load();
    for (int kind = 0; kind < 6; ++kind)
    {
        const auto stored = folders.getStoredFolder ((velmora::FolderSettings::Kind) kind);
        if (stored != juce::File() && ! juce::File::isAbsolutePath (stored.getFullPathName()))
            __builtin_trap();
    }

    auto& recent = velmora::RecentProjects::instance();
    recent.load();
    if (recent.getList().size() > 10)
        __builtin_trap();
    return 0;
}
