#include "import/module/MidiFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace velmora
{
namespace
{
constexpr int kMaxTracks = 16;
constexpr int kMaxChannels = 32;
constexpr int kRowsPerBeat = 8;
constexpr int kRowsPerPattern = 64;
constexpr int kMaxPatterns = 64;
// The song's BPM range, which the tempo lane holds a file's tempos to.
constexpr double kMinSongBpm = 40.0, kMaxSongBpm = 240.0;

struct MidiImportEvent
{
    bool noteOn = false;
    int velocity = 0; // note-ons only
    int note = 0;
    double beat = 0.0;     // file ticks / ticks per quarter note
    int noteOnIndex = -1;  // note-offs: the event of the note they end, -1 when they end none
};

struct MidiImportTrack
{
    juce::String name;
    std::vector<MidiImportEvent> events; // in the track's time order
};

struct TempoEvent
{
    double tick = 0.0;
    double bpm = 120.0;     // as the song's tempo lane holds it
    double fileBpm = 120.0; // as the file sets it
};

// How much later (negative: earlier) the song ends, up to `endBeat`, with
// its tempos held to the lane's range than with the file's own.
double secondsMovedByHeldTempos (std::vector<TempoEvent> tempos, double ticksPerQuarter, double endBeat)
{
    std::stable_sort (tempos.begin(), tempos.end(), [] (const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    double moved = 0.0, beat = 0.0, bpm = 120.0, fileBpm = 120.0;
    const auto playTo = [&] (double to) {
        moved += (to - beat) * (60.0 / bpm - 60.0 / fileBpm);
        beat = to;
    };
    for (const auto& change : tempos)
    {
        playTo (juce::jlimit (beat, endBeat, change.tick / ticksPerQuarter));
        bpm = change.bpm;
        fileBpm = change.fileBpm;
    }
    playTo (endBeat);
    return moved;
}

// One cell a track's notes write, on the track's own channel numbering.
struct Placement
{
    int channel = 0;
    int row = 0;       // absolute row
    int eventIndex = 0;
};

// JUCE reads meta-event text as UTF-8 and would step past the event's end on
// a broken sequence; such a name is read as Latin-1 instead.
juce::String readMetaText (const juce::MidiMessage& message)
{
    const auto* text = reinterpret_cast<const char*> (message.getMetaEventData());
    const int length = message.getMetaEventLength();
    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String::fromUTF8 (text, length);
    juce::String name;
    for (int i = 0; i < length; ++i)
        name += (juce::juce_wchar) (uint8_t) text[i];
    return name;
}

// Seconds per quarter note, or 0 when the event is too short to hold one
// (JUCE would read past its data).
double readTempoSeconds (const juce::MidiMessage& message)
{
    if (message.getMetaEventLength() < 3)
        return 0.0;
    const auto* d = message.getMetaEventData();
    return (double) (((uint32_t) d[0] << 16) | ((uint32_t) d[1] << 8) | d[2]) / 1000000.0;
}

// The absolute row of a position, rounded half away from zero; -1 when it
// lies past the last pattern.
int absoluteRow (double beat, int patternCount)
{
    const double row = std::round (beat * kRowsPerBeat);
    if (! (row < (double) patternCount * kRowsPerPattern))
        return -1;
    return row < 1.0 ? 0 : (int) row;
}

// Gives each note-on the first of the track's channels that is free on its
// row, opening a new one (up to maxChannels) when none is; a note-off ends
// its own note on that note's channel. Returns the channels used (at least 1).
int placeTrackNotes (const MidiImportTrack& track, int patternCount, int maxChannels, std::vector<Placement>& placed,
                     int& notesDropped)
{
    struct Channel
    {
        int sounding = -1;     // event index of the note holding it
        int lastRow = -1;      // the last row written
        bool lastWasNote = false;
    };
    std::vector<Channel> channels (1);
    std::vector<int> channelOfEvent (track.events.size(), -1);

    for (int i = 0; i < (int) track.events.size(); ++i)
    {
        const auto& event = track.events[(size_t) i];
        const int row = absoluteRow (event.beat, patternCount);
        if (row < 0)
            continue;
        if (event.noteOn)
        {
            int chosen = -1;
            for (int c = 0; c < (int) channels.size() && chosen < 0; ++c)
                if (channels[(size_t) c].sounding < 0 && channels[(size_t) c].lastRow <= row
                    && ! (channels[(size_t) c].lastRow == row && channels[(size_t) c].lastWasNote))
                    chosen = c;
            if (chosen < 0 && (int) channels.size() < maxChannels)
            {
                chosen = (int) channels.size();
                channels.emplace_back();
            }
            if (chosen < 0)
            {
                ++notesDropped; // every channel the song may have is busy
                continue;
            }
            channels[(size_t) chosen] = { i, row, true };
            channelOfEvent[(size_t) i] = chosen;
            placed.push_back ({ chosen, row, i });
        }
        else if (event.noteOnIndex >= 0)
        {
            const int c = channelOfEvent[(size_t) event.noteOnIndex];
            if (c < 0 || channels[(size_t) c].sounding != event.noteOnIndex)
                continue; // its note never got a cell
            auto& channel = channels[(size_t) c];
            channel.sounding = -1;
            // A note shorter than a row ends on the row after its own (its
            // note-on holds the cell of its row); a note placed there ends it anyway.
            const int offRow = channel.lastRow == row && channel.lastWasNote ? row + 1 : row;
            if (channel.lastRow != offRow && offRow < patternCount * kRowsPerPattern)
            {
                channel.lastRow = offRow;
                channel.lastWasNote = false;
                placed.push_back ({ c, offRow, i });
            }
        }
    }
    return (int) channels.size();
}

// The track chunks of a Standard MIDI file, found by the rules of JUCE's
// MidiFile::readFrom: "MThd" first or within the first 36 bytes of a RIFF
// file, at most the header's count of chunks, non-"MTrk" chunks passed over,
// and nothing left after the last one.
bool findTrackChunks (const uint8_t* d, size_t size, int& timeFormat, std::vector<std::pair<const uint8_t*, int>>& chunks)
{
    constexpr size_t kMaxSensibleSize = 200 * 1024 * 1024;
    if (d == nullptr || size > kMaxSensibleSize)
        return false;
    // Reads a big-endian value of 16 or 32 bits and steps past it.
    const auto read = [&d, &size]<typename Value> (Value& value) {
        if (size < sizeof (Value))
            return false;
        if constexpr (sizeof (Value) == 4)
            value = juce::ByteOrder::bigEndianInt (d);
        else
            value = juce::ByteOrder::bigEndianShort (d);
        d += sizeof (Value);
        size -= sizeof (Value);
        return true;
    };

    uint32_t id = 0;
    if (! read (id))
        return false;
    if (id != juce::ByteOrder::bigEndianInt ("MThd"))
    {
        bool found = false;
        for (int i = 0; i < 8 && id == juce::ByteOrder::bigEndianInt ("RIFF") && ! found; ++i)
        {
            uint32_t next = 0;
            if (! read (next))
                return false;
            found = next == juce::ByteOrder::bigEndianInt ("MThd");
        }
        if (! found)
            return false;
    }
    uint32_t headerLength = 0;
    uint16_t fileType = 0, trackCount = 0, format = 0;
    if (! read (headerLength) || headerLength > size || ! read (fileType) || fileType > 2 || ! read (trackCount)
        || (fileType == 0 && trackCount != 1) || ! read (format))
        return false;
    timeFormat = (int) (int16_t) format;

    for (int t = 0; t < (int) (int16_t) trackCount; ++t)
    {
        uint32_t type = 0, length = 0;
        if (! read (type) || ! read (length) || size < length)
            return false;
        if (type == juce::ByteOrder::bigEndianInt ("MTrk"))
            chunks.emplace_back (d, (int) length);
        d += length;
        size -= length;
    }
    return size == 0;
}

// Steps through the events of one track chunk as JUCE's track reader does
// (running status, a broken length or a message with no status ends the
// track). A copy of the cursor reads the same events again.
struct TrackCursor
{
    const uint8_t* data = nullptr;
    int size = 0;
    double time = 0.0;
    uint8_t lastStatus = 0;

    bool next (juce::MidiMessage& message)
    {
        if (size <= 0)
            return false;
        const auto delay = juce::MidiMessage::readVariableLengthValue (data, size);
        if (! delay.isValid() || size - delay.bytesUsed <= 0)
        {
            size = 0;
            return false;
        }
        int used = 0;
        juce::MidiMessage read (data + delay.bytesUsed, size - delay.bytesUsed, used, lastStatus, time + delay.value);
        if (used <= 0)
        {
            size = 0;
            return false;
        }
        data += delay.bytesUsed + used;
        size -= delay.bytesUsed + used;
        time += delay.value;
        if ((*read.getRawData() & 0xf0) != 0xf0)
            lastStatus = *read.getRawData();
        // A copy, not a move: JUCE 7's move assignment drops the heap data of
        // a long message (a meta event or SysEx) it overwrites.
        message = read;
        return true;
    }
};

// Calls `visit` for each event of a track in JUCE's order: at each time,
// every event but the note-ons first, then the note-ons, each group in file
// order. The events of one time are read twice rather than kept.
template <typename Visit>
void forEachTrackEvent (const uint8_t* data, int size, Visit&& visit)
{
    TrackCursor cursor { data, size };
    juce::MidiMessage message;
    for (;;)
    {
        const auto start = cursor;
        if (! cursor.next (message))
            return;
        const double time = message.getTimeStamp();
        auto end = start;
        bool anyNoteOn = false;
        for (auto scan = start;;)
        {
            end = scan;
            if (! scan.next (message) || message.getTimeStamp() != time)
                break;
            if (message.isNoteOn())
                anyNoteOn = true;
            else
                visit (message);
        }
        if (anyNoteOn)
            for (auto scan = start; scan.data != end.data && scan.next (message);)
                if (message.isNoteOn())
                    visit (message);
        cursor = end;
    }
}

// The row a position lands on before the song's length is known.
int rowOfBeat (double beat)
{
    const double row = std::round (beat * kRowsPerBeat);
    return row < 1.0 ? 0 : (int) std::min (row, (double) std::numeric_limits<int>::max());
}

// Reads one track's note events, dropping as they are read the note-ons no
// channel could take: past the last row any song has, or past the channel
// cap among the note-ons of one row that no ending note separates (a channel
// freed on a row is one whose note began on an earlier row). What is dropped
// here the placement would drop too, so a chord of millions of notes keeps
// what fits rather than every note it holds.
struct TrackNoteReader
{
    static constexpr int kDropped = -2;
    static constexpr int kLastRow = kMaxPatterns * kRowsPerPattern;

    MidiImportTrack& track;
    double& songEndBeats;
    double& lastBeat;
    int& notesOverCap;
    std::array<std::array<int, 128>, 16> openNote {}; // event index of the open note, -1 none, kDropped
    int runRow = -1;
    int runNotes = 0;
    bool sawNotes = false;

    TrackNoteReader (MidiImportTrack& t, double& end, double& last, int& overCap)
        : track (t), songEndBeats (end), lastBeat (last), notesOverCap (overCap)
    {
        for (auto& keys : openNote)
            keys.fill (-1);
    }

    void endOpenNote (int& open, int note, double beat, int row)
    {
        songEndBeats = std::max (songEndBeats, beat + 0.25);
        if (open >= 0 && row < kLastRow)
        {
            if (rowOfBeat (track.events[(size_t) open].beat) < row && runRow == row)
                runNotes = 0; // its channel is free again on this row
            track.events.push_back ({ false, 0, note, beat, open });
        }
        open = -1;
    }

    void read (const juce::MidiMessage& message, double beat)
    {
        sawNotes = true;
        lastBeat = std::max (lastBeat, beat);
        const int row = rowOfBeat (beat);
        auto& open = openNote[(size_t) (message.getChannel() - 1)][(size_t) message.getNoteNumber()];
        if (! message.isNoteOn())
        {
            endOpenNote (open, message.getNoteNumber(), beat, row);
            return;
        }
        // A note-on while the key's note is open ends it first, at the same time.
        if (open != -1)
            endOpenNote (open, message.getNoteNumber(), beat, row);
        songEndBeats = std::max (songEndBeats, beat + 1.0);
        open = kDropped;
        if (row >= kLastRow)
            return;
        if (row != runRow)
        {
            runRow = row;
            runNotes = 0;
        }
        if (runNotes >= kMaxChannels)
        {
            ++notesOverCap;
            return;
        }
        ++runNotes;
        open = (int) track.events.size();
        track.events.push_back ({ true, message.getVelocity(), message.getNoteNumber(), beat, -1 });
    }
};
} // namespace

bool parseMidiFile (const void* data, size_t size, ImportedSong& song, juce::String& error)
{
    int timeFormat = 0;
    std::vector<std::pair<const uint8_t*, int>> chunks;
    // The file is read event by event: JUCE's reader would keep every event
    // of every track, some hundreds of bytes each, before any is dropped.
    if (! findTrackChunks (static_cast<const uint8_t*> (data), size, timeFormat, chunks) || chunks.empty())
    {
        error = "Could not parse Standard MIDI File.";
        return false;
    }
    song.formatName = "Standard MIDI";

    const double ticksPerQuarter = timeFormat > 0 ? (double) timeFormat : 480.0;
    double songEndBeats = 8.0;
    double lastEventBeat = 0.0;
    int notesDroppedAsRead = 0;
    std::vector<MidiImportTrack> tracks;
    std::vector<TempoEvent> tempos; // accepted ones, in scan order

    int tracksPastTheLimit = 0;
    for (const auto& [chunk, chunkSize] : chunks)
    {
        if ((int) tracks.size() >= kMaxTracks)
        {
            // Later tracks are not read, only counted when they hold notes.
            bool holdsNotes = false;
            TrackCursor cursor { chunk, chunkSize };
            for (juce::MidiMessage message; ! holdsNotes && cursor.next (message);)
                holdsNotes = message.isNoteOnOrOff();
            if (holdsNotes)
                ++tracksPastTheLimit;
            continue;
        }
        MidiImportTrack track;
        // A note-off ends the open note of its channel and key; a note-on
        // while one is open ends it first, with a note-off at the same time.
        // This is the pairing JUCE's MidiMessageSequence::updateMatchedPairs
        // makes, in one pass instead of a search and an insertion per note.
        TrackNoteReader notes (track, songEndBeats, lastEventBeat, notesDroppedAsRead);
        forEachTrackEvent (chunk, chunkSize, [&] (const juce::MidiMessage& message) {
            if (message.isTempoMetaEvent())
            {
                const double seconds = readTempoSeconds (message);
                if (seconds > 0.05 && seconds < 4.0)
                    tempos.push_back ({ message.getTimeStamp(), juce::jlimit (kMinSongBpm, kMaxSongBpm, 60.0 / seconds), 60.0 / seconds });
                return;
            }
            if (message.isTrackNameEvent())
            {
                track.name = readMetaText (message).trim();
                return;
            }
            // A damaged file can give a note's key a byte of 128 or more: no key at all.
            if (! message.isNoteOnOrOff() || message.getNoteNumber() > 127)
                return;
            notes.read (message, message.getTimeStamp() / ticksPerQuarter);
        });
        if (! notes.sawNotes)
            continue;
        if (track.name.isEmpty())
            track.name = "MIDI Track " + juce::String ((int) tracks.size() + 1);
        tracks.push_back (std::move (track));
    }

    if (tracks.empty())
    {
        error = "MIDI file contains no note events.";
        return false;
    }

    const int trackCount = (int) tracks.size();
    const int patternCount = juce::jlimit (1, kMaxPatterns, (int) std::min (1.0e6, std::ceil (songEndBeats * 0.125)));
    const double lastBeat = absoluteRow (lastEventBeat, patternCount) < 0 ? lastEventBeat : 0.0;
    const double endBeat = patternCount * (double) kRowsPerPattern / kRowsPerBeat;
    song.omitted.tracksPastTheLimit = tracksPastTheLimit;
    song.omitted.notesOverChannelCap += notesDroppedAsRead;
    if (lastBeat > 0.0)
        song.omitted.beatsPastTheEnd = std::max (1, (int) std::min (1.0e9, std::ceil (lastBeat - endBeat)));
    song.omitted.temposHeld = (int) std::count_if (tempos.begin(), tempos.end(), [] (const TempoEvent& t) { return t.bpm != t.fileBpm; });
    if (song.omitted.temposHeld > 0)
        song.omitted.secondsMovedByHeldTempos = secondsMovedByHeldTempos (tempos, ticksPerQuarter, endBeat);

    // A file with a tempo map starts at the tempo in force at its first tick;
    // every later change lands on its row, the latest in time winning a row.
    double tempo = 120.0;
    std::map<int, TempoEvent> tempoByRow;
    for (const auto& change : tempos)
    {
        if (change.tick <= 0.0)
        {
            tempo = change.bpm;
            continue;
        }
        const int row = absoluteRow (change.tick / ticksPerQuarter, patternCount);
        if (row < 0)
            continue;
        const auto known = tempoByRow.find (row);
        if (known == tempoByRow.end() || change.tick >= known->second.tick)
            tempoByRow[row] = change;
    }

    // Each track keeps at least one channel, whatever the chords before it took.
    std::vector<std::vector<Placement>> placements ((size_t) trackCount);
    std::vector<int> firstChannel ((size_t) trackCount, 0);
    int channelCount = 0;
    for (int c = 0; c < trackCount; ++c)
    {
        const int budget = kMaxChannels - channelCount - (trackCount - c - 1);
        firstChannel[(size_t) c] = channelCount;
        channelCount += placeTrackNotes (tracks[(size_t) c], patternCount, budget, placements[(size_t) c],
                                         song.omitted.notesOverChannelCap);
    }

    song.tempo = tempo;
    song.rowsPerBeat = kRowsPerBeat;
    song.trackerTiming = false;
    song.channelCount = channelCount;
    song.channelPans.assign ((size_t) channelCount, 0.0f);
    for (int c = 0; c < trackCount; ++c)
    {
        ImportedSample sample;
        sample.name = tracks[(size_t) c].name;
        sample.c5Speed = 8363.0;
        sample.rootNote = 60;
        sample.fineTuneCents = 0.0f;
        sample.loopMode = 0;
        sample.loopStart = 0;
        sample.loopEnd = 0;
        sample.volume = 1.0f;
        sample.synthFallback = true;
        sample.synthPreset = c % 5;
        song.samples.push_back (std::move (sample));
    }

    song.patterns.assign ((size_t) patternCount, ImportedPattern());
    song.orders.clear();
    for (int i = 0; i < patternCount; ++i)
    {
        setImportedPatternShape (song.patterns[(size_t) i], kRowsPerPattern, channelCount);
        song.orders.push_back (i);
    }
    const auto cellAt = [&song] (int absolute, int channel) -> ImportedCell& {
        auto& pattern = song.patterns[(size_t) (absolute / kRowsPerPattern)];
        return pattern.cells[(size_t) (absolute % kRowsPerPattern)][(size_t) channel];
    };

    for (int c = 0; c < trackCount; ++c)
    {
        for (const auto& place : placements[(size_t) c])
        {
            const auto& event = tracks[(size_t) c].events[(size_t) place.eventIndex];
            auto& cell = cellAt (place.row, firstChannel[(size_t) c] + place.channel);
            if (event.noteOn)
            {
                cell.note = (int16_t) juce::jlimit (0, 127, event.note);
                cell.instrument = (int16_t) c;
                cell.volume = (int16_t) juce::jlimit (1, 127, event.velocity);
            }
            else if (cell.note == ImportedCell::kEmpty)
            {
                cell.note = ImportedCell::kNoteOff;
            }
        }
    }
    for (const auto& [row, change] : tempoByRow)
        cellAt (row, 0).tempo = (int16_t) std::lround (change.bpm);
    return true;
}
} // namespace velmora
