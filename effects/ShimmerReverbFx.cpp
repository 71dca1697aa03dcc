/*
 * Builds a stereo reverb from eight delay lines that feed one another, with a pitch-shifted copy
 * of the wet signal sent back in. For each sample the input passes the pre-delay and low cut, and
 * all eight lines are read. The taps go to the output and also, through matrix, gains, damping and
 * limiter, back into the lines. Even lines take the left input and form the left output, odd lines
 * the right, while the shifted signals cross over. prepareToPlay must run first, as it sizes the
 * buffers that process indexes.
 */
#include "effects/ShimmerReverbFx.h"

#include "effects/dsp/ModulationMath.h"

#include <limits>

namespace velmora::fx
{
namespace
{
    constexpr int kBaseLengths44k[ShimmerNetwork::kLines] = { 1367, 1619, 1933, 2269, 2609, 2953, 3299, 3671 };
    // Indexed by the shimmerPitchSt choice, so the order must match that list: an octave up,
    // 2^(7/12) for seven semitones up, an octave down.
    constexpr float kPitchRatios[] = { 2.0f, 1.4983071f, 0.5f };

    // Unity inside [-1, 1]; beyond it the excess is bent so the result never
    // passes 1.8 in magnitude.
    float softLimit (float x) noexcept
    {
        const auto magnitude = std::abs (x);
        if (magnitude <= 1.0f)
            return x;
        // The slope is 1 where the bend starts, so the curve has no corner there. An input of 1.8
        // gives 1 + 0.8 * tanh (1), about 1.61.
        return std::copysign (1.0f + 0.8f * std::tanh ((magnitude - 1.0f) / 0.8f), x);
    }

    // Sylvester-ordered Hadamard sign: +1 when (row AND column) has an even bit count.
    constexpr float hadamardSign (int row, int column) noexcept
    {
        int bits = row & column, count = 0;
        while (bits != 0)
        {
            count += bits & 1;
            bits >>= 1;
        }
        return (count & 1) == 0 ? 1.0f : -1.0f;
    }

    // Each output reads all the inputs, so in and out must be different arrays.
    void hadamardMix (const float* in, float* out) noexcept
    {
        for (int k = 0; k < ShimmerNetwork::kLines; ++k)
        {
            auto sum = 0.0f;
            for (int j = 0; j < ShimmerNetwork::kLines; ++j)
                sum += hadamardSign (k, j) * in[j];
            // The factor is 1/sqrt(8), which makes the matrix orthonormal: the mix keeps the total
            // energy of the taps and leaves the decay to the gains and damping.
            out[k] = sum * 0.35355338f;
        }
    }
} // namespace

void ShimmerPitchShifter::prepare (double sampleRate)
{
    const auto wanted = 0.05 * sampleRate;
    // A rate outside the usable range falls back to 256 samples, so the window, a divisor in the
    // phase increment, is never zero. At 44100 Hz it is 2205.
    window = wanted >= 256.0 && wanted < (double) std::numeric_limits<int>::max() / 4.0 ? (int) wanted : 256;
    buffer.assign ((size_t) (2 * window + 16), 0.0f);
    writePos = 0;
    phaseA = 0.0f;
    // Half a cycle apart, the two tap gains are sin² and cos² and add up to 1, so one tap is
    // loudest while the other jumps.
    phaseB = 0.5f;
    highPassCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 30.0 / sampleRate);
    for (int i = 0; i < 2; ++i)
        highPassIn[i] = highPassOut[i] = 0.0f;
}

float ShimmerPitchShifter::tap (float phase) const noexcept
{
    const auto size = (int) buffer.size();
    // Phase 0 reads 4 samples behind the write position and phase 1 a full window further back.
    // The 4 keep the newer neighbour used for interpolation among samples already written.
    auto position = (double) writePos - ((double) phase * (double) window + 4.0);
    while (position < 0.0)
        position += (double) size;

    const auto i = (int) position % size;
    const auto frac = (float) (position - std::floor (position));
    const auto a = buffer[(size_t) i];
    const auto b = buffer[(size_t) ((i + 1) % size)];
    // The squared sine is zero at phase 0 and 1, which hides the jump of a whole window when the
    // phase wraps. At phase 0.25 the gain is 0.5.
    const auto s = std::sin (juce::MathConstants<float>::pi * phase);
    return (a + frac * (b - a)) * s * s;
}

