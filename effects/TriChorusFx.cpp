/*
 * Thickens a stereo signal by mixing it with three copies of its mono sum, each read at a slowly
 * moving delay. For each sample, process filters the sum, reads and refills the three lines, pans
 * their taps into a wet pair and blends that with the untouched input. One phase drives all
 * voices, and each voice feeds its own last tap back into its line. prepareToPlay sizes the lines
 * and clears this state, and until then process leaves the buffer as it is.
 */
#include "effects/TriChorusFx.h"

namespace velmora::fx
{
TriChorusFx::TriChorusFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.chorus", "Velmora Tri-Chorus"),
      rateParam (apvts.getRawParameterValue ("rateHz")),
      depthParam (apvts.getRawParameterValue ("depthMs")),
      centreParam (apvts.getRawParameterValue ("centerDelayMs")),
      feedbackParam (apvts.getRawParameterValue ("feedback")),
      spreadParam (apvts.getRawParameterValue ("stereoSpread")),
      hpfParam (apvts.getRawParameterValue ("hpfHz")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

TriChorusFx::~TriChorusFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TriChorusFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("rateHz", "Rate", 0.05f, 8.0f, 0.6f, " Hz", 1.0f));
    layout.add (makeFloatParameter ("depthMs", "Depth", 0.5f, 15.0f, 4.5f, " ms", kLinearSkew));
    layout.add (makeFloatParameter ("centerDelayMs", "Center Delay", 2.0f, 25.0f, 8.0f, " ms", kLinearSkew));
    layout.add (makeFloatParameter ("feedback", "Feedback", -0.5f, 0.5f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("stereoSpread", "Spread", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("hpfHz", "HPF", 20.0f, 500.0f, 80.0f, " Hz", 100.0f));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    return layout;
}

void TriChorusFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // Sixty milliseconds leaves room above the longest setting, 25 ms centre plus 15 ms depth. At
    // 48 kHz that is 2888 samples of capacity against 1920 needed.
    for (auto& line : lines)
        dsp::prepareMonoDelay (line, (int) (0.06 * sampleRate) + 8, sampleRate, maximumBlockSize);

    highPass.prepare (dsp::makeSpec (sampleRate, maximumBlockSize, 1));
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    highPass.setResonance (0.7071f);
    highPass.reset();

    phase = 0.0;
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
    prepared = true;
}

void TriChorusFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || ! prepared)
        return;

    const auto rate = (double) rateParam->load();
    const auto depth = sampleRate * (double) depthParam->load() * 0.001;
    const auto centre = sampleRate * (double) centreParam->load() * 0.001;
    const auto fb = feedbackParam->load();
    const auto spread = spreadParam->load();
    highPass.setCutoffFrequency (hpfParam->load());
    mixSmoother.setTargetValue (mixParam->load());

    constexpr auto quarterPi = juce::MathConstants<float>::pi / 4.0f;
    // The angles run from 0 (left) to a quarter turn (right). Spread 1 puts the outer voices hard
    // left and right at 0.7071, while spread 0 gives every voice 0.5 on both sides.
    const float angles[kVoices] = { (juce::jlimit (-1.0f, 1.0f, -spread) + 1.0f) * quarterPi, quarterPi,
                                    (juce::jlimit (-1.0f, 1.0f, spread) + 1.0f) * quarterPi };
    float leftGains[kVoices], rightGains[kVoices];
    for (int j = 0; j < kVoices; ++j)
    {
        leftGains[j] = std::cos (angles[j]) * 0.7071f;
        rightGains[j] = std::sin (angles[j]) * 0.7071f;
    }

    const auto upperDelay = (float) (0.06 * sampleRate) - 4.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto inL = left[n];
        const auto inR = right[n];
        const auto mono = highPass.processSample (0, 0.5f * (inL + inR));
        auto wetL = 0.0f, wetR = 0.0f;

        for (int j = 0; j < kVoices; ++j)
        {
            // Depth is the swing to either side of the centre: 4.5 ms around 8 ms moves between
            // 3.5 and 12.5 ms, or 168 to 600 samples at 48 kHz. A depth larger than the centre
            // would ask for a negative delay, which the lower limit holds at 4 samples.
            const auto d = juce::jlimit (4.0f, upperDelay, (float) (dsp::sineOfCycles ((double) j / 3.0 + phase) * depth + centre));
            const auto tap = dsp::readBeforePush (lines[j], d);
            // lastOutput still holds the previous sample's tap here. With a steady delay, an input
            // emerges d - 1 samples later and goes back in one sample after that, so echoes repeat
            // every d samples. One read and one push per sample keep the line's two positions in
            // step.
            lines[j].pushSample (0, mono + fb * lastOutput[j]);
            lastOutput[j] = tap;
            wetL += tap * leftGains[j];
            wetR += tap * rightGains[j];
        }

        // The phase counts cycles and moves on only after all three voices have used it, which
        // keeps their offsets fixed.
        phase = dsp::wrapPhase (phase + rate / sampleRate);

        const auto mix = mixSmoother.getNextValue();
        left[n] = (1.0f - mix) * inL + mix * wetL;
        right[n] = (1.0f - mix) * inR + mix * wetR;
    }
}
} // namespace velmora::fx
