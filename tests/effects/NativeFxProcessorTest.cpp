/*
 * Tests the base class shared by the native effects, then the registry that creates them by
 * identifier. A minimal gain effect stands on the base class, so metering, scopes, state, tempo,
 * reset and bus rules can be checked with simple numbers. A block enters through processBlock,
 * which reaches the effect's own process() and updates meters and scopes from the signal before
 * and after it. The registry tests walk the list of identifier and name pairs, build each effect
 * and send its state through a second instance.
 */
#include "effects/NativeFxRegistry.h"

#include <gtest/gtest.h>

using namespace velmora::fx;

namespace
{
// A minimal effect: halves its input, and counts calls so tests see whether
// the framework reached the effect.
class HalfGainFx : public NativeFxProcessor
{
public:
    // The identifier and name given here are what the plugin description test expects to get back.
    HalfGainFx() : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.test", "Test Half") {}

    // Static because the constructor calls it for a base class argument, before any HalfGainFx
    // object exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // 1000 is given twice, as the default and as the skew centre that sits at the middle of
        // the normalised range.
        layout.add (makeFloatParameter ("freq", "Freq", 20.0f, 20000.0f, 1000.0f, " Hz", 1000.0f));
        // The last argument puts the skew centre on the lower edge of the range, a case the helper
        // has to handle without skewing.
        layout.add (makeFloatParameter ("edge", "Edge", 0.0f, 1.0f, 0.5f, "", 0.0f));
        layout.add (makeBoolParameter ("on", "On", true));
        layout.add (makeChoiceParameter ("mode", "Mode", { "A", "B", "C" }, 1));
        return layout;
    }

    void prepareToPlay (double, int) override { ++prepareCount; }
    void releaseResources() override {}
    // Tests call processBlock, not this, so the count shows that the base class passed the block
    // on.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++processCount;
        buffer.applyGain (0.5f);
    }
    // Counts accepted state blocks only; a rejected block must leave it unchanged.
    void stateRestored() override { ++restoredCount; }

    int prepareCount = 0, processCount = 0, restoredCount = 0;
};

struct FixedPlayHead : juce::AudioPlayHead
{
    // Empty means a play head that reports a position but no tempo, which is a different case from
    // having no play head.
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.hasValue())
            info.setBpm (*bpm);
        return info;
    }
};

// Channel 0 gets the left value and any further channel the right one, so with a single channel
// the right value goes unused.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, c == 0 ? left : right);
    return buffer;
}
} // namespace

TEST (NativeFxFramework, StereoBlockUpdatesMetersAndScopes)
{
    HalfGainFx fx;
    juce::MidiBuffer midi;
    auto buffer = constantBuffer (2, 64, 0.8f, -0.4f);
    fx.processBlock (buffer, midi);

    // The meters hold absolute peaks in the order input left, input right, output left, output
    // right. An input of -0.4 reads 0.4, and the halved outputs read 0.4 and 0.2.
    EXPECT_FLOAT_EQ (fx.meters[0], 0.8f);
    EXPECT_FLOAT_EQ (fx.meters[1], 0.4f);
    EXPECT_FLOAT_EQ (fx.meters[2], 0.4f);
    EXPECT_FLOAT_EQ (fx.meters[3], 0.2f);
    EXPECT_EQ (fx.inputScope.index, 64);
    // The input scope stores the mean of both channels, (0.8 - 0.4) / 2 = 0.2, while the two
    // output scopes keep each channel with its sign.
    EXPECT_FLOAT_EQ (fx.inputScope.samples[0], 0.2f);
    EXPECT_FLOAT_EQ (fx.outputScopeL.samples[63], 0.4f);
    EXPECT_FLOAT_EQ (fx.outputScopeR.samples[63], -0.2f);

    // A silent block lets the meters fall by 0.92 per block instead of dropping.
    auto silence = constantBuffer (2, 64, 0.0f, 0.0f);
    // The silent peak of 0 is below the old reading, so the first meter falls to 0.8 x 0.92 =
    // 0.736.
    fx.processBlock (silence, midi);
    EXPECT_FLOAT_EQ (fx.meters[0], 0.8f * 0.92f);
    EXPECT_FLOAT_EQ (fx.meters[3], 0.2f * 0.92f);
}

