/*
 * Checks the time and modulation effects against one table, built by effectCases(), that holds
 * each effect's identity, a factory and its parameters in order. Every test walks the whole table
 * and creates new instances, so no effect carries state from one test to the next. The tests
 * compare declared parameters, move state from one instance to another, and feed awkward or loud
 * buffers through the processing calls. A SCOPED_TRACE in each loop names the effect, since one
 * test body covers them all.
 */
#include "effects/BeatRepeaterFx.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/PhaserFlangerFx.h"
#include "effects/RingModFx.h"
#include "effects/ShimmerReverbFx.h"
#include "effects/StereoTapeDelayFx.h"
#include "effects/TriChorusFx.h"
#include "tests/effects/TimeFxTestSupport.h"

#include <functional>
#include <limits>

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
// Marks a range without skew. NaN can't clash with a real midpoint, but it also compares unequal
// to itself, so expectParameter has to detect it with std::isnan.
constexpr float kLinear = std::numeric_limits<float>::quiet_NaN();

// One parameter as the effect must declare it: kind 'f' float, 'b' bool,
// 'c' choice (choices separated by '|', default is the index).
struct ParamRow
{
    const char* id;
    const char* name;
    char kind;
    // Only 'f' rows have their limits and mid read. mid is the value, in real units, expected at
    // normalised position 0.5.
    float minValue, maxValue, defaultValue, mid;
    const char* label;
    const char* choices;
};

ParamRow f (const char* id, const char* name, float lo, float hi, float def, float mid, const char* label)
{
    return { id, name, 'f', lo, hi, def, mid, label, "" };
}
ParamRow b (const char* id, const char* name, bool def) { return { id, name, 'b', 0, 1, def ? 1.0f : 0.0f, kLinear, "", "" }; }
// The index is stored as a float to share the default field with the other kinds, and
// expectParameter casts it back to int. The limits stay 0 because a choice is checked by its
// texts.
ParamRow c (const char* id, const char* name, const char* choices, int def)
{
    return { id, name, 'c', 0, 0, (float) def, kLinear, "", choices };
}

struct EffectCase
{
    const char* identifier;
    const char* displayName;
    // Builds a new instance on each call, which lets the state test hold a source and a target of
    // the same effect.
    std::function<std::unique_ptr<NativeFxProcessor>()> create;
    std::vector<ParamRow> parameters;
};

// Wraps the concrete type so that effects of different classes fit in one table. Nothing is
// constructed until the returned function is called.
template <typename Effect>
std::function<std::unique_ptr<NativeFxProcessor>()> factory()
{
    return [] { return std::make_unique<Effect>(); };
}

