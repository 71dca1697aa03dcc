// The conversion of an imported song into a new song document, in its three
// layouts, over small songs built in memory.
#include "import/module/ModuleConversion.h"

#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
ImportedSample sampleNamed (const juce::String& name, int frames = 16)
{
    ImportedSample s;
    s.name = name;
    s.audio.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        s.audio.setSample (0, i, (float) std::sin (i * 0.3));
    return s;
}

// A song of `patterns` empty patterns of `rows` x `channels` played in `orders`.
ImportedSong songOf (int patterns, int rows, int channels, std::vector<int> orders, int samples = 1)
{
    ImportedSong song;
    song.formatName = "Test";
    song.title = "Song";
    song.channelCount = channels;
    for (int i = 0; i < samples; ++i)
        song.samples.push_back (sampleNamed ("s" + juce::String (i)));
    song.patterns.resize ((size_t) patterns);
    for (auto& p : song.patterns)
        setImportedPatternShape (p, rows, channels);
    song.orders = std::move (orders);
    return song;
}

ImportedCell noteCell (int note, int instrument)
{
    ImportedCell c;
    c.note = (int16_t) note;
    c.instrument = (int16_t) instrument;
    return c;
}

class ModuleConversionTest : public test::TempHomeTest
{
protected:
    void SetUp() override { samples().createDirectory(); }
    juce::File samples() const { return scratch().getChildFile ("samples"); }

    ModuleImportResult convert (const ImportedSong& song, ModuleImportMode mode = ModuleImportMode::straight)
    {
        project = Project();
        return convertImportedSong (song, "fallback", project, samples(), mode);
    }

    // The length in seconds the song plays: clips over the tempo lane, as the engine steps through it.
    double songSeconds() const
    {
        double end = 0.0;
        for (const auto& clip : project.clips)
            end = std::max (end, clip.startBeat + clip.lengthBeats);
        double seconds = 0.0, beat = 0.0, bpm = project.bpm;
        for (const auto& point : project.tempoLane)
        {
            if (point.beat >= end)
                break;
            seconds += (point.beat - beat) * 60.0 / bpm;
            beat = point.beat;
            bpm = point.bpm;
        }
        return seconds + (end - beat) * 60.0 / bpm;
    }

    std::vector<std::pair<double, double>> clipSpans (int track = 0) const
    {
        std::vector<std::pair<double, double>> spans;
        for (const auto& clip : project.clips)
            if (clip.trackIndex == track)
                spans.push_back ({ clip.startBeat, clip.lengthBeats });
        return spans;
    }

    const Pattern& patternNamed (const juce::String& name) const
    {
        for (const auto& p : project.patterns)
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no pattern " << name;
        return project.patterns.front();
    }

    Project project;
};
} // namespace

TEST (ModuleConversionShapes, RowsIntoPatternShapes)
{
    const std::tuple<int, int, int, int> cases[] = { { 64, 4, 16, 4 }, { 65, 4, 17, 4 }, { 0, 4, 1, 4 },
                                                     { 256, 1, 64, 1 }, { 64, 40, 4, 16 }, { 10, 0, 10, 1 } };
    for (const auto& [rows, rowsPerBeat, beats, steps] : cases)
    {
        const auto shape = splitRowsPerPattern (rows, rowsPerBeat);
        EXPECT_EQ (shape.beats, beats) << rows << "/" << rowsPerBeat;
        EXPECT_EQ (shape.stepsPerBeat, steps) << rows << "/" << rowsPerBeat;
    }

    Project project;
    addImportTempoPoint (project, 4.0, 500.0);
    addImportTempoPoint (project, 4.0000001, 90.0); // the same beat: replaced
    addImportTempoPoint (project, 8.0, 10.0);
    ASSERT_EQ (project.tempoLane.size(), 2u);
    EXPECT_EQ (project.tempoLane[0].bpm, 90.0);
    EXPECT_EQ (project.tempoLane[1].bpm, 30.0);
}

