/*
 * Runs the song engine: it owns the live song with its runtime state, changes both together under
 * `projectLock`, and renders audio from them in the device callback. Edits take the lock
 * exclusively, alter `project` (or swap in a tried copy) and then rebuild whatever the render
 * reads beside it, so a block sees one consistent song. The render takes the lock shared for a
 * bounded wait and otherwise leaves its block silent. Within a block, control runs from stop and
 * locate requests through live notes and sequenced events to instruments, hosted plug-ins and
 * clips, and then through the track mix to the master. Other threads reach the render through
 * atomic request flags and the live-note queue. `prepare` must have sized the buffers before a
 * block can sound.
 */
#include "engine/AudioEngine.h"

#include "document/ProjectSerializer.h"
#include "engine/MasterBus.h"
#include "document/DemoProject.h"
#include "instruments/ProcessorPluginInstance.h"

#include <cmath>
#include <optional>
#include <utility>

namespace velmora
{
namespace
{
    // Sizes the array of channel pointers the device callback keeps on its stack, so a block needs
    // no allocation for it. Outputs beyond this number are cleared instead of rendered.
    constexpr int kMaxRenderOutputs = 8;
    constexpr int kMaxCaptureInputs = 32;

    // A floor for rates that get divided by or handed to the instruments: a device reporting 0
    // counts as 8000 Hz, so block durations stay finite.
    double atLeast8k (double rate) noexcept { return juce::jmax (rate, 8000.0); }

    // Constant-power pan: -1 hard left, +1 hard right, unity in the middle.
    std::pair<float, float> panGains (float pan, float gain) noexcept
    {
        // Maps -1..+1 to a quarter circle. With a gain of 1, the centre gives an angle of pi/4 and
        // cos * sqrt2 = 1 on both sides; hard left gives angle 0, so the left side gets about
        // 1.414 and the right side 0.
        const auto angle = (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        return { std::cos (angle) * gain * juce::MathConstants<float>::sqrt2,
                 std::sin (angle) * gain * juce::MathConstants<float>::sqrt2 };
    }

    // The lowest setting is -60 dB, a gain of 0.001 and not silence, so muting a track passes a
    // plain 0 instead of going through here. The top, +12 dB, is a gain of about 3.98.
    float dbToGainClamped (float db) noexcept
    {
        return std::pow (10.0f, juce::jlimit (-60.0f, 12.0f, db) / 20.0f);
    }

    // Releases a shared lock that was won by a timed try, where the usual guard, which does the
    // locking itself, does not fit. Create it only after the try succeeded; it then covers every
    // return path of the block.
    struct SharedUnlock
    {
        ProjectLock& lock;
        ~SharedUnlock() { lock.unlockShared(); }
    };
} // namespace

// ---------------------------------------------------------------------------
EngineHooks& EngineHooks::instance()
{
    static EngineHooks hooks;
    return hooks;
}

// The hooks capture the engine's `this`, so they have to be emptied before that engine goes; a
// caller that tests a hook before using it then finds nothing to call.
void EngineHooks::reset()
{
    engine = nullptr;
    tempo = nullptr;
    instrumentIndexOf = nullptr;
    addPattern = nullptr;
    patternAdded = nullptr;
}

// ---------------------------------------------------------------------------
AudioEngine::AudioEngine (Role engineRole, FirstSong firstSong)
    : role (engineRole),
      pluginHost (engineRole == Role::main ? std::make_unique<PluginHost>() : nullptr)
{
    // An offline engine gets no MIDI ports, no plug-in host and no hooks, so it can live beside
    // the main one without taking over its devices or its place in `EngineHooks`.
    if (role == Role::main)
        midiPorts = MidiPortSystem::createForDevices (deviceManager);
    // Room for the events of a block. The render clears this vector without giving up its
    // capacity, so up to 4096 events need no allocation on the audio thread.
    blockEvents.reserve (4096);
    // Comes before the first song is loaded, so the runtimes that load creates already have a
    // valid rate. These values hold until a device reports its own in `audioDeviceAboutToStart`.
    prepare (44100.0, 512);
    loadProject (firstSong == FirstSong::demo ? createDemoProject() : Project {});

    if (role == Role::main)
    {
        midiMapper.reloadProfiles();
        auto& hooks = EngineHooks::instance();
        hooks.engine = this;
        hooks.tempo = [this] { return publishedTempo.load(); };
        // Plug-ins sit inside a wrapper, so the processor asked for is compared with the one
        // inside it. Gives -1 when no instrument of the song runs that processor.
        hooks.instrumentIndexOf = [this] (const juce::AudioProcessor* processor) {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            for (int i = 0; i < (int) instrumentRuntimes.size(); ++i)
                if (auto* wrapper = dynamic_cast<ProcessorPluginInstance*> (instrumentRuntimes[(size_t) i]->plugin.get()))
                    if (&wrapper->getInnerProcessor() == processor)
                        return i;
            return -1;
        };
        // A pattern the save could not hold is refused as every view's is (EditRefused).
        hooks.addPattern = [this] (const Pattern& pattern) {
            // Stays -1 when the song hands back no new pattern, which is how the caller learns
            // that nothing was added.
            int id = -1;
            mutateProjectChecked ([&] (Project& p) {
                if (auto* added = p.addPattern (pattern.name, pattern.beats, pattern.stepsPerBeat, pattern.noteColumns, 0))
                {
                    added->rows = pattern.rows;
                    id = added->id;
                }
            });
            return id;
        };
    }
}

// Takes things down from the outside in: first whatever can call into the engine (hooks, audio
// callback, recording, MIDI), then the device, then the editors, and last the processors and the
// plan. Freeing the runtimes earlier would pull them from under a callback that is still running.
AudioEngine::~AudioEngine()
{
    // An offline engine also ends up here, and it must not clear the hooks that the main engine
    // registered.
    if (EngineHooks::instance().engine == this)
        EngineHooks::instance().reset();

    launchpad.closeOutputs();

    // No device callback may run once the state behind it starts to go.
    deviceManager.removeAudioCallback (this);
    shutdownRecording();
    // Nor any MIDI callback; then the outputs go.
    closeMidiPorts();
    deviceManager.closeAudioDevice();

    if (pluginHost != nullptr)
        pluginHost->closeAllPluginEditors();

    // Plug-ins are detached from the play head before they are destroyed, so none still points to
    // it while its own teardown runs.
    const ProjectLock::ExclusiveGuard guard (projectLock);
    for (auto& runtime : instrumentRuntimes)
        if (runtime->plugin != nullptr)
            runtime->plugin->setPlayHead (nullptr);
    instrumentRuntimes.clear();
    for (auto& channel : channelRuntimes)
        channel->clearChain();
    channelRuntimes.clear();
    masterChannel.clearChain();
    resetGlobalFxRuntime();
    // The raw pointer the render reads is cleared before the object it points to is freed.
    plan = nullptr;
    planOwner.reset();
}

// --- the song ---------------------------------------------------------------
void AudioEngine::readProject (const std::function<void (const Project&)>& fn) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    fn (project);
}

// Edits the live song in place and brings the runtime in line before the lock is let go. `fn` runs
// once, inside the writer section, so the render is kept out for as long as it takes. Running out
// of ids is passed on to the caller after the song and its runtime agree again.
void AudioEngine::mutateProject (const std::function<void (Project&)>& fn)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    // Only a song near the end of its ids can run out halfway through an
    // edit; it keeps a copy to go back to, so a refused edit changes nothing.
    std::optional<Project> before;
    if (project.idsLeft() < kIdsKeptForUndoingAnEdit)
        before = project;
    try
    {
        fn (project);
    }
    catch (const IdsExhausted&)
    {
        // The copy goes back without a commit: runtime, plan and generation were not touched since
        // it was taken, so they still match it.
        if (before)
            project = std::move (*before);
        else
            commitProjectChange(); // what was done stays, with its runtime state
        throw;
    }
    commitProjectChange();
}

