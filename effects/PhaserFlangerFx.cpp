/*
 * Runs either a chain of swept all-pass stages or a short modulated delay, blended with the dry
 * signal. process reads the parameters once per block, stores depth and centre for the helpers,
 * then steps the smoothers and one shared modulator phase per frame. Each channel goes through
 * phaserSample or flangerSample, which keep their feedback in per-channel state. prepareToPlay
 * sizes the delay lines and clears that state, and until it has run process leaves the buffer
 * alone.
 */
#include "effects/PhaserFlangerFx.h"

namespace velmora::fx
{
namespace
{
    // Quarter-note beats in the order of the "division" choices, so "4/1" is 16 beats and "1/16"
    // is 0.25.
    constexpr double kDivisionBeats[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25 };
    constexpr int kStageCounts[] = { 4, 6, 8, 12 };
} // namespace

double phaserDivisionBeats (int divisionIndex)
{
    return dsp::clampedLookup (kDivisionBeats, divisionIndex);
}

// JUCE returns a null pointer for an unknown parameter ID and process reads these without
// checking, so the strings must match createParameterLayout.
PhaserFlangerFx::PhaserFlangerFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.phaser", "Velmora Phaser / Flanger"),
      modeParam (apvts.getRawParameterValue ("mode")),
      stagesParam (apvts.getRawParameterValue ("stages")),
      rateParam (apvts.getRawParameterValue ("rateHz")),
      syncParam (apvts.getRawParameterValue ("syncToBpm")),
      divisionParam (apvts.getRawParameterValue ("division")),
      depthParam (apvts.getRawParameterValue ("depth")),
      centreParam (apvts.getRawParameterValue ("centerFreqHz")),
      feedbackParam (apvts.getRawParameterValue ("feedback")),
      stereoPhaseParam (apvts.getRawParameterValue ("stereoPhaseDeg")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

PhaserFlangerFx::~PhaserFlangerFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PhaserFlangerFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeChoiceParameter ("mode", "Mode", { "Phaser", "Flanger" }, 0));
    layout.add (makeChoiceParameter ("stages", "Stages", { "4", "6", "8", "12" }, 1));
    layout.add (makeFloatParameter ("rateHz", "Rate", 0.05f, 10.0f, 0.5f, " Hz", 1.0f));
    layout.add (makeBoolParameter ("syncToBpm", "Sync", false));
    layout.add (makeChoiceParameter ("division", "Division", { "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16" }, 4));
    layout.add (makeFloatParameter ("depth", "Depth", 0.0f, 1.0f, 0.7f, "", kLinearSkew));
    layout.add (makeFloatParameter ("centerFreqHz", "Center", 100.0f, 6000.0f, 800.0f, " Hz", 800.0f));
    layout.add (makeFloatParameter ("feedback", "Feedback", -0.95f, 0.95f, 0.45f, "", kLinearSkew));
    layout.add (makeFloatParameter ("stereoPhaseDeg", "Stereo Phase", 0.0f, 180.0f, 90.0f, " deg", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    return layout;
}

void PhaserFlangerFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    phase = 0.0;
    for (auto& channel : allPassStates)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    phaserFeedback[0] = phaserFeedback[1] = 0.0f;

    // Room for 20 ms plus 8 samples, 968 at 48 kHz, which exceeds the longest delay flangerSample
    // asks for.
    for (auto& line : flangerLines)
        dsp::prepareMonoDelay (line, (int) (0.02 * sampleRate) + 8, sampleRate, maximumBlockSize);

    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
    dsp::prepareSmoother (feedbackSmoother, sampleRate, 0.01, feedbackParam->load());
    prepared = true;
}

// At 120 BPM "1/4" gives 120 / 60 / 1 = 2 Hz and "4/1" gives 0.125 Hz. Sync follows the tempo
// alone; the phase is not aligned to the song position.
double PhaserFlangerFx::modulatorRateHz() const
{
    if (! dsp::isOn (syncParam->load()))
        return (double) rateParam->load();

    // One modulator cycle per division.
    return getHostBpm() / 60.0 / phaserDivisionBeats (dsp::choiceIndex (divisionParam->load(), 6));
}

float PhaserFlangerFx::phaserSample (int channel, float input, double sweep, float fb, int stages) noexcept
{
    // Staying below half the sample rate keeps the tangent below finite and positive.
    const auto upper = 0.45 * sampleRate;
    // Full depth moves two octaves each way. With depth 0.7 and centre 800 Hz the sweep runs from
    // about 303 to 2111 Hz.
    const auto f = juce::jlimit (20.0, upper, (double) centre * std::pow (2.0, 2.0 * (double) depth * sweep));
    const auto t = (float) std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    // Places the 90 degree phase shift of each first-order stage at f; at 800 Hz and 48 kHz the
    // coefficient is about -0.90. Two stages give 180 degrees there, so without feedback 4 stages
    // make 2 notches against the dry signal.
    const auto a = (t - 1.0f) / (t + 1.0f);

    // The fed-back value is the chain's output from the previous sample. tanh holds it within -1
    // to 1, so strong feedback cannot grow without bound.
    auto x = std::tanh (fb * phaserFeedback[channel]) + input;
    auto* states = allPassStates[channel];
    for (int k = 0; k < stages; ++k)
    {
        const auto y = a * x + states[k];
        // One state per stage is enough because it combines the input and output history of the
        // all-pass.
        states[k] = x - a * y;
        x = y;
    }

    phaserFeedback[channel] = x;
    return x;
}

float PhaserFlangerFx::flangerSample (int channel, float input, double sweep, float fb) noexcept
{
    // The base time is one period of the centre frequency.
    const auto base = juce::jlimit (0.2, 12.0, 1000.0 / (double) centre);
    // Full depth is one octave each way here, half the phaser's span. A centre of 800 Hz gives a
    // base of 1.25 ms, and depth 0.7 sweeps it from about 0.77 to 2.03 ms.
    const auto timeMs = juce::jlimit (0.2, 12.0, std::pow (2.0, (double) depth * sweep) * base);
    const auto d = juce::jlimit (4.0f, (float) (0.02 * sampleRate) - 4.0f, (float) (timeMs * 0.001 * sampleRate));
    auto& line = flangerLines[channel];
    // The line must be read before this sample is pushed, because the pushed value contains the
    // feedback from wet.
    const auto wet = dsp::readBeforePush (line, d);
    line.pushSample (0, std::tanh (wet * fb) + input);
    return wet;
}

void PhaserFlangerFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || ! prepared)
        return;

    const auto flanger = dsp::isOn (modeParam->load());
    const auto stages = kStageCounts[dsp::choiceIndex (stagesParam->load(), 3)];
    // In cycles per sample and fixed for the block, so tempo and rate changes take effect at block
    // boundaries.
    const auto increment = modulatorRateHz() / sampleRate;
    depth = depthParam->load();
    centre = centreParam->load();
    // Degrees become cycles: the default 90 puts the right channel a quarter cycle ahead, while
    // the left has no offset.
    const double offsets[2] = { 0.0, (double) stereoPhaseParam->load() / 360.0 };
    mixSmoother.setTargetValue (mixParam->load());
    feedbackSmoother.setTargetValue (feedbackParam->load());

    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        // Stepped once per frame, outside the channel loop, so both channels get equal values.
        const auto fb = feedbackSmoother.getNextValue();
        const auto mix = mixSmoother.getNextValue();

        for (int j = 0; j < 2; ++j)
        {
            const auto u = channels[j][n];
            const auto sweep = dsp::sineOfCycles (phase + offsets[j]);
            const auto wet = flanger ? flangerSample (j, u, sweep, fb) : phaserSample (j, u, sweep, fb, stages);
            channels[j][n] = (1.0f - mix) * u + mix * wet;
        }

        phase = dsp::wrapPhase (phase + increment);
    }
}
} // namespace velmora::fx
