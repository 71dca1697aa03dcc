#pragma once

#include <array>

namespace velmora::arpgate
{
inline constexpr int kGateStepCount = 16;

// Per-instrument arpeggiator and rhythmic gate, copied whole into each block's
// working copy by the engine.
struct Settings
{
    int rate = 2;      // index of the step length, 0..5
    bool arpOn = false;
    int mode = 0;      // 0..6
    int octaves = 1;   // 1..4
    bool legato = true;
    float length = 1.0f; // fraction of a step, 0.1..1
    bool gateOn = false;
    int gateSteps = 16; // 1..16
    std::array<float, kGateStepCount> gate { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                             1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // Brings every value into its range in place; booleans are left alone.
    void sanitise() noexcept;

    bool operator== (const Settings&) const = default;
};
} // namespace velmora::arpgate
