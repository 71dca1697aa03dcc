/*
 * Runs two delay lines, one per side, whose echoes are filtered, saturated and fed back into the
 * same line or, in ping-pong mode, the other one. Each block turns the time or tempo settings into
 * target lengths. The actual lengths glide towards these sample by sample, with a slow sine added
 * as wow. Within a sample both lines are read before either is written, because the feedback is
 * made from those reads.
 */
#include "effects/StereoTapeDelayFx.h"

namespace velmora::fx
{
namespace
{
    // In choice order, which is not sorted by length.
    constexpr double kDivisionBeats[] = { 4.0, 2.0, 3.0, 1.0, 1.5, 0.5, 0.75, 0.25, 1.0 / 3.0 };
} // namespace

double tapeDelayDivisionBeats (int divisionIndex)
{
    // Index 6, a dotted eighth, gives 0.75 beats.
    return dsp::clampedLookup (kDivisionBeats, divisionIndex);
}

StereoTapeDelayFx::StereoTapeDelayFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.delay", "Velmora Tape Delay"),
      syncParam (apvts.getRawParameterValue ("syncToBpm")),
      timeParams { apvts.getRawParameterValue ("timeLeftMs"), apvts.getRawParameterValue ("timeRightMs") },
      divisionParams { apvts.getRawParameterValue ("divLeft"), apvts.getRawParameterValue ("divRight") },
      pingPongParam (apvts.getRawParameterValue ("pingPong")),
      feedbackParam (apvts.getRawParameterValue ("feedback")),
      hpfParam (apvts.getRawParameterValue ("hpfHz")),
      lpfParam (apvts.getRawParameterValue ("lpfHz")),
      wowParam (apvts.getRawParameterValue ("tapeWow")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

StereoTapeDelayFx::~StereoTapeDelayFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout StereoTapeDelayFx::createParameterLayout()
{
    // The order must match kDivisionBeats, since the choice index looks up the beat count there.
    const juce::StringArray divisions { "1/1", "1/2", "1/2D", "1/4", "1/4D", "1/8", "1/8D", "1/16", "1/8T" };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeBoolParameter ("syncToBpm", "Sync", true));
    layout.add (makeFloatParameter ("timeLeftMs", "Time L", 1.0f, 2000.0f, 375.0f, " ms", 300.0f));
    layout.add (makeFloatParameter ("timeRightMs", "Time R", 1.0f, 2000.0f, 375.0f, " ms", 300.0f));
    layout.add (makeChoiceParameter ("divLeft", "Division L", divisions, 6));
    layout.add (makeChoiceParameter ("divRight", "Division R", divisions, 3));
    layout.add (makeBoolParameter ("pingPong", "Ping-Pong", false));
    layout.add (makeFloatParameter ("feedback", "Feedback", 0.0f, 0.95f, 0.4f, "", kLinearSkew));
    layout.add (makeFloatParameter ("hpfHz", "HPF", 20.0f, 2000.0f, 120.0f, " Hz", 250.0f));
    layout.add (makeFloatParameter ("lpfHz", "LPF", 500.0f, 20000.0f, 6000.0f, " Hz", 4000.0f));
    layout.add (makeFloatParameter ("tapeWow", "Tape Wow", 0.0f, 1.0f, 0.15f, "", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.25f, "", kLinearSkew));
    return layout;
}

void StereoTapeDelayFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // 2.5 s covers the longest free time of 2000 ms. Synced times can ask for more and are clamped
    // in targetDelaySamples.
    for (auto& line : lines)
        dsp::prepareMonoDelay (line, (int) (2.5 * sampleRate) + 16, sampleRate, maximumBlockSize);

    const auto spec = dsp::makeSpec (sampleRate, maximumBlockSize, 2);
    highPass.prepare (spec);
    lowPass.prepare (spec);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setResonance (0.7071f);
    lowPass.setResonance (0.7071f);
    highPass.reset();
    lowPass.reset();

    firstBlock = true;
    prepared = true;
    wowPhase = 0.0;
    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
    dsp::prepareSmoother (feedbackSmoother, sampleRate, 0.01, feedbackParam->load());
}

