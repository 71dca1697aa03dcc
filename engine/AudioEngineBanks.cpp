// Banks, programs and preset files of the engine's instruments.
#include "engine/AudioEngine.h"
#include "engine/AudioEngineInstrumentsDetail.h"
#include "instruments/PluginPresetFiles.h"

namespace velmora
{
namespace
{
    // The bank of the list that a record names: its bank index clamped to the
    // list, or the first bank with the record's bank name when the list has
    // moved. One folder gives a bank per file type under the same name, so
    // the stored index wins while its bank still carries that name; else the
    // later banks of such a pair could never be selected.
    int currentBankOf (const PluginPresetList& list, const Instrument& record)
    {
        // The inner jmax keeps the upper limit at 0 for an empty list, so the result is then 0 and
        // not a valid index. Callers have to rule out an empty list before they use it. An index
        // of 7 in a list of three banks becomes 2.
        const auto bank = juce::jlimit (0, juce::jmax ((int) list.size() - 1, 0), record.bankIndex);
        if (record.bankName.isEmpty() || (bank < (int) list.size() && list[(size_t) bank].name == record.bankName))
            return bank;
        // The stored index no longer carries the name, so the first bank with that name wins. With
        // banks A, B, B and the name B, a stored index of 2 is kept above, while a stored 0 ends
        // up at 1 here.
        for (int b = 0; b < (int) list.size(); ++b)
            if (list[(size_t) b].name == record.bankName)
                return b;
        return bank;
    }

