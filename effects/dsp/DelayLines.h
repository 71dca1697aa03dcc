#pragma once

#include "effects/dsp/ModulationMath.h"

// Delay lines shared by the delay, chorus and flanger effects.
namespace velmora::fx::dsp
{
using LagrangeDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

// Sizes a single-channel line for maximumDelay samples and clears it. Only
// called from prepareToPlay: it allocates.
inline void prepareMonoDelay (LagrangeDelay& line, int maximumDelay, double sampleRate, int blockSize)
{
    line.setMaximumDelayInSamples (maximumDelay);
    line.prepare (makeSpec (sampleRate, blockSize, 1));
    line.reset();
}

// Reads the line at delay - 1 samples before the caller pushes this sample's
// input: the order and offset that the delay, chorus and flanger share, so an
// input comes out delay - 1 samples later.
inline float readBeforePush (LagrangeDelay& line, float delay) noexcept
{
    return line.popSample (0, delay - 1.0f);
}
} // namespace velmora::fx::dsp
