/*
 * Builds effect processors and keeps them in the insert chain of a track, the insert chain of the
 * master, addressed as track -1, and the global effect slots. An edit creates the processor and
 * restores its state before taking the exclusive project lock, then changes the stored config and
 * the runtime node together, matched by position. Rendering reads published chains, so an edit to
 * a chain takes effect when it is published. A replaced node is kept alive until the lock is
 * released, its editor is closed, and then the reference is dropped.
 */
#include "engine/AudioEngine.h"
#include "effects/NativeFxRegistry.h"

#include <utility>

namespace velmora
{
namespace
{
    // JUCE's MemoryBlock text form starts with the byte count and a dot and is not standard
    // Base64, so it has to be read back with fromBase64Encoding, as decodeState does.
    juce::String encodeState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state.toBase64Encoding();
    }

    // A Base64 state block; one that does not decode gives an empty block.
    juce::MemoryBlock decodeState (const juce::String& base64)
    {
        juce::MemoryBlock state;
        if (base64.isEmpty() || ! state.fromBase64Encoding (base64))
            state.reset();
        return state;
    }

    // A block of less than a byte is not applied and the processor keeps its
    // defaults. Restoring may read files (the convolution's impulse
    // response), so it runs on processors the audio thread cannot reach yet,
    // never inside the writer section.
    void applyState (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
    {
        if (state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // Text that does not decode arrives as an empty block, so a damaged stored state leaves the
    // processor at its defaults.
    void applyState (juce::AudioProcessor& processor, const juce::String& base64)
    {
        applyState (processor, decodeState (base64));
    }

    // Describes a freshly installed insert, switched on and fully wet. Callers that copy an
    // existing insert set its bypass and wet mix afterwards, as moveOrCopyInsert and
    // copyTrackInserts do.
    void fillInsertConfig (InsertSlotConfig& config, const InsertNode& node, const juce::String& effectId,
                           const juce::String& name)
    {
        config.id = node.id;
        config.pluginId = effectId;
        config.pluginName = name;
        config.bypassed = false;
        config.wetMix = 1.0f;
    }
} // namespace

// The prefix alone decides. An id that carries it but names no known effect is reported as an
// unknown native effect and is not tried as a plug-in.
bool AudioEngine::isNativeFxId (const juce::String& id)
{
    return id.startsWith (fx::kNativeFxPrefix);
}

// --- creation, publishing and freeing -----------------------------------------
std::unique_ptr<juce::AudioPluginInstance> AudioEngine::createEffectProcessor (const juce::String& effectId,
                                                                               bool& hasSidechain, juce::String& error)
{
    // Cleared first, so the failure returns below and a processor with a single input bus both
    // report no sidechain.
    hasSidechain = false;
    const auto rate = sampleRate.load();
    const auto samples = maxBlockSize.load();

    std::unique_ptr<juce::AudioPluginInstance> processor;
    if (isNativeFxId (effectId))
    {
        processor = fx::createNativeFx (effectId);
        if (processor == nullptr)
        {
            error = "Unknown Velmora native effect: " + effectId;
            return {};
        }
    }
    else
    {
        // Native effects never get here, so they work in an engine that has no plug-in host.
        auto* host = hostForNewInstances();
        if (host == nullptr)
        {
            error = "This engine hosts no plug-ins: " + effectId;
            return {};
        }
        // An effect slot processes the signal it is given; an instrument makes its own.
        if (const auto description = host->describePlugin (effectId); description && description->isInstrument)
        {
            error = description->name + " is an instrument; an effect slot takes only effects";
            return {};
        }
        // An id the host has no description for also reaches this call, so creation itself decides
        // whether it can be used.
        processor = host->createPluginInstance (effectId, rate, samples, error);
        if (processor == nullptr)
            return {};
    }

    // JUCE processors store just the pointer, so the play head must outlive the processors made
    // here.
    processor->setPlayHead (&playHead);

    // A processor with a second input bus is offered main plus a stereo
    // sidechain; one that refuses it is used in plain stereo.
    if (processor->getBusCount (true) >= 2 && processor->getBusCount (false) >= 1)
    {
        // Starts from the processor's current layout, so buses beyond these three keep what they
        // had. With three input buses, for example, main and sidechain become stereo and the third
        // is left as it was. The layout has to be settled before prepareToPlay, where a processor
        // sizes its buffers for it.
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        hasSidechain = processor->checkBusesLayoutSupported (layout) && processor->setBusesLayout (layout);
    }

    if (! hasSidechain)
        processor->setPlayConfigDetails (2, 2, rate, samples);

    // Chunks may be longer than the device block, so effects are prepared
    // for the largest chunk the render hands them.
    processor->prepareToPlay (rate, samples);
    return processor;
}

// Wraps a prepared processor in a node that no chain holds yet. The node's id is left to the
// installing method, which draws it from the project under the exclusive lock. A null result means
// creation failed and error holds the reason.
std::shared_ptr<InsertNode> AudioEngine::createEffectNode (const juce::String& effectId, juce::String& error)
{
    bool sidechain = false;
    auto processor = createEffectProcessor (effectId, sidechain, error);
    if (processor == nullptr)
        return nullptr;

    auto node = std::make_shared<InsertNode>();
    node->processor = std::move (processor);
    node->hasSidechainInput = sidechain;
    return node;
}

// Finds the runtime side of a track; call it with projectLock held. Both counts are checked
// because they can differ: after a four-track song replaces a ten-track one, the runtime at index
// 6 may still exist, but it belongs to no track and gives null.
ChannelRuntime* AudioEngine::effectChannel (int track)
{
    if (track == -1)
        return &masterChannel;
    if (track >= 0 && track < (int) project.tracks.size() && track < (int) channelRuntimes.size())
        return channelRuntimes[(size_t) track].get();
    return nullptr;
}

const ChannelRuntime* AudioEngine::effectChannel (int track) const
{
    // The cast is sound because the other overload changes nothing itself; it just looks up a
    // pointer.
    return const_cast<AudioEngine*> (this)->effectChannel (track);
}

// The stored counterpart of effectChannel. It needs no runtime, so a track can have configs here
// while effectChannel still gives null. The pointer must not be kept past the lock, since adding
// or removing tracks can move the vectors.
std::vector<InsertSlotConfig>* AudioEngine::insertConfigs (int track)
{
    if (track == -1)
        return &project.masterInserts;
    if (track >= 0 && track < (int) project.tracks.size())
        return &project.tracks[(size_t) track].inserts;
    return nullptr;
}

// Changes to channel.chain stay unheard until this runs, because the render reads publishedChain.
// What publishChain hands back goes to projectLock.retire instead of being destroyed on the spot.
// The editing methods call this inside their exclusive section.
void AudioEngine::publishInsertChain (ChannelRuntime& channel)
{
    projectLock.retire (channel.publishChain());
    syncInsertWatchers (channel);
}

// Empties the runtime chain but leaves the project's insert configs alone. It takes no lock and
// closes no editors itself.
void AudioEngine::clearInsertChain (ChannelRuntime& channel)
{
    channel.chain.clear();
    publishInsertChain (channel);
}

// An open JUCE editor refers to its processor, so this has to come before the last reference to
// the node is dropped.
void AudioEngine::closeEffectEditor (juce::AudioProcessor* processor)
{
    if (processor != nullptr && pluginHost != nullptr)
        pluginHost->closePluginEditor (processor);
}

void AudioEngine::processInsertChain (const InsertChain* chain, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // The namespace is spelled out because this member has the same name and would otherwise hide
    // the free function.
    velmora::processInsertChain (chain, buffer, numSamples, insertScratch);
}

void AudioEngine::processTrackInserts (int track, ChannelRuntime& channel, juce::AudioBuffer<float>& bus,
                                       int numSamples) noexcept
{
    // The inserts run before the copy below, so an effect keyed from this track hears the track
    // after its own effects.
    processInsertChain (channel.publishedChain, bus, numSamples);

    if (plan == nullptr || track < 0 || track >= AudioGraphPlan::kTracks || ! plan->isSidechainSource[(size_t) track])
        return;

    // A block longer than the prepared buffer is not copied, as growing the buffer here would
    // allocate memory during rendering.
    auto& source = insertScratch.sources[(size_t) track];
    if (source.getNumSamples() < numSamples || bus.getNumChannels() < 1)
        return;

    source.copyFrom (0, 0, bus, 0, 0, numSamples);
    // The sidechain copy has two channels; a mono bus supplies channel 0 for both.
    source.copyFrom (1, 0, bus, bus.getNumChannels() > 1 ? 1 : 0, 0, numSamples);
}

// Sizes the shared scratch buffers and the global slots for the largest chunk. Nodes in the insert
// chains are not prepared here.
void AudioEngine::prepareEffects (double rate, int maxSamples)
{
    insertScratch.prepare (maxSamples);
    for (auto& slot : globalSlots)
    {
        // setSize does not clear by default, so without the clear below a slot could start on
        // leftover samples.
        slot.input.setSize (2, maxSamples);
        slot.input.clear();
        if (slot.node != nullptr && slot.node->processor != nullptr)
            slot.node->processor->prepareToPlay (rate, maxSamples);
    }
}

// Writes the live state of the global effects into a copy of the project. A slot without a
// processor is skipped and keeps the state text already in the copy, so the settings of an effect
// that could not be created survive a save. It takes no lock itself.
void AudioEngine::captureGlobalFxStates (Project& copy) const
{
    for (size_t s = 0; s < juce::jmin (copy.globalFx.size(), globalSlots.size()); ++s)
        if (const auto& node = globalSlots[s].node; node != nullptr && node->processor != nullptr)
            copy.globalFx[s].stateBase64 = encodeState (*node->processor);
}

// --- song load ---------------------------------------------------------------
void AudioEngine::restoreStoredEffects()
{
    // Every stored insert gets a node at its own position. One that cannot be
    // created (an unknown effect, a missing plug-in) becomes a node without a
    // processor that keeps its config untouched, so the inserts after it stay
    // matched with their configs and a save writes the stored entry back.
    struct Built
    {
        std::shared_ptr<InsertNode> node;
        juce::String name;
    };

    std::vector<MissingEffect> missing;
    // Builds one node per config, in order, with no lock held. An entry with no effect id gets a
    // node without a processor and is not reported as missing. The report counts from 1: if the
    // third entry of a track named Bass fails, two nodes are already built and the label reads
    // Bass insert 3.
    const auto buildChain = [this, &missing] (const std::vector<InsertSlotConfig>& configs, const juce::String& owner) {
        std::vector<Built> built;
        for (const auto& config : configs)
        {
            auto node = std::make_shared<InsertNode>();
            juce::String name, error;
            if (config.pluginId.isNotEmpty())
            {
                bool sidechain = false;
                if (auto processor = createEffectProcessor (config.pluginId, sidechain, error))
                {
                    // The state goes in after createEffectProcessor has prepared the processor and
                    // before any chain can reach the node.
                    applyState (*processor, config.stateBase64);
                    name = processor->getName();
                    node->processor = std::move (processor);
                    node->hasSidechainInput = sidechain;
                }
                else
                {
                    missing.push_back ({ owner + " insert " + juce::String (built.size() + 1), config.pluginName,
                                         silentInstrumentReason (error) });
                }
            }
            // This stored id remains on a node without a processor; install replaces it on the
            // others.
            node->id = config.id;
            node->bypassed = config.bypassed;
            // The node plays a limited value while the config is left as stored: a wetMix of 1.7
            // plays as 1.0.
            node->wet = juce::jlimit (0.0f, 1.0f, config.wetMix);
            built.push_back ({ std::move (node), name });
        }
        return built;
    };

    // Expects the exclusive lock to be held. The configs may have changed since the snapshot was
    // taken, so a chain whose length no longer matches is dropped whole; installing it could pair
    // nodes with the wrong configs.
    const auto install = [this] (int track, std::vector<Built>& built) {
        auto* channel = effectChannel (track);
        auto* configs = insertConfigs (track);
        if (channel == nullptr || configs == nullptr || configs->size() != built.size())
            return;

        channel->chain.clear();
        for (size_t k = 0; k < built.size(); ++k)
        {
            auto& node = built[k].node;
            if (node->processor != nullptr)
            {
                // Working inserts get a fresh id, written to node and config alike, and the name
                // the processor reports now. An entry that could not be created skips this, so its
                // config stays untouched.
                node->id = project.takeNextId();
                (*configs)[k].id = node->id;
                (*configs)[k].pluginName = built[k].name;
            }
            channel->chain.push_back (node);
        }
        publishInsertChain (*channel);
    };

    int trackCount = 0;
    std::vector<InsertSlotConfig> master;
    std::vector<std::vector<InsertSlotConfig>> tracks;
    std::vector<InsertSlotConfig> globals;
    juce::StringArray trackNames;
    {
        // The configs are copied under a shared lock, so the slow creation and state loading below
        // run with no lock held.
        const ProjectLock::SharedGuard guard (projectLock);
        trackCount = (int) project.tracks.size();
        master = project.masterInserts;
        for (const auto& track : project.tracks)
        {
            tracks.push_back (track.inserts);
            trackNames.add (track.name);
        }
        globals = project.globalFx;
    }

    // Index -1 handles the master first. The exclusive lock is taken separately for each chain
    // that has configs, which keeps the single waits short.
    for (int t = -1; t < trackCount; ++t)
    {
        const auto& configs = t < 0 ? master : tracks[(size_t) t];
        if (configs.empty())
            continue;

        auto built = buildChain (configs, t < 0 ? juce::String ("Master") : trackNames[t]);
        // Declared after built, so it is released first: processors in a chain that install turned
        // down are destroyed after the lock is gone.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        install (t, built);
    }

    for (int s = 0; s < juce::jmin ((int) globals.size(), kNumGlobalFxSlots); ++s)
    {
        const auto& stored = globals[(size_t) s];
        if (stored.pluginId.isEmpty())
            continue;

        // The stored state goes into the processor before the slot takes it.
        juce::String error;
        auto node = createEffectNode (stored.pluginId, error);
        if (node == nullptr)
        {
            // The stored config stays as it was and is saved again as it came.
            missing.push_back ({ "Global FX " + juce::String (s + 1), stored.pluginName, silentInstrumentReason (error) });
            continue;
        }
        applyState (*node->processor, stored.stateBase64);
        node->bypassed = stored.bypassed;
        installGlobalFxNode (s, std::move (node), stored.pluginId);

        // installGlobalFxNode has just reset the slot's config and return level to defaults, so
        // the stored values have to be written after it. The level is limited to 0 to 2 in both
        // places, so a stored 3.5 becomes 2.0 in the runtime and in the project.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        auto& slot = globalSlots[(size_t) s];
        slot.returnLevel = juce::jlimit (0.0f, 2.0f, stored.level);
        if (s < (int) project.globalFx.size())
        {
            project.globalFx[(size_t) s].bypassed = stored.bypassed;
            project.globalFx[(size_t) s].level = slot.returnLevel;
            project.globalFx[(size_t) s].stateBase64 = stored.stateBase64;
        }
    }

    {
        // Rebuilt once, after the last chain is in place, because the plan takes the latency of
        // the installed inserts into account.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        rebuildAudioGraphPlan();
    }
    {
        const std::lock_guard<std::mutex> guard (silentLock);
        // The whole list is replaced in one step, so entries from the previous song disappear and
        // a reader holding silentLock does not see a half-filled list.
        missingEffects = std::move (missing);
    }
}

// --- insert chains -------------------------------------------------------------
bool AudioEngine::createInsert (int track, int slot, const juce::String& effectId, juce::String& error)
{
    if (slot < 0)
        return false;

    // Created before any lock is taken, so loading a plug-in does not hold up the render.
    auto node = createEffectNode (effectId, error);
    if (node == nullptr)
        return false;
    return installInsertNode (track, slot, std::move (node), effectId);
}

// Puts a finished node at the slot, replacing what is there, or appends it when the slot lies past
// the end. It takes the exclusive lock itself, so callers must not hold it. On failure the node is
// released and the chain is unchanged.
bool AudioEngine::installInsertNode (int track, int slot, std::shared_ptr<InsertNode> node, const juce::String& effectId)
{
    if (slot < 0 || node == nullptr || node->processor == nullptr)
        return false;
    const auto name = node->processor->getName();

    std::shared_ptr<InsertNode> replaced;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (track < -1 || track >= (int) project.tracks.size())
            return false; // the new node is freed after the lock

        // Makes sure the runtimes reach up to the last track; otherwise effectChannel could give
        // null for a track that exists.
        if (track >= 0)
            ensureTrackRuntime ((int) project.tracks.size());

        auto* channel = effectChannel (track);
        auto* configs = insertConfigs (track);
        if (channel == nullptr || configs == nullptr)
            return false;

        node->id = project.takeNextId();
        auto& chain = channel->chain;
        if (slot < (int) chain.size())
        {
            // This second reference keeps the old processor alive through the locked section, so
            // its destructor does not run in there.
            replaced = chain[(size_t) slot];
            chain[(size_t) slot] = node;
        }
        else
        {
            // The slot is corrected to where the node really lands, so the config is written to
            // the same index. With two inserts and a requested slot of 5, the node goes to index 2
            // and the configs grow to three.
            slot = (int) chain.size();
            chain.push_back (node);
        }

        if ((int) configs->size() < slot + 1)
            configs->resize ((size_t) slot + 1);
        fillInsertConfig ((*configs)[(size_t) slot], *node, effectId, name);

        publishInsertChain (*channel);
        rebuildAudioGraphPlan();
        editGeneration.fetch_add (1);
    }

    // With the lock released, the editor is closed first and then the reference is dropped.
    if (replaced != nullptr)
        closeEffectEditor (replaced->processor.get());
    replaced.reset();
    return true;
}

// The empty state makes applyState do nothing, so the effect starts with its defaults. Returns the
// new slot, or -1 on failure.
int AudioEngine::addInsert (int track, const juce::String& effectId, juce::String& error)
{
    return appendInsert (track, effectId, {}, error);
}

int AudioEngine::appendInsert (int track, const juce::String& effectId, const juce::MemoryBlock& state,
                               juce::String& error)
{
    // Stays -1 for a track that does not exist, which ends the call before a processor is created
    // for nothing.
    int n = -1;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (auto* configs = insertConfigs (track))
            n = (int) configs->size();
    }

    if (n < 0)
        return -1;

    auto node = createEffectNode (effectId, error);
    if (node == nullptr)
        return -1;
    // Done while the node is still private to this call; restoring a state may read files.
    applyState (*node->processor, state);

    // The node lands at the chain's end, which is the config count as long
    // as every stored insert keeps a node; report where it actually went.
    if (! installInsertNode (track, n, std::move (node), effectId))
        return -1;

    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = effectChannel (track);
    return channel != nullptr ? (int) channel->chain.size() - 1 : -1;
}

// Removes the config and the node at the same index so that the ones after them stay paired. The
// two lists are bounds-checked separately, because a track can have configs without a matching
// runtime chain.
void AudioEngine::removeInsert (int track, int slot)
{
    if (slot < 0)
        return;

    std::shared_ptr<InsertNode> removed;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        auto* configs = insertConfigs (track);
        if (configs == nullptr)
            return;

        if (auto* channel = effectChannel (track); channel != nullptr && slot < (int) channel->chain.size())
        {
            // Keeps the node alive past the erase, so its editor can be closed after the lock is
            // released.
            removed = channel->chain[(size_t) slot];
            channel->chain.erase (channel->chain.begin() + slot);
            publishInsertChain (*channel);
        }

        if (slot < (int) configs->size())
            configs->erase (configs->begin() + slot);

        rebuildAudioGraphPlan();
        editGeneration.fetch_add (1);
    }

