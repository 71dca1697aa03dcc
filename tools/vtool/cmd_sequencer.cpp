/*
 * Plays a song through the audio engine by calling its device callback directly, and turns the
 * result into a WAV file with level figures or a JSON list of sequencer events. Both commands call
 * setUp on a PlaybackRun, which checks the options, loads the song and starts playback, then call
 * renderNext until it returns 0. The caller keeps the sample count and must add the returned
 * length to it after each block, while renderNext itself advances the beats travelled. The engine
 * hands out the events of its last block, so they have to be read before the next renderNext call.
 */
#include "tools/vtool/Vtool.h"
#include "tools/vtool/SilentInstrumentsJson.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <cmath>

namespace
{
// The engine is prepared for blocks of this length, so renderNext may ask for fewer samples but
// not for more.
constexpr int kBlock = 512;
// Serves as the upper limit of --seconds and as the stop for --beats runs. It also keeps sample
// counts inside an int: 3600 s at the highest rate of 384000 is 1,382,400,000 samples.
constexpr double kMaxSeconds = 3600.0;

// The position in the table is the event's kind number, so the order of the names must follow the
// engine's numbering.
const char* kindName (int kind)
{
    static const char* names[] = { "note-on", "note-off", "pitch", "portamento", "volume", "pan",
                                   "controller", "tempo", "stop-track", "send", "frozen-audio" };
    // The table holds eleven names, hence the bound of 10; a new name needs the bound raised with
    // it, or it prints as "unknown".
    return kind >= 0 && kind <= 10 ? names[kind] : "unknown";
}

// An offline engine playing a song the way the options say, block by block
// through the device callback, until the wanted beats or seconds are done.
struct PlaybackRun
{
    velmora::AudioEngine engine { velmora::AudioEngine::Role::offline };
    double rate = 48000.0;
    // A negative value means the option was not given; the code tests for > 0, here and in
    // seconds.
    double beats = -1.0;
    double seconds = -1.0;
    // A label for the JSON output; setUp changes it after the engine has accepted the pattern or
    // scene.
    juce::String mode = "song";
    // Length of the active loop in beats, 0 when there is none. renderNext uses it to correct the
    // position jump at the loop's end.
    double loopLength = 0.0;

    // Returns an empty string on success and the error text otherwise. The song path is args[0],
    // so callers check the argument count first.
    juce::String setUp (const juce::StringArray& args, bool needsSecondsOrBeats)
    {
        rate = vtool::optionNumber (args, "--rate", 48000.0);
        // Written as a negated range because comparisons with NaN are false, so a NaN is refused
        // as well.
        if (! (rate >= 8000.0 && rate <= 384000.0))
            return "--rate must be between 8000 and 384000";

        if (args.contains ("--beats"))
        {
            // If the NaN fallback comes back, it fails the range test below and gives an error
            // instead of passing for an option that was not given.
            beats = vtool::optionNumber (args, "--beats", std::nan (""));
            if (! (beats > 0.0 && beats <= 100000.0))
                return "--beats must be a number of beats above 0";
        }
        if (args.contains ("--seconds"))
        {
            seconds = vtool::optionNumber (args, "--seconds", std::nan (""));
            if (! (seconds > 0.0 && seconds <= kMaxSeconds))
                return "--seconds must be between 0 and 3600";
        }
        // The two tests are equal when both options are given or neither is: --beats 4 with
        // --seconds 2 makes true == true and is refused.
        if (needsSecondsOrBeats && (beats > 0.0) == (seconds > 0.0))
            return "give exactly one of --beats N and --seconds S";
        if (! needsSecondsOrBeats && ! (beats > 0.0))
            return "--beats N is required";

        velmora::Project project;
        juce::String error;
        if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error))
            return error;

        const auto loop = vtool::optionValue (args, "--loop");
        if (loop.isNotEmpty() && loop != "on" && loop != "off")
            return "--loop must be on or off";
        // Without --loop the song's own setting stays. The change has to come before the project
        // is moved into the engine.
        if (loop.isNotEmpty())
            project.loopEnabled = loop == "on";
        // An end at or before the start counts as no loop; a loop from beat 4 to beat 12 gives 8.
        loopLength = project.loopEnabled && project.loopEndBeat > project.loopStartBeat
                         ? project.loopEndBeat - project.loopStartBeat
                         : 0.0;

