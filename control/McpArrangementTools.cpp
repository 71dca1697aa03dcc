// Track, clip, transport and export tools. Track and clip edits the tools
// make themselves run under the exclusive lock; the rest are the engine's
// operations. Every argument is read and checked before the first change.
#include "control/McpSongJson.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "engine/AudioEngine.h"
#include "engine/AudioWriters.h"
#include "engine/MixdownExport.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace velmora::mcp
{
namespace
{
// Positions and lengths stop here: a clip near the largest double would make
// an export render without end.
constexpr double kMaxBeats = 100000.0;
// Floor for clip lengths in both add and update: a length of zero or below becomes a quarter beat
// instead of being refused.
constexpr double kMinClipBeats = 0.25;

// Slots count from zero, so the last valid one is one below the constant. The text spells the
// range out as 0-15 and has to change together with kNumGlobalFxSlots.
constexpr IntRange kGlobalFxSlot { 0, kNumGlobalFxSlots - 1, "a Global FX slot 0-15" };

// A missing argument stays nullopt, which lets callers tell "leave it alone" from a given zero. A
// given value is clamped, not refused: with low at 0.25, 0.1 becomes 0.25 and 250000 becomes
// 100000.
std::optional<double> optionalBeats (const juce::var& arguments, const char* key, double low)
{
    const auto beats = optionalNumberArgument (arguments, key);
    return beats ? std::optional<double> (juce::jlimit (low, kMaxBeats, *beats)) : std::nullopt;
}

bool holdsPatternClips (const Project& project, int track)
{
    // Callers pass the client's raw index, so a negative or too large one has to be answered here,
    // before the vector is touched.
    if (track < 0 || track >= (int) project.tracks.size())
        return false;
    const auto& t = project.tracks[(size_t) track];
    return ! t.isAudio && (t.trackType == TrackType::TrackerTrack || t.trackType == TrackType::MidiTrack);
}

// Hands the index back so the check can sit inside an expression. Call it within the edit
// callback, on the same project that is then changed, because an index checked earlier may no
// longer fit.
int requireClipTrack (const Project& project, int track)
{
    if (! holdsPatternClips (project, track))
        throw ToolError ("track must be a tracker or MIDI track");
    return track;
}

// Returns the new track's index, or -1 when the song has no room; toolAddTrack turns the -1 into
// its error.
int addPatternTrack (AudioEngine& engine, bool midi, const juce::String& name)
{
    int index = -1;
    growSong (engine, [&] (Project& project) {
        // toolAddTrack has already asked the engine, but the song can change between that check
        // and this edit. Returning here leaves index at -1 and the song as it was.
        if (! project.canAddTrack (midi ? TrackType::MidiTrack : TrackType::TrackerTrack))
            return;
        // Taken before push_back, so it is the position the track will get. With three tracks
        // present it is 3, and an unnamed tracker track is called "Track 4".
        index = (int) project.tracks.size();
        Track track;
        track.id = project.takeNextId();
        track.name = name.isNotEmpty() ? name : (midi ? "MIDI " : "Track ") + juce::String (index + 1);
        track.colorIndex = index;
        track.trackType = midi ? TrackType::MidiTrack : TrackType::TrackerTrack;
        // A MIDI track starts on the first instrument; with no instruments, index 0 would point at
        // nothing, so -1 stands for none.
        if (midi)
            track.midiInstrument = project.instruments.empty() ? -1 : 0;
        project.tracks.push_back (track);
        // Asks for the larger of the default count and the scenes already named, so a song with
        // more scenes than the default is not asked to have fewer. It runs after push_back and
        // therefore sees the new track.
        project.ensureLiveScenes (juce::jmax (kDefaultLiveSceneCount, (int) project.liveSceneNames.size()));
    });
    return index;
}

// What set_track asks of one of the track's sends, read before anything changes.
struct SendEdit
{
    int slot = 0;
    bool remove = false;
    // Empty means the client did not give a level: an existing send keeps its own, and a new one
    // starts at 0.
    std::optional<double> level;
    std::optional<bool> bypassed;

    // Changes, creates or removes the send on one slot. It works directly on the track, so it must
    // run inside the project edit.
    void applyTo (Track& track) const
    {
        auto& sends = track.sends;
        const auto isSlot = [this] (const TrackSend& s) { return s.slot == slot; };
        if (remove)
        {
            // Removal wins over any level or bypass given in the same call. It takes out each send
            // on the slot and does nothing when there is none.
            std::erase_if (sends, isSlot);
            return;
        }

        auto found = std::find_if (sends.begin(), sends.end(), isSlot);
        // A send that doesn't exist yet counts as level 0, so a call that gives only send_bypassed
        // creates a silent send. Levels are clamped: 1.5 becomes 1.0.
        const auto current = found != sends.end() ? (double) found->level : 0.0;
        const auto newLevel = (float) juce::jlimit (0.0, 1.0, level.value_or (current));
        if (found == sends.end())
        {
            sends.push_back (TrackSend { slot, newLevel, false });
            // Puts the new send in slot order. Both push_back and the sort can leave the old
            // iterator invalid or on another send, which is why the slot is looked up again
            // afterwards.
            std::stable_sort (sends.begin(), sends.end(), [] (const TrackSend& a, const TrackSend& b) { return a.slot < b.slot; });
            found = std::find_if (sends.begin(), sends.end(), isSlot);
        }
        found->level = newLevel;
        if (bypassed)
            found->bypassed = *bypassed;
    }
};

std::optional<SendEdit> readSendEdit (const juce::var& arguments)
{
    SendEdit edit;
    edit.level = optionalNumberArgument (arguments, "send_level");
    edit.bypassed = optionalBoolArgument (arguments, "send_bypassed");
    edit.remove = boolArgument (arguments, "remove_send", false);
    if (! hasArgument (arguments, "send"))
    {
        // Without a slot these arguments would have no effect, so they are refused. For
        // remove_send its presence counts, not its value: even remove_send = false needs a slot.
        if (edit.level || edit.bypassed || hasArgument (arguments, "remove_send"))
            throw ToolError ("send_level / send_bypassed / remove_send need a send slot");
        return std::nullopt;
    }
    edit.slot = requireIntArgument (arguments, "send", kGlobalFxSlot);
    return edit;
}

// --- export ---------------------------------------------------------------------

int requireFormat (const juce::var& arguments)
{
    // Upper and lower case are equal here, and a missing format means wav. The returned number is
    // what MixdownSettings::format and the audioexport helpers take.
    const auto text = textArgument (arguments, "format", "wav").toLowerCase();
    if (text == "wav")
        return 0;
    if (text == "ogg")
        return 1;
    if (text == "mp3")
        return 2;
    throw ToolError ("format must be wav, ogg or mp3");
}

MixdownSettings readExportSettings (const juce::var& arguments)
{
    MixdownSettings settings;
    settings.format = requireFormat (arguments);

    const auto rate = intArgument (arguments, "sample_rate", 44100);
    // This default and the 320 for mp3_bitrate don't reach the settings: both fields are written
    // only when the argument is present, so otherwise the defaults of MixdownSettings hold.
    const auto depth = intArgument (arguments, "bit_depth", 24);
    const auto quality = intArgument (arguments, "ogg_quality", 6, { 0, 10 });
    const auto bitRate = intArgument (arguments, "mp3_bitrate", 320);
    // The allowed rates depend on the format, so the format must be read first. The default of
    // 44100 passes through the same check.
    if (! audioexport::sampleRatesFor (settings.format).contains (rate))
        throw ToolError ("Unsupported sample rate for " + audioexport::formatName (settings.format));
    settings.sampleRate = rate;

    if (hasArgument (arguments, "bit_depth"))
    {
        if (depth != 16 && depth != 24 && depth != 32)
            throw ToolError ("bit_depth must be 16, 24 or 32");
        settings.wavBitDepth = depth;
    }

    settings.oggQuality = quality;

    if (hasArgument (arguments, "mp3_bitrate"))
    {
        // Zero selects variable bit rate. The fixed rate is still set to 320, one of the listed
        // rates.
        if (bitRate == 0)
        {
            settings.mp3Vbr = true;
            settings.mp3BitRate = 320;
            settings.mp3VbrQuality = 2;
        }
        else if (audioexport::mp3BitRates().contains (bitRate))
            settings.mp3BitRate = bitRate;
        else
            throw ToolError ("mp3_bitrate must be 0 (VBR) or one of 96, 128, 160, 192, 224, 256, 320");
    }

    settings.range = choiceArgument (arguments, "range", { "song", "loop" }, "song", "range must be song or loop") == "loop" ? 1 : 0;
    settings.includeTail = boolArgument (arguments, "tail", true);
    return settings;
}

bool isPlainPath (const juce::String& path)
{
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    // Compares whole segments, so "/music/a..b.wav" passes while "/music/../b.wav" fails. The
    // empty segment before the leading slash passes too.
    for (const auto& segment : juce::StringArray::fromTokens (path, "/", ""))
        if (segment == "." || segment == "..")
            return false;
    return true;
}

// The path with the format's extension: it replaces the file name's own
// (dots in folder names are no extension), or is appended when it has none.
juce::File exportTarget (const juce::String& path, int format)
{
    const auto extension = audioexport::fileExtension (format);
    // A path that already ends in the right extension is kept as typed, including its case:
    // "Mix.WAV" stays "Mix.WAV".
    if (path.endsWithIgnoreCase (extension))
        return juce::File (path);

    // The last dot counts only when it comes after the last slash. In "/my.songs/mix" the dot is
    // at 3 and the slash at 9, so the extension is appended.
    const auto slash = path.lastIndexOfChar ('/');
    const auto dot = path.lastIndexOfChar ('.');
    // A leading dot starts a hidden file's name rather than an extension.
    const auto hasExtension = dot > slash + 1;
    // For wav, "/out/a.b" becomes "/out/a.wav", while "/out/.mix" becomes "/out/.mix.wav". The cut
    // drops the old dot, so the extension has to bring its own.
    return juce::File ((hasExtension ? path.substring (0, dot) : path) + extension);
}

juce::File requireExportTarget (const juce::var& arguments, int format)
{
    const auto path = requireArgument (arguments, "path");
    // The text checks come before a juce::File is built, since that class expects an absolute
    // path.
    if (! path.startsWithChar ('/'))
        throw ToolError ("path must be absolute");
    if (! isPlainPath (path))
        throw ToolError ("path must not contain . or .. segments or control characters");

    const auto target = exportTarget (path, format);
    const auto folder = target.getParentDirectory();
    // The folder must already exist; it is not created here. A file already at the target path is
    // not refused at this point.
    if (! folder.isDirectory())
        throw ToolError ("The folder does not exist: " + folder.getFullPathName());
    return target;
}
} // namespace

juce::var toolAddTrack (AudioEngine& engine, const juce::var& arguments)
{
    const auto type = requireArgument (arguments, "type");
    const auto name = textArgument (arguments, "name");
    // Compared exactly, unlike the export format: "Audio" is refused. Past this check, the last
    // branch of the choice below can only mean tracker.
    if (type != "audio" && type != "group" && type != "tracker" && type != "midi")
        throw ToolError ("Unknown track type: " + type);
    const auto full = [] { return ToolError ("The song already holds the most tracks it can (" + juce::String (kMaxTracks) + ")"); };
    const auto kind = type == "audio" ? TrackType::AudioTrack
                    : type == "group" ? TrackType::GroupTrack
                    : type == "midi"  ? TrackType::MidiTrack
                                      : TrackType::TrackerTrack;
    if (! engine.canAddTrack (kind))
        throw full();

    int index = -1;
    if (type == "audio")
        index = refusalIsToolError ([&] { return engine.addAudioTrack (name); });
    else if (type == "group")
        index = refusalIsToolError ([&] { return engine.addGroupTrack (name); });
    else
        index = addPatternTrack (engine, type == "midi", name);
    // Catches a song that filled up after the first check, with the same message.
    if (index < 0)
        throw full();
    return makeJsonObject ({ { "track_index", index } });
}

juce::var toolSetTrack (AudioEngine& engine, const juce::var& arguments)
{
    const auto index = requireIntArgument (arguments, "track");
    const auto name = optionalTextArgument (arguments, "name");
    const auto gainDb = optionalNumberArgument (arguments, "gain_db");
    const auto pan = optionalNumberArgument (arguments, "pan");
    const auto muted = optionalBoolArgument (arguments, "muted");
    const auto solo = optionalBoolArgument (arguments, "solo");
    const auto send = readSendEdit (arguments);

    // The index is checked against the project being edited, and that throw comes before the first
    // assignment. What follows only clamps, so a gain of 20 dB becomes 12, and absent arguments
    // leave their fields alone.
    growSong (engine, [&] (Project& project) {
        if (index < 0 || index >= (int) project.tracks.size())
            throw ToolError ("No such track");
        auto& track = project.tracks[(size_t) index];
        if (name)
            track.name = *name;
        if (gainDb)
            track.gainDb = (float) juce::jlimit (-100.0, 12.0, *gainDb);
        if (pan)
            track.pan = (float) juce::jlimit (-1.0, 1.0, *pan);
        if (muted)
            track.muted = *muted;
        if (solo)
            track.solo = *solo;
        if (send)
            send->applyTo (track);
    });
    return makeJsonObject ({ { "ok", true } });
}

juce::var toolRemoveTrack (AudioEngine& engine, const juce::var& arguments)
{
    if (! engine.removeTrack (requireIntArgument (arguments, "track")))
        throw ToolError ("Could not remove that track");
    return makeJsonObject ({ { "removed", true } });
}

juce::var toolAddClip (AudioEngine& engine, const juce::var& arguments)
{
    const auto trackIndex = requireIntArgument (arguments, "track");
    const auto startBeat = juce::jlimit (0.0, kMaxBeats, requireNumberArgument (arguments, "start_beat"));
    const auto lengthBeats = optionalBeats (arguments, "length_beats", kMinClipBeats);
    int clipId = -1;
    growSong (engine, [&] (Project& project) {
        const auto track = requireClipTrack (project, trackIndex);
        // The pattern is looked up before an id is taken, so a refused call uses up no clip id.
        const auto& pattern = requirePattern (std::as_const (project), arguments, "pattern_id");

        Clip clip;
        clip.id = project.takeNextId();
        clip.trackIndex = track;
        clip.patternId = pattern.id;
        clip.startBeat = startBeat;
        // Without a given length the clip is as long as its pattern, held to the same limits as a
        // length from the client.
        clip.lengthBeats = lengthBeats.value_or (juce::jlimit (kMinClipBeats, kMaxBeats, (double) pattern.beats));
        clip.label = pattern.name;
        project.clips.push_back (clip);
        clipId = clip.id;
    });
    return makeJsonObject ({ { "clip_id", clipId } });
}

juce::var toolUpdateClip (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "clip_id");
    const auto newTrack = optionalIntArgument (arguments, "track");
    const auto startBeat = optionalBeats (arguments, "start_beat", 0.0);
    const auto lengthBeats = optionalBeats (arguments, "length_beats", kMinClipBeats);
    engine.mutateProject ([&] (Project& project) {
        const auto clip = std::find_if (project.clips.begin(), project.clips.end(), [id] (const Clip& c) { return c.id == id; });
        if (clip == project.clips.end())
            throw ToolError ("No such clip");

        // Checked before anything moves, so a refused track leaves the clip as it was.
        const auto track = newTrack ? requireClipTrack (project, *newTrack) : clip->trackIndex;
        clip->trackIndex = track;
        // Only the given fields change; a call with just clip_id succeeds and leaves the clip as
        // it was.
        if (startBeat)
            clip->startBeat = *startBeat;
        if (lengthBeats)
            clip->lengthBeats = *lengthBeats;
    });
    return makeJsonObject ({ { "ok", true } });
}

