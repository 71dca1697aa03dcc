/*
 * Checks the tone effects against two tables: kEffects gives each effect's identity and factory,
 * and kParameters lists the parameters of all of them. The class name is the key that joins the
 * two. The parameter test walks both tables together, while the others loop over kEffects and
 * create new instances as they go. Those cover the description, the state round trip, silence at
 * extreme settings and sample rates, narrow or empty buffers, and use before preparation.
 */
#include "effects/BitcrusherFx.h"
#include "effects/CabinetFx.h"
#include "effects/ExciterFx.h"
#include "effects/MultimodeFilterFx.h"
#include "effects/NotchFx.h"
#include "effects/StereoExpanderFx.h"
#include "effects/UtilityBassMonoFx.h"
#include "tests/effects/ToneFxTestSupport.h"

#include <functional>

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
using Factory = std::function<std::unique_ptr<NativeFxProcessor>()>;

// Gives every effect class the same creator type, so one array can hold them all. The effect is
// constructed when the creator is called, not when the table is built.
template <typename Effect>
Factory factory()
{
    return [] { return std::make_unique<Effect>(); };
}

struct EffectCase
{
    // Key into kParameters and into the passThrough list of the last test, compared as text. It
    // has to be spelled the same in all three places.
    const char* className;
    Factory create;
    const char* id;
    const char* name;
};

// A new effect needs an entry here as well as its rows in kParameters. Parameter rows are reached
// only through these entries, so rows under a name that isn't listed here are not checked.
const EffectCase kEffects[] = {
    { "UtilityBassMonoFx", factory<UtilityBassMonoFx>(), "velmora.fx.utility", "Velmora Utility" },
    { "BitcrusherFx", factory<BitcrusherFx>(), "velmora.fx.bitcrusher", "Velmora Bitcrusher" },
    { "MultimodeFilterFx", factory<MultimodeFilterFx>(), "velmora.fx.filter", "Velmora Multimode Filter" },
    { "ExciterFx", factory<ExciterFx>(), "velmora.fx.exciter", "Velmora Exciter" },
    { "NotchFx", factory<NotchFx>(), "velmora.fx.notch", "Velmora Notch" },
    { "StereoExpanderFx", factory<StereoExpanderFx>(), "velmora.fx.stereoexpander", "Velmora Stereo Expander" },
    { "CabinetFx", factory<CabinetFx>(), "velmora.fx.cabinet", "Velmora Cabinet Sim" },
};

// Lies below every minimum in the table, so the test for a mid inside the range fails and
// expectParameter expects a linear range instead.
constexpr float kNoMid = -1.0e9f;

// One row of an effect's parameter table. Floats give min, max, default, mid
// and unit; bools give their default as 0 or 1; choices give their texts and
// default index.
struct ParameterCase
{
    const char* effect;
    const char* id;
    const char* name;
    char kind; // 'f', 'b' or 'c'
    // The limits and mid are read for 'f' rows only. On 'b' and 'c' rows they just show the span
    // of the value, such as 0 to 5 for six choices.
    float minValue, maxValue, defaultValue, mid;
    const char* unit;
    // The default lets float and bool rows leave this field out.
    const char* choices = "";
};

