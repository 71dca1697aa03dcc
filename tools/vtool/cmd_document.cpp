// Song document commands: write the demo song, summarise a project file, resave one.
#include "tools/vtool/Vtool.h"
#include "tools/vtool/SilentInstrumentsJson.h"

#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <algorithm>

namespace
{
using namespace velmora;

// Works from the project's own data, without an engine. The returned var wraps a JUCE
// DynamicObject, which the load command extends with more keys before it prints the summary.
juce::var projectSummary (const Project& p)
{
    juce::Array<juce::var> instruments, tracks, patterns, scenes;
    for (const auto& i : p.instruments)
        instruments.add (i.name);
    for (const auto& t : p.tracks)
        tracks.add (t.name);
    for (const auto& pattern : p.patterns)
        patterns.add (pattern.name);
    for (const auto& s : p.liveSceneNames)
        scenes.add (s);

    // Empty slots are skipped, so this is the number of slots in use and not the length of the
    // list: three slots with one empty give 2.
    int globalFx = 0;
    for (const auto& slot : p.globalFx)
        globalFx += slot.isEmpty() ? 0 : 1;

    return vtool::object ({ { "file", p.filePath },
                            { "name", p.name },
                            { "bpm", p.bpm },
                            { "instruments", (int) p.instruments.size() },
                            { "tracks", (int) p.tracks.size() },
                            { "patterns", (int) p.patterns.size() },
                            { "clips", (int) p.clips.size() },
                            { "audioClips", (int) p.audioClips.size() },
                            { "scenes", (int) p.liveSceneNames.size() },
                            { "globalFx", globalFx },
                            { "nextIdCounter", p.nextIdCounter },
                            { "instrumentNames", instruments },
                            { "trackNames", tracks },
                            { "patternNames", patterns },
                            { "sceneNames", scenes } });
}

// The plug-in instruments that stay silent when the song is loaded and the
// effects it cannot make, found by loading it the way the program does.
void addMissingPlugins (const Project& p, juce::DynamicObject& summary)
{
    // A VST3 instrument without a plug-in id names nothing that could be loaded, so it does not
    // count as hosting one.
    const bool hostsPlugins = std::any_of (p.instruments.begin(), p.instruments.end(), [] (const Instrument& i) {
        return i.kind == InstrumentKind::VST3 && i.pluginId.isNotEmpty();
    });
    // Master and track inserts are lists, where having an entry is enough. The global list can
    // hold empty slots, so its entries are tested one by one.
    const auto storesEffects = ! p.masterInserts.empty() || std::any_of (p.tracks.begin(), p.tracks.end(), [] (const Track& t) {
        return ! t.inserts.empty();
    }) || std::any_of (p.globalFx.begin(), p.globalFx.end(), [] (const InsertSlotConfig& s) { return ! s.isEmpty(); });

    // Both lists stay empty when the song refers to no plug-in. The properties are set below in
    // either case, so a reader of the JSON can rely on both keys being there.
    juce::Array<juce::var> instruments, effects;
    if (hostsPlugins || storesEffects)
    {
        // Building an engine and loading the song into it is the costly part of the summary, hence
        // the test above. The engine lives just for this block, so its answers are copied into the
        // JSON arrays before it goes.
        AudioEngine engine (AudioEngine::Role::offline);
        engine.loadProject (p);
        instruments = vtool::silentInstrumentsJson (engine.getSilentInstruments());
        for (const auto& m : engine.getMissingEffects())
            effects.add (vtool::object ({ { "slot", m.slot }, { "plugin", m.plugin }, { "reason", m.reason } }));
    }
    summary.setProperty ("missingPlugins", instruments);
    summary.setProperty ("missingEffects", effects);
}

vtool::Registrar demo ("demo", "DIR  write \"Neon Pulse (Demo).velmora\" into DIR unless it exists",
                       [] (const juce::StringArray& args)
{
    if (args.size() != 1)
        return vtool::fail ("usage: vtool demo DIR");

    juce::String path;
    // A false return covers both a file that was already there and a failed write. The path filled
    // in by the call tells them apart: if a file exists there, the command reports alreadyExisted
    // and succeeds, otherwise it fails.
    const bool written = writeDemoProjectFile (vtool::fileArg (args[0]), &path);
    const bool existed = ! written && juce::File (path).existsAsFile();
    if (! written && ! existed)
        return vtool::fail ("could not write the demo song to \"" + path + "\"");

    return vtool::printJson (vtool::object ({ { "file", path }, { "written", written }, { "alreadyExisted", existed } }));
});

vtool::Registrar load ("load", "FILE  load a project file and print a summary", [] (const juce::StringArray& args)
{
    if (args.size() != 1)
        return vtool::fail ("usage: vtool load FILE");

    Project project;
    juce::String error;
    juce::StringArray leftOut;
    // On failure the command prints the error alone. On success leftOut may still hold notes,
    // which go into the summary and do not make the command fail.
    if (! ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error, &leftOut))
        return vtool::fail (error);

    auto summary = projectSummary (project);
    // What the song could not hold, as the program's message lists it.
    juce::Array<juce::var> notes;
    for (const auto& note : leftOut)
        notes.add (note);
    // A var holding a DynamicObject shares it by reference, so properties set through this
    // pointer, here and in addMissingPlugins, appear in the summary printed below.
    summary.getDynamicObject()->setProperty ("leftOut", notes);
    addMissingPlugins (project, *summary.getDynamicObject());
    return vtool::printJson (summary);
});

vtool::Registrar resave ("resave", "IN OUT  load a project file and save it again", [] (const juce::StringArray& args)
{
    if (args.size() != 2)
        return vtool::fail ("usage: vtool resave IN OUT");

    Project project;
    juce::String error;
    // IN is loaded in full before OUT is written, so a failed load returns here and leaves OUT as
    // it was.
    if (! ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error))
        return vtool::fail (error);

    const auto target = vtool::fileArg (args[1]);
    if (! ProjectSerializer::saveToFile (project, target, &error))
        return vtool::fail (error);

    return vtool::printJson (vtool::object ({ { "file", target.getFullPathName() }, { "saved", true } }));
});
} // namespace