TEST (NativeFxFramework, NarrowBuffersMeterOnlyWhatTheyHave)
{
    HalfGainFx fx;
    juce::MidiBuffer midi;

    auto mono = constantBuffer (1, 32, 0.6f, 0.0f);
    fx.processBlock (mono, midi);
    EXPECT_FLOAT_EQ (fx.meters[0], 0.6f);
    EXPECT_FLOAT_EQ (fx.meters[2], 0.3f);
    // With one channel the right meters stay at zero and the scopes are not written at all.
    EXPECT_EQ (fx.meters[1], 0.0f);
    EXPECT_EQ (fx.meters[3], 0.0f);
    EXPECT_EQ (fx.inputScope.index, 0);
    EXPECT_EQ (fx.outputScopeL.index, 0);

    // A buffer with no channels still reaches process(), but the meters hold their value: 0.6
    // stays 0.6 instead of decaying as it does for a silent block.
    juce::AudioBuffer<float> empty (0, 32);
    fx.processBlock (empty, midi);
    EXPECT_EQ (fx.processCount, 2);
    EXPECT_FLOAT_EQ (fx.meters[0], 0.6f);
}

TEST (NativeFxFramework, ScopeRingCopiesNewestInTimeOrder)
{
    FxScopeRing ring;
    for (int i = 0; i < FxScopeRing::kSize + 10; ++i)
        ring.write ((float) i);

    // The index is the next slot to write. After kSize + 10 values it has wrapped to 10, so the
    // newest value is in slot 9 and the first ten values are overwritten.
    EXPECT_EQ (ring.index, 10);
    float newest[4] {};
    ring.copyNewest (newest, 4);
    const auto last = (float) (FxScopeRing::kSize + 9);
    // The copy runs from oldest to newest, so the four values are kSize + 6 up to kSize + 9.
    EXPECT_EQ (newest[0], last - 3);
    EXPECT_EQ (newest[3], last);
}

TEST (NativeFxFramework, StateRoundTripAndForeignBlocks)
{
    HalfGainFx source;
    source.apvts.getParameter ("freq")->setValueNotifyingHost (0.25f);
    // The preset index is a property on the state tree, not a parameter, so it needs its own
    // check.
    source.apvts.state.setProperty ("presetIndex", 3, nullptr);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    HalfGainFx target;
    target.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (target.restoredCount, 1);
    EXPECT_NEAR (target.apvts.getParameter ("freq")->getValue(), 0.25f, 1e-6);
    EXPECT_EQ ((int) target.apvts.state.getProperty ("presetIndex"), 3);

    // This block is well-formed binary XML but has the wrong root tag, so only a check of the tag
    // can reject it.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    // Moving the parameter away from the restored 0.25 would reveal a rejected block that changed
    // or reset it anyway.
    target.apvts.getParameter ("freq")->setValueNotifyingHost (0.75f);
    target.setStateInformation (foreign.getData(), (int) foreign.getSize());

    // Neither arbitrary bytes nor a null pointer with size 0 may disturb the state or call the
    // restore hook.
    const char garbage[] = "not a state block";
    target.setStateInformation (garbage, (int) sizeof (garbage));
    target.setStateInformation (nullptr, 0);

    EXPECT_EQ (target.restoredCount, 1);
    EXPECT_NEAR (target.apvts.getParameter ("freq")->getValue(), 0.75f, 1e-6);
}

TEST (NativeFxFramework, HostTempoFallsBackWithoutAUsableTempo)
{
    HalfGainFx fx;
    // Three cases fall back to 120: no play head, a play head without a tempo, and a tempo of 1
    // BPM, which is too low to be accepted. A tempo of 137.5 is passed through.
    EXPECT_EQ (fx.getHostBpm(), 120.0);

    FixedPlayHead head;
    fx.setPlayHead (&head);
    EXPECT_EQ (fx.getHostBpm(), 120.0);
    head.bpm = 1.0;
    EXPECT_EQ (fx.getHostBpm(), 120.0);
    head.bpm = 137.5;
    EXPECT_EQ (fx.getHostBpm(), 137.5);
    // The play head is destroyed before the effect, so the effect must drop its pointer first.
    fx.setPlayHead (nullptr);
}

TEST (NativeFxFramework, ResetPreparesOnlyOncePrepared)
{
    HalfGainFx fx;
    // No sample rate is set yet, so reset() must not prepare the effect with meaningless values.
    fx.reset();
    EXPECT_EQ (fx.prepareCount, 0);

    fx.setRateAndBufferSizeDetails (48000.0, 256);
    // prepareToPlay has not been called by the test, so the count of 1 comes from reset() itself;
    // having the rate and block size is enough.
    fx.reset();
    EXPECT_EQ (fx.prepareCount, 1);
}