TEST_F (ModuleConversionTest, InitialTimingFromTheFirstRowPlayed)
{
    // The song's BPM and rows per beat come from its first speed; where the
    // document's BPM cannot play that tempo, the tempo lane starts with it.
    struct Case
    {
        double tempo;
        int speed;
        double bpm;
        int lpb;
        double laneBpm; // 0: no tempo lane
    };
    const Case cases[] = { { 125, 6, 125.0, 4, 0.0 },
                           { 125, 3, 125.0, 8, 0.0 },
                           // 24.8 rows a minute: each row takes three rows at 2 rows per beat.
                           { 32, 31, 40.0, 2, 32 * 24.0 / 31 * 3 / 2 },
                           // Faster than 16 rows a beat play at the lane's fastest.
                           { 255, 1, 240.0, 16, 300.0 },
                           { 300, 6, 240.0, 4, 300.0 } };
    for (const auto& c : cases)
    {
        // The speed is set on row 0 of the first pattern played, not in the song's fields.
        auto song = songOf (2, 64, 4, { -1, 1, 0 });
        song.patterns[1].cells[0][2].speed = (int16_t) c.speed;
        song.tempo = c.tempo;
        ASSERT_TRUE (convert (song).ok);
        EXPECT_NEAR (project.bpm, c.bpm, 1e-9) << c.tempo << "/" << c.speed;
        EXPECT_EQ (project.patterns.front().stepsPerBeat, c.lpb) << c.tempo << "/" << c.speed;
        if (c.laneBpm == 0.0)
            EXPECT_TRUE (project.tempoLane.empty());
        else
        {
            ASSERT_EQ (project.tempoLane.size(), 1u) << c.tempo << "/" << c.speed;
            EXPECT_EQ (project.tempoLane[0].beat, 0.0);
            EXPECT_NEAR (project.tempoLane[0].bpm, c.laneBpm, 1e-9) << c.tempo << "/" << c.speed;
        }
        if (c.tempo * 24.0 / c.speed <= 300.0 * 16)
            EXPECT_NEAR (songSeconds(), 2 * 64 * c.speed * 2.5 / c.tempo, 1e-9) << c.tempo << "/" << c.speed;
    }
}

TEST_F (ModuleConversionTest, LaterSpeedAndTempoChangesBecomeTempoPoints)
{
    // Row 0 sets speed 3 (8 rows a beat, 125 BPM); speed 6 on row 16 halves
    // it, tempo 150 on row 32 makes it 75. The second pass starts at speed 3
    // again but keeps tempo 150.
    for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
    {
        auto song = songOf (1, 64, 2, { 0, 0 });
        song.patterns[0].cells[0][0] = noteCell (60, 0);
        song.patterns[0].cells[0][1].speed = 3;
        song.patterns[0].cells[16][1].speed = 6;
        song.patterns[0].cells[32][0].fxCommand = 'F';
        song.patterns[0].cells[32][0].fxParam = 150;
        song.patterns[0].cells[32][0].tempo = 150;
        ASSERT_TRUE (convert (song, mode).ok);
        const std::vector<TempoPoint> expected { { 0.0, 125.0 }, { 2.0, 62.5 }, { 4.0, 75.0 }, { 8.0, 150.0 }, { 10.0, 75.0 } };
        ASSERT_EQ (project.tempoLane.size(), expected.size()) << (int) mode;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (project.tempoLane[i].beat, expected[i].beat, 1e-9) << (int) mode << " " << i;
            EXPECT_NEAR (project.tempoLane[i].bpm, expected[i].bpm, 1e-9) << (int) mode << " " << i;
        }
        // A row lasts speed x 2.5 / tempo seconds.
        const double seconds = 16 * 3 * 2.5 / 125 + 16 * 6 * 2.5 / 125 + 32 * 6 * 2.5 / 150 + 16 * 3 * 2.5 / 150 + 48 * 6 * 2.5 / 150;
        EXPECT_NEAR (songSeconds(), seconds, 1e-9) << (int) mode;
        // The tempo lives in the lane; no tempo command stays in a pattern to fight it.
        for (const auto& p : project.patterns)
            for (const auto& row : p.rows)
                for (const auto& fx : row.fx)
                    EXPECT_NE (fx.command, 'F') << (int) mode;
    }
}