    if (removed != nullptr)
        closeEffectEditor (removed->processor.get());
    removed.reset();
}

// Here toSlot is the index the insert has after the move. Moving slot 0 to 2 in A B C D first
// removes A, leaving B C D, then inserts at 2 and gives B C A D.
bool AudioEngine::moveInsert (int track, int fromSlot, int toSlot)
{
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        auto* configs = insertConfigs (track);
        if (configs == nullptr || fromSlot == toSlot || fromSlot < 0 || toSlot < 0 || fromSlot >= (int) configs->size())
            return false;

        const auto n = (int) configs->size();
        // A target past the end means the last place: with four inserts, 9 becomes 3. After the
        // erase three remain, so inserting at 3 is still within range.
        const auto d = juce::jmin (n - 1, toSlot);
        auto config = (*configs)[(size_t) fromSlot];
        configs->erase (configs->begin() + fromSlot);
        configs->insert (configs->begin() + d, std::move (config));

        if (auto* channel = effectChannel (track))
        {
            auto& chain = channel->chain;
            if (fromSlot < (int) chain.size() && d < (int) chain.size())
            {
                auto node = chain[(size_t) fromSlot];
                chain.erase (chain.begin() + fromSlot);
                chain.insert (chain.begin() + d, std::move (node));
            }
            publishInsertChain (*channel);
        }

        rebuildAudioGraphPlan();
        editGeneration.fetch_add (1);
    }

    return true;
}

