/*
 * Turns a whole song into one JSON document and back, and moves it between memory and disk. On the
 * way out, the song is checked against the limits of loading before its text replaces the file. On
 * the way in, the size of the file, the parse and a memory estimate come first; then a
 * DocumentReader fills a fresh song in a fixed order, because later records depend on the id
 * counter, the instrument pool and the track list. Both directions share the same estimate and id
 * check, so they agree on what is too large. The caller's song is replaced only after a load has
 * succeeded.
 */
#include "document/ProjectSerializer.h"

#include "document/AtomicFile.h"
#include "document/JsonFields.h"
#include "document/JsonText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <set>

namespace velmora
{
using jsonfields::Fields;
using jsonfields::ObjectBuilder;

namespace
{
// This range holds for the song's tempo, the points of the tempo lane and the tempo a pattern was
// frozen at.
constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 300.0;
// The ranges the faders and the clip gain allow; a file from elsewhere may
// hold anything, and a gain of 1e308 would play as full-scale noise.
constexpr float kMinFaderDb = -60.0f;
constexpr float kMaxFaderDb = 12.0f;
constexpr float kMinClipGainDb = -100.0f; // at or below: silent
constexpr float kMaxClipGainDb = 24.0f;

// Memory the records of one song may take. A few bytes of JSON can ask for a
// full-size pattern, or for one more record of any kind, so the budget bounds
// memory, not file size; it is checked before any record is built.
constexpr int64_t kMaxLoadedMegabytes = 96;
// The shift by 20 turns megabytes into bytes: 96 gives 100,663,296.
constexpr int64_t kMaxLoadedBytes = kMaxLoadedMegabytes << 20;
// What the allocator adds to every block it hands out.
constexpr int64_t kBlock = 16;

template <typename Item, typename ToJson>
juce::Array<juce::var> arrayOf (const std::vector<Item>& items, ToJson&& toJson)
{
    juce::Array<juce::var> out;
    out.ensureStorageAllocated ((int) items.size());
    for (const auto& item : items)
        out.add (toJson (item));
    return out;
}

// Calls `read` with every element of `value` that is an object, when it is an array.
template <typename Read>
void forEachObject (const juce::var& value, Read&& read)
{
    // A return inside the callback ends the work on one element and not the loop; the readers
    // below use it to skip a record. Elements that are no objects are passed over without a trace,
    // so the callback cannot tell an element's position.
    if (const auto* list = value.getArray())
        for (const auto& element : *list)
            if (const Fields f (element); f.isObject())
                read (f);
}

//==============================================================================
juce::var tempoPointToJson (const TempoPoint& point)
{
    return ObjectBuilder().set ("beat", point.beat).set ("bpm", point.bpm).toVar();
}

// The slot number is stored because projectToVar leaves out free slots. A global slot has a return
// level, where an insert has a wet mix and a sidechain.
juce::var globalSlotToJson (int slot, const InsertSlotConfig& config)
{
    return ObjectBuilder()
        .set ("slot", slot)
        .set ("id", config.id)
        .set ("pluginId", config.pluginId)
        .set ("pluginName", config.pluginName)
        .set ("bypassed", config.bypassed)
        .set ("level", config.level)
        .set ("stateBase64", config.stateBase64)
        .toVar();
}

juce::var sendToJson (const TrackSend& send)
{
    return ObjectBuilder().set ("slot", send.slot).set ("level", send.level).set ("bypassed", send.bypassed).toVar();
}

juce::var automationPointToJson (const AutomationPoint& point)
{
    return ObjectBuilder().set ("b", point.b).set ("v", point.v).set ("c", point.c).toVar();
}

juce::var automationLaneToJson (const AutomationLane& lane)
{
    return ObjectBuilder()
        .set ("id", lane.id)
        .set ("blendMode", lane.blendMode)
        .set ("expanded", lane.expanded)
        .set ("muted", lane.muted)
        .set ("targetKind", lane.targetKind)
        .set ("slotOrInstIdx", lane.slotOrInstIdx)
        .set ("paramIdx", lane.paramIdx)
        .set ("paramName", lane.paramName)
        .set ("stepCount", lane.stepCount)
        .set ("isDiscrete", lane.isDiscrete)
        .set ("points", arrayOf (lane.points, automationPointToJson))
        .toVar();
}

// The record arm is left out, so a loaded track starts disarmed. Both isAudio and trackType are
// written; readTrack prefers trackType and falls back to isAudio.
juce::var trackToJson (const Track& track)
{
    return ObjectBuilder()
        .set ("id", track.id)
        .set ("name", track.name)
        .set ("colorIndex", track.colorIndex)
        .set ("gainDb", track.gainDb)
        .set ("pan", track.pan)
        .set ("muted", track.muted)
        .set ("solo", track.solo)
        .set ("midiInstrument", track.midiInstrument)
        .set ("midiDeviceId", track.midiDeviceId)
        .set ("midiDeviceName", track.midiDeviceName)
        .set ("midiChannel", track.midiChannel)
        .set ("audioInputChannel", track.audioInputChannel)
        .set ("audioInputStereo", track.audioInputStereo)
        .set ("sends", arrayOf (track.sends, sendToJson))
        .set ("isAudio", track.isAudio)
        .set ("trackType", track.trackType)
        .set ("outputTargetId", track.outputTargetId)
        .set ("eq", ProjectSerializer::eqToJson (track.eq))
        .set ("inserts", ProjectSerializer::insertsToJson (track.inserts))
        .set ("automationLanes", arrayOf (track.automationLanes, automationLaneToJson))
        .toVar();
}

// Adds the freeze data to the form that pattern bundles share. Without the "freeze" member the
// pattern reads back as not frozen, so nothing else has to mark that state.
juce::var patternWithFreezeToJson (const Pattern& pattern)
{
    auto value = ProjectSerializer::patternToJson (pattern);
    if (pattern.frozen && pattern.freezeFile.isNotEmpty())
    {
        // The var refers to a shared object, so setting the property here changes the value
        // returned below.
        value.getDynamicObject()->setProperty ("freeze", ObjectBuilder()
                                                             .set ("file", pattern.freezeFile)
                                                             .set ("bpm", pattern.freezeBpm)
                                                             .set ("sampleRate", pattern.freezeSampleRate)
                                                             .set ("passSamples", pattern.freezePassSamples)
                                                             .set ("totalSamples", pattern.freezeTotalSamples)
                                                             .set ("trackId", pattern.freezeTrackId)
                                                             .toVar());
    }
    return value;
}

juce::var clipToJson (const Clip& clip)
{
    return ObjectBuilder()
        .set ("id", clip.id)
        .set ("trackIndex", clip.trackIndex)
        .set ("patternId", clip.patternId)
        .set ("startBeat", clip.startBeat)
        .set ("lengthBeats", clip.lengthBeats)
        .set ("label", clip.label)
        .toVar();
}

// A double holds whole numbers exactly up to 2 to the power of 53, so sample positions up to there
// survive the round trip unchanged.
juce::var audioClipToJson (const AudioClip& clip)
{
    return ObjectBuilder()
        .set ("id", clip.id)
        .set ("trackIndex", clip.trackIndex)
        .set ("label", clip.label)
        .set ("filePath", clip.filePath)
        .set ("sourceSampleRate", clip.sourceSampleRate)
        // Stored as floating numbers, as older files do.
        .set ("sourceTotalSamples", (double) clip.sourceTotalSamples)
        .set ("sourceStartSample", (double) clip.sourceStartSample)
        .set ("sourceEndSample", (double) clip.sourceEndSample)
        .set ("sourceBPM", clip.sourceBPM)
        .set ("syncToProjectBPM", clip.syncToProjectBPM)
        .set ("stretchMode", clip.stretchMode)
        .set ("startBeat", clip.startBeat)
        .set ("lengthBeats", clip.lengthBeats)
        .set ("loopEnabled", clip.loopEnabled)
        .set ("gainDb", clip.gainDb)
        .set ("fadeInBeats", clip.fadeInBeats)
        .set ("fadeOutBeats", clip.fadeOutBeats)
        .toVar();
}

//==============================================================================
// Reading state shared by the steps of one document.
struct DocumentReader
{
    explicit DocumentReader (Project& p) : project (p) {}

