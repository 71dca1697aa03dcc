// Instrument and effect tools: the instrument pool, global effect slots and
// track inserts. Each step is one of the engine's own operations, which lock,
// build and publish the runtime objects themselves.
#include "control/McpSongJson.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "engine/AudioEngine.h"

#include <filesystem>
#include <limits>

namespace velmora::mcp
{
namespace
{
constexpr int kMaxDigitsOfAnIndex = 9; // stays inside int

bool hasDotSegment (const juce::String& path)
{
    for (const auto& segment : juce::StringArray::fromTokens (path, "/", ""))
        if (segment == "." || segment == "..")
            return true;
    return false;
}

// An instrument's file must name an existing regular file by a plain absolute
// path: nothing relative to wherever the program happens to run, no folder
// and no device.
juce::File requireInstrumentFile (const juce::var& arguments)
{
    const auto path = requireArgument (arguments, "file");
    if (! path.startsWithChar ('/'))
        throw ToolError ("file must be an absolute path");

    const juce::File file (path);
    std::error_code error;
    if (hasDotSegment (path) || ! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        throw ToolError ("File not found: " + file.getFullPathName());
    return file;
}

int addInstrumentOfKind (AudioEngine& engine, const juce::String& kind, const juce::var& arguments, juce::String& error)
{
    const auto name = textArgument (arguments, "name");
    // Read whatever the kind, so a wrong one fails the call whichever kind it names.
    const auto synthPreset = intArgument (arguments, "synth_preset", 0, { 0, 4 });
    const auto midiChannel = intArgument (arguments, "midi_channel", 1, { 1, 16 });
    if (kind == "sampler")
        return engine.addBuiltinSamplerInstrument (name.trim().isEmpty() ? juce::String ("Pad Sampler") : name);
    if (kind == "synth")
        return engine.addBuiltinSynthInstrument (synthPreset, name);
    if (kind == "midi_out")
        return engine.addMidiOutInstrument (midiChannel, name);
    if (kind == "vst")
        return engine.addVstInstrument (requireArgument (arguments, "plugin_id"), error);
    if (kind == "sample_file")
        return engine.addSampleInstrument (requireInstrumentFile (arguments));
    if (kind == "soundfont")
        return engine.addSoundFontInstrument (requireInstrumentFile (arguments), &error);
    throw ToolError ("Unknown kind: " + kind);
}

bool instrumentExists (AudioEngine& engine, int index)
{
    bool exists = false;
    engine.readProject ([&] (const Project& project) { exists = index >= 0 && index < (int) project.instruments.size(); });
    return exists;
}

juce::var presetReply (const BankPresetInfo& info)
{
    juce::Array<juce::var> banks, presets;
    for (const auto& name : info.bankNames)
        banks.add (name);
    for (const auto& name : info.presetNames)
        presets.add (name);
    return makeJsonObject ({ { "bank", info.bankName },
                             { "preset", info.presetName },
                             { "banks", banks },
                             { "presets_in_bank", presets } });
}

// The track's insert list, or the master's for -1; null when the track does not exist.
const std::vector<InsertSlotConfig>* insertsOf (const Project& project, int track)
{
    if (track == -1)
        return &project.masterInserts;
    if (track >= 0 && track < (int) project.tracks.size())
        return &project.tracks[(size_t) track].inserts;
    return nullptr;
}

void requireInsertSlot (AudioEngine& engine, int track, int slot)
{
    bool trackExists = false, slotExists = false;
    engine.readProject ([&] (const Project& project) {
        if (const auto* inserts = insertsOf (project, track))
        {
            trackExists = true;
            slotExists = slot >= 0 && slot < (int) inserts->size();
        }
    });
    if (! trackExists)
        throw ToolError ("No such track");
    if (! slotExists)
        throw ToolError ("No such insert slot");
}
// A bank or preset as set_instrument_preset takes it: a name, or an index
// given as text or as a whole number. A list or an object would read as empty
// text, which every name contains.
juce::String entryArgument (const juce::var& arguments, const char* key)
{
    // Empty text would match every name and pick the first.
    const auto* takes = "a name or a 0-based index";
    const auto& value = arguments[key];
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty())
            throw ToolError (juce::String (key) + " must be " + takes);
        return text;
    }
    return juce::String (toIntArgument (value, key, { 0, std::numeric_limits<int>::max(), takes }));
}
} // namespace

int matchListEntry (const std::vector<juce::String>& names, const juce::String& text, const juce::String& word)
{
    if (text.isNotEmpty() && text.length() <= kMaxDigitsOfAnIndex && text.containsOnly ("0123456789"))
    {
        const auto index = text.getIntValue();
        if (index < (int) names.size())
            return index;
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (text))
            return (int) i;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].containsIgnoreCase (text))
            return (int) i;
    throw ToolError ("No such " + word + ": " + text);
}

juce::var toolAddInstrument (AudioEngine& engine, const juce::var& arguments)
{
    const auto kind = requireArgument (arguments, "kind");
    bool full = false;
    engine.readProject ([&] (const Project& project) { full = (int) project.instruments.size() >= kMaxInstruments; });
    if (full)
        throw ToolError ("The instrument pool already holds the maximum of " + juce::String (kMaxInstruments) + " instruments");

    Instrument standIn;
    standIn.name = textArgument (arguments, "name");
    standIn.pluginId = textArgument (arguments, "plugin_id");
    standIn.sampleFilePath = textArgument (arguments, "file");
    if (kind == "sampler")
        standIn.samplerPads.resize ((size_t) padCountForLayout (3)); // the most pads a kit shows
    refusalIsToolError ([&] { engine.requireRoomForInstrument (std::move (standIn)); });
    juce::String error;
    const auto index = addInstrumentOfKind (engine, kind, arguments, error);
    if (index < 0)
        throw ToolError (error.isNotEmpty() ? error : juce::String ("Could not add instrument"));
    return makeJsonObject ({ { "instrument_index", index } });
}