        // As the mixdown does: decode at the render's rate and wait for it,
        // or clips would start late by however long their files take.
        engine.prepare (rate, kBlock);
        // The local project is moved from here on, so later lookups go through engine.readProject.
        engine.loadProject (std::move (project));
        engine.prepare (rate, kBlock);
        // The limit is in milliseconds. Running out of time is an error, so no render starts with
        // clips still undecoded.
        if (! engine.waitForPendingLoads (60000))
            return "the song's audio files did not finish decoding within a minute";

        const auto modeOption = vtool::optionValue (args, "--mode");
        const auto hasPattern = args.contains ("--pattern");
        const auto hasScene = args.contains ("--scene");
        // Counts the options present, so any two of them together are refused, even --mode song
        // beside --pattern.
        if ((int) hasPattern + (int) hasScene + (int) modeOption.isNotEmpty() > 1)
            return "give only one of --mode song, --pattern ID and --scene N";
        if (modeOption.isNotEmpty() && modeOption != "song")
            return "--mode must be song (use --pattern ID or --scene N for the others)";

        if (hasPattern)
        {
            const auto id = (int) vtool::optionNumber (args, "--pattern", -1.0);
            int track = 0;
            bool exists = false;
            // Looks up the pattern and takes the track of the first clip that uses it. A pattern
            // that no clip uses is previewed on track 0.
            engine.readProject ([&] (const velmora::Project& p) {
                exists = p.findPattern (id) != nullptr;
                for (const auto& clip : p.clips)
                    if (clip.patternId == id)
                    {
                        track = clip.trackIndex;
                        break;
                    }
            });
            if (! exists)
                return "the song has no pattern with id " + juce::String (id);
            if (! engine.previewPattern (id, track))
                return "pattern " + juce::String (id) + " cannot be previewed (the song has no tracks)";
            mode = "pattern";
        }
        else if (hasScene)
        {
            const auto scene = (int) vtool::optionNumber (args, "--scene", -1.0);
            if (! engine.launchScene (scene))
                return "scene " + juce::String (scene) + " does not exist or is empty";
            mode = "scene";
        }
        else
        {
            // Song mode starts at beat 0, with the position set before the transport runs.
            engine.setPositionBeats (0.0);
            engine.setPlaying (true);
        }
        return {};
    }

    // Renders the next block; returns its length, 0 when done.
    int renderNext (juce::AudioBuffer<float>& block, int64_t done, double& travelled)
    {
        int length = kBlock;
        if (seconds > 0.0)
        {
            // Rounds up so that a fraction of a sample is still covered. For 0.25 s at 48000 the
            // total is 12000: 23 full blocks make 11776 samples, the last block has 224, and the
            // next call gets 0.
            const auto total = (int64_t) std::ceil (seconds * rate);
            length = (int) juce::jmin<int64_t> (kBlock, total - done);
        }
        else
        {
            // The small tolerance keeps rounding errors in the summed beats from causing an extra
            // block. The run also ends when the engine stops playing or after an hour of audio.
            if (travelled >= beats - 1.0e-9 || ! engine.isPlaying() || done >= (int64_t) (kMaxSeconds * rate))
                return 0;
            // Read anew for each block, so the estimate follows tempo changes. At tempo 120, scale
            // 1 and rate 48000, one beat is 24000 samples, so 1/64 beat left asks for about 375
            // samples.
            const auto beatsPerSample = engine.getPublishedTempo() * engine.getTempoScale() / 60.0 / rate;
            // The lower limit of 1 makes sure a tiny remainder still moves the run forward. With
            // no positive tempo the full block length stays.
            if (beatsPerSample > 0.0)
                length = (int) juce::jlimit (1.0, (double) kBlock, std::ceil ((beats - travelled) / beatsPerSample));
        }
        if (length <= 0)
            return 0;

        // The last argument keeps the allocation when the block shrinks, and the contents are not
        // cleared, so the samples come from the callback. The channel pointers must be fetched
        // after this call.
        block.setSize (2, length, false, false, true);
        float* channels[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        const auto positionBefore = currentPosition();
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, length, juce::AudioIODeviceCallbackContext {});
        // Progress is measured from the engine's position, not computed from the tempo. If a loop
        // from 4 to 12 wraps from 11.99 to 4.01, the difference is -7.98, and adding the length 8
        // gives 0.02.
        auto delta = currentPosition() - positionBefore;
        if (delta < 0.0 && loopLength > 0.0)
            delta += loopLength;
        // A backward jump that the loop does not explain counts as no progress, so travelled
        // cannot shrink.
        travelled += juce::jmax (delta, 0.0);
        return length;
    }

    // The render's own position (in preview mode too, where the song
    // position stays parked).
    double currentPosition() const { return engine.getPublishedPositionBeats(); }
};

int renderCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool render SONG OUT.wav (--beats N | --seconds S) [--mode song | --pattern ID | "
                            "--scene N] [--loop on|off] [--rate R]");

    PlaybackRun run;
    const auto error = run.setUp (args, true);
    if (error.isNotEmpty())
        return vtool::fail (error);

    juce::AudioBuffer<float> block (2, kBlock);
    int64_t done = 0;
    double travelled = 0.0;
    int events = 0;
    // The samples are gathered in growing vectors because the length of a --beats run depends on
    // the tempo along the way and is not known beforehand.
    std::vector<float> left, right;
    while (const auto length = run.renderNext (block, done, travelled))
    {
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + length);
        events += (int) run.engine.lastBlockEvents().size();
        done += length;
    }

    const auto total = (int) left.size();
    // Holds at least one sample, so an empty run still has a valid, silent buffer to write; total
    // stays 0 and guards the figures below.
    juce::AudioBuffer<float> audio (2, juce::jmax (total, 1));
    audio.clear();
    if (total > 0)
    {
        audio.copyFrom (0, 0, left.data(), total);
        audio.copyFrom (1, 0, right.data(), total);
    }

    juce::String writeError;
    const auto out = vtool::fileArg (args[1]);
    if (! vtool::writeWavFile (out, audio, run.rate, writeError))
        return vtool::fail (writeError);

    // Sums in double over both channels, which is why the mean divides by 2 * total. A constant
    // 0.5 in both channels gives an rms of 0.5.
    double sumSquares = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            sumSquares += (double) audio.getSample (c, i) * audio.getSample (c, i);

    return vtool::printJson (vtool::object ({ { "file", out.getFullPathName() },
                                              { "mode", run.mode },
                                              { "sampleRate", run.rate },
                                              { "samples", total },
                                              { "seconds", total / run.rate },
                                              { "beats", travelled },
                                              { "events", events },
                                              { "droppedEvents", (juce::int64) run.engine.droppedSequencerEvents() },
                                              { "silentChunks", (juce::int64) run.engine.getSilentChunkCount() },
                                              { "peak", total > 0 ? audio.getMagnitude (0, total) : 0.0f },
                                              { "rms", total > 0 ? std::sqrt (sumSquares / (2.0 * total)) : 0.0 },
                                              { "silentInstruments",
                                                vtool::silentInstrumentsJson (run.engine.getSilentInstruments()) } }));
}

// Runs the same playback as render but drops the audio and keeps the events. The audio still has
// to be rendered, since the events come out of the callback.
int eventsCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool events SONG --beats N [--mode song | --pattern ID | --scene N] [--loop on|off] "
                            "[--rate R]");

    PlaybackRun run;
    const auto error = run.setUp (args, false);
    if (error.isNotEmpty())
        return vtool::fail (error);

    juce::Array<juce::var> list;
    juce::AudioBuffer<float> block (2, kBlock);
    int64_t done = 0;
    double travelled = 0.0;
    while (const auto length = run.renderNext (block, done, travelled))
    {
        // An event's offset counts from the start of its block, so done is added to make it count
        // from the start of the run: offset 100 in the third full block becomes 1124.
        for (const auto& e : run.engine.lastBlockEvents())
            list.add (vtool::object ({ { "kind", e.kind },
                                       { "name", juce::String (kindName (e.kind)) },
                                       { "sampleOffset", (juce::int64) (done + e.sampleOffset) },
                                       { "track", e.track },
                                       { "patternId", e.patternId },
                                       { "column", e.column },
                                       { "note", e.note },
                                       { "instrument", e.instrument },
                                       { "value", e.value },
                                       { "value2", e.value2 } }));
        // Must follow the event loop, which needs the block's start and not its end.
        done += length;
    }

    return vtool::printJson (vtool::object ({ { "mode", run.mode },
                                              { "sampleRate", run.rate },
                                              { "blockSize", kBlock },
                                              { "samples", (juce::int64) done },
                                              { "beats", travelled },
                                              { "droppedEvents", (juce::int64) run.engine.droppedSequencerEvents() },
                                              { "events", list } }));
}

const vtool::Registrar render ("render",
                               "SONG OUT.wav (--beats N | --seconds S) [--mode song | --pattern ID | --scene N] "
                               "[--loop on|off] [--rate R]",
                               renderCommand);
const vtool::Registrar events ("events", "SONG --beats N [--mode song | --pattern ID | --scene N] [--loop on|off] [--rate R]",
                               eventsCommand);
} // namespace
