/*
 * Raises the level of a stereo signal and holds its peaks near a ceiling. Each sample is
 * amplified, partly soft-clipped and measured; the gain its peak needs goes through a sliding
 * minimum, a release stage and a moving average. The clipped signal waits in a delay line
 * meanwhile, so the gain has come down by the time the peak is output. The delay lines, ring and
 * queue are sized from the sample rate in preparation, which must run before processing.
 */
#include "effects/MaximizerFx.h"

namespace velmora::fx
{
using namespace dynamics;

MaximizerFx::MaximizerFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.maximizer", "Velmora Maximizer"),
      gainParam (rawParameter (apvts, "gainDb")),
      ceilingParam (rawParameter (apvts, "ceilingDb")),
      releaseParam (rawParameter (apvts, "releaseMs")),
      softnessParam (rawParameter (apvts, "softness")),
      mixParam (rawParameter (apvts, "mix"))
{
}

MaximizerFx::~MaximizerFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MaximizerFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("gainDb", "Gain", 0.0f, 24.0f, 6.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("ceilingDb", "Ceiling", -12.0f, 0.0f, -0.3f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("releaseMs", "Release", 10.0f, 1000.0f, 120.0f, " ms", 150.0f));
    layout.add (makeFloatParameter ("softness", "Soft Clip", 0.0f, 1.0f, 0.3f, "", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void MaximizerFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // 2 ms, so 96 samples at 48 kHz, reported to the host so it can compensate for the delay.
    lookahead = juce::jmax (8, (int) std::lround (0.002 * sampleRate));
    setLatencySamples (lookahead);

    for (auto* line : { &dryLeft, &dryRight, &clippedLeft, &clippedRight })
        line->assign ((size_t) lookahead, 0.0f);

    averageRing.assign ((size_t) lookahead + 1, 1.0f);
    gainQueue.allocate (lookahead + 2);

    writePosition = 0;
    averagePosition = 0;
    smoothedGain = 1.0f;
    // Must equal the sum of the ring, which was just filled with lookahead + 1 ones; otherwise the
    // average would stay offset.
    averageSum = lookahead + 1.0;
    gainReductionDb.store (0.0f);
    prepareSmoother (mixSmoother, sampleRate, read (mixParam));
}

void MaximizerFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    // Empty delay lines mean preparation has not run, and the modulo by lookahead below would
    // divide by zero.
    if (buffer.getNumChannels() < 2 || samples == 0 || dryLeft.empty())
        return;

    const auto gain = std::pow (10.0f, read (gainParam) * 0.05f);
    const auto ceiling = std::pow (10.0f, read (ceilingParam) * 0.05f);
    const auto softness = read (softnessParam);
    const auto release = 1.0f - std::exp (-1.0f / (juce::jmax (read (releaseParam) * 0.001f, 0.001f) * (float) sampleRate));
    mixSmoother.setTargetValue (read (mixParam));

    // Blends a straight line with a tanh curve bounded by the ceiling. At twice the ceiling and a
    // softness of 0.3 this gives 0.7 x 2 + 0.3 x 0.964, about 1.69 times the ceiling, so the gain
    // stage then asks for about 0.59.
    const auto clip = [=] (float x) { return (1.0f - softness) * x + softness * ceiling * std::tanh (x / ceiling); };
    const auto averageLength = lookahead + 1;
    auto lowestGain = 1.0f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const auto xL = left[i];
        const auto xR = right[i];
        const auto yL = clip (xL * gain);
        const auto yR = clip (xR * gain);

        const auto peak = juce::jmax (std::abs (yL), std::abs (yR));
        const auto wanted = peak > ceiling ? ceiling / peak : 1.0f;
        const auto windowMin = gainQueue.push (wanted, lookahead);

        // Instant attack, exponential release: never above the window minimum.
        smoothedGain = windowMin < smoothedGain ? windowMin : smoothedGain + (windowMin - smoothedGain) * release;

        // Swaps the oldest value for the newest instead of summing the ring again. A lasting drop
        // at sample n fills all lookahead + 1 slots at n + lookahead, just as that sample leaves
        // the delay, turning a sudden step into a ramp.
        averageSum += smoothedGain - averageRing[(size_t) averagePosition];
        averageRing[(size_t) averagePosition] = smoothedGain;
        averagePosition = (averagePosition + 1) % averageLength;
        const auto appliedGain = (float) (averageSum / averageLength);
        lowestGain = juce::jmin (lowestGain, appliedGain);

        const auto wet = mixSmoother.getNextValue();
        const auto position = (size_t) writePosition;
        // Reading the slot before overwriting it gives a delay of exactly lookahead samples. The
        // dry signal is delayed alike, so a partial mix does not comb-filter.
        const auto delayedL = clippedLeft[position], delayedR = clippedRight[position];
        const auto dryL = dryLeft[position], dryR = dryRight[position];
        clippedLeft[position] = yL;
        clippedRight[position] = yR;
        dryLeft[position] = xL;
        dryRight[position] = xR;
        writePosition = (writePosition + 1) % lookahead;

        left[i] = delayedL * appliedGain * wet + (1.0f - wet) * dryL;
        right[i] = delayedR * appliedGain * wet + (1.0f - wet) * dryR;
    }

    // The meter shows the block's deepest reduction, so short dips are not missed.
    gainReductionDb.store (lowestGain > 0.0f ? juce::jmax (20.0f * std::log10 (lowestGain), -60.0f) : -60.0f,
                           std::memory_order_relaxed);
}
} // namespace velmora::fx