juce::var toolRemoveClip (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "clip_id");
    engine.mutateProject ([&] (Project& project) {
        // The count of erased clips doubles as the existence check: zero means the id was unknown
        // and nothing changed.
        if (std::erase_if (project.clips, [id] (const Clip& c) { return c.id == id; }) == 0)
            throw ToolError ("No such clip");
    });
    return makeJsonObject ({ { "removed", true } });
}

juce::var toolTransport (AudioEngine& engine, const juce::var& arguments)
{
    const auto bpm = optionalNumberArgument (arguments, "bpm", "between 20 and 999");
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. Unlike the position, the tempo is not clamped.
    if (bpm && ! (*bpm >= 20.0 && *bpm <= 999.0))
        throw ToolError ("bpm must be between 20 and 999");
    const auto position = optionalBeats (arguments, "position_beat", 0.0);
    const auto action = textArgument (arguments, "action");
    if (action.isNotEmpty() && action != "play" && action != "stop" && action != "rewind")
        throw ToolError ("Unknown action: " + action);

    if (bpm)
        engine.setBpm (*bpm);
    // Tempo and position are applied before the action, so "play" in the same call is issued after
    // both.
    if (position)
        engine.setPositionBeats (*position);
    if (action == "play")
        engine.play();
    else if (action == "stop")
        engine.stop();
    else if (action == "rewind")
        engine.stopAndRewind();

    // Read back from the engine after the changes, so the reply gives its published state instead
    // of echoing the arguments.
    return makeJsonObject ({ { "playing", engine.isPlaying() }, { "bpm", engine.getPublishedTempo() } });
}

