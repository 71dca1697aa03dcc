/*
 * Drives SequencerState directly and checks the events it emits, without an engine or an audio
 * device. The effect tests build a small pattern, step it through triggerRow and processTick and
 * compare the events as text. The other tests build a Project and call runSongBlock or
 * runLiveBlock block by block, passing the play position by reference so that it carries over from
 * call to call. The state remembers sounding notes, slots and scene boundaries between calls, so a
 * test starts with a fresh one. The caller reserves the event list beforehand, and its capacity is
 * the limit on what a block can emit.
 */
#include "engine/Sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velmora;

namespace
{
// A pattern of `rows` rows with one note column and `fx` effect columns
// (the first one a send column when asked).
Pattern trackerPattern (int id, int beats, int stepsPerBeat, int fxColumns = 2, bool firstIsSend = false)
{
    Pattern p;
    p.id = id;
    // The row count is beats times steps per beat, so 4 and 4 give 16 rows.
    p.reshape (beats, stepsPerBeat, 1, fxColumns);
    // Effect cells work only where a column definition exists, so the definitions have to match
    // the column count given to reshape.
    p.fxDefs.assign ((size_t) fxColumns, FxColumnDef {});
    // With no effect columns the definition list is empty and has no first entry to mark, hence
    // the check on the count.
    if (firstIsSend && fxColumns > 0)
        p.fxDefs[0].isSend = true;
    return p;
}

// A volume of -1 leaves the cell empty, and the note then plays at 0.85. The delay is a part of
// the row in 1/256: 0x80 is 128 x 6 / 256 = tick 3, and 0x10, which is 0.375 of a tick, still
// waits for tick 1.
NoteCell note (int n, int volume = -1, int instrument = 0, int delay = 0)
{
    NoteCell c;
    c.note = (int16_t) n;
    c.volume = (int16_t) volume;
    c.instrument = (int16_t) instrument;
    c.delay = (uint8_t) delay;
    return c;
}

FxCell fx (char command, int param) { return { (uint8_t) command, (uint8_t) param }; }

// "t<tick> k<kind> n<note> v<value> w<value2> g<glide>" for each event of a row
// and its six ticks, so a table can say exactly what the player emits.
std::vector<juce::String> dumpRows (const Pattern& pattern, int firstRow, int lastRow, double* tempoOut = nullptr)
{
    // One state serves all the rows, so a note, volume or pitch offset from an earlier row is
    // still in force when the last row is dumped.
    SequencerState state;
    std::vector<SequencerEvent> events;
    events.reserve (256);
    std::vector<juce::String> lines;
    // Starts at 125 on each call. A test can therefore tell a tempo that a command set from one
    // that was left alone.
    double tempo = 125.0;

    for (int row = firstRow; row <= lastRow; ++row)
    {
        for (int tick = 0; tick < kTicksPerRow; ++tick)
        {
            // Cleared once a tick and not between the two calls: both append to the same list, so
            // on tick 0 the row's events stand before those of the tick.
            events.clear();
            if (tick == 0)
                state.triggerRow (0, pattern, row, 0, tempo, events);
            // Also runs on tick 0, since a vibrato or an arpeggio already has a value there.
            state.processTick (0, tick, 0, events);
            for (const auto& e : events)
            {
                if (row < lastRow)
                    continue; // earlier rows only set the column up
                juce::String line;
                line << "t" << tick << " k" << e.kind;
                // Other kinds leave the note at its default of 60, which would only clutter the
                // table.
                if (e.kind == SequencerEvent::NoteOn || e.kind == SequencerEvent::NoteOff)
                    line << " n" << e.note;
                line << " v" << juce::String (e.value, 4);
                // Left out when zero, so an expected line without "w" also states that the second
                // value is 0. The same goes for "g1" and the glide flag.
                if (e.value2 != 0.0f)
                    line << " w" << juce::String (e.value2, 4);
                if (e.glide != 0)
                    line << " g1";
                lines.push_back (line);
            }
        }
    }
    if (tempoOut != nullptr)
        *tempoOut = tempo;
    return lines;
}

// Compares a row as one string, so a failure shows the whole sequence at once and a missing, extra
// or reordered event cannot slip through.
juce::String joined (const std::vector<juce::String>& lines)
{
    juce::StringArray a;
    for (const auto& l : lines)
        a.add (l);
    return a.joinIntoString (" | ");
}

// One table entry: `fill` writes cells into an empty pattern, the rows before lastRow set the
// column up, and the events of lastRow alone are compared.
struct EffectCase
{
    const char* name;
    std::function<void (Pattern&)> fill;
    int lastRow;
    // The kinds in the table read: k0 note-on, k1 note-off, k2 pitch offset in semitones, k3 glide
    // step, k4 volume, k5 pan, k6 controller, k7 tempo and k9 send level. A fresh note is followed
    // by a pan event.
    std::vector<const char*> expected;
};
} // namespace

