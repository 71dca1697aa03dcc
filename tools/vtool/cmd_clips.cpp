/*
 * Runs audio clip work from the command line: it reads a file's header and tempo, imports a file
 * as a clip, or records a take. The import and the recording load the song into an offline engine,
 * let the engine change it, then save a copy of its project to the output path. A CommandOutputs
 * object guards the written files until that save has succeeded, so it has to exist before the
 * engine can write. Results are printed as JSON, with warnings on the error stream.
 */
#include "tools/vtool/Vtool.h"

#include "document/AtomicFile.h"
#include "document/AudioFileFrames.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <thread>

namespace
{
// importAudioCommand reads "filePath" and "trackIndex" back out of this object, so renaming those
// keys breaks more than the printed text. The casts pick the 64-bit integer type that juce::var
// has a constructor for.
juce::var clipJson (const velmora::AudioClip& clip)
{
    return vtool::object ({ { "id", clip.id },
                            { "trackIndex", clip.trackIndex },
                            { "label", clip.label },
                            { "filePath", clip.filePath },
                            { "sourceSampleRate", clip.sourceSampleRate },
                            { "sourceTotalSamples", (juce::int64) clip.sourceTotalSamples },
                            { "sourceStartSample", (juce::int64) clip.sourceStartSample },
                            { "sourceEndSample", (juce::int64) clip.sourceEndSample },
                            { "sourceBPM", clip.sourceBPM },
                            { "syncToProjectBPM", clip.syncToProjectBPM },
                            { "stretchMode", clip.stretchMode },
                            { "startBeat", clip.startBeat },
                            { "lengthBeats", clip.lengthBeats } });
}

// The path is set between loading and handing over, because the project is moved into the engine
// and the engine has to see the new place from the start. On false, error holds the reason and the
// engine is untouched.
bool loadSongInto (velmora::AudioEngine& engine, const juce::String& path, const juce::File& savedAs,
                   juce::String& error)
{
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (path), project, &error))
        return false;
    // New files belong beside the song that will hold them.
    project.filePath = savedAs.getFullPathName();
    engine.loadProject (std::move (project));
    return true;
}

// Header facts of an audio file and the tempo a new clip of it would get.
int clipInfoCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool clip-info FILE [--bpm B]");

    const auto file = vtool::fileArg (args[0]);
    // The tempo handed to the guess, 120 when the option is missing. A value that is not finite is
    // refused before the file is opened.
    const auto bpm = vtool::optionNumber (args, "--bpm", 120.0);
    if (! std::isfinite (bpm))
        return vtool::fail ("--bpm must be a number");

    const auto info = velmora::readClipFileInfo (file);
    if (! info.valid)
        return vtool::fail ("Could not read audio file headers: " + file.getFullPathName());

    // The file name without its extension goes into the guess along with the header facts and the
    // given tempo, so renaming a file can change the answer.
    const auto guess = velmora::guessClipTempo (info, file.getFileNameWithoutExtension(), bpm);
    if (info.warning.isNotEmpty())
        std::cerr << "warning: " << info.warning << std::endl;
    return vtool::printJson (vtool::object ({ { "file", file.getFullPathName() },
                                              { "supported", velmora::isSupportedAudioFile (file) },
                                              { "sampleRate", info.sampleRate },
                                              { "lengthInSamples", (juce::int64) info.lengthInSamples },
                                              { "numChannels", info.numChannels },
                                              { "hasAcidInfo", info.hasAcidInfo },
                                              { "acidOneShot", info.acidOneShot },
                                              { "acidTempo", info.acidTempo },
                                              { "acidBeats", info.acidBeats },
                                              { "bpm", guess.bpm },
                                              { "beats", guess.beats },
                                              { "oneShot", guess.oneShot },
                                              { "source", guess.source },
                                              { "warning", info.warning } }));
}