// At 120 BPM a beat lasts 0.5 s, so a dotted eighth is 0.375 s, or 16537.5 samples at 44100 Hz. At
// 60 BPM a 1/1 would need 4 s and is held 8 samples short of the 2.5 s limit.
float StereoTapeDelayFx::targetDelaySamples (int side, bool synced, double secondsPerBeat, float maxDelay) const
{
    double target = 0.0;

    if (synced)
        target = secondsPerBeat * tapeDelayDivisionBeats (dsp::choiceIndex (divisionParams[side]->load(), 8)) * sampleRate;
    else
        target = sampleRate * ((double) timeParams[side]->load() * 0.001);

    return juce::jlimit (8.0f, maxDelay - 8.0f, (float) target);
}

void StereoTapeDelayFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || ! prepared)
        return;

    const auto maxDelay = (float) (2.5 * sampleRate);
    const auto synced = dsp::isOn (syncParam->load());
    const auto secondsPerBeat = synced ? 60.0 / getHostBpm() : 0.0;
    const float targets[2] = { targetDelaySamples (0, synced, secondsPerBeat, maxDelay),
                               targetDelaySamples (1, synced, secondsPerBeat, maxDelay) };

    // The first block after prepareToPlay jumps straight to its targets; gliding from old lengths
    // would bend the pitch of the first echoes.
    if (firstBlock)
    {
        smoothedDelay[0] = targets[0];
        smoothedDelay[1] = targets[1];
        firstBlock = false;
    }

    const auto pingPong = dsp::isOn (pingPongParam->load());
    const auto wow = wowParam->load();
    // Wow also drives the saturation. Dividing by drive after the tanh keeps quiet signals at
    // unity gain, so the feedback setting still governs how they decay.
    const auto drive = 1.0f + 1.5f * wow;

    highPass.setCutoffFrequency (hpfParam->load());
    // The cap keeps the cutoff below half the sample rate: at 44100 Hz the top setting of 20000 Hz
    // becomes 19845.
    lowPass.setCutoffFrequency (juce::jmin (lpfParam->load(), (float) (0.45 * sampleRate)));
    mixSmoother.setTargetValue (mixParam->load());
    feedbackSmoother.setTargetValue (feedbackParam->load());

    // One-pole glide with a time constant of 80 ms, so a changed delay time slides in with a pitch
    // bend instead of a click.
    const auto glide = (float) (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));
    const auto wowIncrement = 0.6 / sampleRate;
    // The swing is 1.5 ms at full wow, about 66 samples at 44100 Hz.
    const auto wowDepth = sampleRate * ((double) wow * 0.0015);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto inL = left[i];
        const auto inR = right[i];
        const auto fb = feedbackSmoother.getNextValue();
        const auto mix = mixSmoother.getNextValue();

        float taps[2];
        for (int j = 0; j < 2; ++j)
        {
            smoothedDelay[j] += (targets[j] - smoothedDelay[j]) * glide;
            auto d = (float) ((double) smoothedDelay[j] + wowDepth * dsp::sineOfCycles (wowPhase + 0.37 * j));
            // The wow is added after the target was clamped and can exceed a short delay: 1 ms is
            // only 44 samples, so a second clamp is needed.
            d = juce::jlimit (4.0f, maxDelay - 4.0f, d);
            taps[j] = dsp::readBeforePush (lines[j], d);
        }

        wowPhase += wowIncrement;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;

        // Only the feedback path is filtered and saturated. The first echo is heard as recorded,
        // and each repeat has gone through this stage once more.
        const auto fbL = std::tanh (lowPass.processSample (0, highPass.processSample (0, taps[0])) * drive) / drive * fb;
        const auto fbR = std::tanh (lowPass.processSample (1, highPass.processSample (1, taps[1])) * drive) / drive * fb;

        if (pingPong)
        {
            // The summed input enters the left line only. Its echo feeds the right line, whose
            // echo returns to the left, so the repeats alternate; with feedback at 0 the right
            // line stays silent once its old content has played out.
            lines[0].pushSample (0, 0.5f * (inL + inR) + fbR);
            lines[1].pushSample (0, fbL);
        }
        else
        {
            lines[0].pushSample (0, inL + fbL);
            lines[1].pushSample (0, inR + fbR);
        }

        left[i] = (1.0f - mix) * inL + mix * taps[0];
        right[i] = (1.0f - mix) * inR + mix * taps[1];
    }
}
} // namespace velmora::fx