TEST (TrackerEffects, RowsAndTicksEmitWhatTheCommandsSay)
{
    const std::vector<EffectCase> cases = {
        { "a fresh note with a volume cell",
          [] (Pattern& p) { p.rows[0].notes[0] = note (60, 64); },
          0,
          { "t0 k0 n60 v0.5039", "t0 k5 v0.0000" } },
        { "a volume cell under a sounding note",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              NoteCell c;
              // 100 / 127 = 0.7874. Without a note in the cell there is no new note-on; the row
              // updates the volume and repeats the pitch offset of the sounding note.
              c.volume = 100;
              p.rows[1].notes[0] = c;
          },
          1,
          { "t0 k4 v0.7874", "t0 k2 v0.0000" } },
        { "slide up 0x10 raises 0.96 semitones per tick from tick 1",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              // 0x10 is 16, and 16 x 0.06 = 0.96 semitones. The event carries the sum so far and
              // not the step, so tick 5 reports 5 x 0.96 = 4.8.
              p.rows[0].fx[0] = fx ('1', 0x10);
          },
          0,
          { "t0 k0 n60 v0.8500", "t0 k5 v0.0000", "t1 k2 v0.9600", "t2 k2 v1.9200", "t3 k2 v2.8800",
            "t4 k2 v3.8400", "t5 k2 v4.8000" } },
        { "the slide's offset stays for the next row",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              p.rows[0].fx[0] = fx ('1', 0x10);
              p.rows[1].notes[0] = NoteCell {};
              // This row has no slide command, yet it reports 4.8: the offset belongs to the
              // column and lasts beyond the row that built it up.
              p.rows[1].notes[0].volume = 127;
          },
          1,
          { "t0 k4 v1.0000", "t0 k2 v4.8000" } },
        { "arpeggio 0x37 adds 3 on ticks 1 and 4, 7 on ticks 2 and 5",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              // The digits are two intervals, 3 and 7. The tick modulo 3 picks between no offset,
              // the first and the second, so tick 4 gives 4 mod 3 = 1 and adds 3.
              p.rows[0].fx[0] = fx ('0', 0x37);
          },
          0,
          { "t0 k0 n60 v0.8500", "t0 k5 v0.0000", "t0 k2 v0.0000", "t1 k2 v3.0000", "t2 k2 v7.0000",
            "t3 k2 v0.0000", "t4 k2 v3.0000", "t5 k2 v7.0000" } },
        { "ED3 delays the note to tick 3 after the old note's release",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (55);
              p.rows[1].notes[0] = note (60, 64);
              // The high digit D selects the delay and the low digit 3 is the tick. Until then the
              // row emits nothing, so the old note 55 rings on and is released just before the new
              // one.
              p.rows[1].fx[0] = fx ('E', 0xD3);
              // The sample offset travels in the note-on's second value as 0x40 / 256 = 0.25, and
              // it has to survive the delay to tick 3.
              p.rows[1].fx[1] = fx ('9', 0x40);
          },
          1,
          { "t3 k1 n55 v0.0000", "t3 k0 n60 v0.5039 w0.2500", "t3 k5 v0.0000" } },
        { "a delay cell of 0x80 starts the note on tick 3",
          [] (Pattern& p) { p.rows[0].notes[0] = note (60, -1, 0, 0x80); },
          0,
          { "t3 k0 n60 v0.8500", "t3 k5 v0.0000" } },
        { "a delay cell of 0x10 starts the note on tick 1",
          [] (Pattern& p) { p.rows[0].notes[0] = note (60, -1, 0, 0x10); },
          0,
          { "t1 k0 n60 v0.8500", "t1 k5 v0.0000" } },
        { "F78 sets tempo 120",
          [] (Pattern& p) { p.rows[0].fx[0] = fx ('F', 0x78); },
          0,
          { "t0 k7 v120.0000" } },
        { "F1F and lower-case commands do nothing",
          [] (Pattern& p) {
              // 0x1F is 31 and does not count as a tempo, whereas 0x78 = 120 in the case before
              // does.
              p.rows[0].fx[0] = fx ('F', 0x1F);
              p.rows[0].fx[1] = fx ('c', 0x10);
          },
          0,
          {} },
        { "portamento to a note of the same instrument glides",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              p.rows[1].notes[0] = note (64);
              // The note-on carries the glide flag and has no release before it, so the sounding
              // voice moves to the new pitch. Unlike the slide's k2, k3 repeats the step of 0.96
              // and not the sum.
              p.rows[1].fx[0] = fx ('3', 0x10);
          },
          1,
          { "t0 k0 n64 v0.8500 g1", "t0 k5 v0.0000", "t1 k3 v0.9600", "t2 k3 v0.9600", "t3 k3 v0.9600",
            "t4 k3 v0.9600", "t5 k3 v0.9600" } },
        { "portamento to another instrument releases first",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              // Instrument 1 cannot take over a voice of instrument 0, so the old note is released
              // and the new one starts without the glide flag. The glide steps are sent all the
              // same.
              p.rows[1].notes[0] = note (64, -1, 1);
              p.rows[1].fx[0] = fx ('3', 0x10);
          },
          1,
          { "t0 k1 n60 v0.0000", "t0 k0 n64 v0.8500", "t0 k5 v0.0000", "t1 k3 v0.9600", "t2 k3 v0.9600",
            "t3 k3 v0.9600", "t4 k3 v0.9600", "t5 k3 v0.9600" } },
        { "E92 retriggers on ticks 2 and 4 at the column volume",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60, 127);
              // The low digit is the interval: every 2 ticks means ticks 2 and 4, as tick 6 would
              // already be the next row. The repeats bring no pan event with them.
              p.rows[0].fx[0] = fx ('E', 0x92);
          },
          0,
          { "t0 k0 n60 v1.0000", "t0 k5 v0.0000", "t2 k0 n60 v1.0000", "t4 k0 n60 v1.0000" } },
        { "EC2 cuts on tick 2",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              p.rows[0].fx[0] = fx ('E', 0xC2);
          },
          0,
          { "t0 k0 n60 v0.8500", "t0 k5 v0.0000", "t2 k1 n60 v0.0000" } },
        { "A20 slides the volume up by 0.03 per tick",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60, 64);
              // The high digit raises the volume by 0.015 a unit, so 2 gives 0.03: 64 / 127 =
              // 0.5039 becomes 0.5339 on tick 1.
              p.rows[0].fx[0] = fx ('A', 0x20);
          },
          0,
          { "t0 k0 n60 v0.5039", "t0 k5 v0.0000", "t1 k4 v0.5339", "t2 k4 v0.5639", "t3 k4 v0.5939",
            "t4 k4 v0.6239", "t5 k4 v0.6539" } },
        { "A03 slides down by 0.045 per tick and stops at 0",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60, 10);
              // The low digit lowers it by the same unit, 3 x 0.015 = 0.045. From 10 / 127 =
              // 0.0787 one tick leaves 0.0337 and the next would go below zero, so it stays at 0
              // and keeps being sent.
              p.rows[0].fx[0] = fx ('A', 0x03);
          },
          0,
          { "t0 k0 n60 v0.0787", "t0 k5 v0.0000", "t1 k4 v0.0337", "t2 k4 v0.0000", "t3 k4 v0.0000",
            "t4 k4 v0.0000", "t5 k4 v0.0000" } },
        { "C and 8 commands override the cells; C clamps at 127",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60, 10);
              p.rows[0].notes[0].pan = 0;
              // 0xFF is 255 and is held to 127, which gives 1.0 instead of the cell's 10 / 127.
              p.rows[0].fx[0] = fx ('C', 0xFF);
              p.rows[0].fx[1] = fx ('8', 0xFF);
          },
          0,
          { "t0 k0 n60 v1.0000", "t0 k5 v1.0000" } },
        { "M40 sends controller 74 at 64/255 before the notes",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              // 64 / 255 = 0.2510, not the 0.25 that the sample offset makes of the same
              // parameter. The second value is the controller number.
              p.rows[0].fx[0] = fx ('M', 0x40);
          },
          0,
          { "t0 k6 v0.2510 w74.0000", "t0 k0 n60 v0.8500", "t0 k5 v0.0000" } },
        { "a note-off cell releases the sounding note",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (62);
              // The cell holds no pitch of its own, so the release takes note 62 from what the
              // column is playing. A silent column falls back to 60 in the next case.
              p.rows[1].notes[0].note = NoteCell::kNoteOff;
          },
          1,
          { "t0 k1 n62 v0.0000" } },
        { "a note-off in a silent column names note 60",
          [] (Pattern& p) { p.rows[0].notes[0].note = NoteCell::kNoteOff; },
          0,
          { "t0 k1 n60 v0.0000" } },
        { "vibrato 0x42 swings the pitch by sin(phase) x 0.16",
          [] (Pattern& p) {
              p.rows[0].notes[0] = note (60);
              // The phase grows by 1.4 radians a tick and moves before the first value: tick 0 is
              // sin (1.4) x 0.16 = 0.1577 and tick 1 is sin (2.8) x 0.16 = 0.0536.
              p.rows[0].fx[0] = fx ('4', 0x42);
          },
          0,
          { "t0 k0 n60 v0.8500", "t0 k5 v0.0000", "t0 k2 v0.1577", "t1 k2 v0.0536", "t2 k2 v-0.1395",
            "t3 k2 v-0.1010", "t4 k2 v0.1051", "t5 k2 v0.1367" } },
    };

    for (const auto& c : cases)
    {
        // Built anew for each case, or cells written by an earlier entry would still play.
        auto pattern = trackerPattern (7, 4, 4);
        c.fill (pattern);
        std::vector<juce::String> expected;
        for (auto* line : c.expected)
            expected.push_back (line);
        EXPECT_EQ (joined (dumpRows (pattern, 0, c.lastRow)), joined (expected)) << c.name;
    }
}