    // Indexed directly with the result of BuiltinSynth::clampPreset, so it needs an entry for each
    // of the kNumPresets presets, in the synth's order.
    const char* const kSynthPresetNames[] = { "Acid Bass", "Poly Saw", "FM Pluck", "Warm Pad", "Sub Sine" };
} // namespace

// --- presets -------------------------------------------------------------------
// The runtime of a plug-in instrument, or null with the text that says so.
InstrumentRuntime* AudioEngine::pluginRuntimeOf (int index, juce::String* error)
{
    {
        // The lock covers only the lookup, and the returned pointer outlives the guard. The two
        // callers therefore reach the plugin through holdingInstance and not directly.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()) && instrumentRuntimes[(size_t) index]->plugin != nullptr)
            return instrumentRuntimes[(size_t) index].get();
    }
    if (error != nullptr)
        *error = "No VST3 plugin loaded.";
    return nullptr;
}

// Loads a preset file picked by path rather than from the bank list. The record changes only after
// the plugin has taken the file, and then only in its preset name; the bank and program indices
// keep their old values. That is why getInstrumentBankPresetInfo looks a file bank's preset up by
// name.
bool AudioEngine::loadPluginPresetFile (int index, const juce::File& file, juce::String* error)
{
    if (! file.existsAsFile())
    {
        if (error != nullptr)
            *error = "Preset file not found: " + file.getFullPathName();
        return false;
    }

    auto* runtime = pluginRuntimeOf (index, error);
    if (runtime == nullptr)
        return false;

    // The namespace prefix selects the free function. Without it the name would resolve to this
    // member function, which has other parameters.
    if (! holdingInstance (*runtime, [&] { return velmora::loadPluginPresetFile (runtime->plugin.get(), file, error); }))
        return false;

    // The lookup released the lock before the load, so the index is checked again here. If the
    // instrument is gone by now the result is still true, because the load itself succeeded.
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (juce::isPositiveAndBelow (index, (int) project.instruments.size()))
    {
        project.instruments[(size_t) index].presetName = file.getFileNameWithoutExtension();
        editGeneration.fetch_add (1);
    }
    return true;
}

// Saving leaves the record and editGeneration alone, so the file does not become the selected
// preset. savePresetToBank is the call that also selects what it wrote.
bool AudioEngine::savePluginPresetFile (int index, const juce::File& file, juce::String* error)
{
    auto* runtime = pluginRuntimeOf (index, error);
    if (runtime == nullptr)
        return false;
    return holdingInstance (*runtime, [&] { return savePluginPresetFileAs (runtime->plugin.get(), file, error); });
}

// Writes the plugin's current state into a bank folder below the user presets, then points the
// record at the new file. It returns false without a plugin, without a library, for an empty state
// or when the write fails. Once the file is written the result is true, even if the record could
// not be updated.
bool AudioEngine::savePresetToBank (int index, const juce::String& bankName, const juce::String& presetName)
{
    auto bank = bankName.trim();
    if (bank.isEmpty())
        bank = "My Bank";
    auto preset = presetName.trim();
    if (preset.isEmpty())
        preset = "Preset 1";
    // Both names become parts of a path, so characters that are illegal in file names are removed
    // after the defaults are filled in: "Lead/1" becomes "Lead1". The cleaned bank name is also
    // the folder name that the search below compares with.
    bank = juce::File::createLegalFileName (bank);
    preset = juce::File::createLegalFileName (preset);

    InstrumentRuntime* runtime = nullptr;
    juce::String name;
    {
        // The lookup is done here instead of through pluginRuntimeOf so that the plugin's name is
        // read under the same lock as its pointer.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (juce::isPositiveAndBelow (index, (int) instrumentRuntimes.size()) && instrumentRuntimes[(size_t) index]->plugin != nullptr)
        {
            runtime = instrumentRuntimes[(size_t) index].get();
            name = runtime->plugin->getName();
        }
    }
    if (runtime == nullptr || presetLibrary == nullptr)
        return false;

    juce::MemoryBlock state;
    // The lambda's fixed result is ignored. Whether the plugin delivered anything is judged by the
    // size of the block, so that an empty state never becomes a file.
    holdingInstance (*runtime, [&] { runtime->plugin->getStateInformation (state); return true; });
    if (state.getSize() == 0)
        return false;

    const auto folder = presetLibrary->userPresetFolder (name).getChildFile (bank);
    const auto file = folder.getChildFile (preset + ".velmorapreset");
    // createDirectory also succeeds when the folder exists, so further presets can be added to a
    // bank that is already there.
    if (! folder.createDirectory() || ! writePresetBytes (file, state))
        return false;

    // The list held for this name was made before the file existed. It has to be dropped before
    // the rebuild, since the loops below can only select the file if the list contains it.
    presetLibrary->invalidate (name);
    const auto list = presetLibrary->buildPresetList (runtime->plugin.get(), name, true);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
        return true;
    auto& record = project.instruments[(size_t) index];
    // The bank is found by its source and folder and not by its name, because banks of different
    // file types can share a name. If none matches, the record and editGeneration stay as they
    // were.
    for (int b = 0; b < (int) list.size(); ++b)
    {
        const auto& entry = list[(size_t) b];
        if (entry.source != PluginPresetBank::velmoraPresetFiles || ! entry.folder.equalsIgnoreCase (folder.getFullPathName()))
            continue;
        record.bankIndex = b;
        record.bankName = entry.name;
        // The index is the file's place in the bank as the library ordered it, so it has to be
        // searched for and cannot be taken as the last entry. Without a match the bank fields are
        // set, but program and preset name keep their old values.
        for (int p = 0; p < (int) entry.presets.size(); ++p)
            if (entry.presets[(size_t) p].filePath.equalsIgnoreCase (file.getFullPathName()))
            {
                record.programIndex = p;
                record.presetName = entry.presets[(size_t) p].name;
                break;
            }
        editGeneration.fetch_add (1);
        break;
    }
    return true;
}

// Needs a plugin name but no loaded plugin: the instance may be null when it is handed to the
// rescan. The rescan runs only if the library accepted the folder.
bool AudioEngine::addCustomPresetFolder (int index, const juce::File& folder)
{
    juce::AudioProcessor* instance = nullptr;
    juce::String name;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return false;
        // The list of runtimes can be shorter than the project's list of instruments, so a valid
        // project index still needs its own check here.
        const auto* runtime = index < (int) instrumentRuntimes.size() ? instrumentRuntimes[(size_t) index].get() : nullptr;
        name = pluginNameOf (project.instruments[(size_t) index], runtime);
        instance = runtime != nullptr ? runtime->plugin.get() : nullptr;
    }
    if (name.isEmpty() || presetLibrary == nullptr || ! presetLibrary->linkFolder (name, folder))
        return false;
    presetLibrary->rescan (instance, name);
    return true;
}

void AudioEngine::refreshInstrumentPresets (int index)
{
    juce::AudioProcessor* instance = nullptr;
    juce::String name;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return;
        const auto* runtime = index < (int) instrumentRuntimes.size() ? instrumentRuntimes[(size_t) index].get() : nullptr;
        name = pluginNameOf (project.instruments[(size_t) index], runtime);
        instance = runtime != nullptr ? runtime->plugin.get() : nullptr;
    }
    if (name.isEmpty() || presetLibrary == nullptr)
        return;
    presetLibrary->invalidate (name);
    presetLibrary->rescan (instance, name);
}