TEST_F (ModuleConversionTest, BreaksEndClipsAfterTheirRow)
{
    auto song = songOf (2, 64, 4, { 0, 1, 0 });
    song.patterns[0].cells[5][3].hasBreak = true; // six rows: 1.5 beats
    song.patterns[0].cells[5][3].breakRow = 8;
    song.patterns[1].cells[31][0].hasJump = true; // 32 rows, jumping back to rows already played
    song.patterns[1].cells[31][0].jumpOrder = 0;
    song.patterns[1].cells[8][0] = noteCell (60, 0);
    song.patterns[1].cells[7][0] = noteCell (59, 0);

    // Every layout follows them: position 1 starts at row 8, its jump back ends the song.
    ASSERT_TRUE (convert (song).ok);
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 1.5 }, { 1.5, 6.0 } }));
    EXPECT_EQ (project.loopEndBeat, 8.0); // 7.5 beats, at least 8
    ASSERT_EQ (project.patterns.size(), 2u);
    EXPECT_EQ (project.patterns[0].beats, 16); // played from the top: the whole pattern
    EXPECT_EQ (project.patterns[1].beats, 6);  // from row 8: those rows
    EXPECT_EQ (project.patterns[1].rows[0].notes[0].note, 60);


    ASSERT_TRUE (convert (song, ModuleImportMode::splitByInstrument).ok);
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 1.5, 6.0 } }));
    EXPECT_EQ (project.liveSceneNames[0], "Ord 00 (P00)");
    EXPECT_EQ (project.liveSceneNames[1], "Ord 01 (P01)");
    EXPECT_EQ (project.liveSceneNames[2], "Scene 3");
    EXPECT_EQ (project.loopEndBeat, 8.0); // 7.5 beats, at least 8
}

TEST_F (ModuleConversionTest, PatternsLongerThan64BeatsArePartedWithAClipEach)
{
    auto song = songOf (1, 200, 1, { 0 });
    song.rowsPerBeat = 1;
    song.speed = 24; // 125 rows a minute: 125 BPM at one row a beat
    song.patterns[0].cells[0][0] = noteCell (60, 0);
    song.patterns[0].cells[130][0] = noteCell (62, 0);
    song.patterns[0].cells[150][0].hasBreak = true;
    ASSERT_TRUE (convert (song).ok);
    ASSERT_EQ (project.patterns.size(), 4u);
    EXPECT_EQ (project.patterns[0].name, "Pattern 00");
    EXPECT_EQ (project.patterns[2].name, "Pattern 00 (3)");
    EXPECT_EQ (project.patterns[3].beats, 8);
    EXPECT_EQ (project.patterns[2].rows[2].notes[0].note, 62);
    // The break on row 150 leaves the last part unplayed.
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 64.0 }, { 64.0, 64.0 }, { 128.0, 23.0 } }));
    EXPECT_EQ (project.clips[1].label, "Pattern 00 (2)");

    ASSERT_TRUE (convert (song, ModuleImportMode::splitByTrack).ok);
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 64.0 }, { 128.0, 23.0 } })); // the silent part has no clip
    ASSERT_TRUE (convert (song, ModuleImportMode::splitByInstrument).ok);
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 64.0 }, { 128.0, 23.0 } }));
    EXPECT_EQ (project.patterns[1].name, "P00 s0 (3)");
}

TEST_F (ModuleConversionTest, StraightImportCells)
{
    auto song = songOf (1, 64, 4, { 0 }, 3);
    song.samples[1].audio.setSize (1, 1); // not usable: no instrument
    song.channelPans = { -0.42f, 0.42f };
    auto& row = song.patterns[0].cells[0];
    row[0] = noteCell (60, 2);                  // sample 2 is instrument 1
    row[1] = noteCell (61, 1);                  // an instrument never made
    row[2] = noteCell (62, -1);                 // no instrument number
    row[2].delay = 86;
    row[3].fxCommand = 'A';                     // dropped in a multi-channel module
    row[3].fxParam = 0x0F;
    song.patterns[0].cells[1][0] = noteCell (ImportedCell::kNoteOff, -1);
    song.patterns[0].cells[2][0].instrument = 40; // out of range
    song.patterns[0].cells[2][0].note = 50;
    const auto result = convert (song);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.instrumentCount, 2);
    const auto& cells = project.patterns[0].rows;
    EXPECT_EQ (cells[0].notes[0], (NoteCell { 60, 1, 127, 37, 0 }));   // its sample's volume, the channel's pan
    EXPECT_EQ (cells[0].notes[1], (NoteCell { NoteCell::kNoteOff, -1, -1, -1, 0 }));
    EXPECT_EQ (cells[0].notes[2], (NoteCell { 62, -1, -1, -1, 86 })); // keeps the column's instrument; no pan known
    EXPECT_TRUE (cells[0].notes[3].isEmpty());
    EXPECT_EQ (cells[1].notes[0].note, NoteCell::kNoteOff);
    EXPECT_EQ (cells[2].notes[0].note, NoteCell::kNoteOff);
    for (const auto& r : cells)
        for (const auto& fx : r.fx)
            EXPECT_TRUE (fx.isEmpty());
    EXPECT_EQ (project.patterns[0].effectColumns, 4);
    EXPECT_EQ (project.tracks.size(), 1u);
    EXPECT_EQ (project.tracks[0].name, "Song");
    EXPECT_FLOAT_EQ (project.tracks[0].gainDb, -9.9f); // the players' level at their default mixing volume
    EXPECT_EQ (project.liveSceneNames[0], "Ord 00 (B00)");
    EXPECT_EQ (project.liveSceneSlots[0][0], project.patterns[0].id);

    // One channel keeps every effect.
    auto mono = songOf (1, 64, 1, { 0 });
    mono.patterns[0].cells[3][0].fxCommand = 'A';
    mono.patterns[0].cells[3][0].fxParam = 0x0F;
    ASSERT_TRUE (convert (mono).ok);
    EXPECT_EQ (project.patterns[0].rows[3].fx[0], (FxCell { 'A', 0x0F }));
}

