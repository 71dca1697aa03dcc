// vtool --sampler / sample-instrument / slice / kit import: the built-in sampler's song operations.
#include "tools/vtool/Vtool.h"
#include "tools/vtool/KitPlan.h"

#include "document/AtomicFile.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "instruments/BuiltinSampler.h"

namespace
{
// Loads SONG into an offline engine whose song will be saved as OUT_SONG, so
// every sample the command writes lands in the output song's sample folder.
bool openSong (const juce::String& songPath, const juce::String& outPath, velmora::AudioEngine& engine, juce::String& error)
{
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (songPath), project, &error))
        return false;
    // Set before the move into the engine, which takes the song's location from the project.
    // Setting it later would leave the engine working with the input song's path.
    project.filePath = vtool::fileArg (outPath).getFullPathName();
    engine.loadProject (std::move (project));
    return true;
}

// Writes the engine's current state, so it has to follow every edit the command makes.
bool saveSong (velmora::AudioEngine& engine, const juce::String& outPath, juce::String& error)
{
    return velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), vtool::fileArg (outPath), &error);
}

// Turns each pad and its velocity layers into JSON in stored order. Shared by slice and kit
// import, so a changed key alters the output of both.
juce::var padsJson (const velmora::Instrument& instrument)
{
    juce::Array<juce::var> pads;
    for (const auto& pad : instrument.samplerPads)
    {
        juce::Array<juce::var> layers;
        for (const auto& layer : pad.layers)
            layers.add (vtool::object ({ { "name", layer.name },
                                         { "sampleFilePath", layer.sampleFilePath },
                                         { "velLo", layer.velLo },
                                         { "velHi", layer.velHi },
                                         { "gainDb", layer.gainDb },
                                         { "tuneSemis", layer.tuneSemis } }));
        pads.add (vtool::object ({ { "padIndex", pad.padIndex },
                                   { "name", pad.name },
                                   { "sampleFilePath", pad.sampleFilePath },
                                   { "cleared", pad.cleared },
                                   { "isOneShot", pad.isOneShot },
                                   { "colorIndex", pad.params.colorIndex },
                                   { "chokeGroup", pad.params.chokeGroup },
                                   { "startNorm", pad.params.startNorm },
                                   { "endNorm", pad.params.endNorm },
                                   { "mainVelLo", pad.mainVelLo },
                                   { "mainVelHi", pad.mainVelHi },
                                   { "rrMode", pad.rrMode },
                                   { "layers", layers } }));
    }
    return pads;
}

// Returns a copy, so the caller may use it after the read callback has ended. An index out of
// range gives a default Instrument instead of an error, so callers check the index first when that
// matters.
velmora::Instrument instrumentAt (velmora::AudioEngine& engine, int index)
{
    velmora::Instrument copy;
    engine.readProject ([&] (const velmora::Project& p) {
        if (index >= 0 && index < (int) p.instruments.size())
            copy = p.instruments[(size_t) index];
    });
    return copy;
}

// Loads the song, adds one instrument from the audio file, saves, and then reports what the engine
// really holds. Warnings go to stderr, so stdout carries only the JSON.
int sampleInstrumentCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool sample-instrument SONG AUDIO OUT_SONG");

    const auto outSong = vtool::fileArg (args[2]);
    // What the command made goes again when it fails.
    velmora::CommandOutputs made (outSong);
    // Declared after the output guard and therefore destroyed before it, so on failure the engine
    // is gone by the time the guard does its work.
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! openSong (args[0], args[2], engine, error))
        return vtool::fail (error);

    const auto audio = vtool::fileArg (args[1]);
    if (! audio.existsAsFile())
        return vtool::fail ("no such audio file: " + audio.getFullPathName());
    // Warned as clip-info and import-audio warn about the same file.
    if (const auto info = velmora::readClipFileInfo (audio); info.warning.isNotEmpty())
        std::cerr << "warning: " << info.warning << std::endl;
    // Kept apart from error because it can be filled on success, where it becomes a warning and a
    // field of the JSON.
    juce::String note;
    const auto index = engine.addSampleInstrument (audio, &error, &note);
    // A negative index is the failure signal; zero is a valid first instrument.
    if (index < 0)
        return vtool::fail ("could not add a sample instrument from " + audio.getFullPathName() + ": " + error);
    if (note.isNotEmpty())
        std::cerr << "warning: " << note << std::endl;
    if (! saveSong (engine, args[2], error))
        return vtool::fail (error);
    // Called only once the song is saved. Each earlier return leaves the guard in charge of what
    // was made, so a new failure path belongs above this line.
    made.keep();

    const auto record = instrumentAt (engine, index);
    // These stay zero if the sampler has no slot for the instrument, which the JSON then shows as
    // no audio.
    int frames = 0, channels = 0;
    double rate = 0.0;
    // Frames, channels and rate are copied inside the callback, since the slot pointer belongs to
    // the sampler being read.
    engine.readSampler (index, [&] (const velmora::BuiltinSampler& sampler) {
        if (const auto* slot = sampler.getSlot (record.sampleSlot))
        {
            frames = slot->buffer.getNumSamples();
            channels = slot->buffer.getNumChannels();
            rate = slot->sampleRate;
        }
    });
    return vtool::printJson (vtool::object ({ { "instrument", index },
                                              { "name", record.name },
                                              { "sampleFilePath", record.sampleFilePath },
                                              { "sampleSlot", record.sampleSlot },
                                              { "oneShot", record.sampleOneShot },
                                              { "frames", frames },
                                              { "channels", channels },
                                              { "sampleRate", rate },
                                              { "note", note } }));
}

