/*
 * Raises or lowers the level of a stereo signal where a sound strikes and where it rings on, using
 * one gain for both channels. process takes the louder channel's magnitude, runs it through three
 * envelopes and turns their differences into decibels. The envelopes and smoothers carry over from
 * block to block, so prepareToPlay must run first to set the sample rate and restart them.
 */
#include "effects/TransientShaperFx.h"

#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx
{
using namespace dynamics;

namespace
{
    // One peak follower step: rise with the rising coefficient, fall with the falling one.
    float follow (float envelope, float x, float rising, float falling) noexcept
    {
        // A coefficient nearer 1 moves more slowly. With a falling coefficient of 0.9, an envelope
        // of 1.0 meeting silence drops to 0.9, then 0.81.
        return x > envelope ? x * (1.0f - rising) + envelope * rising : x * (1.0f - falling) + envelope * falling;
    }
} // namespace

TransientShaperFx::TransientShaperFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.transient", "Velmora Transient Shaper"),
      attackParam (rawParameter (apvts, "attack")),
      sustainParam (rawParameter (apvts, "sustain")),
      speedParam (rawParameter (apvts, "speed")),
      softClipParam (rawParameter (apvts, "softClipOut")),
      outputParam (rawParameter (apvts, "outputGainDb"))
{
}

TransientShaperFx::~TransientShaperFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TransientShaperFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("attack", "Attack", -1.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("sustain", "Sustain", -1.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("speed", "Speed", 0.5f, 2.0f, 1.0f, "x", 1.0f));
    layout.add (makeBoolParameter ("softClipOut", "Soft Clip Out", true));
    layout.add (makeFloatParameter ("outputGainDb", "Output", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    return layout;
}

void TransientShaperFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    envFast = envMid = envSlow = 0.0f;
    prepareSmoother (attackAmount, sampleRate, read (attackParam));
    prepareSmoother (sustainAmount, sampleRate, read (sustainParam));
    prepareSmoother (outputGain, sampleRate, dbToGain (read (outputParam)));
}

void TransientShaperFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0)
        return;

    const auto speed = juce::jlimit (0.25f, 4.0f, read (speedParam));
    const auto fs = (float) sampleRate;
    // Speed shortens the time constants. At 48 kHz, 0.5 ms is 24 samples, so speed 1 gives
    // exp(-1/24), about 0.959, and speed 2 acts like 12 samples.
    const auto c1 = std::exp (-speed / (fs * 0.0005f));
    const auto c2 = std::exp (-speed / (fs * 0.015f));
    const auto c3 = std::exp (-speed / (fs * 0.1f));
    const auto c4 = std::exp (-speed / (fs * 0.4f));

    const auto softClip = isOn (softClipParam);
    attackAmount.setTargetValue (read (attackParam));
    sustainAmount.setTargetValue (read (sustainParam));
    outputGain.setTargetValue (dbToGain (read (outputParam)));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const auto x = juce::jmax (std::abs (left[i]), std::abs (right[i]));
        // The fast and middle followers fall at the rate at which the next slower one rises.
        envFast = follow (envFast, x, c1, c2);
        envMid = follow (envMid, x, c2, c3);
        envSlow = follow (envSlow, x, c3, c4);

        // Dividing by the envelope makes the result follow the shape and not the loudness: 0.8
        // against 0.2 gives 0.75, and so does 0.08 against 0.02. The floor avoids a division by
        // zero in silence.
        const auto transient = juce::jmax (envFast - envMid, 0.0f) / juce::jmax (envFast, 0.0001f);
        const auto body = juce::jmax (envMid - envSlow, 0.0f) / juce::jmax (envMid, 0.0001f);

        const auto sustain = sustainAmount.getNextValue();
        const auto attack = attackAmount.getNextValue();
        // With attack at 1, sustain at 0 and a transient of 0.75, this is 11.25 dB, a factor of
        // about 3.65.
        const auto gain = dbToGain ((attack * transient + sustain * body) * 15.0f) * outputGain.getNextValue();

        left[i] *= gain;
        right[i] *= gain;

        if (softClip)
        {
            // Clipping follows the output gain, so a higher output setting also drives the curve
            // harder.
            left[i] = std::tanh (left[i]);
            right[i] = std::tanh (right[i]);
        }
    }
}
} // namespace velmora::fx
