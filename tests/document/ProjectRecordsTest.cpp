/*
 * Pins down how the project's records behave in memory: default values, limits, clamping, index
 * shifting and deep copying, along with the text form of effect cells and tracker defaults loaded
 * from XML. The tests build their records locally and inspect public fields after calling a
 * method, so a changed default or limit shows up here directly. The exception is the shared
 * tracker defaults object, which addPattern consults when a dimension is passed as -1; the test
 * that changes it has to put the old values back. Where file content matters, the fixture writes
 * it before the loader runs.
 */
#include "document/Project.h"
#include "document/TrackerDefaults.h"
#include "support/TestSupport.h"

using namespace velmora;

TEST (ProjectRecords, NewProjectIsEmptyWithSixteenFreeGlobalSlotsAndAFreshUuid)
{
    Project a, b;
    EXPECT_TRUE (a.instruments.empty() && a.tracks.empty() && a.patterns.empty());
    EXPECT_TRUE (a.clips.empty() && a.liveSceneNames.empty() && a.liveSceneSlots.empty());
    ASSERT_EQ (a.globalFx.size(), 16u);
    for (const auto& slot : a.globalFx)
        EXPECT_TRUE (slot.isEmpty());
    EXPECT_EQ (a.nextIdCounter, 100);
    EXPECT_EQ (a.bpm, 128.0);
    EXPECT_EQ (a.masterGainDb, -1.5f);

    // The UUID is stored as 32 lower-case hex digits without dashes. In that form index 12 holds
    // the version digit, and 4 marks a randomly generated UUID.
    ASSERT_EQ (a.projectUuid.length(), 32);
    EXPECT_TRUE (a.projectUuid.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (a.projectUuid[12], '4');
    EXPECT_NE (a.projectUuid, b.projectUuid);

    // takeNextId hands out the current counter and then advances it, so the first id equals the
    // initial value 100.
    EXPECT_EQ (a.takeNextId(), 100);
    EXPECT_EQ (a.takeNextId(), 101);
}

TEST (ProjectRecords, InstrumentPoolStopsAtItsLimit)
{
    Project p;
    // With 255 entries one place is left: the next add returns its index, 255, and the one after
    // that is refused with -1 while the size stays at 256.
    p.instruments.resize (255);
    EXPECT_EQ (p.addInstrument (Instrument {}), 255);
    EXPECT_EQ (p.addInstrument (Instrument {}), -1);
    EXPECT_EQ (p.instruments.size(), 256u);
}

TEST (ProjectRecords, EnsureLiveScenesNamesAndSizesWithoutRemoving)
{
    Project p;
    p.tracks.resize (3);
    p.ensureLiveScenes (8);
    ASSERT_EQ (p.liveSceneNames.size(), 8u);
    EXPECT_EQ (p.liveSceneNames[0], "Scene 1");
    EXPECT_EQ (p.liveSceneNames[7], "Scene 8");
    for (const auto& row : p.liveSceneSlots)
        EXPECT_EQ (row, (std::vector<int> { -1, -1, -1 }));

    const auto before = p;
    // Asking for fewer scenes than exist must leave the entire project equal to its snapshot,
    // since the call only grows the scene list.
    p.ensureLiveScenes (4);
    EXPECT_EQ (p, before);

    Project named;
    named.liveSceneNames = { "Intro", "Build" };
    named.liveSceneSlots = { { 5, 6, 7 } }; // longer than the track count, one row short
    named.ensureLiveScenes (2);
    EXPECT_EQ (named.liveSceneNames, (std::vector<juce::String> { "Intro", "Build" }));
    // There are no tracks here, so the three stored cells are cut to none, and the missing second
    // row is added just as empty. The names are kept because both already exist.
    EXPECT_EQ (named.liveSceneSlots, (std::vector<std::vector<int>> { {}, {} }));
}

TEST (ProjectRecords, InsertTrackSlotShiftsClipsAndScenes)
{
    Project p;
    for (int t : { 0, 1, 2 })
    {
        Clip c;
        c.trackIndex = t;
        p.clips.push_back (c);
        AudioClip a;
        a.trackIndex = t;
        p.audioClips.push_back (a);
    }
    // The second row is shorter than the insert position. It has to be filled with -1 for track 0
    // before the new cell goes in at index 1, which gives two cells.
    p.liveSceneSlots = { { 5, 7 }, {} };
    p.insertTrackSlot (1);

    // Clips before the inserted position keep their index; those at or after it move up by one, so
    // 0, 1, 2 become 0, 2, 3.
    EXPECT_EQ ((std::vector<int> { p.clips[0].trackIndex, p.clips[1].trackIndex, p.clips[2].trackIndex }),
               (std::vector<int> { 0, 2, 3 }));
    EXPECT_EQ (p.audioClips[1].trackIndex, 2);
    EXPECT_EQ (p.liveSceneSlots[0], (std::vector<int> { 5, -1, 7 }));
    EXPECT_EQ (p.liveSceneSlots[1], (std::vector<int> { -1, -1 }));
}

TEST (ProjectRecords, SetSendLevelIgnoresBadSlotsClampsAndKeepsOrder)
{
    Track t;
    t.setSendLevel (9, 0.25f);
    // Valid send slots run from 0 to 15, so 16 and -1 add nothing and only slot 9 remains.
    t.setSendLevel (16, 0.5f);
    t.setSendLevel (-1, 0.5f);
    ASSERT_EQ (t.sends.size(), 1u);

    // Slot 3 is set after slot 9 but lands before it, because sends stay sorted by slot. The level
    // 1.7 is clamped to 1.0.
    t.setSendLevel (3, 1.7f);
    ASSERT_EQ (t.sends.size(), 2u);
    EXPECT_EQ (t.sends[0], (TrackSend { 3, 1.0f, false }));
    EXPECT_EQ (t.sends[1].slot, 9);

    t.sends[1].bypassed = true;
    // Changing the level of an existing send keeps its bypass flag, and a level clamped to 0 does
    // not remove the send.
    t.setSendLevel (9, -2.0f);
    EXPECT_EQ (t.sends[1], (TrackSend { 9, 0.0f, true }));
}

TEST (ProjectRecords, CopiesAreIndependent)
{
    Project p;
    p.addPattern ("P", 8, 8, 2, 0);
    Instrument inst;
    inst.samplerPads.emplace_back();
    p.addInstrument (inst);
    p.tracks.emplace_back();
    p.tracks[0].setSendLevel (0, 0.5f);

    // The edits below reach into nested vectors of the copy. If any of these were shared instead
    // of copied, the original would lose its empty note -1, root note 60 or send level 0.5.
    Project copy = p;
    copy.patterns[0].rows[3].notes[1].note = 60;
    copy.instruments[0].samplerPads[0].rootNote = 40;
    copy.tracks[0].setSendLevel (0, 0.9f);

    EXPECT_EQ (p.patterns[0].rows[3].notes[1].note, -1);
    EXPECT_EQ (p.instruments[0].samplerPads[0].rootNote, 60);
    EXPECT_EQ (p.tracks[0].sends[0].level, 0.5f);
}

TEST (ProjectRecords, ForEachFilePathVisitsInFixedOrder)
{
    Project p;
    Instrument inst;
    inst.sampleFilePath = "a";
    inst.sf2FilePath = "b";
    SamplerPad pad;
    pad.sampleFilePath = "c";
    pad.layers.push_back ({ "l", "d" });
    inst.samplerPads.push_back (pad);
    p.instruments.push_back (inst);
    AudioClip clip;
    clip.filePath = "e";
    p.audioClips.push_back (clip);
    p.patterns.emplace_back().freezeFile = "f";

    juce::String seen;
    // The callback receives a reference to the stored path. Appending each one records the
    // visiting order: instrument sample, soundfont, pad, pad layer, audio clip, pattern freeze
    // file. The upper-case write then proves that changes reach the project, even in the deepest
    // record.
    p.forEachFilePath ([&] (juce::String& path) { seen << path; path = path.toUpperCase(); });
    EXPECT_EQ (seen, "abcdef");
    EXPECT_EQ (p.instruments[0].samplerPads[0].layers[0].sampleFilePath, "D");
}

TEST (PatternRecords, ReshapeClampsEveryDimension)
{
    struct Case { int b, s, n, e, beats, steps, notes, fx; };
    // The first case lies at or below the lower limits and the second above the upper ones. Rows
    // are beats times steps, so the results range from 1 row to 64 * 16 = 1024.
    for (const auto& c : { Case { 0, 0, 0, -3, 1, 1, 1, 0 }, Case { 100, 32, 40, 9, 64, 16, 32, 8 } })
    {
        Pattern p;
        p.reshape (c.b, c.s, c.n, c.e);
        EXPECT_EQ (p.beats, c.beats);
        EXPECT_EQ (p.stepsPerBeat, c.steps);
        EXPECT_EQ (p.noteColumns, c.notes);
        EXPECT_EQ (p.effectColumns, c.fx);
        ASSERT_EQ (p.rowCount(), c.beats * c.steps);
        EXPECT_EQ ((int) p.fxDefs.size(), c.fx);
        for (const auto& row : p.rows)
        {
            ASSERT_EQ ((int) row.notes.size(), c.notes);
            ASSERT_EQ ((int) row.fx.size(), c.fx);
        }
    }
}

TEST (PatternRecords, ReshapeKeepsContentByIndex)
{
    Pattern p;
    p.rows[40].notes[0].note = 60;
    // Content stays at its row index and is not moved to keep its beat: row 40 remains row 40
    // although there are now 16 steps per beat, and the added rows are empty.
    p.reshape (8, 16, 2, 0);
    EXPECT_EQ (p.rows[40].notes[0].note, 60);
    EXPECT_EQ (p.rowCount(), 128);
    EXPECT_TRUE (p.rows[100].notes[0].isEmpty());
    // Shrinking to 32 rows discards row 40 for good, so growing back to 64 rows must not bring its
    // note back.
    p.reshape (4, 8, 2, 0);
    EXPECT_EQ (p.rowCount(), 32);
    p.reshape (8, 8, 2, 0);
    EXPECT_TRUE (p.rows[40].notes[0].isEmpty());

    Pattern q;
    q.reshape (8, 8, 4, 1);
    q.fxDefs[0].noteColumn = 3;
    // Note column 3 no longer exists once only two are left, so the effect definition is moved to
    // the last valid column, 1.
    q.reshape (8, 8, 2, 1);
    EXPECT_EQ (q.fxDefs[0].noteColumn, 1);
}

TEST (PatternRecords, RowAtClampsTheIndex)
{
    Pattern p;
    p.rows[0].notes[0].note = 1;
    // A default pattern has 64 rows, which makes 63 the last one and the row that index 1000 is
    // clamped to.
    p.rows[63].notes[0].note = 2;
    EXPECT_EQ (p.rowAt (-5).notes[0].note, 1);
    EXPECT_EQ (p.rowAt (1000).notes[0].note, 2);
}

TEST (PatternRecords, EmptinessOfCellsAndRows)
{
    NoteCell off;
    off.note = NoteCell::kNoteOff;
    NoteCell delayed;
    // A delay without a note still counts as content, so such a cell must not be treated as empty.
    delayed.delay = 3;
    EXPECT_TRUE (NoteCell {}.isEmpty());
    EXPECT_FALSE (off.isEmpty());
    EXPECT_FALSE (delayed.isEmpty());

    PatternRow row { { NoteCell {} }, { FxCell {} } };
    EXPECT_FALSE (row.holdsSomething());
    row.fx[0].command = 'C';
    EXPECT_TRUE (row.holdsSomething());
}

TEST (PatternRecords, FxCellText)
{
    EXPECT_EQ (fxCellToText ({ 'C', 0x40 }), "C40");
    // The value is written as two hex digits with a leading zero, which keeps the text of a filled
    // cell three characters wide.
    EXPECT_EQ (fxCellToText ({ 'C', 5 }), "C05");
    EXPECT_EQ (fxCellToText ({}), "...");

    // Surrounding spaces and letter case do not matter, and characters after the third are
    // ignored.
    for (const char* text : { " c40 ", "c40", "C40XYZ" })
        EXPECT_EQ (fxCellFromText (text), (FxCell { 'C', 0x40 })) << text;
    for (const char* text : { "C4", "...", "", "  " })
        EXPECT_EQ (fxCellFromText (text), FxCell {}) << text;
    // Z is not a hex digit, yet the text is not rejected: the two value characters read as 4.
    EXPECT_EQ (fxCellFromText ("CZ4"), (FxCell { 'C', 4 }));
}

TEST (InstrumentRecords, DefaultsAndSanitise)
{
    Instrument i;
    EXPECT_EQ (i.name, "Instrument");
    EXPECT_EQ (i.kind, InstrumentKind::Synth);
    EXPECT_EQ (i.sampleSlot, -1);
    EXPECT_EQ (i.samplerPadLayout, 1);
    EXPECT_EQ (i.samplerBaseNote, 36);
    EXPECT_EQ (i.sf2Modifiers.maxPolyphony, 32);
    EXPECT_EQ (i.sf2Modifiers.envSustain, 0.85f);

    SamplerPad pad;
    EXPECT_EQ (pad.mainVelLo, 1);
    EXPECT_EQ (pad.mainVelHi, 127);
    EXPECT_TRUE (pad.velZones.empty() && pad.layers.empty());

    arpgate::Settings s;
    s.rate = 9;
    s.mode = -1;
    s.octaves = 0;
    s.length = 0.05f;
    s.gateSteps = 40;
    s.gate[0] = 1.5f;
    s.gate[1] = -0.2f;
    // NaN compares false against both bounds, so a plain clamp would let it through. sanitise has
    // to turn it into a full gate of 1.0.
    s.gate[2] = std::nanf ("");
    s.sanitise();
    EXPECT_EQ (s.rate, 5);
    EXPECT_EQ (s.mode, 0);
    EXPECT_EQ (s.octaves, 1);
    EXPECT_FLOAT_EQ (s.length, 0.1f);
    EXPECT_EQ (s.gateSteps, 16);
    EXPECT_EQ (s.gate[0], 1.0f);
    EXPECT_EQ (s.gate[1], 0.0f);
    EXPECT_EQ (s.gate[2], 1.0f);
}

class TrackerDefaultsTest : public test::TempHomeTest
{
protected:
    // A failed ASSERT returns from this helper only, so the calling test carries on and its own
    // checks have to catch the rest.
    void writeFile (const juce::String& xml)
    {
        const auto file = trackerDefaultsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (xml));
    }
};