// Like `mutateProject`, but the edit is tried on a copy first and the live song is replaced only
// when the result can be saved. A refusal leaves by exception before the swap, so song and runtime
// stay as they were. `fn` may run up to five times, each time on a fresh copy, so whatever it does
// outside the song it is given must bear repeating.
void AudioEngine::mutateProjectChecked (const std::function<void (Project&)>& fn)
{
    // Leaves by exception when the edit fails or the result cannot be saved, so the code after a
    // call to it may take the trial as good.
    const auto tryOn = [&fn] (Project& trial) {
        fn (trial);
        ProjectSerializer::requireSaveable (trial);
    };

    // Edits come from the message thread, so the song rarely moves while the
    // copy is tried; when it has, the copy is tried again. The song it
    // replaces is freed after the lock.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // Read before the copy is made. A change that slips in between the two then shows up as a
        // newer generation and costs one more try; read afterwards, the same change would go
        // unnoticed and be overwritten.
        const auto generation = editGeneration.load();
        auto trial = copyProject();
        tryOn (trial);

        // Declared after `trial`, so it is destroyed first: the lock is already open when the old
        // song, which sits in `trial` after the swap, is freed.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (editGeneration.load() != generation)
            continue;
        std::swap (project, trial);
        commitProjectChange();
        return;
    }

    // After four lost races the whole try runs inside the writer section, where nothing can outrun
    // it. That holds up the render for longer, so it is the last resort. `replaced` lives outside
    // the block to carry the old song past the end of the lock.
    Project replaced;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        auto trial = project;
        tryOn (trial);
        std::swap (project, trial);
        replaced = std::move (trial);
        commitProjectChange();
    }
}

// Asks whether the song could still be saved with something added, before the costly work of
// making that thing. Only a copy is changed; a refusal arrives as an exception and a normal return
// means there is room. The answer holds for the song at this moment, so the real edit still has to
// be made in its own section.
void AudioEngine::requireRoomFor (const std::function<void (Project&)>& standIn) const
{
    auto trial = copyProject();
    standIn (trial);
    ProjectSerializer::requireSaveable (trial);
}

namespace
{
InsertSlotConfig effectStandIn (Project& song, const juce::String& effectId)
{
    InsertSlotConfig config;
    config.id = song.takeNextId();
    config.pluginId = effectId;
    config.pluginName = effectId;
    return config;
}
} // namespace

// Track -1 means the master chain. A slot inside the chain is tried as a replacement and one
// outside it as an addition at the end. A track that does not exist adds nothing, so only the song
// as it stands is checked.
void AudioEngine::requireRoomForInsert (int track, int slot, const juce::String& effectId) const
{
    requireRoomFor ([&] (Project& song) {
        if (track < -1 || track >= (int) song.tracks.size())
            return;
        auto& inserts = track == -1 ? song.masterInserts : song.tracks[(size_t) track].inserts;
        if (slot >= 0 && slot < (int) inserts.size())
            inserts[(size_t) slot] = effectStandIn (song, effectId);
        else
            inserts.push_back (effectStandIn (song, effectId));
    });
}

void AudioEngine::requireRoomForGlobalFx (int slot, const juce::String& effectId) const
{
    requireRoomFor ([&] (Project& song) {
        if (slot < 0 || slot >= kNumGlobalFxSlots)
            return;
        // A song may hold fewer entries than there are slots. The list is grown to reach the slot
        // and never shortened, so longer stored lists keep their entries.
        song.globalFx.resize (juce::jmax (song.globalFx.size(), (size_t) kNumGlobalFxSlots));
        song.globalFx[(size_t) slot] = effectStandIn (song, effectId);
    });
}

void AudioEngine::requireRoomForInstrument (Instrument standIn) const
{
    // Moving out of the captured instrument works because `requireRoomFor` calls its function
    // exactly once; `mutateProjectChecked`, which may repeat it, would find it emptied.
    requireRoomFor ([&] (Project& song) { song.addInstrument (std::move (standIn)); });
}

Project AudioEngine::copyProject() const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return project;
}

// A copy of the song with the current state of its plug-ins and effects written into it. That
// state lives in the processors and not in `project`, so a plain `copyProject` would carry what
// was stored last. Slots without a live processor keep their stored state, so an effect that is
// not running is not lost from the copy.
Project AudioEngine::captureProjectSnapshot()
{
    const ProjectLock::SharedGuard guard (projectLock);
    auto copy = project;

    const auto encodeState = [] (juce::AudioProcessor& processor) {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state.toBase64Encoding();
    };

    // The runtime lists can be longer than the song's, because removing a track does not shrink
    // them. Every pairing of song and runtime therefore stops at the shorter one.
    const auto instruments = juce::jmin (copy.instruments.size(), instrumentRuntimes.size());
    for (size_t i = 0; i < instruments; ++i)
        if (copy.instruments[i].kind == InstrumentKind::VST3 && instrumentRuntimes[i]->plugin != nullptr)
            copy.instruments[i].pluginStateBase64 = encodeState (*instrumentRuntimes[i]->plugin);

    const auto captureChain = [&] (std::vector<InsertSlotConfig>& configs, const InsertChain& chain) {
        for (size_t k = 0; k < juce::jmin (configs.size(), chain.size()); ++k)
            if (chain[k] != nullptr && chain[k]->processor != nullptr)
                configs[k].stateBase64 = encodeState (*chain[k]->processor);
    };

    for (size_t t = 0; t < juce::jmin (copy.tracks.size(), channelRuntimes.size()); ++t)
        captureChain (copy.tracks[t].inserts, channelRuntimes[t]->chain);
    captureChain (copy.masterInserts, masterChannel.chain);
    captureGlobalFxStates (copy);

    return copy;
}

// Brings everything derived from `project` in line with it; call it with the exclusive lock held,
// after each change to the song. The runtimes grow first because the plan collects pointers to
// their chains. The generation moves last, still under the lock, and is what
// `mutateProjectChecked` compares to notice that the song changed.
void AudioEngine::commitProjectChange()
{
    ensureTrackRuntime ((int) project.tracks.size());
    ensureInstrumentRuntime ((int) project.instruments.size());
    // An edit may have made an instrument a sampler; it plays the factory
    // kit until its own slots arrive.
    for (size_t i = 0; i < juce::jmin (project.instruments.size(), instrumentRuntimes.size()); ++i)
        if (project.instruments[i].kind == InstrumentKind::Sampler)
            instrumentRuntimes[i]->sampler.ensureFactoryKit();
    rebuildAudioGraphPlan();
    refreshAutomationCache();
    ensureClipPlayers();
    tempoBpm = project.bpm;
    publishedTempo.exchange (project.bpm);
    editGeneration.fetch_add (1);
}

// Only ever adds. Runtimes of removed tracks stay behind and are passed over by the render, which
// counts no further than the song's tracks. Each one is allocated on its own, so the chain
// addresses held by the plan survive the growth of the vector.
void AudioEngine::ensureTrackRuntime (int count)
{
    while ((int) channelRuntimes.size() < count)
    {
        auto channel = std::make_unique<ChannelRuntime>();
        channel->sampleRate = atLeast8k (sampleRate.load());
        channel->eq.prepare (channel->sampleRate);
        channelRuntimes.push_back (std::move (channel));
    }
}

