/*
 * Checks the conversion between loops and patterns in both directions: a loop is rendered by
 * repeats or to an asked number of beats, and a pattern's cells are gathered into a user loop. The
 * loops are mostly built by hand, so an expected cell can be worked out from root, offset,
 * transpose and feel. With four steps to a beat, as melodic sets it, a note's step is also its
 * row. A drum mapping serves both ways: it turns a lane into a note number when rendering and
 * finds the lane again when a pattern is read.
 */
#include "document/LoopConversion.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Notes are given as step, column, length in steps, semitones above the root, velocity and tier.
// With the root at 48, an offset of 5 sounds as note 53 before any transposing.
LoopDefinition melodic (int beats, std::vector<LoopNote> notes, int columns = 1)
{
    LoopDefinition l;
    l.category = LoopCategory::Bass;
    l.beats = beats;
    l.stepsPerBeat = 4;
    l.root = 48;
    l.columns = columns;
    l.notes = std::move (notes);
    return l;
}

// Throws for an unknown id, as a reference cannot stand for "not found"; the test that asked then
// fails.
const LoopDefinition& factory (const juce::String& id)
{
    for (const auto& l : getFactoryLoops())
        if (l.id == id)
            return l;
    throw std::runtime_error ("no loop");
}

// Counts cells that start a note. Empty cells hold -1, and note-offs must be negative too for the
// totals in these tests to add up.
int countNotes (const Pattern& p)
{
    int n = 0;
    for (const auto& row : p.rows)
        for (const auto& c : row.notes)
            n += c.note >= 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (LoopConversion, RepeatsAreClampedToTheSixtyFourBeatCap)
{
    const auto loop = melodic (4, { { 0, 0, 1, 0, 100, 1 } });
    const struct
    {
        // Zero repeats count as one. 99 repeats of 4 beats stop at 64, and 48 beats twice would be
        // 96, so only one whole repetition is kept rather than 64 beats with a cut one.
        int loopBeats, repeats, expectedBeats;
    } cases[] = { { 4, 3, 12 }, { 4, 0, 4 }, { 4, 99, 64 }, { 48, 2, 48 } };
    for (const auto& c : cases)
    {
        auto l = loop;
        l.beats = c.loopBeats;
        LoopRenderOptions o;
        o.repeats = c.repeats;
        const auto p = loopToPattern (l, o, {}, "Name");
        EXPECT_EQ (p.beats, c.expectedBeats) << c.loopBeats << "x" << c.repeats;
        // The loop has a single note at step 0, so the number of notes equals the number of
        // repetitions, such as 64 / 4 = 16.
        EXPECT_EQ (countNotes (p), c.expectedBeats / c.loopBeats);
        EXPECT_EQ (p.name, "Name");
        EXPECT_EQ (p.effectColumns, 0);
    }
}

TEST (LoopConversion, PitchVelocityDelayAndNoteOffs)
{
    // Step 3 is odd: swing adds 30 * 170 / 100 = 51, the feel table 12.
    auto loop = melodic (4, { { 3, 0, 2, 5, 100, 1 }, { 8, 0, 8, 200, 100, 1 }, { 10, 1, 2, -100, 100, 1 }, { 12, 1, 1, 0, 50, 1 } }, 2);
    LoopRenderOptions o;
    o.transpose = 2;
    o.octave = 1;
    o.feel = 100;
    o.swing = 30;
    LoopTarget target { 7, {} };
    const auto p = loopToPattern (loop, o, target, "P");

    const auto& first = p.rows[3].notes[0];
    EXPECT_EQ (first.note, 48 + 5 + 2 + 12);
    EXPECT_EQ (first.instrument, 7);
    // Feel changes the volume as well as the delay: at this step it takes 10 from velocity 100.
    EXPECT_EQ (first.volume, 90);
    EXPECT_EQ (first.delay, 12 + 51);
    EXPECT_EQ (first.pan, -1);
    // The note starts at row 3 and lasts 2 steps, so its note-off falls on row 5.
    EXPECT_EQ (p.rows[5].notes[0].note, NoteCell::kNoteOff);
    // The sum is 48 + 200 + 14 = 262 here and 48 - 100 + 14 = -38 for the note at row 10; both are
    // brought back into 0 to 127.
    EXPECT_EQ (p.rows[8].notes[0].note, 127);           // clamped
    EXPECT_EQ (p.rows[10].notes[1].note, 0);
    EXPECT_EQ (p.rows[12].notes[1].note, 48 + 14);      // its end row held a note: no note-off
    EXPECT_EQ (p.rows[12].notes[1].volume, 56);         // 50 + feel 6
    EXPECT_EQ (p.rows[13].notes[1].note, NoteCell::kNoteOff);
}

TEST (LoopConversion, DensityDropsHigherTiers)
{
    const auto& shuffle = factory ("drums.funk-ghost");
    LoopRenderOptions o;
    o.density = 1;
    const auto sparse = loopToPattern (shuffle, o, {}, "P");
    int tierOne = 0;
    for (const auto& n : shuffle.notes)
        tierOne += n.tier == 1 ? 1 : 0;
    EXPECT_EQ (countNotes (sparse), tierOne);
    // Without notes above tier 1 in this loop, the comparison before it would hold even if density
    // did nothing.
    EXPECT_LT (tierOne, (int) shuffle.notes.size());
}

TEST (LoopConversion, DrumLanesFollowTheMapping)
{
    LoopDefinition drums;
    drums.category = LoopCategory::Drums;
    drums.columns = 1;
    drums.beats = 4;
    // Lane n is hit at step n, with the lane number in the place where melodic loops keep the
    // semitone offset.
    for (int lane = 0; lane < 16; ++lane)
        drums.notes.push_back ({ lane, 0, 1, lane, 100, 1 });

    // Element n of the result is the note that lane n was given, or -1 if the mapping has none for
    // it.
    const auto notesFor = [&] (DrumNoteMapping mapping)
    {
        std::vector<int> notes;
        const auto p = loopToPattern (drums, {}, { 0, mapping }, "D");
        for (int r = 0; r < 16; ++r)
            notes.push_back (p.rows[(size_t) r].notes[0].note);
        return notes;
    };

    // Mode 0 adds the lane to the base note: 36 + 15 = 51.
    const auto lanes = notesFor ({ 0, 36 });
    EXPECT_EQ (lanes[0], 36);
    EXPECT_EQ (lanes[15], 51);
    // Mode 1 looks notes up in the General MIDI drum layout, so lane 3 gives 42 and not 36 + 3 =
    // 39.
    const auto gm = notesFor ({ 1, 36 });
    EXPECT_EQ (gm[1], 38);
    EXPECT_EQ (gm[3], 42);
    EXPECT_EQ (gm[15], 76);
    // Mode 2 counts up from the base too. Lane 7 reaches 127, the last MIDI note, and lane 8 is
    // dropped; clamping it would put two lanes on one note.
    const auto pads = notesFor ({ 2, 120 });
    EXPECT_EQ (pads[7], 127);
    EXPECT_EQ (pads[8], -1);
    // An unknown mode yields no notes rather than falling back to another mode.
    EXPECT_EQ (notesFor ({ 5, 36 })[0], -1);
}

TEST (LoopConversion, ScaledPatternsHaveExactlyTheAskedLength)
{
    auto loop = melodic (16, {});
    // One note per beat, each a semitone higher: the count gives the length in beats, and the
    // pitch tells which beat of the loop a row came from.
    for (int beat = 0; beat < 16; ++beat)
        loop.notes.push_back ({ beat * 4, 0, 1, beat, 100, 1 });

    const auto six = loopToPatternScaled (loop, 6, {}, {}, "S");
    EXPECT_EQ (six.beats, 6);
    EXPECT_EQ (countNotes (six), 6);

    const auto twenty = loopToPatternScaled (loop, 20, {}, {}, "S");
    EXPECT_EQ (twenty.beats, 20);
    // Row 64 is beat 16, where the 16-beat loop is used up, so offset 0 is heard again. The second
    // pass is cut after 4 beats, giving 16 + 4 notes.
    EXPECT_EQ (twenty.rows[64].notes[0].note, 48); // the second repetition starts again
    EXPECT_EQ (countNotes (twenty), 20);

    const auto oneBeat = loopToPatternScaled (melodic (1, { { 0, 0, 1, 0, 100, 1 } }), 6, {}, {}, "S");
    EXPECT_EQ (oneBeat.beats, 6);
    EXPECT_EQ (countNotes (oneBeat), 6);
    EXPECT_EQ (loopToPatternScaled (loop, 500, {}, {}, "S").beats, 64);
}

TEST (LoopConversion, PatternBecomesAUserLoopAndBack)
{
    Pattern p;
    p.reshape (2, 4, 2, 0);
    p.rows[0].notes[0] = { 50, 0, 90, -1, 0 };
    // A volume of -1 means none was set and becomes velocity 100, whereas the explicit 0 in the
    // other column becomes 1, the lowest velocity.
    p.rows[3].notes[0] = { 53, 0, -1, -1, 0 };
    p.rows[5].notes[0].note = NoteCell::kNoteOff;
    p.rows[2].notes[1] = { 45, 0, 0, -1, 0 };

    LoopDefinition loop;
    ASSERT_TRUE (makeUserLoopFromPattern (p, LoopCategory::Lead, "My Lead", nullptr, loop));
    EXPECT_EQ (loop.id, "user.my-lead");
    // The lowest note used becomes the root, which turns 50 and 53 into offsets 5 and 8.
    EXPECT_EQ (loop.root, 45);
    EXPECT_EQ (loop.columns, 2);
    ASSERT_EQ (loop.notes.size(), 3u);
    // Notes are listed column by column, so row 3 of column 0 comes before row 2 of column 1. This
    // one lasts 3 steps because the next note in its column ends it.
    EXPECT_EQ (loop.notes[0], (LoopNote { 0, 0, 3, 5, 90, 1 }));
    EXPECT_EQ (loop.notes[1], (LoopNote { 3, 0, 2, 8, 100, 1 })); // runs to the note-off
    EXPECT_EQ (loop.notes[2], (LoopNote { 2, 1, 6, 0, 1, 1 }));   // runs to the pattern end

    const auto back = loopToPattern (loop, {}, { 0, {} }, "B");
    EXPECT_EQ (back.rows[0].notes[0].note, 50);
    EXPECT_EQ (back.rows[3].notes[0].note, 53);
    EXPECT_EQ (back.rows[5].notes[0].note, NoteCell::kNoteOff);

    // A pattern with nothing but a note-off has no loop to make, and the refusal must leave the
    // caller's loop as it was.
    Pattern empty;
    empty.rows[0].notes[0].note = NoteCell::kNoteOff;
    LoopDefinition untouched;
    untouched.name = "keep";
    EXPECT_FALSE (makeUserLoopFromPattern (empty, LoopCategory::Bass, "x", nullptr, untouched));
    EXPECT_EQ (untouched.name, "keep");
}

TEST (LoopConversion, DrumPatternsMapNotesBackToLanes)
{
    Pattern p;
    p.reshape (1, 4, 1, 0);
    p.rows[0].notes[0].note = 38; // snare in General MIDI
    p.rows[1].notes[0].note = 100; // no lane plays it
    DrumNoteMapping gm { 1, 36 };
    LoopDefinition loop;
    ASSERT_TRUE (makeUserLoopFromPattern (p, LoopCategory::Drums, "Beat", &gm, loop));
    // Drum loops take 36 as their root, not the lowest note found, which would be 38. The unmapped
    // note is left out without failing the rest.
    EXPECT_EQ (loop.root, 36);
    ASSERT_EQ (loop.notes.size(), 1u);
    EXPECT_EQ (loop.notes[0], (LoopNote { 0, 0, 1, 1, 100, 1 }));

    p.rows[0].notes[0].note = 100;
    EXPECT_FALSE (makeUserLoopFromPattern (p, LoopCategory::Drums, "Beat", &gm, loop));
}

TEST (LoopConversion, InstrumentsChooseTheirDrumMapping)
{
    // Returns mode and base note as a pair, so that one comparison covers both.
    const auto mapping = [] (int kind, juce::String plugin = {}, int slot = 0, int base = 36)
    {
        Instrument i;
        i.kind = kind;
        i.pluginName = plugin;
        i.sampleSlot = slot;
        i.samplerBaseNote = base;
        const auto m = getDrumNoteMapping (i);
        return std::pair { m.mode, m.baseNote };
    };
    // Among plug-ins the name decides: this one takes the lanes in order from 36, others get the
    // General MIDI layout.
    EXPECT_EQ (mapping (InstrumentKind::VST3, "Velmora Drums"), (std::pair { 0, 36 }));
    EXPECT_EQ (mapping (InstrumentKind::VST3, "Other"), (std::pair { 1, 36 }));
    // A sampler without a single sample slot (-1) plays pads from its own base note. With slot 0
    // the base note 48 is ignored and lanes count from 36.
    EXPECT_EQ (mapping (InstrumentKind::Sampler, {}, -1, 48), (std::pair { 2, 48 }));
    EXPECT_EQ (mapping (InstrumentKind::Sampler, {}, 0, 48), (std::pair { 0, 36 }));
    EXPECT_EQ (mapping (InstrumentKind::Synth), (std::pair { 0, 36 }));
    EXPECT_EQ (mapping (InstrumentKind::SoundFont), (std::pair { 1, 36 }));
    EXPECT_EQ (mapping (InstrumentKind::MidiOut), (std::pair { 1, 36 }));
    EXPECT_EQ (mapping (9), (std::pair { 0, 36 }));
}