// The rows of each effect must stand in the order the effect declares its parameters, because they
// are matched by position. A choice default counts from 0 in its own list: 4 means "1/16" for the
// repeater but "1/4" for the phaser.
std::vector<EffectCase> effectCases()
{
    return {
        { "velmora.fx.repeater", "Velmora Beat Repeater", factory<BeatRepeaterFx>(),
          { b ("active", "Active", false),
            c ("division", "Division", "1/1|1/2|1/4|1/8|1/16|1/32|1/64|1/8T|1/16T", 4),
            f ("pitchStepSt", "Pitch Step", -12, 12, 0, kLinear, " st"),
            b ("reverse", "Reverse", false),
            f ("decay", "Decay", 0, 1, 1, kLinear, ""),
            f ("mix", "Mix", 0, 1, 1, kLinear, "") } },
        { "velmora.fx.delay", "Velmora Tape Delay", factory<StereoTapeDelayFx>(),
          { b ("syncToBpm", "Sync", true),
            f ("timeLeftMs", "Time L", 1, 2000, 375, 300, " ms"),
            f ("timeRightMs", "Time R", 1, 2000, 375, 300, " ms"),
            c ("divLeft", "Division L", "1/1|1/2|1/2D|1/4|1/4D|1/8|1/8D|1/16|1/8T", 6),
            c ("divRight", "Division R", "1/1|1/2|1/2D|1/4|1/4D|1/8|1/8D|1/16|1/8T", 3),
            b ("pingPong", "Ping-Pong", false),
            f ("feedback", "Feedback", 0, 0.95f, 0.4f, kLinear, ""),
            f ("hpfHz", "HPF", 20, 2000, 120, 250, " Hz"),
            f ("lpfHz", "LPF", 500, 20000, 6000, 4000, " Hz"),
            f ("tapeWow", "Tape Wow", 0, 1, 0.15f, kLinear, ""),
            f ("mix", "Mix", 0, 1, 0.25f, kLinear, "") } },
        { "velmora.fx.shimmer", "Velmora Shimmer Reverb", factory<ShimmerReverbFx>(),
          { f ("decaySec", "Decay", 0.2f, 20, 3.5f, 3, " s"),
            f ("preDelayMs", "Pre-Delay", 0, 250, 20, kLinear, " ms"),
            f ("size", "Size", 0.25f, 2, 1, kLinear, ""),
            f ("shimmerMix", "Shimmer", 0, 1, 0.35f, kLinear, ""),
            c ("shimmerPitchSt", "Shimmer Pitch", "+12 st|+7 st|-12 st", 0),
            f ("dampingHz", "Damping", 1000, 20000, 8000, 6000, " Hz"),
            f ("lowCutHz", "Low Cut", 20, 1000, 120, 150, " Hz"),
            f ("modDepth", "Mod Depth", 0, 1, 0.3f, kLinear, ""),
            b ("freeze", "Freeze", false),
            f ("mix", "Mix", 0, 1, 0.35f, kLinear, "") } },
        { "velmora.fx.chorus", "Velmora Tri-Chorus", factory<TriChorusFx>(),
          { f ("rateHz", "Rate", 0.05f, 8, 0.6f, 1, " Hz"),
            f ("depthMs", "Depth", 0.5f, 15, 4.5f, kLinear, " ms"),
            f ("centerDelayMs", "Center Delay", 2, 25, 8, kLinear, " ms"),
            f ("feedback", "Feedback", -0.5f, 0.5f, 0, kLinear, ""),
            f ("stereoSpread", "Spread", 0, 1, 1, kLinear, ""),
            f ("hpfHz", "HPF", 20, 500, 80, 100, " Hz"),
            f ("mix", "Mix", 0, 1, 0.5f, kLinear, "") } },
        { "velmora.fx.phaser", "Velmora Phaser / Flanger", factory<PhaserFlangerFx>(),
          { c ("mode", "Mode", "Phaser|Flanger", 0),
            c ("stages", "Stages", "4|6|8|12", 1),
            f ("rateHz", "Rate", 0.05f, 10, 0.5f, 1, " Hz"),
            b ("syncToBpm", "Sync", false),
            c ("division", "Division", "4/1|2/1|1/1|1/2|1/4|1/8|1/16", 4),
            f ("depth", "Depth", 0, 1, 0.7f, kLinear, ""),
            f ("centerFreqHz", "Center", 100, 6000, 800, 800, " Hz"),
            f ("feedback", "Feedback", -0.95f, 0.95f, 0.45f, kLinear, ""),
            f ("stereoPhaseDeg", "Stereo Phase", 0, 180, 90, kLinear, " deg"),
            f ("mix", "Mix", 0, 1, 0.5f, kLinear, "") } },
        { "velmora.fx.ringmod", "Velmora Ring Modulator", factory<RingModFx>(),
          { f ("carrierFreqHz", "Carrier", 20, 5000, 440, 300, " Hz"),
            c ("waveform", "Waveform", "Sine|Triangle|Square|Saw", 0),
            f ("lfoRateHz", "LFO Rate", 0.05f, 20, 1, 2, " Hz"),
            f ("lfoDepth", "LFO Depth", 0, 1, 0, kLinear, ""),
            f ("stereoSpreadHz", "Stereo Spread", 0, 50, 0, kLinear, " Hz"),
            f ("rectify", "Rectify", 0, 1, 0, kLinear, ""),
            f ("mix", "Mix", 0, 1, 0.5f, kLinear, "") } },
        { "velmora.fx.convolution", "Velmora Convolution IR", factory<ConvolutionIrFx>(),
          { f ("preDelayMs", "Pre-Delay", 0, 250, 0, kLinear, " ms"),
            f ("hpfHz", "HPF", 20, 2000, 60, 250, " Hz"),
            f ("lpfHz", "LPF", 500, 20000, 18000, 5000, " Hz"),
            f ("stereoWidth", "Width", 0, 2, 1, kLinear, ""),
            f ("trimGainDb", "Trim", -24, 24, 0, kLinear, " dB"),
            f ("mix", "Mix", 0, 1, 0.35f, kLinear, "") } },
    };
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// the caller goes on to the next parameter.
void expectParameter (const ParamRow& row, juce::RangedAudioParameter& parameter)
{
    SCOPED_TRACE (row.id);
    EXPECT_EQ (parameter.getParameterID(), juce::String (row.id));
    EXPECT_EQ (parameter.getName (100), juce::String (row.name));
    EXPECT_EQ (parameter.getVersionHint(), 1);

    if (row.kind == 'f')
    {
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (&parameter);
        ASSERT_NE (floatParameter, nullptr);
        const auto& range = floatParameter->range;
        EXPECT_FLOAT_EQ (range.start, row.minValue);
        EXPECT_FLOAT_EQ (range.end, row.maxValue);
        // An interval of 0 means the range doesn't snap to steps.
        EXPECT_EQ (range.interval, 0.0f);
        // getDefaultValue() is normalised, so it goes back through the range to real units before
        // the comparison. The tolerance grows with the span: for "timeLeftMs", 1 to 2000, it is
        // about 2 ms around 375.
        EXPECT_NEAR (range.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue, 1e-3f * (row.maxValue - row.minValue));
        // An unskewed range has its arithmetic centre at 0.5, so "feedback" from 0 to 0.95 expects
        // 0.475. A skewed one expects its mid: "timeLeftMs" gives 300, not 1000.5.
        const auto expectedMid = std::isnan (row.mid) ? 0.5f * (row.minValue + row.maxValue) : row.mid;
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), expectedMid, 1e-3f * (row.maxValue - row.minValue));
        EXPECT_EQ (parameter.getLabel(), juce::String (row.label));
    }
    else if (row.kind == 'b')
    {
        ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter), nullptr);
        EXPECT_EQ (parameter.getDefaultValue(), row.defaultValue);
    }
    else
    {
        // getIndex() reads the current value, not the default. The two agree here because the
        // caller passes an effect whose parameters haven't been touched.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
        ASSERT_NE (choice, nullptr);
        // Comparing the joined text checks the wording, number and order of the choices at once.
        // Order matters because the value is an index.
        EXPECT_EQ (choice->choices.joinIntoString ("|"), juce::String (row.choices));
        EXPECT_EQ (choice->getIndex(), (int) row.defaultValue);
    }
}

