/*
 * A probe effect with easily predicted arithmetic is pushed through processInsertChain and through
 * the global effect slots. Each Probe hands its ProbeFx to an InsertNode and keeps a raw pointer
 * to it, so a test can read what the effect saw after the chain has run. The slot tests follow the
 * order of a real block: beginGlobalFxBlock, then feedGlobalFxSends, then returnGlobalFx. Scratch
 * buffers are prepared for 512 samples, and the blocks here stay within that.
 */
#include "support/StubProcessor.h"
#include "engine/GlobalFxSlots.h"
#include "engine/InsertChain.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Multiplies its input by a gain and remembers what its last block looked
// like, so tests see whether and how the chain reached it.
class ProbeFx : public test::StubPluginInstance
{
public:
    explicit ProbeFx (float g = 2.0f) : gain (g) {}

    const juce::String getName() const override { return "Probe"; }
    // The readings are taken before the gain is applied, so firstSample holds the input of the
    // node. Only channels 0 and 1 are amplified; channels 2 and 3, where a sidechain arrives, are
    // just recorded. The block needs at least one sample, because sample 0 is read
    // unconditionally.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++calls;
        seenChannels = buffer.getNumChannels();
        seenSamples = buffer.getNumSamples();
        for (int c = 0; c < juce::jmin (4, seenChannels); ++c)
            firstSample[(size_t) c] = buffer.getSample (c, 0);
        for (int c = 0; c < juce::jmin (2, seenChannels); ++c)
            buffer.applyGain (c, 0, seenSamples, gain);
    }

    float gain;
    int calls = 0, seenChannels = 0, seenSamples = 0;
    std::array<float, 4> firstSample {};
};

// The node owns the processor and fx only borrows it, so fx stays valid as long as the node keeps
// that processor.
struct Probe
{
    std::shared_ptr<InsertNode> node = std::make_shared<InsertNode>();
    ProbeFx* fx = nullptr;

    explicit Probe (float gain = 2.0f, bool sidechain = false)
    {
        auto processor = std::make_unique<ProbeFx> (gain);
        // The pointer must be taken before the move, which leaves the unique_ptr empty.
        fx = processor.get();
        node->processor = std::move (processor);
        node->hasSidechainInput = sidechain;
    }
};

// Channel 0 gets left and every further channel gets right, so right has no effect on a mono
// buffer. At least one channel is required.
juce::AudioBuffer<float> constant (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample (0, i, left);
        for (int c = 1; c < channels; ++c)
            buffer.setSample (c, i, right);
    }
    return buffer;
}

InsertChainScratch preparedScratch()
{
    InsertChainScratch scratch;
    scratch.prepare (512);
    return scratch;
}
} // namespace

TEST (InsertChain, WetShareDecidesHowANodeRuns)
{
    struct Case
    {
        const char* label;
        float wet;
        bool bypassed;
        float expectedLeft;
        // The call count tells a skipped node from one that ran without changing the signal.
        int expectedCalls;
    };
    // Gain 2 on 0.5: fully wet gives 1.0, a half share mixes 0.5 dry + 0.5 wet.
    const Case cases[] = {
        { "fully wet", 1.0f, false, 1.0f, 1 },
        { "half wet", 0.5f, false, 0.75f, 1 },
        { "almost fully wet runs without a dry mix", 0.9995f, false, 1.0f, 1 },
        { "almost dry is skipped", 0.0005f, false, 0.5f, 0 },
        { "wet beyond 1 is clamped", 3.0f, false, 1.0f, 1 },
        { "bypassed", 1.0f, true, 0.5f, 0 },
    };

    auto scratch = preparedScratch();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new probe for each case starts the call count at zero, while the scratch is carried
        // over from case to case.
        Probe probe;
        probe.node->wet = c.wet;
        probe.node->bypassed = c.bypassed;
        InsertChain chain { probe.node };

        auto buffer = constant (2, 64, 0.5f, 0.5f);
        processInsertChain (&chain, buffer, 64, scratch);
        EXPECT_EQ (probe.fx->calls, c.expectedCalls);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 10), c.expectedLeft);
        EXPECT_FLOAT_EQ (buffer.getSample (1, 63), c.expectedLeft);
    }
}

