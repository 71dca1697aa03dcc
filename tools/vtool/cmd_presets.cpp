/*
 * Lists a song's instrument presets as JSON, or moves one plug-in preset between a hosted
 * instrument and a preset file. presetsCommand checks the argument shape, then openInstrument
 * loads the song into the engine and settles the instrument index, on which the later code relies
 * without testing it again. Listing ends in listCommand and writes no file. Loading and saving
 * need a live plug-in instance, and both finish by writing the engine's song to OUT_SONG before
 * the result is printed.
 */
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace
{
juce::var toVar (const std::vector<juce::String>& names)
{
    juce::Array<juce::var> list;
    for (const auto& n : names)
        list.add (n);
    return list;
}

// Loads the song into a hosting engine and checks the instrument index.
bool openInstrument (velmora::AudioEngine& engine, const juce::StringArray& args, int& index, juce::String& error)
{
    // The project is moved into the engine below, so this local must not be read after
    // loadProject. That is why the instrument count comes from readProject.
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[1]), project, &error))
        return false;
    engine.loadProject (std::move (project));

    const auto text = args[2].trim();
    // Text that is not purely digits becomes -1 and fails the range check below. "3" gives 3,
    // while "-1", "2a" and an empty argument give -1. The isNotEmpty test is needed because
    // containsOnly is true for an empty string.
    index = text.containsOnly ("0123456789") && text.isNotEmpty() ? text.getIntValue() : -1;
    int count = 0;
    engine.readProject ([&] (const velmora::Project& p) { count = (int) p.instruments.size(); });
    if (index < 0 || index >= count)
    {
        error = "the song has no instrument " + text;
        return false;
    }
    return true;
}

// The index must already be within the song's instrument list, as openInstrument ensures, because
// the lambda below subscripts without a check.
int listCommand (velmora::AudioEngine& engine, int index)
{
    const auto info = engine.getInstrumentBankPresetInfo (index, true);
    velmora::Instrument record;
    // The record is copied out, so the bank lookup below can use it after the read callback has
    // returned.
    engine.readProject ([&] (const velmora::Project& p) { record = p.instruments[(size_t) index]; });

    juce::Array<juce::var> banks;
    // For other instrument kinds, or without a preset library, the list stays empty and "banks" is
    // still printed as an empty array, so readers of the JSON can rely on the key.
    if (record.kind == velmora::InstrumentKind::VST3 && engine.getPresetLibrary() != nullptr)
    {
        for (const auto& bank : engine.getPresetLibrary()->cachedPresetList (record.pluginName))
        {
            juce::Array<juce::var> entries;
            for (const auto& e : bank.presets)
                entries.add (vtool::object ({ { "name", e.name }, { "programIndex", e.programIndex }, { "file", e.filePath } }));
            banks.add (vtool::object ({ { "source", bank.source }, { "name", bank.name }, { "folder", bank.folder }, { "presets", entries } }));
        }
    }

    return vtool::printJson (vtool::object ({ { "instrument", index },
                                              { "hasPluginInstance", engine.hasPluginInstance (index) },
                                              { "bankIndex", info.bankIndex },
                                              { "bankCount", info.bankCount },
                                              { "bankName", info.bankName },
                                              { "presetIndex", info.presetIndex },
                                              { "presetCount", info.presetCount },
                                              { "presetName", info.presetName },
                                              { "bankNames", toVar (info.bankNames) },
                                              { "presetNames", toVar (info.presetNames) },
                                              { "isPlugin", info.isPlugin },
                                              { "isMidiOut", info.isMidiOut },
                                              { "isSoundFont", info.isSoundFont },
                                              { "hasPresetList", info.hasPresetList },
                                              { "banks", banks } }));
}

int presetsCommand (const juce::StringArray& args)
{
    // StringArray returns an empty string for an index out of range, so a call without arguments
    // ends at the usage message below.
    const auto sub = args[0];
    const auto usage = "usage: vtool presets list SONG INSTRUMENT | presets load|save SONG INSTRUMENT FILE OUT_SONG";
    // The counts include the subcommand word itself: list takes two more arguments, load and save
    // take four. Past this test args[1] and args[2] exist, and args[3] and args[4] exist for load
    // and save.
    if (! ((sub == "list" && args.size() == 3) || ((sub == "load" || sub == "save") && args.size() == 5)))
        return vtool::fail (usage);

    velmora::AudioEngine engine;
    juce::String error;
    int index = -1;
    if (! openInstrument (engine, args, index, error))
        return vtool::fail (error);

    if (sub == "list")
        return listCommand (engine, index);

    // Listing was handled above because it also works without an instance; load and save act on
    // the running plug-in.
    if (! engine.hasPluginInstance (index))
        return vtool::fail ("instrument " + juce::String (index) + " hosts no plug-in (is it scanned? see vtool plugins scan)");

    const auto file = vtool::fileArg (args[3]);
    const auto out = vtool::fileArg (args[4]);
    if (sub == "load")
    {
        // The engine's own error text wins, and the file path is named only when that text is
        // empty.
        if (! engine.loadPluginPresetFile (index, file, &error))
            return vtool::fail (error.isNotEmpty() ? error : "could not load " + file.getFullPathName());
    }
    else if (! engine.savePluginPresetFile (index, file, &error))
    {
        return vtool::fail (error.isNotEmpty() ? error : "could not save " + file.getFullPathName());
    }

    // The snapshot is taken after the preset step, so for load it comes from the engine as the
    // preset left it. Save writes OUT_SONG as well.
    if (! velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), out, &error))
        return vtool::fail (error);

    juce::String presetName;
    // Read after the action, so the printed name is the one the song holds now rather than the one
    // it was loaded with.
    engine.readProject ([&] (const velmora::Project& p) { presetName = p.instruments[(size_t) index].presetName; });
    return vtool::printJson (vtool::object ({ { "instrument", index },
                                              { "action", sub },
                                              { "file", file.getFullPathName() },
                                              { "bytes", (juce::int64) file.getSize() },
                                              { "presetName", presetName },
                                              { "song", out.getFullPathName() } }));
}

// Constructing this object hands the command word, its usage text and its function to vtool;
// nothing else in this code calls presetsCommand.
const vtool::Registrar presets ("presets", "list SONG INSTRUMENT | load|save SONG INSTRUMENT FILE OUT_SONG", presetsCommand);
} // namespace
