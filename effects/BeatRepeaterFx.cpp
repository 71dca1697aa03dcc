/*
 * Records stereo input into a ring while idle and, when the active switch turns on, loops the
 * newest stretch of it. process picks the path for each block: trigger fixes the slice once,
 * playRepeat reads it back with edge fades, pitch steps and decay, and capture writes the ring.
 * Writing stops while the effect is held, which keeps the slice frozen, and resumes during the
 * release fade. prepareToPlay has to size the ring first.
 */
#include "effects/BeatRepeaterFx.h"

#include "effects/dsp/ModulationMath.h"

namespace velmora::fx
{
namespace
{
    // Lengths in quarter-note beats, in the same order as the division choices in
    // createParameterLayout; reorder both together. Index 4, the default, is 1/16 at 0.25 beats,
    // and 1/8T is a third of a beat.
    constexpr double kDivisionBeats[] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 1.0 / 3.0, 1.0 / 6.0 };

    // Catmull-Rom through the four ring values around the read position.
    float catmullRom (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        // Gives exactly y0 at t = 0 and y1 at t = 1, so neighbouring segments join without a step.
        // ym1 and y2 only shape the slope.
        return y0 + 0.5f * t * ((y1 - ym1) + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + t * (3.0f * (y0 - y1) + y2 - ym1)));
    }

    // 3 ms, and never so short that the fade itself clicks.
    double fadeLength (double sampleRate) noexcept
    {
        return juce::jmax (0.003 * sampleRate, 8.0);
    }

    // Rises from 0 at position 0 through 0.5 halfway to 1 at the full fade. Past that the cosine
    // would bring it down again, so callers test position against fade first.
    float raisedCosine (double position, double fade) noexcept
    {
        return (float) ((1.0 - std::cos (juce::MathConstants<double>::pi * position / fade)) * 0.5);
    }
} // namespace

double beatRepeaterDivisionBeats (int divisionIndex)
{
    return dsp::clampedLookup (kDivisionBeats, divisionIndex);
}

