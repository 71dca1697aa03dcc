/*
 * Holds stereo samples on a slower clock and rounds them to fewer levels. For each sample, process
 * runs the input through the optional low-pass pair, advances a jittered clock and, when the clock
 * overflows, captures a new rounded value per channel that sounds until the next overflow. Filter
 * state, clock phase, held values and random state carry over between blocks, and prepareToPlay
 * has to set them up first.
 */
#include "effects/BitcrusherFx.h"

#include "effects/dsp/FilterParams.h"

namespace velmora::fx
{
BitcrusherFx::BitcrusherFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.bitcrusher", "Velmora Bitcrusher"),
      bitDepthValue (params::rawValue (apvts, "bitDepth")),
      downsampleValue (params::rawValue (apvts, "downsampleRateHz")),
      jitterValue (params::rawValue (apvts, "jitter")),
      ditherValue (params::rawValue (apvts, "dither")),
      preFilterValue (params::rawValue (apvts, "preFilterHz")),
      mixValue (params::rawValue (apvts, "mix"))
{
}

BitcrusherFx::~BitcrusherFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout BitcrusherFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("bitDepth", "Bit Depth", 1.0f, 24.0f, 12.0f, " bit", kLinearSkew));
    layout.add (makeFloatParameter ("downsampleRateHz", "Sample Rate", 500.0f, 44100.0f, 22050.0f, " Hz", 6000.0f));
    layout.add (makeFloatParameter ("jitter", "Jitter", 0.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeBoolParameter ("dither", "Dither", false));
    layout.add (makeFloatParameter ("preFilterHz", "Pre-Filter", 1000.0f, 20000.0f, 20000.0f, " Hz", 6000.0f));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void BitcrusherFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (auto* filter : { &preFilterA, &preFilterB })
    {
        filter->prepare (spec);
        filter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter->setResonance (0.7071f);
        filter->reset();
    }

    heldLeft = heldRight = 0.0f;
    // Starting at 1 makes the first processed sample overflow the clock, so input is captured at
    // once instead of the zeroed held values sounding.
    holdPhase = 1.0f;
    params::prepareRamp (mix, sampleRate, 0.01, mixValue.load());
    prepared = true;
}

float BitcrusherFx::quantise (float x, float levels, bool dither) noexcept
{
    if (dither)
    {
        rngState = params::nextXorshift (rngState);
        const auto first = params::uniform24 (rngState);
        rngState = params::nextXorshift (rngState);
        const auto second = params::uniform24 (rngState);
        // The difference of two uniform draws has a triangular spread centred on zero, scaled here
        // to the rounding step.
        x += (first - second) / levels;
    }

    return std::round (x * levels) / levels;
}

void BitcrusherFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0 || ! prepared)
        return;

    buffer.setNotClear();
    const auto fs = (float) sampleRate;
    // Steps per unit of amplitude: 12 bits give 2^11 = 2048, while 1 bit gives 1, so values round
    // to whole numbers.
    const auto levels = std::pow (2.0f, juce::jlimit (1.0f, 24.0f, bitDepthValue.load()) - 1.0f);
    // Clock advance per sample: 22050 Hz at a 44100 Hz rate gives 0.5, a capture on every second
    // sample. The upper limit keeps the ratio from passing 1.
    const auto ratio = juce::jlimit (100.0f, fs, downsampleValue.load()) / fs;
    const auto jitter = jitterValue.load();
    const auto dither = params::isOn (ditherValue.load());

    const auto cutoff = juce::jmin (preFilterValue.load(), (float) (0.45 * sampleRate));
    // At 48 kHz the cap is 21600 Hz, so the top setting of 20000 Hz bypasses the filters; at 44.1
    // kHz the cap of 19845 Hz keeps them running at every setting.
    const auto filtering = cutoff < 19999.0f;
    if (filtering)
    {
        preFilterA.setCutoffFrequency (cutoff);
        preFilterB.setCutoffFrequency (cutoff);
    }

    mix.setTargetValue (mixValue.load());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const auto dryL = left[i];
        const auto dryR = right[i];
        auto xL = dryL;
        auto xR = dryR;

        if (filtering)
        {
            xL = preFilterB.processSample (0, preFilterA.processSample (0, dryL));
            xR = preFilterB.processSample (1, preFilterA.processSample (1, dryR));
        }

        rngState = params::nextXorshift (rngState);
        holdPhase += ((params::uniform24 (rngState) - 0.5f) * jitter * 2.0f + 1.0f) * ratio;

        if (holdPhase >= 1.0f)
        {
            // Keeping the fraction preserves the average rate, and floor also covers a jittered
            // step that passes several whole numbers, such as 2.7 falling to 0.7.
            holdPhase -= std::floor (holdPhase);
            heldLeft = quantise (xL, levels, dither);
            heldRight = quantise (xR, levels, dither);
        }

        const auto m = mix.getNextValue();
        left[i] = dryL * (1.0f - m) + m * heldLeft;
        right[i] = dryR * (1.0f - m) + m * heldRight;
    }
}
} // namespace velmora::fx