// Within one track this can move but not copy; a copy request there returns false. Between tracks
// it builds a second processor from the source's state instead of handing the node over.
bool AudioEngine::moveOrCopyInsert (int srcTrack, int srcSlot, int dstTrack, int dstIndex, bool move)
{
    if (srcTrack == dstTrack)
        return move ? moveInsert (srcTrack, srcSlot, dstIndex) : false;

    // Capturing the state only reads the source, so the audio thread keeps running meanwhile.
    InsertSlotConfig source;
    {
        const ProjectLock::SharedGuard guard (projectLock);
        auto* configs = insertConfigs (srcTrack);
        if (configs == nullptr || srcSlot < 0 || srcSlot >= (int) configs->size()
            || (*configs)[(size_t) srcSlot].pluginId.isEmpty())
            return false;

        // The stored state serves as the fallback; a live processor replaces it with its current
        // settings.
        source = (*configs)[(size_t) srcSlot];
        if (auto* channel = effectChannel (srcTrack); channel != nullptr && srcSlot < (int) channel->chain.size())
            if (auto& node = channel->chain[(size_t) srcSlot]; node != nullptr && node->processor != nullptr)
                source.stateBase64 = encodeState (*node->processor);
    }

    juce::String error;
    // Called after the shared lock is released, because appendInsert takes the exclusive lock
    // itself.
    const auto n = appendInsert (dstTrack, source.pluginId, decodeState (source.stateBase64), error);
    if (n < 0)
        return false;

    // A new insert starts switched on and fully wet, so both settings are carried over separately.
    setInsertBypassed (dstTrack, n, source.bypassed);
    setInsertWetMix (dstTrack, n, source.wetMix);

    // The copy was appended at n and is moved into place here. With three inserts already on the
    // target, n is 3 and a dstIndex of 1 moves it from 3 to 1. A negative index, or one at or past
    // n, leaves it at the end.
    if (dstIndex >= 0 && dstIndex < n)
        moveInsert (dstTrack, n, dstIndex);

    // The source goes last, so a failed append leaves it in place. Its slot is still right because
    // the changes so far were made to another track.
    if (move)
        removeInsert (srcTrack, srcSlot);
    return true;
}