// --- banks and programs ------------------------------------------------------------
BankPresetInfo AudioEngine::getInstrumentBankPresetInfo (int index, bool includeLists)
{
    BankPresetInfo info;
    Instrument record;
    juce::AudioProcessor* instance = nullptr;
    std::vector<juce::String> slotNames; // a sampler's slots, read under the lock
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return info;
        // The record is copied so that the switch below can build lists and ask the plugin for its
        // programs without holding the project lock. The sampler's slot names are copied in the
        // same locked block for that reason.
        record = project.instruments[(size_t) index];
        if (index < (int) instrumentRuntimes.size())
        {
            const auto& runtime = *instrumentRuntimes[(size_t) index];
            instance = runtime.plugin.get();
            if (record.kind == InstrumentKind::Sampler)
                for (int slot = 0; slot < runtime.sampler.getNumSlots(); ++slot)
                    slotNames.push_back (runtime.sampler.getSlot (slot)->name);
        }
    }

    switch (record.kind)
    {
        case InstrumentKind::Sampler:
        {
            info.bankCount = 1;
            info.bankIndex = 0;
            info.bankName = "Kit";
            if (includeLists)
            {
                info.bankNames = { "Factory Kit" };
                info.presetNames = slotNames;
            }
            info.presetCount = (int) slotNames.size();
            // A slot of -1 means that all slots play. It matches no entry in slotNames, so the
            // name below falls back to the text for the whole kit, as it does for a slot beyond
            // the end.
            info.presetIndex = record.sampleSlot;
            info.presetName = juce::isPositiveAndBelow (record.sampleSlot, (int) slotNames.size())
                                  ? slotNames[(size_t) record.sampleSlot]
                                  : juce::String ("All Slots (GM Kit)");
            break;
        }
        case InstrumentKind::Synth:
        {
            info.bankCount = 1;
            info.bankIndex = 0;
            info.bankName = "Factory";
            // The clamped value indexes kSynthPresetNames directly below, so an out-of-range
            // preset in the record must not get past this line.
            info.presetIndex = BuiltinSynth::clampPreset (record.synthPreset);
            info.presetCount = BuiltinSynth::kNumPresets;
            info.presetName = kSynthPresetNames[info.presetIndex];
            if (includeLists)
            {
                info.bankNames = { "Factory" };
                info.presetNames.assign (std::begin (kSynthPresetNames), std::end (kSynthPresetNames));
            }
            break;
        }
        case InstrumentKind::VST3:
        {
            info.isPlugin = true;
            // The loaded plugin's own name comes first; the stored one serves when the plugin is
            // not loaded or reports an empty name. setInstrumentBank and setInstrumentProgram use
            // the same rule, so all three ask the library for the same plugin.
            const auto name = instance != nullptr && instance->getName().isNotEmpty() ? instance->getName() : record.pluginName;
            PluginPresetList list;
            // Only a query with lists has the list built; one without them takes what
            // cachedPresetList returns. With neither a library nor includeLists the list stays
            // empty, and the answer comes from the record alone.
            if (presetLibrary != nullptr)
                list = includeLists ? presetLibrary->buildPresetList (instance, name, false) : presetLibrary->cachedPresetList (name);
            else if (includeLists)
                list = PluginPresetLibrary::listPluginPrograms (instance);

            info.hasPresetList = ! list.empty();
            info.bankCount = (int) list.size();
            for (const auto& bank : list)
                info.bankNames.push_back (bank.name);

            // Must come before currentBankOf, whose result is used as an index from here on. The
            // bank count is 0 in this case, so stepInstrumentBank refuses to step.
            if (list.empty())
            {
                info.bankIndex = 0;
                info.presetIndex = juce::jmax (0, record.programIndex);
                info.bankName = record.bankName.isNotEmpty() ? record.bankName : juce::String ("Plugin UI");
                info.presetName = record.presetName.isNotEmpty() ? record.presetName : juce::String ("Init / Current");
                break;
            }

            auto bank = currentBankOf (list, record);
            info.presetIndex = juce::jmax (0, record.programIndex);
            const auto programs = instance != nullptr ? instance->getNumPrograms() : 0;
            // For a program bank the plugin's own current program outranks the record, since a
            // plugin can change its program without going through setInstrumentProgram.
            if (list[(size_t) bank].source == PluginPresetBank::programs && programs >= 1)
            {
                const auto current = juce::jlimit (0, programs - 1, instance->getCurrentProgram());
                info.presetIndex = 0;
                // Translates the plugin's program number into a bank and a position within it. If
                // the second bank starts at program 128, program 130 gives bank 1 and preset 2.
                // Without a match the record's bank stays, with preset 0.
                for (int b = 0; b < (int) list.size(); ++b)
                {
                    if (list[(size_t) b].source != PluginPresetBank::programs)
                        continue;
                    const auto& entries = list[(size_t) b].presets;
                    for (int e = 0; e < (int) entries.size(); ++e)
                        if (entries[(size_t) e].programIndex == current)
                        {
                            bank = b;
                            info.presetIndex = e;
                            break;
                        }
                }
            }

            const auto& current = list[(size_t) bank];
            info.bankIndex = bank;
            info.bankName = current.name;
            info.presetCount = (int) current.presets.size();
            if (includeLists)
                for (const auto& e : current.presets)
                    info.presetNames.push_back (e.name);

            // Files can come and go, which shifts positions, so the preset is found by name here.
            // A name that the bank does not contain gives -1 but is still shown;
            // stepInstrumentProgram handles that value. With duplicate names the first one counts.
            if (record.presetName.isNotEmpty() && current.isFileBank())
            {
                info.presetIndex = -1;
                for (int e = 0; e < (int) current.presets.size(); ++e)
                    if (current.presets[(size_t) e].name == record.presetName)
                    {
                        info.presetIndex = e;
                        break;
                    }
                info.presetName = record.presetName;
            }
            else if (juce::isPositiveAndBelow (info.presetIndex, (int) current.presets.size()))
            {
                info.presetName = current.presets[(size_t) info.presetIndex].name;
            }
            else
            {
                info.presetName = record.presetName.isNotEmpty() ? record.presetName : juce::String ("Init / Current");
            }
            break;
        }
        case InstrumentKind::MidiOut:
        {
            info.isMidiOut = true;
            info.bankCount = 16;
            info.bankIndex = juce::jlimit (0, 15, record.bankIndex);
            info.presetIndex = juce::jlimit (0, 127, record.programIndex);
            info.presetCount = 128;
            info.bankName = "MIDI Bnk " + juce::String (info.bankIndex);
            info.presetName = gmProgramName (info.presetIndex);
            if (includeLists)
            {
                for (int b = 0; b < 16; ++b)
                    info.bankNames.push_back ("MIDI Bank " + juce::String (b));
                for (int p = 0; p < 128; ++p)
                    info.presetNames.push_back (gmProgramName (p));
            }
            break;
        }
        case InstrumentKind::SoundFont:
            fillSoundFontBankPresetInfo (info, index, record, includeLists); // --- soundfont ---
            break;
        default: break;
    }
    return info;
}

