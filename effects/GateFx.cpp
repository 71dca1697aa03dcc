/*
 * Mutes or lowers a stereo signal while its level is low. For each sample, both channels pass
 * through the key filter, the louder one drives a peak envelope, and the envelope's level in dB
 * goes through a small open, hold and close state machine that yields a target gain. One gain
 * glides to that target and is applied to both channels, so the stereo image does not shift. The
 * envelope, gain and hold state carry over between blocks, so preparation must come before
 * processing.
 */
#include "effects/GateFx.h"

#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx
{
using namespace dynamics;

namespace
{
    // About 1 over the square root of 2, the Butterworth value: flat passband with no bump at the
    // cutoff.
    constexpr double kKeyQ = 0.7071;
}

GateFx::GateFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.gate", "Velmora Gate"),
      thresholdParam (rawParameter (apvts, "thresholdDb")),
      rangeParam (rawParameter (apvts, "rangeDb")),
      attackParam (rawParameter (apvts, "attackMs")),
      holdParam (rawParameter (apvts, "holdMs")),
      releaseParam (rawParameter (apvts, "releaseMs")),
      hysteresisParam (rawParameter (apvts, "hysteresisDb")),
      keyHpfParam (rawParameter (apvts, "keyHpfHz")),
      mixParam (rawParameter (apvts, "mix"))
{
}

GateFx::~GateFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout GateFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("thresholdDb", "Threshold", -80.0f, 0.0f, -40.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("rangeDb", "Range", -80.0f, 0.0f, -60.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("attackMs", "Attack", 0.05f, 50.0f, 0.5f, " ms", 5.0f));
    layout.add (makeFloatParameter ("holdMs", "Hold", 0.0f, 500.0f, 60.0f, " ms", 80.0f));
    layout.add (makeFloatParameter ("releaseMs", "Release", 5.0f, 2000.0f, 150.0f, " ms", 150.0f));
    layout.add (makeFloatParameter ("hysteresisDb", "Hysteresis", 0.0f, 18.0f, 4.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("keyHpfHz", "Key HPF", 20.0f, 2000.0f, 20.0f, " Hz", 150.0f));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void GateFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    keyFilter = makeHighPassBiquad (sampleRate, 20.0, kKeyQ);
    // Below the parameter's 20 Hz minimum, so the first block sees a change and designs the filter
    // for the real cutoff.
    keyCutoffHz = -1.0f;
    envelope = 0.0f;
    // Starts at unity although the gate is closed, so quiet input fades down at the release rate.
    gain = 1.0f;
    holdCounter = 0;
    open = false;
    gateOpen.store (false);
    gainReductionDb.store (0.0f);
    prepareSmoother (mixSmoother, sampleRate, read (mixParam));
}

// With a threshold of -40 dB and a hysteresis of 4, a key at -40 opens the gate, one at -42 keeps
// an open gate open but cannot open a closed one, and one at -45 runs the hold down.
float GateFx::targetGain (float levelDb, float thresholdDb, float hysteresisDb, int holdSamples, float floorGain) noexcept
{
    if (levelDb >= thresholdDb)
    {
        open = true;
        holdCounter = holdSamples;
        return 1.0f;
    }

    if (! open)
        return floorGain;

    if (levelDb >= thresholdDb - hysteresisDb)
    {
        holdCounter = holdSamples;
        return 1.0f;
    }

    // Decrements first, so a hold of 3 samples gives two more at unity and closes on the third; 0
    // closes at once.
    if (--holdCounter > 0)
        return 1.0f;

    open = false;
    return floorGain;
}

void GateFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0)
        return;

    const auto threshold = read (thresholdParam);
    const auto hysteresis = read (hysteresisParam);
    const auto floorGain = std::pow (10.0f, read (rangeParam) / 20.0f);
    // One-pole coefficient: after the set time, 1/e (about 37 %) of the distance to the target
    // remains. The lower limit avoids a division by zero.
    const auto attack = (float) std::exp (-1.0 / (juce::jmax (read (attackParam) * 0.001, 0.00005) * sampleRate));
    const auto release = (float) std::exp (-1.0 / (juce::jmax (read (releaseParam) * 0.001, 0.001) * sampleRate));
    const auto detectorDecay = (float) std::exp (-1.0 / (0.01 * sampleRate));
    const auto hold = (int) (read (holdParam) * 0.001 * sampleRate);

    if (const auto cutoff = read (keyHpfParam); cutoff != keyCutoffHz)
    {
        keyFilter.copyCoefficientsFrom (makeHighPassBiquad (sampleRate, cutoff, kKeyQ));
        keyCutoffHz = cutoff;
    }

    mixSmoother.setTargetValue (read (mixParam));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const auto keyRight = (float) keyFilter.process ((double) right[i], 1);
        const auto keyLeft = (float) keyFilter.process ((double) left[i], 0);
        const auto peak = juce::jmax (std::abs (keyLeft), std::abs (keyRight));
        // Rises at once and decays with a 10 ms time constant, so the level does not drop at each
        // zero crossing of the waveform.
        envelope = peak > envelope ? peak : envelope * detectorDecay;

        const auto level = envelope > 0.0f ? juce::jmax (20.0f * std::log10 (envelope), -120.0f) : -120.0f;
        const auto target = targetGain (level, threshold, hysteresis, hold, floorGain);
        // Attack applies when the gain rises, that is, when the gate opens.
        const auto coefficient = target > gain ? attack : release;
        gain = target + (gain - target) * coefficient;

        const auto mix = mixSmoother.getNextValue();
        const auto dry = 1.0f - mix;
        left[i] = left[i] * gain * mix + left[i] * dry;
        right[i] = right[i] * gain * mix + right[i] * dry;
    }

    gateOpen.store (open, std::memory_order_relaxed);
    // Reports the gain at the block's last sample.
    gainReductionDb.store (juce::jmax (20.0f * std::log10 (gain), -90.0f), std::memory_order_relaxed);
}
} // namespace velmora::fx
