/*
 * Runs one set of checks over all the dynamics effects, through the interface they share. Each
 * table row pairs the expected identifier and name with a function that builds the effect, and
 * each test creates its own instance from that row, so no state passes between tests. The checks
 * cover identity, buffers that must be left alone, denormals, extreme settings and saved state. A
 * second, shorter table drives a test for effects that must leave audio unchanged until they are
 * prepared.
 */
#include "effects/BrickwallLimiterFx.h"
#include "effects/ClipperFx.h"
#include "effects/GateFx.h"
#include "effects/MaximizerFx.h"
#include "effects/MultibandOttFx.h"
#include "effects/SidechainCompressorFx.h"
#include "effects/TransientShaperFx.h"
#include "tests/effects/DynamicsTestSupport.h"

#include <random>

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
// Holds a factory function instead of an effect, because the tables are constant and shared while
// every test needs a fresh instance.
struct EffectCase
{
    const char* identifier;
    const char* displayName;
    std::unique_ptr<NativeFxProcessor> (*create)();
};

// Returns the base pointer type, so that factories for different effects fit the same function
// pointer in EffectCase.
template <typename Effect>
std::unique_ptr<NativeFxProcessor> make()
{
    return std::make_unique<Effect>();
}

const EffectCase kSizedAtPrepare[] = {
    { "velmora.fx.limiter", "Velmora Limiter", make<BrickwallLimiterFx> },
    { "velmora.fx.clipper", "Velmora Clipper", make<ClipperFx> },
    { "velmora.fx.maximizer", "Velmora Maximizer", make<MaximizerFx> },
};

// The part of the identifier after the last dot also becomes the test's name, so it has to be
// unique within a table and made of characters that googletest accepts.
const EffectCase kEffects[] = {
    { "velmora.fx.compressor", "Velmora Compressor", make<SidechainCompressorFx> },
    { "velmora.fx.limiter", "Velmora Limiter", make<BrickwallLimiterFx> },
    { "velmora.fx.clipper", "Velmora Clipper", make<ClipperFx> },
    { "velmora.fx.multiband", "Velmora Multiband Dynamics", make<MultibandOttFx> },
    { "velmora.fx.transient", "Velmora Transient Shaper", make<TransientShaperFx> },
    { "velmora.fx.gate", "Velmora Gate", make<GateFx> },
    { "velmora.fx.maximizer", "Velmora Maximizer", make<MaximizerFx> },
};

class DynamicsEffect : public ::testing::TestWithParam<EffectCase>
{
protected:
    std::unique_ptr<NativeFxProcessor> prepared (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto fx = GetParam().create();
        fx->setRateAndBufferSizeDetails (sampleRate, blockSize);
        fx->prepareToPlay (sampleRate, blockSize);
        return fx;
    }

    static bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = buffer.getSample (c, i);
                // Zero passes, but a non-zero value below about 1.18e-38 counts as a failure, as
                // do infinity and NaN.
                if (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL)
                    return false;
            }
        return true;
    }
};
} // namespace

