/*
 * Lists the instruments of a song, adds a plug-in to a song and writes the result, and registers
 * an option that puts a built-in synth into an engine. Both command forms load the file into a new
 * engine and then work on the project held there, so the listing and the written song show the
 * engine's state. When an instrument is added, its pool index is handed back, and a negative index
 * means failure.
 */
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace
{
// A kind without a case reads "Unknown" instead of stopping the listing; listPool writes the raw
// number next to the name, so it can still be identified.
juce::String kindName (int kind)
{
    switch (kind)
    {
        case velmora::InstrumentKind::Sampler: return "Sampler";
        case velmora::InstrumentKind::Synth: return "Synth";
        case velmora::InstrumentKind::VST3: return "VST3";
        case velmora::InstrumentKind::MidiOut: return "MIDI Out";
        case velmora::InstrumentKind::SoundFont: return "SoundFont";
        default: return "Unknown";
    }
}

// A preset number 0..4 or a preset name such as "Sub Sine" (any letter case).
int parseSynthPreset (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Text made of digits counts only as a number: "4" gives 4, while "7" gives -1 without
    // reaching the name search.
    if (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty())
    {
        const auto value = trimmed.getIntValue();
        return value <= 4 ? value : -1;
    }
    for (int p = 0; p < 5; ++p)
        if (velmora::AudioEngine::presetNameForSynth (p).equalsIgnoreCase (trimmed))
            return p;
    return -1;
}

// Returns the new instrument's pool index, or a negative value with the error set. A bad preset is
// turned down before the engine is touched.
const vtool::NoteOptionRegistrar synthOption ({ "--synth", "PRESET",
    [] (const juce::StringArray& args, int flagIndex, velmora::AudioEngine& engine, juce::String& error) {
        const auto preset = parseSynthPreset (args[flagIndex + 1]);
        if (preset < 0)
        {
            error = "--synth takes a preset 0..4 or one of Acid Bass, Poly Saw, FM Pluck, Warm Pad, Sub Sine";
            return -1;
        }
        const auto index = engine.addBuiltinSynthInstrument (preset, {});
        if (index < 0)
            error = "the song's instrument pool is full";
        return index;
    } });

// The engine receives the project only after the file has loaded, so a failed load leaves the
// engine as it was.
bool loadSong (const juce::String& path, velmora::AudioEngine& engine, juce::String& error)
{
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (path), project, &error))
        return false;
    engine.loadProject (std::move (project));
    return true;
}

juce::var listPool (velmora::AudioEngine& engine)
{
    juce::Array<juce::var> list;
    // The entries are built inside the callback from the project's values, so the pool is not
    // needed once readProject has returned.
    engine.readProject ([&] (const velmora::Project& p) {
        for (int i = 0; i < (int) p.instruments.size(); ++i)
        {
            const auto& instrument = p.instruments[(size_t) i];
            list.add (vtool::object ({ { "index", i },
                                       { "name", instrument.name },
                                       { "kind", instrument.kind },
                                       { "kindName", kindName (instrument.kind) },
                                       { "pluginId", instrument.pluginId },
                                       { "presetName", instrument.presetName } }));
        }
    });
    return list;
}

// Lists a song's instrument pool; `add-plugin` hosts a scanned plug-in as a
// new instrument and writes the song with it.
int instrumentsCommand (const juce::StringArray& args)
{
    // A single argument is taken as a song path, whatever it says.
    if (args.size() == 1)
    {
        velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
        juce::String error;
        if (! loadSong (args[0], engine, error))
            return vtool::fail (error);
        return vtool::printJson (vtool::object ({ { "instruments", listPool (engine) } }));
    }

    if (args.size() == 4 && args[0] == "add-plugin")
    {
        velmora::AudioEngine engine;
        juce::String error;
        if (! loadSong (args[1], engine, error))
            return vtool::fail (error);
        const auto index = engine.addVstInstrument (args[2], error);
        if (index < 0)
            return vtool::fail (error.isNotEmpty() ? error : juce::String ("the song's instrument pool is full"));
        // The snapshot is taken after the plug-in was added, so it contains the new instrument.
        // The source song stays unchanged unless OUT_SONG names the same file.
        if (! velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), vtool::fileArg (args[3]), &error))
            return vtool::fail (error);
        return vtool::printJson (vtool::object ({ { "index", index }, { "instruments", listPool (engine) } }));
    }

    return vtool::fail ("usage: vtool instruments SONG | instruments add-plugin SONG PLUGIN_ID OUT_SONG");
}

const vtool::Registrar instruments ("instruments", "SONG | add-plugin SONG PLUGIN_ID OUT_SONG", instrumentsCommand);
} // namespace
