/*
 * Cuts a fundamental and its multiples out of a stereo signal with a cascade of peaking filters at
 * negative gain. process reads the parameters and, every kControlInterval samples, has
 * updateCoefficients move the sweep and redesign the cascade through computeNotchSections.
 * getMagnitudeDbAt uses the same design routine, so a drawn curve and the sound share one set of
 * formulas. prepareToPlay must run first to set the sample rate and the filter states.
 */
#include "effects/NotchFx.h"

#include "effects/dsp/FilterParams.h"

#include <numbers>

namespace velmora::fx
{
namespace
{
    // Indexed by the "harmonics" choice, so it must keep the order of that list; the largest count
    // must fit in kMaxSections.
    constexpr int kNotchCounts[] = { 1, 2, 3, 4, 6, 8 };
    constexpr int kControlInterval = 16;
} // namespace

// The base, and with it apvts, is built before these references bind. createParameterLayout is
// static because its result is needed before the base exists.
NotchFx::NotchFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.notch", "Velmora Notch"),
      freqValue (params::rawValue (apvts, "freqHz")),
      qValue (params::rawValue (apvts, "q")),
      depthDbValue (params::rawValue (apvts, "depthDb")),
      harmonicsValue (params::rawValue (apvts, "harmonics")),
      lfoRateValue (params::rawValue (apvts, "lfoRateHz")),
      lfoDepthValue (params::rawValue (apvts, "lfoDepthOct")),
      mixValue (params::rawValue (apvts, "mix"))
{
}

NotchFx::~NotchFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout NotchFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("freqHz", "Frequency", 20.0f, 20000.0f, 1000.0f, " Hz", 1000.0f));
    layout.add (makeFloatParameter ("q", "Q", 0.5f, 100.0f, 10.0f, "", 10.0f));
    layout.add (makeFloatParameter ("depthDb", "Depth", 0.0f, 60.0f, 36.0f, " dB", kLinearSkew));
    layout.add (makeChoiceParameter ("harmonics", "Notches", { "1", "2", "3", "4", "6", "8" }, 0));
    layout.add (makeFloatParameter ("lfoRateHz", "Sweep Rate", 0.0f, 10.0f, 0.0f, " Hz", 1.0f));
    layout.add (makeFloatParameter ("lfoDepthOct", "Sweep Depth", 0.0f, 3.0f, 0.0f, " oct", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

int NotchFx::computeNotchSections (StereoBiquad* target, double fundamentalHz) const
{
    const auto notchCount = kNotchCounts[params::choiceIndex (harmonicsValue.load(), (int) std::size (kNotchCounts))];
    const auto q = (double) qValue.load();
    const auto depthDb = (double) depthDbValue.load();
    // Depth 36 dB gives 10 ^ -0.9 = 0.126, which turns a Q of 10 into about 79. At depth 0 the
    // amplitude is 1 and Q stays as set.
    const auto amplitude = std::pow (10.0, -depthDb / 40.0);
    // Deeper notches are also narrower.
    const auto effectiveQ = std::max (q / amplitude, 0.05);

    int filled = 0;
    for (int k = 1; k <= notchCount && filled < kMaxSections; ++k)
    {
        const auto f = k * fundamentalHz;
        // Multiples rise with k, so the first one too high ends the loop. At 48 kHz the limit is
        // 21600 Hz: a 5000 Hz fundamental with 8 notches fills 4 sections, up to 20000 Hz. A
        // fundamental above the limit fills none.
        if (f >= 0.45 * sampleRate)
            break;

        target[filled++] = makePeakingBiquad (sampleRate, f, effectiveQ, -depthDb);
    }

    return filled;
}

double NotchFx::getMagnitudeDbAt (double frequencyHz) const
{
    // Designing into a local array leaves the cascade that process is running untouched.
    StereoBiquad designed[kMaxSections];
    const auto count = computeNotchSections (designed, freqValue.load());
    return cascadeMagnitudeDb (designed, count, sampleRate, frequencyHz);
}

void NotchFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    resetToIdentity (sections, kMaxSections);
    activeSections = computeNotchSections (sections, freqValue.load());
    // Zero makes the first processed sample redesign the cascade.
    updateCounter = 0;
    sweepPhase = 0.0;
    params::prepareRamp (mix, sampleRate, 0.01, mixValue.load());
}

void NotchFx::updateCoefficients (float freqHz, float rateHz, float depthOctaves)
{
    auto f = (double) freqHz;

    if (rateHz > 0.0f && depthOctaves > 0.0f)
    {
        // The phase counts cycles and moves a whole interval at once: 1 Hz at 48 kHz adds 16 /
        // 48000 per update. With rate or depth at 0 it holds its place.
        sweepPhase += kControlInterval * (double) rateHz / sampleRate;
        sweepPhase -= std::floor (sweepPhase);
        // Depth is in octaves each way, so 1 octave sweeps 1000 Hz between 500 and 2000 Hz.
        f *= std::exp2 (std::sin (2.0 * std::numbers::pi * sweepPhase) * depthOctaves);
    }

    // computeNotchSections zeroes the states of what it fills, so designing straight into sections
    // would wipe the running filters at every update.
    StereoBiquad designed[kMaxSections];
    activeSections = computeNotchSections (designed, f);
    copyCascadeCoefficients (sections, designed, activeSections);
}

void NotchFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0)
        return;

    const auto freqHz = freqValue.load();
    const auto rateHz = lfoRateValue.load();
    const auto depthOctaves = lfoDepthValue.load();
    mix.setTargetValue (mixValue.load());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        if (updateCounter == 0)
            updateCoefficients (freqHz, rateHz, depthOctaves);

        // The counter carries over between blocks, which keeps updates 16 samples apart whatever
        // the block size.
        updateCounter = (updateCounter + 1) % kControlInterval;

        // Taken once per frame, so both channels share one mix value and the ramp keeps its
        // length.
        const auto w = mix.getNextValue();
        const auto inL = left[i];
        const auto inR = right[i];
        left[i] = (1.0f - w) * inL + w * processCascade (sections, activeSections, inL, 0);
        right[i] = (1.0f - w) * inR + w * processCascade (sections, activeSections, inR, 1);
    }
}
} // namespace velmora::fx