    Project& project;
    // Set while tracks are read, by old send levels or by old automation lanes, and looked at once
    // after the last track.
    bool wantsOldGlobalEffects = false;
    // A snapshot taken after the instrument list and before the tracks. Asking the pool itself
    // later would be wrong: the first old track's instrument fills it, and the instruments of the
    // following tracks would then be ignored.
    bool poolWasEmpty = false;

    // What the song could not hold, for the note of what was left out.
    int tracksInFile = 0;
    // Ids of the tracks past the limit, used afterwards to clear outputs, sidechains and freeze
    // references that name them.
    std::set<int> droppedTrackIds;
    int instrumentsInFile = 0;
    int globalFxPastTheSlots = 0;
    juce::StringArray cutPatterns;

    void readTempoLane (const juce::var& value)
    {
        forEachObject (value, [&] (const Fields& f)
        {
            // The tempo is clamped on reading, so a stored 400 becomes 300. The lane is sorted
            // after the loop because a file may list its points in any order.
            project.tempoLane.push_back ({ f.get<double> ("beat"), f.get ("bpm", kMinBpm, kMaxBpm) });
        });
        project.sortTempoLane();
    }

    void readGlobalFx (const juce::var& value)
    {
        // Starts from a full set of free slots, so that the list has its fixed length whatever the
        // document holds.
        project.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
        forEachObject (value, [&] (const Fields& f)
        {
            if (! f.has ("slot"))
                return;
            const auto slot = f.get<int> ("slot");
            if (slot < 0 || slot >= kNumGlobalFxSlots)
            {
                // A slot past the end is counted as a loss only when it names a plug-in; negative
                // slots and free ones are skipped without a note.
                if (slot >= kNumGlobalFxSlots && f.get<juce::String> ("pluginId").isNotEmpty())
                    ++globalFxPastTheSlots;
                return;
            }

            InsertSlotConfig config;
            config.id = f.get<int> ("id");
            // The id is settled before the plug-in is looked at, so an element without a plug-in
            // still uses one up if it brings no id.
            if (config.id < 1)
                config.id = project.takeNextId();
            config.pluginId = f.get<juce::String> ("pluginId");
            if (config.pluginId.isEmpty())
                return;
            config.pluginName = f.get<juce::String> ("pluginName");
            config.bypassed = f.get<bool> ("bypassed");
            f.readIfPresent ("level", config.level, 0.0f, 2.0f);
            config.stateBase64 = f.get<juce::String> ("stateBase64");
            // When two elements name the same slot, the later one wins.
            project.globalFx[(size_t) slot] = config;
        });
    }

    void readInstruments (const juce::var& value)
    {
        if (const auto* list = value.getArray())
        {
            // Every element yields an instrument, objects or not, up to the pool's size.
            instrumentsInFile = list->size();
            // Notes, lanes and tracks refer to instruments by index. Skipping a malformed element
            // would move all later instruments down by one and make those references play the
            // wrong sound.
            for (const auto& element : *list)
            {
                Instrument instrument;
                ProjectSerializer::instrumentFromJson (element, instrument);
                if (instrument.name.isEmpty())
                    instrument.name = instrumentFallbackName (instrument);
                if (project.addInstrument (std::move (instrument)) < 0)
                    break;
            }
        }
        poolWasEmpty = project.instruments.empty();
    }

    void readSends (const Fields& f, Track& track)
    {
        // An array, even an empty one, marks the newer form and rules out the two old members, so
        // a track without sends does not fall back to them.
        if (f["sends"].isArray())
        {
            forEachObject (f["sends"], [&] (const Fields& send)
            {
                const auto slot = send.get<int> ("slot");
                // setSendLevel drops slots out of range and clamps the level. Two entries for one
                // slot become one send with the later level.
                track.setSendLevel (slot, send.get<float> ("level"));
                // The bypass has to follow setSendLevel, which creates the send. If the member is
                // missing, a new send stays active and a repeated one keeps its earlier state.
                if (send.has ("bypassed"))
                    for (auto& s : track.sends)
                        if (s.slot == slot)
                            s.bypassed = send.get<bool> ("bypassed");
            });
            return;
        }

        // Older files kept two fixed sends, to the reverb and the delay.
        const auto reverb = f.get<float> ("sendReverb");
        const auto delay = f.get<float> ("sendDelay");
        // The small threshold treats a level of practically zero as no send, so an unused send
        // does not bring in the global effects.
        if (reverb > 0.001f)
        {
            track.setSendLevel (0, reverb);
            wantsOldGlobalEffects = true;
        }
        if (delay > 0.001f)
        {
            track.setSendLevel (1, delay);
            wantsOldGlobalEffects = true;
        }
    }

