/*
 * Checks the speaker parameters from their definition to the record the audio code reads. The list
 * is examined on its own for order, names, texts and ranges, then placed in a small host, where
 * SpeakerParamRefs is attached to the tree and read. Hosts lacking some or all of the parameters
 * must give the defaults for those. Clamping is tested on bare records, with no host involved.
 */
#include "support/StubProcessor.h"
#include "shared/speaker/SpeakerParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace retrospeaker;

namespace
{
// A bare host with whatever parameter list a test hands it.
class HostProcessor : public velmora::test::StubProcessor<>
{
public:
    // The layout moves the pointers out of the list, so the parameters end up owned by the
    // processor.
    explicit HostProcessor (std::vector<std::unique_ptr<juce::RangedAudioParameter>> params)
        : tree (*this, nullptr, "HOST", { params.begin(), params.end() })
    {
    }

    const juce::String getName() const override { return "Host"; }

    juce::AudioProcessorValueTreeState tree;
};

std::vector<std::unique_ptr<juce::RangedAudioParameter>> speakerParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    addParameters (params);
    return params;
}

void expectDefaultRecord (const SpeakerParams& p)
{
    // Tone and level are compared with a fresh record, so their defaults can change in one place;
    // the others are pinned to fixed values here.
    const SpeakerParams d;
    EXPECT_EQ (p.model, 0);
    EXPECT_EQ (p.mix, 1.0f);
    EXPECT_EQ (p.drive, 0.5f);
    EXPECT_EQ (p.tone, d.tone);
    EXPECT_EQ (p.levelDb, d.levelDb);
    EXPECT_EQ (p.hum, 0.0f);
    EXPECT_FALSE (p.hum60);
    EXPECT_EQ (p.hiss + p.cable + p.wow + p.room, 0.0f);
    EXPECT_TRUE (p.enabled);
}
} // namespace

// The order matters because the tests below pick parameters by index: 3 is the tone, 4 the level
// and 11 the power.
TEST (SpeakerParameters, AppendsTwelveInOrderWithVersionHints)
{
    const auto params = speakerParameters();
    ASSERT_EQ ((int) params.size(), numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (params[(size_t) i]->getParameterID(), parameterIds[i]);
        // Audio Unit hosts order parameters by version hint first, so one added later needs a
        // higher hint to leave the earlier ones in place.
        EXPECT_EQ (params[(size_t) i]->getVersionHint(), i == 11 ? 3 : 2) << parameterIds[i];
    }

    auto* model = dynamic_cast<juce::AudioParameterChoice*> (params[0].get());
    ASSERT_NE (model, nullptr);
    // Index 0 is "Off", which leaves 1 to 9 for the speaker models. The same index selects the
    // entry in speakerModels.
    ASSERT_EQ (model->choices.size(), 10);
    EXPECT_EQ (model->choices[0], "Off");
    EXPECT_EQ (model->choices[3], "Tape Player Headphones");
    EXPECT_STREQ (speakerModels[3].shortName, "TAPE HP");
    EXPECT_EQ (model->choices[9], "Car Cassette Deck");
    EXPECT_EQ (model->getIndex(), 0);

    auto* power = dynamic_cast<juce::AudioParameterBool*> (params[11].get());
    ASSERT_NE (power, nullptr);
    EXPECT_TRUE (power->get());
    EXPECT_EQ (params[11]->getName (64), "Speaker Power");
}

// The tone text gives a direction and a percentage: -0.35 becomes "Dark 35", and 0.004 is too
// small to show, so it reads "Flat".
TEST (SpeakerParameters, ValueTexts)
{
    const struct
    {
        int index;
        float value;
        const char* text;
    } cases[] = {
        { 1, 0.5f, "50%" }, { 3, -0.35f, "Dark 35" }, { 3, 0.004f, "Flat" }, { 3, 1.0f, "Bright 100" },
        { 4, -3.46f, "-3.5 dB" }, { 4, 0.0f, "0.0 dB" }, { 10, 0.25f, "25%" },
    };
    const auto params = speakerParameters();
    for (const auto& c : cases)
    {
        auto& param = *params[(size_t) c.index];
        // getText expects the normalised value, hence the conversion; 64 is the longest text
        // allowed.
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 64), c.text) << param.getParameterID();
    }
}

TEST (SpeakerParameters, LevelMovesInTenthsOfADecibel)
{
    const auto params = speakerParameters();
    const auto& range = params[4]->getNormalisableRange();
    EXPECT_EQ (range.start, -24.0f);
    EXPECT_EQ (range.end, 12.0f);
    // -3.46 goes to the nearest tenth, -3.5. The range of 36 dB thus has 360 steps.
    EXPECT_NEAR (range.snapToLegalValue (-3.46f), -3.5f, 1e-5f);
    EXPECT_EQ (params[4]->getLabel(), "dB");
}

TEST (SpeakerParamRefs, ReadsHostValues)
{
    // The parameter tree relies on JUCE's message system, so this must exist before the host and
    // outlive it.
    juce::ScopedJuceInitialiser_GUI juce;
    HostProcessor host (speakerParameters());
    SpeakerParamRefs refs;
    // Attached once: the later read must see the changes made below without attaching again.
    refs.attach (host.tree);
    expectDefaultRecord (refs.read());

    const auto set = [&] (const char* id, float value)
    {
        auto* p = host.tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("spkModel", 5);
    set ("spkHumFreq", 1);
    set ("spkRoom", 0.4f);
    set ("spkPower", 0);
    const auto p = refs.read();
    EXPECT_EQ (p.model, 5);
    EXPECT_TRUE (p.hum60);
    EXPECT_FLOAT_EQ (p.room, 0.4f);
    EXPECT_FALSE (p.enabled);
}

// The first host has no speaker parameter at all and must read as the full default record; the
// second lacks only the last one.
TEST (SpeakerParamRefs, MissingParametersReadAsDefaults)
{
    juce::ScopedJuceInitialiser_GUI juce;
    {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> other;
        other.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        HostProcessor host (std::move (other));
        SpeakerParamRefs refs;
        refs.attach (host.tree);
        expectDefaultRecord (refs.read());
    }
    {
        auto params = speakerParameters();
        params.pop_back(); // a host from before "spkPower" existed
        HostProcessor host (std::move (params));
        SpeakerParamRefs refs;
        refs.attach (host.tree);
        // A missing power parameter counts as on, so the speaker still works in such a host.
        EXPECT_TRUE (refs.read().enabled);
    }
}

// A value that is not finite falls back to its default, so an infinite level becomes 0 dB and not
// the upper limit. A finite one goes to the nearest limit: hum 3 becomes 1 and model 12 becomes 9.
TEST (SpeakerParams, ClampingReplacesNonFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SpeakerParams p;
    p.mix = nan;
    p.drive = nan;
    p.levelDb = inf;
    p.tone = -inf;
    p.hum = 3.0f;
    p.room = nan;
    p.model = 12;
    auto c = clamped (p);
    EXPECT_EQ (c.mix, 1.0f);
    EXPECT_EQ (c.drive, 0.5f);
    EXPECT_EQ (c.levelDb, 0.0f);
    EXPECT_EQ (c.tone, 0.0f);
    EXPECT_EQ (c.hum, 1.0f);
    EXPECT_EQ (c.room, 0.0f);
    EXPECT_EQ (c.model, 9);

    p.model = -3;
    p.levelDb = -80.0f;
    c = clamped (p);
    EXPECT_EQ (c.model, 0);
    // The record allows levels down to -60 dB, below the -24 dB where the host parameter ends.
    EXPECT_EQ (c.levelDb, -60.0f);
}
