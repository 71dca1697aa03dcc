// Pattern bundle and loop library commands: export patterns of a song as a
// bundle, add a bundle to a song, list the loops and show the pattern a loop becomes.
#include "tools/vtool/Vtool.h"

#include "document/AtomicFile.h"
#include "document/LoopConversion.h"
#include "document/LoopLibrary.h"
#include "document/PatternBundle.h"
#include "document/PatternBundleAssembly.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace
{
using namespace velmora;

// Reads a whole number with an optional minus: " -12 " gives -12, while "1.5" and "12a" fail. The
// ten-character limit counts the sign. On failure value is left as it was.
bool parseInteger (const juce::String& text, int& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.trimCharactersAtStart ("-").containsOnly ("0123456789") || t.length() > 10)
        return false;
    value = t.getIntValue();
    return true;
}

juce::var intArray (const std::vector<int32_t>& values)
{
    juce::Array<juce::var> out;
    for (const auto v : values)
        out.add (v);
    return out;
}

juce::var stringArray (const juce::StringArray& values)
{
    juce::Array<juce::var> out;
    for (const auto& v : values)
        out.add (v);
    return out;
}

// Order matters here: ids are checked, then the song is loaded, then the bundle is written. A
// mistyped id or an unreadable song ends the command before the target file is touched.
int bundleExport (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool bundle-export SONG OUT PATTERN_ID...");

    std::vector<int32_t> ids;
    for (int i = 2; i < args.size(); ++i)
    {
        int id = 0;
        // One bad id refuses the whole command, rather than exporting the patterns that could be
        // read.
        if (! parseInteger (args[i], id))
            return vtool::fail ("not a pattern id: \"" + args[i] + "\"");
        ids.push_back (id);
    }

    Project project;
    juce::String error;
    if (! ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error))
        return vtool::fail (error);

    const auto bundle = buildPatternBundle (project, ids);
    const auto target = vtool::fileArg (args[1]);
    int32_t missing = 0;
    // Samples that could not be packed are counted in missing and printed, so a successful export
    // can still report a number above 0.
    if (! writePatternBundle (bundle, target, &error, &missing))
        return vtool::fail (error);

    // The finished file is opened again as a zip, so the printed entries are those really on disk
    // and not those the bundle in memory would suggest.
    juce::ZipFile archive (target);
    juce::Array<juce::var> entries;
    for (int i = 0; i < archive.getNumEntries(); ++i)
        entries.add (archive.getEntry (i)->filename);

    return vtool::printJson (vtool::object ({ { "file", target.getFullPathName() },
                                              { "patterns", (int) bundle.patterns.size() },
                                              { "instruments", (int) bundle.instruments.size() },
                                              { "missingSamples", missing },
                                              { "entries", entries } }));
}

// SONG BUNDLE OUT_SONG read for an import; the samples go where the saved
// song keeps its own.
struct BundleImportInputs
{
    // The commands unpack these members by position with a structured binding, so adding, removing
    // or reordering one means changing both bindings as well.
    Project project;
    PatternBundle bundle;
    juce::StringArray unresolved;
    juce::File outSong;
    juce::String error;

    // Expects exactly three arguments, which both callers check first. The song is read before the
    // bundle, and the first failure stops the chain, so error tells about the step that failed.
    bool read (const juce::StringArray& args)
    {
        outSong = vtool::fileArg (args[2]);
        // The samples folder is derived from OUT_SONG and not from the input song, so the unpacked
        // samples lie beside the song that will refer to them. Names left in unresolved are
        // printed by the commands.
        return ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error)
               && readPatternBundle (vtool::fileArg (args[1]), bundle, getProjectSamplesFolder (outSong), &error, &unresolved);
    }
};

