/*
 * Mixes track sends into shared effect slots and adds the processed result to the master. Each
 * chunk needs `beginGlobalFxBlock` first, then `feedGlobalFxSends` for the tracks, then
 * `returnGlobalFx`. `fedThisBlock` links the three: it tells the first send to clear the old input
 * and the return to renew the tail.
 */
#include "engine/GlobalFxSlots.h"

namespace velmora
{
void beginGlobalFxBlock (GlobalFxSlots& slots) noexcept
{
    for (auto& slot : slots)
        slot.fedThisBlock = false;
}

namespace
{
    struct SendSetting
    {
        float level = 0.0f;
        bool bypassed = false;
    };

    // The first stored send for the slot wins. Automation replaces only the level, so a bypassed
    // send stays off; a negative override means no automation, while 0 is a real level that mutes
    // the send.
    SendSetting sendFor (const Track& track, const ChannelRuntime& channel, int slot) noexcept
    {
        SendSetting setting;
        for (const auto& send : track.sends)
            if (send.slot == slot)
            {
                setting.level = send.level;
                setting.bypassed = send.bypassed;
                break;
            }

        if (const auto automated = channel.sendOverride[(size_t) slot]; automated >= 0.0f)
            setting.level = automated;
        return setting;
    }
} // namespace

void feedGlobalFxSends (GlobalFxSlots& slots, const Track& track, const ChannelRuntime& channel,
                        const juce::AudioBuffer<float>& bus, int n, bool busSilent) noexcept
{
    if (n < 1 || bus.getNumChannels() < 1 || bus.getNumSamples() < n)
        return;

    const auto right = bus.getNumChannels() > 1 ? 1 : 0;
    for (int s = 0; s < kNumGlobalFxSlots; ++s)
    {
        auto& slot = slots[(size_t) s];
        const auto send = sendFor (track, channel, s);
        if (send.bypassed || send.level <= 0.001f || slot.publishedChain == nullptr
            || slot.input.getNumChannels() < 2 || slot.input.getNumSamples() < n)
            continue;

        // The buffer still holds the previous chunk's effect output, so the first send clears it
        // and later ones add to the sum.
        if (! slot.fedThisBlock)
        {
            slot.input.clear();
            slot.fedThisBlock = true;
        }

        if (busSilent)
            continue;
        slot.input.addFrom (0, 0, bus, 0, 0, n, send.level);
        slot.input.addFrom (1, 0, bus, right, 0, n, send.level);
    }
}

void returnGlobalFx (GlobalFxSlots& slots, juce::AudioBuffer<float>& master, int n, double sampleRate,
                     InsertChainScratch& scratch) noexcept
{
    if (n < 1)
        return;

    for (auto& slot : slots)
    {
        if (slot.publishedChain == nullptr || slot.publishedChain->empty() || slot.input.getNumChannels() < 2
            || slot.input.getNumSamples() < n)
            continue;

        // At 48000 Hz the tail is 144000 samples; with chunks of 512 the slot runs for 282 chunks,
        // counting the last fed one.
        if (slot.fedThisBlock)
            slot.tailSamplesLeft = 3 * (int) juce::jmax (sampleRate, 8000.0);

        if (slot.tailSamplesLeft <= 0)
            continue;

        // Without this the effect would process its own last output again as new input.
        if (! slot.fedThisBlock)
            slot.input.clear();

        processInsertChain (slot.publishedChain, slot.input, n, scratch);

        const auto* node = slot.publishedChain->front().get();
        // The chain leaves the input untouched for a bypassed node, so adding it here would put
        // the dry sends into the master.
        if (node != nullptr && ! node->bypassed && master.getNumChannels() >= 2 && master.getNumSamples() >= n)
            for (int c = 0; c < 2; ++c)
                master.addFrom (c, 0, slot.input, c, 0, n, slot.returnLevel);

        slot.tailSamplesLeft = juce::jmax (0, slot.tailSamplesLeft - n);
    }
}
} // namespace velmora