// Within one effect the rows must follow the order in which it declares its parameters, as the
// expected index is counted from them: "resonance" is the third MultimodeFilterFx row, so its
// index must be 2. Rows are picked by effect name, so the order of the groups is free.
const ParameterCase kParameters[] = {
    { "UtilityBassMonoFx", "gainDb", "Gain", 'f', -60, 24, 0, 0, " dB" },
    { "UtilityBassMonoFx", "pan", "Pan", 'f', -1, 1, 0, kNoMid, "" },
    { "UtilityBassMonoFx", "width", "Width", 'f', 0, 2, 1, kNoMid, "" },
    { "UtilityBassMonoFx", "bassMonoEnabled", "Bass Mono", 'b', 0, 1, 0, kNoMid, "" },
    { "UtilityBassMonoFx", "bassMonoFreqHz", "Bass Mono Freq", 'f', 40, 300, 120, 110, " Hz" },
    { "UtilityBassMonoFx", "invertLeft", "Invert L", 'b', 0, 1, 0, kNoMid, "" },
    { "UtilityBassMonoFx", "invertRight", "Invert R", 'b', 0, 1, 0, kNoMid, "" },
    { "UtilityBassMonoFx", "swapLR", "Swap L/R", 'b', 0, 1, 0, kNoMid, "" },
    { "UtilityBassMonoFx", "dcFilter", "DC Filter", 'b', 0, 1, 0, kNoMid, "" },

    { "BitcrusherFx", "bitDepth", "Bit Depth", 'f', 1, 24, 12, kNoMid, " bit" },
    { "BitcrusherFx", "downsampleRateHz", "Sample Rate", 'f', 500, 44100, 22050, 6000, " Hz" },
    { "BitcrusherFx", "jitter", "Jitter", 'f', 0, 1, 0, kNoMid, "" },
    { "BitcrusherFx", "dither", "Dither", 'b', 0, 1, 0, kNoMid, "" },
    { "BitcrusherFx", "preFilterHz", "Pre-Filter", 'f', 1000, 20000, 20000, 6000, " Hz" },
    { "BitcrusherFx", "mix", "Mix", 'f', 0, 1, 1, kNoMid, "" },

    { "MultimodeFilterFx", "mode", "Mode", 'c', 0, 5, 1, kNoMid, "", "LP12|LP24|HP12|HP24|BP12|Notch" },
    { "MultimodeFilterFx", "cutoffHz", "Cutoff", 'f', 20, 20000, 20000, 1000, " Hz" },
    { "MultimodeFilterFx", "resonance", "Resonance", 'f', 0, 0.98f, 0.15f, kNoMid, "" },
    { "MultimodeFilterFx", "driveDb", "Drive", 'f', 0, 24, 0, kNoMid, " dB" },
    { "MultimodeFilterFx", "lfoRateHz", "LFO Rate", 'f', 0.05f, 20, 1, 1.5f, " Hz" },
    { "MultimodeFilterFx", "lfoSync", "LFO Sync", 'b', 0, 1, 0, kNoMid, "" },
    { "MultimodeFilterFx", "lfoDivision", "LFO Division", 'c', 0, 7, 4, kNoMid, "", "4/1|2/1|1/1|1/2|1/4|1/8|1/16|1/32" },
    { "MultimodeFilterFx", "lfoShape", "LFO Shape", 'c', 0, 4, 0, kNoMid, "", "Sine|Triangle|Saw|Square|S&H" },
    { "MultimodeFilterFx", "lfoDepth", "LFO Depth", 'f', -1, 1, 0, kNoMid, "" },
    { "MultimodeFilterFx", "envAmount", "Env Amount", 'f', -1, 1, 0, kNoMid, "" },
    { "MultimodeFilterFx", "mix", "Mix", 'f', 0, 1, 1, kNoMid, "" },

    { "ExciterFx", "freqHz", "Frequency", 'f', 1000, 12000, 3500, 4000, " Hz" },
    { "ExciterFx", "driveDb", "Drive", 'f', 0, 30, 12, kNoMid, " dB" },
    { "ExciterFx", "harmonics", "Odd / Even", 'f', 0, 1, 0.5f, kNoMid, "" },
    { "ExciterFx", "amount", "Amount", 'f', 0, 1, 0.4f, kNoMid, "" },
    { "ExciterFx", "solo", "Solo Harmonics", 'b', 0, 1, 0, kNoMid, "" },

    { "NotchFx", "freqHz", "Frequency", 'f', 20, 20000, 1000, 1000, " Hz" },
    { "NotchFx", "q", "Q", 'f', 0.5f, 100, 10, 10, "" },
    { "NotchFx", "depthDb", "Depth", 'f', 0, 60, 36, kNoMid, " dB" },
    { "NotchFx", "harmonics", "Notches", 'c', 0, 5, 0, kNoMid, "", "1|2|3|4|6|8" },
    { "NotchFx", "lfoRateHz", "Sweep Rate", 'f', 0, 10, 0, 1, " Hz" },
    { "NotchFx", "lfoDepthOct", "Sweep Depth", 'f', 0, 3, 0, kNoMid, " oct" },
    { "NotchFx", "mix", "Mix", 'f', 0, 1, 1, kNoMid, "" },

    { "StereoExpanderFx", "width", "Width", 'f', 0, 2.5f, 1.4f, kNoMid, "" },
    { "StereoExpanderFx", "decorrelate", "Decorrelate", 'f', 0, 1, 0.3f, kNoMid, "" },
    { "StereoExpanderFx", "monoBelowHz", "Mono Below", 'f', 0, 500, 0, 120, " Hz" },
    { "StereoExpanderFx", "centerDb", "Centre", 'f', -12, 12, 0, kNoMid, " dB" },
    { "StereoExpanderFx", "monoCheck", "Mono Check", 'b', 0, 1, 0, kNoMid, "" },
    { "StereoExpanderFx", "mix", "Mix", 'f', 0, 1, 1, kNoMid, "" },

    { "CabinetFx", "cabinet", "Cabinet", 'c', 0, 5, 2, kNoMid, "",
      "1x12 Open Back|2x12 Combo|4x12 Stack|4x10 Bass|1x15 Bass|Vintage Radio" },
    { "CabinetFx", "mic", "Mic Position", 'f', 0, 1, 0.25f, kNoMid, "" },
    { "CabinetFx", "proximity", "Proximity", 'f', 0, 1, 0.2f, kNoMid, "" },
    { "CabinetFx", "lowDb", "Low", 'f', -9, 9, 0, kNoMid, " dB" },
    { "CabinetFx", "presenceDb", "Presence", 'f', -9, 9, 0, kNoMid, " dB" },
    { "CabinetFx", "highCutHz", "High Cut", 'f', 2000, 16000, 16000, 6000, " Hz" },
    { "CabinetFx", "room", "Room", 'f', 0, 1, 0.15f, kNoMid, "" },
    { "CabinetFx", "outputDb", "Output", 'f', -12, 12, 0, kNoMid, " dB" },
    { "CabinetFx", "mix", "Mix", 'f', 0, 1, 1, kNoMid, "" },
};

