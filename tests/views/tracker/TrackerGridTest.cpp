// The tracker's plain rules: layout, keys, digits, captured arpeggio steps,
// recorded rows and the two XML files it keeps.
#include "document/Pattern.h"
#include "document/TrackerDefaults.h"
#include "support/TestSupport.h"
#include "views/tracker/TrackerGrid.h"
#include "views/tracker/TrackerMidiRecord.h"

using namespace velmora;
using namespace velmora::ui::tracker;

namespace
{
// The effect columns are added in the reverse of their owners' order, the send of note column 1
// before the FX of note column 0, so a layout that merely kept the adding order would fail. Hook
// gets 4 beats of 4 rows, 16 rows, and Short 2 beats of 4, 8 rows. The pointer a is finished with
// before the second addPattern, so nothing here relies on it outliving a growing pattern list.
Project songWithPatterns()
{
    Project song;
    song.tracks.resize (2);
    song.tracks[0].name = "Lead";
    song.tracks[1].name = "Bass";
    auto* a = song.addPattern ("Hook", 4, 4, 2, 0);
    a->addFxColumn (1, true);
    a->addFxColumn (0, false);
    song.addPattern ("Short", 2, 4, 1, 0);
    return song;
}
} // namespace

// Hook alone gives four columns: note 0, its FX column, note 1, its send column. Each entry is a
// clip id (-1 for none), a pattern id, a track index and a colour index. The last argument turns
// headers on, and with it off they stay empty.
TEST (TrackerGrid, LayoutGroupsEffectColumnsAfterTheirNoteColumn)
{
    const auto song = songWithPatterns();
    const auto& hook = song.patterns[0];
    const auto single = buildColumnLayout (song, { { -1, hook.id, 0, 0 } }, false);
    ASSERT_EQ (single.size(), 4u);
    EXPECT_TRUE (single[0].isNote);
    EXPECT_FALSE (single[1].isNote);
    EXPECT_FALSE (single[1].isSend) << "the FX column of note column 0 follows it";
    EXPECT_TRUE (single[2].isNote);
    EXPECT_TRUE (single[3].isSend);
    EXPECT_EQ (single[3].ownerNoteColumn, 1);
    EXPECT_TRUE (single[0].header.isEmpty());

    // Hook's four columns take places 0 to 3, so Short's only note column is number 4. Headers are
    // checked on the note columns: the first one of Hook names the track as well, the second only
    // the pattern and its number.
    const auto both = buildColumnLayout (song, { { -1, hook.id, 0, 3 }, { -1, song.patterns[1].id, 1, 5 } }, true);
    ASSERT_EQ (both.size(), 5u);
    EXPECT_EQ (both[0].header, "Lead: Hook  1");
    EXPECT_EQ (both[2].header, "Hook  2");
    EXPECT_EQ (both[4].header, "Bass: Short") << "one note column carries no number";
    EXPECT_TRUE (both[4].firstOfGroup);
    EXPECT_EQ (both[4].rows, 8);
    EXPECT_EQ (both[4].colourIndex, 5);
}

// Sorting has to come before the repeats are dropped. By track and start the order is clip 3
// (track 0, beat 0), clip 2 (track 0, beat 4), clip 1 (track 1, beat 8). Clips 3 and 1 share Hook,
// so clip 3 stays and clip 1 goes, although clip 1 was asked for first. Clip 4 points at pattern
// 999, which the song does not have, and no clip has id 77; both are passed over without an entry.
TEST (TrackerGrid, ClipEntriesSortByTrackThenStartAndDropRepeatedPatterns)
{
    auto song = songWithPatterns();
    const auto hook = song.patterns[0].id, shortId = song.patterns[1].id;
    song.clips = { { 1, 1, hook, 8.0, 4.0, {} }, { 2, 0, shortId, 4.0, 2.0, {} }, { 3, 0, hook, 0.0, 4.0, {} },
                   { 4, 0, 999, 0.0, 4.0, {} } };
    const auto entries = entriesForClips (song, { 1, 2, 3, 4, 77 });
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].clipId, 3);
    EXPECT_EQ (entries[1].clipId, 2);
}