TEST (TrackerEffects, SendColumnsTakeAHexDigitAndIgnoreEverythingElse)
{
    auto pattern = trackerPattern (7, 4, 4, 2, true);
    // In a send column the command character is the number of the send: 3 goes into the second
    // value and 0x80 / 255 = 0.5020 is the level. The portamento that 3 means elsewhere does not
    // happen.
    pattern.rows[0].fx[0] = fx ('3', 0x80);
    EXPECT_EQ (joined (dumpRows (pattern, 0, 0)), "t0 k9 v0.5020 w3.0000");

    // Lower-case digits count here, unlike lower-case commands in an ordinary effect column.
    pattern.rows[0].fx[0] = fx ('f', 0xFF);
    EXPECT_EQ (joined (dumpRows (pattern, 0, 0)), "t0 k9 v1.0000 w15.0000");

    // G is no hexadecimal digit, so the cell names no send and emits nothing.
    pattern.rows[0].fx[0] = fx ('G', 0x80);
    EXPECT_TRUE (dumpRows (pattern, 0, 0).empty());

    // An effect cell beyond the column definitions is ignored.
    pattern.fxDefs.resize (1);
    // The row still has two effect cells but one definition. With its definition this cell would
    // set the tempo to 120; the first cell still holds the ignored G, so nothing at all may come
    // out.
    pattern.rows[0].fx[1] = fx ('F', 0x78);
    EXPECT_TRUE (dumpRows (pattern, 0, 0).empty());
}

TEST (TrackerEffects, TempoCommandWritesTheTempoArgument)
{
    auto pattern = trackerPattern (7, 4, 4);
    pattern.rows[0].fx[0] = fx ('F', 0x78);
    double tempo = 0.0;
    dumpRows (pattern, 0, 0, &tempo);
    EXPECT_EQ (tempo, 120.0);

    pattern.rows[0].fx[0] = fx ('F', 0x1F);
    // dumpRows starts from 125 again, so this shows that the command left the tempo alone and not
    // that the 120 from before was undone.
    dumpRows (pattern, 0, 0, &tempo);
    EXPECT_EQ (tempo, 125.0);
}

