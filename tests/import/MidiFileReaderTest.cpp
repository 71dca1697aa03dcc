// The Standard MIDI file reader over small files written by csvmidi: the
// layout on the 8-rows-per-beat grid, tempo, track collection, chords and
// overlapping notes on further channels, and the two failures.
#include "MidiFixture.h"

#include "import/module/MidiFileReader.h"
#include "support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Takes a row counted from the start of the song and splits it into a pattern and a row of it, 64
// rows to a pattern: row 800 is pattern 12, row 32. It relies on all patterns being that long.
const ImportedCell& cellAt (const ImportedSong& song, int absoluteRow, int channel)
{
    return song.patterns.at ((size_t) (absoluteRow / 64)).cells.at ((size_t) (absoluteRow % 64)).at ((size_t) channel);
}

// Every note cell as "row:channel:note/instrument/volume" and every note-off as "row:channel:off".
std::vector<std::string> noteCells (const ImportedSong& song)
{
    // The strings come out ordered by row and then by channel, and the expected lists must be
    // written in that order. Instruments count from 0, so the first track's notes carry 0.
    std::vector<std::string> cells;
    for (size_t p = 0; p < song.patterns.size(); ++p)
        for (int r = 0; r < song.patterns[p].rows; ++r)
            for (int c = 0; c < song.patterns[p].channels; ++c)
            {
                const auto& cell = song.patterns[p].cells[(size_t) r][(size_t) c];
                const auto at = std::to_string ((int) p * 64 + r) + ":" + std::to_string (c) + ":";
                if (cell.hasNote())
                    cells.push_back (at + std::to_string (cell.note) + "/" + std::to_string (cell.instrument) + "/"
                                     + std::to_string (cell.volume));
                else if (cell.isNoteOff())
                    cells.push_back (at + "off");
            }
    return cells;
}

// Lists tempo changes as "row:channel:tempo". A negative tempo means that the cell has none.
std::vector<std::string> tempoCells (const ImportedSong& song)
{
    std::vector<std::string> cells;
    for (size_t p = 0; p < song.patterns.size(); ++p)
        for (int r = 0; r < song.patterns[p].rows; ++r)
            for (int c = 0; c < song.patterns[p].channels; ++c)
                if (song.patterns[p].cells[(size_t) r][(size_t) c].tempo >= 0)
                    cells.push_back (std::to_string ((int) p * 64 + r) + ":" + std::to_string (c) + ":"
                                     + std::to_string (song.patterns[p].cells[(size_t) r][(size_t) c].tempo));
    return cells;
}

bool parse (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseMidiFile (bytes.getData(), bytes.getSize(), song, error);
}

using Strings = std::vector<std::string>;

class MidiFileReaderTest : public ::testing::Test
{
protected:
    // Skipping in SetUp keeps the test body from running, so the tests that build their files with
    // csvmidi do not fail where the tool is absent.
    void SetUp() override
    {
        if (! MidiFixture::available())
            GTEST_SKIP() << "csvmidi (Debian midicsv) is not installed; scripts/install-deps.sh installs it";
    }

    static ImportedSong readOk (const MidiFixture& fixture)
    {
        const auto bytes = fixture.build();
        // An empty result means that csvmidi wrote no file. Printing the CSV shows a faulty test
        // input apart from a fault in the reader.
        EXPECT_GT (bytes.getSize(), 0u) << fixture.csv();
        ImportedSong song;
        juce::String error;
        EXPECT_TRUE (parse (bytes, song, error)) << error;
        return song;
    }
};
} // namespace

