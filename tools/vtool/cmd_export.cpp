/*
 * Writes new files from a song: mixdown renders it to an audio file, and freeze renders one
 * pattern and saves the song again with the result noted in it. mixdown turns its options into
 * settings and checks them before the song is read, then hands a snapshot of the song to
 * runMixdownExport. freeze does its work inside an offline engine and saves the project it copies
 * back out. Both read through readSong, print JSON on success and return what vtool::fail gives
 * otherwise.
 */
#include "tools/vtool/Vtool.h"
#include "tools/vtool/SilentInstrumentsJson.h"

#include "document/AtomicFile.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "engine/MixdownExport.h"

#include <algorithm>
#include <cmath>

namespace
{
bool readSong (const juce::String& path, velmora::Project& song, juce::String& error)
{
    return velmora::ProjectSerializer::loadFromFile (vtool::fileArg (path), song, &error);
}

// Exports a song through the same mixdown job the export dialog runs.
int mixdownCommand (const juce::StringArray& args)
{
    // An option in one of the first two places would otherwise be taken for a file name.
    if (args.size() < 2 || args[0].startsWith ("--") || args[1].startsWith ("--"))
        return vtool::fail ("usage: vtool mixdown SONG OUT --format wav16|wav24|wav32|ogg|mp3 [--quality Q] "
                            "[--bitrate K] [--vbr] [--rate R] [--range song|loop] [--tail]");

    velmora::MixdownSettings settings;
    const auto format = vtool::optionValue (args, "--format", "wav24");
    if (format == "wav16" || format == "wav24" || format == "wav32")
    {
        settings.format = 0;
        settings.wavBitDepth = format.getTrailingIntValue();
    }
    else if (format == "ogg")
        settings.format = 1;
    else if (format == "mp3")
        settings.format = 2;
    else
        return vtool::fail ("--format must be wav16, wav24, wav32, ogg or mp3");

    const auto rate = vtool::optionNumber (args, "--rate", 44100.0);
    const auto rates = velmora::audioexport::sampleRatesFor (settings.format);
    // The floor test comes first because the cast would cut 44100.5 to 44100 and let it pass; NaN
    // is refused by it too. The list of rates depends on the format, which must be settled by now.
    if (rate != std::floor (rate) || ! rates.contains ((int) rate))
    {
        juce::StringArray names;
        for (auto r : rates)
            names.add (juce::String (r));
        return vtool::fail ("--rate must be one of " + names.joinIntoString (", ") + " for this format");
    }
    settings.sampleRate = rate;

    if (args.contains ("--quality"))
    {
        const auto text = vtool::optionValue (args, "--quality");
        const auto quality = text.getIntValue();
        // containsOnly is true for an empty string, so an empty value needs its own test. The
        // digits test keeps out -1 and 1.5, which getIntValue would read as -1 and 1.
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || quality > 10)
            return vtool::fail ("--quality must be a whole number (Ogg 0..10, MP3 VBR 0..9)");
        settings.oggQuality = quality;
        settings.mp3VbrQuality = quality;
    }
    if (args.contains ("--bitrate"))
    {
        const auto text = vtool::optionValue (args, "--bitrate");
        const auto kbps = text.getIntValue();
        // An empty value passes the digits test but reads as 0, which the lower bound refuses.
        if (! text.containsOnly ("0123456789") || kbps < 32 || kbps > 320)
            return vtool::fail ("--bitrate must be between 32 and 320 kbps");
        settings.mp3BitRate = kbps;
    }
    settings.mp3Vbr = args.contains ("--vbr");

    const auto range = vtool::optionValue (args, "--range", "song");
    if (range != "song" && range != "loop")
        return vtool::fail ("--range must be song or loop");
    settings.range = range == "loop" ? 1 : 0;
    settings.includeTail = args.contains ("--tail");

    velmora::Project song;
    juce::String error;
    if (! readSong (args[0], song, error))
        return vtool::fail (error);

    // The song as a loaded engine would hand it over, plug-in states included.
    // Only processors (plug-in instruments, inserts, global effects) carry
    // such state; a song without any goes to the export as it was read, and
    // the export's own engine loads it once. So does a built-in effect stored
    // without a state: it starts from its defaults in either engine, and the
    // state a loaded engine would hand over for it is those defaults.
    const auto holdsProcessors = [] (const velmora::Project& p) {
        // A slot counts if it is filled, with one exception: a built-in effect without a stored
        // state. A built-in effect with a state counts, and so does any other plug-in even when
        // its state is empty.
        const auto anyEffect = [] (const std::vector<velmora::InsertSlotConfig>& slots) {
            return std::any_of (slots.begin(), slots.end(), [] (const auto& slot) {
                return ! slot.isEmpty()
                       && ! (velmora::AudioEngine::isNativeFxId (slot.pluginId) && slot.stateBase64.isEmpty());
            });
        };
        if (anyEffect (p.masterInserts) || anyEffect (p.globalFx))
            return true;
        for (const auto& track : p.tracks)
            if (anyEffect (track.inserts))
                return true;
        return std::any_of (p.instruments.begin(), p.instruments.end(),
                            [] (const auto& instrument) { return instrument.kind == velmora::InstrumentKind::VST3; });
    };
    // Both branches move the song away, so only snapshot may be used after them. The engine lives
    // inside the braces and is gone before the export starts its own.
    velmora::Project snapshot;
    if (holdsProcessors (song))
    {
        velmora::AudioEngine engine (velmora::AudioEngine::Role::offline, velmora::AudioEngine::FirstSong::empty);
        engine.loadProject (std::move (song));
        snapshot = engine.captureProjectSnapshot();
    }
    else
        snapshot = std::move (song);

