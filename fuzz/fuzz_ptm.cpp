// Feeds arbitrary bytes to the PolyTracker reader and converts what it accepts, in
// the layout the input's length picks.
#include "FuzzImportChecks.h"

#include "import/module/PtmReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return velmora::fuzz::fuzzModuleReader (velmora::parsePtmModule, data, size);
}