TEST (TrackerEffects, EventsWithoutAnInstrumentNameNone)
{
    // Whatever an event kind does not set keeps the event's defaults; tempo,
    // send, stop-track and frozen-audio events name no instrument.
    const SequencerEvent blank;
    EXPECT_EQ (blank.column, 0);
    EXPECT_EQ (blank.note, 60);
    EXPECT_EQ (blank.instrument, -1);

    auto pattern = trackerPattern (7, 4, 4, 2, true);
    // Columns run from 0 to 31, so a definition that points at 40 has to come out as 31 and may
    // not reach past the column data.
    pattern.fxDefs[0].noteColumn = 40; // clamped to the last column
    pattern.rows[0].fx[0] = fx ('2', 0x40);
    pattern.rows[0].fx[1] = fx ('F', 0x90);
    SequencerState state;
    std::vector<SequencerEvent> events;
    events.reserve (16);
    double tempo = 125.0;
    // Track 3 and sample offset 64 differ from the defaults, so the loop at the end can tell
    // whether each event was stamped with them.
    state.triggerRow (3, pattern, 0, 64, tempo, events);

    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, SequencerEvent::SendLevel);
    EXPECT_EQ (events[0].column, 31);
    EXPECT_EQ (events[0].instrument, -1);
    // A send level names the pattern it came from, while the tempo event below keeps the default
    // of -1.
    EXPECT_EQ (events[0].patternId, 7);
    EXPECT_FLOAT_EQ (events[0].value2, 2.0f);
    EXPECT_EQ (events[1].kind, SequencerEvent::Tempo);
    EXPECT_EQ (events[1].instrument, -1);
    EXPECT_EQ (events[1].patternId, -1);
    // 0x90 is 144, and the same value must also arrive in the tempo argument.
    EXPECT_FLOAT_EQ (events[1].value, 144.0f);
    for (const auto& e : events)
    {
        EXPECT_EQ (e.track, 3);
        EXPECT_EQ (e.sampleOffset, 64);
        EXPECT_EQ (e.note, 60);
    }
    EXPECT_EQ (tempo, 144.0);
}

// --- block steps ---------------------------------------------------------------
namespace
{
// The smallest song that plays: one track and one clip, with note 60 in every row so that each row
// shows up as a note-on. The pattern id 200 and clip id 300 differ, so a test can see which of the
// two the state stores.
Project songWithOneClip (int beats, int stepsPerBeat, double clipLength)
{
    Project song;
    // The track, pattern and clip lists are set outright, so nothing a new Project may bring along
    // can add events.
    song.tracks.assign (1, Track {});
    song.patterns.clear();
    song.clips.clear();
    auto pattern = trackerPattern (200, beats, stepsPerBeat, 0);
    for (auto& row : pattern.rows)
        row.notes[0] = note (60);
    song.patterns.push_back (pattern);
    Clip clip;
    clip.id = 300;
    clip.trackIndex = 0;
    clip.patternId = 200;
    clip.startBeat = 0.0;
    clip.lengthBeats = clipLength;
    song.clips.push_back (clip);
    song.loopEnabled = false;
    return song;
}

// An event with its position counted from the start of the run, since the event's own offset
// counts from the start of its block.
struct Timed
{
    int64_t sample;
    SequencerEvent event;
};

// Runs the song step block by block and returns every event with its
// absolute sample position.
std::vector<Timed> runSteps (SequencerState& state, const Project& song, double& position, int64_t samples, bool live,
                             int block = 512, double rate = 48000.0, double tempo = 120.0)
{
    std::vector<Timed> all;
    std::vector<SequencerEvent> events;
    events.reserve (1024);
    // The whole list is copied out after each block, so the block calls have to start it afresh;
    // otherwise older events would turn up again at later positions.
    for (int64_t done = 0; done < samples; done += block)
    {
        // The last block is cut to what is left. 12100 samples make 23 blocks of 512 and one of
        // 324, which ends inside a 32-sample step.
        const auto n = (int) juce::jmin<int64_t> (block, samples - done);
        if (live)
            state.runLiveBlock (song, rate, n, position, tempo, events);
        else
            state.runSongBlock (song, rate, n, position, tempo, events);
        for (const auto& e : events)
            all.push_back ({ done + e.sampleOffset, e });
    }
    return all;
}

std::vector<Timed> runSong (SequencerState& state, const Project& song, double& position, int64_t samples,
                            int block = 512, double rate = 48000.0, double tempo = 120.0)
{
    return runSteps (state, song, position, samples, false, block, rate, tempo);
}

std::vector<int64_t> noteOnSamples (const std::vector<Timed>& events)
{
    std::vector<int64_t> out;
    for (const auto& t : events)
        if (t.event.kind == SequencerEvent::NoteOn)
            out.push_back (t.sample);
    return out;
}
} // namespace

TEST (Sequencer, RowsTriggerOnTheFirstStepThatStartsInsideThem)
{
    // At 120 BPM and 48 kHz a quarter beat is 6000 samples; the step starting
    // at 5984 still begins in row 0, so row 1 waits for the step at 6016.
    const auto song = songWithOneClip (8, 4, 8.0);
    SequencerState state;
    double position = 0.0;
    // Runs just past sample 12000, so the third row is reached as well. 12000 is a multiple of 32,
    // and that row therefore starts exactly on its beat.
    const auto events = runSong (state, song, position, 12100);
    const auto ons = noteOnSamples (events);
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[0], 0);
    EXPECT_EQ (ons[1], 6016);
    EXPECT_EQ (ons[2], 12000);
    // The position advances by the real number of samples and not by whole steps, so the cut last
    // block does not make the song drift.
    EXPECT_NEAR (position, 12100 * 2.0 / 48000.0, 1e-9);
    EXPECT_EQ (state.lastTriggeredClipId, 300);
    EXPECT_EQ (state.lastTriggeredRow, 2);

    // Events fall on the step grid, which is why the second row comes at 6016 = 188 x 32 and not
    // at 6000.
    for (const auto& t : events)
        EXPECT_EQ (t.sample % kSequencerStepSamples, 0);
}

