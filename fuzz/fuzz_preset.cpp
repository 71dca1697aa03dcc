// Feeds arbitrary bytes to the preset library as its folder-links file.
#include "instruments/PluginPresetLibrary.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& scratch = velmora::fuzz::scratchFolder();
    velmora::PluginPresetLibrary::Locations locations;
    locations.linksFile = velmora::fuzz::writeInput (scratch.getChildFile ("preset_folders.json"), data, size);
    locations.hostPresetFolder = scratch.getChildFile ("Presets");
    velmora::PluginPresetLibrary library (locations);
    return 0;
}
