/*
 * Generates harmonics from the upper part of a stereo signal and adds them to the untouched input,
 * or outputs them alone in solo. Each sample passes two high-pass sections, a blend of a symmetric
 * and a biased tanh, and a final high-pass. The filters are designed in process() when the cutoff
 * differs from the one in use, which is why preparing only has to clear their state and invalidate
 * that cutoff.
 */
#include "effects/ExciterFx.h"

#include "effects/dsp/FilterParams.h"

namespace velmora::fx
{
namespace
{
    // The even branch's bias; subtracting its tanh keeps silence silent.
    constexpr float kEvenBias = 0.45f;
} // namespace

ExciterFx::ExciterFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.exciter", "Velmora Exciter"),
      freqValue (params::rawValue (apvts, "freqHz")),
      driveDbValue (params::rawValue (apvts, "driveDb")),
      harmonicsValue (params::rawValue (apvts, "harmonics")),
      amountValue (params::rawValue (apvts, "amount")),
      soloValue (params::rawValue (apvts, "solo"))
{
}

ExciterFx::~ExciterFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ExciterFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("freqHz", "Frequency", 1000.0f, 12000.0f, 3500.0f, " Hz", 4000.0f));
    layout.add (makeFloatParameter ("driveDb", "Drive", 0.0f, 30.0f, 12.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("harmonics", "Odd / Even", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    layout.add (makeFloatParameter ("amount", "Amount", 0.0f, 1.0f, 0.4f, "", kLinearSkew));
    layout.add (makeBoolParameter ("solo", "Solo Harmonics", false));
    return layout;
}

void ExciterFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    inputHighPassA.clearState();
    inputHighPassB.clearState();
    outputHighPass.clearState();
    // Filter coefficients depend on the sample rate too. No real cutoff is negative, so this
    // forces a new design on the next block even if the frequency parameter has not moved.
    cutoffInUse = -1.0f;
}

void ExciterFx::designFilters (float cutoffHz)
{
    // The first two sections together are a fourth-order Butterworth high-pass.
    inputHighPassA.copyCoefficientsFrom (makeHighPassBiquad (sampleRate, cutoffHz, 0.5412));
    inputHighPassB.copyCoefficientsFrom (makeHighPassBiquad (sampleRate, cutoffHz, 1.3066));
    // The biased branch creates a constant offset and low-frequency products, which this section
    // reduces. Its corner sits lower, at 2450 Hz for a cutoff of 3500 Hz, to spare the wanted
    // band.
    outputHighPass.copyCoefficientsFrom (makeHighPassBiquad (sampleRate, 0.7 * cutoffHz, 0.7071));
    cutoffInUse = cutoffHz;
}

void ExciterFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0)
        return;

    // The limit keeps the design below half the sample rate: at 22.05 kHz, 12000 Hz becomes about
    // 9922 Hz.
    if (const auto cutoff = juce::jmin (freqValue.load(), (float) (0.45 * sampleRate)); cutoff != cutoffInUse)
        designFilters (cutoff);

    const auto g = std::pow (10.0f, driveDbValue.load() / 20.0f);
    const auto t = harmonicsValue.load();
    const auto amount = amountValue.load();
    const auto solo = params::isOn (soloValue.load());
    const auto evenOffset = std::tanh (kEvenBias);

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < samples; ++i)
        {
            const auto x = data[i];
            const auto h = inputHighPassB.process (inputHighPassA.process (x, channel), channel);
            const auto odd = std::tanh (h * g);
            // The bias makes the curve asymmetric, which yields even harmonics that the plain tanh
            // cannot. At h = 0 both terms are about 0.422 and cancel.
            const auto even = std::tanh (h * g + kEvenBias) - evenOffset;
            const auto shaped = odd * (1.0f - t) + even * t;
            const auto y = outputHighPass.process (shaped, channel);
            // The dry sample was read before this write and bypasses the filters, so an amount of
            // 0 without solo returns the input unchanged.
            data[i] = solo ? y * amount : x + y * amount;
        }
    }
}
} // namespace velmora::fx