// Appends copies of the source track's effects after whatever the target already has. The master
// cannot be the source.
void AudioEngine::copyTrackInserts (int srcTrack, int dstTrack)
{
    if (srcTrack < 0)
        return;

    struct Copied
    {
        juce::String pluginId;
        bool bypassed = false;
        float wet = 1.0f;
        juce::MemoryBlock state;
    };

    // The states are gathered under one shared lock and the inserts are created after it is
    // released, since appendInsert and the setters take the exclusive lock themselves.
    std::vector<Copied> copies;
    {
        const ProjectLock::SharedGuard guard (projectLock);
        if (srcTrack >= (int) project.tracks.size())
            return;

        const auto& configs = project.tracks[(size_t) srcTrack].inserts;
        const auto* channel = effectChannel (srcTrack);
        for (size_t k = 0; k < configs.size(); ++k)
        {
            if (configs[k].pluginId.isEmpty())
                continue;

            Copied copy { configs[k].pluginId, configs[k].bypassed, configs[k].wetMix, {} };
            if (channel != nullptr && k < channel->chain.size() && channel->chain[k] != nullptr
                && channel->chain[k]->processor != nullptr)
                channel->chain[k]->processor->getStateInformation (copy.state);
            copies.push_back (std::move (copy));
        }
    }

    for (const auto& copy : copies)
    {
        juce::String error;
        const auto n = appendInsert (dstTrack, copy.pluginId, copy.state, error);
        // An effect that cannot be created is left out, and the rest still follow in their
        // original order.
        if (n < 0)
            continue;

        setInsertWetMix (dstTrack, n, copy.wet);
        setInsertBypassed (dstTrack, n, copy.bypassed);
    }
}

