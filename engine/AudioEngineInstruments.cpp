// The instrument pool of the engine: adding, removing and selecting
// instruments, plug-in instruments, duplication and the rebuild of runtimes
// from records.
#include "engine/AudioEngine.h"
#include "engine/AudioEngineInstrumentsDetail.h"
#include "engine/SamplerFiles.h"

#include <thread>

namespace velmora
{
// ---------------------------------------------------------------------------
juce::String AudioEngine::presetNameForSynth (int preset)
{
    // The clamping in the add, duplicate and import paths happens in their own code, so this
    // lookup passes the number on as it came.
    return BuiltinSynth::presetName (preset);
}

// Returns the new pool index, or -1 when the pool is full. The preset is clamped once and that
// value goes to both the record and the live synth, so what is stored and what sounds agree. A
// name of blanks counts as no name and falls back to the preset's name.
int AudioEngine::addBuiltinSynthInstrument (int preset, const juce::String& name)
{
    reserveSpareRuntime();
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
        return -1;

    const auto clamped = BuiltinSynth::clampPreset (preset);
    Instrument record;
    record.kind = InstrumentKind::Synth;
    record.synthPreset = clamped;
    record.name = name.trim().isNotEmpty() ? name.trim() : presetNameForSynth (clamped);
    record.presetName = presetNameForSynth (clamped);

    const auto index = project.addInstrument (std::move (record));
    // The runtime list is indexed like the pool, so it is brought up to the pool's new size before
    // the new index is used on it below.
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (index >= 0)
    {
        // A negative index means nothing was added, so runtime, selection and edit generation stay
        // as they were.
        auto& runtime = *instrumentRuntimes[(size_t) index];
        runtime.synth.setPreset (clamped);
        runtime.assignedTrack.store (selectedTrack.load());
        selectedInstrument.store (index);
        editGeneration.fetch_add (1);
    }
    return index;
}

// A record of this kind needs no setup of its runtime beyond having one, so unlike the synth path
// nothing is set on it here.
int AudioEngine::addMidiOutInstrument (int midiChannel, const juce::String& name)
{
    reserveSpareRuntime();
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
        return -1;

    // Channels are counted from 1: a request for 0 becomes 1 and one for 20 becomes 16. The
    // clamped value also goes into the fallback name, so name and routing match.
    const auto channel = juce::jlimit (1, 16, midiChannel);
    Instrument record;
    record.kind = InstrumentKind::MidiOut;
    record.midiChannel = channel;
    record.name = name.trim().isNotEmpty() ? name.trim() : "MIDI Ch " + juce::String (channel);
    record.bankIndex = 0;
    record.programIndex = 0;
    record.bankName = "MIDI Bank 0";
    record.presetName = gmProgramName (0);

    const auto index = project.addInstrument (std::move (record));
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (index >= 0)
    {
        selectedInstrument.store (index);
        editGeneration.fetch_add (1);
    }
    return index;
}

// Takes the instrument out of the pool under the exclusive lock and destroys its plug-in and
// watcher after the lock is released. Returns false for a bad index and for the last remaining
// instrument, so a pool that has instruments is not emptied here.
bool AudioEngine::removeInstrument (int index)
{
    // Declared outside the locked block so that what is moved into them outlives the guard.
    // Destroying a plug-in can take long, and nobody should wait on the project lock for that.
    std::unique_ptr<juce::AudioProcessor> removedPlugin;
    std::unique_ptr<VstParamTouchWatcher> removedWatcher;
    std::unique_ptr<InstrumentRuntime> removedRuntime; // freed after the lock
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        const auto count = (int) project.instruments.size();
        if (count < 2 || index < 0 || index >= count)
            return false;

        // The runtime list is checked separately from the pool because it may be shorter; the
        // record is erased either way.
        if (index < (int) instrumentRuntimes.size())
        {
            auto& runtime = *instrumentRuntimes[(size_t) index];
            removedWatcher = std::move (runtime.paramWatcher);
            removedPlugin = std::move (runtime.plugin);
            removedRuntime = std::move (instrumentRuntimes[(size_t) index]);
            instrumentRuntimes.erase (instrumentRuntimes.begin() + index);
        }
        project.instruments.erase (project.instruments.begin() + index);

        // Has to happen in the same locked section as the erase, or a reader could see cells whose
        // numbers point at the wrong instrument. With 2 removed, a cell naming 2 becomes empty and
        // a cell naming 5 becomes 4.
        detail::renumberAfterRemoval (project, index);

        // Watchers report the index their instrument has now.
        for (size_t i = (size_t) index; i < instrumentRuntimes.size(); ++i)
            if (auto& watcher = instrumentRuntimes[i]->paramWatcher)
                watcher->setOwnerIndex ((int) i);

        {
            // The last touched parameter has its own lock, taken here while the project lock is
            // held; code that needs both must keep that order. Owner kind 2 is the kind the
            // plug-in instrument watchers are built with. With 2 removed, an owner index of 4
            // becomes 3, and 2 becomes -1, which names no instrument.
            const juce::SpinLock::ScopedLockType touchGuard (paramTouchLock);
            if (paramTouch.ownerKind == 2)
            {
                if (paramTouch.ownerIndex == index)
                    paramTouch.ownerIndex = -1;
                else if (paramTouch.ownerIndex > index)
                    --paramTouch.ownerIndex;
            }
        }

        const auto newCount = (int) project.instruments.size();
        // Keeps the selection inside the shrunken pool: with three instruments and 2 selected,
        // removing one leaves two, and the selection becomes 1.
        selectedInstrument.store (juce::jlimit (0, juce::jmax (newCount - 1, 0), selectedInstrument.load()));
        editGeneration.fetch_add (1);
    }

