/*
 * Splits a stereo signal into three bands, changes each band's gain by its own level and adds the
 * bands up again. Once a block, process refreshes the crossovers and turns the parameters into
 * coefficients; then, for each sample, the band power feeds an envelope, the envelope's level goes
 * through the static gain curve, and the smoothed result scales both channels. Filter states,
 * envelopes and smoothed gains carry over from block to block, so prepareToPlay has to set them up
 * before the first one.
 */
#include "effects/MultibandOttFx.h"

#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx
{
using namespace dynamics;

namespace
{
    // Attack and release in ms for the low, mid and high band, before "time" scales them.
    constexpr float kAttackMs[MultibandOttFx::kBands] = { 15.0f, 8.0f, 3.0f };
    // Lower bands, whose cycles last longer, get slower times. "time" multiplies both tables: at
    // 2.0 the low band releases in 280 ms, at 0.1 in 14 ms.
    constexpr float kReleaseMs[MultibandOttFx::kBands] = { 140.0f, 90.0f, 55.0f };
} // namespace

// The parameter references point into apvts, which the base class sets up first; the IDs here must
// match those in createParameterLayout.
MultibandOttFx::MultibandOttFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.multiband", "Velmora Multiband Dynamics"),
      depthParam (rawParameter (apvts, "depth")),
      timeParam (rawParameter (apvts, "time")),
      upwardParam (rawParameter (apvts, "upwardAmount")),
      downwardParam (rawParameter (apvts, "downwardAmount")),
      lowMidParam (rawParameter (apvts, "lowMidFreqHz")),
      midHighParam (rawParameter (apvts, "midHighFreqHz")),
      bandGainParams { &rawParameter (apvts, "lowGainDb"), &rawParameter (apvts, "midGainDb"),
                       &rawParameter (apvts, "highGainDb") },
      outputParam (rawParameter (apvts, "outputGainDb"))
{
}

MultibandOttFx::~MultibandOttFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MultibandOttFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("depth", "Depth", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    layout.add (makeFloatParameter ("time", "Time", 0.1f, 2.0f, 1.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("upwardAmount", "Upward", 0.0f, 1.0f, 0.7f, "", kLinearSkew));
    layout.add (makeFloatParameter ("downwardAmount", "Downward", 0.0f, 1.0f, 0.7f, "", kLinearSkew));
    layout.add (makeFloatParameter ("lowMidFreqHz", "Low / Mid", 60.0f, 400.0f, 120.0f, " Hz", 160.0f));
    layout.add (makeFloatParameter ("midHighFreqHz", "Mid / High", 1000.0f, 6000.0f, 2500.0f, " Hz", 2500.0f));
    layout.add (makeFloatParameter ("lowGainDb", "Low Gain", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("midGainDb", "Mid Gain", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("highGainDb", "High Gain", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("outputGainDb", "Output", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    return layout;
}

// Levels from -36 to -18 dB pass unchanged, and both slopes start from zero at their threshold, so
// the curve has no jump there. With both amounts at 0.7, -8 dB gives -(10 * 0.9 * 0.7) = -6.3 dB,
// and -60 dB gives 18 * 0.7 * 0.5 = +6.3 dB. The 18 dB cap is reached at -60 dB, where the fade is
// already at half, so the largest lift is 14.25 dB, at -55 dB with upward at 1.
float MultibandOttFx::bandGainComputerDb (float levelDb, float upward, float downward) noexcept
{
    auto gain = 0.0f;

    if (levelDb > -18.0f)
        gain = -(levelDb + 18.0f) * 0.9f * downward;

    if (levelDb < -36.0f)
    {
        // The lift fades out between -55 and -65 dB so noise and silence stay down.
        const auto weight = juce::jlimit (0.0f, 1.0f, (levelDb + 65.0f) / 10.0f);
        gain += juce::jmin ((-36.0f - levelDb) * 0.75f, 18.0f) * upward * weight;
    }

    return gain;
}

void MultibandOttFx::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) (blockSize < 2 ? 1 : blockSize), 2 };

    for (auto* crossover : { &splitLowMid, &splitMidHigh, &allpassLow })
    {
        crossover->prepare (spec);
        crossover->setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        crossover->reset();
    }

    // No clamped frequency equals -1, so the next updateCrossovers call sets all three filters.
    lastLowMidHz = lastMidHighHz = -1.0f;
    envelope.fill (1.0e-9f);
    smoothedGainDb.fill (0.0f);
    prepareSmoother (depth, sampleRate, read (depthParam));
    prepareSmoother (outputGain, sampleRate, dbToGain (read (outputParam)));
}

void MultibandOttFx::updateCrossovers() noexcept
{
    // A crossover at or above half the sample rate turns the filters unstable
    // and the output runs off to infinity, which the upper end of the range
    // reaches at rates below about 12 kHz; such rates split just below
    // Nyquist instead.
    const auto highest = (float) (0.49 * sampleRate);

    // Written as "not equal" so that a NaN stored value also counts as a change.
    const auto lowMid = juce::jmin (juce::jlimit (60.0f, 400.0f, read (lowMidParam)), highest);
    if (! (lowMid == lastLowMidHz))
    {
        splitLowMid.setCutoffFrequency (lowMid);
        lastLowMidHz = lowMid;
    }

    const auto midHigh = juce::jmin (juce::jlimit (1000.0f, 6000.0f, read (midHighParam)), highest);
    if (! (midHigh == lastMidHighHz))
    {
        // These two must share one cutoff: allpassLow stands in for the phase shift of
        // splitMidHigh, and with different cutoffs the bands would no longer add up evenly.
        splitMidHigh.setCutoffFrequency (midHigh);
        allpassLow.setCutoffFrequency (midHigh);
        lastMidHighHz = midHigh;
    }
}

void MultibandOttFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0)
        return;

    updateCrossovers();

    const auto upward = read (upwardParam);
    const auto downward = read (downwardParam);
    const auto time = juce::jmax (read (timeParam), 0.05f);
    float bandOutput[kBands], attack[kBands], release[kBands];
    const auto fs = (float) sampleRate;

    for (int band = 0; band < kBands; ++band)
    {
        bandOutput[band] = dbToGain (read (*bandGainParams[(size_t) band]));
        // One-pole coefficient for a time constant in samples: 15 ms at 44.1 kHz and time 1.0 is
        // 661.5 samples, which gives about 0.9985.
        attack[band] = std::exp (-1.0f / (kAttackMs[band] * 0.001f * time * fs));
        release[band] = std::exp (-1.0f / (kReleaseMs[band] * 0.001f * time * fs));
    }

    depth.setTargetValue (read (depthParam));
    outputGain.setTargetValue (dbToGain (read (outputParam)));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < samples; ++i)
    {
        const float input[2] = { left[i], right[i] };
        float bands[kBands][2];

        for (int channel = 0; channel < 2; ++channel)
        {
            float lowRaw, upper, lowA, lowB;
            splitLowMid.processSample (channel, input[channel], lowRaw, upper);
            splitMidHigh.processSample (channel, upper, bands[1][channel], bands[2][channel]);
            // The mid and high bands have gone through a second crossover that the low band has
            // not. Adding both outputs of a Linkwitz-Riley split keeps the level and only turns
            // the phase, so this gives the low band the same shift and avoids cancellation around
            // the low crossover when the bands are summed.
            allpassLow.processSample (channel, lowRaw, lowA, lowB);
            bands[0][channel] = lowA + lowB;
        }

        float sum[2] = { 0.0f, 0.0f };

        for (int band = 0; band < kBands; ++band)
        {
            // The mean power of both channels drives one shared gain, so a sound louder on one
            // side keeps its place in the stereo image.
            const auto power = (bands[band][0] * bands[band][0] + bands[band][1] * bands[band][1]) * 0.5f;
            auto& env = envelope[(size_t) band];
            const auto coefficient = power > env ? attack[band] : release[band];
            env = (1.0f - coefficient) * power + coefficient * env;

            // The factor is 10 rather than 20 because env is a power; the floor of 1e-12, or -120
            // dB, keeps the logarithm away from zero.
            const auto level = 10.0f * std::log10 (juce::jmax (env, 1.0e-12f));
            auto& smoothed = smoothedGainDb[(size_t) band];
            // Moves 2 percent of the remaining distance per sample, a time constant of about 50
            // samples at any sample rate.
            smoothed += (bandGainComputerDb (level, upward, downward) - smoothed) * 0.02f;

            const auto gain = dbToGain (smoothed) * bandOutput[band];
            sum[0] += bands[band][0] * gain;
            sum[1] += bands[band][1] * gain;
        }

        // Each smoother advances once per sample, with both channels sharing the value. The output
        // gain scales the dry part too, so it still acts at depth 0.
        const auto wet = depth.getNextValue();
        const auto output = outputGain.getNextValue();
        left[i] = ((1.0f - wet) * input[0] + wet * sum[0]) * output;
        right[i] = ((1.0f - wet) * input[1] + wet * sum[1]) * output;
    }

    // Publishes the dynamic gain alone, without the band gain parameters.
    for (int band = 0; band < kBands; ++band)
        bandGainDb[band].store (smoothedGainDb[(size_t) band], std::memory_order_relaxed);
}
} // namespace velmora::fx