float ShimmerPitchShifter::process (float input, float increment) noexcept
{
    buffer[(size_t) writePos] = input;
    auto output = std::tanh (tap (phaseB) + tap (phaseA));
    for (int i = 0; i < 2; ++i)
    {
        const auto y = output - highPassIn[i] + highPassCoefficient * highPassOut[i];
        highPassIn[i] = output;
        highPassOut[i] = y;
        output = y;
    }
    writePos = (writePos + 1) % (int) buffer.size();
    phaseA += increment;
    // floor also wraps a falling phase: -0.25 has the floor -1 and becomes 0.75. Upward shifts
    // need this, since their increment is negative.
    phaseA -= std::floor (phaseA);
    phaseB += increment;
    phaseB -= std::floor (phaseB);
    return output;
}

void ShimmerNetwork::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto scale = sampleRate / 44100.0;

    for (int j = 0; j < kLines; ++j)
    {
        baseLength[(size_t) j] = (float) (kBaseLengths44k[j] * scale);
        lines[(size_t) j].assign ((size_t) ((int) (kBaseLengths44k[j] * scale * 2.0) + 64), 0.0f);
    }

    damping.fill (0.0f);
    writePos.fill (0);
    clock = 0.0;
}

float ShimmerNetwork::read (int line, float delay) const noexcept
{
    const auto& data = lines[(size_t) line];
    const auto size = (int) data.size();
    // writePos is the slot to be filled next, so before this sample's write a delay of d lands on
    // the value stored d samples ago. The delay must stay below the line length, because a
    // negative position is wrapped only once.
    auto position = (double) writePos[(size_t) line] - (double) delay;
    if (position < 0.0)
        position += (double) size;

    const auto index = (int) position % size;
    const auto next = (index + 1) % size;
    const auto frac = (float) (position - std::floor (position));
    return data[(size_t) index] + frac * (data[(size_t) next] - data[(size_t) index]);
}

ShimmerReverbFx::ShimmerReverbFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.shimmer", "Velmora Shimmer Reverb"),
      decayParam (apvts.getRawParameterValue ("decaySec")),
      preDelayParam (apvts.getRawParameterValue ("preDelayMs")),
      sizeParam (apvts.getRawParameterValue ("size")),
      shimmerMixParam (apvts.getRawParameterValue ("shimmerMix")),
      shimmerPitchParam (apvts.getRawParameterValue ("shimmerPitchSt")),
      dampingParam (apvts.getRawParameterValue ("dampingHz")),
      lowCutParam (apvts.getRawParameterValue ("lowCutHz")),
      modDepthParam (apvts.getRawParameterValue ("modDepth")),
      freezeParam (apvts.getRawParameterValue ("freeze")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

ShimmerReverbFx::~ShimmerReverbFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ShimmerReverbFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("decaySec", "Decay", 0.2f, 20.0f, 3.5f, " s", 3.0f));
    layout.add (makeFloatParameter ("preDelayMs", "Pre-Delay", 0.0f, 250.0f, 20.0f, " ms", kLinearSkew));
    layout.add (makeFloatParameter ("size", "Size", 0.25f, 2.0f, 1.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("shimmerMix", "Shimmer", 0.0f, 1.0f, 0.35f, "", kLinearSkew));
    layout.add (makeChoiceParameter ("shimmerPitchSt", "Shimmer Pitch", { "+12 st", "+7 st", "-12 st" }, 0));
    layout.add (makeFloatParameter ("dampingHz", "Damping", 1000.0f, 20000.0f, 8000.0f, " Hz", 6000.0f));
    layout.add (makeFloatParameter ("lowCutHz", "Low Cut", 20.0f, 1000.0f, 120.0f, " Hz", 150.0f));
    layout.add (makeFloatParameter ("modDepth", "Mod Depth", 0.0f, 1.0f, 0.3f, "", kLinearSkew));
    layout.add (makeBoolParameter ("freeze", "Freeze", false));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.35f, "", kLinearSkew));
    return layout;
}

void ShimmerReverbFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // Holds the longest pre-delay of 250 ms with some to spare: 11474 slots at 44100 Hz against
    // 11025.
    const auto preDelaySize = (size_t) (unsigned int) (0.26 * sampleRate) + 8;
    preDelayLeft.assign (preDelaySize, 0.0f);
    preDelayRight.assign (preDelaySize, 0.0f);
    preDelayWritePos = 0;

    lowCut.prepare (dsp::makeSpec (sampleRate, maximumBlockSize, 2));
    lowCut.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowCut.setResonance (0.7071f);
    lowCut.reset();

    network.prepare (sampleRate);
    shifterLeft.prepare (sampleRate);
    shifterRight.prepare (sampleRate);

    dsp::prepareSmoother (mixSmoother, sampleRate, 0.015, mixParam->load());
    dsp::prepareSmoother (shimmerSmoother, sampleRate, 0.015, shimmerMixParam->load());
}

void ShimmerReverbFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Until prepareToPlay has run the pre-delay ring is empty, and the modulo by its length below
    // would divide by zero.
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || preDelayLeft.empty())
        return;

    constexpr int kLines = ShimmerNetwork::kLines;
    const auto decay = decayParam->load();
    const auto size = juce::jlimit (0.25f, 2.0f, sizeParam->load());
    const auto frozen = dsp::isOn (freezeParam->load());
    const auto ratio = kPitchRatios[dsp::choiceIndex (shimmerPitchParam->load(), 2)];
    const auto dampingCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi
                                                             * juce::jmin (0.45 * sampleRate, (double) dampingParam->load())
                                                             / sampleRate));
    const auto modulation = (sampleRate / 44100.0) * (double) modDepthParam->load() * 12.0;
    const auto preDelayLength = (int) preDelayLeft.size();
    const auto preDelay = juce::jlimit (0, preDelayLength - 2, (int) (sampleRate * (double) preDelayParam->load() * 0.001));

    lowCut.setCutoffFrequency (lowCutParam->load());
    mixSmoother.setTargetValue (mixParam->load());
    shimmerSmoother.setTargetValue (shimmerMixParam->load());

    float gains[kLines];
    for (int j = 0; j < kLines; ++j)
        gains[j] = frozen ? 1.0f
                          : (float) std::pow (10.0, -3.0 * (double) size * (double) network.baseLength[(size_t) j]
                                                        / network.sampleRate / (double) juce::jmax (decay, 0.2f));

    // The tap delay changes by 1 - ratio samples per sample, so the read point moves at ratio
    // times normal speed. An octave up with a window of 2205 needs -1/2205.
    const auto incrementLeft = (1.0f - ratio) / (float) shifterLeft.window;
    const auto incrementRight = (1.0f - ratio) / (float) shifterRight.window;
    // Freeze closes the input, while line gains of 1 and a damping coefficient of 1, which makes
    // the state copy its input, suspend the normal decay.
    const auto inputGain = frozen ? 0.0f : 0.25f;
    const auto lineDamping = frozen ? 1.0f : dampingCoefficient;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto inL = left[n];
        const auto inR = right[n];

        preDelayLeft[(size_t) preDelayWritePos] = inL;
        preDelayRight[(size_t) preDelayWritePos] = inR;
        auto readPos = preDelayWritePos - preDelay;
        if (readPos < 0)
            readPos += preDelayLength;
        const auto xL = lowCut.processSample (0, preDelayLeft[(size_t) readPos]);
        const auto xR = lowCut.processSample (1, preDelayRight[(size_t) readPos]);
        preDelayWritePos = (preDelayWritePos + 1) % preDelayLength;

        // All lines are read before any is written, so the matrix mixes eight values of the same
        // instant.
        float taps[kLines];
        for (int j = 0; j < kLines; ++j)
        {
            const auto lineLength = (float) network.lines[(size_t) j].size();
            auto d = (float) ((double) (size * network.baseLength[(size_t) j])
                              + dsp::sineOfCycles ((0.31 + 0.057 * j) * network.clock + 0.125 * j) * modulation);
            d = juce::jlimit (8.0f, lineLength - 4.0f, d);
            taps[j] = network.read (j, d);
        }

        network.clock += 1.0 / network.sampleRate;
        // After 1000 s line j has swept 310 + 57 * j whole cycles, so the wrap makes no jump in
        // the modulation.
        if (network.clock > 1000.0)
            network.clock -= 1000.0;

        float mixed[kLines];
        hadamardMix (taps, mixed);

        const auto wetL = 0.3f * (taps[0] + taps[2] + taps[4] + taps[6]);
        const auto wetR = 0.3f * (taps[1] + taps[3] + taps[5] + taps[7]);
        const auto s = shimmerSmoother.getNextValue();
        const auto shL = shifterLeft.process (wetL, incrementLeft);
        const auto shR = shifterRight.process (wetR, incrementRight);

        for (int j = 0; j < kLines; ++j)
        {
            const auto even = (j & 1) == 0;
            const auto v = mixed[j] * gains[j] + (even ? xL : xR) * inputGain + (even ? shR : shL) * s * 0.35f;
            auto& state = network.damping[(size_t) j];
            state += (v - state) * lineDamping;

            auto& line = network.lines[(size_t) j];
            auto& position = network.writePos[(size_t) j];
            // Limiting at the write keeps stored samples within 1.8 in magnitude, even when the
            // line gains are 1 and the shimmer adds energy.
            line[(size_t) position] = softLimit (state);
            position = (position + 1) % (int) line.size();
        }

        const auto mix = mixSmoother.getNextValue();
        left[n] = softLimit ((1.0f - mix) * inL + mix * wetL);
        right[n] = softLimit ((1.0f - mix) * inR + mix * wetR);
    }
}
} // namespace velmora::fx
