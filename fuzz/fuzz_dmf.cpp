// Feeds arbitrary bytes to the X-Tracker reader and converts what it accepts,
// in the layout the input's length picks.
#include "FuzzImportChecks.h"

#include "import/module/DmfReader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return velmora::fuzz::fuzzModuleReader (velmora::parseDmfModule, data, size);
}