TEST_F (TrackerDefaultsTest, MissingOrBrokenFileGivesFactoryValues)
{
    for (const char* content : { "", "<TrackerDefaults beats=" })
    {
        // The entry without characters writes nothing and so covers the missing file. It has to
        // come first, before the broken entry puts a file in place.
        if (*content != 0)
            writeFile (content);
        const auto d = loadTrackerDefaults();
        EXPECT_EQ (d.beats, 8);
        EXPECT_EQ (d.lpb, 8);
        EXPECT_EQ (d.noteCols, 4);
        EXPECT_EQ (d.fxCols, 0);
        EXPECT_EQ (d.octave, 4);
        EXPECT_EQ (d.step, 1);
    }
}

TEST_F (TrackerDefaultsTest, AttributesAreClampedWhateverTheRootTag)
{
    // octave is left out and keeps its factory value 4, while the attributes present are clamped
    // to their ranges. The root tag name is not checked.
    writeFile (R"(<Other beats="200" lpb="0" noteCols="40" fxCols="3" step="-3"/>)");
    const auto d = loadTrackerDefaults();
    EXPECT_EQ (d.beats, 64);
    EXPECT_EQ (d.lpb, 1);
    EXPECT_EQ (d.noteCols, 32);
    EXPECT_EQ (d.fxCols, 3);
    EXPECT_EQ (d.octave, 4);
    EXPECT_EQ (d.step, 0);

    writeFile (R"(<TrackerDefaults beats="abc" octave="9"/>)");
    // Text that is not a number reads as 0 and is then clamped to 1; it does not fall back to the
    // factory value 8.
    EXPECT_EQ (loadTrackerDefaults().beats, 1);
    EXPECT_EQ (loadTrackerDefaults().octave, 7);
}