    if (removedWatcher != nullptr)
        removedWatcher->detach();
    // The watcher was built on this processor, so it is detached first, and further down it is
    // also destroyed first. The editor is closed while the processor still exists.
    if (removedPlugin != nullptr)
    {
        if (pluginHost != nullptr)
            pluginHost->closePluginEditor (removedPlugin.get());
        // The play head was handed to the instance in preparePluginInstance and belongs to the
        // engine, so the link is cut before the instance goes.
        removedPlugin->setPlayHead (nullptr);
    }
    removedWatcher.reset();
    removedPlugin.reset();
    return true;
}

// A bad index answers false, as in the other kind queries, so callers need not check the range
// first.
bool AudioEngine::isSamplerInstrument (int index) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return juce::isPositiveAndBelow (index, (int) project.instruments.size())
           && project.instruments[(size_t) index].kind == InstrumentKind::Sampler;
}

// A pad sampler is told from other samplers by a negative sample slot, the value the kit import
// also gives the records it creates.
bool AudioEngine::isPadSamplerInstrument (int index) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return juce::isPositiveAndBelow (index, (int) project.instruments.size())
           && project.instruments[(size_t) index].kind == InstrumentKind::Sampler
           && project.instruments[(size_t) index].sampleSlot < 0;
}

bool AudioEngine::isSoundFontInstrument (int index) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    return juce::isPositiveAndBelow (index, (int) project.instruments.size())
           && project.instruments[(size_t) index].kind == InstrumentKind::SoundFont;
}

// An index outside the pool yields default settings, which a caller cannot tell from an instrument
// that really has them.
arpgate::Settings AudioEngine::instrumentArpGate (int index) const
{
    arpgate::Settings settings;
    readProject ([&] (const Project& p) {
        if (juce::isPositiveAndBelow (index, (int) p.instruments.size()))
            settings = p.instruments[(size_t) index].arpGate;
    });
    return settings;
}

void AudioEngine::setInstrumentArpGate (int index, arpgate::Settings settings)
{
    // Sanitised on the local copy before the project is touched, so unchecked values do not reach
    // the record.
    settings.sanitise();
    mutateProject ([&] (Project& p) {
        if (juce::isPositiveAndBelow (index, (int) p.instruments.size()))
            p.instruments[(size_t) index].arpGate = settings;
    });
}

// Sets a plug-in parameter by its normalised value and returns false when the instrument, its
// plug-in or the parameter does not exist. Values outside 0 to 1 are clamped, so 1.7 becomes 1,
// and NaN or infinity becomes 0.
bool AudioEngine::setInstrumentParameter (int index, int parameterIndex, float value)
{
    juce::AudioProcessorParameter* parameter = nullptr;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()))
            if (auto* plugin = instrumentRuntimes[(size_t) index]->plugin.get())
                if (juce::isPositiveAndBelow (parameterIndex, plugin->getParameters().size()))
                    parameter = plugin->getParameters()[parameterIndex];
    }
    if (parameter == nullptr)
        return false;
    // This call runs the parameter's listeners synchronously, so it is made after the guard has
    // gone and they do not run under the project lock.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : 0.0f));
    return true;
}