juce::var toolPlayPattern (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "pattern_id");
    const auto track = intArgument (arguments, "track", 0, kNotNegative);
    bool exists = false;
    // Only the existence test runs inside the read callback; the preview starts after it has
    // returned.
    engine.readProject ([&] (const Project& project) { exists = project.findPattern (id) != nullptr; });
    if (! exists)
        throw ToolError ("No such pattern");

    engine.previewPattern (id, track);
    return makeJsonObject ({ { "playing", engine.isPlaying() } });
}

namespace
{
// Takes the size from the file on disk, so call it only after the job's run has succeeded.
juce::var exportReply (const juce::File& target, const MixdownJob& job)
{
    return makeJsonObject ({ { "file", target.getFullPathName() },
                             { "seconds", job.lengthSeconds() },
                             { "peak", job.peak },
                             { "bytes", target.getSize() } });
}

std::unique_ptr<MixdownJob> createExportJob (AudioEngine& engine, const juce::var& arguments)
{
    const auto settings = readExportSettings (arguments);
    // Needs the format from the settings to choose the extension. Both reads throw on bad
    // arguments before the project is copied.
    const auto target = requireExportTarget (arguments, settings.format);

    // Rendered on a private engine built from the copy, so playback goes on.
    juce::String error;
    auto job = MixdownJob::create (engine.captureProjectSnapshot(), settings, target, error);
    if (job == nullptr)
        throw ToolError (error.isNotEmpty() ? error : juce::String ("The export failed."));
    return job;
}

juce::String failureOf (const MixdownJob& job)
{
    return job.error.isNotEmpty() ? job.error : juce::String ("The export failed.");
}
} // namespace