void AudioEngine::setInsertBypassed (int track, int slot, bool bypassed)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (slot < 0)
        return;

    // The config holds the setting for saving and the node holds it for the render. They are
    // updated separately, so the choice is stored even where the slot has no node.
    if (auto* configs = insertConfigs (track); configs != nullptr && slot < (int) configs->size())
        (*configs)[(size_t) slot].bypassed = bypassed;
    if (auto* channel = effectChannel (track); channel != nullptr && slot < (int) channel->chain.size())
        if (auto& node = channel->chain[(size_t) slot])
            node->bypassed = bypassed;

    rebuildAudioGraphPlan(); // a bypassed insert stops counting towards the chain's latency
    editGeneration.fetch_add (1);
}

void AudioEngine::setInsertWetMix (int track, int slot, float wet)
{
    // Limited before it is stored, so project and node agree: 1.4 becomes 1.0 in both. Unlike a
    // bypass change, a wet change does not rebuild the plan.
    wet = juce::jlimit (0.0f, 1.0f, wet);
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (slot < 0)
        return;

    if (auto* configs = insertConfigs (track); configs != nullptr && slot < (int) configs->size())
        (*configs)[(size_t) slot].wetMix = wet;
    if (auto* channel = effectChannel (track); channel != nullptr && slot < (int) channel->chain.size())
        if (auto& node = channel->chain[(size_t) slot])
            node->wet = wet;

    editGeneration.fetch_add (1);
}