// Adds runtimes until there are `count`, each from the spare if one is waiting. `withFactoryKits`
// is false during a load, where building kits would only be thrown away by the rebuild that
// follows.
void AudioEngine::ensureInstrumentRuntime (int count, bool withFactoryKits)
{
    while ((int) instrumentRuntimes.size() < count)
    {
        auto runtime = takeSpareRuntime();
        const auto index = instrumentRuntimes.size();
        if (withFactoryKits && index < project.instruments.size()
            && project.instruments[index].kind == InstrumentKind::Sampler)
            runtime->sampler.ensureFactoryKit();
        runtime->synth.setSampleRate (atLeast8k (sampleRate.load()));
        runtime->sampler.setSampleRate (atLeast8k (sampleRate.load()));
        runtime->soundFont.setSampleRate (atLeast8k (sampleRate.load()));
        // Both MIDI buffers get 4096 bytes up front, so ordinary blocks can add their events
        // without allocating on the audio thread.
        runtime->blockMidi.ensureSize (4096);
        runtime->pendingMidi.ensureSize (4096);
        instrumentRuntimes.push_back (std::move (runtime));
    }
}

// A runtime is too much to build inside a writer section, and so is the
// factory kit of a sampler, so pool edits build one beforehand (with the kit
// when the instrument they add is a sampler) and the section only takes it.
void AudioEngine::reserveSpareRuntime (bool withFactoryKit)
{
    {
        const std::lock_guard<std::mutex> guard (spareRuntimeLock);
        if (! spareRuntimes.empty())
        {
            if (withFactoryKit)
                spareRuntimes.back()->sampler.ensureFactoryKit();
            return;
        }
    }
    // Built before the mutex is taken, because `takeSpareRuntime` wants the same mutex while an
    // edit holds the render out.
    auto runtime = std::make_unique<InstrumentRuntime>();
    if (withFactoryKit)
        runtime->sampler.ensureFactoryKit();
    const std::lock_guard<std::mutex> guard (spareRuntimeLock);
    spareRuntimes.push_back (std::move (runtime));
}

// Falls back to building a runtime on the spot. Reserving one beforehand therefore shortens the
// writer section but is not needed for a correct result.
std::unique_ptr<InstrumentRuntime> AudioEngine::takeSpareRuntime()
{
    {
        const std::lock_guard<std::mutex> guard (spareRuntimeLock);
        if (! spareRuntimes.empty())
        {
            auto runtime = std::move (spareRuntimes.back());
            spareRuntimes.pop_back();
            return runtime;
        }
    }
    return std::make_unique<InstrumentRuntime>();
}

// Needs the exclusive lock, since the render follows `plan` without further checks. The new plan
// is in place before the old one is handed to the lock to retire, so `plan` never points to one
// that has been given away.
void AudioEngine::rebuildAudioGraphPlan()
{
    PlanChains chains;
    for (auto& channel : channelRuntimes)
        chains.tracks.push_back (&channel->chain);
    chains.master = &masterChannel.chain;

    auto next = buildAudioGraphPlan (project, chains);
    plan = next.get();
    projectLock.retire (std::exchange (planOwner, std::move (next)));
}

// Replaces the song in two steps. Under the lock the new song goes in with fresh instrument
// runtimes, emptied effect chains and the position at zero, which is enough for the render to play
// it; after the lock its plug-ins and effects are brought back. Plug-in editors are closed first,
// because the processors they show are about to go.
void AudioEngine::loadProject (Project p)
{
    if (pluginHost != nullptr)
        pluginHost->closeAllPluginEditors();

    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        project = std::move (p);

        // The song keeps at least one instrument, so the selected instrument 0 refers to
        // something.
        if (project.instruments.empty())
        {
            Instrument polySaw;
            polySaw.name = "Poly Saw";
            polySaw.kind = InstrumentKind::Synth;
            polySaw.synthPreset = 1;
            project.instruments.push_back (polySaw);
        }

        ensureTrackRuntime ((int) project.tracks.size());
        ensureClipPlayers();
        // Instruments are rebuilt from nothing while the channel runtimes are kept and reset
        // further down. No voice or held note of the old song can carry over.
        instrumentRuntimes.clear();
        // Each sampler is built whole from its record right after the load.
        ensureInstrumentRuntime ((int) project.instruments.size(), false);

        // Until a note says otherwise, each instrument plays into the track of its own number, and
        // the surplus share the last one. With three tracks, instruments 0 to 4 start on tracks 0,
        // 1, 2, 2, 2; with no tracks the value is 0.
        const auto lastTrack = juce::jmax ((int) project.tracks.size() - 1, 0);
        for (size_t j = 0; j < project.instruments.size(); ++j)
        {
            instrumentRuntimes[j]->synth.setPreset (BuiltinSynth::clampPreset (project.instruments[j].synthPreset));
            instrumentRuntimes[j]->assignedTrack = juce::jmin ((int) j, lastTrack);
        }

        for (size_t t = 0; t < channelRuntimes.size(); ++t)
        {
            auto& channel = *channelRuntimes[t];
            if (t < project.tracks.size())
                channel.updateEq (project.tracks[t].eq, true);
            channel.meter.resetClipPeak();
            channel.resetOverrides();
            channel.clearDelayLines();
            // Makes the next block start at the new song's gain at once instead of gliding there
            // from the level of the old one.
            channel.gainRampValid = false;
            clearInsertChain (channel);
        }

        masterMeter.resetClipPeak();
        clearInsertChain (masterChannel);
        resetGlobalFxRuntime();
        // Follows the clearing of the chains, so the plan is not built from effects of the song
        // that just left.
        rebuildAudioGraphPlan();
        masterChannel.updateEq (project.masterEq, true);
        project.ensureLiveScenes (kDefaultLiveSceneCount);

        // The old song's scenes and slots mean nothing in the new one.
        sequencer->resetAll();
        resetFrozenVoices(); // --- frozen patterns ---
        refreshAutomationCache();
        renderPositionBeats = 0.0;
        publishedPositionBeats = 0.0;
        publishedPositionTicks = juce::Time::getHighResolutionTicks();
        tempoBpm = project.bpm;
        publishedTempo.exchange (project.bpm);
        selectedInstrument = 0;
        // Counted under the lock, so an edit being tried on a copy of the old song sees that its
        // copy is stale and cannot put the old song back.
        editGeneration.fetch_add (1);
    }

    rebuildRuntimeAfterLoad();
    // The rebuild outside the lock counts as a change too. It has to be counted before
    // `markSongSaved` below takes the number, or the fresh song would look edited.
    editGeneration.fetch_add (1);

    // Freeze files the previous song made here and never saved go with it.
    releaseUnusedFreezeFiles (freezeFilesWrittenHere());
    // A song just loaded has nothing to lose.
    markSongSaved();
}

// Notes where the edit counter and the counter of parameters touched by the user stand. Both are
// needed, since moving a plug-in's control need not change `project`.
void AudioEngine::markSongSaved() noexcept
{
    savedGeneration.store (editGeneration.load());
    savedParameterTouches.store (userParameterTouches.load());
}

// Runs without the lock held: plug-ins and effects are made outside it and
// installed in short exclusive sections, so the new song plays while its
// instruments and effects come back one by one.
void AudioEngine::rebuildRuntimeAfterLoad()
{
    rebuildInstrumentsFromProject(); // --- instruments ---
    restoreStoredEffects();
    clipsProjectLoaded();
}

// --- device -----------------------------------------------------------------
void AudioEngine::sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
    {
        buffer.setSize (channels, samples);
        buffer.clear();
    }
}