BeatRepeaterFx::BeatRepeaterFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.repeater", "Velmora Beat Repeater"),
      activeParam (apvts.getRawParameterValue ("active")),
      divisionParam (apvts.getRawParameterValue ("division")),
      pitchStepParam (apvts.getRawParameterValue ("pitchStepSt")),
      reverseParam (apvts.getRawParameterValue ("reverse")),
      decayParam (apvts.getRawParameterValue ("decay")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

BeatRepeaterFx::~BeatRepeaterFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout BeatRepeaterFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeBoolParameter ("active", "Active", false));
    layout.add (makeChoiceParameter ("division", "Division",
                                     { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/8T", "1/16T" }, 4));
    layout.add (makeFloatParameter ("pitchStepSt", "Pitch Step", -12.0f, 12.0f, 0.0f, " st", kLinearSkew));
    layout.add (makeBoolParameter ("reverse", "Reverse", false));
    layout.add (makeFloatParameter ("decay", "Decay", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void BeatRepeaterFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Four seconds plus 8 spare samples, 192008 at 48 kHz. trigger keeps slices 8 short of the
    // ring because interpolation also reads one sample before and two after the read index.
    ringLength = 8 + (int) (4.0 * sampleRate);
    ringLeft.assign ((size_t) ringLength, 0.0f);
    ringRight.assign ((size_t) ringLength, 0.0f);
    writeIndex = 0;
    wasActive = false;
    dsp::prepareSmoother (mix, sampleRate, 0.01, mixParam->load());
    // The on/off ramp is counted in samples, 144 at 48 kHz, and starts at 0 so the first
    // activation fades in.
    engaged.reset ((int) std::round (fadeLength (sampleRate)));
    engaged.setCurrentAndTargetValue (0.0f);
}

void BeatRepeaterFx::trigger()
{
    const auto beats = beatRepeaterDivisionBeats ((int) std::round (divisionParam->load()));
    auto length = (int) std::round (60.0 / getHostBpm() * beats * sampleRate);
    // At 48 kHz and 120 BPM a 1/16 is 0.125 s, or 6000 samples. A whole note at 30 BPM would need
    // 384000 and is cut to 192000.
    length = length > ringLength - 8 ? ringLength - 8 : juce::jmax (16, length);

    sliceLength = length;
    // writeIndex is the next slot to fill, so the slice ends on the newest sample: with writeIndex
    // 10000 and length 6000 it covers 4000 to 9999. The wrap handles a writeIndex smaller than the
    // length.
    sliceStart = wrap (writeIndex - length);
    playPos = 0.0;
    rate = 1.0;
    repeatGain = 1.0f;
    repeatCount = 0;
}

void BeatRepeaterFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Returns before wasActive is updated, so a switch that arrives with an empty block still
    // triggers on the next usable one.
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || ringLength <= 0)
        return;

    buffer.setNotClear();
    const auto active = dsp::isOn (activeParam->load());

    if (active && ! wasActive)
        trigger();

    wasActive = active;
    mix.setTargetValue (mixParam->load());
    // Must precede the isSmoothing test below: setting the target to 0 starts the ramp that sends
    // the release block to playRepeat instead of cutting the repeat off.
    engaged.setTargetValue (active ? 1.0f : 0.0f);

    // While it fades out after the release the repeat still sounds, but the
    // capture has already resumed, so a quick retrigger finds the newest audio.
    if (active || engaged.isSmoothing())
    {
        playRepeat (buffer, ! active);
        return;
    }

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        capture (left[i], right[i]);
}

void BeatRepeaterFx::capture (float left, float right) noexcept
{
    ringLeft[(size_t) writeIndex] = left;
    ringRight[(size_t) writeIndex] = right;
    writeIndex = (writeIndex + 1) % ringLength;
}

void BeatRepeaterFx::playRepeat (juce::AudioBuffer<float>& buffer, bool capturing)
{
    const auto reverse = dsp::isOn (reverseParam->load());
    const auto decay = decayParam->load();
    // Semitones to a speed ratio: 12 gives 2, -12 gives 0.5, 0 gives 1.
    const auto step = std::pow (2.0, (double) pitchStepParam->load() / 12.0);
    const auto fade = fadeLength (sampleRate);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const std::vector<float>* rings[] = { &ringLeft, &ringRight };
    float* outputs[] = { left, right };

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto p = playPos;
        const auto remaining = (double) sliceLength - p;

        // Fades by distance from both slice ends, so the jump from end to start happens at zero
        // level. In a slice shorter than two fades both factors can apply to the same sample.
        auto envelope = 1.0f;
        if (p < fade)
            envelope = raisedCosine (p, fade);
        if (remaining < fade)
            envelope *= raisedCosine (remaining, fade);
        // The trigger's own fade-in stands in for the slice-edge fade of the first pass.
        if (repeatCount == 0 && p < fade && remaining >= fade)
            envelope = 1.0f;

        // Advanced once per sample, outside the channel loop, so both channels share one gain and
        // the ramps keep their intended length.
        const auto m = mix.getNextValue() * engaged.getNextValue();
        // Has to come before the outputs are written, since the buffer is processed in place and
        // the ring would otherwise record the repeat itself.
        if (capturing)
            capture (left[n], right[n]);
        // Reverse starts on the slice's last sample. Near the end it can drop below sliceStart,
        // even to -0.5 when that is 0; floor then gives -1 with t = 0.5, where truncation would
        // give a negative t.
        const auto readPosition = (reverse ? (double) sliceLength - 1.0 - p : p) + (double) sliceStart;
        const auto index = (int) std::floor (readPosition);
        const auto t = (float) (readPosition - (double) index);

        for (int c = 0; c < 2; ++c)
        {
            const auto& ring = *rings[c];
            const auto v = catmullRom (ring[(size_t) wrap (index - 1)], ring[(size_t) wrap (index)],
                                       ring[(size_t) wrap (index + 1)], ring[(size_t) wrap (index + 2)], t);
            outputs[c][n] = v * envelope * repeatGain * m + (1.0f - m) * outputs[c][n];
        }

        playPos += rate;
        if (playPos >= (double) sliceLength)
        {
            // Subtracting keeps the fractional overshoot, so the loop doesn't drift: 6001.5 in a
            // 6000-sample slice continues at 1.5.
            playPos -= (double) sliceLength;
            ++repeatCount;
            // The first pass plays at full gain, then decay 0.5 gives 0.5, 0.25 and so on; decay 0
            // silences every pass after the first.
            repeatGain *= decay;
            // Pitch steps accumulate, and faster passes are also shorter: at +12 the rate runs 1,
            // 2, 4, 8, 16 and then stays at the limit of 20.
            rate = juce::jlimit (0.05, 20.0, rate * step);
        }
    }
}
} // namespace velmora::fx