TEST_F (ModuleConversionTest, InstrumentsAndTheirSampleFiles)
{
    ImportedSong song = songOf (1, 64, 4, { 0 }, 0);
    song.samples.push_back (sampleNamed ("", 32));
    song.samples.back().loopMode = 1;
    song.samples.back().loopStart = 4;
    song.samples.back().loopEnd = 0; // the end of the sample
    song.samples.back().c5Speed = 16726.0;
    song.samples.back().fineTuneCents = -12.5f;
    ImportedSample fallback;
    fallback.synthFallback = true;
    fallback.synthPreset = 9;
    song.samples.push_back (fallback);
    ImportedSample silent;
    silent.audio.setSize (0, 10);
    song.samples.push_back (silent);
    // A name whose file name no file system takes: its sample is left out and counted.
    song.samples.push_back (sampleNamed (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 128)));

    const auto result = convert (song);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.samplesNotWritten, 1);
    EXPECT_TRUE (result.summary.endsWith (" 1 sample file(s) could not be written.")) << result.summary;
    ASSERT_EQ (project.instruments.size(), 2u);
    const auto& sampler = project.instruments[0];
    EXPECT_EQ (sampler.name, "Inst 01");
    EXPECT_EQ (sampler.kind, InstrumentKind::Sampler);
    EXPECT_EQ (sampler.sampleLoopEnd, 32);
    EXPECT_EQ (sampler.sampleLoopStart, 4);
    EXPECT_FALSE (sampler.sampleOneShot);
    EXPECT_EQ (sampler.sampleFineCents, -12.5f);
    const juce::File file (sampler.sampleFilePath);
    EXPECT_EQ (file.getFileName(), "00_Inst 01.wav");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), samples());
    EXPECT_EQ (file.getParentDirectory().getFileName(), juce::File::createLegalFileName (project.projectUuid));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 32);
    EXPECT_EQ (reader->sampleRate, 16726.0);
    EXPECT_EQ (project.instruments[1].kind, InstrumentKind::Synth);
    EXPECT_EQ (project.instruments[1].synthPreset, 4);

    ImportedSong nothing = songOf (0, 64, 4, {}, 0);
    nothing.samples.push_back (silent);
    const auto empty = convert (nothing);
    ASSERT_TRUE (empty.ok);
    EXPECT_EQ (project.instruments.size(), 1u);
    EXPECT_EQ (project.instruments[0].name, "Poly Saw");
    EXPECT_EQ (project.instruments[0].synthPreset, 1);
    ASSERT_EQ (project.patterns.size(), 1u);
    EXPECT_EQ (project.patterns[0].name, "Pattern 00");
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 16.0 } }));
    EXPECT_EQ (project.loopEndBeat, 16.0);
    EXPECT_EQ (empty.summary, "Imported Test \"Song\" [Straight Import] (1 track(s), 4 source ch, 1 pattern(s), 1 instruments, 125.0 BPM @ 4 LPB)");

    // What the reader left out is named after the counts, each only when there is some.
    nothing.omitted.samplesNotRead = 2;
    nothing.omitted.commandsNotTranslated = 7;
    EXPECT_TRUE (convert (nothing).summary.endsWith (" 125.0 BPM @ 4 LPB) Left out: 2 sample(s) not read, 7 effect command(s) not translated."))
        << convert (nothing).summary;
    ImportedSong midi = songOf (0, 64, 4, {}, 0);
    midi.omitted = { 1160, 412, 3, 0, 1, 0 };
    EXPECT_TRUE (convert (midi).summary.endsWith (" Left out: 1160 beat(s) past the end, 412 note(s) over the 32-channel cap, "
                                                  "3 track(s) past the sixteenth, 1 pattern(s) not read."))
        << convert (midi).summary;
}