// Sets rate and buffer sizes for everything that sounds. It holds the exclusive lock, so no block
// runs while buffers are resized and processors prepared. It also clears the tracks' delay lines,
// since their contents belong to the old rate.
void AudioEngine::prepare (double requestedRate, int requestedBlockSize)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);

    sampleRate.exchange (atLeast8k (requestedRate));
    blockSize.exchange (juce::jmax (requestedBlockSize, 32));
    // The longest piece rendered in one go: twice the device's block, but at least 2048. A device
    // block of 512 gives 2048 and one of 4096 gives 8192. The callback cuts longer blocks into
    // pieces of this size, which is what lets the render use its buffers without resizing them.
    maxBlockSize.exchange (juce::jmax (2 * requestedBlockSize, 2048));
    masterGainPrevious = 1.0f;

    const auto samples = maxBlockSize.load();
    for (auto& bus : trackBuffers)
        sizeBuffer (bus, 2, samples);
    sizeBuffer (instrumentScratch, 2, samples);

    masterChannel.sampleRate = sampleRate.load();
    masterChannel.eq.prepare (sampleRate.load());

    for (auto& runtime : instrumentRuntimes)
    {
        runtime->synth.setSampleRate (sampleRate.load());
        runtime->sampler.setSampleRate (sampleRate.load());
        runtime->soundFont.setSampleRate (sampleRate.load());
        if (runtime->plugin != nullptr)
            runtime->plugin->prepareToPlay (requestedRate, requestedBlockSize);
    }

    const auto prepareChain = [&] (InsertChain& chain) {
        for (auto& node : chain)
            if (node != nullptr && node->processor != nullptr)
                node->processor->prepareToPlay (requestedRate, samples);
    };

    for (auto& channel : channelRuntimes)
    {
        channel->sampleRate = sampleRate.load();
        channel->eq.prepare (sampleRate.load());
        channel->clearDelayLines();
        prepareChain (channel->chain);
    }
    prepareChain (masterChannel.chain);
    prepareEffects (requestedRate, samples);

    // Comes after the chains are prepared: a processor may report another latency once it knows
    // its rate, and the plan holds the delays that make up for it.
    rebuildAudioGraphPlan();
    prepareClips();
}

// Puts together one sentence for the user with a reason for each kind of device. On a system with
// neither, for example: "No audio device could be opened: no ALSA sound card was found, and no
// JACK server is running."
juce::String describeMissingAudioDevice (juce::AudioDeviceManager& manager)
{
    juce::StringArray reasons;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        // JUCE requires a scan before a type can be asked for its device names.
        type->scanForDevices();
        const auto name = type->getTypeName();
        if (type->getDeviceNames (false).isEmpty())
        {
            if (name == "ALSA")
                reasons.add ("no ALSA sound card was found");
            else if (name == "JACK")
                reasons.add ("no JACK server is running");
            else
                reasons.add ("no " + name + " output was found");
        }
        else
        {
            const auto names = type->getDeviceNames (false);
            reasons.add ("the " + name + " output \"" + names[juce::jmax (0, type->getDefaultDeviceIndex (false))]
                         + "\" could not be opened");
        }
    }
    if (reasons.isEmpty())
        return "No audio device could be opened: this system offers no kind of audio output.";
    return "No audio device could be opened: " + reasons.joinIntoString (", and ") + ".";
}

// Opens a device in falling order of wishes: two inputs and outputs, then outputs alone, then
// whatever JUCE settles for. The result is empty on success and a message for the user otherwise.
// Recording and MIDI are started even when there is no sound, so the rest of the program stays
// usable.
juce::String AudioEngine::initialiseAudio()
{
    if (role == Role::offline)
        return "An offline engine has no audio device";

    auto error = deviceManager.initialiseWithDefaultDevices (2, 2);
    if (error.isNotEmpty())
        error = deviceManager.initialiseWithDefaultDevices (0, 2);
    if (error.isNotEmpty())
        error = deviceManager.initialise (0, 2, nullptr, true, {}, nullptr);
    // Finding no device at all is no error to JUCE, but the user needs to know why there is no sound.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = describeMissingAudioDevice (deviceManager);

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto inputCount = device->getInputChannelNames().size();
        if (inputCount > 2)
        {
            // Opens all inputs of an interface with more than two, so each can be picked for
            // recording. If the device refuses, the setup that worked a moment ago goes back in.
            const auto previous = deviceManager.getAudioDeviceSetup();
            auto setup = previous;
            setup.inputChannels.clear();
            setup.inputChannels.setRange (0, inputCount, true);
            setup.useDefaultInputChannels = false;
            if (deviceManager.setAudioDeviceSetup (setup, true).isNotEmpty())
                deviceManager.setAudioDeviceSetup (previous, true);
        }

        const auto offered = device->getAvailableBufferSizes();
        // In order of preference; the first size the device offers wins. A device offering only
        // 256 and 1024 gets 256, and one with none of these keeps its own size.
        for (auto preferred : { 512, 256, 1024, 128 })
        {
            if (offered.contains (preferred))
            {
                auto setup = deviceManager.getAudioDeviceSetup();
                setup.bufferSize = preferred;
                deviceManager.setAudioDeviceSetup (setup, true);
                break;
            }
        }
    }

    startRecordingTimer();
    // The engine joins only after the setup is settled. JUCE then calls `audioDeviceAboutToStart`,
    // which prepares for the final rate and size before the first block arrives.
    deviceManager.addAudioCallback (this);
    updateMidiInputs();
    openDefaultMidiOutput();
    return error;
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
    const auto outputLatency = juce::jmax (0, device->getOutputLatencyInSamples());
    // Input and output latency together, the full way round through the device; the value in
    // seconds below counts the output alone.
    deviceLatencySamples.exchange (outputLatency + juce::jmax (0, device->getInputLatencyInSamples()));
    const auto rate = device->getCurrentSampleRate();
    outputLatencySeconds.exchange (rate > 0.0 ? outputLatency / rate : 0.0);
}

void AudioEngine::audioDeviceStopped()
{
    // Takes effect in the first block after the device runs again, so notes that were sounding at
    // the stop do not hang on into it.
    allNotesOffRequested.exchange (1);
}

// Renders a device block of any length in pieces the prepared buffers can hold. Each piece is
// cleared first, because the mix adds to it and a render that gives up leaves it untouched. The
// input of a piece is captured after its render, with the same start and length.
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                    float* const* outputChannelData,
                                                    int numOutputChannels, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    if (numOutputChannels <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto t0 = juce::Time::getHighResolutionTicks();
    const auto chunk = juce::jmax (maxBlockSize.load(), 32);
    const auto outs = juce::jmin (numOutputChannels, kMaxRenderOutputs);

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto len = juce::jmin (numSamples - start, chunk);
        float* channels[kMaxRenderOutputs] {};
        for (int c = 0; c < outs; ++c)
            channels[c] = outputChannelData[c] + start;

        // Refers to the device's own memory and owns none, so rendering into it writes straight to
        // the output.
        juce::AudioBuffer<float> view (channels, outs, len);
        view.clear();
        renderBlock (view);
        captureInput (inputChannelData, numInputChannels, start, len);
    }

    // Channels the render does not reach still belong to this callback and could hold leftovers,
    // so they are silenced here.
    for (int c = kMaxRenderOutputs; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
    const auto blockDuration = numSamples / atLeast8k (sampleRate.load());
    const auto load = blockDuration > 0.0 ? elapsed / blockDuration : 0.0;
    // A smoothed share of the time available: 1.0 means a block takes as long to compute as to
    // play. From 0, a steady load of 0.5 shows 0.075 after one block and closes in on 0.5 over the
    // next ones.
    cpuLoad.store (0.85 * cpuLoad.load (std::memory_order_relaxed) + 0.15 * load, std::memory_order_relaxed);
}

juce::String AudioEngine::deviceStatusText() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "No Audio Device";

    const auto rate = device->getCurrentSampleRate();
    const auto size = device->getCurrentBufferSizeSamples();
    const auto milliseconds = rate > 0.0 ? size / rate * 1000.0 : 0.0;
    // Reads, for example, "ALSA | 44.1 kHz | 512 smp (11.6 ms)".
    return device->getTypeName() + " | " + juce::String (rate / 1000.0, 1) + " kHz | " + juce::String (size)
           + " smp (" + juce::String (milliseconds, 1) + " ms)";
}