    AutomationLane readLane (const Fields& f)
    {
        AutomationLane lane;
        lane.id = f.get<int> ("id");
        lane.blendMode = f.get ("blendMode", 0, 2);
        lane.expanded = f.get<bool> ("expanded");
        lane.muted = f.get<bool> ("muted");
        lane.targetKind = f.get ("targetKind", 0, 3);
        lane.slotOrInstIdx = f.get<int> ("slotOrInstIdx");
        lane.paramIdx = f.get<int> ("paramIdx");
        lane.paramName = f.get<juce::String> ("paramName");
        lane.stepCount = f.get<int> ("stepCount");
        lane.isDiscrete = f.get<bool> ("isDiscrete");
        // A discrete lane steps between values, so whatever blend mode the file gives is replaced
        // by mode 0.
        if (lane.isDiscrete)
            lane.blendMode = 0;

        // Track parameters 2 and 3 were the fixed reverb and delay sends; they are
        // now the sends to global slots 0 and 1.
        if (lane.targetKind == 0 && (lane.paramIdx == 2 || lane.paramIdx == 3))
        {
            // Parameter 2 becomes 16 and 3 becomes 17, so send parameters start at 16 with global
            // slot 0. The effects they control have to exist, hence the flag.
            lane.paramIdx += 14;
            wantsOldGlobalEffects = true;
        }

        forEachObject (f["points"], [&] (const Fields& p)
        {
            lane.points.push_back ({ p.get<double> ("b"), p.get<float> ("v"), p.get<float> ("c") });
        });
        // The lane promises points sorted by beat, which the file does not guarantee.
        lane.sortPoints();
        return lane;
    }

    // Builds the track on its own and appends it at the end, so its position among the kept tracks
    // is the index that clips and scene cells use.
    void readTrack (const Fields& f)
    {
        Track track;
        track.id = f.get<int> ("id");
        track.name = f.get<juce::String> ("name");
        track.colorIndex = f.get<int> ("colorIndex");
        track.gainDb = f.get ("gainDb", kMinFaderDb, kMaxFaderDb);
        track.pan = f.get ("pan", -1.0f, 1.0f);
        track.muted = f.get<bool> ("muted");
        track.solo = f.get<bool> ("solo");
        track.midiInstrument = f.get<int> ("midiInstrument");
        track.midiDeviceId = f.get<juce::String> ("midiDeviceId");
        track.midiDeviceName = f.get<juce::String> ("midiDeviceName");
        // These members have defaults that are not zero, channel 1 here and -1 for the audio
        // input, so an absent member must leave them alone.
        f.readIfPresent ("midiChannel", track.midiChannel, 1, 16);
        f.readIfPresent ("audioInputChannel", track.audioInputChannel);
        track.audioInputStereo = f.get<bool> ("audioInputStereo");
        readSends (f, track);
        track.isAudio = f.get<bool> ("isAudio");
        // Files without a track type are told apart by the audio flag: true gives an audio track
        // and false a tracker track. The line below keeps the flag in agreement when the type says
        // audio.
        track.trackType = f.has ("trackType") ? f.get ("trackType", 0, 5)
                                               : (track.isAudio ? (int) TrackType::AudioTrack : (int) TrackType::TrackerTrack);
        if (track.trackType == TrackType::AudioTrack)
            track.isAudio = true;
        f.readIfPresent ("outputTargetId", track.outputTargetId);
        ProjectSerializer::eqFromJson (f["eq"], track.eq);
        ProjectSerializer::insertsFromJson (f["inserts"], track.inserts, project);
        forEachObject (f["automationLanes"], [&] (const Fields& lane) { track.automationLanes.push_back (readLane (lane)); });

        // Older files kept one instrument per track.
        if (poolWasEmpty && f.has ("instrument"))
        {
            const auto trackName = track.name.isNotEmpty() ? track.name : juce::String ("Instrument");
            Instrument instrument;
            instrument.name = trackName;
            ProjectSerializer::instrumentFromJson (f["instrument"], instrument);
            // Old files often wrote an empty name; the track's name is what the user saw.
            if (instrument.name.isEmpty())
                instrument.name = trackName;
            project.addInstrument (std::move (instrument));
        }

        project.tracks.push_back (std::move (track));
    }

    void readTracks (const juce::var& value)
    {
        forEachObject (value, [&] (const Fields& f)
        {
            // Tracks past the mixer's fixed table are cut; what refers to
            // them goes after every record is read.
            ++tracksInFile;
            // The first tracks in file order are kept, which is what lets dropWhatIsNotThere
            // recognise references to the others by index alone.
            if ((int) project.tracks.size() < kMaxTracks)
                readTrack (f);
            else
                droppedTrackIds.insert (f.get<int> ("id"));
        });
    }

    // Gives old sends something to feed. Both effects are placed even if just one was used, but a
    // slot that already holds a plug-in is left as it is. It needs the global slots read first.
    void placeOldGlobalEffects()
    {
        const auto place = [this] (int slot, const char* pluginId, const char* pluginName)
        {
            auto& config = project.globalFx[(size_t) slot];
            if (! config.isEmpty())
                return;
            config.id = project.takeNextId();
            config.pluginId = pluginId;
            config.pluginName = pluginName;
        };
        place (0, "velmora.fx.shimmer", "Velmora Shimmer Reverb");
        place (1, "velmora.fx.delay", "Velmora Tape Delay");
    }

    void readFreeze (const Fields& f, Pattern& pattern)
    {
        pattern.freezeFile = f.get<juce::String> ("file");
        pattern.freezeBpm = f.get ("bpm", kMinBpm, kMaxBpm);
        // The floor also covers a missing, zero or negative rate, so the stored rate is at least
        // 8000.
        pattern.freezeSampleRate = std::max (8000.0, f.get<double> ("sampleRate"));
        pattern.freezePassSamples = f.get<int64_t> ("passSamples");
        pattern.freezeTotalSamples = f.get<int64_t> ("totalSamples");
        pattern.freezeTrackId = f.get<int> ("trackId");
        // The frozen state is derived and not read: it needs a file name and at least one sample
        // per pass. Otherwise the pattern counts as live and is played from its notes.
        pattern.frozen = pattern.freezeFile.isNotEmpty() && pattern.freezePassSamples >= 1;
    }

