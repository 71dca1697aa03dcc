// Feeds arbitrary bytes to the import entry: format detection, ZIP archives
// and whichever reader the bytes select, then the conversion.
#include "FuzzImportChecks.h"

#include "import/module/ModuleImport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    velmora::Project project;
    project.name = "untouched";
    const auto result = velmora::importTrackerModuleData (data, size, "fuzz.zip", project, velmora::fuzz::samplesFolder(),
                                                          (velmora::ModuleImportMode) (size % 3));
    if (result.ok)
        velmora::fuzz::checkSong (project);
    else if (result.error.isEmpty() || project.name != "untouched")
        __builtin_trap();
    velmora::fuzz::clearSamples();
    return 0;
}