    const auto target = vtool::fileArg (args[1]);
    // Started after the snapshot is made, so renderSeconds leaves out the time spent loading the
    // song here.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = velmora::runMixdownExport (snapshot, settings, target, {}, nullptr);
    if (! result.ok)
        return vtool::fail (result.error);

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // The beats come from the same snapshot and range setting the export was given. The sample
    // count below is worked out from the length: 2.5 seconds at 44100 gives 110250, and rounding
    // keeps a product that falls just short of a whole number from losing a sample.
    const auto [start, end] = velmora::MixdownJob::rangeFor (snapshot, settings.range);
    return vtool::printJson (vtool::object ({ { "file", target.getFullPathName() },
                                              { "format", velmora::audioexport::formatName (settings.format) },
                                              { "sampleRate", settings.sampleRate },
                                              { "startBeat", start },
                                              { "endBeat", end },
                                              { "seconds", result.seconds },
                                              { "samples", (juce::int64) std::llround (result.seconds * settings.sampleRate) },
                                              { "peak", result.peak },
                                              { "bytes", (juce::int64) target.getSize() },
                                              { "renderSeconds", elapsed },
                                              { "silentInstruments", vtool::silentInstrumentsJson (result.silentInstruments) } }));
}

// Freezes one pattern of a song and saves the song with its freeze state.
int freezeCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool freeze SONG PATTERN_ID OUT_SONG [--track T]");
    // Digits only, so a sign is refused here; getIntValue would read -3 as a number.
    if (! args[1].containsOnly ("0123456789"))
        return vtool::fail ("PATTERN_ID must be a pattern id");

    velmora::Project song;
    juce::String error;
    if (! readSong (args[0], song, error))
        return vtool::fail (error);

    // The freeze file goes into the Samples folder of the song being written.
    const auto outSong = vtool::fileArg (args[2]);
    song.filePath = outSong.getFullPathName();
    // What the command made goes again when it fails.
    velmora::CommandOutputs made (outSong);

    // Declared after made, so on an early return the engine is destroyed first and the outputs are
    // dealt with afterwards. filePath had to be set before this point, since loadProject takes the
    // song over.
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    engine.loadProject (std::move (song));

    // A track given by the user is the one to freeze on, refused if it cannot
    // take the pattern; without one the engine picks where the pattern plays.
    const auto patternId = args[1].getIntValue();
    auto track = -1;
    if (args.contains ("--track"))
    {
        const auto text = vtool::optionValue (args, "--track");
        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return vtool::fail ("--track must be a track number");
        track = text.getIntValue();
    }
    else
        track = engine.findFreezeTrack (patternId, -1);
    // freezePattern has the last word on whether the track fits; a refusal comes back in outcome,
    // before the song file is saved.
    const auto outcome = engine.freezePattern (patternId, track);
    if (! outcome.ok)
        return vtool::fail (outcome.error);

    // Copied after the freeze, so it holds the freeze fields. The same copy is saved and then
    // reported, so those fields in the JSON match what was saved.
    const auto frozen = engine.copyProject();
    if (! velmora::ProjectSerializer::saveToFile (frozen, outSong, &error))
        return vtool::fail (error);
    // From here the outputs stay, even on the failure return at the end; a failure before this
    // line takes them away again.
    made.keep();

    for (const auto& pattern : frozen.patterns)
        if (pattern.id == patternId)
            return vtool::printJson (vtool::object ({ { "song", outSong.getFullPathName() },
                                                      { "patternId", patternId },
                                                      { "track", track },
                                                      { "frozen", engine.isPatternFrozen (patternId) },
                                                      { "freezeFile", pattern.freezeFile },
                                                      { "freezeSampleRate", pattern.freezeSampleRate },
                                                      { "freezeBpm", pattern.freezeBpm },
                                                      { "freezePassSamples", (juce::int64) pattern.freezePassSamples },
                                                      { "freezeTotalSamples", (juce::int64) pattern.freezeTotalSamples },
                                                      { "freezeTrackId", pattern.freezeTrackId } }));
    return vtool::fail ("The pattern was deleted while it was being frozen.");
}

// This text and the usage line inside mixdownCommand are separate strings, so a new option has to
// go into both.
const vtool::Registrar mixdown ("mixdown",
                                "SONG OUT --format wav16|wav24|wav32|ogg|mp3 [--quality Q] [--bitrate K] [--vbr] "
                                "[--rate R] [--range song|loop] [--tail]",
                                mixdownCommand);
const vtool::Registrar freeze ("freeze", "SONG PATTERN_ID OUT_SONG [--track T]", freezeCommand);
} // namespace