// Accepts a null parameter, which the caller passes when the table has more rows than the effect
// has parameters. A failed ASSERT leaves only this function, so the remaining rows are still
// checked.
void expectParameter (const ParameterCase& row, juce::AudioProcessorParameter* parameter, int index)
{
    SCOPED_TRACE (juce::String (row.effect) + "." + row.id);
    ASSERT_NE (parameter, nullptr);
    // The ID and version hint are not part of the plain parameter type that getParameters()
    // returns, so the cast must come before those checks.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->getParameterID(), row.id);
    EXPECT_EQ (withId->getName (100), row.name);
    EXPECT_EQ (withId->getVersionHint(), 1);
    EXPECT_EQ (parameter->getParameterIndex(), index);

    if (row.kind == 'f')
    {
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        ASSERT_NE (floatParameter, nullptr);
        const auto& range = floatParameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minValue);
        EXPECT_FLOAT_EQ (range.end, row.maxValue);
        EXPECT_EQ (range.interval, 0.0f);
        // get() returns the current value in real units. It equals the default because the effect
        // was just created, and the tolerance absorbs rounding in the conversion from the
        // normalised value.
        EXPECT_NEAR (floatParameter->get(), row.defaultValue, 1.0e-4f);
        EXPECT_EQ (floatParameter->getLabel(), row.unit);

        // With a mid inside the range, position 0.5 must give that mid: "bassMonoFreqHz" has 40 <
        // 110 < 300 and expects 110 within about 0.011. The fixed part of the tolerance is needed
        // for "gainDb", whose mid of 0 would otherwise allow no error. Without a mid, the skew
        // must be exactly 1.
        if (row.minValue < row.mid && row.mid < row.maxValue)
            EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.mid, std::abs (row.mid) * 1.0e-4f + 1.0e-4f);
        else
            EXPECT_EQ (range.skew, 1.0f);
    }
    else if (row.kind == 'b')
    {
        auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter);
        ASSERT_NE (boolParameter, nullptr);
        EXPECT_EQ (boolParameter->get(), row.defaultValue >= 0.5f);
    }
    else
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        ASSERT_NE (choice, nullptr);
        // The split text must match in wording, number and order. For the filter's "mode" it gives
        // six entries, and default index 1 is "LP24".
        EXPECT_EQ (choice->choices, juce::StringArray::fromTokens (row.choices, "|", ""));
        EXPECT_EQ (choice->getIndex(), (int) row.defaultValue);
    }
}
} // namespace

TEST (ToneFxParameters, EveryTableRowInOrder)
{
    for (const auto& effectCase : kEffects)
    {
        auto fx = effectCase.create();
        const auto& parameters = fx->getParameters();

        // Counts only the rows of the current effect, so it is both the position expected of the
        // next parameter and, after the loop, the number of rows found.
        int index = 0;
        for (const auto& row : kParameters)
            if (juce::String (row.effect) == effectCase.className)
            {
                // Past the end of the effect's list a null goes in, which makes the surplus row
                // fail under its own name.
                expectParameter (row, index < parameters.size() ? parameters[index] : nullptr, index);
                ++index;
            }

        // Catches the opposite case, a parameter without a row. UtilityBassMonoFx has nine rows,
        // so a tenth parameter would pass the loop unnoticed and fail here.
        EXPECT_EQ (parameters.size(), index) << effectCase.className;
    }
}