TEST_F (ModuleConversionTest, SplitByTrack)
{
    auto song = songOf (2, 64, 3, { 0, 1, 0 });
    song.channelPans = { -0.42f, 0.42f, 2.0f };
    song.patterns[0].cells[0][1] = noteCell (60, 0);
    song.patterns[0].cells[0][1].delay = 40;
    song.patterns[0].cells[4][1].fxCommand = '4';
    song.patterns[0].cells[4][1].fxParam = 0x37;
    song.patterns[0].cells[7][2].instrument = 0; // an instrument number alone sets its sample's volume again
    song.patterns[1].cells[0][0].volume = 100;
    const auto result = convert (song, ModuleImportMode::splitByTrack);
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (project.tracks.size(), 3u);
    EXPECT_EQ (project.tracks[1].name, "Ch 02");
    EXPECT_EQ (project.tracks[1].pan, 0.42f);
    EXPECT_EQ (project.tracks[2].pan, 1.0f);
    ASSERT_EQ (project.patterns.size(), 3u);
    const auto& p = patternNamed ("P00 Ch2");
    EXPECT_EQ (p.noteColumns, 1);
    EXPECT_EQ (p.rows[0].notes[0], (NoteCell { 60, 0, 127, -1, 0 }));
    EXPECT_EQ (patternNamed ("P00 Ch3").rows[7].notes[0], (NoteCell { -1, 0, 127, -1, 0 }));
    EXPECT_EQ (p.rows[4].fx[0], (FxCell { '4', 0x37 }));
    patternNamed ("P01 Ch1");
    EXPECT_EQ (clipSpans (1), (std::vector<std::pair<double, double>> { { 0.0, 16.0 }, { 32.0, 16.0 } }));
    EXPECT_EQ (clipSpans (0), (std::vector<std::pair<double, double>> { { 16.0, 16.0 } }));
    EXPECT_EQ (project.liveSceneNames[1], "Ord 01 (P01)");
    EXPECT_EQ (project.liveSceneSlots[2][1], p.id);
    EXPECT_EQ (project.liveSceneSlots[2][2], patternNamed ("P00 Ch3").id);
    EXPECT_TRUE (result.summary.contains ("[Split by Track] (3 track(s), 3 source ch, 3 pattern(s)")) << result.summary;

    // A song not in tracker timing asked for straight import is laid out by track, and says so.
    song.trackerTiming = false;
    song.tempo = 97.0;
    const auto midi = convert (song, ModuleImportMode::straight);
    EXPECT_EQ (midi.mode, 0);
    EXPECT_TRUE (midi.summary.contains ("[Split by Track]")) << midi.summary;
    EXPECT_EQ (project.bpm, 97.0);
}