// Zero passes, while NaN, infinity and subnormals fail. A float of 1e-39, for example, is finite
// but below the smallest normal value of about 1.18e-38, and such values can slow arithmetic badly
// on some processors.
bool isUsable (float x) { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL; }
} // namespace

TEST (TimeFx, IdentityAndParameterTablesInOrder)
{
    for (const auto& effect : effectCases())
    {
        SCOPED_TRACE (effect.identifier);
        auto fx = effect.create();
        EXPECT_EQ (fx->effectId, juce::String (effect.identifier));
        EXPECT_EQ (fx->getName(), juce::String (effect.displayName));
        EXPECT_EQ (fx->getTotalNumInputChannels(), 2);
        EXPECT_EQ (fx->getTotalNumOutputChannels(), 2);

        const auto& parameters = fx->getParameters();
        // Must be an ASSERT: the loop below indexes both lists with the same k. A mismatch ends
        // the whole test, so later effects aren't checked in that run.
        ASSERT_EQ ((size_t) parameters.size(), effect.parameters.size());
        for (size_t k = 0; k < effect.parameters.size(); ++k)
            expectParameter (effect.parameters[k], *dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) k]));
    }
}

TEST (TimeFx, StateRoundTripKeepsEveryParameter)
{
    for (const auto& effect : effectCases())
    {
        SCOPED_TRACE (effect.identifier);
        auto source = effect.create();
        // Move every parameter off its default to a distinct position.
        const auto& parameters = source->getParameters();
        // Values are normalised. In the delay, "syncToBpm" (k = 0) defaults to 1 and moves to 0.1,
        // which reads as off. "feedback" (k = 6) defaults to about 0.42 and moves to 0.9 - 0.12 =
        // 0.78, or about 0.74 in real units.
        for (int k = 0; k < parameters.size(); ++k)
            parameters[k]->setValueNotifyingHost (parameters[k]->getDefaultValue() > 0.5f ? 0.1f + 0.02f * k : 0.9f - 0.02f * k);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        // The target starts at its defaults, so a moved value can match only if the state carried
        // it over.
        auto target = effect.create();
        target->setStateInformation (state.getData(), (int) state.getSize());

        // Looks parameters up by ID and compares the raw values held by apvts, so the order of
        // parameters plays no part here.
        for (const auto& row : effect.parameters)
            EXPECT_FLOAT_EQ (target->apvts.getRawParameterValue (row.id)->load(),
                             source->apvts.getRawParameterValue (row.id)->load())
                << row.id;
    }
}