// Runs the callback while the exclusive lock is held. Record and runtime are looked up
// independently and either may be null, so the callback has to check both. The pointers must not
// be kept after it returns, because adding or removing instruments can move or free what they
// point to.
void AudioEngine::withInstrumentRuntime (int index, const std::function<void (Instrument*, InstrumentRuntime*)>& fn)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    auto* record = juce::isPositiveAndBelow (index, (int) project.instruments.size()) ? &project.instruments[(size_t) index] : nullptr;
    auto* runtime = juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()) ? instrumentRuntimes[(size_t) index].get() : nullptr;
    fn (record, runtime);
}

// --- plug-in instruments ---------------------------------------------------------
struct AudioEngine::PreparedPlugin
{
    // A null instance means preparation failed; the remaining fields then hold nothing useful and
    // the reason is in the caller's error string.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String name;
    int programIndex = 0;
    juce::String bankName;
    juce::String presetName;
};

// The live plug-in's own name wins; the name stored in the record serves when there is no runtime,
// no loaded plug-in or an empty name.
juce::String AudioEngine::pluginNameOf (const Instrument& record, const InstrumentRuntime* runtime) const
{
    if (runtime != nullptr && runtime->plugin != nullptr && runtime->plugin->getName().isNotEmpty())
        return runtime->plugin->getName();
    return record.pluginName;
}

// The main engine uses its own host, which may be null. An engine in another role makes a host
// with read-only access to the plug-in list on first use and keeps it for later calls.
PluginHost* AudioEngine::hostForNewInstances()
{
    if (role == Role::main)
        return pluginHost.get();
    if (offlinePluginHost == nullptr)
        offlinePluginHost = std::make_unique<PluginHost> (PluginHost::ListAccess::readOnly);
    return offlinePluginHost.get();
}

// Creates and prepares an instance completely before it is attached to any instrument. No project
// lock is taken here, and callers must run it before taking theirs, because loading a plug-in can
// be slow.
AudioEngine::PreparedPlugin AudioEngine::preparePluginInstance (const juce::String& identifier, juce::String& error)
{
    PreparedPlugin prepared;
    auto* host = hostForNewInstances();
    if (host == nullptr)
    {
        error = "This engine hosts no plug-ins";
        return prepared;
    }

    // Rate and block size are read once, so the creation, the bus layout and prepareToPlay all
    // work with the same pair even if the engine's settings change meanwhile.
    const auto rate = sampleRate.load();
    const auto block = blockSize.load();
    prepared.instance = host->createPluginInstance (identifier, rate, block, error);
    if (prepared.instance == nullptr)
        return prepared;

    auto& instance = *prepared.instance;
    instance.setPlayHead (getPlayHead());
    // Instruments run with no audio input and a stereo output.
    instance.setPlayConfigDetails (0, 2, rate, block);
    instance.prepareToPlay (rate, block);
    prepared.name = instance.getName();

    const auto list = presetLibrary != nullptr ? presetLibrary->buildPresetList (&instance, prepared.name, false)
                                               : PluginPresetLibrary::listPluginPrograms (&instance);
    prepared.bankName = list.empty() ? juce::String ("Plugin UI") : list.front().name;
    prepared.presetName = "Default";
    prepared.programIndex = 0;
    // The starting preset has three outcomes. A first bank made of the plug-in's programs gives
    // the name of its current program, another bank gives "Init / Current", and no bank at all
    // gives "Default".
    if (! list.empty() && list.front().source == PluginPresetBank::programs && instance.getNumPrograms() > 0)
    {
        const auto& entries = list.front().presets;
        // The reported program may lie beyond the list: with 8 entries and a current program of 12
        // the index becomes 7. With no entries it becomes 0, the range check below fails and the
        // name stays "Default".
        prepared.programIndex = juce::jlimit (0, juce::jmax ((int) entries.size() - 1, 0), instance.getCurrentProgram());
        if (juce::isPositiveAndBelow (prepared.programIndex, (int) entries.size()))
            prepared.presetName = entries[(size_t) prepared.programIndex].name;
    }
    else
    {
        prepared.presetName = list.empty() ? "Default" : "Init / Current";
    }
    return prepared;
}