// The pixel sums rest on a 44 px strip left of the columns, 148 px for a note column and 54 px for
// an effect column. Column 1 thus covers x = 192 to 245 and column 2 starts at 246. The second
// argument is the first visible column: scrolled on by one, x = 54 falls in column 1, because the
// columns start at 44 again.
TEST (TrackerGrid, HitTestsAndScrollingKeepTheCursorColumnInSight)
{
    const auto song = songWithPatterns();
    const auto layout = buildColumnLayout (song, { { -1, song.patterns[0].id, 0, 0 } }, false);
    int offset = -1;
    EXPECT_EQ (columnAtX (layout, 0, 43, offset), -1);
    EXPECT_EQ (columnAtX (layout, 0, 44, offset), 0);
    EXPECT_EQ (offset, 0);
    EXPECT_EQ (columnAtX (layout, 0, 44 + 148 + 53, offset), 1);
    EXPECT_EQ (columnAtX (layout, 0, 44 + 148 + 54, offset), 2);
    EXPECT_EQ (columnAtX (layout, 1, 44 + 10, offset), 1);

    // The note text takes the first 38 px of the cell, then a new field starts every 26 px: 38,
    // 64, 90 and 116. Offsets 37 and 38 pin the edge between the note and the instrument.
    const std::pair<int, int> fields[] = { { 0, fieldNote }, { 37, fieldNote }, { 38, fieldInstrumentHigh },
                                           { 64, fieldVolumeHigh }, { 90, fieldPanHigh }, { 116, fieldDelayHigh } };
    for (const auto& [at, field] : fields)
        EXPECT_EQ (noteFieldAtOffset (at), field) << at;

    // The arguments are the layout, the present first column, the cursor's column and the view's
    // width. All four columns need 44 + 148 + 54 + 148 + 54 = 448 px, so 1000 px needs no
    // scrolling. At 299 px only 255 px remain beside the strip, one too few for columns 1 to 3,
    // and the view moves on to column 2. A cursor left of the view pulls the first column back to
    // itself.
    EXPECT_EQ (firstVisibleFor (layout, 0, 3, 1000), 0);
    EXPECT_EQ (firstVisibleFor (layout, 0, 3, 300), 1) << "54 + 148 + 54 px fill the 256 px exactly";
    EXPECT_EQ (firstVisibleFor (layout, 0, 3, 299), 2);
    EXPECT_EQ (firstVisibleFor (layout, 3, 1, 300), 1);
    EXPECT_EQ (firstVisibleFor (layout, 0, 2, 10), 2) << "at least one note column's width counts as room";
}

// The track index counts from 0, so index 2 reads TRK3. The heading has no positive item id and is
// left out of the enabled check, yet it still counts among the texts.
TEST (TrackerGrid, TheAddColumnMenuGreysOutWhenThePatternIsFull)
{
    for (const bool full : { false, true })
    {
        const auto menu = buildAddColumnMenu (2, full);
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            texts.add (it.getItem().text);
            if (it.getItem().itemID > 0)
            {
                EXPECT_EQ (it.getItem().isEnabled, ! full) << it.getItem().text;
            }
        }
        EXPECT_EQ (texts, (juce::StringArray { "Add column to TRK3", "FX column  (effect commands)",
                                               "Send column  (XYY: X = Global FX 0-F, YY = amount)" }));
    }
}