TEST (NativeFxFramework, ParameterHelpers)
{
    HalfGainFx fx;
    auto* freq = dynamic_cast<juce::AudioParameterFloat*> (fx.apvts.getParameter ("freq"));
    ASSERT_NE (freq, nullptr);
    // A linear range would put 1000 Hz at 980 / 19980, about 0.05; the skew moves it to 0.5.
    EXPECT_NEAR (freq->getNormalisableRange().convertTo0to1 (1000.0f), 0.5f, 1e-5);
    EXPECT_EQ (freq->getLabel(), " Hz");
    EXPECT_EQ (freq->getParameterID(), "freq");

    // A skew centre on the range edge leaves the parameter linear.
    auto* edge = dynamic_cast<juce::AudioParameterFloat*> (fx.apvts.getParameter ("edge"));
    EXPECT_EQ (edge->getNormalisableRange().skew, 1.0f);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (fx.apvts.getParameter ("mode"));
    EXPECT_EQ (mode->getIndex(), 1);
    EXPECT_EQ (fx.getParameters().size(), 4);
}

TEST (NativeFxFramework, DescriptionAndBuses)
{
    HalfGainFx fx;
    juce::PluginDescription description;
    fx.fillInPluginDescription (description);
    EXPECT_EQ (description.name, "Test Half");
    EXPECT_EQ (description.category, "Velmora Native");
    EXPECT_EQ (description.pluginFormatName, "Velmora");
    EXPECT_EQ (description.fileOrIdentifier, "velmora.fx.test");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);
    // The JUCE string hash is pinned with a known value, 97 x 31^2 + 98 x 31 + 99 = 96354, because
    // the unique identifier below is derived from it.
    EXPECT_EQ (juce::String ("abc").hashCode(), 96354);
    EXPECT_EQ (description.uniqueId, juce::String ("velmora.fx.test").hashCode());

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (fx.isBusesLayoutSupported (layout));
    // A second input bus is accepted while disabled, but not as mono.
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    EXPECT_TRUE (fx.isBusesLayoutSupported (layout));
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (fx.isBusesLayoutSupported (layout));
    // The extra bus is removed first, so that the last refusal can only come from the mono output.
    layout.inputBuses.removeLast();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (fx.isBusesLayoutSupported (layout));
}

TEST (NativeFxRegistry, ListsEveryEffectAndMatchesExactly)
{
    const auto list = getNativeFxList();
    ASSERT_EQ (list.size(), 21u);
    EXPECT_EQ (list.front().first, "velmora.fx.compressor");
    EXPECT_EQ (list.back().second, "Velmora Cabinet Sim");

    // Identifiers are the keys for creating effects, so a duplicate would make one entry
    // unreachable.
    juce::StringArray seen;
    for (const auto& [id, name] : list)
    {
        EXPECT_TRUE (id.startsWith (kNativeFxPrefix)) << id;
        EXPECT_TRUE (name.startsWith ("Velmora ")) << name;
        EXPECT_FALSE (seen.contains (id)) << id;
        seen.add (id);
    }

    // Lookup is case-sensitive: one capital letter is enough to get null, as for an unknown or
    // empty identifier.
    EXPECT_EQ (createNativeFx ("velmora.fx.Compressor"), nullptr);
    EXPECT_EQ (createNativeFx ("velmora.fx.unknown"), nullptr);
    EXPECT_EQ (createNativeFx (""), nullptr);
}

TEST (NativeFxRegistry, EveryRegisteredEffectIsWhatItsEntrySays)
{
    for (const auto& [id, listName] : getNativeFxList())
    {
        auto fx = createNativeFx (id);
        // An entry without an effect is passed over here; the test of the shipped order below
        // requires that each one can be built.
        if (fx == nullptr)
            continue;

        SCOPED_TRACE (id.toStdString());
        EXPECT_EQ (fx->effectId, id);
        // The utility effect is listed under a longer name than it reports itself, so its own name
        // is checked separately below.
        if (id != "velmora.fx.utility")
        {
            EXPECT_EQ (fx->getName(), listName);
        }

        juce::PluginDescription description;
        fx->fillInPluginDescription (description);
        EXPECT_EQ (description.uniqueId, id.hashCode());
        EXPECT_EQ (description.category, "Velmora Native");

        fx->setRateAndBufferSizeDetails (48000.0, 256);
        fx->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            // Signal on the left and silence on the right also puts a fully silent channel through
            // each effect.
            buffer.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
            buffer.setSample (1, i, 0.0f);
        }
        juce::MidiBuffer midi;
        fx->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

        juce::MemoryBlock state;
        fx->getStateInformation (state);
        auto again = createNativeFx (id);
        again->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (again->getParameters().size(), fx->getParameters().size());
    }
}

