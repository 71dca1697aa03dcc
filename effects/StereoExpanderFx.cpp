/*
 * Splits the stereo pair into mid and side, reshapes the side and rebuilds left and right from the
 * two. The side can be high-passed, is scaled by the width, and gains an all-pass-filtered copy of
 * the mid. The result is then blended with the input. prepareToPlay designs the filters, and
 * process redesigns the side filter when its cutoff changes.
 */
#include "effects/StereoExpanderFx.h"

#include "effects/dsp/FilterParams.h"

namespace velmora::fx
{
namespace
{
    constexpr double kAllPassHz[StereoExpanderFx::kAllPassCount] = { 280.0, 820.0, 2300.0, 6200.0 };
    constexpr double kAllPassQ = 0.8;
    constexpr double kSideHighPassQ = 0.7071;
    // Settings below this, including the default of 0, switch the side high-pass off.
    constexpr float kMonoBelowMinimumHz = 20.0f;
    constexpr float kDecorrelateScale = 0.6f;
} // namespace

StereoExpanderFx::StereoExpanderFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.stereoexpander", "Velmora Stereo Expander"),
      widthValue (params::rawValue (apvts, "width")),
      decorrelateValue (params::rawValue (apvts, "decorrelate")),
      monoBelowValue (params::rawValue (apvts, "monoBelowHz")),
      centreDbValue (params::rawValue (apvts, "centerDb")),
      monoCheckValue (params::rawValue (apvts, "monoCheck")),
      mixValue (params::rawValue (apvts, "mix"))
{
}

StereoExpanderFx::~StereoExpanderFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout StereoExpanderFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("width", "Width", 0.0f, 2.5f, 1.4f, "", kLinearSkew));
    layout.add (makeFloatParameter ("decorrelate", "Decorrelate", 0.0f, 1.0f, 0.3f, "", kLinearSkew));
    layout.add (makeFloatParameter ("monoBelowHz", "Mono Below", 0.0f, 500.0f, 0.0f, " Hz", 120.0f));
    layout.add (makeFloatParameter ("centerDb", "Centre", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeBoolParameter ("monoCheck", "Mono Check", false));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void StereoExpanderFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (int i = 0; i < kAllPassCount; ++i)
        allPasses[i] = makeAllPassBiquad (sampleRate, kAllPassHz[i], kAllPassQ);

    sideHighPass = makeHighPassBiquad (sampleRate, 120.0, kSideHighPassQ);
    // No active cutoff equals -1, so the first block with the high-pass on replaces the 120 Hz
    // design above with the parameter's value.
    sideCutoffInUse = -1.0f;
    params::prepareRamp (mix, sampleRate, 0.01, mixValue.load());
    params::prepareRamp (width, sampleRate, 0.02, widthValue.load());
}

void StereoExpanderFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0)
        return;

    const auto monoBelowHz = monoBelowValue.load();
    const auto highPassOn = monoBelowHz >= kMonoBelowMinimumHz;
    if (highPassOn && monoBelowHz != sideCutoffInUse)
    {
        sideHighPass.copyCoefficientsFrom (makeHighPassBiquad (sampleRate, monoBelowHz, kSideHighPassQ));
        sideCutoffInUse = monoBelowHz;
    }

    const auto decorrelate = kDecorrelateScale * decorrelateValue.load();
    const auto centreGain = std::pow (10.0f, centreDbValue.load() / 20.0f);
    const auto monoCheck = params::isOn (monoCheckValue.load());
    width.setTargetValue (widthValue.load());
    mix.setTargetValue (mixValue.load());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        // Left 0.8 and right 0.2 give mid 0.5 and side 0.3. A width of 1.4 makes the side 0.42,
        // and the outputs become 0.92 and 0.08.
        auto mid = (l + r) * 0.5f;
        auto side = (l - r) * 0.5f;

        if (highPassOn)
            side = sideHighPass.process (side, 0);

        side *= width.getNextValue();

        // Added after the width gain, so a mono input, whose side is zero, can still be widened.
        // The mid is used before its centre gain, so the Centre control leaves this part alone.
        if (decorrelate > 0.0f)
            side += decorrelate * processCascade (allPasses, kAllPassCount, mid, 0);

        mid *= centreGain;
        // The side enters with opposite signs and cancels when the channels are summed, so width
        // and decorrelation do not alter the mono sum.
        const auto wetL = monoCheck ? mid : mid + side;
        const auto wetR = monoCheck ? mid : mid - side;

        const auto w = mix.getNextValue();
        left[i] = (1.0f - w) * l + w * wetL;
        right[i] = (1.0f - w) * r + w * wetR;
    }
}
} // namespace velmora::fx