void AudioEngine::setInstrumentBank (int index, int bank)
{
    Instrument record;
    juce::AudioProcessor* instance = nullptr;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return;
        record = project.instruments[(size_t) index];
        if (index < (int) instrumentRuntimes.size())
            instance = instrumentRuntimes[(size_t) index]->plugin.get();
    }

    if (record.kind == InstrumentKind::VST3)
    {
        const auto name = instance != nullptr && instance->getName().isNotEmpty() ? instance->getName() : record.pluginName;
        const auto list = presetLibrary != nullptr ? presetLibrary->buildPresetList (instance, name, false)
                                                   : PluginPresetLibrary::listPluginPrograms (instance);
        // An empty list ends the call before anything is written, and the upper limit of the clamp
        // below would otherwise be -1.
        if (list.empty())
            return;
        const auto b = juce::jlimit (0, (int) list.size() - 1, bank);
        {
            // The record must hold the new bank before setInstrumentProgram runs, because that
            // method reads the bank back from it through currentBankOf. Index and name are stored
            // together so that the right one of two banks with the same name is found. The inner
            // block ends the guard first, as setInstrumentProgram takes the lock itself.
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
                return;
            auto& target = project.instruments[(size_t) index];
            target.bankIndex = b;
            target.bankName = list[(size_t) b].name;
            target.programIndex = 0;
            editGeneration.fetch_add (1);
        }
        setInstrumentProgram (index, 0);
    }
    else if (record.kind == InstrumentKind::SoundFont)
        selectSoundFontPreset (index, bank, 0); // --- soundfont ---
    else if (record.kind == InstrumentKind::MidiOut)
    {
        // The values to send are copied out under the lock and sent after its release. Unlike the
        // plugin branch, a bank change here keeps the program number instead of going back to 0.
        int channel = 1, b = 0, program = 0;
        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
                return;
            auto& target = project.instruments[(size_t) index];
            target.bankIndex = b = juce::jlimit (0, 15, bank);
            target.bankName = "MIDI Bank " + juce::String (target.bankIndex);
            channel = juce::jlimit (1, 16, target.midiChannel);
            program = juce::jlimit (0, 127, target.programIndex);
            editGeneration.fetch_add (1);
        }
        sendBankAndProgram (channel, b, program);
    }
}

