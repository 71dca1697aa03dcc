#pragma once

// The saved states no instrument may crash on or be silenced by: a state the
// processor saved itself, spoilt one way per case. Every parameter value that
// is not a finite number must come back as the parameter's default, every
// number out of range clamped to its end, and the indexes the state names
// beside them must not matter to the sound.
#include "support/PluginRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::test
{
struct CorruptStateCase
{
    const char* name;
    // Gives every parameter's "value" this text; none leaves them as saved.
    const char* value = nullptr;
    // The normalised value each parameter must hold afterwards: -1 its default, else 0 or 1.
    float expected = -1.0f;
    // Cuts the data to this fraction of its size; 1 keeps it whole.
    double keep = 1.0;
    // Index properties of the state given this text.
    const char* indexText = nullptr;
};

inline const std::vector<CorruptStateCase>& corruptStateCases()
{
    static const std::vector<CorruptStateCase> cases {
        { "empty", nullptr, -1.0f, 0.0 },
        { "truncated", nullptr, -1.0f, 0.5 },
        { "nan", "nan", -1.0f },
        { "+inf", "inf", -1.0f },
        { "-inf", "-inf", -1.0f },
        { "+1e38", "1e38", 1.0f },
        { "-1e38", "-1e38", 0.0f },
        { "huge indexes", nullptr, -1.0f, 1.0, "99999999999999999999" },
        { "negative indexes", nullptr, -1.0f, 1.0, "-7" },
        { "nan indexes", nullptr, -1.0f, 1.0, "nan" },
    };
    return cases;
}

// Loads each case into a fresh processor from `make` and plays `note` on it:
// the parameters hold what the case says, and the render stays finite and
// bounded; where the parameters are at their defaults the note sounds.
inline void expectCorruptStatesAreSurvived (const std::function<std::unique_ptr<juce::AudioProcessor>()>& make,
                                            const juce::StringArray& indexProperties, int note, float peakBound)
{
    juce::MemoryBlock saved;
    make()->getStateInformation (saved);

    for (const auto& c : corruptStateCases())
    {
        SCOPED_TRACE (c.name);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        if (c.value != nullptr)
            for (auto* child : xml->getChildIterator())
                if (child->hasAttribute ("value"))
                    child->setAttribute ("value", c.value);
        if (c.indexText != nullptr)
            for (const auto& property : indexProperties)
                xml->setAttribute (property, c.indexText);
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (*xml, data);

        auto processor = make();
        processor->setStateInformation (data.getData(), (int) (data.getSize() * c.keep));
        if (c.value != nullptr)
        {
            for (auto* parameter : processor->getParameters())
                EXPECT_NEAR (parameter->getValue(), c.expected < 0.0f ? parameter->getDefaultValue() : c.expected, 1.0e-5f)
                    << parameter->getName (64);
        }

        const auto audio = renderNotes (*processor, { { note, 0, 24000 } }, 48000, 512);
        float peak = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const float x = audio.getSample (ch, i);
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        EXPECT_TRUE (finite);
        EXPECT_LE (peak, peakBound);
        if (c.expected < 0.0f)
        {
            EXPECT_GT (peak, 1.0e-3f);
        }
    }
}
} // namespace velmora::test