TEST (TrackerGrid, PianoKeysAndFieldMoves)
{
    const juce::String keys = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI";
    for (int i = 0; i < keys.length(); ++i)
        EXPECT_EQ (pianoSemitone (keys[i]), i);
    EXPECT_EQ (pianoSemitone ('A'), -1);
    EXPECT_EQ (pianoSemitone ('1'), -1) << "1 is a note-off key";
    EXPECT_TRUE (isNoteOffKey ('1') && isNoteOffKey ('=') && isNoteOffKey ('`'));

    // The note is (octave + 1) * 12 plus the semitone, held to 0..127. Semitone 24 in octave 9
    // would be 144 and gives 127; semitone 0 in octave -3 would be -24 and gives 0.
    EXPECT_EQ (noteForKey (0, 4), 60);
    EXPECT_EQ (noteForKey (24, 7), 120);
    EXPECT_EQ (noteForKey (24, 9), 127);
    EXPECT_EQ (noteForKey (0, -3), 0);

    // Field 0 is the note, and the fields after it are pairs of a high and a low digit. A move
    // lands on the high digit of the neighbouring pair from either digit, so both 3 and 4 go right
    // to 5 and left to 1. A result of -1 means the move leaves the cell.
    const int right[] = { 1, 3, 3, 5, 5, 7, 7, -1, -1 };
    const int left[] = { -1, 0, 0, 1, 1, 3, 3, 5, 5 };
    for (int f = 0; f <= 8; ++f)
    {
        EXPECT_EQ (noteFieldRight (f), right[f]) << f;
        EXPECT_EQ (noteFieldLeft (f), left[f]) << f;
    }
}