TEST (Sequencer, SongLoopRetriggersTheFirstRow)
{
    auto song = songWithOneClip (8, 1, 8.0);
    song.loopEnabled = true;
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 4.0;

    SequencerState state;
    double position = 0.0;
    runSong (state, song, position, 32); // row 0 sounding
    // A step of 32 samples is about 0.00133 beats here, so the first of the two steps runs from
    // 3.9999 over the loop end at 4.
    position = 3.9999;
    state.tracks[0].row = 0; // as if row 0 were the row before the jump
    std::vector<SequencerEvent> events;
    events.reserve (64);
    double tempo = 120.0;
    // Step 1 crosses beat 4 and wraps; step 2 starts in row 0 again.
    state.runSongBlock (song, 48000.0, 64, position, tempo, events);
    // The part beyond the loop end is kept: 3.9999 + 0.00267 - 4 leaves about 0.00257 beats.
    // Resetting to the loop start would lose it and shift the timing at each pass.
    EXPECT_NEAR (position, 3.9999 + 64 * 2.0 / 48000.0 - 4.0, 1e-9);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().kind, SequencerEvent::Pan);
    // The second step begins at offset 32. Row 0 plays there although the track already stood on
    // row 0, so a jump has to count as a new row even when the number is the same.
    EXPECT_EQ (events.back().sampleOffset, 32);
    EXPECT_EQ (state.tracks[0].row, 0);
}

TEST (Sequencer, LeavingAClipReleasesItsNotes)
{
    // The pattern lasts 8 beats but the clip only 1, so it is the end of the clip that must
    // release the note.
    const auto song = songWithOneClip (8, 1, 1.0);
    SequencerState state;
    double position = 0.0;
    const auto events = runSong (state, song, position, 48000); // two beats
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().event.kind, SequencerEvent::NoteOff);
    // Beat 1 is sample 24000; the summed step lengths may land it one step later.
    EXPECT_NEAR ((double) events.back().sample, 24000.0, 32.0);
    // A source id of -1 means that no clip holds the track, so the next clip to arrive starts it
    // anew.
    EXPECT_EQ (state.tracks[0].sourceId, -1);
}

// Finds kept from block to block while the song is unchanged play exactly
// what a search in every call plays: clips with gaps between them, a clip
// whose span an earlier clip of the same track enters, a clip inside an
// earlier one, a track without clips, a song loop jumping back and blocks
// that end inside steps. An edit under a new edit count is heard at once.
TEST (Sequencer, FindsKeptAcrossBlocksPlayWhatASearchInEveryCallPlays)
{
    auto song = songWithOneClip (2, 2, 2.0);
    song.tracks.assign (4, Track {});
    for (int p = 0; p < 3; ++p)
    {
        auto pattern = trackerPattern (210 + p, 2, 2, 0);
        // Pitch and instrument tell the patterns and rows apart: pattern 210 plays 40 to 43, 211
        // plays 50 to 53 and 212 plays 60 to 63. A wrong clip choice therefore changes the dumped
        // text.
        for (size_t r = 0; r < pattern.rows.size(); ++r)
            pattern.rows[r].notes[0] = note (40 + 10 * p + (int) r, -1, p);
        song.patterns.push_back (pattern);
    }
    const auto add = [&] (int track, int pattern, double start, double length) {
        Clip clip;
        // Each clip gets its own id from its place in the list, so the first one added here is
        // 401.
        clip.id = 400 + (int) song.clips.size();
        clip.trackIndex = track;
        clip.patternId = pattern;
        clip.startBeat = start;
        clip.lengthBeats = length;
        song.clips.push_back (clip);
    };
    add (0, 210, 3.0, 1.5);  // gaps before, between and after
    add (0, 211, 6.25, 2.0);
    add (1, 212, 5.0, 3.0);  // earlier in order, enters the span of the next
    add (1, 210, 1.0, 5.0);
    add (1, 211, 6.0, 1.0);  // inside the first clip of track 1
    add (2, 999, 2.0, 2.0);  // its pattern is missing
    song.loopEnabled = true;
    song.loopStartBeat = 0.5;
    song.loopEndBeat = 9.0;

    const auto dump = [] (const std::vector<Timed>& events) {
        std::vector<juce::String> lines;
        for (const auto& t : events)
            lines.push_back (juce::String (t.sample) + " t" + juce::String (t.event.track) + " k"
                             + juce::String (t.event.kind) + " n" + juce::String (t.event.note) + " p"
                             + juce::String (t.event.patternId));
        return lines;
    };
    // `edit` is the edit count handed to the sequencer. The 0 marks the run that searches in every
    // call; another number lets finds be kept for as long as it stays the same.
    const auto run = [&] (SequencerState& state, double& position, int blocks, uint64_t edit) {
        std::vector<Timed> all;
        std::vector<SequencerEvent> events;
        events.reserve (1024);
        double tempo = 137.0;
        for (int b = 0; b < blocks; ++b)
        {
            // 300 samples are nine steps of 32 and 12 samples more, so blocks keep ending inside a
            // step.
            state.runSongBlock (song, 44100.0, 300, position, tempo, events, edit);
            for (const auto& e : events)
                all.push_back ({ (int64_t) b * 300 + e.sampleOffset, e });
        }
        return dump (all);
    };

    SequencerState searching, keeping;
    double searchAt = 0.0, keepAt = 0.0;
    // 900 blocks of 300 samples last about 14 beats at 137 BPM, so the run crosses the loop end at
    // beat 9 once and plays on from 0.5.
    const auto searched = run (searching, searchAt, 900, 0);
    EXPECT_EQ (run (keeping, keepAt, 900, 5), searched);
    // Two empty or nearly empty runs would also be equal, so this makes sure that there was
    // something to compare.
    EXPECT_GT (searched.size(), 50u);

    // Track 3 gains a clip under the play position and track 0's first clip
    // moves there; the clip list keeps its storage and its length.
    song.clips[0].startBeat = searchAt - 0.5;
    song.clips[0].lengthBeats = 3.0;
    // Clip 5 was the one inside another on track 1, so the edit takes a clip from one track and
    // gives it to another in a single change.
    song.clips[5].trackIndex = 3;
    song.clips[5].patternId = 212;
    song.clips[5].startBeat = searchAt;
    const auto afterEdit = run (searching, searchAt, 60, 0);
    // The new count 6 is what tells the keeping state to drop its finds. With the list's storage
    // and length unchanged, there is no other sign of the edit.
    EXPECT_EQ (run (keeping, keepAt, 60, 6), afterEdit);
    // Both runs could miss the edit in the same way and still agree, so a note-on from track 3 has
    // to be there.
    EXPECT_NE (std::find_if (afterEdit.begin(), afterEdit.end(), [] (const juce::String& line) { return line.contains (" t3 k0 "); }),
               afterEdit.end());
}