// An empty title means there is no processor to show, and openInsertEditor then opens nothing.
// Slots are counted from 1 for display, so slot 0 of a track named Bass reads Bass FX 1 and then
// the effect's name.
juce::String AudioEngine::insertEditorTitle (int track, int slot) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = effectChannel (track);
    if (slot < 0 || channel == nullptr || slot >= (int) channel->chain.size())
        return {};

    const auto& node = channel->chain[(size_t) slot];
    if (node == nullptr || node->processor == nullptr)
        return {};

    const auto name = node->processor->getName();
    if (track == -1)
        return "Master Insert " + juce::String (slot + 1) + " - " + name;
    return project.tracks[(size_t) track].name + " FX " + juce::String (slot + 1) + " - " + name;
}

void AudioEngine::openInsertEditor (int track, int slot)
{
    if (slot < 0 || pluginHost == nullptr)
        return;

    const auto title = insertEditorTitle (track, slot);
    juce::AudioProcessor* processor = nullptr;
    // Takes the shared lock again, after insertEditorTitle has released its own, and gives it up
    // before the editor opens.
    visitInsert (track, slot, [&] (const InsertNode& node) { processor = node.processor.get(); });
    if (processor != nullptr && title.isNotEmpty())
        pluginHost->openPluginEditor (processor, title);
}

