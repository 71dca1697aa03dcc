// Feeds arbitrary bytes to the drum kit reader as a kit file.
#include "drums/KitFile.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = velmora::fuzz::writeInput (velmora::fuzz::scratchFolder().getChildFile ("in.velmorakit"), data, size);
    veldrum::DrumPatch patch;
    juce::String error;
    veldrum::readKitFile (file, patch, error);
    return 0;
}
