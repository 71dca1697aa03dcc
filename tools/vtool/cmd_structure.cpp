/*
 * Changes the structure of a saved song from the command line and writes the result to another
 * path given by the user. Each command loads the song into its own offline engine, lets the engine
 * make the change or the save, and prints a JSON summary. The order is fixed: arguments are
 * checked first, then load, edit and save, and a failure at any step returns before the later
 * ones, so a refused edit writes no output. The helpers at the top pass errors back as text, and
 * the commands turn them into the exit result. Static registrars at the end tie each command to
 * its name and usage line.
 */
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

namespace
{
// The song is read into a local project and moved into the engine only after the read succeeded,
// so a bad file leaves the engine as it was.
bool loadInto (velmora::AudioEngine& engine, const juce::String& path, juce::String& error)
{
    velmora::Project song;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (path), song, &error))
        return false;
    engine.loadProject (std::move (song));
    return true;
}

bool saveFrom (velmora::AudioEngine& engine, const juce::String& path, juce::String& error)
{
    return velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), vtool::fileArg (path), &error);
}

// Checks the characters first because getIntValue returns 0 for text that is no number, which
// would pass for a real index 0. Negative numbers are accepted, so range checks are up to the
// caller. value is left alone on failure.
bool parseIndex (const juce::String& text, int& value)
{
    if (! text.trim().containsOnly ("-0123456789") || text.trim().isEmpty())
        return false;
    value = text.getIntValue();
    return true;
}

// Duplicates, removes or adds a track and saves the result.
int trackCommand (const juce::StringArray& args)
{
    // Reading args[0] before the size check works because StringArray gives an empty string for a
    // missing element.
    const auto action = args[0];
    const bool adds = action == "add-audio" || action == "add-group";
    if (args.size() < 4 || ! (adds || action == "duplicate" || action == "remove" || action == "remove-group"))
        return vtool::fail ("usage: vtool track duplicate|remove|remove-group SONG INDEX OUT_SONG | "
                            "track add-audio|add-group SONG NAME OUT_SONG");

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadInto (engine, args[1], error))
        return vtool::fail (error);

    int index = -1;
    bool done = false;
    if (adds)
    {
        // A lone "-" stands for an empty name, which keeps the argument count the same.
        const auto name = args[2] == "-" ? juce::String() : args[2];
        index = action == "add-audio" ? engine.addAudioTrack (name) : engine.addGroupTrack (name);
        done = index >= 0;
    }
    else
    {
        if (! parseIndex (args[2], index))
            return vtool::fail ("INDEX must be a track number");
        if (action == "duplicate")
        {
            // index is overwritten with the engine's result, so the JSON reports the new track for
            // duplicate, as it does for the add actions. For the remove actions it stays the
            // number that was given.
            index = engine.duplicateTrack (index);
            done = index >= 0;
        }
        else
            done = action == "remove" ? engine.removeTrack (index) : engine.removeGroupTrack (index);
    }
    if (! done)
        return vtool::fail ("the song does not allow " + action + " of track " + args[2]);
    if (! saveFrom (engine, args[3], error))
        return vtool::fail (error);

    int tracks = 0;
    // Counted after the edit, so the figure is that of the song just saved.
    engine.readProject ([&] (const velmora::Project& p) { tracks = (int) p.tracks.size(); });
    return vtool::printJson (vtool::object ({ { "action", action }, { "track", index }, { "tracks", tracks } }));
}