// Counts nodes, including those without a processor that stand in for effects that could not be
// created. A track that does not exist gives -1, which differs from 0 for an empty chain.
int AudioEngine::getInsertCount (int track) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = effectChannel (track);
    return channel != nullptr ? (int) channel->chain.size() : -1;
}

// The callback runs under the shared lock, so it must not call a method that takes the exclusive
// lock, such as setInsertBypassed, and should not keep the reference afterwards. Returns false
// without calling it when there is no node.
bool AudioEngine::visitInsert (int track, int slot, const std::function<void (const InsertNode&)>& fn) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = effectChannel (track);
    if (slot < 0 || channel == nullptr || slot >= (int) channel->chain.size() || channel->chain[(size_t) slot] == nullptr)
        return false;

    fn (*channel->chain[(size_t) slot]);
    return true;
}

// --- global effect slots ---------------------------------------------------------
void AudioEngine::publishGlobalFxSlotChain (int slot)
{
    // Builds a new chain of one node, or an empty one when the slot has none. Expects the
    // exclusive lock to be held.
    auto& runtime = globalSlots[(size_t) slot];
    auto published = std::make_shared<InsertChain>();
    if (runtime.node != nullptr)
        published->push_back (runtime.node);
    // The raw pointer is switched to the new chain before the old owner is retired, so it does not
    // point at a retired chain. It is also read before published is moved from.
    runtime.publishedChain = published.get();
    projectLock.retire (std::exchange (runtime.publishedChainOwner, std::move (published)));
}

// Clears the runtime of the slots and leaves project.globalFx alone. The published pointer becomes
// null here, whereas clearGlobalFxSlot publishes an empty chain, so a reader has to cope with
// both.
void AudioEngine::resetGlobalFxRuntime()
{
    for (auto& slot : globalSlots)
    {
        slot.publishedChain = nullptr;
        if (slot.node != nullptr)
            closeEffectEditor (slot.node->processor.get());
        slot.node.reset();
        projectLock.retire (std::move (slot.publishedChainOwner));
        slot.tailSamplesLeft = 0;
        slot.fedThisBlock = false;
        slot.returnLevel = 1.0f;
    }
}

bool AudioEngine::setGlobalFxSlot (int slot, const juce::String& effectId, juce::String& error)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return false;

    // The slot number is checked before this, so a bad one does not cost the creation of a
    // processor.
    auto node = createEffectNode (effectId, error);
    if (node == nullptr)
        return false;
    installGlobalFxNode (slot, std::move (node), effectId);
    return true;
}

// Swaps the slot's node and resets its config and return level to defaults. A caller with stored
// settings has to apply them afterwards, as restoreStoredEffects does.
void AudioEngine::installGlobalFxNode (int slot, std::shared_ptr<InsertNode> node, const juce::String& effectId)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots || node == nullptr || node->processor == nullptr)
        return;
    const auto name = node->processor->getName();

    std::shared_ptr<InsertNode> previous;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        node->id = project.takeNextId();
        auto& runtime = globalSlots[(size_t) slot];
        previous = std::move (runtime.node);
        runtime.node = node;
        // The remaining tail was counted for the previous effect and does not apply to the new
        // one.
        runtime.tailSamplesLeft = 0;
        runtime.returnLevel = 1.0f;
        publishGlobalFxSlotChain (slot);

        // A project may hold fewer entries than there are slots, even none, so the list is grown
        // before it is indexed.
        if ((int) project.globalFx.size() < kNumGlobalFxSlots)
            project.globalFx.resize ((size_t) kNumGlobalFxSlots);
        auto& config = project.globalFx[(size_t) slot];
        config = InsertSlotConfig {};
        config.id = node->id;
        config.pluginId = effectId;
        config.pluginName = name;
        editGeneration.fetch_add (1);
    }

    if (previous != nullptr)
        closeEffectEditor (previous->processor.get());
    previous.reset();
}