// Cuts one audio file at the given frames into a new pad instrument of SONG and saves the result
// as OUT_SONG. Arguments and markers are checked before the song or the audio is opened.
int sliceCommand (const juce::StringArray& args)
{
    const juce::String usage ("usage: vtool slice AUDIO --markers F1,F2,... --name NAME SONG OUT_SONG [--choke-all] "
                              "[--pattern]");
    // Collects AUDIO, SONG and OUT_SONG in that order, wherever the options stand. From "loop.wav
    // --markers 0,4800 --name Break in out" it keeps loop.wav, in and out. A new option that takes
    // a value must be added to the skip test below, or its value would count as a path.
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--markers" || args[i] == "--name")
            ++i;
        else if (! args[i].startsWith ("--"))
            positional.add (args[i]);
    }
    if (positional.size() < 3 || ! args.contains ("--markers"))
        return vtool::fail (usage);

    std::vector<velmora::SliceMarker> markers;
    juce::StringArray tokens;
    tokens.addTokens (vtool::optionValue (args, "--markers"), ",", "");
    // Blanks are trimmed and empty items dropped, so "0, 4800,,9600" yields three markers.
    tokens.trim();
    tokens.removeEmptyStrings();
    for (const auto& token : tokens)
    {
        // Only digits pass, which also rules out negative positions.
        if (! token.containsOnly ("0123456789"))
            return vtool::fail ("--markers takes frame positions (whole numbers) separated by commas, not \"" + token + "\"");
        velmora::SliceMarker marker;
        // Ids are given in typed order, before sorting. For "9600,0" the marker at 9600 has id 0
        // and the one at 0 has id 1, and sorting then puts id 1 first.
        marker.id = (int) markers.size();
        marker.samplePosition = token.getLargeIntValue();
        markers.push_back (marker);
    }
    // Puts the markers in ascending position whatever order they were typed in.
    std::sort (markers.begin(), markers.end(),
               [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });

    // What the command made goes again when it fails.
    velmora::CommandOutputs made (vtool::fileArg (positional[2]));
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! openSong (positional[1], positional[2], engine, error))
        return vtool::fail (error);

    const auto audio = vtool::fileArg (positional[0]);
    velmora::SampleSlot source;
    // Decoded here into a slot of its own, which the engine then receives along with the file it
    // came from.
    if (! velmora::BuiltinSampler::decodeFile (audio, source))
        return vtool::fail ("could not read audio from " + audio.getFullPathName());

    velmora::MultiPadExportOptions options;
    options.chokeAll = args.contains ("--choke-all");
    options.addPattern = args.contains ("--pattern");
    double bpm = 120.0;
    // The song's tempo replaces the starting 120, so this must follow openSong.
    engine.readProject ([&] (const velmora::Project& p) { bpm = p.bpm; });
    // The length of the audio in beats at the song's tempo. 88200 frames at 44100 Hz last 2
    // seconds, which at 120 bpm makes 4 beats. The lower bound of 1.0 keeps a zero sample rate
    // from causing a division by zero.
    const auto beats = source.buffer.getNumSamples() / juce::jmax (source.sampleRate, 1.0) * bpm / 60.0;

    // Without --name the instrument is called after the audio file, minus its extension.
    const auto name = vtool::optionValue (args, "--name", audio.getFileNameWithoutExtension());
    const auto result = engine.createSlicedSamplerInstrument (source, audio, markers, options, name, beats);
    if (! result.ok)
        return vtool::fail (result.error);
    if (! saveSong (engine, positional[2], error))
        return vtool::fail (error);
    // Reached only after the slices were created and the song was saved; until then a return
    // leaves the outputs to be taken back.
    made.keep();

    // Read back from the engine, so the printed pads are those the song now has rather than the
    // ones asked for.
    const auto record = instrumentAt (engine, result.instrumentIndex);
    return vtool::printJson (vtool::object ({ { "ok", result.ok },
                                              { "instrumentIndex", result.instrumentIndex },
                                              { "padCount", result.padCount },
                                              { "truncated", result.truncated },
                                              { "patternId", result.patternId },
                                              { "padLayout", record.samplerPadLayout },
                                              { "baseNote", record.samplerBaseNote },
                                              { "pads", padsJson (record) } }));
}