TEST_F (ModuleConversionTest, SplitByInstrumentCutsTheOldInstrumentAtTheNewNote)
{
    auto song = songOf (1, 16, 2, { 0 }, 2);
    auto& cells = song.patterns[0].cells;
    cells[0][0] = noteCell (60, 0);
    cells[4][0] = noteCell (62, 1);      // the first instrument's note ends here
    cells[8][0] = noteCell (64, 0);
    cells[8][0].fxCommand = 'E';         // delayed by 3 ticks: the cut waits as long
    cells[8][0].fxParam = 0xD3;
    cells[8][0].delay = 128;
    cells[10][0] = noteCell (65, -1);    // no number: stays on the channel's instrument
    cells[12][0].volume = 50;            // no note: to the channel's instrument
    cells[12][1] = noteCell (ImportedCell::kNoteOff, -1); // nothing playing there
    cells[14][0] = noteCell (ImportedCell::kNoteOff, -1);
    cells[15][1] = noteCell (67, 1);
    cells[15][1].delay = 60;             // a delay without its command: the player's tick of it
    ASSERT_TRUE (convert (song, ModuleImportMode::splitByInstrument).ok);
    ASSERT_EQ (project.tracks.size(), 2u);
    EXPECT_EQ (project.tracks[0].name, "00: s0");
    EXPECT_EQ (project.tracks[1].name, "01: s1");

    const auto& first = patternNamed ("P00 s0");
    const auto& second = patternNamed ("P00 s1");
    EXPECT_EQ (first.rows[0].notes[0].note, 60);
    EXPECT_EQ (first.rows[4].notes[0].note, NoteCell::kNoteOff);
    EXPECT_EQ (first.rows[4].fx[0], (FxCell { 'E', 0xC0 }));
    EXPECT_EQ (second.rows[4].notes[0], (NoteCell { 62, 1, 127, -1, 0 }));
    EXPECT_EQ (second.rows[8].notes[0], (NoteCell { -1, -1, -1, -1, 0 })); // a cut without a note
    EXPECT_EQ (second.rows[8].fx[0], (FxCell { 'E', 0xC3 }));
    EXPECT_EQ (first.rows[8].notes[0], (NoteCell { 64, 0, 127, -1, 128 }));
    EXPECT_EQ (first.rows[8].fx[0], (FxCell { 'E', 0xD3 }));
    EXPECT_EQ (first.rows[10].notes[0], (NoteCell { 65, -1, 127, -1, 0 })); // every note carries its channel's volume
    EXPECT_EQ (first.rows[12].notes[0].volume, 50);
    EXPECT_TRUE (second.rows[12].notes[0].isEmpty());
    EXPECT_EQ (first.rows[14].notes[0].note, NoteCell::kNoteOff);
    // Channel 1 has its own column beside channel 0's on the track.
    ASSERT_EQ (second.rows[15].notes.size(), 2u);
    EXPECT_EQ (second.rows[15].notes[1].note, 67);
    EXPECT_TRUE (second.rows[15].notes[0].isEmpty());
    // Channel 1 last played nothing (its note-off ended that), so no cut for row 15.
    EXPECT_TRUE (first.rows[15].notes[0].isEmpty());
}

TEST_F (ModuleConversionTest, SplitByInstrumentWalk)
{
    // 600 positions without a jump: the walk stops at 512 segments.
    auto song = songOf (1, 4, 1, std::vector<int> (600, 0));
    song.patterns[0].cells[0][0] = noteCell (60, 0);
    ASSERT_TRUE (convert (song, ModuleImportMode::splitByInstrument).ok);
    EXPECT_EQ (project.clips.size(), 512u);
    EXPECT_EQ (project.liveSceneNames.size(), 16u);
    // Straight import shares its patterns and plays every position.
    ASSERT_TRUE (convert (song).ok);
    EXPECT_EQ (project.clips.size(), 600u);

    // A forward jump skips positions; an unknown pattern takes no time.
    auto jumping = songOf (2, 8, 1, { 0, 1, 7, 1 });
    jumping.patterns[0].cells[0][0] = noteCell (60, 0);
    jumping.patterns[0].cells[1][0].hasJump = true;
    jumping.patterns[0].cells[1][0].jumpOrder = 2;
    jumping.patterns[1].cells[2][0] = noteCell (61, 0);
    ASSERT_TRUE (convert (jumping, ModuleImportMode::splitByInstrument).ok);
    EXPECT_EQ (clipSpans(), (std::vector<std::pair<double, double>> { { 0.0, 0.5 }, { 0.5, 2.0 } }));
    EXPECT_EQ (project.liveSceneNames[1], "Ord 03 (P01)");
}

