// Feeds arbitrary text to the SFZ reader, reads every region through the
// getters and plans a drum kit from the result.
#include "import/DrumKitBuilder.h"
#include "import/sfz/SfzParser.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Includes resolve against a folder that does not exist, so the run reads
    // no file of the machine's.
    static const juce::File base ("/nonexistent-velmora-fuzz/kit.sfz");
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<size_t> (size, 1u << 20));

    velmora::SfzFile parsed;
    velmora::parseSfzText (text, base, parsed);
    // Unsigned, so the checksum itself never overflows.
    uint32_t total = 0;
    for (const auto& region : parsed.regions)
    {
        total += (uint32_t) velmora::getSfzLoKey (region.opcodes) + (uint32_t) velmora::getSfzHiKey (region.opcodes)
                 + (uint32_t) velmora::getSfzRootKey (region.opcodes) + (uint32_t) velmora::getSfzInt (region.opcodes, "lovel", 1);
        const auto volume = velmora::getSfzFloat (region.opcodes, "volume", 0.0f);
        total += std::isfinite (volume) ? (uint32_t) (int32_t) std::clamp (volume, -1.0e6f, 1.0e6f) : 0u;
    }

    velmora::DrumKitBuild kit;
    velmora::sfzRegionsToKit (parsed, kit);
    if (kit.pads.size() > 64 || kit.padSlots.size() != kit.pads.size())
        __builtin_trap();
    for (auto slot : kit.padSlots)
        if (slot < 0 || slot > 63)
            __builtin_trap();
    return total == 123456789u ? 1 : 0;
}