// Sends "plan" on to the planner and handles "import" itself. The plan test comes first because
// that form has fewer arguments than the count required for import.
int kitCommand (const juce::StringArray& args)
{
    if (args[0] == "plan")
        return vtool::kitPlanCommand (args); // the planner of cmd_kit.cpp
    if (args.size() < 4 || args[0] != "import")
        return vtool::fail ("usage: vtool kit import SONG PATH OUT_SONG [--target INSTRUMENT] | kit plan PATH");

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! openSong (args[1], args[3], engine, error))
        return vtool::fail (error);

    // -1 stands for no --target, and is handed to the engine as it is.
    const auto target = (int) vtool::optionNumber (args, "--target", -1.0);
    const auto result = engine.importKitIntoPadSampler (vtool::fileArg (args[2]), target);

    // Messages are printed in the JSON when the import succeeds. On failure the loop below sends
    // them to stderr ahead of the final error, and no song is saved.
    juce::Array<juce::var> messages;
    for (const auto& m : result.messages)
        messages.add (m);
    if (! result.ok)
    {
        for (const auto& m : result.messages)
            std::cerr << m << std::endl;
        return vtool::fail (result.error);
    }
    if (! saveSong (engine, args[3], error))
        return vtool::fail (error);

    // Uses the index from the import result, which need not be the one given with --target.
    const auto record = instrumentAt (engine, result.instrumentIndex);
    return vtool::printJson (vtool::object ({ { "ok", result.ok },
                                              { "instrumentIndex", result.instrumentIndex },
                                              { "name", record.name },
                                              { "padsLoaded", result.padsLoaded },
                                              { "samplesLoaded", result.samplesLoaded },
                                              { "padLayout", record.samplerPadLayout },
                                              { "baseNote", record.samplerBaseNote },
                                              { "messages", messages },
                                              { "pads", padsJson (record) } }));
}

// The usage texts given here are separate from those printed by the commands themselves, so a
// changed argument has to be edited in both places.
const vtool::Registrar sampleInstrument ("sample-instrument", "SONG AUDIO OUT_SONG", sampleInstrumentCommand);
const vtool::Registrar slice ("slice", "AUDIO --markers LIST --name NAME SONG OUT_SONG [--choke-all] [--pattern]", sliceCommand);
const vtool::Registrar kit ("kit", "import SONG PATH OUT_SONG [--target INSTRUMENT] | plan PATH", kitCommand);

// Adds a --sampler option to another command instead of a command of its own. The function returns
// the index of the new instrument, or a negative one with the error text set, and leaves saving
// the song to its caller.
const vtool::NoteOptionRegistrar samplerOption ({ "--sampler", "(a new pad sampler with the factory kit)",
                                                  [] (const juce::StringArray&, int, velmora::AudioEngine& engine,
                                                      juce::String& error) {
                                                      const auto index = engine.addBuiltinSamplerInstrument ("Pad Sampler");
                                                      if (index < 0)
                                                          error = "The instrument pool is full.";
                                                      return index;
                                                  } });
} // namespace
