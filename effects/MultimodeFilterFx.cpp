/*
 * Runs a stereo signal through an optional tanh drive and one or two state-variable stages per
 * side, then blends it with the untouched input. The cutoff starts from its parameter and is moved
 * in octaves by the LFO and by an envelope that follows the input before the drive. Mode,
 * resonance and LFO speed are read once a block, the cutoff is worked out every 16 samples, and
 * the envelope, LFO phase and smoothers advance with every sample. prepareToPlay must run first,
 * as process returns early until it has.
 */
#include "effects/MultimodeFilterFx.h"

#include "effects/dsp/FilterParams.h"

#include <numbers>

namespace velmora::fx
{
namespace
{
    constexpr double kDivisionBeats[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125 };
    constexpr int kDivisionCount = (int) std::size (kDivisionBeats);
    constexpr int kControlInterval = 16;

    using SvfType = juce::dsp::StateVariableTPTFilterType;

    struct StageTypes
    {
        SvfType first, second;
    };

    // Rows follow the order of the Mode enum, which indexes them. The second entry matters only
    // for the 24 dB modes and the notch; filterSide leaves that stage out otherwise.
    constexpr StageTypes kStageTypes[MultimodeFilterFx::modeCount] = {
        { SvfType::lowpass, SvfType::lowpass },   { SvfType::lowpass, SvfType::lowpass },
        { SvfType::highpass, SvfType::highpass }, { SvfType::highpass, SvfType::highpass },
        { SvfType::bandpass, SvfType::bandpass }, { SvfType::lowpass, SvfType::highpass },
    };
} // namespace

double filterLfoDivisionBeats (int divisionIndex) noexcept
{
    return kDivisionBeats[std::clamp (divisionIndex, 0, kDivisionCount - 1)];
}

MultimodeFilterFx::MultimodeFilterFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.filter", "Velmora Multimode Filter"),
      modeValue (params::rawValue (apvts, "mode")),
      cutoffValue (params::rawValue (apvts, "cutoffHz")),
      resonanceValue (params::rawValue (apvts, "resonance")),
      driveDbValue (params::rawValue (apvts, "driveDb")),
      lfoRateValue (params::rawValue (apvts, "lfoRateHz")),
      lfoSyncValue (params::rawValue (apvts, "lfoSync")),
      lfoDivisionValue (params::rawValue (apvts, "lfoDivision")),
      lfoShapeValue (params::rawValue (apvts, "lfoShape")),
      lfoDepthValue (params::rawValue (apvts, "lfoDepth")),
      envAmountValue (params::rawValue (apvts, "envAmount")),
      mixValue (params::rawValue (apvts, "mix"))
{
}

MultimodeFilterFx::~MultimodeFilterFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MultimodeFilterFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The choice lists are stored as indices, so their order must match the Mode and Shape enums
    // and, for the division, kDivisionBeats.
    layout.add (makeChoiceParameter ("mode", "Mode", { "LP12", "LP24", "HP12", "HP24", "BP12", "Notch" }, 1));
    layout.add (makeFloatParameter ("cutoffHz", "Cutoff", 20.0f, 20000.0f, 20000.0f, " Hz", 1000.0f));
    layout.add (makeFloatParameter ("resonance", "Resonance", 0.0f, 0.98f, 0.15f, "", kLinearSkew));
    layout.add (makeFloatParameter ("driveDb", "Drive", 0.0f, 24.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("lfoRateHz", "LFO Rate", 0.05f, 20.0f, 1.0f, " Hz", 1.5f));
    layout.add (makeBoolParameter ("lfoSync", "LFO Sync", false));
    layout.add (makeChoiceParameter ("lfoDivision", "LFO Division",
                                     { "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 4));
    layout.add (makeChoiceParameter ("lfoShape", "LFO Shape", { "Sine", "Triangle", "Saw", "Square", "S&H" }, 0));
    layout.add (makeFloatParameter ("lfoDepth", "LFO Depth", -1.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("envAmount", "Env Amount", -1.0f, 1.0f, 0.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

void MultimodeFilterFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // Two channels although each filter serves one side, because filterSide passes the side, 0 or
    // 1, as the channel index.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (auto& side : filters)
        for (auto& stage : side)
        {
            stage.prepare (spec);
            stage.reset();
        }

    // Matches no mode, so the next block calls applyMode and gives the stages their types.
    lastMode = -1;
    lfoPhase = 0.0;
    sampleHoldValue = 0.0f;
    envelope = 0.0f;
    params::prepareRamp (mix, sampleRate, 0.01, mixValue.load());
    params::prepareRamp (drive, sampleRate, 0.01, params::decibelsToGain (driveDbValue.load()));
    prepared = true;
}

void MultimodeFilterFx::applyMode (int mode)
{
    for (auto& side : filters)
    {
        side[0].setType (kStageTypes[mode].first);
        side[1].setType (kStageTypes[mode].second);
    }

    lastMode = mode;
}

// Every shape stays within -1 to 1 for a phase from 0 up to 1. The triangle starts at 1, reaches
// -1 at phase 0.5 and climbs back; sample and hold stays at 0 after preparing until the phase
// first wraps.
float MultimodeFilterFx::lfoValue (int shape) const noexcept
{
    const auto p = (float) lfoPhase;

    switch (shape)
    {
        case triangle: return 2.0f * std::abs (2.0f * p - 1.0f) - 1.0f;
        case saw: return 2.0f * p - 1.0f;
        case square: return p < 0.5f ? 1.0f : -1.0f;
        case sampleAndHold: return sampleHoldValue;
        default: return std::sin (2.0f * std::numbers::pi_v<float> * p);
    }
}

void MultimodeFilterFx::advanceLfo (double increment) noexcept
{
    lfoPhase += increment;

    if (lfoPhase >= 1.0)
    {
        // Taking off the whole part also covers an increment above one cycle. A new random value
        // is drawn once per wrap: the low 16 bits map 0 to -1, 32768 to 0 and 65535 to just under
        // 1.
        lfoPhase -= std::floor (lfoPhase);
        rngState = params::nextXorshift (rngState);
        sampleHoldValue = (float) (rngState & 0xFFFFu) * (1.0f / 32768.0f) - 1.0f;
    }
}

double MultimodeFilterFx::lfoIncrement() const
{
    if (params::isOn (lfoSyncValue.load()))
    {
        const auto division = params::choiceIndex (lfoDivisionValue.load(), kDivisionCount);
        // Beats per second over beats per cycle, then per sample: 120 BPM at "1/4", one beat, is 2
        // cycles a second, or 1/24000 a sample at 48 kHz.
        return getHostBpm() / 60.0 / filterLfoDivisionBeats (division) / sampleRate;
    }

    return (double) lfoRateValue.load() / sampleRate;
}

float MultimodeFilterFx::filterSide (int side, float x, int mode) noexcept
{
    auto& stages = filters[side];

    // The notch is the low-pass and high-pass outputs added, each fed the same input. They cancel
    // at the cutoff only while both stages have the same cutoff and resonance, which process sets
    // on all stages alike.
    if (mode == notch)
        return stages[1].processSample (side, x) + stages[0].processSample (side, x);

    auto y = stages[0].processSample (side, x);
    if (mode == lowPass24 || mode == highPass24)
        y = stages[1].processSample (side, y);

    return y;
}

void MultimodeFilterFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples <= 0 || ! prepared)
        return;

    buffer.setNotClear();
    const auto mode = params::choiceIndex (modeValue.load(), modeCount);
    if (mode != lastMode)
        applyMode (mode);

    const auto is24 = mode == lowPass24 || mode == highPass24;
    const auto r = juce::jlimit (0.0f, 0.98f, resonanceValue.load());
    // Resonance 0 gives a Q of 0.5 and 0.98 gives 25. In the 24 dB modes the peaks of two stages
    // multiply, so each gets a scaled square root: 0.85 * 5 = 4.25, which makes about 18 for the
    // pair.
    auto q = 0.5f / (1.0f - r);
    if (is24)
        q = juce::jmax (0.85f * std::sqrt (q), 0.5f);

    for (auto& side : filters)
        for (auto& stage : side)
            stage.setResonance (q);

    const auto base = cutoffValue.load();
    const auto lfoDepth = lfoDepthValue.load();
    const auto envAmount = envAmountValue.load();
    const auto increment = lfoIncrement();

    mix.setTargetValue (mixValue.load());
    drive.setTargetValue (params::decibelsToGain (driveDbValue.load()));

    const auto fs = (float) sampleRate;
    const auto rise = std::exp (-1.0f / (fs * 0.005f));
    const auto fall = std::exp (-1.0f / (fs * 0.08f));
    // Keeps the cutoff below half the sample rate, which the filters require: 19845 Hz at 44.1
    // kHz, the full 20000 Hz at 48 kHz.
    const auto maxCutoff = (float) juce::jmin (0.45 * sampleRate, 20000.0);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int n = 0; n < samples; ++n)
    {
        const auto inL = left[n];
        const auto inR = right[n];

        const auto level = juce::jmax (std::abs (inL), std::abs (inR));
        // Rises with a 5 ms time constant and falls with 80 ms, following the louder channel so
        // that both sides share one cutoff.
        envelope = envelope < level ? envelope * rise + (1.0f - rise) * level
                                    : envelope * fall + (1.0f - fall) * level;

        // Counted from the start of the block, so sample 0 always sets a cutoff before any
        // filtering, even in blocks shorter than 16.
        if (n % kControlInterval == 0)
        {
            const auto lfo = lfoValue (params::choiceIndex (lfoShapeValue.load(), shapeCount));
            // The envelope counts in full from a level of 0.5 up. Each source can move the cutoff
            // by 4 octaves, 8 together; an LFO at 1 with depth 0.5 adds 2 octaves and takes 1000
            // Hz to 4000 Hz. Negative amounts turn the direction round.
            const auto octaves = 4.0f * (juce::jmin (2.0f * envelope, 1.0f) * envAmount + lfo * lfoDepth);
            const auto cutoff = juce::jlimit (20.0f, maxCutoff, base * std::exp2 (octaves));

            for (auto& side : filters)
                for (auto& stage : side)
                    stage.setCutoffFrequency (cutoff);
        }

        advanceLfo (increment);

        const auto d = drive.getNextValue();
        const auto m = mix.getNextValue();
        // At 0 dB the gain is 1 and tanh is skipped, because even there it would bend the signal:
        // an input of 1.0 would come out as about 0.76.
        const auto driven = d > 1.0001f;

        const auto yL = filterSide (0, driven ? std::tanh (inL * d) : inL, mode);
        const auto yR = filterSide (1, driven ? std::tanh (inR * d) : inR, mode);
        left[n] = (1.0f - m) * inL + m * yL;
        right[n] = (1.0f - m) * inR + m * yR;
    }
}
} // namespace velmora::fx