TEST_F (MidiFileReaderTest, Cases)
{
    struct Case
    {
        const char* what;
        MidiFixture file;
        // Gets the finished song. A fatal ASSERT inside it leaves only this function, and the loop
        // goes on to the next case.
        std::function<void (const ImportedSong&)> check;
    };
    MidiFixture twenty;
    // Each track has its own note number, 40 to 59, so the check can tell which track ended up on
    // which channel.
    for (int t = 0; t < 20; ++t)
        twenty.tracks.push_back ({ noteOn (0, 40 + t), noteOff (480, 40 + t) });
    // This tempo would be 60 BPM at tick 0. The song keeps 120, which shows that a dropped track
    // loses its tempo events along with its notes.
    twenty.tracks[16].insert (twenty.tracks[16].begin(), tempoEvent (0, 1000000)); // track 17: ignored with its notes

    MidiFixture wideChord;
    wideChord.tracks.resize (2);
    // Forty notes, 20 to 59, start together and never end, more than the channels can hold. The
    // second track's single note has to find a place all the same.
    for (int n = 0; n < 40; ++n)
        wideChord.tracks[0].push_back (noteOn (0, 20 + n));
    wideChord.tracks[1] = { noteOn (0, 90, 70) };

    // A fixture lists the file format, the ticks per quarter note and the tracks. With 480 ticks
    // and eight rows to a beat, a row is 60 ticks, so tick 480 is row 8. Where no velocity is
    // given it is 100.
    const Case cases[] = {
        { "a tempo track gives no channel; the note track is named by its name event",
          { 1, 480, { { tempoEvent (0, 500000), trackName ("Conductor") }, { trackName ("  Lead  "), noteOn (0, 60), noteOff (480, 60) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.formatName, "Standard MIDI");
              EXPECT_EQ (song.title, "");
              // 500000 microseconds per quarter note are 60000000 / 500000 = 120 BPM.
              EXPECT_DOUBLE_EQ (song.tempo, 120.0);
              EXPECT_EQ (song.rowsPerBeat, 8);
              EXPECT_FALSE (song.trackerTiming);
              // The first track holds a tempo and a name but no note, so it takes neither a
              // channel nor a sample.
              EXPECT_EQ (song.channelCount, 1);
              EXPECT_EQ (song.channelPans, std::vector<float> { 0.0f });
              ASSERT_EQ (song.samples.size(), 1u);
              const auto& sample = song.samples[0];
              // The spaces around the name in the file are trimmed.
              EXPECT_EQ (sample.name, "Lead");
              // A MIDI file brings no audio, so the sample carries a synth preset instead and
              // counts as not usable for playback of PCM.
              EXPECT_TRUE (sample.synthFallback);
              EXPECT_FALSE (sample.isUsable());
              EXPECT_EQ (sample.synthPreset, 0);
              EXPECT_DOUBLE_EQ (sample.c5Speed, 8363.0);
              EXPECT_EQ (sample.rootNote, 60);
              EXPECT_EQ (sample.loopMode, 0);
              EXPECT_FLOAT_EQ (sample.volume, 1.0f);
              ASSERT_EQ (song.patterns.size(), 1u); // song end 8 beats
              EXPECT_EQ (song.patterns[0].rows, 64);
              EXPECT_EQ (song.orders, std::vector<int> { 0 });
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "8:0:off" }));
          } },
        { "an unnamed note track is numbered by its place among the collected tracks",
          { 1, 480, { { trackName ("Conductor") }, { noteOn (0, 60) } } },
          [] (const ImportedSong& song) { EXPECT_EQ (song.samples.at (0).name, "MIDI Track 1"); } },
        { "a track name is read as UTF-8, or as Latin-1 where it is no valid UTF-8",
          { 1, 480, { { trackName ("Caf\\303\\251"), noteOn (0, 60) }, { trackName ("Caf\\351 \\342"), noteOn (0, 62) } } },
          [] (const ImportedSong& song) {
              ASSERT_EQ (song.samples.size(), 2u);
              EXPECT_EQ (song.samples[0].name, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
              // The byte 0xE9 followed by a space is no valid UTF-8, so the whole name is read as
              // Latin-1: 0xE9 becomes é and 0xE2 becomes â. The first name's two bytes form a
              // valid sequence and stay one letter.
              EXPECT_EQ (song.samples[1].name, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\xa2")));
          } },
        { "the song starts at the tempo of tick 0; a later change lands on its row of channel 0",
          { 1, 480, { { tempoEvent (0, 500000), tempoEvent (1920, 1000000), tempoEvent (2890, 400000) }, { noteOn (0, 60), noteOn (3840, 62) } } },
          [] (const ImportedSong& song) {
              EXPECT_DOUBLE_EQ (song.tempo, 120.0);
              // The tempo at tick 0 becomes the song's own and leaves no cell. Tick 1920 is row 32
              // and carries 60 BPM; 400000 microseconds make 150 BPM.
              EXPECT_EQ (tempoCells (song), (Strings { "32:0:60", "48:0:150" })); // 2890 ticks: row 48.17
          } },
        { "a tempo event too short to hold a tempo is ignored, never read past its end",
          { 1, 480, { { "0, Unknown_meta_event, 81, 2, 7, 161", noteOn (0, 60) } } },
          [] (const ImportedSong& song) { EXPECT_DOUBLE_EQ (song.tempo, 120.0); } },
        { "of the tempo events at tick 0 the last met in the scan wins",
          { 1, 480, { { tempoEvent (0, 500000), noteOn (0, 60) }, { tempoEvent (0, 600000), noteOn (0, 64) } } },
          [] (const ImportedSong& song) {
              // Tracks are scanned in file order, so the second track's 600000 microseconds, 100
              // BPM, replace the first one's 120.
              EXPECT_DOUBLE_EQ (song.tempo, 100.0);
              EXPECT_TRUE (tempoCells (song).empty());
          } },
        { "a time-code division is read as 480 ticks per quarter note",
          { 1, 59176, { { noteOn (240, 60), noteOff (480, 60), noteOn (480, 62) } } }, // 0xE728: 25 frames of 40 ticks
          [] (const ImportedSong& song) { EXPECT_EQ (noteCells (song), (Strings { "4:0:60/0/100", "8:0:62/0/100" })); } },
        { "a note-on of velocity 0 ends its note; one shorter than a row ends on the next row",
          { 1, 480, { { noteOn (0, 60, 90), noteOn (20, 60, 0), noteOn (480, 62, 1), noteOn (720, 62, 0) } } },
          [] (const ImportedSong& song) {
              // The first note ends at tick 20, still nearest to row 0, so its end moves to row 1
              // and the note is not lost. Velocity 1 still starts a note; only 0 ends one.
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/90", "1:0:off", "8:0:62/0/1", "12:0:off" }));
          } },
        { "drum notes shorter than a row each end on the next row, where a note starting there ends them anyway",
          { 1, 480, { { noteOn (0, 36), noteOff (2, 36), noteOn (60, 38), noteOn (61, 42), noteOff (62, 38), noteOff (63, 42),
                        noteOn (240, 36), noteOff (242, 36) } } },
          [] (const ImportedSong& song) {
              // Ticks 60 and 61 both fall on row 1. Note 42 starts before 38 has ended, so it
              // needs a second channel. The end of note 36 would also land on row 1 of channel 0,
              // but note 38 starts there and takes the cell.
              EXPECT_EQ (noteCells (song), (Strings { "0:0:36/0/100", "1:0:38/0/100", "1:1:42/0/100", "2:0:off", "2:1:off",
                                                      "4:0:36/0/100", "5:0:off" }));
          } },
        { "a note-off on the row the next note starts gives way to it on the same channel",
          { 1, 480, { { noteOn (0, 60), noteOff (470, 60), noteOn (480, 62), noteOff (960, 62) } } },
          [] (const ImportedSong& song) {
              // Tick 470 is row 7.83 and is rounded to row 8, where the next note starts. A cell
              // holds either a note or a note-off, and the new note ends the old one by itself.
              EXPECT_EQ (song.channelCount, 1);
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "8:0:62/0/100", "16:0:off" }));
          } },
        { "20 note tracks: the first 16 are kept, with presets 0..4 in turn; the rest and their tempo are ignored",
          twenty,
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 16);
              EXPECT_EQ (song.omitted.tracksPastTheLimit, 4);
              EXPECT_DOUBLE_EQ (song.tempo, 120.0);
              ASSERT_EQ (song.samples.size(), 16u);
              for (int c = 0; c < 16; ++c)
              {
                  EXPECT_EQ (song.samples[(size_t) c].synthPreset, c % 5);
                  EXPECT_EQ (song.samples[(size_t) c].name, "MIDI Track " + juce::String (c + 1));
                  EXPECT_EQ (cellAt (song, 0, c).note, 40 + c);
                  EXPECT_EQ (cellAt (song, 0, c).instrument, c);
              }
          } },
        { "a note at beat 100 makes 13 patterns and sits in pattern 12, row 32",
          { 1, 480, { { noteOn (48000, 60) } } },
          [] (const ImportedSong& song) {
              // 48000 / 480 is beat 100, and eight rows a beat make it row 800. That lies in the
              // thirteenth pattern, since twelve patterns end at row 768.
              EXPECT_EQ (song.patterns.size(), 13u);
              EXPECT_EQ (song.orders.size(), 13u);
              EXPECT_EQ (song.orders.back(), 12);
              EXPECT_EQ (noteCells (song), (Strings { "800:0:60/0/100" }));
          } },
        { "a note at beat 600 is dropped and the song has 64 patterns",
          { 1, 480, { { noteOn (0, 60), noteOn (288000, 62) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.patterns.size(), 64u);
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100" }));
              // 64 patterns of eight beats end at beat 512. The count is how far the dropped note
              // at beat 600 lies beyond that, 88 beats.
              EXPECT_EQ (song.omitted.beatsPastTheEnd, 600 - 512);
          } },
        { "every note of a chord keeps its own channel, all playing the track's instrument",
          { 1, 480, { { noteOn (0, 60), noteOn (0, 64, 80), noteOn (0, 67, 60), noteOff (480, 60), noteOff (480, 64), noteOff (480, 67) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 3);
              // There is one pan for each channel but still one sample for the track, since the
              // chord's channels share the instrument.
              EXPECT_EQ (song.channelPans.size(), 3u);
              EXPECT_EQ (song.samples.size(), 1u);
              EXPECT_EQ (noteCells (song),
                         (Strings { "0:0:60/0/100", "0:1:64/0/80", "0:2:67/0/60", "8:0:off", "8:1:off", "8:2:off" }));
          } },
        { "overlapping legato notes: the second takes a new channel and each note-off ends its own note",
          { 1, 480, { { noteOn (0, 60), noteOn (240, 62), noteOff (260, 60), noteOff (480, 62) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 2);
              // Note 62 starts at tick 240 while 60 is still sounding, so it takes channel 1
              // although both events fall on row 4. The note-off at tick 260 must then go to
              // channel 0 and leave the new note alone.
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "4:0:off", "4:1:62/0/100", "8:1:off" }));
          } },
        { "the same note on two MIDI channels: each note-off ends the note of its channel",
          { 0, 480, { { noteOn (0, 60, 100, 0), noteOn (0, 60, 90, 1), noteOff (240, 60, 1), noteOff (480, 60, 0) } } },
          [] (const ImportedSong& song) {
              // The notes end in the opposite order to that in which they started. Matching by
              // note number alone could not tell the two apart.
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "0:1:60/0/90", "4:1:off", "8:0:off" }));
          } },
        { "a note-off of a note that is not sounding ends nothing",
          { 1, 480, { { noteOn (0, 60), noteOff (240, 62), noteOff (480, 60) } } },
          [] (const ImportedSong& song) { EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "8:0:off" })); } },
        { "a note struck again before its note-off ends the first and keeps one channel",
          { 1, 480, { { noteOn (0, 60), noteOn (480, 60, 50), noteOff (960, 60) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 1);
              // The second strike takes the cell on row 8 with its own velocity, so no note-off is
              // written between the two notes.
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "8:0:60/0/50", "16:0:off" }));
          } },
        { "a chord track's channels come first, then the next track's, with its own instrument",
          { 1, 480, { { noteOn (0, 60), noteOn (0, 64) }, { noteOn (0, 40) } } },
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 3);
              EXPECT_EQ (noteCells (song), (Strings { "0:0:60/0/100", "0:1:64/0/100", "0:2:40/1/100" }));
          } },
        { "at most 32 channels, and every track keeps one of them",
          wideChord,
          [] (const ImportedSong& song) {
              EXPECT_EQ (song.channelCount, 32);
              const auto cells = noteCells (song);
              ASSERT_EQ (cells.size(), 32u);
              // One of the 32 channels is kept for the second track, which leaves 31 for the
              // chord: notes 20 to 50.
              EXPECT_EQ (cells[30], "0:30:50/0/100"); // the chord's 31st note; the rest are dropped
              EXPECT_EQ (cells[31], "0:31:90/1/70");
              EXPECT_EQ (song.omitted.notesOverChannelCap, 40 - 31);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.check (readOk (c.file));
    }
}