// Splits a pattern, clip or track by instruments and saves the result.
int splitCommand (const juce::StringArray& args)
{
    const auto pattern = args.indexOf ("--pattern"), clip = args.indexOf ("--clip"), track = args.indexOf ("--track");
    const auto list = vtool::optionValue (args, "--instruments");
    // Each comparison adds 0 or 1, so given is the number of targets named; exactly one is
    // allowed.
    const int given = (pattern >= 0) + (clip >= 0) + (track >= 0);
    // OUT_SONG comes last; an option's value in that place would be taken
    // for the file to write.
    const auto last = args.size() - 1;
    const auto listAt = args.indexOf ("--instruments");
    // Each option's value must come before the last argument. In "SONG --clip 4 --instruments 0,2
    // OUT" last is 5 and the values sit at 2 and 4. Without OUT, last is 4, where the list stands,
    // and the command is refused instead of writing to a file called "0,2".
    if (args.size() < 2 || given != 1 || listAt < 0 || listAt + 1 >= last
        || juce::jmax (pattern, clip, track) + 1 >= last || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool split SONG (--pattern ID | --clip ID | --track T) --instruments LIST OUT_SONG");

    std::set<int> instruments;
    // The set drops repeated numbers, so "2,0,2" gives 0 and 2. An empty item, as in "1,,2", fails
    // in parseIndex.
    for (const auto& item : juce::StringArray::fromTokens (list, ",", ""))
    {
        int value = -1;
        if (! parseIndex (item, value) || value < 0)
            return vtool::fail ("--instruments must be a comma-separated list of instrument numbers");
        instruments.insert (value);
    }

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadInto (engine, args[0], error))
        return vtool::fail (error);

    int target = -1;
    // Absent flags are -1 and just one is present, so the maximum is the position of the one
    // given.
    const auto flag = juce::jmax (pattern, clip, track);
    if (! parseIndex (args[flag + 1], target))
        return vtool::fail (args[flag] + " needs a number");

    // Tests the flags in turn; target is an ID for a pattern or clip and a track number otherwise.
    const auto result = pattern >= 0 ? engine.splitPatternByInstruments (target, instruments)
                        : clip >= 0  ? engine.splitClipByInstruments (target, instruments)
                                     : engine.splitTrackByInstruments (target, instruments);
    if (! result.ok)
        return vtool::fail (result.error);
    if (! saveFrom (engine, args[args.size() - 1], error))
        return vtool::fail (error);

    return vtool::printJson (vtool::object ({ { "ok", result.ok },
                                              { "newTrackIndex", result.newTrackIndex },
                                              { "patternsSplit", result.patternsSplit },
                                              { "patternAId", result.patternAId },
                                              { "patternBId", result.patternBId },
                                              { "newClipId", result.newClipId } }));
}

// Saves a song under a new name with copies of the sample files it made for
// itself, the way the program's save does.
int saveWithFilesCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool save-with-files SONG OUT_SONG");

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadInto (engine, args[0], error))
        return vtool::fail (error);

    const auto target = vtool::fileArg (args[1]);
    if (! engine.saveProject (target, &error))
        return vtool::fail (error);

    juce::Array<juce::var> paths;
    engine.readProject ([&] (const velmora::Project& p) {
        // forEachFilePath hands out writable references, which the const project cannot give, so
        // it runs on a copy. The paths are read after saveProject, and empty ones are left out.
        auto copy = p;
        copy.forEachFilePath ([&] (juce::String& path) {
            if (path.isNotEmpty())
                paths.add (path);
        });
    });
    // The folder may not exist, in which case the count is 0. Files in subfolders are not counted.
    const auto samples = velmora::getProjectSamplesFolder (target);
    return vtool::printJson (vtool::object ({ { "file", target.getFullPathName() },
                                              { "samplesFolder", samples.getFullPathName() },
                                              { "samplesInFolder", samples.isDirectory() ? samples.getNumberOfChildFiles (juce::File::findFiles) : 0 },
                                              { "paths", paths } }));
}

const vtool::Registrar track ("track", "duplicate|remove|remove-group SONG INDEX OUT_SONG | add-audio|add-group SONG NAME OUT_SONG",
                              trackCommand);
const vtool::Registrar saveWithFiles ("save-with-files", "SONG OUT_SONG", saveWithFilesCommand);
const vtool::Registrar split ("split", "SONG (--pattern ID | --clip ID | --track T) --instruments LIST OUT_SONG", splitCommand);
} // namespace