void AudioEngine::setInstrumentProgram (int index, int program)
{
    Instrument record;
    InstrumentRuntime* runtime = nullptr;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            return;
        record = project.instruments[(size_t) index];
        if (index < (int) instrumentRuntimes.size())
            runtime = instrumentRuntimes[(size_t) index].get();
    }

    switch (record.kind)
    {
        case InstrumentKind::Sampler:
        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (juce::isPositiveAndBelow (index, (int) project.instruments.size()))
            {
                // -1 plays every slot; no sampler has more than 256.
                project.instruments[(size_t) index].sampleSlot = juce::jlimit (-1, 255, program);
                editGeneration.fetch_add (1);
            }
            break;
        }
        case InstrumentKind::Synth:
        {
            const auto preset = BuiltinSynth::clampPreset (program);
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
                break;
            project.instruments[(size_t) index].synthPreset = preset;
            project.instruments[(size_t) index].presetName = presetNameForSynth (preset);
            if (index < (int) instrumentRuntimes.size())
                instrumentRuntimes[(size_t) index]->synth.setPreset (preset);
            editGeneration.fetch_add (1);
            break;
        }
        case InstrumentKind::SoundFont:
            selectSoundFontPreset (index, record.bankIndex, program); // --- soundfont ---
            break;
        case InstrumentKind::VST3:
        {
            auto* instance = runtime != nullptr ? runtime->plugin.get() : nullptr;
            const auto name = instance != nullptr && instance->getName().isNotEmpty() ? instance->getName() : record.pluginName;
            const auto list = presetLibrary != nullptr ? presetLibrary->buildPresetList (instance, name, false)
                                                       : PluginPresetLibrary::listPluginPrograms (instance);
            if (list.empty())
                break;
            // Uses the bank stored in the record, so a caller that wants another bank has to store
            // it first, as setInstrumentBank does.
            const auto b = currentBankOf (list, record);
            const auto& bank = list[(size_t) b];
            if (bank.presets.empty())
                break;
            // The bank is not empty here, so the range is valid. Program 12 in a bank of ten
            // presets selects entry 9.
            const auto p = juce::jlimit (0, (int) bank.presets.size() - 1, program);
            const auto& entry = bank.presets[(size_t) p];

            // Without a loaded plugin there is nothing to switch, but the choice is still written
            // to the record below.
            if (instance != nullptr)
            {
                const auto loaded = holdingInstance (*runtime, [&] {
                    const auto programs = instance->getNumPrograms();
                    if (bank.source == PluginPresetBank::programs && entry.programIndex >= 0 && programs >= 1)
                    {
                        instance->setCurrentProgram (juce::jlimit (0, programs - 1, entry.programIndex));
                        return true;
                    }
                    const juce::File file (entry.filePath);
                    // An entry with no existing file behind it counts as loaded, so the record
                    // still moves to it. Only an existing file that the plugin fails to load gives
                    // false, and then the record keeps its previous preset.
                    return ! (juce::File::isAbsolutePath (entry.filePath) && file.existsAsFile())
                           || velmora::loadPluginPresetFile (instance, file);
                });
                if (! loaded)
                    break;
            }

            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
                break;
            auto& target = project.instruments[(size_t) index];
            // The bank is written back as well, because currentBankOf may have found it at another
            // index than the stored one.
            target.bankIndex = b;
            target.bankName = bank.name;
            target.programIndex = p;
            target.presetName = entry.name;
            if (bank.source == PluginPresetBank::programs && index < (int) instrumentRuntimes.size())
            {
                const auto channel = juce::jlimit (1, 16, target.midiChannel);
                const auto programIndex = juce::jmax (0, entry.programIndex);
                auto& pending = instrumentRuntimes[(size_t) index]->pendingMidi;
                // A program change carries only 0 to 127, so the rest goes out as a bank select on
                // controller 0. Program 300 becomes bank 2 and program 44. Both events sit at
                // position 0, where the buffer keeps the order of insertion; the bank has to come
                // first because it applies to the program change that follows.
                pending.addEvent (juce::MidiMessage::controllerEvent (channel, 0, juce::jlimit (0, 127, programIndex / 128)), 0);
                pending.addEvent (juce::MidiMessage::programChange (channel, programIndex % 128), 0);
            }
            editGeneration.fetch_add (1);
            break;
        }
        case InstrumentKind::MidiOut:
        {
            int channel = 1, bank = 0, p = 0;
            {
                const ProjectLock::ExclusiveGuard guard (projectLock);
                if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
                    break;
                auto& target = project.instruments[(size_t) index];
                target.programIndex = p = juce::jlimit (0, 127, program);
                target.presetName = gmProgramName (target.programIndex);
                channel = juce::jlimit (1, 16, target.midiChannel);
                bank = juce::jlimit (0, 127, target.bankIndex);
                editGeneration.fetch_add (1);
            }
            sendBankAndProgram (channel, bank, p);
            break;
        }
        default: break;
    }
}

