/*
 * Drives the audio engine from the command line and prints what it finds as JSON: device opens the
 * default audio device, plan shows a song's routing, and note renders one note to a WAV file. plan
 * and note share loadSong, which fills an offline engine from a song file, while device uses a
 * live one. Each command owns its engine as a local, so no engine state passes from one to
 * another. The Registrar objects at the end tie the command names to these functions.
 */
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <cmath>
#include <thread>

namespace
{
// Opens the default device as the program does and reports what it ran.
int deviceCommand (const juce::StringArray& args)
{
    const auto seconds = vtool::optionNumber (args, "--seconds", 1.0);
    // The range is tested in negated form so that NaN, for which both comparisons are false, is
    // refused too.
    if (! (seconds > 0.0 && seconds <= 600.0))
        return vtool::fail ("--seconds must be between 0 and 600");

    velmora::AudioEngine engine;
    const auto error = engine.initialiseAudio();
    // The pointer belongs to the engine's device manager and is null when no device is open, so it
    // is tested before use and must not outlive engine.
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();

    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (seconds * 1000.0)));

    auto result = vtool::object ({ { "status", engine.deviceStatusText() },
                                   { "error", error },
                                   { "deviceType", device != nullptr ? device->getTypeName() : juce::String() },
                                   { "sampleRate", engine.getSampleRate() },
                                   { "callbacks", (juce::int64) engine.getRenderedChunkCount() },
                                   { "silentChunks", (juce::int64) engine.getSilentChunkCount() },
                                   { "cpuLoad", engine.getCpuLoad() } });
    vtool::printJson (result);
    // The report is printed before this test, so a run without a device still gives its status as
    // JSON and then fails, with the engine's own message if there is one.
    if (device == nullptr)
        return vtool::fail (error.isNotEmpty() ? error : juce::String ("No audio device could be opened."));
    return 0;
}

// The song is read into a local project first, so a failed read leaves the engine as it was and
// puts the reason in error.
bool loadSong (const juce::String& path, velmora::AudioEngine& engine, juce::String& error)
{
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (path), project, &error))
        return false;
    engine.loadProject (std::move (project));
    return true;
}

// The render plan the engine builds for a song: channel order, routing and
// latency compensation.
int planCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool plan SONG");

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadSong (args[0], engine, error))
        return vtool::fail (error);

    const auto plan = engine.copyPlan();
    juce::Array<juce::var> order, tracks;
    for (const auto index : plan.order)
        order.add (index);

    int trackCount = 0;
    engine.readProject ([&] (const velmora::Project& p) { trackCount = (int) p.tracks.size(); });
    // The plan's arrays are indexed by track, so the loop stops at kTracks as well as at the
    // song's own count; tracks past that limit are left out of the report.
    for (int t = 0; t < trackCount && t < velmora::AudioGraphPlan::kTracks; ++t)
        tracks.add (vtool::object ({ { "track", t },
                                     { "parentBus", plan.parentBus[(size_t) t] },
                                     { "insertLatency", plan.insertLatency[(size_t) t] },
                                     { "pathLatency", plan.pathLatency[(size_t) t] },
                                     { "compensationDelay", plan.compensationDelay[(size_t) t] },
                                     { "isSidechainSource", plan.isSidechainSource[(size_t) t] } }));

    return vtool::printJson (vtool::object ({ { "order", order }, { "tracks", tracks } }));
}