// Adds a plug-in as a new instrument, selects it and ties it to the selected track. Returns -1
// with the error text set by the preparation when the plug-in cannot be made, and -1 when the pool
// is full.
int AudioEngine::addVstInstrument (const juce::String& identifier, juce::String& error)
{
    reserveSpareRuntime();
    auto prepared = preparePluginInstance (identifier, error);
    if (prepared.instance == nullptr)
        return -1;

    // Whatever the runtime still held is moved in here and freed after the lock.
    std::unique_ptr<juce::AudioProcessor> previous;
    std::unique_ptr<VstParamTouchWatcher> previousWatcher;
    int index = -1;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if ((int) project.instruments.size() >= kMaxInstruments)
            return -1; // the instance is destroyed after the lock is released

        Instrument record;
        record.kind = InstrumentKind::VST3;
        record.pluginId = identifier;
        record.pluginName = prepared.name;
        record.name = prepared.name;
        record.bankIndex = 0;
        record.programIndex = prepared.programIndex;
        record.bankName = prepared.bankName;
        record.presetName = prepared.presetName;

        index = project.addInstrument (std::move (record));
        ensureInstrumentRuntime ((int) project.instruments.size());
        if (index >= 0)
        {
            auto& runtime = *instrumentRuntimes[(size_t) index];
            const auto track = selectedTrack.load();
            runtime.assignedTrack.store (track);
            previousWatcher = std::move (runtime.paramWatcher);
            // The watcher is built on the instance before ownership moves into the runtime below.
            // Moving the pointer does not move the processor, so the watcher's reference stays
            // good.
            runtime.paramWatcher = std::make_unique<VstParamTouchWatcher> (
                [this] (const ParamTouch& t) { reportUserParameterTouch (t); }, *prepared.instance, 2, index, track);
            previous = std::move (runtime.plugin);
            runtime.plugin = std::move (prepared.instance);
            selectedInstrument.store (index);
            editGeneration.fetch_add (1);
        }
    }
    // The watcher goes before the processor it was built on.
    previousWatcher.reset();
    previous.reset();
    return index;
}

// Swaps the plug-in under an existing index, so cells and lanes that name the instrument keep
// working. The new instance is ready before the old one is touched; if it cannot be made, the old
// sound stays.
bool AudioEngine::replaceInstrumentWithPlugin (int index, const juce::String& identifier, juce::String& error)
{
    auto prepared = preparePluginInstance (identifier, error);
    if (prepared.instance == nullptr)
        return false;

    std::unique_ptr<juce::AudioProcessor> old;
    std::unique_ptr<VstParamTouchWatcher> oldWatcher;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return false;

        ensureInstrumentRuntime ((int) project.instruments.size());
        auto& runtime = *instrumentRuntimes[(size_t) index];
        old = std::move (runtime.plugin);
        oldWatcher = std::move (runtime.paramWatcher);
        if (oldWatcher != nullptr)
            oldWatcher->detach();
        // The track comes from the runtime here and not from the selection, since the instrument
        // already has one.
        runtime.paramWatcher = std::make_unique<VstParamTouchWatcher> (
            [this] (const ParamTouch& t) { reportUserParameterTouch (t); }, *prepared.instance, 2, index,
            runtime.assignedTrack.load());
        runtime.plugin = std::move (prepared.instance);

        auto& record = project.instruments[(size_t) index];
        record.kind = InstrumentKind::VST3;
        record.pluginId = identifier;
        // The plug-in fields are overwritten, but a name already in the record is kept; the
        // plug-in's name fills in just for an empty one.
        record.pluginName = prepared.name;
        if (record.name.isEmpty())
            record.name = prepared.name;
        record.bankIndex = 0;
        record.programIndex = prepared.programIndex;
        record.bankName = prepared.bankName;
        record.presetName = prepared.presetName;
        editGeneration.fetch_add (1);
    }

    oldWatcher.reset();
    // The old plug-in is out of the runtime by now, so closing its editor and destroying it no
    // longer needs the lock.
    if (old != nullptr)
    {
        if (pluginHost != nullptr)
            pluginHost->closePluginEditor (old.get());
        old.reset();
    }
    return true;
}