TEST (Sequencer, TracksFrom32OnAreNeverSequenced)
{
    auto song = songWithOneClip (8, 1, 8.0);
    // Track 33 exists and its clip is valid, so the silence comes from the track's number alone.
    song.tracks.assign (34, Track {});
    song.clips[0].trackIndex = 33;
    SequencerState state;
    double position = 0.0;
    EXPECT_TRUE (runSong (state, song, position, 2048).empty());
}

TEST (Sequencer, FrozenPatternsEmitTheirAudioEveryStep)
{
    auto song = songWithOneClip (8, 1, 8.0);
    song.patterns[0].frozen = true;
    song.patterns[0].freezeFile = "Freeze_A.wav";
    song.patterns[0].freezePassSamples = 1000;
    SequencerState state;
    double position = 0.0;
    // 64 samples are two steps, so two frozen-audio events are expected, each covering 32 samples
    // from its own start.
    const auto events = runSong (state, song, position, 64);
    int frozen = 0;
    for (const auto& t : events)
        if (t.event.kind == SequencerEvent::FrozenAudio)
        {
            EXPECT_EQ (t.event.patternId, 200);
            EXPECT_EQ (t.event.frozenSampleCount, 32);
            // The position is that of the step's start: 0 for the first event and 32 x 2 / 48000 =
            // 0.00133 beats for the second.
            EXPECT_NEAR (t.event.frozenPositionBeats, t.sample * 2.0 / 48000.0, 1e-9);
            ++frozen;
        }
    EXPECT_EQ (frozen, 2);
}

TEST (Sequencer, AFullEventListCountsWhatItDrops)
{
    const auto song = songWithOneClip (8, 16, 8.0);
    SequencerState state;
    std::vector<SequencerEvent> events;
    // The capacity is the limit under test: the sequencer fills the three places and must not let
    // the list grow, since that would allocate memory in the middle of a block.
    events.reserve (3);
    double position = 0.0, tempo = 300.0;
    // At 300 BPM and 8 kHz a beat is 1600 samples and one of its 16 rows is 100, so the block
    // passes about 20 rows and has far more than three events.
    state.runSongBlock (song, 8000.0, 2048, position, tempo, events);
    EXPECT_EQ (events.size(), 3u);
    EXPECT_EQ (events.capacity(), 3u);
    EXPECT_GT (state.droppedEvents, 0);
}

// --- live grid --------------------------------------------------------------------
namespace
{
// Makes one track and one pattern for each entry, with ids from 500 and the entry as length in
// beats. Only row 0 has a note, 60 plus the track, so a note-on marks the start of a pass and
// names its track.
Project liveSong (const std::vector<int>& patternBeats)
{
    Project song;
    song.tracks.assign (patternBeats.size(), Track {});
    song.patterns.clear();
    song.clips.clear();
    // Two scenes with a slot for each track; -1 is an empty slot. The first scene is filled below
    // and the second stays empty unless a test fills it.
    song.liveSceneSlots.assign (2, std::vector<int> (patternBeats.size(), -1));
    for (size_t t = 0; t < patternBeats.size(); ++t)
    {
        auto pattern = trackerPattern (500 + (int) t, patternBeats[t], 1, 0);
        pattern.rows[0].notes[0] = note (60 + (int) t);
        song.patterns.push_back (pattern);
        song.liveSceneSlots[0][t] = pattern.id;
    }
    return song;
}
} // namespace

TEST (Sequencer, SceneLengthIsTheLeastCommonMultipleUpTo64Beats)
{
    struct Case
    {
        std::vector<int> beats;
        double length;
    };
    // 4, 6 and 8 meet after 24 beats. 48 and 40 would meet after 240, which is above 64, so the
    // longest pattern sets the length instead. 64 itself is still allowed.
    for (const auto& c : std::vector<Case> { { { 4, 6, 8 }, 24.0 }, { { 48, 40 }, 48.0 }, { { 3 }, 3.0 }, { { 16, 64 }, 64.0 } })
    {
        const auto song = liveSong (c.beats);
        SequencerState state;
        EXPECT_TRUE (state.launchScene (song, 0, 0.0, false));
        EXPECT_EQ (state.sceneLengthBeats, c.length);
        // The scene starts at beat 0, so the next boundary equals its length.
        EXPECT_EQ (state.nextBoundaryBeat, c.length);
        EXPECT_EQ (state.currentScene, 0);
    }

    SequencerState empty;
    // Launching a scene without any pattern, or one past the last row, reports false and must not
    // read beyond the slot table.
    EXPECT_FALSE (empty.launchScene (liveSong ({ 4 }), 1, 0.0, false)); // an empty scene row
    EXPECT_FALSE (empty.launchScene (liveSong ({ 4 }), 5, 0.0, false)); // no such row
}