TEST_F (MidiFileReaderTest, OnlyTempoEventsInsideTheWindowCount)
{
    // The value must lie strictly between 0.05 and 4 seconds, and the BPM is then held within 40
    // to 240. The order matters: 2000 microseconds would be 30000 BPM and come out as 240 if it
    // were clamped, but it is ignored and the default of 120 stays.
    const std::pair<long, double> cases[] = {
        { 2000, 120.0 },     // 0.002 s per quarter: ignored
        { 50000, 120.0 },    // 0.05 s: the window is open at both ends
        { 4000000, 120.0 },  // 4.0 s: ignored
        { 1500000, 40.0 },   // 40 BPM
        { 3000000, 40.0 },   // 20 BPM, clamped
        { 240000, 240.0 },   // 250 BPM, clamped
        { 750000, 80.0 },
    };
    for (const auto& [microseconds, bpm] : cases)
    {
        SCOPED_TRACE (microseconds);
        // The note is needed because a file without any note fails to parse.
        const auto song = readOk ({ 1, 480, { { tempoEvent (0, microseconds), noteOn (0, 60) } } });
        EXPECT_DOUBLE_EQ (song.tempo, bpm);
    }
}

TEST_F (MidiFileReaderTest, ChannelsFreedWithinARowTakeTheNotesThatFollow)
{
    // 32 held notes fill every channel; at beat 1 forty notes find them all
    // busy, the held notes end a few ticks later on the same row, and the
    // notes after that take the freed channels.
    MidiFixture file;
    file.tracks.resize (1);
    auto& events = file.tracks[0];
    // Held notes 0 to 31, one for each channel. The four loops use separate ranges of note
    // numbers, so the result shows which group each placed note came from.
    for (int n = 0; n < 32; ++n)
        events.push_back (noteOn (0, n));
    for (int n = 0; n < 40; ++n)
        events.push_back (noteOn (480, 40 + n));
    // Ticks 480, 500 and 505 all fall on row 8. The reader must therefore free and assign channels
    // in tick order; by rows alone the late notes would seem to meet full channels.
    for (int n = 0; n < 32; ++n)
        events.push_back (noteOff (500, n));
    // 28 notes, because 127 is the highest MIDI note. Four of the freed channels stay without a
    // new note and do not appear in the list.
    for (int n = 0; n < 28; ++n)
        events.push_back (noteOn (505, 100 + n));

    const auto song = readOk (file);
    EXPECT_EQ (song.channelCount, 32);
    EXPECT_EQ (song.omitted.notesOverChannelCap, 40);
    std::vector<int> placed;
    for (int c = 0; c < song.channelCount; ++c)
        if (cellAt (song, 8, c).hasNote())
            placed.push_back (cellAt (song, 8, c).note);
    std::vector<int> expected;
    for (int n = 0; n < 28; ++n)
        expected.push_back (100 + n);
    // The freed channels are filled from the lowest up, so reading across the row gives the notes
    // in the order they were struck.
    EXPECT_EQ (placed, expected);
}