// Offers every input by itself and then the neighbouring pairs, each with its zero-based first
// channel. Three inputs give three mono entries and the one pair 1+2; the odd input at the end has
// no partner. Empty without a device.
std::vector<AudioInputOption> AudioEngine::audioInputOptions() const
{
    std::vector<AudioInputOption> options;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return options;

    const auto names = device->getInputChannelNames();
    for (int i = 0; i < names.size(); ++i)
        options.push_back ({ "Input " + juce::String (i + 1) + " (mono)  " + names[i], i, false });
    for (int i = 0; i + 1 < names.size(); i += 2)
        options.push_back ({ "Inputs " + juce::String (i + 1) + "+" + juce::String (i + 2) + " (stereo)", i, true });
    return options;
}

// --- requests and live notes -------------------------------------------------
void AudioEngine::requestAllNotesOff (bool resetProcessors) noexcept
{
    // Raised before the main flag. The render looks at this one only after it has taken the other,
    // so in the opposite order a block could take the stop and miss the reset.
    if (resetProcessors)
        resetProcessorsRequested.exchange (1);
    allNotesOffRequested.exchange (1);
}

void AudioEngine::requestLocate (double beats) noexcept
{
    // The target is stored before the flag goes up, so the block that sees the flag finds the new
    // position.
    locateTargetBeats = beats;
    locateRequested.exchange (1);
}

// Queues a note for the next rendered block and does not touch the instruments itself, so it can
// be called outside the audio thread. A negative instrument is replaced by the selected one now
// and not when the note is rendered. `voiceTag` later becomes the voice column, so the matching
// `noteOff` has to pass the same one.
void AudioEngine::noteOn (int track, int note, int instrument, float velocity, int voiceTag, int flags)
{
    LiveNoteEvent event;
    event.kind = 1;
    event.track = track;
    event.note = note;
    event.instrument = instrument < 0 ? selectedInstrument.load() : instrument;
    event.velocity = velocity;
    event.voiceTag = voiceTag;
    event.flags = (uint8_t) (flags != 0 ? 1 : 0);
    liveNotes.push (event);
}

void AudioEngine::noteOff (int track, int note, int instrument, int voiceTag)
{
    LiveNoteEvent event;
    event.kind = 0;
    event.track = track;
    event.note = note;
    event.instrument = instrument < 0 ? selectedInstrument.load() : instrument;
    event.velocity = 0.0f;
    event.voiceTag = voiceTag;
    liveNotes.push (event);
}

// Appends to `out`, leaving what is already in it, and returns how many notes were added.
int AudioEngine::takeQueuedLiveNotes (std::vector<LiveNoteEvent>& out)
{
    // Only sound while no device pulls the queue: there is one reader.
    jassert (deviceManager.getCurrentAudioDevice() == nullptr);
    const auto before = out.size();
    liveNotes.drain ([&out] (const LiveNoteEvent& event) { out.push_back (event); });
    return (int) (out.size() - before);
}

// The value -1 stands for "no such instrument, plug-in or parameter". It cannot be mistaken for a
// reading, as JUCE parameter values run from 0 to 1.
float AudioEngine::pluginParameterValue (int instrument, int parameter)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return -1.0f;
    auto* plugin = instrumentRuntimes[(size_t) instrument]->plugin.get();
    if (plugin == nullptr)
        return -1.0f;
    const auto& parameters = plugin->getParameters();
    if (parameter < 0 || parameter >= parameters.size() || parameters[parameter] == nullptr)
        return -1.0f;
    return parameters[parameter]->getValue();
}

// Returns the selection that was in force before, so the caller can go back to it. The index is
// held to the song's instruments: with four of them, 9 selects 3. Without any it becomes 0.
int AudioEngine::setSelectedInstrument (int index)
{
    int count = 0;
    readProject ([&] (const Project& p) { count = (int) p.instruments.size(); });
    return selectedInstrument.exchange (juce::jlimit (0, juce::jmax (0, count - 1), index));
}

// --- queries ------------------------------------------------------------------
AudioGraphPlan AudioEngine::copyPlan() const
{
    const ProjectLock::SharedGuard guard (projectLock);
    // Hands out a copy, since the pointer is good only while the lock is held and the next edit
    // retires the plan behind it.
    return plan != nullptr ? *plan : AudioGraphPlan {};
}

int AudioEngine::numChannelRuntimes() const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return (int) channelRuntimes.size();
}

int AudioEngine::numInstrumentRuntimes() const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return (int) instrumentRuntimes.size();
}

// A track number outside the runtimes gives the master's levels, so -1 can be used to ask for
// them.
MeterLevels AudioEngine::trackLevels (int track) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (track >= 0 && track < (int) channelRuntimes.size())
        return channelRuntimes[(size_t) track]->meter;
    return masterMeter;
}

// How many seconds a block may wait for an edit to finish: 35% of its own length, but no more than
// 2 ms. At 44100 Hz, 512 samples last 11.6 ms and get the full 2 ms; at 48000 Hz, 64 samples last
// 1.33 ms and get about 0.47 ms.
double AudioEngine::renderLockWait (int numSamples) const noexcept
{
    return juce::jmin (0.002, 0.35 * numSamples / atLeast8k (sampleRate.load()));
}

