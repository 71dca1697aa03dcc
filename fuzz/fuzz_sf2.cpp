// Feeds arbitrary bytes to the SF2 reader and walks what it returns: every
// zone must point inside the sample data it claims.
#include "instruments/soundfont/Sf2Parser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto parsed = velmora::parseSoundFont (data, size, "fuzz", "/fuzz.sf2", &error);
    if (parsed == nullptr)
        return 0;

    const auto points = parsed->pcmSize();
    double sum = 0.0;
    for (const auto& bank : parsed->banks)
        for (const auto& preset : bank.presets)
            for (const auto& zone : preset.zones)
            {
                if (zone.start > zone.end || zone.end > points)
                    std::abort();
                if (zone.end > zone.start)
                    sum += parsed->pcmData()[zone.start] + parsed->pcmData()[zone.end - 1];
            }
    return sum > 1.0e30 ? 1 : 0;
}