TEST_F (TrackerDefaultsTest, NumbersBeyondTheIntegerRangeClampToTheNearerEnd)
{
    // Wrapping would turn these into small or negative values at the other end.
    writeFile (R"(<TrackerDefaults beats="3000000000" lpb="4294967297" noteCols="-3000000000" octave="99999999999999999999" step="4294967296"/>)");
    const auto d = loadTrackerDefaults();
    EXPECT_EQ (d.beats, 64);
    // lpb is 2^32 + 1, which would wrap to 1 but must clamp to 16. Likewise step, 2^32, would wrap
    // to 0 but must end at 8.
    EXPECT_EQ (d.lpb, 16);
    EXPECT_EQ (d.noteCols, 1);
    EXPECT_EQ (d.octave, 7);
    EXPECT_EQ (d.step, 8);
}

TEST (ProjectRecords, AddPatternTakesTheTrackerDefaults)
{
    Project p;
    // Three patterns are already present, so the next one gets color index 3, taken from the
    // pattern count.
    for (int i = 0; i < 3; ++i)
        p.addPattern ("x", 8, 8, 2, 0);
    const int expectedId = p.nextIdCounter;

    auto& defaults = getTrackerDefaults();
    // The defaults are shared by the whole process. They are saved and reset to factory values so
    // that the result does not depend on a file or an earlier test.
    const auto saved = defaults;
    defaults = TrackerDefaults {};
    auto* made = p.addPattern ("New", -1, -1, -1, -1);
    EXPECT_EQ (made->beats, 8);
    EXPECT_EQ (made->stepsPerBeat, 8);
    EXPECT_EQ (made->noteColumns, 4);
    EXPECT_EQ (made->effectColumns, 0);
    EXPECT_EQ (made->colorIndex, 3);
    EXPECT_EQ (made->id, expectedId);

    defaults.beats = 4;
    defaults.fxCols = 5;
    made = p.addPattern ("Short", -1, -1, -1, -1);
    EXPECT_EQ (made->beats, 4);
    // Passing -1 for the effect columns gives 0 even though fxCols is now 5, unlike beats, which
    // follows the changed default.
    EXPECT_EQ (made->effectColumns, 0);
    // Only EXPECT checks stand between the save and this restore. An ASSERT would return early on
    // failure and leave the changed defaults to later tests.
    defaults = saved;
}
