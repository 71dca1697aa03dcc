/*
 * Adjusts the level, balance and stereo image of a signal, sample by sample. Each pair passes
 * through the optional DC filter, then the width stage, then polarity, swap, pan and gain, so
 * later steps act on what earlier ones produced. Switches are read once per block, while gain, pan
 * and width glide through smoothers. The filter memories persist between blocks, and process does
 * nothing until prepareToPlay has set them up.
 */
#include "effects/UtilityBassMonoFx.h"

#include "effects/dsp/FilterParams.h"

#include <numbers>

namespace velmora::fx
{
UtilityBassMonoFx::UtilityBassMonoFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.utility", "Velmora Utility"),
      gainDbValue (params::rawValue (apvts, "gainDb")),
      panValue (params::rawValue (apvts, "pan")),
      widthValue (params::rawValue (apvts, "width")),
      bassMonoValue (params::rawValue (apvts, "bassMonoEnabled")),
      bassMonoFreqValue (params::rawValue (apvts, "bassMonoFreqHz")),
      invertLeftValue (params::rawValue (apvts, "invertLeft")),
      invertRightValue (params::rawValue (apvts, "invertRight")),
      swapValue (params::rawValue (apvts, "swapLR")),
      dcFilterValue (params::rawValue (apvts, "dcFilter"))
{
}

UtilityBassMonoFx::~UtilityBassMonoFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout UtilityBassMonoFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("gainDb", "Gain", -60.0f, 24.0f, 0.0f, " dB", 0.0f));
    layout.add (makeFloatParameter ("pan", "Pan", -1.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("width", "Width", 0.0f, 2.0f, 1.0f, "", kLinearSkew));
    layout.add (makeBoolParameter ("bassMonoEnabled", "Bass Mono", false));
    layout.add (makeFloatParameter ("bassMonoFreqHz", "Bass Mono Freq", 40.0f, 300.0f, 120.0f, " Hz", 110.0f));
    layout.add (makeBoolParameter ("invertLeft", "Invert L", false));
    layout.add (makeBoolParameter ("invertRight", "Invert R", false));
    layout.add (makeBoolParameter ("swapLR", "Swap L/R", false));
    layout.add (makeBoolParameter ("dcFilter", "DC Filter", false));
    return layout;
}

void UtilityBassMonoFx::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    crossover.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    crossover.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    crossover.reset();
    // The frequency parameter starts at 40 Hz, so -1 matches no setting and makes the next process
    // call set the cutoff for the new sample rate.
    lastCrossoverHz = -1.0f;

    params::prepareRamp (gain, sampleRate, 0.01, params::decibelsToGain (gainDbValue.load()));
    params::prepareRamp (pan, sampleRate, 0.01, panValue.load());
    params::prepareRamp (width, sampleRate, 0.01, widthValue.load());

    for (int k = 0; k < 2; ++k)
        dcLastOutput[k] = dcLastInput[k] = 0.0f;

    // Puts the filter's corner near 10 Hz. At 48 kHz this is about 0.99869, and a value closer to
    // 1 would lower the corner.
    dcCoefficient = (float) (1.0 - 2.0 * std::numbers::pi * 10.0 / sampleRate);
    prepared = true;
}

UtilityBassMonoFx::PanLaw UtilityBassMonoFx::equalPowerPan (float position) noexcept
{
    // Maps -1..1 to 0..pi/2. The squares of cosine and sine add up to 1, so centre gives 0.7071 on
    // each side and -1 gives 1 and 0.
    const auto theta = (juce::jlimit (-1.0f, 1.0f, position) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    return { std::cos (theta), std::sin (theta) };
}

float UtilityBassMonoFx::dcBlock (float x, int channel) noexcept
{
    // Changes pass while a steady level leaks away: at 48 kHz a step from 0 to 1 gives 1, then
    // about 0.9987, then 0.9974.
    const auto y = x - dcLastInput[channel] + dcCoefficient * dcLastOutput[channel];
    dcLastInput[channel] = x;
    dcLastOutput[channel] = y;
    return y;
}

void UtilityBassMonoFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0 || ! prepared)
        return;

    // Keeps JUCE from treating a buffer marked as cleared as silence after samples are written
    // through the raw pointers.
    buffer.setNotClear();
    const auto bassMono = params::isOn (bassMonoValue.load());
    const auto dcFilter = params::isOn (dcFilterValue.load());
    const auto invertLeft = params::isOn (invertLeftValue.load());
    const auto invertRight = params::isOn (invertRightValue.load());
    const auto swap = params::isOn (swapValue.load());

    if (const auto crossoverHz = bassMonoFreqValue.load(); ! (crossoverHz == lastCrossoverHz))
    {
        crossover.setCutoffFrequency (crossoverHz);
        lastCrossoverHz = crossoverHz;
    }

    gain.setTargetValue (params::decibelsToGain (gainDbValue.load()));
    pan.setTargetValue (panValue.load());
    width.setTargetValue (widthValue.load());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    PanLaw panLaw;

    for (int i = 0; i < samples; ++i)
    {
        auto l = left[i];
        auto r = right[i];

        if (dcFilter)
        {
            l = dcBlock (l, 0);
            r = dcBlock (r, 1);
        }

        // Taken before the branch so that the width ramp advances once per sample in both modes.
        const auto w = width.getNextValue();
        float outL, outR;

        if (bassMono)
        {
            float lowL, highL, lowR, highR;
            crossover.processSample (0, l, lowL, highL);
            crossover.processSample (1, r, lowR, highR);
            // Only the high band keeps a side signal. Lows of 0.6 and 0.2 become 0.4 in both
            // outputs, whatever the width.
            const auto midHigh = (highL + highR) * 0.5f;
            const auto sideHigh = (highL - highR) * 0.5f * w;
            const auto lowMono = (lowL + lowR) * 0.5f;
            outL = midHigh + sideHigh + lowMono;
            outR = midHigh - sideHigh + lowMono;
        }
        else
        {
            // For an input of 1 and 0, mid and side are both 0.5. Width 0 gives 0.5 and 0.5, width
            // 1 restores the input, and width 2 gives 1.5 and -0.5.
            const auto mid = (l + r) * 0.5f;
            const auto side = (l - r) * 0.5f * w;
            outL = mid + side;
            outR = mid - side;
        }

        // Inversion comes before the swap, so with both on, Invert L flips the signal that ends up
        // on the right.
        if (invertLeft)
            outL = -outL;
        if (invertRight)
            outR = -outR;
        if (swap)
            std::swap (outL, outR);

        // The pan law only needs recomputing while the pan glides.
        const auto panGliding = pan.isSmoothing();
        // panGliding is taken before getNextValue because the ramp's last step ends the smoothing,
        // and asking afterwards would miss the final position. The first sample computes the law
        // in any case, since panLaw starts afresh in each block.
        if (const auto p = pan.getNextValue(); panGliding || i == 0)
            panLaw = equalPowerPan (p);

        // The factor sqrt(2) brings centre to unity, so a hard pan lifts the remaining channel by
        // about 3 dB.
        const auto g = gain.getNextValue() * 1.4142135f;
        left[i] = panLaw.left * g * outL;
        right[i] = panLaw.right * g * outR;
    }
}
} // namespace velmora::fx