TEST (InsertChain, NodesRunInOrderOverTheFirstTwoChannelsOnly)
{
    auto scratch = preparedScratch();
    Probe first (2.0f), second (3.0f);
    auto placeholder = std::make_shared<InsertNode>(); // a stored insert that could not be created
    // The placeholder has no processor and the third entry is null. Both must let the signal pass:
    // 0.1 becomes 0.2 after the first probe, which is what the second one sees, and 0.6 after the
    // second.
    InsertChain chain { first.node, placeholder, nullptr, second.node };

    auto buffer = constant (4, 100, 0.1f, 0.1f);
    processInsertChain (&chain, buffer, 60, scratch);

    EXPECT_EQ (first.fx->seenChannels, 2);
    EXPECT_EQ (first.fx->seenSamples, 60);
    EXPECT_FLOAT_EQ (second.fx->firstSample[0], 0.2f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 59), 0.6f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 60), 0.1f); // past the block
    EXPECT_FLOAT_EQ (buffer.getSample (2, 0), 0.1f);  // extra outputs untouched

    // An empty chain, a null chain and a block of zero samples must all return without running a
    // node, so the first probe still counts one call.
    InsertChain empty;
    processInsertChain (&empty, buffer, 60, scratch);
    processInsertChain (nullptr, buffer, 60, scratch);
    processInsertChain (&chain, buffer, 0, scratch);
    EXPECT_EQ (first.fx->calls, 1);
}

TEST (InsertChain, SidechainNodesHearTheirSourceOrSilence)
{
    auto scratch = preparedScratch();
    // The two source channels differ in sign, so swapped channels would show.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (scratch.sources[7].getWritePointer (c), c == 0 ? 0.25f : -0.25f, 512);
    juce::FloatVectorOperations::fill (scratch.sidechain.getWritePointer (2), 9.0f, 512); // stale from before

    // The second node asks for a sidechain but names no source. It must hear zeros, neither the
    // stale 9 nor the 0.25 left by the node before it.
    Probe listening (2.0f, true), unset (2.0f, true);
    listening.node->sidechainSourceIndex = 7;
    InsertChain chain { listening.node, unset.node };

    // A mono block feeds its one channel to both main inputs.
    auto mono = constant (1, 32, 0.3f, 0.0f);
    processInsertChain (&chain, mono, 32, scratch);

    // Two main channels are followed by two sidechain channels.
    EXPECT_EQ (listening.fx->seenChannels, 4);
    EXPECT_FLOAT_EQ (listening.fx->firstSample[0], 0.3f);
    EXPECT_FLOAT_EQ (listening.fx->firstSample[1], 0.3f);
    EXPECT_FLOAT_EQ (listening.fx->firstSample[2], 0.25f);
    EXPECT_FLOAT_EQ (listening.fx->firstSample[3], -0.25f);
    EXPECT_FLOAT_EQ (unset.fx->firstSample[2], 0.0f);
    EXPECT_FLOAT_EQ (unset.fx->firstSample[3], 0.0f);
    // Both nodes double the signal, so 0.3 ends as 1.2.
    EXPECT_FLOAT_EQ (mono.getSample (0, 31), 0.3f * 4.0f);
}

// A silent track adds nothing to its sends, yet feeds them as its zeros
// would, so a slot's tail runs on while such a track plays.
TEST (GlobalFxSlots, ASilentBusStillCountsAsFeeding)
{
    GlobalFxSlots slots;
    for (auto& slot : slots)
        slot.input.setSize (2, 256);
    InsertChain emptyChain;
    slots[1].publishedChain = &emptyChain;
    slots[1].input.setSample (0, 10, 0.7f); // last block's input, to be cleared

    Track track;
    // A send holds the slot index, the level and the bypass flag.
    track.sends = { { 1, 0.8f, false } };
    ChannelRuntime channel;
    auto bus = constant (2, 256, 0.0f, 0.0f);

    beginGlobalFxBlock (slots);
    feedGlobalFxSends (slots, track, channel, bus, 256, true);
    EXPECT_TRUE (slots[1].fedThisBlock);
    // An exact zero shows that the old 0.7 was cleared at the start of the block and that the
    // silent bus added nothing.
    EXPECT_EQ (slots[1].input.getMagnitude (0, 256), 0.0f);
}