TEST (NativeFxRegistry, OrderIdentifiersAndNamesAreTheShippedOnes)
{
    // The table is written out by hand, so reordering, renaming or removing a registry entry fails
    // here.
    const std::pair<const char*, const char*> expected[] = {
        { "velmora.fx.compressor", "Velmora Compressor" },
        { "velmora.fx.limiter", "Velmora Limiter" },
        { "velmora.fx.clipper", "Velmora Clipper" },
        { "velmora.fx.utility", "Velmora Utility / Bass Mono" },
        { "velmora.fx.repeater", "Velmora Beat Repeater" },
        { "velmora.fx.multiband", "Velmora Multiband Dynamics" },
        { "velmora.fx.transient", "Velmora Transient Shaper" },
        { "velmora.fx.bitcrusher", "Velmora Bitcrusher" },
        { "velmora.fx.filter", "Velmora Multimode Filter" },
        { "velmora.fx.delay", "Velmora Tape Delay" },
        { "velmora.fx.shimmer", "Velmora Shimmer Reverb" },
        { "velmora.fx.chorus", "Velmora Tri-Chorus" },
        { "velmora.fx.phaser", "Velmora Phaser / Flanger" },
        { "velmora.fx.ringmod", "Velmora Ring Modulator" },
        { "velmora.fx.convolution", "Velmora Convolution IR" },
        { "velmora.fx.gate", "Velmora Gate" },
        { "velmora.fx.exciter", "Velmora Exciter" },
        { "velmora.fx.maximizer", "Velmora Maximizer" },
        { "velmora.fx.notch", "Velmora Notch" },
        { "velmora.fx.stereoexpander", "Velmora Stereo Expander" },
        { "velmora.fx.cabinet", "Velmora Cabinet Sim" },
    };

    const auto list = getNativeFxList();
    // This stops the test on a size mismatch, since the loop uses the list's size to index the
    // table.
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].first, expected[i].first) << i;
        EXPECT_EQ (list[i].second, expected[i].second) << i;
        EXPECT_NE (createNativeFx (list[i].first), nullptr) << list[i].first; // every effect is built, none stands in
    }
    EXPECT_EQ (createNativeFx ("velmora.fx.utility")->getName(), "Velmora Utility");
}

// Every parameter of every effect moved off its default survives a state
// block into a fresh instance, and so does the preset index.
TEST (NativeFxRegistry, AStateRestoresEveryParameterIntoAFreshInstance)
{
    for (const auto& [id, listName] : getNativeFxList())
    {
        SCOPED_TRACE (id.toStdString());
        auto source = createNativeFx (id);
        ASSERT_NE (source, nullptr);

        std::vector<float> moved;
        int index = 0;
        for (auto* parameter : source->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            // A value away from the default that the parameter can hold exactly.
            const auto target = ranged->convertTo0to1 (ranged->convertFrom0to1 (
                std::fmod (ranged->getDefaultValue() + 0.37f + 0.05f * (float) (index++ % 5), 1.0f)));
            ranged->setValueNotifyingHost (target);
            moved.push_back (ranged->getValue());
        }
        source->apvts.state.setProperty ("presetIndex", 2, nullptr);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        ASSERT_GT (state.getSize(), 8u);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        // This root tag is how a state block is told apart from a foreign one.
        EXPECT_EQ (xml->getTagName(), "State");

        auto fresh = createNativeFx (id);
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        const auto& parameters = fresh->getParameters();
        // Values are compared by position, which works because both instances come from the same
        // identifier; the size check keeps the index in range.
        ASSERT_EQ ((size_t) parameters.size(), moved.size());
        for (int p = 0; p < parameters.size(); ++p)
            EXPECT_NEAR (parameters[p]->getValue(), moved[(size_t) p], 1e-5)
                << dynamic_cast<juce::RangedAudioParameter*> (parameters[p])->getParameterID();
        EXPECT_EQ ((int) fresh->apvts.state.getProperty ("presetIndex"), 2);
    }
}