// Imports an audio file as a clip, the way a drop on the arrangement does.
int importAudioCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool import-audio SONG AUDIO --track T --beat B OUT_SONG");

    // The output is the last argument, wherever the options stand, so nothing may follow it on the
    // command line.
    const auto out = vtool::fileArg (args[args.size() - 1]);
    // -1 stands for no track given. The engine settles where the clip goes, and the answer reads
    // the track from the finished clip instead of repeating this number.
    const auto track = (int) vtool::optionNumber (args, "--track", -1.0);
    const auto beat = vtool::optionNumber (args, "--beat", 0.0);
    if (! std::isfinite (beat))
        return vtool::fail ("--beat must be a number");

    // What the command made goes again when it fails.
    velmora::CommandOutputs made (out);
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadSongInto (engine, args[0], out, error))
        return vtool::fail (error);

    if (const auto info = velmora::readClipFileInfo (vtool::fileArg (args[1])); info.warning.isNotEmpty())
        std::cerr << "warning: " << info.warning << std::endl;
    const auto id = engine.importAudioClipToTrack (vtool::fileArg (args[1]), track, beat, &error);
    if (id < 0)
        return vtool::fail (error.isNotEmpty() ? error : juce::String ("No audio track could be added (track limit reached)."));

    // Decoding runs apart from the import, so the command waits, up to a limit, before it looks at
    // the result. Running out of time is no failure: the song is saved and "decoded" says false.
    const auto decoded = engine.getClipPool().waitForPendingLoads (60000);
    const auto project = engine.copyProject();
    if (! velmora::ProjectSerializer::saveToFile (project, out, &error))
        return vtool::fail (error);
    made.keep();

    juce::var clip;
    // The id returned by the import finds the new clip among those the song already had.
    for (const auto& c : project.audioClips)
        if (c.id == id)
            clip = clipJson (c);
    // The pool is asked by the path stored in the clip, not by the path typed, since the clip is
    // what the saved song refers to. The null test below has to stay in front of the ready flag.
    const auto asset = engine.getClipPool().get (clip["filePath"].toString());
    return vtool::printJson (vtool::object ({ { "clip", clip },
                                              { "trackName", project.tracks[(size_t) (int) clip["trackIndex"]].name },
                                              { "tracks", (int) project.tracks.size() },
                                              { "decoded", decoded && asset != nullptr && asset->ready.load() },
                                              { "song", out.getFullPathName() } }));
}