// Plays one live note on a song's instrument through an offline engine and
// writes what the master bus gives.
int noteCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        juce::String usage ("usage: vtool note SONG OUT.wav [--instrument I] --note N [--velocity V] [--off SECONDS] "
                            "--seconds S [--rate R]");
        for (const auto& option : vtool::noteInstrumentOptions())
            usage << " [" << option.flag << " " << option.usage << "]";
        return vtool::fail (usage);
    }

    // The NaN default makes --note compulsory: without the option both comparisons in the range
    // check are false and the command fails.
    const auto note = vtool::optionNumber (args, "--note", std::nan (""));
    const auto velocity = vtool::optionNumber (args, "--velocity", 100.0);
    const auto seconds = vtool::optionNumber (args, "--seconds", 2.0);
    // Left out, --off equals the full length, so offSample equals total and the loop ends before a
    // note-off is sent.
    const auto offAt = vtool::optionNumber (args, "--off", seconds);
    const auto rate = vtool::optionNumber (args, "--rate", 48000.0);

    if (! (note >= 0.0 && note <= 127.0))
        return vtool::fail ("--note must be a MIDI note from 0 to 127");
    if (! (velocity >= 1.0 && velocity <= 127.0))
        return vtool::fail ("--velocity must be from 1 to 127");
    if (! (seconds > 0.0 && seconds <= 600.0))
        return vtool::fail ("--seconds must be between 0 and 600");
    if (! (offAt >= 0.0))
        return vtool::fail ("--off must be a time in seconds");
    if (! (rate >= 8000.0 && rate <= 384000.0))
        return vtool::fail ("--rate must be between 8000 and 384000");

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    if (! loadSong (args[0], engine, error))
        return vtool::fail (error);
    engine.prepare (rate, 512);

    int instrument = (int) vtool::optionNumber (args, "--instrument", 0.0);
    for (const auto& option : vtool::noteInstrumentOptions())
    {
        const auto flagIndex = args.indexOf (option.flag);
        if (flagIndex < 0)
            continue;
        // The value returned is the instrument to play and replaces --instrument; below zero it
        // means failure, with the reason in error. With several such flags the last one in the
        // registered list decides, whatever their order in args.
        instrument = option.add (args, flagIndex, engine, error);
        if (instrument < 0)
            return vtool::fail (error);
    }

    // Read after the options have run, so the counts include whatever they added to the song. The
    // first track set to this instrument is used; if there is none, track stays 0 and the note is
    // sent there.
    int track = 0, instrumentCount = 0, trackCount = 0;
    engine.readProject ([&] (const velmora::Project& p) {
        instrumentCount = (int) p.instruments.size();
        trackCount = (int) p.tracks.size();
        for (int t = 0; t < (int) p.tracks.size(); ++t)
            if (p.tracks[(size_t) t].midiInstrument == instrument)
            {
                track = t;
                break;
            }
    });
    if (instrument < 0 || instrument >= instrumentCount)
        return vtool::fail ("the song has no instrument " + juce::String (instrument));
    // A note needs a track to sound on; without one the file would be silent.
    if (trackCount == 0)
        return vtool::fail ("the song has no track to play the note on");

    const auto total = (int) std::ceil (seconds * rate);
    const auto offSample = (int) std::ceil (offAt * rate);
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();
    juce::AudioBuffer<float> chunk (2, 512);

    engine.noteOn (track, (int) note, instrument, (float) (velocity / 127.0));
    bool released = false;
    for (int done = 0; done < total;)
    {
        if (! released && done >= offSample)
        {
            engine.noteOff (track, (int) note, instrument);
            released = true;
        }
        auto length = std::min (512, total - done);
        // Ends a block exactly where the note-off is due, because it can only be sent between
        // blocks. With --off 0.5 at 48000 offSample is 24000: after 46 blocks of 512, at 23552,
        // the next is cut to 448 and the note-off follows it. Testing offSample > done keeps the
        // length above zero, so the loop moves on.
        if (! released && offSample > done)
            length = std::min (length, offSample - done);
        // The last argument lets the buffer keep its 512-sample allocation when it shrinks. Old
        // samples can still be in it then, hence the clear.
        chunk.setSize (2, length, false, false, true);
        chunk.clear();
        engine.renderBlock (chunk);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, done, chunk, c, 0, length);
        done += length;
    }

    if (! vtool::writeWavFile (vtool::fileArg (args[1]), audio, rate, error))
        return vtool::fail (error);

    double sumSquares = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            sumSquares += (double) audio.getSample (c, i) * audio.getSample (c, i);

    return vtool::printJson (vtool::object ({ { "track", track },
                                              { "instrument", instrument },
                                              { "samples", total },
                                              { "sampleRate", rate },
                                              { "peak", audio.getMagnitude (0, total) },
                                              { "rms", std::sqrt (sumSquares / (2.0 * total)) } }));
}

const vtool::Registrar device ("device", "--seconds S", deviceCommand);
const vtool::Registrar plan ("plan", "SONG", planCommand);
constexpr const char* kNoteUsage = "SONG OUT.wav [--instrument I] --note N [--velocity V] [--off S] --seconds S [--rate R]";

// With the options the instrument families register, which are not known
// until every file's registrars have run.
juce::String noteUsage (const juce::StringArray&)
{
    // An option whose usage text starts with a bracket is listed by its flag alone; with the usage
    // FILE, say, it reads [--flag FILE].
    juce::String usage (kNoteUsage);
    for (const auto& option : vtool::noteInstrumentOptions())
        usage << " [" << option.flag << (option.usage.startsWith ("(") ? juce::String() : " " + option.usage) << "]";
    return usage;
}

const vtool::Registrar note ("note", kNoteUsage, noteCommand, noteUsage);
} // namespace