// Imports straight into the Project structure, with no engine. The project is changed in place, so
// the instrument count printed at the end includes the added ones.
int bundleImport (const juce::StringArray& args)
{
    if (args.size() != 3)
        return vtool::fail ("usage: vtool bundle-import SONG BUNDLE OUT_SONG");

    const auto outFile = vtool::fileArg (args[2]);
    // What the command made goes again when it fails.
    CommandOutputs made (outFile);
    // Declared after made, because reading the bundle can already put samples on disk; the
    // clean-up has to be in place before that.
    BundleImportInputs in;
    if (! in.read (args))
        return vtool::fail (in.error);
    // These names are references to the members of in, not copies: an error written here lands in
    // in.error, and the import changes in.project.
    auto& [project, bundle, unresolved, outSong, error] = in;

    // Both lists of texts are built before the function body runs, so the project's texts describe
    // its instruments as they were before the import.
    const auto result = importPatternBundleIntoProject (bundle, project, instrumentsToJsonTexts (project.instruments),
                                                        instrumentsToJsonTexts (bundle.instruments));
    if (! result.ok)
        return vtool::fail (result.error);

    if (! ProjectSerializer::saveToFile (project, outSong, &error))
        return vtool::fail (error);
    // Called after the song has been saved. An earlier return leaves made unkept, and its
    // destructor then clears away what was written.
    made.keep();

    return vtool::printJson (vtool::object ({ { "file", outSong.getFullPathName() },
                                              { "patternIds", intArray (result.patternIds) },
                                              { "addedInstrumentIndices", intArray (result.addedInstrumentIndices) },
                                              { "instruments", (int) project.instruments.size() },
                                              { "unresolvedSamples", stringArray (unresolved) } }));
}

// The same import through a private engine, as the pattern library panel does it on the playing song.
int bundleImportEngine (const juce::StringArray& args)
{
    if (args.size() != 3)
        return vtool::fail ("usage: vtool bundle-import-engine SONG BUNDLE OUT_SONG");

    const auto outFile = vtool::fileArg (args[2]);
    // What the command made goes again when it fails.
    CommandOutputs made (outFile);
    BundleImportInputs in;
    if (! in.read (args))
        return vtool::fail (in.error);
    auto& [project, bundle, unresolved, outSong, error] = in;

    AudioEngine engine (AudioEngine::Role::offline);
    // The project is moved into the engine, so the local name must not be read from here on. The
    // song that is saved comes from the engine's snapshot instead; bundle, unresolved and outSong
    // stay usable.
    engine.loadProject (std::move (project));
    const auto result = engine.importPatternBundle (bundle);
    if (! result.ok)
        return vtool::fail (result.error);

    if (! ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), outSong, &error))
        return vtool::fail (error);
    made.keep();

    // "ok" is true whenever this is printed, since a failed import has returned above. The runtime
    // count is asked of the engine after the import and so covers the new instruments.
    return vtool::printJson (vtool::object ({ { "file", outSong.getFullPathName() },
                                              { "ok", result.ok },
                                              { "patternIds", intArray (result.patternIds) },
                                              { "instrumentsAdded", result.instrumentsAdded },
                                              { "instrumentRuntimes", engine.numInstrumentRuntimes() },
                                              { "unresolvedSamples", stringArray (unresolved) } }));
}

// Factory loops come first and the user folder is scanned on each call. loopPattern takes the
// first match, so a factory loop wins over a user loop with the same id.
std::vector<LoopDefinition> allLoops()
{
    auto loops = getFactoryLoops();
    for (auto& loop : scanUserLoops (getUserLoopFolder()))
        loops.push_back (std::move (loop));
    return loops;
}

int listLoops (const juce::StringArray& args)
{
    if (! args.isEmpty())
        return vtool::fail ("usage: vtool loops");

    juce::Array<juce::var> out;
    for (const auto& loop : allLoops())
        out.add (vtool::object ({ { "id", loop.id },
                                  { "name", loop.name },
                                  { "category", getLoopCategoryName (loop.category) },
                                  { "builtIn", loop.builtIn },
                                  { "beats", loop.beats },
                                  { "stepsPerBeat", loop.stepsPerBeat } }));
    return vtool::printJson (vtool::object ({ { "userFolder", getUserLoopFolder().getFullPathName() }, { "loops", out } }));
}