TEST_P (DynamicsEffect, ReportsItsIdentityAndStereoBuses)
{
    auto fx = GetParam().create();
    EXPECT_EQ (fx->effectId, GetParam().identifier);
    EXPECT_EQ (fx->getName(), GetParam().displayName);
    EXPECT_EQ (fx->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (fx->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (fx->getTailLengthSeconds(), 0.0);
}

TEST_P (DynamicsEffect, NarrowAndEmptyBuffersPassUntouched)
{
    juce::MidiBuffer midi;

    auto fx = prepared();
    // A marker value that processing would be likely to replace. If it survives, the block was
    // skipped before the meter was written.
    fx->gainReductionDb = -3.5f;
    auto mono = sine (256, 440.0, 48000.0, 0.9f, 1);
    const auto monoCopy = mono;
    fx->processBlock (mono, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoCopy.getSample (0, i));
    EXPECT_EQ (fx->gainReductionDb.load(), -3.5f);

    // Two channels but no samples, so this exercises the length check separately from the channel
    // check above.
    juce::AudioBuffer<float> empty (2, 0);
    fx->processBlock (empty, midi);
    EXPECT_EQ (fx->gainReductionDb.load(), -3.5f);
}

TEST_P (DynamicsEffect, SilenceAndDenormalsStayFiniteAndNormal)
{
    auto fx = prepared();
    auto silence = constant (48000, 0.0f);
    processInBlocks (*fx, silence, 512);
    EXPECT_TRUE (allFiniteAndNormal (silence));

    // 1e-39 is below the smallest normal float, so the input itself is denormal. An effect that
    // merely copied it through would fail.
    auto tiny = constant (48000, 1.0e-39f);
    processInBlocks (*fx, tiny, 512);
    EXPECT_TRUE (allFiniteAndNormal (tiny));
    EXPECT_TRUE (std::isfinite (fx->gainReductionDb.load()));
}

TEST_P (DynamicsEffect, ExtremeSettingsOnLoudNoiseStayFinite)
{
    // 333 does not divide 44100, so the run ends with a short block: 132 full ones and then 144
    // samples.
    auto fx = prepared (44100.0, 333);
    // Normalised 1 is the top of every range, the last entry of a choice and on for a switch.
    for (auto* p : fx->getParameters())
        p->setValueNotifyingHost (1.0f);

    // The fixed seed repeats the same noise on every run. Peaks of 4 are about 12 dB above full
    // scale.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
    juce::AudioBuffer<float> buffer (2, 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, noise (random));

    processInBlocks (*fx, buffer, 333);
    EXPECT_TRUE (allFiniteAndNormal (buffer));

    // Everything jumps to the bottom of its range without a new prepare, and the first pass's
    // output is the input, so state left from the loud run has to cope with the change.
    for (auto* p : fx->getParameters())
        p->setValueNotifyingHost (0.0f);
    processInBlocks (*fx, buffer, 333);
    EXPECT_TRUE (allFiniteAndNormal (buffer));
}

TEST_P (DynamicsEffect, StateRoundTripRestoresEveryParameter)
{
    auto source = GetParam().create();
    const auto& params = source->getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        // The other parameters get spread-out values: 0.17, 0.46, 0.75, then 1.04 wrapped to 0.04.
        // Neighbours differ, so two swapped values would show.
        const auto isBool = dynamic_cast<juce::AudioParameterBool*> (params[i]) != nullptr;
        // Bools store only on or off; flip them away from their defaults.
        params[i]->setValueNotifyingHost (isBool ? 1.0f - params[i]->getDefaultValue()
                                                 : std::fmod (0.17f + 0.29f * (float) i, 1.0f));
    }

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto target = GetParam().create();
    target->setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = target->getParameters();
    ASSERT_EQ (restored.size(), params.size());
    // Compares with what the source reports, not with the numbers set above, so any rounding done
    // by a parameter does not count as a loss.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (restored[i]->getValue(), params[i]->getValue(), 1.0e-6f) << params[i]->getName (50);
}

// Effects whose buffers are sized in prepareToPlay must not touch audio before it.
class UnpreparedDynamicsEffect : public DynamicsEffect
{
};

TEST_P (UnpreparedDynamicsEffect, BlocksBeforePreparationPassUnchanged)
{
    // Built directly from the factory, since the fixture's helper would already have prepared it.
    auto fx = GetParam().create();
    auto buffer = sine (256, 440.0, 48000.0, 0.9f);
    const auto copy = buffer;
    juce::MidiBuffer midi;
    fx->processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), copy.getSample (1, i));
}

static std::string shortName (const ::testing::TestParamInfo<EffectCase>& info)
{
    // Turns "velmora.fx.limiter" into "limiter".
    return juce::String (info.param.identifier).fromLastOccurrenceOf (".", false, false).toStdString();
}

INSTANTIATE_TEST_SUITE_P (AllDynamics, DynamicsEffect, ::testing::ValuesIn (kEffects), shortName);
// These three effects run in both suites; the separate fixture class is what lets this test use
// the shorter table.
INSTANTIATE_TEST_SUITE_P (SizedAtPrepare, UnpreparedDynamicsEffect, ::testing::ValuesIn (kSizedAtPrepare), shortName);