void AudioEngine::openInstrumentEditor (int index)
{
    juce::AudioProcessor* instance = nullptr;
    juce::String title;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size())
            || ! juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()))
            return;
        instance = instrumentRuntimes[(size_t) index]->plugin.get();
        if (instance == nullptr)
            return;
        // The title leads with the index as two hex digits, so instrument 26 is shown as 1A and
        // instrument 5 as 05.
        title = juce::String::toHexString (index & 0xff).paddedLeft ('0', 2).toUpperCase() + " "
                + project.instruments[(size_t) index].name + " - " + instance->getName();
    }
    // Opened after the lock is released, so building the window does not hold up other users of
    // the project.
    if (pluginHost != nullptr)
        pluginHost->openPluginEditor (instance, title);
}

bool AudioEngine::hasPluginInstance (int index)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    return juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size())
           && instrumentRuntimes[(size_t) index]->plugin != nullptr;
}

// --- duplication and rebuild -------------------------------------------------------
bool AudioEngine::duplicateInstrument (int index, juce::String* error)
{
    // Every way to a copy (the rack's button and its menu) is refused here,
    // before anything is made, when the save could not hold it.
    requireRoomFor ([index] (Project& song) {
        // The trial runs the same addition on the song it is given; a bad index adds nothing there
        // and is refused by the check further down.
        if (juce::isPositiveAndBelow (index, (int) song.instruments.size()))
            song.addInstrument (song.instruments[(size_t) index]);
    });
    reserveSpareRuntime();
    Instrument copy;
    juce::AudioProcessor* sourcePlugin = nullptr;
    InstrumentRuntime* sourceRuntime = nullptr;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size())
            || (int) project.instruments.size() >= kMaxInstruments)
            return false;
        // The record is copied under the lock, so the steps below work on a stable snapshot even
        // though the lock is released between them.
        copy = project.instruments[(size_t) index];
        copy.name << " Copy";
        if (juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()))
        {
            sourceRuntime = instrumentRuntimes[(size_t) index].get();
            sourcePlugin = sourceRuntime->plugin.get();
        }
    }

    if (copy.kind == InstrumentKind::VST3 && copy.pluginId.isNotEmpty())
    {
        // The state is taken outside the lock, with the audio thread kept off
        // the instance instead, so a slow plug-in never stalls the render.
        juce::MemoryBlock state;
        // The hold lasts as long as the callback runs and is lifted by a destructor, so it also
        // ends if the plug-in throws. Without a loaded plug-in the state stays empty and the
        // restore below is skipped.
        if (sourcePlugin != nullptr)
            holdingInstance (*sourceRuntime, [&] { sourcePlugin->getStateInformation (state); return true; });

        juce::String error;
        const auto newIndex = addVstInstrument (copy.pluginId, error);
        if (newIndex < 0)
            return false;

        InstrumentRuntime* target = nullptr;
        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (newIndex, (int) project.instruments.size())
                || ! juce::isPositiveAndBelow (newIndex, (int) instrumentRuntimes.size()))
                return true;
            // The name reported by the new instance is saved into the copy first, because the next
            // assignment replaces the whole record.
            copy.pluginName = project.instruments[(size_t) newIndex].pluginName.isNotEmpty()
                                  ? project.instruments[(size_t) newIndex].pluginName
                                  : copy.pluginName;
            // Overwrites the default record made by addVstInstrument, so the name with " Copy",
            // the preset names and the other settings come from the source.
            project.instruments[(size_t) newIndex] = copy;
            target = instrumentRuntimes[(size_t) newIndex].get();
            editGeneration.fetch_add (1);
        }
        if (state.getSize() > 0 && target != nullptr && target->plugin != nullptr)
            holdingInstance (*target, [&] {
                target->plugin->setStateInformation (state.getData(), (int) state.getSize());
                return true;
            });
        return true;
    }

    // A sampler copy gets its own sample file and a complete runtime before
    // the audio thread can see it.
    if (copy.kind == InstrumentKind::Sampler)
        return duplicateSamplerInstrument (std::move (copy), error);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    // Checked again because the lock was released after the first check and the pool may have
    // filled since.
    if ((int) project.instruments.size() >= kMaxInstruments)
        return false;
    const auto newIndex = project.addInstrument (copy);
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (newIndex < 0)
        return false;

    // SoundFont content is loaded by its own engine from the record; the
    // synthesiser needs only its preset.
    auto& runtime = *instrumentRuntimes[(size_t) newIndex];
    if (copy.kind == InstrumentKind::Synth)
        runtime.synth.setPreset (BuiltinSynth::clampPreset (copy.synthPreset));
    else if (copy.kind == InstrumentKind::SoundFont && index < (int) instrumentRuntimes.size())
        copySoundFontRuntime (*instrumentRuntimes[(size_t) index], runtime, copy); // --- soundfont ---

    selectedInstrument.store (newIndex);
    editGeneration.fetch_add (1);
    return true;
}