// --- render -------------------------------------------------------------------
void AudioEngine::renderBlock (juce::AudioBuffer<float>& out)
{
    const auto n = out.getNumSamples();
    if (n <= 0)
        return;

    // Silence is better than a late block. When the wait runs out, nothing has been consumed yet,
    // so requests, queued notes and pending MIDI are still there for the next block.
    if (! projectLock.tryLockSharedFor (renderLockWait (n)))
    {
        silentChunks.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    const SharedUnlock unlock { projectLock };

    // A piece longer than `prepare` made room for is left silent instead of running past the
    // buffers.
    if (instrumentScratch.getNumSamples() < n)
        return;

    // Taking the smallest count keeps every index valid in the song, the runtimes and the fixed
    // track arrays alike; tracks beyond `kMaxTracks` are not rendered.
    const auto trackCount = juce::jmin ((int) channelRuntimes.size(), (int) project.tracks.size(), kMaxTracks);
    const auto instrumentCount = juce::jmin ((int) instrumentRuntimes.size(), (int) project.instruments.size());

    for (int i = 0; i < (int) instrumentRuntimes.size(); ++i)
    {
        auto& runtime = *instrumentRuntimes[(size_t) i];
        runtime.blockMidi.clear();
        // MIDI left for this block moves over whole (-1 means up to the end) before anything else
        // is added, since the requests and events below write to `blockMidi` too.
        runtime.blockMidi.addEvents (runtime.pendingMidi, 0, -1, 0);
        runtime.pendingMidi.clear();
    }

    // Precedes the live notes, so a key pressed just after a stop is heard instead of being cut
    // off by that stop.
    consumeRequests (instrumentCount);
    blockEvents.clear();
    drainLiveNotes (trackCount, instrumentCount);
    sequenceBlock (n, trackCount, instrumentCount);

    for (int t = 0; t < trackCount; ++t)
        trackBuffers[(size_t) t].clear (0, n);

    // Renders up to each event, then applies it, so a change lands on its exact sample. With 512
    // samples and events at 100 and 300, the ranges are 0-99, 100-299 and 300-511. An event placed
    // before the cursor is applied at the cursor, because audio already rendered cannot be taken
    // back.
    int cursor = 0;
    for (const auto& event : blockEvents)
    {
        const auto offset = juce::jlimit (cursor, n, event.sampleOffset);
        if (offset > cursor)
        {
            renderInstrumentsRange (cursor, offset - cursor, trackCount, instrumentCount);
            cursor = offset;
        }
        dispatchEvent (event, instrumentCount);
    }
    if (cursor < n)
        renderInstrumentsRange (cursor, n - cursor, trackCount, instrumentCount);
    finishFrozenVoices (n, trackCount); // --- frozen patterns ---

    afterInstrumentsBlock (n, trackCount, instrumentCount);
    // Hosted plug-ins run once for the whole block, after the loop has gathered all their MIDI;
    // that MIDI carries its own sample offsets, so they need no splitting.
    renderHostedInstruments (n, trackCount, instrumentCount);
    renderClipsBlock (n, trackCount);
    mixBlock (out, n, trackCount);
    afterMixBlock();
    renderedChunks.fetch_add (1, std::memory_order_relaxed);
}

void AudioEngine::consumeRequests (int instrumentCount)
{
    // The exchange reads and clears the flag in one step, so each request is served once and one
    // raised in the meantime is kept for the next block.
    if (allNotesOffRequested.exchange (0) != 0)
    {
        const auto resetProcessors = resetProcessorsRequested.exchange (0) != 0;

        // MIDI tracks play straight to their devices without keeping track of
        // their notes, so every open output is told to let go of everything.
        const auto allNotesOffOn = [this] (MidiOutputPort* port) {
            if (port != nullptr)
                for (int c = 1; c <= 16; ++c)
                    sendToMidiOutput (port, juce::MidiMessage::allNotesOff (c));
        };
        allNotesOffOn (midiOutput.get());
        for (auto& slot : midiOutputSlots)
            allNotesOffOn (slot.device.load());

        for (int i = 0; i < instrumentCount; ++i)
        {
            auto& runtime = *instrumentRuntimes[(size_t) i];
            runtime.synth.reset();
            runtime.sampler.resetVoices();
            runtime.soundFont.killAllVoices();
            // Hosted plug-ins get note-offs for the notes they still hold, at the start of the
            // block. Resetting them as well is optional, because that would also cut off their
            // tails.
            runtime.heldNotes.flushInto (runtime.blockMidi, 0);
            if (resetProcessors && runtime.plugin != nullptr)
                runtime.plugin->reset();
        }

        // A stop also ends the send effects' tails.
        if (resetProcessors)
            for (auto& slot : globalSlots)
            {
                slot.tailSamplesLeft = 0;
                if (slot.publishedChain != nullptr)
                    for (const auto& node : *slot.publishedChain)
                        if (node != nullptr && node->processor != nullptr)
                            node->processor->reset();
            }
        stopAudition(); // browser previews end with the song's notes
        clipsRequestConsumed (false);
        resetSequencerOnRequest (false);
        resetFrozenVoices(); // --- frozen patterns ---
    }

    if (locateRequested.exchange (0) != 0)
    {
        // Moves the position before the clips and the sequencer are told, and drops the channel
        // overrides, which belong to the place the song was at before.
        renderPositionBeats = locateTargetBeats.load();
        for (auto& channel : channelRuntimes)
            channel->resetOverrides();
        clipsRequestConsumed (true);
        resetSequencerOnRequest (true);
        resetFrozenVoices(); // --- frozen patterns ---
    }
}

void AudioEngine::drainLiveNotes (int trackCount, int instrumentCount)
{
    refreshArpeggiators (instrumentCount);
    liveNotes.drain ([&] (const LiveNoteEvent& live) {
        // Notes that arrive while there is no track or instrument are taken from the queue and
        // dropped; left there, they would all sound at once later. A note taken by an arpeggiator
        // goes no further here.
        if (trackCount <= 0 || instrumentCount <= 0 || routeLiveNoteToArpeggiator (live, trackCount))
            return;

        SequencerEvent event;
        event.kind = live.kind == 1 ? SequencerEvent::NoteOn : SequencerEvent::NoteOff;
        event.sampleOffset = 0;
        // A live note may name a track or voice that does not exist; both are pulled into range,
        // so a tag of 40 plays in column 31. Live notes take effect at the start of the block.
        event.track = juce::jlimit (0, trackCount - 1, live.track);
        event.patternId = -1;
        event.column = juce::jlimit (0, 31, live.voiceTag);
        event.note = live.note;
        event.instrument = live.instrument < 0 ? selectedInstrument.load() : live.instrument;
        event.value = live.velocity;
        dispatchEvent (event, instrumentCount);
    });
}

// Applies one event to whatever it concerns. Events that need no instrument (frozen patterns,
// tempo, stops, send levels, tracks wired to a MIDI device) are settled first and return; the rest
// changes the channel's overrides and then goes to the instrument by its kind. It runs on the
// audio thread with the shared lock held by `renderBlock`.
void AudioEngine::dispatchEvent (const SequencerEvent& event, int instrumentCount)
{
    if (dispatchFrozenEvent (event)) // --- frozen patterns ---
        return;

    if (event.kind == SequencerEvent::Tempo)
    {
        publishedTempo.store (event.value);
        return;
    }

    const auto trackTotal = (int) project.tracks.size();
    if (trackTotal == 0 || instrumentCount <= 0)
        return;

    const auto t = juce::jlimit (0, trackTotal - 1, event.track);

    if (event.kind == SequencerEvent::StopTrack)
    {
        for (int i = 0; i < instrumentCount; ++i)
        {
            auto& runtime = *instrumentRuntimes[(size_t) i];
            runtime.synth.stopTrack (t);
            runtime.sampler.stopTrack (t);
            runtime.soundFont.killVoicesOnTrack (t);
            // A hosted plug-in cannot stop the voices of one track, so it is told to release its
            // held notes when the track it plays into is the one that stops.
            if (runtime.assignedTrack.load() == t)
                runtime.heldNotes.flushInto (runtime.blockMidi, event.sampleOffset);
        }
        auto* port = midiOutput.get();
        midiOutputHeldNotes.flush ([this, port] (const juce::MidiMessage& m) { sendToMidiOutput (port, m); });
        return;
    }

    if (event.kind == SequencerEvent::SendLevel)
    {
        // `value2` carries the slot and `value` the level. The override stays on the channel until
        // a locate or a load resets it.
        const auto slot = juce::roundToInt (event.value2);
        if (slot >= 0 && slot < kNumGlobalFxSlots && t < (int) channelRuntimes.size())
            channelRuntimes[(size_t) t]->sendOverride[(size_t) slot] = juce::jlimit (0.0f, 1.0f, event.value);
        return;
    }

    const auto& track = project.tracks[(size_t) t];
    const auto midiTrack = track.trackType == TrackType::MidiTrack && ! track.isAudio;
    if (midiTrack && track.midiInstrument < 0)
    {
        // Straight to the device the track names, without an instrument.
        if (event.kind != SequencerEvent::NoteOn && event.kind != SequencerEvent::NoteOff)
            return;
        const auto channel = juce::jlimit (1, 16, track.midiChannel);
        const auto note = juce::jlimit (0, 127, event.note);
        sendToMidiOutput (trackMidiOutput (track),
                          event.kind == SequencerEvent::NoteOn
                              ? juce::MidiMessage::noteOn (channel, note, juce::jlimit (0.0f, 1.0f, event.value))
                              : juce::MidiMessage::noteOff (channel, note));
        return;
    }

    // Relies on the order of the enumeration: kinds after `Controller` are not meant for
    // instruments. A new instrument event has to be placed before it to get through.
    if (event.kind > SequencerEvent::Controller)
        return;

    // A MIDI track that names an instrument plays that one, whatever the event says; other tracks
    // follow the event. An index out of range falls on the nearest existing instrument.
    const auto index = juce::jlimit (0, instrumentCount - 1, midiTrack ? track.midiInstrument : event.instrument);
    const auto& instrument = project.instruments[(size_t) index];
    auto& runtime = *instrumentRuntimes[(size_t) index];
    const auto m = juce::jlimit (1, 16, instrument.midiChannel);
    const auto note = juce::jlimit (0, 127, event.note);

    if (event.kind == SequencerEvent::NoteOn)
        runtime.assignedTrack.exchange (t);

    // The tracker's volume, pan and brightness overrides of the channel, for
    // every kind of instrument.
    if (t < (int) channelRuntimes.size())
    {
        auto& channel = *channelRuntimes[(size_t) t];
        if (event.kind == SequencerEvent::Volume)
        {
            // The value and its flag are separate, because 0 is a legal volume and could not also
            // mean "no override".
            channel.volumeScale = juce::jlimit (0.0f, 1.0f, event.value);
            channel.volumeScaleActive = true;
        }
        else if (event.kind == SequencerEvent::Pan)
        {
            // Events count pan from -1 to 1 and the override from 0 to 1, so the centre, 0,
            // becomes 0.5.
            channel.panOverride = juce::jlimit (0.0f, 1.0f, (event.value + 1.0f) * 0.5f);
            channel.panOverrideActive = true;
        }
        else if (event.kind == SequencerEvent::Controller && juce::roundToInt (event.value2) == 74)
        {
            channel.brightnessOverride = juce::jlimit (0.0f, 1.0f, event.value);
            channel.brightnessOverrideActive = true;
        }
    }

    if (instrument.kind == InstrumentKind::Sampler)
        dispatchSamplerEvent (event, instrument, runtime, t);
    else if (instrument.kind == InstrumentKind::Synth)
    {
        auto& synth = runtime.synth;
        switch (event.kind)
        {
            case SequencerEvent::NoteOn:
                // The preset is set before the note so that the new voice starts with the
                // instrument's sound. Voices are found again by track and column, which is why the
                // note-off needs no note number.
                synth.setPreset (instrument.synthPreset);
                synth.noteOn (t, event.column, (float) event.note, event.value, event.glide != 0);
                break;
            case SequencerEvent::NoteOff: synth.noteOff (t, event.column); break;
            case SequencerEvent::Pitch: synth.setPitchOffset (t, event.column, event.value); break;
            case SequencerEvent::PortamentoStep: synth.glideStep (t, event.column, event.value); break;
            case SequencerEvent::Volume: synth.setVolume (t, event.column, event.value); break;
            case SequencerEvent::Pan: synth.setPan (t, event.column, event.value); break;
            case SequencerEvent::Controller: synth.setCutoff (juce::jlimit (0.0f, 1.0f, event.value)); break;
            default: break;
        }
    }
    else if (instrument.kind == InstrumentKind::SoundFont)
        dispatchSoundFontEvent (runtime, event, t);
    else if (instrument.kind == InstrumentKind::VST3 && runtime.plugin != nullptr)
    {
        auto& midi = runtime.blockMidi;
        const auto at = event.sampleOffset;
        switch (event.kind)
        {
            case SequencerEvent::NoteOn:
                // Each sounding note is remembered by channel and number, so a stop can send the
                // note-offs the song will no longer send.
                runtime.heldNotes.set (m, note);
                midi.addEvent (juce::MidiMessage::noteOn (m, note, juce::jlimit (0.0f, 1.0f, event.value)), at);
                break;
            case SequencerEvent::NoteOff:
                runtime.heldNotes.clear (m, note);
                midi.addEvent (juce::MidiMessage::noteOff (m, note), at);
                break;
            case SequencerEvent::Pitch:
                // Maps -2..2 to the 14-bit wheel around its centre: 0 gives 8192, 2 gives 16383
                // and -2 gives 1. Larger bends stay at the end of the range.
                midi.addEvent (juce::MidiMessage::pitchWheel (
                                   m, juce::jlimit (0, 16383, (int) (event.value * 0.5f * 8191.0f + 8192.0f))),
                               at);
                break;
            case SequencerEvent::Volume:
                midi.addEvent (juce::MidiMessage::controllerEvent (m, 7, juce::jlimit (0, 127, (int) (event.value * 127.0f))), at);
                break;
            case SequencerEvent::Pan:
                // Maps -1..1 to 0..127; the centre comes to 63.5 and is cut to 63.
                midi.addEvent (juce::MidiMessage::controllerEvent (m, 10, juce::jlimit (0, 127, (int) ((event.value + 1.0f) * 63.5f))),
                               at);
                break;
            case SequencerEvent::Controller:
                midi.addEvent (juce::MidiMessage::controllerEvent (m, juce::jlimit (0, 127, (int) event.value2),
                                                                   juce::jlimit (0, 127, (int) (event.value * 127.0f))),
                               at);
                break;
            default: break;
        }
    }
    else if (instrument.kind == InstrumentKind::MidiOut)
    {
        auto* port = midiOutput.get();
        if (event.kind == SequencerEvent::NoteOn && port != nullptr)
        {
            midiOutputHeldNotes.set (m, note);
            sendToMidiOutput (port, juce::MidiMessage::noteOn (m, note, juce::jlimit (0.0f, 1.0f, event.value)));
        }
        else if (event.kind == SequencerEvent::NoteOff)
        {
            midiOutputHeldNotes.clear (m, note);
            sendToMidiOutput (port, juce::MidiMessage::noteOff (m, note));
        }
    }
}

void AudioEngine::renderInstrumentsRange (int start, int count, int trackCount, int instrumentCount)
{
    if (count <= 0 || trackCount <= 0)
        return;

    renderSamplers (start, count, trackCount, instrumentCount);
    for (int i = 0; i < instrumentCount; ++i)
    {
        const auto& instrument = project.instruments[(size_t) i];
        auto& synth = instrumentRuntimes[(size_t) i]->synth;
        // A silent synth is skipped before its tracks are looked at, which keeps a song with many
        // idle instruments cheap even when events split a block into many ranges.
        if (instrument.kind != InstrumentKind::Synth || ! synth.anyVoiceActive())
            continue;

        // Taken from the song for each range, so changing the preset reaches a synth that is
        // already playing.
        synth.setPreset (BuiltinSynth::clampPreset (instrument.synthPreset));
        // One synth serves several tracks, so its voices are rendered track by track, each into
        // its own bus, and can then be mixed separately.
        for (int t = 0; t < trackCount; ++t)
            if (synth.anyVoiceActiveOnTrack (t))
                synth.renderNextBlock (trackBuffers[(size_t) t], start, count, t);
    }
    renderSoundFonts (start, count, trackCount, instrumentCount);
}

void AudioEngine::renderHostedInstruments (int numSamples, int trackCount, int instrumentCount)
{
    if (trackCount <= 0)
        return;

    for (int i = 0; i < instrumentCount; ++i)
    {
        auto& runtime = *instrumentRuntimes[(size_t) i];
        if (project.instruments[(size_t) i].kind != InstrumentKind::VST3 || runtime.plugin == nullptr
            || runtime.suspended != 0)
            continue;

        // The flag goes up before `suspended` is looked at again. A thread that sets `suspended`
        // and then waits for `processing` to fall would otherwise slip through between the first
        // check and this line and change the plug-in while it renders.
        runtime.processing.store (1);
        if (runtime.suspended == 0)
        {
            // A view of the shared scratch buffer cut to this block's length. It is cleared for
            // each plug-in, since the one before left its output there.
            juce::AudioBuffer<float> scratch (instrumentScratch.getArrayOfWritePointers(), 2, numSamples);
            scratch.clear();
            runtime.plugin->processBlock (scratch, runtime.blockMidi);
            auto& bus = trackBuffers[(size_t) juce::jlimit (0, trackCount - 1, runtime.assignedTrack.load())];
            for (int c = 0; c < 2; ++c)
                bus.addFrom (c, 0, scratch, c, 0, numSamples);
        }
        runtime.processing.store (0);
    }
}

void AudioEngine::mixBlock (juce::AudioBuffer<float>& out, int numSamples, int trackCount)
{
    beginGlobalFxBlock (globalSlots);
    bool anySolo = false;
    for (int t = 0; t < trackCount; ++t)
        anySolo = anySolo || project.tracks[(size_t) t].solo;
    // With no solo in force a count of 0 is passed, as there are then no tracks to be kept audible
    // on account of another's solo.
    markImplicitSolo (anySolo ? trackCount : 0);

    if (plan != nullptr)
    {
        // The plan's order matters for group tracks: `mixTrack` adds a track to the buffer of its
        // parent, so the parent has to be mixed after all its children, or their sound would miss
        // it.
        for (auto t : plan->order)
            if (t >= 0 && t < trackCount)
                mixTrack (t, out, numSamples, trackCount, anySolo);
    }
    else
    {
        for (int t = 0; t < trackCount; ++t)
            mixTrack (t, out, numSamples, trackCount, anySolo);
    }

    // Follows the tracks because they feed the send effects while being mixed. Preview and
    // metronome join before the master, so its effects and gain apply to them too.
    returnGlobalFx (globalSlots, out, numSamples, sampleRate.load(), insertScratch);
    renderPreview (out, numSamples);
    soundMetronome (out, numSamples);
    finishMaster (out, numSamples);
}

// Takes one track from its raw buffer to its destination: EQ, inserts, gain and pan, meters,
// sends, delay, then the parent bus or `out`. Muted tracks still pass through EQ and inserts, so
// those keep up with the song and do not start from stale state when the track comes back.
void AudioEngine::mixTrack (int t, juce::AudioBuffer<float>& out, int numSamples, int trackCount, bool anySolo)
{
    const auto& track = project.tracks[(size_t) t];
    auto& channel = *channelRuntimes[(size_t) t];
    juce::AudioBuffer<float> bus (trackBuffers[(size_t) t].getArrayOfWritePointers(), 2, numSamples);

    channel.updateEq (track.eq, false);
    processChannelEq (channel, bus, 0, numSamples);
    processTrackInserts (t, channel, bus, numSamples);

    // Once any track is soloed, the solo state alone decides and a soloed track is heard even if
    // it is muted.
    const auto audible = anySolo ? track.solo || implicitSolo[(size_t) t] : ! track.muted;
    if (mixAutomatedTrack (t, out, numSamples, trackCount, audible))
        return;
    const auto [newL, newR] = panGains (track.pan, audible ? dbToGainClamped (track.gainDb) : 0.0f);

    // The first block after a reset has no earlier gain to start from, so its ramp begins at the
    // target and the level does not slide.
    if (! channel.gainRampValid)
    {
        channel.prevGainL = newL;
        channel.prevGainR = newR;
        channel.gainRampValid = true;
    }

    // A track that was just muted gets one more block, in which its gain runs from the old value
    // to 0; cutting it at once would click. In the next block the previous gain is 0 and the track
    // drops out.
    const auto fading = ! audible && (channel.prevGainL > 0.00001f || channel.prevGainR > 0.00001f);
    const auto delay = plan != nullptr && t < AudioGraphPlan::kTracks ? plan->compensationDelay[(size_t) t] : 0;

    // Most tracks of a song are silent most of the time: a block of zeros
    // (with no delay line still to empty) stays zeros through gain and
    // mixing, so only the meters, the scope and the sends' bookkeeping see it.
    if (delay < 1 && isBlockSilent (bus, numSamples))
    {
        // The gains move on although nothing is multiplied, so sound that returns later does not
        // ramp from a fader position long past.
        channel.prevGainL = newL;
        channel.prevGainR = newR;
        if (metersWatched)
        {
            measureSilentBlock (channel.meter);
            captureSilentScope (channel.scope, numSamples);
        }
        channel.quiet = true;
        if (audible || fading)
            feedGlobalFxSends (globalSlots, track, channel, bus, numSamples, true);
        return;
    }

    bus.applyGainRamp (0, 0, numSamples, channel.prevGainL, newL);
    bus.applyGainRamp (1, 0, numSamples, channel.prevGainR, newR);
    channel.prevGainL = newL;
    channel.prevGainR = newR;

    if (metersWatched)
    {
        measureBlockLevels (bus, channel.meter, 0.0f);
        captureMonoScope (channel.scope, bus);
        channel.quiet = bus.getMagnitude (0, numSamples) < 0.000001f;
    }

    if (! audible && ! fading)
        return;

    // A silent track must not feed its sends: that would keep the slots' tails alive.
    feedGlobalFxSends (globalSlots, track, channel, bus, numSamples);

    if (delay >= 1)
    {
        // A ring buffer that plays each sample `d` samples late, to line the track up with others
        // whose effects add latency. With `d` = 3, the sample read is the one written three steps
        // before. The mask wraps a position below zero to the far end of the ring, so no branch is
        // needed.
        const auto d = juce::jmin (delay, ChannelRuntime::kDelayLength - 1);
        auto* l = bus.getWritePointer (0);
        auto* r = bus.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto readPos = (channel.delayWritePos - d) & ChannelRuntime::kDelayMask;
            const auto inL = l[i], inR = r[i];
            l[i] = channel.delayLineL[(size_t) readPos];
            r[i] = channel.delayLineR[(size_t) readPos];
            channel.delayLineL[(size_t) channel.delayWritePos] = inL;
            channel.delayLineR[(size_t) channel.delayWritePos] = inR;
            channel.delayWritePos = (channel.delayWritePos + 1) & ChannelRuntime::kDelayMask;
        }
    }

    const auto parent = plan != nullptr && t < AudioGraphPlan::kTracks ? plan->parentBus[(size_t) t] : -1;
    // A parent that is out of range, or the track itself, is passed over and the track goes to the
    // output, so its sound is not lost.
    if (parent >= 0 && parent < trackCount && parent != t)
    {
        for (int c = 0; c < 2; ++c)
            trackBuffers[(size_t) parent].addFrom (c, 0, bus, c, 0, numSamples);
    }
    else
    {
        // Only the first two outputs carry the mix, and a mono output receives the left side.
        for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
            out.addFrom (c, 0, bus, c, 0, numSamples);
    }
}

void AudioEngine::processChannelEq (ChannelRuntime& channel, juce::AudioBuffer<float>& buffer, int startSample,
                                    int numSamples) noexcept
{
    channel.eq.process (buffer, startSample, numSamples);
}

// The last stage: master EQ, inserts, then gain. The gain of the block before is passed along with
// the new one, so a moved fader can be followed without a jump.
void AudioEngine::finishMaster (juce::AudioBuffer<float>& out, int numSamples)
{
    masterChannel.updateEq (project.masterEq, false);
    processChannelEq (masterChannel, out, 0, numSamples);
    processInsertChain (masterChannel.publishedChain, out, numSamples);

    float peaks[2] {};
    finishMasterBus (out, numSamples, masterGainPrevious, dbToGainClamped (project.masterGainDb),
                     masterSoftClipDisabled, peaks);
    // Nothing below changes the sound, so it is skipped while nobody looks at the meters.
    if (! metersWatched)
        return;
    juce::AudioBuffer<float> master (out.getArrayOfWritePointers(), out.getNumChannels(), numSamples);
    measureBlockLevels (master, masterMeter, juce::jmax (peaks[0], peaks[1]));
    captureMonoScope (masterScope, master);
}
} // namespace velmora