// Digits go in high first, then low, and the low field is the high field's number plus one. Volume
// 9 then F spells 0x9F, 159, and ends at 127, while a delay may reach 255. An instrument is held
// to the last one there is: 0x0F with 10 instruments gives 9, and with no instruments the result
// is 0, not -1.
TEST (TrackerGrid, HexDigitsKeepTheOtherNibbleAndClamp)
{
    struct Case
    {
        int field, first, second, instruments, expected;
    };
    const Case cases[] = {
        { fieldVolumeHigh, 4, 2, 1, 0x42 },
        { fieldVolumeHigh, 9, 0xF, 1, 127 },
        { fieldPanHigh, 0, 7, 1, 7 },
        { fieldDelayHigh, 0xF, 0xF, 1, 255 },
        { fieldInstrumentHigh, 0, 3, 10, 3 },
        { fieldInstrumentHigh, 0, 0xF, 10, 9 },
        { fieldInstrumentHigh, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        Pattern p;
        EXPECT_GE (enterHexDigit (p, 3, 1, c.field, c.first, c.instruments), 0);
        EXPECT_EQ (enterHexDigit (p, 3, 1, c.field + 1, c.second, c.instruments), c.expected) << c.field;
        EXPECT_EQ (p.rows[3].notes[1].note, -1) << "digits never touch the note";
    }

    // Typing 5 over the high digit of 0x1A keeps the A, and 3 over the low digit then keeps the 5.
    // The return value is the new field value, or -1 when the row or column lies outside the
    // pattern.
    Pattern p;
    p.rows[0].notes[0].volume = 0x1A;
    EXPECT_EQ (enterHexDigit (p, 0, 0, fieldVolumeHigh, 5, 1), 0x5A);
    EXPECT_EQ (enterHexDigit (p, 0, 0, fieldVolumeLow, 3, 1), 0x53);
    EXPECT_EQ (enterHexDigit (p, 99, 0, fieldVolumeLow, 3, 1), -1);
    EXPECT_EQ (enterHexDigit (p, 0, 5, fieldVolumeLow, 3, 1), -1);
}

// Writing to column 5 of a two-column pattern widens it to six, just enough to hold the note. A
// cell with no volume gets 110. Sixteen columns is the limit, so index 16 is refused, as is row 16
// of the 16 rows, and a refused write must leave the width alone.
TEST (TrackerGrid, NotesWidenThePatternBelowSixteenColumns)
{
    Pattern p;
    p.reshape (4, 4, 2, 0);
    p.rows[1].notes[0].volume = 40;
    EXPECT_TRUE (writeNote (p, 1, 0, 62, 3));
    EXPECT_EQ (p.rows[1].notes[0], (NoteCell { 62, 3, 40, -1, 0 })) << "a set volume stays";
    EXPECT_TRUE (writeNote (p, 2, 5, 64, 1));
    EXPECT_EQ (p.noteColumns, 6);
    EXPECT_EQ (p.rows[2].notes[5].volume, 110);
    EXPECT_FALSE (writeNote (p, 2, 16, 64, 1));
    EXPECT_FALSE (writeNote (p, 16, 0, 64, 1));
    EXPECT_EQ (p.noteColumns, 6);
}

TEST (TrackerGrid, ArpStepsWriteNotesCutsAndNoteOffs)
{
    const auto step = [] (std::vector<std::pair<int, int>> notes, float gate) {
        ArpStepNotes s;
        // Both sounds and count have to be taken from notes before it is moved into the step;
        // after the move its contents can't be relied on.
        s.sounds = ! notes.empty();
        s.count = (int) notes.size();
        s.notes = std::move (notes);
        s.gateLength = gate;
        return s;
    };

    Pattern p;
    p.reshape (4, 4, 1, 0);
    ASSERT_TRUE (p.writeArpStep (0, 0, 2, step ({ { 60, 110 }, { 64, 90 } }, 1.0f), 1));
    EXPECT_EQ (p.noteColumns, 2) << "widened for the second note";
    EXPECT_EQ (p.rows[0].notes[1], (NoteCell { 64, 2, 90, -1, 0 }));
    EXPECT_EQ (p.effectColumns, 0) << "an open gate needs no cut";

    // The arguments are row, column, instrument, step and the step's length in rows. Half of a
    // single row leaves no later row for a note-off, so the gate closes through a cut effect on
    // the note's own row.
    ASSERT_TRUE (p.writeArpStep (1, 0, 2, step ({ { 62, 100 } }, 0.5f), 1));
    ASSERT_EQ (p.effectColumns, 1) << "a cut inside a one-row step adds an effect column";
    EXPECT_EQ (fxCellToText (p.rows[1].fx[0]), "EC3");

    // A four-row step whose gate closes after two rows: note-off at row 2 +
    // 2, and the stale note-off inside the step is cleared.
    p.rows[5].notes[0].note = NoteCell::kNoteOff;
    ASSERT_TRUE (p.writeArpStep (4, 0, 2, step ({ { 65, 100 } }, 0.5f), 4));
    EXPECT_EQ (p.rows[5].notes[0].note, -1);
    EXPECT_EQ (p.rows[6].notes[0].note, NoteCell::kNoteOff);
    EXPECT_TRUE (p.rows[4].fx[0].isEmpty());

    p.rows[8].fx[0] = { 'E', 0xC2 };
    ASSERT_TRUE (p.writeArpStep (8, 0, 2, step ({ { 65, 100 } }, 1.0f), 2));
    EXPECT_TRUE (p.rows[8].fx[0].isEmpty()) << "an old cut goes when the step no longer cuts";

    ASSERT_TRUE (p.writeArpStep (10, 0, 2, step ({}, 1.0f), 1));
    EXPECT_EQ (p.rows[10].notes[0].note, NoteCell::kNoteOff) << "a silent step ends the note";

    // The whole pattern is compared, not just the return value: bounds must be checked before
    // anything is widened, cleared or written.
    const auto before = p;
    EXPECT_FALSE (p.writeArpStep (16, 0, 2, step ({ { 60, 100 } }, 1.0f), 1));
    EXPECT_FALSE (p.writeArpStep (-1, 0, 2, step ({ { 60, 100 } }, 1.0f), 1));
    EXPECT_FALSE (p.writeArpStep (0, 32, 2, step ({ { 60, 100 } }, 1.0f), 1));
    EXPECT_EQ (p, before);
}

// The position in beats is wrapped into the 4-beat pattern and multiplied by 4 rows a beat.
// Quantised, 1.13 is row 4.52 and goes to 5, and 3.95 is 15.8, which rounds to 16 and has to wrap
// a second time to 0. Unquantised, the row is rounded down and the rest becomes 256ths of a row:
// 1.125 is row 4.5, so row 4 with delay 128. Position -0.25 counts from the end, as 3.75, row 15.
TEST (TrackerGrid, LiveRowsQuantiseOrKeepTheirDelay)
{
    struct Case
    {
        double position;
        bool quantise;
        int row, delay;
    };
    const Case cases[] = {
        { 0.0, true, 0, 0 },       { 1.13, true, 5, 0 },       { 3.95, true, 0, 0 },   // rounds past the end
        { 1.125, false, 4, 128 },  { 3.999, false, 15, 255 }, { -0.25, true, 15, 0 }, // wrapped
        { 4.25, true, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto at = liveRowAndDelay (c.position, 4, 4, 16, c.quantise);
        EXPECT_EQ (at.row, c.row) << c.position;
        EXPECT_EQ (at.delay, c.delay) << c.position;
    }
}

TEST (TrackerGrid, ChordsPastColumnFifteenGoOnToPolyTracks)
{
    Project song;
    song.tracks.resize (1);
    song.tracks[0].name = "Keys";
    song.ensureLiveScenes (8);
    auto* p = song.addPattern ("Riff", 4, 4, 2, 1);
    // Later checks find the pattern by its id, so they don't depend on p staying valid once
    // placeChordNote adds a pattern for the Poly track.
    const auto patternId = p->id;
    song.clips.push_back ({ song.takeNextId(), 0, patternId, 8.0, 4.0, {} });
    const RecordTarget target { song.clips[0].id, patternId, 0 };

    // Starting at column 2, chord note j belongs in column 2 + j, so notes 0 to 13 fill columns 2
    // to 15 and widen the pattern to its limit of 16.
    for (int j = 0; j < 14; ++j)
    {
        const auto place = placeChordNote (song, target, 2, j, 0);
        ASSERT_EQ (place.pattern, song.findPattern (patternId));
        EXPECT_EQ (place.column, 2 + j);
    }
    EXPECT_EQ (song.findPattern (patternId)->noteColumns, 16);

    // Note 14 would need column 16, so it starts again at column 0 of a new track. That track
    // needs a pattern, a clip at the source clip's start beat and a slot in the live scene, or the
    // song's lists would no longer match its tracks.
    const auto first = placeChordNote (song, target, 2, 14, 0);
    EXPECT_TRUE (first.tracksChanged);
    ASSERT_EQ (song.tracks.size(), 2u);
    EXPECT_EQ (song.tracks[1].name, "Keys Poly 2");
    EXPECT_EQ (first.column, 0);
    ASSERT_NE (first.pattern, nullptr);
    EXPECT_EQ (first.pattern->name, "Keys Poly 2 Pat");
    EXPECT_EQ (first.pattern->effectColumns, 1);
    ASSERT_EQ (song.clips.size(), 2u);
    EXPECT_EQ (song.clips[1].trackIndex, 1);
    EXPECT_EQ (song.clips[1].startBeat, 8.0);
    EXPECT_EQ (song.clips[1].label, "Keys Poly 2 Pat");
    EXPECT_EQ (song.liveSceneSlots[0].size(), 2u);

    const auto second = placeChordNote (song, target, 2, 15, 0);
    EXPECT_FALSE (second.tracksChanged) << "the Poly track and its pattern are reused";
    EXPECT_EQ (second.column, 1);
    EXPECT_EQ (second.pattern->noteColumns, 2);

    const auto across = placeChordNote (song, target, 2, 1, 1);
    EXPECT_EQ (across.track, 1) << "spread across tracks: one track per note";
    EXPECT_EQ (across.column, 0);

    // A palette pattern has no clip to copy: the notes stay in its columns.
    const auto palette = placeChordNote (song, { -1, patternId, 0 }, 2, 20, 0);
    EXPECT_EQ (palette.pattern, song.findPattern (patternId));
    EXPECT_EQ (palette.column, 15);
}

class TrackerFiles : public test::TempHomeTest
{
};

// The first check needs a home without a settings file. The device id holds characters that XML
// must escape, so it comes back whole only if writing and reading agree on that.
TEST_F (TrackerFiles, MidiRecordSettingsRoundTripAndClampOnRead)
{
    EXPECT_EQ (loadMidiRecordSettings().mode, 0) << "no file, the defaults";

    midirec::Settings s;
    s.mode = 2;
    s.slowdown = 4;
    s.metronome = true;
    s.deviceId = "id<&>\"";
    s.deviceName = "Keys";
    s.channel = 9;
    s.skipKind = 2;
    s.skipNumber = 64;
    s.skipChannel = 3;
    s.spread = 1;
    s.quantizeRows = false;
    ASSERT_TRUE (saveMidiRecordSettings (s));
    const auto back = loadMidiRecordSettings();
    EXPECT_EQ (back.mode, 2);
    EXPECT_EQ (back.slowdown, 4);
    EXPECT_TRUE (back.metronome);
    EXPECT_EQ (back.deviceId, s.deviceId);
    EXPECT_EQ (back.channel, 9);
    EXPECT_EQ (back.skipKind, 2);
    EXPECT_EQ (back.skipNumber, 64);
    EXPECT_EQ (back.skipChannel, 3);
    EXPECT_EQ (back.spread, 1);
    EXPECT_FALSE (back.quantizeRows);

    // Most values go to the nearest limit, but a slowdown of 3 falls back to 1. The number
    // 3000000000 doesn't fit a 32-bit int; wrapped it would be negative and clamp to 0, so 127
    // shows that it is limited before it is narrowed. The missing quantizeRows reads as true.
    ASSERT_TRUE (midiRecordFile().replaceWithText (
        R"(<MidiRecord mode="7" slowdown="3" channel="99" skipKind="-2" skipNumber="3000000000" skipChannel="17" spread="5"/>)"));
    const auto clamped = loadMidiRecordSettings();
    EXPECT_EQ (clamped.mode, 2);
    EXPECT_EQ (clamped.slowdown, 1);
    EXPECT_EQ (clamped.channel, 16);
    EXPECT_EQ (clamped.skipKind, 0);
    EXPECT_EQ (clamped.skipNumber, 127);
    EXPECT_EQ (clamped.skipChannel, 16);
    EXPECT_EQ (clamped.spread, 2);
    EXPECT_TRUE (clamped.quantizeRows);
}

// Menu ids carry their value: 2 is mode 1, 12 is slowdown 2, 101 is the first listed device and
// 216 is channel 200 + 16. Id 102 would be a second device, which the list lacks, so it changes
// nothing.
TEST_F (TrackerFiles, MidiMenuChoicesChangeTheSettings)
{
    midirec::Settings s;
    const MidiDeviceList devices { { "Keystation", "hw:1" } };
    EXPECT_EQ (applyMidiRecordMenuChoice (s, 2, devices), MidiMenuResult::changed);
    EXPECT_EQ (s.mode, 1);
    applyMidiRecordMenuChoice (s, 12, devices);
    EXPECT_EQ (midiButtonText (s, false), "MIDI: Live /2");
    applyMidiRecordMenuChoice (s, 101, devices);
    EXPECT_EQ (s.deviceId, "hw:1");
    EXPECT_EQ (s.deviceName, "Keystation");
    applyMidiRecordMenuChoice (s, 216, devices);
    EXPECT_EQ (s.channel, 16);
    applyMidiRecordMenuChoice (s, 41, devices);
    EXPECT_EQ (s.spread, 1);
    EXPECT_EQ (applyMidiRecordMenuChoice (s, 51, devices), MidiMenuResult::nothing) << "no trigger to reset";
    EXPECT_EQ (applyMidiRecordMenuChoice (s, 50, devices), MidiMenuResult::learnSkip);
    EXPECT_EQ (applyMidiRecordMenuChoice (s, 102, devices), MidiMenuResult::nothing);

    s.skipKind = 1;
    s.skipNumber = 60;
    s.skipChannel = 2;
    EXPECT_EQ (skipTriggerText (s), "Note C-4 (ch 2)");
    EXPECT_EQ (midiButtonText (s, true), "Press skip key...");
    s.mode = 2;
    EXPECT_EQ (midiButtonText (s, false), "MIDI: Step");

    // A stored device that is not plugged in shows greyed and ticked.
    s.deviceId = "gone";
    s.deviceName = "Old Keys";
    const auto menu = buildMidiRecordMenu (s, devices);
    bool found = false;
    // The true makes the iterator go into submenus as well, so the item is found wherever the menu
    // puts it.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == 99)
        {
            found = true;
            EXPECT_EQ (it.getItem().text, "Old Keys (not connected)");
            EXPECT_FALSE (it.getItem().isEnabled);
            EXPECT_TRUE (it.getItem().isTicked);
        }
    EXPECT_TRUE (found);
}