TEST (TimeFx, NarrowOrEmptyBuffersPassUntouchedAndUnpreparedOnesSurvive)
{
    for (const auto& effect : effectCases())
    {
        SCOPED_TRACE (effect.identifier);
        auto fx = effect.create();
        juce::MidiBuffer midi;

        // Before preparation there is nothing sized to work with; the block
        // must survive (effects without buffers may already process it).
        auto unprepared = sine (256, 1000.0, 48000.0);
        fx->process (unprepared, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (unprepared.getSample (0, i)));

        fx->prepareToPlay (48000.0, 512);
        // One channel is fewer than the effects declare. The exact comparison below shows that
        // such a block is left alone, not merely processed gently.
        juce::AudioBuffer<float> mono (1, 64);
        for (int i = 0; i < 64; ++i)
            mono.setSample (0, i, 0.25f);
        fx->process (mono, midi);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (mono.getSample (0, i), 0.25f);

        // Two channels with no samples get past a check on the channel count and exercise the
        // length alone. There is nothing to compare; the call only has to return.
        juce::AudioBuffer<float> empty (2, 0);
        fx->process (empty, midi);
    }
}

// Feedback is set through the normalised value 1.0, the top of the effect's own range: 0.95 for
// the delay and phaser, 0.5 for the chorus. Effects without that parameter get a null pointer from
// the lookup and run with their defaults.
TEST (TimeFx, SilenceAfterLoudInputStaysFiniteAndFreeOfDenormals)
{
    for (const auto& effect : effectCases())
    {
        SCOPED_TRACE (effect.identifier);
        auto fx = effect.create();
        fx->prepareToPlay (48000.0, 512);
        // Maximum feedback where an effect has it: the hardest case for runaway values.
        if (auto* feedback = fx->apvts.getParameter ("feedback"))
            feedback->setValueNotifyingHost (1.0f);

        auto signal = sine (48000, 220.0, 48000.0, 1.0f);
        signal.applyGain (0, 0, 4800, 4.0f);
        signal.clear (0, 4800, 48000 - 4800);
        // 48000 samples make 93 full blocks and a last one of 384, so a block shorter than the
        // prepared size is covered too.
        processInBlocks (*fx, signal, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_TRUE (isUsable (signal.getSample (ch, i))) << "channel " << ch << " sample " << i;
    }
}