TEST_F (ModuleConversionTest, SplitByInstrumentFoldsInstrumentsPastTheTrackLimit)
{
    auto song = songOf (1, 64, 1, { 0 }, 40);
    for (int i = 0; i < 40; ++i)
        song.patterns[0].cells[(size_t) i][0] = noteCell (60, 39 - i);
    const auto result = convert (song, ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (project.tracks.size(), 32u);
    EXPECT_EQ (project.tracks[30].name, "30: s30");
    EXPECT_EQ (project.tracks[31].name, "31: s31 (+ more)");
    // The shared track's cells keep which instrument plays.
    std::vector<int> instruments;
    for (const auto& clip : project.clips)
        if (clip.trackIndex == 31)
            for (const auto& row : project.findPattern (clip.patternId)->rows)
                if (row.notes[0].note >= 0)
                    instruments.push_back (row.notes[0].instrument);
    EXPECT_EQ (instruments, (std::vector<int> { 39, 38, 37, 36, 35, 34, 33, 32, 31 }));
    for (const auto& clip : project.clips)
        EXPECT_LT (clip.trackIndex, 32);
}

TEST_F (ModuleConversionTest, ASongCutAtTheLengthItMayHaveSaysSoAndByHowMuch)
{
    // 600 positions of 256 rows at 0.12 s: 88 positions past the 131,072 rows
    // (and 512 positions) the new song may hold, 2,703.36 s.
    auto song = songOf (1, 256, 1, std::vector<int> (600, 0));
    for (const auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        EXPECT_TRUE (convert (song, mode).summary.endsWith (" Cut at the length a song may have: 45m 04s of the song left out."))
            << convert (song, mode).summary;

    // Loops nested four deep play some 16 million rows: too many to count out.
    auto nested = songOf (1, 256, 4, { 0 });
    nested.patterns[0].cells[0][0].patternLoop = 0;
    for (int c = 0; c < 4; ++c)
        nested.patterns[0].cells[(size_t) (255 - c)][(size_t) c].patternLoop = 15;
    const auto summary = convert (nested, ModuleImportMode::splitByTrack).summary;
    EXPECT_TRUE (summary.contains (" Cut at the length a song may have: more than ")) << summary;

    // A song that ends by itself says nothing of it.
    EXPECT_FALSE (convert (songOf (1, 64, 1, { 0, 0 })).summary.contains ("Cut"));
}

TEST_F (ModuleConversionTest, NotesLetGoOnTakeAColumnEachUpToATracksAndTheCutAreSaid)
{
    // Each note of a looped sample whose new-note action lets it go on plays
    // on beside the next; past the 32 note columns a track may have, the
    // oldest is cut, and the summary says how many were.
    for (const int notes : { 32, 34 })
    {
        auto song = songOf (1, 64, 1, { 0 });
        auto& sample = song.samples[0];
        sample.loopMode = 1;
        sample.loopEnd = 16;
        sample.newNoteAction = 1;
        for (int row = 0; row < notes; ++row)
            song.patterns[0].cells[(size_t) row][0] = noteCell (48 + row, 0);
        for (const auto mode : { ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            const auto result = convert (song, mode);
            ASSERT_TRUE (result.ok);
            const bool cut = result.summary.endsWith (" 2 note(s) let go on by a new one cut at the 32 note columns a track may have.");
            EXPECT_EQ (cut, notes == 34) << result.summary;
            EXPECT_FALSE (notes == 32 && result.summary.contains ("cut at the")) << result.summary;
            int columns = 0;
            for (const auto& p : project.patterns)
                columns = std::max (columns, p.noteColumns);
            EXPECT_EQ (columns, 32) << notes << " notes, " << moduleImportModeName (mode);
        }
    }
}

TEST_F (ModuleConversionTest, ANoteWithoutAnInstrumentInAChannelThatHasHadNoneKeepsItsPlaceAsANoteOff)
{
    // The players play nothing for it; once the channel has an instrument,
    // such a note plays it. (A straight import keeps the file's cells.)
    auto song = songOf (1, 16, 1, { 0 });
    song.patterns[0].cells[0][0] = noteCell (60, -1);
    song.patterns[0].cells[4][0] = noteCell (60, 0);
    song.patterns[0].cells[8][0] = noteCell (62, -1);
    for (const auto mode : { ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
    {
        ASSERT_TRUE (convert (song, mode).ok);
        std::vector<int16_t> notes;
        for (const auto& clip : project.clips)
            for (const auto& row : project.findPattern (clip.patternId)->rows)
                for (const auto& note : row.notes)
                    if (note.note != NoteCell::kEmpty)
                        notes.push_back (note.note);
        EXPECT_EQ (notes, (std::vector<int16_t> { NoteCell::kNoteOff, 60, 62 })) << moduleImportModeName (mode);
    }
}