// An empty cell becomes a void value, which JSON writes as null. It still takes its place in the
// row, so the position in the array remains the note column.
juce::var cellToVar (const NoteCell& cell)
{
    if (cell.isEmpty())
        return {};
    return vtool::object ({ { "note", (int) cell.note },
                            { "instrument", (int) cell.instrument },
                            { "volume", (int) cell.volume },
                            { "pan", (int) cell.pan },
                            { "delay", (int) cell.delay } });
}

// The loop id has to come first; an option in its place gets the usage text instead of a search
// for a loop named "--beats".
int loopPattern (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool loop-pattern LOOP_ID [--beats N] [--transpose N] [--octave N] [--repeats N] "
                            "[--swing N] [--density N] [--velocity N] [--feel N] [--instrument N] [--drum-mode M] [--base-note N]");

    // Has to live to the end of the function, because found points into it and is used until the
    // last print.
    const auto loops = allLoops();
    const auto found = std::find_if (loops.begin(), loops.end(), [&] (const LoopDefinition& l) { return l.id == args[0]; });
    if (found == loops.end())
        return vtool::fail ("no loop with the id \"" + args[0] + "\"");

    // Options are read as numbers with a fraction and cut to whole ones, so "--transpose 2.9"
    // counts as 2. A missing option gives the fallback.
    const auto number = [&] (const char* name, int fallback) { return (int) vtool::optionNumber (args, name, fallback); };
    LoopRenderOptions options;
    options.transpose = number ("--transpose", 0);
    options.octave = number ("--octave", 0);
    options.repeats = number ("--repeats", 1);
    options.swing = number ("--swing", 0);
    options.density = number ("--density", 3);
    options.velocityPercent = number ("--velocity", 100);
    options.feel = number ("--feel", 0);

    LoopTarget target;
    target.instrument = number ("--instrument", 0);
    target.mapping.mode = number ("--drum-mode", 0);
    target.mapping.baseNote = number ("--base-note", 36);

    const auto name = found->name;
    // The presence of --beats decides, not its value: with it the loop is scaled to that many
    // beats, without it the loop is converted at its own length. Even "--beats 4" on a four-beat
    // loop takes the scaled way.
    const auto pattern = args.contains ("--beats") ? loopToPatternScaled (*found, number ("--beats", 4), options, target, name)
                                                   : loopToPattern (*found, options, target, name);

    juce::Array<juce::var> rows;
    // One array for each pattern row, holding one entry for each note column. A row without notes
    // is printed as a list of nulls, so the row index still tells the step.
    for (const auto& row : pattern.rows)
    {
        juce::Array<juce::var> cells;
        for (const auto& cell : row.notes)
            cells.add (cellToVar (cell));
        rows.add (cells);
    }
    return vtool::printJson (vtool::object ({ { "loop", found->id },
                                              { "name", pattern.name },
                                              { "beats", pattern.beats },
                                              { "stepsPerBeat", pattern.stepsPerBeat },
                                              { "noteColumns", pattern.noteColumns },
                                              { "rows", rows } }));
}

vtool::Registrar exportCommand ("bundle-export", "SONG OUT PATTERN_ID...  write the patterns with their instruments and samples",
                                bundleExport);
vtool::Registrar importCommand ("bundle-import", "SONG BUNDLE OUT_SONG  add a bundle's patterns to a song and save it",
                                bundleImport);
vtool::Registrar importEngineCommand ("bundle-import-engine",
                                      "SONG BUNDLE OUT_SONG  add a bundle to a song through the engine and save it",
                                      bundleImportEngine);
// The help text holds the arguments, two spaces, then the description. This command has no
// arguments, so its text starts with the spaces.
vtool::Registrar loopsCommand ("loops", "  list the factory and user loops", listLoops);
vtool::Registrar loopPatternCommand ("loop-pattern",
                                     "LOOP_ID [--beats N] [--transpose N] [--octave N] [--repeats N] [--swing N] [--density N] "
                                     "[--velocity N] [--feel N] [--instrument N] [--drum-mode M] [--base-note N]  the pattern a loop becomes",
                                     loopPattern);
} // namespace