TEST (Sequencer, QuantisedLaunchesAndStopsWaitForTheBoundary)
{
    auto song = liveSong ({ 4, 4 });
    song.liveSceneSlots[1][1] = 501;
    SequencerState state;
    std::vector<SequencerEvent> events;
    events.reserve (256);
    double position = 0.0, tempo = 120.0;

    EXPECT_TRUE (state.launchCell (song, 0, 0, 0.0, true)); // nothing plays yet: at once
    // False means queued, not failed: the cell is pending on track 1 until the boundary of what
    // already plays.
    EXPECT_FALSE (state.launchCell (song, 1, 1, 0.0, true));
    EXPECT_TRUE (state.slots[1].pending);

    state.runLiveBlock (song, 48000.0, 512, position, tempo, events);
    EXPECT_EQ (state.slots[1].playingPatternId, -1);

    // Beat 4 is sample 96000; run up to just past it.
    for (int i = 1; i < 188; ++i)
        state.runLiveBlock (song, 48000.0, 512, position, tempo, events);
    // One block before the loop and 187 in it make 188 x 512 = 96256 samples, 256 past the
    // boundary.
    EXPECT_EQ (state.slots[1].playingPatternId, 501);
    EXPECT_EQ (state.slots[1].playingScene, 1);
    // The new start is the boundary itself and not the slightly later end of the block, so
    // repeated launches cannot add up delays.
    EXPECT_EQ (state.sceneStartBeat, 4.0);
    EXPECT_EQ (state.nextBoundaryBeat, 8.0);

    // A quantised stop: note-offs then one stop-track event at the boundary.
    state.stopSlot (0, true);
    bool sawStop = false;
    // 190 blocks are 97280 samples, enough to pass beat 8 at sample 192000. The count keeps the
    // loop finite if the stop never comes.
    for (int i = 0; i < 190 && ! sawStop; ++i)
    {
        state.runLiveBlock (song, 48000.0, 512, position, tempo, events);
        for (size_t k = 0; k < events.size(); ++k)
            if (events[k].kind == SequencerEvent::StopTrack && events[k].track == 0)
            {
                sawStop = true;
                // The next line looks at the event before this one, so there has to be one.
                ASSERT_GE (k, 1u);
                EXPECT_EQ (events[k - 1].kind, SequencerEvent::NoteOff);
                EXPECT_EQ (events[k - 1].note, 60);
                EXPECT_EQ (events[k].patternId, -1);
            }
    }
    EXPECT_TRUE (sawStop);
    EXPECT_EQ (state.slots[0].playingPatternId, -1);
    // Stopping slot 0 must leave the pattern on track 1 playing.
    EXPECT_TRUE (state.anySlotPlaying());
}

TEST (Sequencer, PreviewsTakeTheFirstPairPerTrackAndClampTracks)
{
    const auto song = liveSong ({ 4, 8 });
    SequencerState state;
    // A pair is a pattern and a track. The second pair wants track 0 as well and is skipped,
    // because the first pair for a track wins.
    EXPECT_TRUE (state.startPreview (song, { { 500, 0 }, { 501, 0 }, { 501, 40 } }));
    EXPECT_EQ (state.slots[0].playingPatternId, 500);
    EXPECT_EQ (state.slots[1].playingPatternId, 501); // track 40 clamped to the last track
    EXPECT_EQ (state.sceneLengthBeats, 8.0);
    EXPECT_EQ (state.sceneStartBeat, 0.0);

    EXPECT_FALSE (state.startPreview (song, { { 999, 0 } }));
    // A preview with nothing to play also ends the one before it, so a failed start does not leave
    // old patterns sounding.
    EXPECT_FALSE (state.anySlotPlaying());
}

TEST (Sequencer, PlayingRowFollowsTheLaunchedPattern)
{
    auto song = liveSong ({ 4 });
    song.patterns[0].reshape (4, 4, 1, 0);
    SequencerState state;
    state.launchCell (song, 0, 0, 0.0, false);
    std::vector<SequencerEvent> events;
    events.reserve (64);
    double position = 0.0, tempo = 120.0;
    for (int i = 0; i < 20; ++i) // 10240 samples = 0.4267 beats
        state.runLiveBlock (song, 48000.0, 512, position, tempo, events);
    // 0.4267 beats at 4 rows a beat is row position 1.707, so the playing row is 1.
    EXPECT_EQ (state.playingRowOf (500, 0), 1);
    // The reported position is where the last step began, not where the block ended: the last
    // block starts 512 samples back and its last step 480 samples into it. Times 4 rows a beat
    // this is about 1.701.
    EXPECT_NEAR (state.playingPositionOf (500, 9), (position - 512 * 2.0 / 48000.0 + 480 * 2.0 / 48000.0) * 4.0, 1e-9);
    // A pattern that is not playing gives -1, which no real row can be.
    EXPECT_EQ (state.playingRowOf (777, 0), -1);
    EXPECT_EQ (state.playingPositionOf (-1, 3), -1.0);

    const auto launch = state.buildLiveLaunchState (position);
    EXPECT_TRUE (launch.anyPlaying);
    EXPECT_EQ (launch.sceneLengthBeats, 4.0);
    EXPECT_NEAR (launch.scenePositionBeats, position, 1e-12);
}