TEST (GlobalFxSlots, SendsFeedPostFaderAndTailsRunThreeSeconds)
{
    auto scratch = preparedScratch();
    GlobalFxSlots slots;
    for (auto& slot : slots)
        slot.input.setSize (2, 512);

    // With a gain of 1 the effect leaves the level alone, so the master shows just bus times send
    // times return: 0.4 * 0.5 * 2 = 0.4.
    Probe probe (1.0f);
    InsertChain published { probe.node };
    slots[2].node = probe.node;
    slots[2].publishedChain = &published;
    slots[2].returnLevel = 2.0f;
    // Slot 3 is fed at full level, but its chain has no nodes. The master values expected below
    // contain no share from it.
    InsertChain emptyChain;
    slots[3].publishedChain = &emptyChain;

    Track track;
    track.sends = { { 2, 0.5f, false }, { 3, 1.0f, false }, { 4, 0.001f, false } };
    ChannelRuntime channel;
    auto bus = constant (1, 256, 0.4f, 0.0f); // a mono bus feeds both sides

    const double rate = 8000.0;
    beginGlobalFxBlock (slots);
    feedGlobalFxSends (slots, track, channel, bus, 256);
    EXPECT_TRUE (slots[2].fedThisBlock);
    EXPECT_FALSE (slots[4].fedThisBlock); // 0.001 does not feed

    juce::AudioBuffer<float> master (2, 256);
    master.clear();
    returnGlobalFx (slots, master, 256, rate, scratch);
    EXPECT_FLOAT_EQ (master.getSample (0, 0), 0.4f * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ (master.getSample (1, 255), 0.4f * 0.5f * 2.0f);
    // The block that was fed already uses up part of the tail: 24000 - 256 = 23744 samples remain.
    EXPECT_EQ (slots[2].tailSamplesLeft, 3 * 8000 - 256);

    // Automation overrides the stored level; a bypassed send feeds nothing.
    channel.sendOverride[2] = 1.0f;
    // The bypass wins even though the override asks for full level.
    track.sends[0].bypassed = true;
    beginGlobalFxBlock (slots);
    feedGlobalFxSends (slots, track, channel, bus, 256);
    EXPECT_FALSE (slots[2].fedThisBlock);
    track.sends[0].bypassed = false;

    // Unfed, the slot keeps running on silence until three seconds are used up.
    int blocks = 0;
    // The limit of 1000 ends the loop if the tail should never run out.
    while (slots[2].tailSamplesLeft > 0 && blocks < 1000)
    {
        beginGlobalFxBlock (slots);
        returnGlobalFx (slots, master, 256, rate, scratch);
        ++blocks;
    }
    // The division rounds up, since a partly used block still has to run: 23744 / 256 = 92.75
    // gives 93 blocks.
    EXPECT_EQ (blocks, (3 * 8000 - 256 + 255) / 256);
    const auto callsAtEnd = probe.fx->calls;
    returnGlobalFx (slots, master, 256, rate, scratch);
    EXPECT_EQ (probe.fx->calls, callsAtEnd);

    // A bypassed slot returns nothing at all.
    probe.node->bypassed = true;
    // The send is active again here, so only the bypassed node can keep the master silent.
    beginGlobalFxBlock (slots);
    feedGlobalFxSends (slots, track, channel, bus, 256);
    master.clear();
    returnGlobalFx (slots, master, 256, rate, scratch);
    EXPECT_EQ (master.getMagnitude (0, 256), 0.0f);
}
