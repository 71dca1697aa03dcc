// MIDI recording and arpeggio capture in the tracker view: events queued as
// the engine's MIDI input queues them, keys held against an injected clock.
#include "tests/views/tracker/TrackerViewRig.h"

using namespace velmora;

namespace
{
class TrackerRecording : public test::TrackerViewRig
{
protected:
    // Kind 0 is a key going down, 1 a key let go and 2 the skip button. The tick right after
    // queueing makes the view take the event at once, so a test can look at the pattern or cursor
    // after each call. The assertion ends only this helper when it fails, not the test that called
    // it.
    void play (int kind, int note, double beat, bool playing = true, int velocity = 100)
    {
        midirec::Event event;
        event.kind = kind;
        event.note = note;
        event.velocity = velocity;
        event.channel = 1;
        event.beat = beat;
        event.playing = playing;
        ASSERT_TRUE (engine.queueMidiInRecordEvent (event));
        view->tick();
    }

    // Sets up instrument 0, the one the recorded cells carry. The default rate gives one step per
    // row in these songs.
    void useArpeggiator (float length, bool legato, int rate = 2)
    {
        arpgate::Settings arp;
        arp.arpOn = true;
        arp.rate = rate;
        arp.legato = legato;
        arp.length = length;
        engine.setInstrumentArpGate (0, arp);
    }

    // At 120 bpm a beat lasts 500 ms and a row 125 ms; the hold times in the tests below are
    // chosen against that.
    static Project arpSong (int beats = 4)
    {
        auto song = songWithClip (beats, 4, 1);
        song.bpm = 120.0;
        return song;
    }
};
} // namespace

// Notes 60, 62, 67 and 71 are the four that should be written. The release of 60 at 1.1 beats
// rounds to row 4, where its note already stands, and so goes to row 5. Note 62 is never let go
// and keeps column 0, which sends 67 to column 1. Releasing 67 past the clip's end must still free
// that column, or 71 would land in column 2.
TEST_F (TrackerRecording, LiveNotesLandOnRowsRelativeToTheClip)
{
    open (songWithClip());
    view->midiRecordMenuChosen (2);
    const auto clipStart = 8.0;

    play (0, 60, clipStart + 1.0, true, 99);
    play (1, 60, clipStart + 1.1);
    play (0, 62, clipStart + 3.95);          // rounds onto the next pass's row 0
    play (0, 64, clipStart + 2.0, false);    // transport stopped: ignored
    play (0, 65, clipStart - 0.05);          // before the clip: ignored
    play (0, 67, clipStart - 0.01);          // a hair early counts as its start
    play (0, 69, clipStart + 4.0);           // past the clip's end: ignored
    play (1, 67, clipStart + 4.5);           // let go past the end: frees its slot, writes nothing
    play (0, 71, clipStart + 2.0);           // so the next note takes column 1 again

    const auto p = editedPattern();
    EXPECT_EQ (p.rows[4].notes[0], (NoteCell { 60, 0, 99, -1, 0 }));
    EXPECT_EQ (p.rows[5].notes[0].note, NoteCell::kNoteOff) << "an off on the note's own row moves one down";
    EXPECT_EQ (p.rows[0].notes[0].note, 62);
    EXPECT_EQ (p.rows[0].notes[1].note, 67) << "a second held note takes the next column";
    int notes = 0;
    for (const auto& row : p.rows)
        for (const auto& cell : row.notes)
            notes += cell.note >= 0;
    // The count takes in the whole pattern, so an ignored event that was written anywhere would
    // show. Empty cells and note-offs are negative and don't count.
    EXPECT_EQ (p.rows[8].notes[1].note, 71);
    EXPECT_EQ (notes, 4);
}