    void readPatterns (const juce::var& value)
    {
        // Reserving the exact count avoids the spare capacity a growing vector would leave, which
        // the memory estimate does not include.
        if (const auto* list = value.getArray())
            project.patterns.reserve ((size_t) list->size());
        forEachObject (value, [&] (const Fields& f)
        {
            Pattern pattern;
            // Sized by the document alone: a new pattern's default rows would
            // otherwise stay reserved behind a smaller one.
            pattern.rows = std::vector<PatternRow>();
            ProjectSerializer::patternFromJson (f.asVar(), pattern);
            // The raw numbers of the document are compared, since the pattern has been clamped by
            // now and no longer shows that something was cut.
            if (f.get<int> ("beats") > Pattern::kMaxBeats || f.get<int> ("stepsPerBeat") > Pattern::kMaxStepsPerBeat
                || f.get<int> ("noteColumns") > Pattern::kMaxNoteColumns
                || f.get<int> ("effectColumns") > Pattern::kMaxEffectColumns)
                cutPatterns.add (pattern.name.quoted());
            if (const Fields freeze (f["freeze"]); freeze.isObject())
                readFreeze (freeze, pattern);
            project.patterns.push_back (std::move (pattern));
        });
    }

    void readClips (const juce::var& value)
    {
        if (const auto* list = value.getArray())
            project.clips.reserve ((size_t) list->size());
        forEachObject (value, [&] (const Fields& f)
        {
            // Track and pattern references are stored as read; clips on tracks that were cut are
            // removed later, in dropWhatIsNotThere.
            Clip clip;
            clip.id = f.get<int> ("id");
            clip.trackIndex = f.get<int> ("trackIndex");
            clip.patternId = f.get<int> ("patternId");
            clip.startBeat = f.get<double> ("startBeat");
            clip.lengthBeats = f.get<double> ("lengthBeats");
            clip.label = f.get<juce::String> ("label");
            project.clips.push_back (std::move (clip));
        });
    }

    void readAudioClips (const juce::var& value)
    {
        if (const auto* list = value.getArray())
            project.audioClips.reserve ((size_t) list->size());
        forEachObject (value, [&] (const Fields& f)
        {
            AudioClip clip;
            clip.id = f.get<int> ("id");
            clip.trackIndex = f.get<int> ("trackIndex");
            clip.label = f.get<juce::String> ("label");
            clip.filePath = f.get<juce::String> ("filePath");
            clip.sourceSampleRate = f.get<double> ("sourceSampleRate");
            // A rate or tempo of zero or less describes no real source, so both fall back to the
            // defaults of a new clip.
            if (clip.sourceSampleRate <= 0.0)
                clip.sourceSampleRate = 44100.0;
            clip.sourceTotalSamples = f.get<int64_t> ("sourceTotalSamples");
            clip.sourceStartSample = f.get<int64_t> ("sourceStartSample");
            clip.sourceEndSample = f.get<int64_t> ("sourceEndSample");
            clip.sourceBPM = f.get<double> ("sourceBPM");
            if (clip.sourceBPM <= 0.0)
                clip.sourceBPM = 120.0;
            clip.syncToProjectBPM = f.get<bool> ("syncToProjectBPM");
            clip.stretchMode = f.get ("stretchMode", 0, 2);
            clip.startBeat = f.get<double> ("startBeat");
            clip.lengthBeats = f.get<double> ("lengthBeats");
            clip.loopEnabled = f.get<bool> ("loopEnabled");
            clip.gainDb = f.get ("gainDb", kMinClipGainDb, kMaxClipGainDb);
            clip.fadeInBeats = f.get<double> ("fadeInBeats");
            clip.fadeOutBeats = f.get<double> ("fadeOutBeats");
            project.audioClips.push_back (std::move (clip));
        });
    }

    void readLiveScenes (const juce::var& value)
    {
        if (const auto* list = value.getArray())
        {
            project.liveSceneNames.reserve ((size_t) list->size());
            project.liveSceneSlots.reserve ((size_t) list->size());
        }
        forEachObject (value, [&] (const Fields& f)
        {
            // The row is as wide as the track list, so the tracks have to be read first. With 3
            // tracks, a stored row of 2 cells gets a -1 at the end and one of 5 loses its last
            // two.
            std::vector<int> row (project.tracks.size(), -1);
            if (const auto* slots = f["slots"].getArray())
                for (int i = 0; i < std::min (slots->size(), (int) row.size()); ++i)
                    row[(size_t) i] = jsonfields::toInt (slots->getReference (i));

            // Name and row are appended together, as the two lists are matched by index.
            project.liveSceneNames.push_back (f.get<juce::String> ("name"));
            project.liveSceneSlots.push_back (std::move (row));
        });
    }