TEST (Sequencer, AQuantisedSceneTakesOverAtTheBoundary)
{
    auto song = liveSong ({ 4, 4 });
    auto next = trackerPattern (502, 4, 1, 0);
    next.rows[0].notes[0] = note (62);
    song.patterns.push_back (next);
    // Scene 1 has a pattern for track 0 and none for track 1, so the change covers both replacing
    // and emptying a slot.
    song.liveSceneSlots[1] = { 502, -1 };

    SequencerState state;
    double position = 0.0;
    ASSERT_TRUE (state.launchScene (song, 0, 0.0, false));
    runSteps (state, song, position, 512, true);

    EXPECT_FALSE (state.launchScene (song, 1, position, true));
    auto launch = state.buildLiveLaunchState (position);
    EXPECT_EQ (launch.currentScene, 0);
    // The queued scene is reported next to the current one, so both must stay readable until the
    // boundary.
    EXPECT_EQ (launch.queuedScene, 1);
    EXPECT_EQ (state.slots[0].playingPatternId, 500); // still the old scene until beat 4

    // Beat 4 is sample 96000: both tracks release, the emptied one stops,
    // and the new pattern starts in the same step.
    const auto events = runSteps (state, song, position, 96000, true);
    std::vector<juce::String> seen;
    for (const auto& t : events)
        if (t.sample + 512 == 96000) // this run started at sample 512
            seen.push_back ("t" + juce::String (t.event.track) + " k" + juce::String (t.event.kind) + " n"
                            + juce::String (t.event.note));
    // The order matters: old notes are released first, then the emptied track gets its stop, and
    // the new note comes last, so a late release cannot cut it. The n60 on k8 and k5 is merely the
    // default note.
    EXPECT_EQ (joined (seen), "t0 k1 n60 | t1 k1 n61 | t1 k8 n60 | t0 k0 n62 | t0 k5 n60");

    launch = state.buildLiveLaunchState (position);
    EXPECT_EQ (launch.currentScene, 1);
    EXPECT_EQ (launch.queuedScene, -1);
    EXPECT_EQ (state.slots[0].playingPatternId, 502);
    EXPECT_EQ (state.slots[0].playingScene, 1);
    EXPECT_EQ (state.slots[1].playingPatternId, -1);
    // A pending flag left on the emptied slot would make the same change happen again at the next
    // boundary.
    EXPECT_FALSE (state.slots[1].pending);
    EXPECT_EQ (state.sceneStartBeat, 4.0);
}

TEST (Sequencer, LaunchedPatternsLoopByTheirOwnLengthAndRestartAtTheBoundary)
{
    // 48 and 40 beats: the scene is 48 beats long, so the 40-beat pattern
    // wraps at beat 40 and starts over again at the boundary at 48.
    const auto song = liveSong ({ 48, 40 });
    SequencerState state;
    ASSERT_TRUE (state.launchScene (song, 0, 0.0, false));
    double position = 0.0;
    // 80000 samples are 50 beats, which is 2 beats past the boundary at 48.
    const auto events = runSteps (state, song, position, 50 * 1600, true, 512, 8000.0, 300.0); // 1600 samples a beat

    std::vector<int64_t> onsTrack0, onsTrack1;
    for (const auto& t : events)
        if (t.event.kind == SequencerEvent::NoteOn)
            (t.event.track == 0 ? onsTrack0 : onsTrack1).push_back (t.sample);
    ASSERT_EQ (onsTrack0.size(), 2u);
    // Track 1 starts at beats 0, 40 and 48: its second pass is cut short after 8 beats because the
    // scene restarts every pattern.
    ASSERT_EQ (onsTrack1.size(), 3u);
    EXPECT_EQ (onsTrack0[0], 0);
    // One step of slack, because the step lengths are summed in floating point and the beat may
    // land one step later.
    EXPECT_NEAR ((double) onsTrack0[1], 48 * 1600.0, 32.0);
    EXPECT_EQ (onsTrack1[0], 0);
    EXPECT_NEAR ((double) onsTrack1[1], 40 * 1600.0, 32.0);
    EXPECT_NEAR ((double) onsTrack1[2], 48 * 1600.0, 32.0);
    EXPECT_EQ (state.sceneStartBeat, 48.0);
    EXPECT_EQ (state.nextBoundaryBeat, 96.0);
}

TEST (Sequencer, MissingPatternsPlayNothing)
{
    // Song mode: a clip whose pattern is gone leaves the track sounding as it
    // was; only leaving the clips releases the note.
    auto song = songWithOneClip (8, 1, 2.0);
    auto orphan = song.clips[0];
    orphan.id = 301;
    orphan.patternId = 999;
    // The orphan covers beats 2 to 4, directly after the clip that plays, so there is no gap in
    // which the note could be released.
    orphan.startBeat = 2.0;
    song.clips.push_back (orphan);

    SequencerState state;
    double position = 0.0;
    const auto events = runSong (state, song, position, 6 * 24000);
    std::vector<juce::String> seen;
    for (const auto& t : events)
        if (t.event.kind == SequencerEvent::NoteOn || t.event.kind == SequencerEvent::NoteOff)
            seen.push_back ("k" + juce::String (t.event.kind) + "@" + juce::String ((t.sample + 16) / 24000));
    // There is no k1 at beat 2: the note from beat 1 rings through the orphan until beat 4, where
    // no clip holds the track.
    EXPECT_EQ (joined (seen), "k0@0 | k1@1 | k0@1 | k1@4"); // beats 0 and 1 play; the release waits for beat 4
    EXPECT_EQ (state.tracks[0].sourceId, -1);

    // Live mode: a launched pattern that disappears stops its track.
    auto live = liveSong ({ 4 });
    SequencerState slots;
    ASSERT_TRUE (slots.launchCell (live, 0, 0, 0.0, false));
    position = 0.0;
    runSteps (slots, live, position, 512, true);
    // Takes the pattern away between two blocks while its note is sounding, as an edit during
    // playback would.
    live.patterns.clear();
    const auto after = runSteps (slots, live, position, 512, true);
    // Exactly one event: the release comes in the first step of the next block, and no stop-track
    // event follows as it does after stopSlot.
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].event.kind, SequencerEvent::NoteOff);
    EXPECT_EQ (after[0].event.note, 60);
    EXPECT_EQ (after[0].sample, 0);
    EXPECT_FALSE (slots.anySlotPlaying());
    EXPECT_EQ (slots.tracks[0].sourceId, -1);
}
