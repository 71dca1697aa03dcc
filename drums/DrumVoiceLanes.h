#pragma once

#include "drums/DrumVoice.h"

#include <array>

namespace veldrum
{
inline constexpr int drumLaneCount = 4;

// Where a group of voices sounds: each lane's samples, times that lane's
// gain, are added to `left` and, when it is given, to `right`.
struct DrumLaneOutput
{
    float* left = nullptr;
    float* right = nullptr;
    std::array<float, drumLaneCount> leftGain {}, rightGain {};
};

// Renders up to four voices side by side, each lane one voice with its pad's
// 25 values; a null voice leaves its lane empty. The lanes never mix before
// the output, and every lane meets the same arithmetic whatever the others
// hold, so a voice sounds the same in any lane and beside any other voices.
// Voices that end within the call become inactive, as `DrumVoice::render`.
void renderSideBySide (const std::array<DrumVoice*, drumLaneCount>& voices, const std::array<const float*, drumLaneCount>& padValues,
                       int numSamples, const DrumLaneOutput& output) noexcept;
} // namespace veldrum