bool AudioEngine::stepInstrumentBank (int index, int delta)
{
    if (delta == 0 || isSamplerInstrument (index) || ! juce::isPositiveAndBelow (index, (int) copyProject().instruments.size()))
        return false;
    // Asks with lists so that a plugin's bank list is built if need be, and the count does not
    // rest on the cached list alone.
    const auto info = getInstrumentBankPresetInfo (index, true);
    // With one bank there is nowhere to step, and a count of 0 must not reach the modulo below.
    if (info.bankCount <= 1)
        return false;
    // Adding the count before the second modulo wraps negative steps, since the remainder of a
    // negative number is negative in C++. From bank 0 of 5, a delta of -1 gives -1, then 4, and
    // again 4.
    setInstrumentBank (index, ((info.bankIndex + delta) % info.bankCount + info.bankCount) % info.bankCount);
    return true;
}

bool AudioEngine::stepInstrumentProgram (int index, int delta)
{
    if (delta == 0 || isSamplerInstrument (index) || ! juce::isPositiveAndBelow (index, (int) copyProject().instruments.size()))
        return false;
    const auto info = getInstrumentBankPresetInfo (index, true);
    if (info.presetCount <= 1)
        return false;
    // An index of -1 means that the current preset is not in the bank, so there is no position to
    // count from. A step forward then starts at the first preset and a step back at the last,
    // whatever the size of delta. Otherwise the index wraps as in stepInstrumentBank.
    const auto next = info.presetIndex < 0 ? (delta > 0 ? 0 : info.presetCount - 1)
                                           : ((info.presetIndex + delta) % info.presetCount + info.presetCount) % info.presetCount;
    setInstrumentProgram (index, next);
    return true;
}

void AudioEngine::setMidiOutBankProgram (int index, int bank, int program)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! juce::isPositiveAndBelow (index, (int) project.instruments.size()))
        return;
    const auto b = juce::jlimit (0, 127, bank);
    const auto p = juce::jlimit (0, 127, program);
    auto& record = project.instruments[(size_t) index];
    if (index < (int) instrumentRuntimes.size())
    {
        const auto channel = juce::jlimit (1, 16, record.midiChannel);
        auto& pending = instrumentRuntimes[(size_t) index]->pendingMidi;
        // The bank number goes out whole in the coarse bank select, controller 0, and the fine
        // one, controller 32, is set to 0. Both must precede the program change, which is what
        // makes the receiver use the new bank.
        pending.addEvent (juce::MidiMessage::controllerEvent (channel, 0, b), 0);
        pending.addEvent (juce::MidiMessage::controllerEvent (channel, 32, 0), 0);
        pending.addEvent (juce::MidiMessage::programChange (channel, p), 0);
    }
    record.bankName = "MIDI Bnk " + juce::String (b);
    // The number is padded to three digits, so program 7 reads "MIDI Prog 007".
    record.presetName = "MIDI Prog " + juce::String (p).paddedLeft ('0', 3);
    editGeneration.fetch_add (1);
}
} // namespace velmora