void AudioEngine::clearGlobalFxSlot (int slot)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;

    std::shared_ptr<InsertNode> removed;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        auto& runtime = globalSlots[(size_t) slot];
        // The move leaves the slot's node null, which is why the publish that follows yields an
        // empty chain.
        removed = std::move (runtime.node);
        publishGlobalFxSlotChain (slot);
        runtime.tailSamplesLeft = 0;
        if (slot < (int) project.globalFx.size())
            project.globalFx[(size_t) slot] = InsertSlotConfig {};
        editGeneration.fetch_add (1);
    }

    if (removed != nullptr)
        closeEffectEditor (removed->processor.get());
    removed.reset();
}

void AudioEngine::setGlobalFxBypassed (int slot, bool bypassed)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;

    const ProjectLock::ExclusiveGuard guard (projectLock);
    // The config changes even when the slot has no node, so the setting is kept for an effect that
    // could not be created.
    if (slot < (int) project.globalFx.size())
        project.globalFx[(size_t) slot].bypassed = bypassed;
    if (auto& node = globalSlots[(size_t) slot].node)
        node->bypassed = bypassed;
    editGeneration.fetch_add (1);
}

void AudioEngine::setGlobalFxReturnLevel (int slot, float level)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;

    // Values above 1 are allowed up to 2, so a request for 3 is stored as 2. The level belongs to
    // the slot and not to the node, so it can be set while the slot is empty.
    level = juce::jlimit (0.0f, 2.0f, level);
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (slot < (int) project.globalFx.size())
        project.globalFx[(size_t) slot].level = level;
    globalSlots[(size_t) slot].returnLevel = level;
    editGeneration.fetch_add (1);
}

juce::String AudioEngine::globalFxEditorTitle (int slot) const
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return {};

    const ProjectLock::SharedGuard guard (projectLock);
    const auto& node = globalSlots[(size_t) slot].node;
    if (node == nullptr || node->processor == nullptr)
        return {};
    // Slots are shown as hexadecimal digits counted from 0, so index 10 would read A; insert
    // titles count from 1 in decimal.
    return "Global FX " + juce::String::toHexString (slot).toUpperCase() + " - " + node->processor->getName();
}

void AudioEngine::openGlobalFxEditor (int slot)
{
    if (pluginHost == nullptr)
        return;

    // An out-of-range slot needs no check here: the title comes back empty and the visit does not
    // call its function.
    const auto title = globalFxEditorTitle (slot);
    juce::AudioProcessor* processor = nullptr;
    visitGlobalFxSlot (slot, [&] (const GlobalFxSlotRuntime& runtime) {
        if (runtime.node != nullptr)
            processor = runtime.node->processor.get();
    });
    if (processor != nullptr && title.isNotEmpty())
        pluginHost->openPluginEditor (processor, title);
}

// An empty slot is visited too and returns true, so the callback has to check the node. It runs
// under the shared lock and must not call the setters, which need the exclusive one.
bool AudioEngine::visitGlobalFxSlot (int slot, const std::function<void (const GlobalFxSlotRuntime&)>& fn) const
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return false;

    const ProjectLock::SharedGuard guard (projectLock);
    fn (globalSlots[(size_t) slot]);
    return true;
}

// --- meters and scopes -----------------------------------------------------------
// A song with fewer tracks than the last one leaves the extra runtimes in
// place, holding that song's last levels; only the song's own tracks count.
MeterLevels AudioEngine::getTrackMeterLevels (int track) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    // Track -1 gives default levels here, although effectChannel would return the master channel
    // for it; the master's peak hold is kept in masterMeter.
    if (const auto* channel = track >= 0 ? effectChannel (track) : nullptr)
        return channel->meter;
    return {};
}

void AudioEngine::resetPeakHold (int track)
{
    if (track == -1)
    {
        masterMeter.resetClipPeak();
        return;
    }

    // The lock keeps the track list and its runtimes in place while the channel is looked up and
    // its meter reset.
    const ProjectLock::SharedGuard guard (projectLock);
    if (auto* channel = track >= 0 ? effectChannel (track) : nullptr)
        channel->meter.resetClipPeak();
}

// Accepts from 1 up to ScopeRing::kSize samples, the most a ring can supply. A null destination, a
// count outside that range or an unknown track returns false with nothing written to dst.
bool AudioEngine::readTrackScope (int track, float* dst, int count) const
{
    if (dst == nullptr || count < 1 || count > ScopeRing::kSize)
        return false;

    if (track == -1)
        return copyLatestScopeSamples (masterScope, dst, count);

    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = track >= 0 ? effectChannel (track) : nullptr;
    return channel != nullptr && copyLatestScopeSamples (channel->scope, dst, count);
}
} // namespace velmora
