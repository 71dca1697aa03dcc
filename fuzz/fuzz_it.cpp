// Feeds arbitrary bytes to the IT reader and converts what it accepts, in
// the layout the input's length picks.
#include "FuzzImportChecks.h"

#include "import/module/ItReader.h"
#include "import/module/ModuleConversion.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    velmora::ImportedSong song;
    juce::String error;
    if (! velmora::parseItModule (velmora::ModuleBytes (data, size), song, error))
    {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    velmora::Project project;
    const auto result = velmora::convertImportedSong (song, "fuzz", project, velmora::fuzz::samplesFolder(),
                                                      (velmora::ModuleImportMode) (size % 3));
    if (! result.ok)
        __builtin_trap();
    velmora::fuzz::checkSong (project);
    velmora::fuzz::clearSamples();
    return 0;
}
