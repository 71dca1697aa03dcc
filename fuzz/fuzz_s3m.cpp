// Feeds arbitrary bytes to the S3M reader and converts what it accepts, in
// the layout the input's length picks.
#include "FuzzImportChecks.h"

#include "import/module/ModuleConversion.h"
#include "import/module/S3mReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    velmora::ImportedSong song;
    juce::String error;
    if (! velmora::readS3mModule (velmora::ModuleBytes (data, size), song, error))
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