TEST (ToneFxParameters, IdentityAndDescription)
{
    for (const auto& effectCase : kEffects)
    {
        auto fx = effectCase.create();
        juce::PluginDescription description;
        // The name is checked through the processor and again through the description, so the two
        // can't drift apart.
        fx->fillInPluginDescription (description);
        EXPECT_EQ (fx->effectId, effectCase.id);
        EXPECT_EQ (fx->getName(), effectCase.name);
        EXPECT_EQ (description.name, effectCase.name);
        EXPECT_EQ (fx->getTotalNumInputChannels(), 2);
        EXPECT_EQ (fx->getTotalNumOutputChannels(), 2);
        // Read straight after construction, before any preparation.
        EXPECT_EQ (fx->getLatencySamples(), 0);
    }
}

TEST (ToneFxParameters, StateRoundTripRestoresEveryValue)
{
    for (const auto& effectCase : kEffects)
    {
        SCOPED_TRACE (effectCase.className);
        auto source = effectCase.create();
        auto target = effectCase.create();

        // Move every parameter off its default to a distinct normalised value.
        const auto& parameters = source->getParameters();
        // Going to the far end moves every value by at least half its travel, so one that wasn't
        // restored misses the 1e-6 tolerance by a wide margin. The filter's "cutoffHz" goes from
        // 20000 to 20 Hz, and the cabinet choice from index 2 to 5.
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (parameters[i]->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        target->setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (target->getParameters()[i]->getValue(), parameters[i]->getValue(), 1.0e-6) << i;
    }
}

// Every effect keeps silence finite (no NaN from a filter, log or division),
// at its defaults and with every parameter at either end of its travel, and
// leaves narrow or empty buffers untouched.
TEST (ToneFxParameters, SilenceStaysFiniteAndNarrowBuffersPassUntouched)
{
    for (const auto& effectCase : kEffects)
    {
        // -1 is no parameter value; it leaves the defaults in place. 0 and 1 set every parameter
        // to that end of its normalised range at the same time.
        for (const auto extreme : { -1.0f, 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (effectCase.className) + " at " + juce::String (extreme));
            auto fx = effectCase.create();
            if (extreme >= 0.0f)
                for (auto* parameter : fx->getParameters())
                    parameter->setValueNotifyingHost (extreme);

            // The same instance is prepared again for each rate, so a change of rate after use is
            // covered as well. At 22050 Hz half the rate is 11025 Hz, below the 20000 Hz that the
            // filter's cutoff reaches, which is a hard case for its coefficients.
            for (const auto sampleRate : { 22050.0, 48000.0, 96000.0 })
            {
                prepare (*fx, sampleRate, 256);
                const auto output = render (*fx, { silence (4096), silence (4096) }, 256);
                EXPECT_TRUE (allFinite (output)) << sampleRate;
            }
        }

        // A new instance, so the buffer checks run at default settings and not at the extremes
        // used above.
        auto fx = effectCase.create();
        prepare (*fx, 48000.0, 64);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> mono (1, 64);
        mono.clear();
        // A single non-zero sample shows a change of level or position. The checks below require
        // it to keep its exact value and no other sample to exceed it.
        mono.setSample (0, 3, 0.75f);
        fx->process (mono, midi);
        EXPECT_EQ (mono.getSample (0, 3), 0.75f) << effectCase.className;
        EXPECT_EQ (mono.getMagnitude (0, 64), 0.75f) << effectCase.className;

        // Has the expected two channels but no samples, so only the length is unusual. The call
        // just has to return.
        juce::AudioBuffer<float> empty (2, 0);
        fx->process (empty, midi);
    }
}

// A host always prepares first, but an effect used before that must not read
// filter state it does not have yet. Effects whose sections start as the
// identity run as they are; the others pass the audio through.
TEST (ToneFxParameters, UnpreparedEffectsStaySafe)
{
    // Effects named here must return their input unchanged before preparation. The other three,
    // ExciterFx, NotchFx and StereoExpanderFx, only have to give finite output. An effect that
    // changes its behaviour in this state has to be added or removed here.
    const juce::StringArray passThrough { "UtilityBassMonoFx", "BitcrusherFx", "MultimodeFilterFx", "CabinetFx" };

    for (const auto& effectCase : kEffects)
    {
        auto fx = effectCase.create();
        const auto input = sine (440.0, 48000.0, 256);
        // No prepare() comes before this call, unlike in the silence test; that omission is the
        // condition being tested.
        const auto output = render (*fx, { input, input });
        EXPECT_TRUE (allFinite (output)) << effectCase.className;

        if (passThrough.contains (effectCase.className))
        {
            // Compares exactly, so even a rounding error from a gain of nearly 1 would fail.
            EXPECT_EQ (output.left, input) << effectCase.className;
        }
    }
}