    // After every record is read: what the song could not hold goes whole,
    // with every record that refers to it. Each kind of loss is told in
    // `leftOut`. Other references are taken as read, as the engine bounds them.
    void dropWhatIsNotThere (juce::StringArray& leftOut)
    {
        const auto count = [] (int n, const char* one, const char* many)
        {
            return juce::String (n) + " " + (n == 1 ? one : many);
        };
        // The text is built by the caller even when the count is 0, and is then discarded here.
        const auto tell = [&leftOut] (int n, const juce::String& text)
        {
            if (n > 0)
                leftOut.add (text);
        };

        // For 40 tracks in the file and room for 32, the difference is 8 and the note reads "8 of
        // its 40 tracks (a song holds 32)".
        const auto keptTracks = (int) project.tracks.size();
        tell (tracksInFile - keptTracks, juce::String (tracksInFile - keptTracks) + " of its " + juce::String (tracksInFile)
                                             + " tracks (a song holds " + juce::String (kMaxTracks) + ")");
        if (tracksInFile > keptTracks)
        {
            // The clips of the tracks left out, and whatever named them by id.
            const auto onALeftOutTrack = [keptTracks] (int track) { return track >= keptTracks; };
            // The kept tracks are the first ones of the file, so an index of keptTracks or more
            // can only mean a track that was cut or one that was not there at all.
            const auto clips = (int) std::erase_if (project.clips, [&] (const Clip& c) { return onALeftOutTrack (c.trackIndex); });
            const auto audioClips = (int) std::erase_if (project.audioClips,
                                                         [&] (const AudioClip& c) { return onALeftOutTrack (c.trackIndex); });
            tell (clips, count (clips, "clip", "clips") + " on those tracks");
            tell (audioClips, count (audioClips, "audio clip", "audio clips") + " on those tracks");

            // Ids of kept tracks stay reachable even where a track left out shared one.
            for (const auto& track : project.tracks)
                droppedTrackIds.erase (track.id);
            // Ids below 1 name no track (-1 is the master, or none).
            const auto leftOutId = [this] (int trackId) { return trackId > 0 && droppedTrackIds.count (trackId) > 0; };
            int outputs = 0, sidechains = 0;
            // Sidechains name a track by id, so they are looked up in the set and not compared
            // with the track count. A cleared one becomes -1, which means no source.
            const auto clearSidechains = [&] (std::vector<InsertSlotConfig>& inserts)
            {
                for (auto& slot : inserts)
                    if (leftOutId (slot.sidechainTrackId))
                    {
                        slot.sidechainTrackId = -1;
                        ++sidechains;
                    }
            };
            for (auto& track : project.tracks)
            {
                // A track that fed a lost group would have no destination; -1 sends it to the
                // master.
                if (leftOutId (track.outputTargetId))
                {
                    track.outputTargetId = -1;
                    ++outputs;
                }
                clearSidechains (track.inserts);
            }
            clearSidechains (project.masterInserts);
            for (auto& pattern : project.patterns)
                if (leftOutId (pattern.freezeTrackId))
                    pattern.freezeTrackId = -1;
            tell (outputs, count (outputs, "track's output", "tracks' outputs") + " into those tracks (now the master)");
            tell (sidechains, count (sidechains, "sidechain", "sidechains") + " from those tracks");
        }

        if (instrumentsInFile > kMaxInstruments)
        {
            leftOut.add (juce::String (instrumentsInFile - kMaxInstruments) + " of its " + juce::String (instrumentsInFile)
                         + " instruments (a song holds " + juce::String (kMaxInstruments) + ")");
            // What plays or automates the instruments left out.
            const auto leftOutInstrument = [] (int index) { return index >= kMaxInstruments; };
            int notes = 0, lanes = 0, tracks = 0;
            // The whole cell is reset, with volume, pan and delay, since a note that kept its
            // place without its instrument would no longer mean what was written.
            for (auto& pattern : project.patterns)
                for (auto& row : pattern.rows)
                    for (auto& cell : row.notes)
                        if (leftOutInstrument (cell.instrument))
                        {
                            cell = NoteCell {};
                            ++notes;
                        }
            for (auto& track : project.tracks)
            {
                lanes += (int) std::erase_if (track.automationLanes, [&] (const AutomationLane& lane)
                {
                    // For target kind 2 the index means an instrument; in lanes of another kind
                    // the same number means something else, so those are kept.
                    return lane.targetKind == 2 && leftOutInstrument (lane.slotOrInstIdx);
                });
                if (leftOutInstrument (track.midiInstrument))
                {
                    // A track has to name an existing instrument, and index 0 is there because the
                    // pool is full in this branch.
                    track.midiInstrument = 0;
                    ++tracks;
                }
            }
            tell (notes, count (notes, "note", "notes") + " of those instruments");
            tell (lanes, count (lanes, "automation lane", "automation lanes") + " of those instruments");
            tell (tracks, count (tracks, "track's choice", "tracks' choice") + " of one of those instruments (now the first instrument)");
        }

        tell (globalFxPastTheSlots, count (globalFxPastTheSlots, "global effect", "global effects") + " in slots past the "
                                        + juce::String (kNumGlobalFxSlots) + " a song has");
        if (! cutPatterns.isEmpty())
            leftOut.add ("the rows and columns of " + juce::String (cutPatterns.size() == 1 ? "pattern " : "patterns ")
                         + cutPatterns.joinIntoString (", ") + " past what a pattern holds ("
                         + juce::String (Pattern::kMaxBeats) + " beats of " + juce::String (Pattern::kMaxStepsPerBeat)
                         + " steps, " + juce::String (Pattern::kMaxNoteColumns) + " note columns, "
                         + juce::String (Pattern::kMaxEffectColumns) + " effect columns)");
    }
};

//==============================================================================
// The memory a document's records take once built, estimated from the
// document before any is built, element by element as the reader would build
// them: only the tracks and instruments the song can hold, patterns by their
// clamped shape, every other element by the record it becomes.
int64_t arrayLength (const juce::var& value)
{
    // Values that are no array count as empty, just as the readers treat them.
    const auto* list = value.getArray();
    return list != nullptr ? list->size() : 0;
}

// Sampler pads, layers, zones and the other parts an instrument holds: every
// object inside counts as the largest of them, every other array element as a number.
int64_t instrumentPartsCost (const juce::var& value)
{
    // Taking the largest of the four types means the walk need not know which kind of part an
    // object will become, at the price of a somewhat high estimate.
    constexpr auto part = (int64_t) std::max ({ sizeof (SamplerPad), sizeof (PadLayer), sizeof (PadVelocityZone),
                                                sizeof (Sf2ZoneOverride) }) + kBlock;
    int64_t cost = 0;
    // Array elements are charged here and then searched for parts of their own. Two pads with one
    // layer each cost four parts, and three plain numbers cost 24 bytes. The object at the top is
    // free, because instrumentCost already adds the instrument itself.
    if (const auto* list = value.getArray())
        for (const auto& element : *list)
            cost += (element.isObject() || element.isArray() ? part : (int64_t) sizeof (double)) + instrumentPartsCost (element);
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            cost += instrumentPartsCost (property.value);
    return cost;
}

int64_t instrumentCost (const juce::var& value)
{
    return (int64_t) sizeof (Instrument) + instrumentPartsCost (value);
}

int64_t insertsCost (const juce::var& value)
{
    // One allocation holds the whole list, so the block overhead is added once and not per insert.
    return arrayLength (value) * (int64_t) sizeof (InsertSlotConfig) + kBlock;
}

int64_t trackCost (const Fields& f)
{
    // Sends are charged for all global slots, as setSendLevel keeps at most one send per slot
    // however many the file lists.
    int64_t cost = (int64_t) sizeof (Track) + kNumGlobalFxSlots * (int64_t) sizeof (TrackSend) + insertsCost (f["inserts"]);
    if (f["instrument"].isObject())
        cost += instrumentCost (f["instrument"]); // an older file's own instrument
    forEachObject (f["automationLanes"], [&] (const Fields& lane)
    {
        cost += (int64_t) sizeof (AutomationLane) + kBlock + arrayLength (lane["points"]) * (int64_t) sizeof (AutomationPoint);
    });
    return cost;
}

int64_t patternCost (const Fields& f)
{
    // Clamped as Pattern::reshape clamps them.
    const auto beats = (int64_t) std::clamp (f.get<int> ("beats"), 1, Pattern::kMaxBeats);
    const auto steps = (int64_t) std::clamp (f.get<int> ("stepsPerBeat"), 1, Pattern::kMaxStepsPerBeat);
    const auto notes = (int64_t) std::clamp (f.get<int> ("noteColumns"), 1, Pattern::kMaxNoteColumns);
    const auto effects = (int64_t) std::clamp (f.get<int> ("effectColumns"), 0, Pattern::kMaxEffectColumns);
    const auto row = (int64_t) sizeof (PatternRow) + notes * (int64_t) sizeof (NoteCell) + kBlock
                   + (effects > 0 ? effects * (int64_t) sizeof (FxCell) + kBlock : 0);
    // The two extra blocks stand for the allocations of the column definitions and of the row
    // list; the blocks inside each row are part of its own cost.
    return (int64_t) sizeof (Pattern) + effects * (int64_t) sizeof (FxColumnDef) + 2 * kBlock + beats * steps * row;
}

// Walks the raw document without building a record. The instrument limit is a parameter so that
// fitsInMemory can count instruments beyond the pool as well.
int64_t estimatedLoadBytes (const Fields& f, int maxInstruments = kMaxInstruments)
{
    int64_t cost = (int64_t) sizeof (Project) + arrayLength (f["tempoLane"]) * (int64_t) sizeof (TempoPoint)
                 + insertsCost (f["masterInserts"]) + kNumGlobalFxSlots * (int64_t) sizeof (InsertSlotConfig);

    if (const auto* instruments = f["instruments"].getArray())
        for (int i = 0; i < std::min (instruments->size(), maxInstruments); ++i)
            cost += instrumentCost (instruments->getReference (i));

    int tracks = 0;
    forEachObject (f["tracks"], [&] (const Fields& track)
    {
        // Tracks past the limit are not built, so they cost nothing, but they are still counted.
        if (tracks < kMaxTracks)
            cost += trackCost (track);
        ++tracks;
    });

    forEachObject (f["patterns"], [&] (const Fields& pattern) { cost += patternCost (pattern); });
    // Elements that are no objects are charged too, although the reader skips them, so the
    // estimate errs on the high side.
    cost += arrayLength (f["clips"]) * (int64_t) sizeof (Clip);
    cost += arrayLength (f["audioClips"]) * (int64_t) sizeof (AudioClip);
    // A scene takes its name, its row and one int per kept track. At least the default number of
    // scenes is charged, because ensureLiveScenes adds the missing ones after reading.
    const auto scene = (int64_t) (sizeof (juce::String) + sizeof (std::vector<int>)) + kBlock
                     + std::min (tracks, kMaxTracks) * (int64_t) sizeof (int);
    cost += std::max<int64_t> (arrayLength (f["liveScenes"]), kDefaultLiveSceneCount) * scene;
    return cost;
}

// The largest id the document's elements carry themselves. Elements without
// one draw theirs from the counter as they are met, so the counter has to
// stand above the ids of the elements still to come.
int64_t highestIdInDocument (const Fields& f)
{
    int64_t highest = 0;
    // Takes a list and a callback for what lies inside its elements; tracks use it to reach their
    // inserts and lanes, the other lists pass one that does nothing.
    const auto see = [&highest] (const juce::var& list, auto&& inside)
    {
        if (const auto* elements = list.getArray())
            for (const auto& element : *elements)
            {
                // Held to the id range, so that the next id after it is still a number.
                highest = std::max (highest, std::min (jsonfields::toInt64 (element.getProperty ("id", {})),
                                                       (int64_t) std::numeric_limits<int>::max()));
                inside (element);
            }
    };
    const auto nothing = [] (const juce::var&) {};

    see (f["tracks"], [&] (const juce::var& track)
    {
        see (track.getProperty ("inserts", {}), nothing);
        see (track.getProperty ("automationLanes", {}), nothing);
    });
    for (const auto* key : { "patterns", "clips", "audioClips", "globalFx", "masterInserts" })
        see (f[key], nothing);
    return highest;
}

// Opening a song gives each of its effects a fresh identifier, so a song
// with fewer left than that cannot be opened.
bool idsLastAnOpening (const Project& project)
{
    auto effects = (int64_t) project.masterInserts.size();
    for (const auto& track : project.tracks)
        effects += (int64_t) track.inserts.size();
    for (const auto& slot : project.globalFx)
        effects += slot.isEmpty() ? 0 : 1;
    // Counted in 64 bits. With the counter 3 below the largest int, a song with 3 effects still
    // passes and one with 4 does not. Free global slots need no id and are not counted.
    return (int64_t) std::numeric_limits<int>::max() - project.nextIdCounter >= effects;
}

const char* const kTooLargeToSaveText = "The project holds more data than Velmora can open again, so it was not saved.";

// What a file may hold, tested once for saves and for the edits that grow the
// song: its document must be one the reader takes and the song one that can
// be opened again. The text is written on the way and kept for the save.
juce::String saveRefusalOf (const Project& project, juce::String& text)
{
    if (! idsLastAnOpening (project))
        return IdsExhausted().what();
    const auto document = ProjectSerializer::projectToVar (project);
    if (estimatedLoadBytes (Fields (document)) > kMaxLoadedBytes)
        return kTooLargeToSaveText;
    text = ProjectSerializer::toOneLineText (document);
    // These are the limits the loader applies: bytes as loadFromFile compares them with the file
    // size, and containers as the parser counts them.
    if ((juce::int64) text.getNumBytesAsUTF8() > ProjectSerializer::kMaxFileBytes
        || json::countContainers (text) > ProjectSerializer::kMaxContainers)
        return kTooLargeToSaveText;
    return {};
}

const char* const kTooLargeToLoadText = "The project holds more patterns, scenes, clips, tracks and instruments than can be loaded:"
                                        " they would take more than 96 MB of memory.";

// Fills a fresh song from the document. False means it was refused before a record was built;
// IdsExhausted may be thrown at any later point. The caller therefore has to pass a song it can
// throw away.
bool readDocument (const Fields& f, Project& project, juce::String* error, juce::StringArray& leftOut)
{
    static_assert (kMaxLoadedMegabytes == 96, "the refusal names the budget");
    if (estimatedLoadBytes (f) > kMaxLoadedBytes)
    {
        if (error != nullptr)
            *error = kTooLargeToLoadText;
        return false;
    }

    DocumentReader reader (project);

    f.readIfPresent ("name", project.name);
    // A missing or blank identifier leaves the new one the Project constructor has made.
    if (f.has ("projectUuid"))
        if (const auto uuid = f.get<juce::String> ("projectUuid").trim(); uuid.isNotEmpty())
            project.projectUuid = uuid;
    // Clamped like every other tempo; the engine divides by it.
    f.readIfPresent ("bpm", project.bpm, kMinBpm, kMaxBpm);
    reader.readTempoLane (f["tempoLane"]);
    f.readIfPresent ("beatsPerBlock", project.beatsPerBlock);
    f.readIfPresent ("loopStartBeat", project.loopStartBeat);
    f.readIfPresent ("loopEndBeat", project.loopEndBeat);
    f.readIfPresent ("loopEnabled", project.loopEnabled);
    f.readIfPresent ("masterGainDb", project.masterGainDb, kMinFaderDb, kMaxFaderDb);
    // Ids below 1 read as missing, so a counter there would hand out ids that
    // change on every load.
    f.readIfPresent ("nextIdCounter", project.nextIdCounter, 1, std::numeric_limits<int>::max());
    // Runs before the first record that may need an id. With a stored counter of 100 and a highest
    // id of 250 it becomes 251. The sum is taken in 64 bits, so an id equal to the largest int
    // does not overflow before the clamp.
    project.nextIdCounter = (int) std::clamp<int64_t> (std::max<int64_t> (project.nextIdCounter, highestIdInDocument (f) + 1),
                                                       1, std::numeric_limits<int>::max());

    ProjectSerializer::eqFromJson (f["masterEq"], project.masterEq);
    ProjectSerializer::insertsFromJson (f["masterInserts"], project.masterInserts, project);
    reader.readGlobalFx (f["globalFx"]);
    // The instruments come before the tracks, since an old track adds its own instrument only if
    // this list left the pool empty.
    reader.readInstruments (f["instruments"]);
    reader.readTracks (f["tracks"]);

    if (reader.wantsOldGlobalEffects)
        reader.placeOldGlobalEffects();

    // Checked after the tracks, because they may still have filled the pool. The default synth
    // gives index 0 something to name, which new cells of a song without instruments can then
    // play.
    if (project.instruments.empty())
    {
        Instrument synth;
        synth.name = "Poly Saw";
        synth.kind = InstrumentKind::Synth;
        synth.synthPreset = 1;
        project.addInstrument (std::move (synth));
    }

    reader.readPatterns (f["patterns"]);
    reader.readClips (f["clips"]);
    reader.readAudioClips (f["audioClips"]);
    reader.readLiveScenes (f["liveScenes"]);
    // Needs the tracks, instruments, patterns, clips and master inserts complete, as it removes
    // references from one kind of record to another.
    reader.dropWhatIsNotThere (leftOut);

    // Comes after the scenes and the tracks: it fills up to the default count and gives new rows a
    // cell for each track.
    project.ensureLiveScenes (kDefaultLiveSceneCount);
    // The final song may hold ids that were not in the document, so the counter is raised once
    // more from the records themselves.
    project.raiseIdCounterAboveIds();

    // A song that could not be opened is refused here, by every reader
    // alike, rather than read by one command and refused by the next.
    if (! idsLastAnOpening (project))
        throw IdsExhausted();
    return true;
}

bool isAbsoluteStoredPath (const juce::String& path)
{
    // Paths written on Windows stay as they are: they name no file here anyway.
    return path.startsWithChar ('/') || path.startsWithChar ('\\') || (path.length() >= 2 && path[1] == ':');
}

void setError (juce::String* error, const juce::String& message)
{
    if (error != nullptr)
        *error = message;
}
} // namespace

//==============================================================================
juce::var ProjectSerializer::projectToVar (const Project& project)
{
    juce::Array<juce::var> globalFx;
    // Free slots are skipped and the slot number goes along, so readGlobalFx can put each effect
    // back in its place.
    for (size_t slot = 0; slot < project.globalFx.size(); ++slot)
        if (! project.globalFx[slot].isEmpty())
            globalFx.add (globalSlotToJson ((int) slot, project.globalFx[slot]));

    juce::Array<juce::var> scenes;
    for (size_t i = 0; i < project.liveSceneNames.size(); ++i)
    {
        juce::Array<juce::var> slots;
        // A name without a row in the grid still writes its scene, with an empty slot list that
        // reads back as cells of -1.
        if (i < project.liveSceneSlots.size())
            for (const auto cell : project.liveSceneSlots[i])
                slots.add (cell);
        scenes.add (ObjectBuilder().set ("name", project.liveSceneNames[i]).set ("slots", slots).toVar());
    }

    ObjectBuilder out;
    out.set ("format", juce::String (kFormat))
        .set ("name", project.name)
        .set ("projectUuid", project.projectUuid)
        .set ("bpm", project.bpm);
    // An empty lane is left out; reading a missing member gives the same empty lane.
    if (! project.tempoLane.empty())
        out.set ("tempoLane", arrayOf (project.tempoLane, tempoPointToJson));
    out.set ("beatsPerBlock", project.beatsPerBlock)
        .set ("loopStartBeat", project.loopStartBeat)
        .set ("loopEndBeat", project.loopEndBeat)
        .set ("loopEnabled", project.loopEnabled)
        .set ("masterGainDb", project.masterGainDb)
        .set ("masterEq", eqToJson (project.masterEq))
        .set ("masterInserts", insertsToJson (project.masterInserts))
        .set ("globalFx", globalFx)
        .set ("nextIdCounter", project.nextIdCounter)
        .set ("instruments", arrayOf (project.instruments, instrumentToJson))
        .set ("tracks", arrayOf (project.tracks, trackToJson))
        .set ("patterns", arrayOf (project.patterns, patternWithFreezeToJson))
        .set ("clips", arrayOf (project.clips, clipToJson))
        .set ("audioClips", arrayOf (project.audioClips, audioClipToJson))
        .set ("liveScenes", scenes);
    return out.toVar();
}

// Saving and measuring both use this one form, so the byte count that saveRefusalOf tests is the
// size of the text that gets written.
juce::String ProjectSerializer::toOneLineText (const juce::var& value)
{
    json::WriteOptions options;
    options.multiLine = false;
    options.blankAfterSeparators = true;
    options.wholeDoublesWithDecimal = true;
    return json::toString (value, options);
}

juce::String ProjectSerializer::projectToJson (const Project& project)
{
    return toOneLineText (projectToVar (project));
}

bool ProjectSerializer::fitsInMemory (const juce::var& document, bool everyInstrument)
{
    // Asking for every instrument lifts the pool limit from the estimate, so a document with more
    // instruments than a song can hold is charged for the whole list.
    const auto instruments = everyInstrument ? std::numeric_limits<int>::max() : kMaxInstruments;
    return estimatedLoadBytes (Fields (document), instruments) <= kMaxLoadedBytes;
}

// The song and the notes of what was left out change on success alone; error and leftOut may both
// be null.
bool ProjectSerializer::projectFromVar (const juce::var& document, Project& project, juce::String* error,
                                        juce::StringArray* leftOut)
{
    const Fields f (document);
    if (! f.isObject())
    {
        setError (error, "The file does not hold a Velmora project.");
        return false;
    }

    try
    {
        // Reading goes into a separate song, so a refusal or an exception halfway leaves the
        // caller's song as it was.
        Project loaded;
        juce::StringArray notes;
        if (! readDocument (f, loaded, error, notes))
            return false;
        project = std::move (loaded);
        if (leftOut != nullptr)
            *leftOut = notes;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // The estimate counts records but not the text inside their strings, so memory can still
        // run out after it has passed.
        setError (error, "The project is too large to load.");
        return false;
    }
    catch (const IdsExhausted& e)
    {
        setError (error, e.what());
        return false;
    }
}

bool ProjectSerializer::projectFromJson (const juce::String& text, Project& project, juce::String* error,
                                         juce::StringArray* leftOut)
{
    // Parsing allocates as well and happens before projectFromVar sets up its own handlers, so it
    // needs this one.
    try
    {
        juce::var document;
        juce::String parseError;
        if (! json::parse (text, document, parseError, kMaxContainers))
        {
            setError (error, parseError);
            return false;
        }
        return projectFromVar (document, project, error, leftOut);
    }
    catch (const std::bad_alloc&)
    {
        setError (error, "The project is too large to load.");
        return false;
    }
}

juce::String ProjectSerializer::makeRelative (const juce::String& path, const juce::File& folder)
{
    // Empty paths and paths that are already relative pass through, so running this twice does no
    // harm.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return path;

    const juce::File file (path);
    if (! file.isAChildOf (folder))
        return path;

    // For a song in /songs, the sample /songs/a/kick.wav becomes a/kick.wav, so the folder can be
    // moved as a whole. Forward slashes are stored whatever the platform; files outside the folder
    // keep their full path.
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

// The counterpart of makeRelative: a/kick.wav beside a song in /songs becomes /songs/a/kick.wav.
// It uses its own test for absolute paths, so one with a drive letter is not joined to the folder
// on another platform.
juce::String ProjectSerializer::makeAbsolute (const juce::String& path, const juce::File& folder)
{
    if (path.isEmpty() || isAbsoluteStoredPath (path))
        return path;

    return folder.getChildFile (path.replaceCharacter ('\\', '/')).getFullPathName();
}

juce::String ProjectSerializer::saveRefusal (const Project& project)
{
    juce::String text;
    return saveRefusalOf (project, text);
}

// Lets an edit that grows the song fail with the same text a save would show. It writes the whole
// document to find out, so its cost grows with the song.
void ProjectSerializer::requireSaveable (const Project& project)
{
    if (const auto refusal = saveRefusal (project); refusal.isNotEmpty())
        throw EditRefused (refusal.toStdString());
}

bool ProjectSerializer::saveToFile (const Project& project, const juce::File& file, juce::String* error)
{
    // A file the reader would refuse is never written: saving it would report
    // success for a song that cannot be opened again.
    auto copy = project;
    const auto folder = file.getParentDirectory();
    copy.forEachFilePath ([&] (juce::String& path) { path = makeRelative (path, folder); });

    juce::String text;
    // The check gets the copy, whose shortened paths are what the file will hold, and hands back
    // the text so that it is not written twice.
    if (const auto refusal = saveRefusalOf (copy, text); refusal.isNotEmpty())
    {
        setError (error, refusal);
        return false;
    }
    return replaceFileAtomically (file, text, error);
}

bool ProjectSerializer::loadFromFile (const juce::File& file, Project& project, juce::String* error,
                                      juce::StringArray* leftOut)
{
    if (! file.existsAsFile())
    {
        setError (error, "The project file \"" + file.getFullPathName() + "\" does not exist.");
        return false;
    }
    // Tested before the file is read, so an oversized one is refused without taking memory for its
    // text.
    if (file.getSize() > kMaxFileBytes)
    {
        setError (error, "The project file \"" + file.getFullPathName() + "\" is too large to be a Velmora project.");
        return false;
    }

    // A second separate song is needed here: the paths still have to be resolved, and the caller
    // should not see it with relative ones.
    Project loaded;
    try
    {
        // Reading the file sits inside the try because its text is allocated here, outside the
        // handlers of projectFromJson.
        if (! projectFromJson (json::readTextFile (file), loaded, error, leftOut))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        setError (error, "The project is too large to load.");
        return false;
    }

    const auto folder = file.getParentDirectory();
    loaded.forEachFilePath ([&] (juce::String& path) { path = makeAbsolute (path, folder); });
    // The document does not carry this path, so it is set from the file that was opened, also when
    // the file has been moved or renamed.
    loaded.filePath = file.getFullPathName();
    project = std::move (loaded);
    return true;
}
} // namespace velmora
