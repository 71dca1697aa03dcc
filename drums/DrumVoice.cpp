/*
 * Restarts a drum voice for a new hit and renders it as the only occupied lane of the four-lane
 * renderer, which carries the voice's state from call to call.
 */
#include "drums/DrumVoice.h"

#include "drums/DrumVoiceLanes.h"

#include <algorithm>

namespace veldrum
{
void DrumVoice::start (float newVelocity, uint32_t noiseSeed) noexcept
{
    // A negative velocity would turn the level's pow (velocity, 0.8) into NaN.
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    time = phase = modPhase = 0.0f;
    modePhase = {};
    metalPhase = {};
    filterState1 = filterState2 = crunchHeld = 0.0f;
    crunchCounter = 0;
    releaseGain = 1.0f;
    active = true;
    releasing = false;
    // Xorshift maps 0 to 0, so the seed must be nonzero for any noise to sound.
    noiseState = noiseSeed;
}

void DrumVoice::render (float* output, int numSamples, const float* padValues) noexcept
{
    // One voice is a group of one: the same arithmetic as beside others.
    DrumLaneOutput out;
    out.left = output;
    // The renderer sums the four gains for a lone voice: 1 + 0 + 0 + 0 adds it unscaled.
    out.leftGain = { 1.0f, 0.0f, 0.0f, 0.0f };
    renderSideBySide ({ this, nullptr, nullptr, nullptr }, { padValues, nullptr, nullptr, nullptr }, numSamples, out);
}
} // namespace veldrum
