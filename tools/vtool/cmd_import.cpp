// vtool import: a tracker module (or a ZIP holding one) as a new song, or, with
// --raw, the module as its reader saw it.
#include "tools/vtool/Vtool.h"

#include "document/AtomicFile.h"
#include "document/ProjectSerializer.h"
#include "import/module/ModuleImport.h"

#include <optional>

namespace
{
using namespace velmora;

// Row and channel are written into the cell because importedJson leaves empty cells out, so a
// place in the list says nothing about the place in the pattern. The other values are copied as
// the reader stored them, without translation.
juce::var cellJson (const ImportedCell& cell, int row, int channel)
{
    // The command is stored as a character code: 0 becomes an empty string and 65 becomes "A".
    // Going through uint8_t keeps a code above 127 from turning negative on its way to a wide
    // character.
    return vtool::object ({ { "r", row },
                            { "c", channel },
                            { "note", cell.note },
                            { "instrument", cell.instrument },
                            { "volume", cell.volume },
                            { "pan", cell.pan },
                            { "delay", cell.delay },
                            { "fxCommand", cell.fxCommand != 0 ? juce::String::charToString ((juce::juce_wchar) (uint8_t) cell.fxCommand)
                                                               : juce::String() },
                            { "fxParam", cell.fxParam },
                            { "hasBreak", cell.hasBreak },
                            { "breakRow", cell.breakRow },
                            { "hasJump", cell.hasJump },
                            { "jumpOrder", cell.jumpOrder },
                            { "speed", cell.speed },
                            { "tempo", cell.tempo },
                            { "patternLoop", cell.patternLoop },
                            { "patternDelay", cell.patternDelay },
                            { "extraTicks", cell.extraTicks },
                            { "tempoSlide", cell.tempoSlide } });
}

// Describes the reader's result before any conversion to a project. Samples appear only with their
// sizes and settings, so the JSON carries no audio data.
juce::var importedJson (const ImportedSong& song)
{
    juce::Array<juce::var> pans, samples, patterns, orders;
    for (auto pan : song.channelPans)
        pans.add (pan);
    for (const auto& s : song.samples)
        samples.add (vtool::object ({ { "name", s.name },
                                      { "channels", s.audio.getNumChannels() },
                                      { "frames", s.audio.getNumSamples() },
                                      { "c5Speed", s.c5Speed },
                                      { "rootNote", s.rootNote },
                                      { "fineTuneCents", s.fineTuneCents },
                                      { "loopMode", s.loopMode },
                                      { "loopStart", s.loopStart },
                                      { "loopEnd", s.loopEnd },
                                      { "volume", s.volume },
                                      { "synthFallback", s.synthFallback },
                                      { "synthPreset", s.synthPreset } }));
    for (const auto& p : song.patterns)
    {
        juce::Array<juce::var> cells;
        // The limits come from the vectors and not from p.rows and p.channels, so a row that holds
        // fewer cells is walked only as far as it goes.
        for (int r = 0; r < (int) p.cells.size(); ++r)
            for (int c = 0; c < (int) p.cells[(size_t) r].size(); ++c)
                if (! p.cells[(size_t) r][(size_t) c].isEmpty())
                    cells.add (cellJson (p.cells[(size_t) r][(size_t) c], r, c));
        patterns.add (vtool::object ({ { "rows", p.rows }, { "channels", p.channels }, { "cells", cells } }));
    }
    for (auto o : song.orders)
        orders.add (o);
    return vtool::object ({ { "formatName", song.formatName },
                            { "title", song.title },
                            { "tempo", song.tempo },
                            { "speed", song.speed },
                            { "rowsPerBeat", song.rowsPerBeat },
                            { "trackerTiming", song.trackerTiming },
                            { "channelCount", song.channelCount },
                            { "channelPans", pans },
                            { "samples", samples },
                            { "patterns", patterns },
                            { "orders", orders },
                            { "omitted", vtool::object ({ { "beatsPastTheEnd", song.omitted.beatsPastTheEnd },
                                                          { "notesOverChannelCap", song.omitted.notesOverChannelCap },
                                                          { "tracksPastTheLimit", song.omitted.tracksPastTheLimit },
                                                          { "samplesNotRead", song.omitted.samplesNotRead },
                                                          { "patternsNotRead", song.omitted.patternsNotRead },
                                                          { "commandsNotTranslated", song.omitted.commandsNotTranslated } }) } });
}

// Ends before the conversion to a project, so what it prints is the reader's view alone. The JSON
// is printed on failure too, with ok false, the reason and an empty imported value, and only then
// is the error passed to fail.
int rawImport (const juce::File& file)
{
    juce::MemoryBlock content;
    juce::String error;
    ImportedSong song;
    // The && keeps the reader from running on content that could not be loaded. Both steps get the
    // same error string, so one message covers the two.
    const bool ok = loadModuleFile (file, content, error)
                    && readTrackerModuleData (content.getData(), content.getSize(), file.getFileName(), song, error);
    vtool::printJson (vtool::object ({ { "result", vtool::object ({ { "ok", ok },
                                                                    { "formatName", ok ? song.formatName : juce::String() },
                                                                    { "error", ok ? juce::String() : error } }) },
                                       { "imported", ok ? importedJson (song) : juce::var() } }));
    return ok ? 0 : vtool::fail (error);
}

// The module has to be the first argument, and an option in its place gives the usage text. The
// later options are looked up by name, so their order does not matter. The work then runs in a
// fixed order: check the mode, make the samples folder, import, save if asked, print.
vtool::Registrar import ("import", "FILE [--mode 0|1|2] [--samples DIR] [--out SONG] [--raw]  open a tracker module as a new song",
                         [] (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool import FILE [--mode 0|1|2] [--samples DIR] [--out SONG] [--raw]");
    const auto file = vtool::fileArg (args[0]);
    // With --raw the other options are not looked at, so no samples folder is made and no song is
    // saved.
    if (args.contains ("--raw"))
        return rawImport (file);

    const auto modeText = vtool::optionValue (args, "--mode", "0");
    // The text is compared before it becomes a number, because getIntValue turns a word such as
    // "fast" into 0, which would select the straight mode without a warning.
    if (modeText != "0" && modeText != "1" && modeText != "2")
        return vtool::fail ("--mode must be 0 (straight), 1 (split by track) or 2 (split by instrument)");
    const auto samplesText = vtool::optionValue (args, "--samples");
    const auto samples = samplesText.isNotEmpty() ? vtool::fileArg (samplesText) : juce::File();
    // A samples folder made here goes again when the command fails and leaves it empty.
    std::optional<MadeFolders> madeSamples;
    // This has to stand before createDirectory, since afterwards a new folder could not be told
    // from one that was already there. The object lives until the lambda ends, so each early
    // return below runs its destructor without keep having been called.
    if (samplesText.isNotEmpty())
        madeSamples.emplace (samples);
    // An existing folder is used as it is. The error is reached only when the path is no folder
    // and none could be made there.
    if (samplesText.isNotEmpty() && ! samples.isDirectory() && ! samples.createDirectory())
        return vtool::fail ("could not create the samples folder \"" + samples.getFullPathName() + "\"");

    Project project;
    // The cast relies on the check above, which lets only 0, 1 and 2 through.
    const auto result = importTrackerModule (file, project, samples, (ModuleImportMode) modeText.getIntValue());
    // Built before the result is tested, because the failure output and the success output both
    // contain it.
    const auto resultJson = vtool::object ({ { "ok", result.ok },
                                             { "mode", result.mode },
                                             { "formatName", result.formatName },
                                             { "summary", result.summary },
                                             { "error", result.error },
                                             { "channelCount", result.channelCount },
                                             { "patternCount", result.patternCount },
                                             { "instrumentCount", result.instrumentCount },
                                             { "samplesNotWritten", result.samplesNotWritten } });
    // A failed import still prints its result object, with an empty song, so a script can read the
    // reason as JSON before the command fails.
    if (! result.ok)
    {
        vtool::printJson (vtool::object ({ { "result", resultJson }, { "song", juce::var() } }));
        return vtool::fail (result.error);
    }

    const auto outText = vtool::optionValue (args, "--out");
    juce::String saveError;
    // Without --out the song is only printed. A failed save returns before keep is reached, so it
    // counts as a failed command for the samples folder too.
    if (outText.isNotEmpty() && ! ProjectSerializer::saveToFile (project, vtool::fileArg (outText), &saveError))
        return vtool::fail (saveError.isNotEmpty() ? saveError : "could not save the song to \"" + outText + "\"");
    // Reached only after the import and any requested save have succeeded. The optional is empty
    // when --samples was not given, hence the test.
    if (madeSamples)
        madeSamples->keep();
    return vtool::printJson (vtool::object ({ { "result", resultJson }, { "song", ProjectSerializer::projectToVar (project) } }));
});
} // namespace