// Uses plain TEST and writes the file's bytes itself, so it also runs where csvmidi is not
// installed.
TEST (MidiFileReaderMemory, TenMillionNotesOfOneChordKeepWhatFits)
{
    // 30 MB: one track whose ten million notes all start at tick 0, written
    // with running status. The channel cap keeps 32 of them; reading must
    // not hold the rest on the way there.
    constexpr int kNotes = 10'000'000;
    // A format 0 header with one track and 0x01E0 = 480 ticks per quarter note, followed by the
    // start of the track chunk. Its length comes next.
    std::vector<uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k' };
    // The first note needs no status byte of its own beyond the single 0x90, so the notes take 1 +
    // 3 x kNotes bytes, and the end-of-track event adds 4. The length must match exactly what is
    // written below.
    const auto length = (uint32_t) (1 + 3 * kNotes + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back ((uint8_t) (length >> shift));
    file.reserve (file.size() + length);
    file.push_back (0x00);
    file.push_back (0x90);
    for (int n = 0; n < kNotes; ++n)
    {
        if (n > 0)
            file.push_back (0x00);
        // Notes cycle through 0 to 127 and velocities through 1 to 127. A velocity of 0 would be a
        // note-off and spoil the count.
        file.push_back ((uint8_t) (n % 128));
        file.push_back ((uint8_t) (1 + n % 127));
    }
    for (const uint8_t b : { 0x00, 0xFF, 0x2F, 0x00 })
        file.push_back (b);

    // The outcome comes back as an exit code: 1 for a failed parse or a wrong number of channels,
    // 2 for wrong counts of notes, 0 for success.
    const auto run = runWithinMemory (512ll << 20, [&file] {
        ImportedSong song;
        juce::String error;
        if (! parseMidiFile (file.data(), file.size(), song, error) || song.channelCount != 32)
            return 1;
        int notes = 0;
        for (int c = 0; c < song.channelCount; ++c)
            notes += cellAt (song, 0, c).hasNote() ? 1 : 0;
        return notes == 32 && song.omitted.notesOverChannelCap == kNotes - 32 ? 0 : 2;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    // The limit of 256 MiB leaves less than 27 bytes for each of the ten million notes, so a
    // reader that first gathers them all in a list is likely to exceed it.
    EXPECT_LT (run.peakGrowth, 256ll << 20);
}

TEST_F (MidiFileReaderTest, FailuresLeaveTheSongAsItWas)
{
    // Controller, program and tempo events make a well-formed file that has nothing to play. It
    // gets past the chunk parsing and fails only at the search for notes.
    const auto controllersOnly = MidiFixture { 1, 480, { { "0, Control_c, 0, 7, 100", "0, Program_c, 0, 5" }, { tempoEvent (0, 500000) } } }.build();
    ASSERT_GT (controllersOnly.getSize(), 0u);
    // The header is complete but announces no tracks.
    const uint8_t noTracks[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 1, 0xE0 };
    // The track chunk claims 0x100 = 256 bytes and only four follow, so the length must be checked
    // against the end of the data before it is used.
    const uint8_t lyingChunk[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0,
                                   'M', 'T', 'r', 'k', 0, 0, 1, 0, 0, 0x90, 60, 100 };

    // The rows hold bare pointers, so controllersOnly and the two arrays must outlive the loop.
    // The text row's size of 24 leaves out the string's terminating zero.
    const struct
    {
        const void* data;
        size_t size;
        const char* message;
        const char* formatName;
    } cases[] = {
        { controllersOnly.getData(), controllersOnly.getSize(), "MIDI file contains no note events.", "Standard MIDI" },
        { noTracks, sizeof (noTracks), "Could not parse Standard MIDI File.", "" },
        { lyingChunk, sizeof (lyingChunk), "Could not parse Standard MIDI File.", "" },
        { "MThd but not a MIDI file", 24, "Could not parse Standard MIDI File.", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        ImportedSong song;
        juce::String error;
        EXPECT_FALSE (parseMidiFile (c.data, c.size, song, error));
        EXPECT_EQ (error, c.message);
        // The format name is the one field that may change: the file without notes was recognised
        // first and keeps "Standard MIDI", while the others leave it empty.
        EXPECT_EQ (song.formatName, c.formatName);
        // Comparing with a freshly built song keeps the test right if the default values change.
        const ImportedSong untouched;
        EXPECT_EQ (song.channelCount, untouched.channelCount);
        EXPECT_DOUBLE_EQ (song.tempo, untouched.tempo);
        EXPECT_TRUE (song.patterns.empty());
        EXPECT_TRUE (song.samples.empty());
    }
}