TEST_F (TrackerRecording, UnquantisedNotesKeepTheirTimingInTheDelayColumn)
{
    open (songWithClip());
    view->midiRecordMenuChosen (2);
    // Choice 21 switches quantising off. At 4 rows a beat, 1.125 beats is row 4.5: row 4 with half
    // a row, 128 of 256, as its delay. The release at 1.75 beats is row 7 exactly, so its delay is
    // 0.
    view->midiRecordMenuChosen (21);
    play (0, 60, 8.0 + 1.125);
    play (1, 60, 8.0 + 1.75);
    const auto p = editedPattern();
    EXPECT_EQ (p.rows[4].notes[0].note, 60);
    EXPECT_EQ (p.rows[4].notes[0].delay, 128);
    EXPECT_EQ (p.rows[7].notes[0].note, NoteCell::kNoteOff);
    EXPECT_EQ (p.rows[7].notes[0].delay, 0);
}

// The beat passed with the events has no effect in step mode: 0.0 lies before the clip, and the
// notes still go to the cursor's row. The cursor moves on only when the last held key is let go,
// which keeps both chord notes on row 1.
TEST_F (TrackerRecording, StepInputWritesChordsAndAdvancesWhenTheyEnd)
{
    open (songWithClip());
    view->midiRecordMenuChosen (3);
    EXPECT_EQ (view->getMidiButton().getButtonText(), "MIDI: Step");
    type ("down");

    play (0, 60, 0.0);
    play (0, 64, 0.0);
    play (1, 60, 0.0);
    EXPECT_EQ (view->getCursorRow(), 1) << "one key of the chord is still down";
    play (1, 64, 0.0);
    EXPECT_EQ (view->getCursorRow(), 2);
    play (2, 0, 0.0);
    EXPECT_EQ (view->getCursorRow(), 3) << "the skip button advances";
    type ("space");
    EXPECT_EQ (view->getCursorRow(), 4) << "so does Space in step mode";
    EXPECT_FALSE (engine.isPlaying());

    const auto p = editedPattern();
    EXPECT_EQ (p.rows[1].notes[0], (NoteCell { 60, 0, 100, -1, 0 }));
    EXPECT_EQ (p.rows[1].notes[1].note, 64);
}

// Eighteen keys stay down, so the cursor stays on row 0 and they form one chord. Notes 48 to 63
// fill the 16 columns, and 64 and 65 go to columns 0 and 1 of the Poly track. The listener hears
// of one change, as the second of them reuses the track.
TEST_F (TrackerRecording, ABigChordContinuesOnThePolyTrack)
{
    open (songWithClip());
    int tracksChanged = 0;
    view->onTracksChanged = [&] { ++tracksChanged; };
    view->midiRecordMenuChosen (3);
    for (int i = 0; i < 18; ++i)
        play (0, 48 + i, 0.0);

    const auto song = engine.copyProject();
    const auto* edited = song.findPattern (view->getEditedPattern());
    ASSERT_NE (edited, nullptr);
    EXPECT_EQ (edited->noteColumns, 16);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ (edited->rows[0].notes[(size_t) c].note, 48 + c);

    ASSERT_EQ (song.tracks.size(), 2u);
    EXPECT_EQ (song.tracks[1].name, "Track 1 Poly 2");
    const Clip* polyClip = nullptr;
    for (const auto& clip : song.clips)
        if (clip.trackIndex == 1)
            polyClip = &clip;
    ASSERT_NE (polyClip, nullptr);
    EXPECT_EQ (polyClip->startBeat, 8.0);
    const auto* poly = song.findPattern (polyClip->patternId);
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->rows[0].notes[0].note, 64);
    EXPECT_EQ (poly->rows[0].notes[1].note, 65);
    EXPECT_EQ (tracksChanged, 1);
}

