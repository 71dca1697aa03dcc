/*
 * Shared helpers for the dynamics effect tests. One group describes an effect's expected
 * parameters as rows and compares them with the live ones, position by position. The other makes
 * test signals, runs them through an effect in blocks and measures the result. Effects are reached
 * through their common base class, and setParam takes values in a parameter's own units.
 * Everything is inline, so several test sources can include it.
 */
#pragma once

#include "effects/NativeFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace velmora::fx::test
{
// One row of an effect's parameter table. Floats give their range, default,
// skew centre (NAN when linear) and unit label; bools their default as 0/1;
// choices their list and default index.
struct ParamRow
{
    enum class Kind { floating, boolean, choice };

    // The strings are held as plain pointers, so rows should be built from literals or other text
    // that outlives them.
    const char* id;
    const char* name;
    Kind kind;
    float minValue = 0.0f, maxValue = 1.0f, defaultValue = 0.0f;
    float midValue = NAN;
    const char* label = "";
    juce::StringArray choices {};
};

inline ParamRow floatRow (const char* id, const char* name, float lo, float hi, float def, float mid, const char* label)
{
    return { id, name, ParamRow::Kind::floating, lo, hi, def, mid, label };
}

inline ParamRow boolRow (const char* id, const char* name, bool def)
{
    return { id, name, ParamRow::Kind::boolean, 0.0f, 1.0f, def ? 1.0f : 0.0f };
}

inline ParamRow choiceRow (const char* id, const char* name, juce::StringArray choices, int def)
{
    // The range covers the indices, so three choices run from 0 to 2.
    return { id, name, ParamRow::Kind::choice, 0.0f, (float) (choices.size() - 1), (float) def, NAN, "", choices };
}

// Checks count, order, names, kinds, ranges, defaults, skews and labels.
inline void expectLayout (NativeFxProcessor& fx, const std::vector<ParamRow>& rows)
{
    const auto& params = fx.getParameters();
    // Stops here on a wrong count, because the loop below uses the row index to reach into the
    // parameter list.
    ASSERT_EQ (params.size(), (int) rows.size());

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE (row.id);
        // Looking up by position, not by ID, is what makes a changed order fail.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[(int) index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 1);

        switch (row.kind)
        {
            case ParamRow::Kind::floating:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (p, nullptr);
                const auto& range = p->getNormalisableRange();
                EXPECT_FLOAT_EQ (range.start, row.minValue);
                EXPECT_FLOAT_EQ (range.end, row.maxValue);
                // An interval of zero means the value is continuous, with no snapping to steps.
                EXPECT_EQ (range.interval, 0.0f);
                // Reads the current value, so the effect must be freshly made with no parameter
                // changed. The next check covers the stored default separately.
                EXPECT_NEAR (p->get(), row.defaultValue, 1.0e-5f);
                // The default is normalised and has to be converted back to units. The cast calls
                // it through the base class, where it is public.
                EXPECT_NEAR (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), row.defaultValue, 1.0e-4f);
                EXPECT_EQ (p->getLabel(), row.label);
                // A skew of 1 is linear. Otherwise the row's centre value must sit halfway along
                // the normalised range.
                if (std::isnan (row.midValue))
                    EXPECT_EQ (range.skew, 1.0f);
                else
                    EXPECT_NEAR (range.convertTo0to1 (row.midValue), 0.5f, 1.0e-4f);
                break;
            }
            case ParamRow::Kind::boolean:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (withId);
                ASSERT_NE (p, nullptr);
                // The row keeps a bool as 0 or 1, so halfway is the dividing line.
                EXPECT_EQ (p->get(), row.defaultValue >= 0.5f);
                break;
            }
            case ParamRow::Kind::choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->choices, row.choices);
                EXPECT_EQ (p->getIndex(), (int) row.defaultValue);
                break;
            }
        }
    }
}

// Sets a parameter to a value in its own units (an index for choices, 0/1 for bools).
inline void setParam (NativeFxProcessor& fx, const juce::String& id, float value)
{
    auto* p = fx.apvts.getParameter (id);
    // An unknown ID fails the test but returns only from this helper; the caller carries on with
    // the parameter unchanged.
    ASSERT_NE (p, nullptr) << id;
    // Hosts work with values from 0 to 1, so units are converted first. On a linear 0 to 24 dB
    // range, 12 becomes 0.5; index 1 of three choices also becomes 0.5.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline juce::AudioBuffer<float> sine (int samples, double frequency, double sampleRate, float amplitude,
                                      int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        // The phase is worked out from the sample index each time, so no rounding error builds up
        // over long signals. It starts at zero and is the same in every channel.
        const auto value = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

inline juce::AudioBuffer<float> constant (int samples, float value, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

// Runs a long buffer through the effect block by block, in place.
inline void processInBlocks (NativeFxProcessor& fx, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    // The block size must be positive, or the loop would never advance.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const auto count = std::min (blockSize, buffer.getNumSamples() - start);
        // The view points into the caller's memory and copies nothing, which is how the effect's
        // output ends up in the original buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
        fx.processBlock (view, midi);
    }
}

inline float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    return buffer.getMagnitude (channel, start, count);
}

// Expects a positive magnitude: 1 gives 0 dB and 0.5 about -6 dB, while 0 gives minus infinity.
inline float dbOf (float linear) { return 20.0f * std::log10 (linear); }

// The first sample whose magnitude exceeds threshold, or -1.
inline int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            return i;
    return -1;
}
} // namespace velmora::fx::test
