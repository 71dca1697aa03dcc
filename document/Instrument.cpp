/*
 * Forces arpeggiator and gate settings into their valid ranges and turns a pad layout number into
 * its pad count.
 */
#include "document/Instrument.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void arpgate::Settings::sanitise() noexcept
{
    rate = std::clamp (rate, 0, 5);
    mode = std::clamp (mode, 0, 6);
    octaves = std::clamp (octaves, 1, 4);
    // A NaN would pass through std::clamp untouched.
    length = std::isfinite (length) ? std::clamp (length, 0.1f, 1.0f) : 1.0f;
    gateSteps = std::clamp (gateSteps, 1, kGateStepCount);
    // Checks the whole array, whatever gateSteps says; a level that is not finite becomes 1.0.
    for (auto& level : gate)
        level = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 1.0f;
}

int padCountForLayout (int samplerPadLayout) noexcept
{
    switch (samplerPadLayout)
    {
        case 0: return 8;
        case 3: return 64;
        case 4: return 25;
        default: return 16;
    }
}
} // namespace velmora