// Brings the runtime at an existing index in line with a stored record. An empty result means
// there is nothing to report; a text says why a plug-in instrument will stay silent. Kinds without
// a branch here, such as MIDI out, need no restoring and fall through to the empty result.
juce::String AudioEngine::importPatternBundleInstruments (int index, Instrument record)
{
    if (record.kind == InstrumentKind::VST3)
    {
        if (record.pluginId.isEmpty())
            return {};
        juce::String error;
        if (! replaceInstrumentWithPlugin (index, record.pluginId, error))
            return silentInstrumentReason (error);

        InstrumentRuntime* runtime = nullptr;
        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (index, (int) project.instruments.size())
                || ! juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()))
                return {};
            runtime = instrumentRuntimes[(size_t) index].get();
            auto& target = project.instruments[(size_t) index];
            // Replacing the plug-in wrote its starting bank and preset into the record, so the
            // stored values are put back over them. An empty stored name leaves the current one.
            if (record.name.isNotEmpty())
                target.name = record.name;
            target.bankIndex = record.bankIndex;
            target.programIndex = record.programIndex;
            target.bankName = record.bankName;
            target.presetName = record.presetName;
            target.pluginStateBase64 = record.pluginStateBase64;
            editGeneration.fetch_add (1);
        }

        // Restored outside the lock with the audio thread kept off the instance.
        juce::MemoryBlock state;
        // A missing plug-in, an empty string, text that is not valid Base64 and an empty state
        // each skip the restore, and the plug-in then keeps its starting state.
        if (runtime->plugin != nullptr && record.pluginStateBase64.isNotEmpty()
            && state.fromBase64Encoding (record.pluginStateBase64) && state.getSize() > 0)
            holdingInstance (*runtime, [&] {
                runtime->plugin->setStateInformation (state.getData(), (int) state.getSize());
                return true;
            });
        return {};
    }

    if (record.kind == InstrumentKind::SoundFont)
    {
        restoreSoundFontInstrument (index, record); // --- soundfont ---
        return {};
    }

    if (record.kind == InstrumentKind::Sampler)
    {
        restoreSamplerRuntime (index, record);
        return {};
    }

    if (record.kind == InstrumentKind::Synth)
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()))
            instrumentRuntimes[(size_t) index]->synth.setPreset (BuiltinSynth::clampPreset (record.synthPreset));
    }
    return {};
}

void AudioEngine::rebuildInstrumentsFromProject()
{
    std::vector<Instrument> records;
    // Works on a copy because each import below takes the project lock itself and may rewrite the
    // records being walked.
    readProject ([&] (const Project& p) { records = p.instruments; });
    std::vector<SilentInstrument> silent;
    samplerfiles::SampleDecodeBudget budget;
    // One decoding budget is shared by all instruments of the load. The engine holds just a
    // pointer to this local object, valid until the function ends.
    songLoadBudget = &budget;
    const struct Release
    {
        // A reference to the engine's own pointer, so the destructor clears the member itself.
        // Being declared after the budget, this object is destroyed first, and the pointer is null
        // before the budget goes, on an exception too.
        samplerfiles::SampleDecodeBudget*& held;
        ~Release() { held = nullptr; }
    } release { songLoadBudget };
    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto reason = importPatternBundleInstruments ((int) i, records[i]);
        if (reason.isNotEmpty())
            silent.push_back ({ (int) i, records[i].name, records[i].pluginName, reason });
    }
    // The list is collected locally and published in one move, so readers see either the previous
    // result or the complete new one.
    const std::lock_guard<std::mutex> guard (silentLock);
    silentInstruments = std::move (silent);
}

std::vector<SilentInstrument> AudioEngine::getSilentInstruments() const
{
    // Returns a copy made under the lock, so the caller can walk it while a rebuild replaces the
    // original.
    const std::lock_guard<std::mutex> guard (silentLock);
    return silentInstruments;
}

std::vector<MissingEffect> AudioEngine::getMissingEffects() const
{
    // The missing effects share the lock of the silent instruments.
    const std::lock_guard<std::mutex> guard (silentLock);
    return missingEffects;
}
} // namespace velmora