juce::var toolSetInstrumentPreset (AudioEngine& engine, const juce::var& arguments)
{
    const auto index = requireIntArgument (arguments, "instrument_index");
    // Without this the engine would answer a made-up "Bank" / "Default" for it.
    if (! instrumentExists (engine, index))
        throw ToolError ("No such instrument");

    auto info = engine.getInstrumentBankPresetInfo (index, true);
    if (hasArgument (arguments, "bank"))
    {
        const auto bank = matchListEntry (info.bankNames, entryArgument (arguments, "bank"), "bank");
        if (! hasArgument (arguments, "preset"))
        {
            engine.setInstrumentBank (index, bank);
            return presetReply (engine.getInstrumentBankPresetInfo (index, true));
        }

        // The presets to match are those of the new bank, known only once it
        // is chosen; a preset it lacks chooses the bank and preset of before again.
        const auto before = info;
        if (bank != before.bankIndex)
            engine.setInstrumentBank (index, bank);
        info = engine.getInstrumentBankPresetInfo (index, true);
        try
        {
            engine.setInstrumentProgram (index, matchListEntry (info.presetNames, entryArgument (arguments, "preset"), "preset"));
        }
        catch (const ToolError&)
        {
            if (bank != before.bankIndex)
            {
                engine.setInstrumentBank (index, before.bankIndex);
                if (before.presetIndex >= 0)
                    engine.setInstrumentProgram (index, before.presetIndex);
            }
            throw;
        }
        return presetReply (engine.getInstrumentBankPresetInfo (index, true));
    }

    if (hasArgument (arguments, "preset"))
    {
        engine.setInstrumentProgram (index, matchListEntry (info.presetNames, entryArgument (arguments, "preset"), "preset"));
        info = engine.getInstrumentBankPresetInfo (index, true);
    }
    return presetReply (info);
}

juce::var toolRemoveInstrument (AudioEngine& engine, const juce::var& arguments)
{
    if (! engine.removeInstrument (requireIntArgument (arguments, "instrument_index")))
        throw ToolError ("Could not remove that instrument");
    return makeJsonObject ({ { "removed", true } });
}

juce::var toolSetGlobalFx (AudioEngine& engine, const juce::var& arguments)
{
    const auto slot = requireIntArgument (arguments, "slot", { 0, kNumGlobalFxSlots - 1, "0-15" });
    const auto clear = boolArgument (arguments, "clear", false);
    const auto pluginId = hasArgument (arguments, "plugin_id") ? requireArgument (arguments, "plugin_id") : juce::String();
    const auto bypassed = optionalBoolArgument (arguments, "bypassed");
    const auto level = optionalNumberArgument (arguments, "return_level", "a number from 0 to 2");

    // Loading replaces the slot whole, so it is the one step that can fail
    // and comes first; a clear before it would change nothing it keeps.
    if (pluginId.isNotEmpty())
    {
        refusalIsToolError ([&] { engine.requireRoomForGlobalFx (slot, pluginId); });
        juce::String error;
        if (! engine.setGlobalFxSlot (slot, pluginId, error))
            throw ToolError (error.isNotEmpty() ? error : juce::String ("Could not load the plugin"));
    }
    else if (clear)
        engine.clearGlobalFxSlot (slot);

    if (bypassed)
        engine.setGlobalFxBypassed (slot, *bypassed);
    if (level)
        engine.setGlobalFxReturnLevel (slot, (float) juce::jlimit (0.0, 2.0, *level));
    return makeJsonObject ({ { "slot", slot } });
}

juce::var toolTrackInsert (AudioEngine& engine, const juce::var& arguments)
{
    const auto track = requireIntArgument (arguments, "track", { -1, std::numeric_limits<int>::max(), "a track index, or -1 for the master bus" });
    const auto action = requireArgument (arguments, "action");
    if (action != "add" && action != "clear" && action != "bypass")
        throw ToolError ("Unknown action: " + action);
    const auto slot = action == "add" ? intArgument (arguments, "slot", 0) : requireIntArgument (arguments, "slot");
    const auto bypassed = boolArgument (arguments, "bypassed", true);

    if (action == "add")
    {
        const auto pluginId = requireArgument (arguments, "plugin_id");
        bool trackExists = false;
        engine.readProject ([&] (const Project& project) { trackExists = insertsOf (project, track) != nullptr; });
        if (! trackExists)
            throw ToolError ("No such track");

        refusalIsToolError ([&] { engine.requireRoomForInsert (track, -1, pluginId); });
        juce::String error;
        const auto added = engine.addInsert (track, pluginId, error);
        if (added < 0)
            throw ToolError (error.isNotEmpty() ? error : juce::String ("Could not add the effect"));
        return makeJsonObject ({ { "slot", added } });
    }

    // The engine would ignore a track or slot that is not there; say so instead of "ok".
    requireInsertSlot (engine, track, slot);
    if (action == "clear")
        engine.removeInsert (track, slot);
    else
        engine.setInsertBypassed (track, slot, bypassed);
    return makeJsonObject ({ { "ok", true } });
}
} // namespace velmora::mcp