// Records a take from a stand-in input device that plays a WAV file.
int recordCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool record SONG INPUT.wav --track T --seconds S OUT_SONG");

    const auto out = vtool::fileArg (args[args.size() - 1]);
    const auto track = (int) vtool::optionNumber (args, "--track", -1.0);
    const auto seconds = vtool::optionNumber (args, "--seconds", 1.0);
    // Written as a negated range so that a value that is not a number is refused too: each
    // comparison with it is false, and the negation turns that into the error.
    if (! (seconds > 0.0 && seconds <= 600.0))
        return vtool::fail ("--seconds must be between 0 and 600");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (vtool::fileArg (args[1])));
    if (reader == nullptr)
        return vtool::fail ("Could not read the input file " + args[1]);
    // A cut file is read as the frames it holds, not as silence up to its claim.
    const auto held = velmora::audioFramesHeld (*reader, vtool::fileArg (args[1]));
    // 600 * 384000 is 230400000 frames, which fits an int, so the casts of held below lose
    // nothing. At least one channel is needed to fill the buffer.
    if (held > 600 * 384000 || reader->numChannels < 1)
        return vtool::fail ("The input file is too long or has no channels");

    const auto rate = reader->sampleRate;
    // More than two channels are cut to the first two. A mono file stays mono here and in the
    // track's input setting below.
    const auto channels = (int) juce::jmin (2u, reader->numChannels);
    juce::AudioBuffer<float> input (channels, (int) held);
    reader->read (&input, 0, (int) held, 0, true, channels > 1);

    // What the command made goes again when it fails.
    velmora::CommandOutputs made (out);
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadSongInto (engine, args[0], out, error))
        return vtool::fail (error);

    constexpr int kBlock = 512;
    // The engine runs at the file's own rate, so the samples go in one for one without resampling.
    engine.prepare (rate, kBlock);
    // There is no real device to ask, so the channel count is told to the engine before the track
    // picks its input. Arming comes last and reports whether the track can record at all.
    engine.setInputChannelCountOverride (channels);
    engine.setTrackAudioInput (track, 0, channels > 1);
    if (! engine.setTrackRecordArm (track, true))
        return vtool::fail ("Track " + juce::String (track) + " is not an audio track that can record");

    // The command makes this call itself, once between arming and playing and once after
    // disarming; the block loop below does not make it.
    engine.recordingHousekeeping();

    // Rounded up, so a part of a sample counts as a whole one. One second at 44100 is fed in 87
    // blocks: 86 of 512 and a last one of 68.
    const auto total = (int) std::ceil (seconds * rate);
    juce::AudioBuffer<float> outBuffer (2, kBlock), inBlock (channels, kBlock);
    const juce::AudioIODeviceCallbackContext context {};
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    engine.setPlaying (true);
    for (int done = 0; done < total; done += kBlock)
    {
        // Cleared each time, so what lies past the end of the file is silence and not the previous
        // block. With 1000 frames, block two gets 488 of them and block three gets none.
        inBlock.clear();
        for (int c = 0; c < channels; ++c)
            if (done < input.getNumSamples())
                inBlock.copyFrom (c, 0, input, c, done, juce::jmin (kBlock, input.getNumSamples() - done));

        const auto n = juce::jmin (kBlock, total - done);
        engine.audioDeviceIOCallbackWithContext (inBlock.getArrayOfReadPointers(), channels,
                                                 outBuffer.getArrayOfWritePointers(), 2, n, context);

        // Keep within twenty times real time, so the writer thread keeps up
        // as it would behind a real device.
        const auto ahead = (done + n) / rate / 20.0 * 1000.0 - (juce::Time::getMillisecondCounterHiRes() - startTime);
        if (ahead > 1.0)
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (ahead * 1000.0)));
    }
    engine.setPlaying (false);
    // One more callback after the stop, so that the audio side runs once with playing switched off
    // before the track is disarmed. "samplesFed" does not count this block.
    engine.audioDeviceIOCallbackWithContext (inBlock.getArrayOfReadPointers(), channels,
                                             outBuffer.getArrayOfWritePointers(), 2, kBlock, context);
    engine.setTrackRecordArm (track, false);
    engine.recordingHousekeeping();
    // Waits for the new take to load before the project is copied and saved.
    engine.getClipPool().waitForPendingLoads (60000);

    const auto project = engine.copyProject();
    if (! velmora::ProjectSerializer::saveToFile (project, out, &error))
        return vtool::fail (error);
    // A recording error does not end the command here: the song is saved already, the result is
    // still printed, and the failure is returned at the end. That case takes keepFiles in place of
    // keep.
    if (engine.getLastRecordingError().isEmpty())
        made.keep();
    else
        made.keepFiles();

    // The song may hold earlier takes, so the highest id among clips labelled "Rec " is taken: of
    // 4 and 9 it is 9. The pointer leads into project, which must stay unchanged until the print;
    // without a match it stays null and "clip" is printed as null.
    const velmora::AudioClip* take = nullptr;
    for (const auto& clip : project.audioClips)
        if (clip.label.startsWith ("Rec ") && (take == nullptr || clip.id > take->id))
            take = &clip;

    const auto printed = vtool::printJson (vtool::object ({ { "clip", take != nullptr ? clipJson (*take) : juce::var() },
                                                            { "samplesFed", total },
                                                            { "samplesLost", (juce::int64) engine.getRecordedSamplesLost() },
                                                            { "latencySamples", engine.getDeviceLatencySamples() },
                                                            { "song", out.getFullPathName() } }));
    // Comes after the print, so the caller gets the clip and the count of lost samples as well as
    // the failure code.
    if (engine.getLastRecordingError().isNotEmpty())
        return vtool::fail (engine.getLastRecordingError());
    return printed;
}

// Built at start-up, each tying a command word to its usage text and handler. The handlers see the
// arguments after that word, so args[0] is the audio file here and the song in the two below.
const vtool::Registrar clipInfo ("clip-info", "FILE [--bpm B]", clipInfoCommand);
const vtool::Registrar importAudio ("import-audio", "SONG AUDIO --track T --beat B OUT_SONG", importAudioCommand);
const vtool::Registrar record ("record", "SONG INPUT.wav --track T --seconds S OUT_SONG", recordCommand);
} // namespace
