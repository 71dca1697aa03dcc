/*
 * Multiplies each stereo channel by its own oscillator and blends the product with the dry signal.
 * For every frame process turns a shared LFO into a frequency factor, derives a phase increment
 * per channel, and asks carrierValue for the waveform at the current phase. polyBlep rounds off
 * the jumps in the square and saw shapes to reduce aliasing. The carrier and LFO phases persist
 * between blocks, and prepareToPlay restarts them.
 */
#include "effects/RingModFx.h"

#include "effects/dsp/ModulationMath.h"

namespace velmora::fx
{
namespace
{
    // The PolyBLEP correction of a unit step at phase 0, for phase t and increment dt.
    float polyBlep (float t, float dt) noexcept
    {
        // Just after the step the correction rises from -1 to 0 over one increment; with dt 0.01
        // and t 0.005 it is -0.25.
        if (t < dt)
        {
            const auto u = t / dt;
            return 2.0f * u - u * u - 1.0f;
        }
        // Just before the step it climbs from 0 towards 1. The two windows cannot overlap while dt
        // stays below 0.5, which the frequency limit in process ensures.
        if (t > 1.0f - dt)
        {
            const auto u = (t - 1.0f) / dt;
            return u * u + 2.0f * u + 1.0f;
        }
        return 0.0f;
    }

    // The cases follow the "waveform" choice order, with sine as the default. The square needs two
    // corrections, one for its rise at phase 0 and one, shifted by half a cycle, for its fall at
    // 0.5. The triangle has no jump and needs none.
    float carrierValue (int wave, float t, float dt) noexcept
    {
        switch (wave)
        {
            case 1: return 1.0f - 4.0f * std::abs (t - 0.5f);
            case 2: return (t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (std::fmod (t + 0.5f, 1.0f), dt);
            case 3: return 2.0f * t - 1.0f - polyBlep (t, dt);
            default: return std::sin (juce::MathConstants<float>::twoPi * t);
        }
    }
} // namespace

RingModFx::RingModFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.ringmod", "Velmora Ring Modulator"),
      carrierParam (apvts.getRawParameterValue ("carrierFreqHz")),
      waveformParam (apvts.getRawParameterValue ("waveform")),
      lfoRateParam (apvts.getRawParameterValue ("lfoRateHz")),
      lfoDepthParam (apvts.getRawParameterValue ("lfoDepth")),
      spreadParam (apvts.getRawParameterValue ("stereoSpreadHz")),
      rectifyParam (apvts.getRawParameterValue ("rectify")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

RingModFx::~RingModFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout RingModFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("carrierFreqHz", "Carrier", 20.0f, 5000.0f, 440.0f, " Hz", 300.0f));
    layout.add (makeChoiceParameter ("waveform", "Waveform", { "Sine", "Triangle", "Square", "Saw" }, 0));
    layout.add (makeFloatParameter ("lfoRateHz", "LFO Rate", 0.05f, 20.0f, 1.0f, " Hz", 2.0f));
    layout.add (makeFloatParameter ("lfoDepth", "LFO Depth", 0.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("stereoSpreadHz", "Stereo Spread", 0.0f, 50.0f, 0.0f, " Hz", kLinearSkew));
    layout.add (makeFloatParameter ("rectify", "Rectify", 0.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    return layout;
}

void RingModFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Equal starting phases keep both channels identical in carrier as long as the spread is 0.
    carrierPhase[0] = carrierPhase[1] = 0.0;
    lfoPhase = 0.0;
    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
}

void RingModFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0)
        return;

    const auto wave = dsp::choiceIndex (waveformParam->load(), 3);
    // The spread is added to the right carrier alone: 440 Hz with a spread of 5 gives 440 and 445
    // Hz, which drift through one cycle against each other five times a second.
    const double carriers[2] = { (double) carrierParam->load(), (double) carrierParam->load() + (double) spreadParam->load() };
    const auto lfoDepth = (double) lfoDepthParam->load();
    const auto rectify = rectifyParam->load();
    const auto lfoIncrement = (double) lfoRateParam->load() / sampleRate;
    const auto upper = 0.45 * sampleRate;
    mixSmoother.setTargetValue (mixParam->load());

    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto lfo = dsp::sineOfCycles (lfoPhase);
        lfoPhase = dsp::wrapPhase (lfoPhase + lfoIncrement);
        // Full LFO depth bends the pitch one octave each way, so 440 Hz moves between 220 and 880
        // Hz. The factor scales the spread as well.
        const auto factor = std::pow (2.0, lfo * lfoDepth);
        const auto mix = mixSmoother.getNextValue();

        for (int j = 0; j < 2; ++j)
        {
            const auto x = channels[j][n];
            // The same increment must drive both the phase and polyBlep, or the rounding would not
            // match the jump.
            const auto dt = juce::jlimit (1.0, upper, carriers[j] * factor) / sampleRate;
            const auto c = carrierValue (wave, (float) carrierPhase[j], (float) dt);
            carrierPhase[j] = dsp::wrapPhase (carrierPhase[j] + dt);
            // Rectify fades out the negative half of the carrier: c = -0.8 becomes -0.4 at 0.5 and
            // 0 at 1, while positive values stay as they are. The offset this adds lets some of
            // the unshifted input through.
            channels[j][n] = ((1.0f - rectify) * c + rectify * juce::jmax (c, 0.0f)) * x * mix + (1.0f - mix) * x;
        }
    }
}
} // namespace velmora::fx