juce::var toolExportMixdown (AudioEngine& engine, const juce::var& arguments)
{
    // Renders on the calling thread and returns when the file is done; with no cancel flag passed,
    // the caller cannot stop it.
    const auto job = createExportJob (engine, arguments);
    if (! job->run ({}, nullptr))
        throw ToolError (failureOf (*job));
    return exportReply (job->target, *job);
}

ToolWork prepareExportMixdown (AudioEngine& engine, const juce::var& arguments)
{
    // Arguments are checked and the job is built here, on the calling thread; only the rendering
    // waits for the returned function. Shared ownership lets that function be copied.
    std::shared_ptr<MixdownJob> job = createExportJob (engine, arguments);
    return [job] (const std::atomic<bool>& cancel) mutable {
        const bool ok = job->run ({}, &cancel);
        if (! ok)
        {
            // The partial file goes at once, even when the program is about to end.
            job->writer.reset();
            // Comes after the writer's reset, so the writer has let go of the file first.
            job->tempFile.reset();
        }
        // Reply and error text are built while the job is still held. Once it has been moved into
        // the callback below, `job` is empty and must not be used, so the returned function can
        // run only once.
        auto reply = ok ? exportReply (job->target, *job) : juce::var();
        const auto failure = ok ? juce::String() : failureOf (*job);

        // The private engine was made on the message thread and goes there too;
        // when that thread no longer runs, it goes with its queue at exit.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([held = std::move (job)] {});

        // Thrown only after the hand-over, so a failed job's engine is also released on the
        // message thread.
        if (! ok)
            throw ToolError (failure);
        return reply;
    };
}
} // namespace velmora::mcp