// The hold of 120 ms ends before a 125 ms row has passed, so the three keys, semitones 0, 4 and 7
// above note 60, are written together on one row and no second step follows.
TEST_F (TrackerRecording, AQuickTapWritesAChordAndAdvancesOnce)
{
    open (arpSong());
    useArpeggiator (1.0f, true);
    hold ("z c b", 120);
    view->tick();

    const auto p = editedPattern();
    EXPECT_EQ (p.rows[0].notes[0].note, 60);
    ASSERT_EQ (p.noteColumns, 3);
    EXPECT_EQ (p.rows[0].notes[1], (NoteCell { 64, 0, 110, -1, 0 }));
    EXPECT_EQ (p.rows[0].notes[2].note, 67);
    EXPECT_EQ (p.rows[1].notes[0].note, -1);
    EXPECT_EQ (view->getCursorRow(), 1);
}

// Steps fall at 0, 125 and so on up to 1000 ms, which makes nine, on rows 0 to 8. The note-off
// takes row 9, and the cursor rests there.
TEST_F (TrackerRecording, AHoldWritesTheArpeggiatorsStepsAndClosesWithANoteOff)
{
    open (arpSong());
    useArpeggiator (1.0f, true);
    hold ("z", 1000);
    view->tick();

    const auto p = editedPattern();
    for (int r = 0; r <= 8; ++r)
        EXPECT_EQ (p.rows[(size_t) r].notes[0].note, 60) << r;
    EXPECT_EQ (p.rows[9].notes[0].note, NoteCell::kNoteOff);
    EXPECT_EQ (p.rows[10].notes[0].note, -1);
    EXPECT_EQ (p.effectColumns, 0);
    EXPECT_EQ (view->getCursorRow(), 9);

    const auto notes = drainNotes();
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.back().kind, 0) << "letting go ends the sounding key";
}

// In 600 ms the steps at 0 to 500 ms fill rows 0 to 4. The first cut adds the effect column and
// the later ones reuse it.
TEST_F (TrackerRecording, AHalfGateCutsEachOneRowStep)
{
    open (arpSong());
    useArpeggiator (0.5f, false);
    int tracksChanged = 0;
    view->onTracksChanged = [&] { ++tracksChanged; };
    hold ("z", 600);

    const auto p = editedPattern();
    ASSERT_EQ (p.effectColumns, 1);
    EXPECT_FALSE (p.fxDefs[0].isSend);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ (fxCellToText (p.rows[(size_t) r].fx[0]), "EC3") << r;
    EXPECT_EQ (tracksChanged, 1) << "the added column changes the pattern's shape once";
}

// One beat gives 4 rows, while a hold of 1000 ms would reach row 8, so the later steps must
// neither wrap round to row 0 nor write past the end.
TEST_F (TrackerRecording, StepsStopAtThePatternsEnd)
{
    open (arpSong (1));
    useArpeggiator (1.0f, true);
    hold ("z", 1000);
    const auto p = editedPattern();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (p.rows[(size_t) r].notes[0].note, 60);
    EXPECT_EQ (view->getCursorRow(), 3) << "the cursor stops on the last row";
}

TEST_F (TrackerRecording, LosingFocusReleasesEveryKey)
{
    open (arpSong (8));
    useArpeggiator (1.0f, true);
    // The keys are put in down and never taken out, so only the loss of focus can release them.
    for (const auto* name : { "z", "c" })
    {
        const auto key = keyFor (name);
        down.insert (key.getKeyCode());
        view->keyPressed (key);
    }
    for (int i = 0; i < 30; ++i)
    {
        clockMs += 1000.0 / 60.0;
        view->tick();
    }
    const auto written = editedPattern();
    focus = false;
    view->tick();
    const auto notes = drainNotes();
    EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (const LiveNoteEvent& n) { return n.kind == 0; }), 2);

    // Another second is time for eight more rows, and the 8-beat pattern has room for them, so an
    // arpeggio that kept running would change more than one row.
    for (int i = 0; i < 60; ++i)
    {
        clockMs += 1000.0 / 60.0;
        view->tick();
    }
    const auto after = editedPattern();
    int changed = 0;
    for (int r = 0; r < after.rowCount(); ++r)
        changed += after.rows[(size_t) r] != written.rows[(size_t) r];
    EXPECT_LE (changed, 1) << "only the closing note-off follows";
}
