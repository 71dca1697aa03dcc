// Feeds arbitrary text to the SFZ reader, reads every region through the
// getters and plans a drum kit from the result.
#include "import/DrumKitBuilder.h"
#include "import/sfz/SfzParser.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Includes resolve against a folder that does not exist, so the run reads
    // no file of the machine's.
    static const juce::File base ("/nonexistent-velmora-fuzz/kit.sfz");
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<size_t> (size, 1u << 20));

    velmora::SfzFile parsed;
    velmora::parseSfzText (text, base, parsed);
    int total = 0;
    for (const auto& region : parsed.regions)
    {
        total += velmora::getSfzLoKey (region.opcodes) + velmora::getSfzHiKey (region.opcodes)
                 + velmora::getSfzRootKey (region.opcodes) + velmora::getSfzInt (region.opcodes, "lovel", 1);
        total += (int) velmora::getSfzFloat (region.opcodes, "volume", 0.0f);
    }

    velmora::DrumKitBuild kit;
    velmora::sfzRegionsToKit (parsed, kit);
    if (kit.pads.size() > 64 || kit.padSlots.size() != kit.pads.size())
        __builtin_trap();
    for (auto slot : kit.padSlots)
        if (slot < 0 || slot > 63)
            __builtin_trap();
    return total == 123456789 ? 1 : 0;
}
