// The OctaMED reader over modules of the four layouts built byte by byte,
// and against libopenmpt (patterns, pitch) and libxmp (sample PCM) as
// independent oracles.
#include "DamagedModules.h"
#include "MedFixture.h"
#include "RenderedPitch.h"

#include "import/module/MedReader.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::MedFixture;

namespace
{
// Calls the MED parser directly, without the entry point that takes a file name, so the result and
// the error text are the parser's own. It passes a pointer and a size, so the block has to stay
// alive for the whole call.
bool readMed (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseMedModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// Uses EXPECT and not ASSERT because gtest's ASSERT macros need a function that returns void.
// After a failed parse the test therefore goes on with whatever the song holds, and the failure
// message carries the reader's error text.
ImportedSong readOk (const MedFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readMed (fixture.build(), song, error)) << error;
    return song;
}

// Indexes with at() on all three levels, so a pattern, row or channel the reader did not produce
// throws and fails the test. The result is a reference into the song: a cell of a temporary song
// may be used only within the same full expression.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (MedReader, RefusesWhatItCannotRead)
{
    const auto good = MedFixture::example (1).build();
    struct Case
    {
        juce::MemoryBlock bytes;
        juce::String error;
    };
    auto wrongId = good;
    // The fourth byte of the ID is the layout's digit, so this turns MMD1 into MMD4 and leaves the
    // rest of the file intact.
    static_cast<char*> (wrongId.getData())[3] = '4';
    auto noSong = good;
    // Bytes 8 to 11 hold the offset of the song header; zero means the file has none.
    std::memset (static_cast<char*> (noSong.getData()) + 8, 0, 4);
    // The cut sizes sit one byte below a limit: 51 against the 52 bytes of the file header, and
    // 787 bytes after it against the 788 that the song header takes. Moving either by one byte
    // would test a different path.
    for (const auto& c : { Case { juce::MemoryBlock (good.getData(), 51), "OctaMED file is too small." },
                           Case { wrongId, "Unrecognized OctaMED header (expected MMD0, MMD1, MMD2, or MMD3)." },
                           Case { noSong, "OctaMED song header is missing or truncated." },
                           Case { juce::MemoryBlock (good.getData(), 52 + 787), "OctaMED song header is missing or truncated." } })
    {
        ImportedSong song;
        juce::String error;
        EXPECT_FALSE (readMed (c.bytes, song, error));
        EXPECT_EQ (error, c.error);
    }
    // The undamaged example of each layout goes through the general entry point with a file name.
    // ASSERT stops the test at the first layout that fails, since the checks below it need a
    // filled song.
    for (int version = 0; version < 4; ++version)
    {
        const auto bytes = MedFixture::example (version).build();
        ImportedSong song;
        juce::String error;
        ASSERT_TRUE (readTrackerModuleData (bytes.getData(), bytes.getSize(), "song.med", song, error)) << error;
        EXPECT_EQ (song.formatName, "OctaMED MMD" + juce::String (version));
        EXPECT_EQ (song.title, "generated med");
        EXPECT_EQ (song.channelCount, version == 0 ? 4 : 6);
        for (const auto& pattern : song.patterns)
            EXPECT_EQ (pattern.channels, song.channelCount);
        EXPECT_EQ (song.samples.at (1).name, "ramp16");
        EXPECT_FLOAT_EQ (song.samples.at (1).fineTuneCents, 25.0f);
    }
}

TEST (MedReader, TempoModels)
{
    // The reader keeps a tracker's timing: ticks at tempo x 2 / 5 a second,
    // the ticks per line as the speed; the conversion settles BPM and rows per beat.
    struct Case
    {
        // The first five values describe the file. trackerTempo and rowsPerBeat are what the
        // reader must report, while bpm and lpb are what the finished import must hold. Both pairs
        // have to give the same rows a second.
        uint16_t tempo;
        // In flags2, 0x20 turns BPM mode on and the low bits hold the lines per beat less one: 3
        // gives four lines, while 0x1F gives sixteen and not thirty-two. In flags, 0x40 selects
        // the eight-channel mode.
        uint8_t flags, flags2, ticks;
        double trackerTempo;
        int rowsPerBeat;
        double bpm;
        int lpb;
    };
    test::ScopedTempHome home;
    // Traced for the first case: 473.48 x 2 / 5 is 189.39 ticks a second, and six ticks a line
    // make 31.57 rows a second. At four rows a beat that would be 473.48 BPM; the conversion
    // halves the BPM and doubles the lines, and 236.74 x 8 / 60 is 31.57 again.
    for (const auto& c : {
             Case { 125, 0, 0, 6, 473.48, 4, 236.74, 8 },      // classic: 31.57 rows a second
             Case { 125, 0, 0x20 | 3, 6, 125.0, 4, 125.0, 4 }, // BPM mode, four lines a beat
             Case { 0, 0, 0, 6, 125.0, 4, 125.0, 4 },          // tempo 0: 8.33 rows a second
             Case { 5, 0x40, 0, 6, 131.0, 4, 131.0, 4 },       // eight-channel mode
             Case { 33, 0x40, 0, 6, 99.0, 4, 99.0, 4 },        // eight-channel mode plays tempos above 10 as 10
             Case { 5, 0, 0, 3, 146.79, 4, 146.79, 8 },        // old tempo 5 at three ticks: 19.6 rows a second
             Case { 120, 0, 0x20 | 0x1F, 6, 480.0, 16, 120.0, 16 }, // bit 4 of the lines: sixteen
         })
    {
        MedFixture fixture;
        fixture.tempo = c.tempo;
        fixture.flags = c.flags;
        fixture.flags2 = c.flags2;
        fixture.ticks = c.ticks;
        // The braces hold row, track, note byte and instrument number, then optionally a command
        // and its parameter. One note is enough here, since only the timing is compared.
        fixture.blocks[0].notes = { { 0, 0, 13, 1 } };
        const auto song = readOk (fixture);
        const auto what = juce::String (c.tempo) + " " + juce::String ((int) c.flags) + " " + juce::String ((int) c.flags2);
        EXPECT_NEAR (song.tempo, c.trackerTempo, 0.01) << what;
        EXPECT_EQ (song.rowsPerBeat, c.rowsPerBeat) << what;
        EXPECT_EQ (song.speed, c.ticks) << what;

        // The second half of the loop sends the same bytes through the full import, to check that
        // the conversion changes how the speed is written but not how fast the song runs.
        Project project;
        const auto bytes = fixture.build();
        const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "tempo.med", project,
                                                     home.home().getChildFile ("scratch"), ModuleImportMode::straight);
        // Has to be an ASSERT: after a failed import the project might have no patterns, and
        // front() on an empty vector is undefined.
        ASSERT_TRUE (result.ok) << what;
        // BPM and lines per beat are checked one by one, then together through the length of the
        // song. A tick lasts 2.5 / tempo seconds, so the first case takes 64 x 6 x 2.5 / 473.48,
        // about 2.03 seconds, whichever pair of values expresses it.
        EXPECT_NEAR (project.bpm, c.bpm, 0.01) << what;
        EXPECT_EQ (project.patterns.front().stepsPerBeat, c.lpb) << what;
        // 64 lines of the ticks each.
        EXPECT_NEAR (test::songSeconds (project), 64 * c.ticks * 2.5 / c.trackerTempo, 0.001) << what;
    }
}

TEST (MedReader, NotesInstrumentsAndTransposition)
{
    MedFixture fixture;
    fixture.version = 1;
    // Instruments count from 1 in the notes but from 0 in this vector, so instrument 3 is
    // samples[2]. Four samples leave instrument 5 without one, and instrument 0 names none.
    fixture.samples.resize (4);
    fixture.samples[2].transpose = 5;
    fixture.blocks[0].notes = { { 0, 0, 0x80 }, { 0, 1, 1, 0 }, { 0, 2, 1, 3 }, { 0, 3, 100, 5 }, { 1, 0, 127, 1 } };
    auto song = readOk (fixture);
    EXPECT_TRUE (cellOf (song, 0, 0, 0).isNoteOff());
    // Before MMD3, a note number becomes a cell note by adding 35: 1 gives 36. Instrument 3 adds
    // its transpose of 5, so the same note number gives 41 on the next channel.
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 36);
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 41);
    // Past the third octave a one-octave sample sounds in the third.
    EXPECT_EQ (cellOf (song, 0, 0, 3).note, 63);
    EXPECT_EQ (cellOf (song, 0, 0, 3).instrument, ImportedCell::kEmpty); // sample 5 of 4; the note stays
    // Folding takes whole octaves off until the note lies in 25 to 36: 127 - 96 = 31, and 31 + 35
    // = 66. In the same way the 100 above becomes 28 and then 63.
    EXPECT_EQ (cellOf (song, 0, 1, 0).note, 66);
    // The sum 1 - 40 + 35 is -4, below what a cell may hold. The expected 12 shows that it is held
    // at the lowest note; raising it by octaves would give 20.
    fixture.playTranspose = -40;
    song = readOk (fixture);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 12);
    fixture.playTranspose = 0;
    // The offset drops from 35 to 11, so note 1 with transpose 5 gives 17. Without folding, 100
    // and 127 would give 111 and 138, and both are held at 108, the highest note.
    fixture.version = 3; // two octaves lower, and no fold
    song = readOk (fixture);
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 17);
    EXPECT_EQ (cellOf (song, 0, 0, 3).note, 108);
    EXPECT_EQ (cellOf (song, 0, 1, 0).note, 108);

    // The MMD0 note byte's top bits: bit 7 is the instrument's bit 4, bit 6 its bit 5.
    const auto mmd0 = MedFixture::example (0).build();
    ImportedSong old;
    juce::String error;
    ASSERT_TRUE (readMed (mmd0, old, error)) << error;
    // Instrument 16 is bit 4 alone, so it appears only if bit 7 of the note byte is read. The same
    // bit must be masked off the note: 0x80 + 22 would otherwise be read as 150. The layout's
    // offset of 35 then applies as in MMD1.
    EXPECT_EQ (cellOf (old, 2, 6, 1).instrument, 16);
    EXPECT_EQ (cellOf (old, 2, 6, 1).note, 22 + 35);
}

TEST (MedReader, TrackVolumesAndPans)
{
    MedFixture fixture;
    fixture.version = 1;
    // Track volumes run to 64, so 32 is a gain of one half.
    fixture.trackVolume = 32;
    auto song = readOk (fixture);
    // The sizes are asserted before the vectors are indexed, because operator[] does not check its
    // range.
    ASSERT_EQ (song.channelVolumes.size(), 4u);
    EXPECT_FLOAT_EQ (song.channelVolumes[3], 0.5f);
    EXPECT_FLOAT_EQ (song.channelPans[0], -0.4f); // the Amiga's sides where the song has no pans

    fixture.version = 3;
    // The file's pans run from -16 to 16 and are divided by 16, so 8 gives 0.5. The two ends and
    // the middle are covered as well as one value in between.
    fixture.trackPans = { -16, 0, 8, 16 };
    song = readOk (fixture);
    ASSERT_EQ (song.channelPans.size(), 4u);
    EXPECT_FLOAT_EQ (song.channelPans[0], -1.0f);
    EXPECT_FLOAT_EQ (song.channelPans[1], 0.0f);
    EXPECT_FLOAT_EQ (song.channelPans[2], 0.5f);
    EXPECT_FLOAT_EQ (song.channelPans[3], 1.0f);
}

// The mixer's echo of MMD2 and MMD3 is the player's own; the summary says how many notes play without it.
TEST (MedReader, TheSummaryNamesTheEchoLeftOut)
{
    MedFixture fixture;
    fixture.version = 2;
    // Two notes and one note-off. The expected count of 2 shows that a note-off is not counted as
    // a note that lost its echo.
    fixture.blocks[0].notes = { { 0, 0, 1, 1 }, { 4, 1, 13, 1 }, { 8, 0, 0x80 } };
    for (const int echo : { 0, 1, 2, 3 })
    {
        auto bytes = fixture.build();
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // The song header's offset is stored high byte first. Each byte is widened to uint32_t
        // before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
        const uint32_t song = (uint32_t) data[8] << 24 | (uint32_t) data[9] << 16 | (uint32_t) data[10] << 8 | data[11];
        // Writes the echo type straight into the built file, at byte 536 of the song header. Types
        // 1 and 2 count as echo; 0 is off, and 3 is treated like 0.
        data[song + 536] = (uint8_t) echo;
        ImportedSong read;
        juce::String error;
        ASSERT_TRUE (readMed (bytes, read, error)) << error;
        EXPECT_EQ (read.omitted.notesWithoutEcho, echo == 1 || echo == 2 ? 2 : 0) << "echo type " << echo;
    }
}

TEST (MedReader, OrdersOfEachLayout)
{
    struct Case
    {
        int version;
        // MMD0 and MMD1 carry one sequence of block numbers. MMD2 and MMD3 carry several
        // sequences, and their section list names the sequences to play in turn.
        std::vector<uint8_t> sequence;
        std::vector<std::vector<uint16_t>> sequences;
        std::vector<uint16_t> sections;
        bool sectionTable;
        std::vector<int> expected;
    };
    // All cases have blocks 0 to 2. A number past them is dropped, so 2, 9, 0 plays 2, 0. In the
    // MMD2 case sections 1, 0, 1 join sequence 1, sequence 0 and sequence 1 again: 0, then 1, 2,
    // then 0. Without a section table the first sequence plays alone, and section 4 is skipped
    // because there is no such sequence. When no valid block remains, the MMD1 case gives no
    // orders, but the MMD3 case plays all blocks in file order.
    for (const auto& c : { Case { 0, { 2, 9, 0 }, {}, {}, true, { 2, 0 } }, Case { 1, { 7, 9 }, {}, {}, true, {} },
                           Case { 2, {}, { { 1, 2 }, { 0 } }, { 1, 0, 1 }, true, { 0, 1, 2, 0 } },
                           Case { 2, {}, { { 1, 2 }, { 0 } }, { 1 }, false, { 1, 2 } },
                           Case { 3, {}, { { 5, 7 } }, { 0 }, true, { 0, 1, 2 } },
                           Case { 3, {}, { { 2 } }, { 0, 4 }, true, { 2 } } })
    {
        MedFixture fixture;
        fixture.version = c.version;
        fixture.blocks.resize (3);
        fixture.playSequence = c.sequence;
        // The MMD0 and MMD1 cases give no sequences and leave the fixture's own list in place.
        if (! c.sequences.empty())
            fixture.playSequences = c.sequences;
        fixture.sections = c.sections;
        fixture.sectionTable = c.sectionTable;
        EXPECT_EQ (readOk (fixture).orders, c.expected) << "MMD" << c.version;
    }
}

TEST (MedReader, SamplesOfEveryWidthAndLayout)
{
    MedFixture fixture;
    fixture.version = 1;
    fixture.flags2 = 0x80 | 0x20 | 3; // the rate choice changes nothing
    // A step of 0 gives a constant -100. The 300-frame sample needs that to stay within eight
    // bits, and only its length is checked.
    const auto ramp = [] (int frames, int step) {
        std::vector<int> values;
        for (int i = 0; i < frames; ++i)
            values.push_back (i * step - 100);
        return values;
    };
    // Builds the stereo data as the file stores it, with all of the left channel before all of the
    // right.
    auto stereo16 = MedFixture::signed16 ({ 100, 200, 300 });
    const auto right = MedFixture::signed16 ({ -100, -200, -300 });
    stereo16.insert (stereo16.end(), right.begin(), right.end());
    // In the second field 0x10 marks 16-bit data, 0x20 stereo, 2 a sample stored in several
    // octaves and -1 a synth sound without PCM. The two flags add up, so 0x30 is 16-bit stereo.
    fixture.samples = {
        { MedFixture::signed8 ({ 0, 64, -128, 127 }), 0, 1, 1, 80, 0, -8, "" },
        { stereo16, 0x30, 0, 0, 64, 0, 0, "" },
        { MedFixture::signed8 ({ 1, 2, 3, 4, 5, 6 }), 0x20, 0, 0, 64, 0, 0, "" },
        { MedFixture::signed8 (ramp (300, 0)), 2, 0, 0, 64, 0, 0, "" },
        { {}, -1, 0, 0, 64, 0, 0, "" },
        { MedFixture::signed16 (ramp (50, 3)), 0x10, 0, 0, 64, 0, 0, "" },
    };
    // These long loop values count frames, not bytes: a start of 10 stays 10 in a 16-bit sample.
    // The end, 10 + 100 = 110, lies past the 50 frames and is cut to 50.
    fixture.samples[5].longStart = 10;
    fixture.samples[5].longLength = 100;
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 6u);
    const auto& mono = song.samples[0];
    EXPECT_DOUBLE_EQ (mono.c5Speed, 16574.3);
    EXPECT_EQ (mono.rootNote, 60);
    EXPECT_EQ (mono.name, "MED Inst 01");
    // Volume 80 is over the maximum of 64 and is held at full gain. The fine tune below is 12.5
    // cents a step, so -8 gives -100 cents.
    EXPECT_FLOAT_EQ (mono.volume, 1.0f);
    EXPECT_FLOAT_EQ (mono.fineTuneCents, -100.0f);
    ASSERT_EQ (mono.audio.getNumSamples(), 4);
    // Eight-bit values are divided by 128: 64 gives 0.5 and -128 gives exactly -1.
    EXPECT_FLOAT_EQ (mono.audio.getSample (0, 1), 0.5f);
    EXPECT_FLOAT_EQ (mono.audio.getSample (0, 2), -1.0f);
    EXPECT_EQ (mono.loopMode, 0); // a repeat of one word is too short

    // Both widths store one channel after the other.
    const auto& s16 = song.samples[1];
    ASSERT_EQ (s16.audio.getNumChannels(), 2);
    ASSERT_EQ (s16.audio.getNumSamples(), 3);
    EXPECT_FLOAT_EQ (s16.audio.getSample (0, 1), 200.0f / 32768.0f);
    EXPECT_FLOAT_EQ (s16.audio.getSample (1, 2), -300.0f / 32768.0f);
    const auto& s8 = song.samples[2];
    ASSERT_EQ (s8.audio.getNumChannels(), 2);
    ASSERT_EQ (s8.audio.getNumSamples(), 3);
    // The values tell the two storage orders apart. Read frame by frame, the bytes 1 to 6 would
    // give 5 as the last left value and 2 as the first right one, where 3 and 4 are expected.
    EXPECT_FLOAT_EQ (s8.audio.getSample (0, 2), 3.0f / 128.0f);
    EXPECT_FLOAT_EQ (s8.audio.getSample (1, 0), 4.0f / 128.0f);

    EXPECT_EQ (song.samples[3].audio.getNumSamples(), 171); // two octaves: 300 x 4 / 7
    EXPECT_TRUE (song.samples[4].synthFallback);
    EXPECT_EQ (song.samples[4].synthPreset, 0);
    EXPECT_FALSE (song.samples[4].isUsable());
    const auto& looped = song.samples[5];
    EXPECT_EQ (looped.loopMode, 1);
    EXPECT_EQ (looped.loopStart, 10);
    EXPECT_EQ (looped.loopEnd, 50);
}

TEST (MedReader, CommandTranslation)
{
    struct Case
    {
        // command and parameter are the file's raw bytes, before any translation. hex and ticks
        // become the song facts that the translation depends on.
        int command, parameter;
        bool hex;
        int ticks;
        // Starts as a default cell, so the case lists only the fields that the command must set.
        // The comparisons below cover the others too, and a stray write fails the case.
        ImportedCell expected;
    };
    const auto cell = [] (auto&& fill) {
        ImportedCell c;
        fill (c);
        return c;
    };
    // Volume 0x32 is read as decimal digits, 32 of 64, and doubled to 64; with hex volumes it is
    // 50 as it stands, and 0x99 is held at 127. Command 1F delays by its high digit, in 256ths of
    // a line: 3 of 6 ticks is 128, 2 of 8 is 64. The pan byte is signed: 0x10 is 16, fully right,
    // 0xF0 is -16, fully left, and 0x20 is out of range and ignored. Command 0 with parameter 0
    // sets nothing, while command 3 with parameter 0 is kept.
    const Case cases[] = {
        { 0x00, 0x37, false, 6, cell ([] (ImportedCell& c) { c.fxCommand = '0'; c.fxParam = 0x37; }) },
        { 0x00, 0x00, false, 6, {} },
        { 0x03, 0x00, false, 6, cell ([] (ImportedCell& c) { c.fxCommand = '3'; }) },
        { 0x0B, 0x05, false, 6, cell ([] (ImportedCell& c) { c.hasJump = true; c.jumpOrder = 5; }) },
        { 0x0C, 0x32, false, 6, cell ([] (ImportedCell& c) { c.volume = 64; }) },
        { 0x0C, 0x32, true, 6, cell ([] (ImportedCell& c) { c.volume = 50; }) },
        { 0x0C, 0x99, true, 6, cell ([] (ImportedCell& c) { c.volume = 127; }) },
        { 0x0D, 0x04, false, 6, cell ([] (ImportedCell& c) { c.fxCommand = 'A'; c.fxParam = 4; }) },
        { 0x0F, 0xFF, false, 6, cell ([] (ImportedCell& c) { c.note = ImportedCell::kNoteOff; }) },
        { 0x0F, 0xF2, false, 3, cell ([] (ImportedCell& c) { c.delay = 128; }) },
        { 0x0F, 0x7D, false, 6, cell ([] (ImportedCell& c) { c.fxCommand = 'F'; c.fxParam = 125; c.tempo = 125; }) },
        { 0x19, 0x10, false, 6, cell ([] (ImportedCell& c) { c.fxCommand = '9'; c.fxParam = 0x10; }) },
        { 0x1F, 0x30, false, 6, cell ([] (ImportedCell& c) { c.delay = 128; }) },
        { 0x1F, 0x20, false, 8, cell ([] (ImportedCell& c) { c.delay = 64; }) },
        { 0x1F, 0x0F, false, 6, {} },
        { 0x2E, 0x10, false, 6, cell ([] (ImportedCell& c) { c.pan = 127; }) },
        { 0x2E, 0xF0, false, 6, cell ([] (ImportedCell& c) { c.pan = 0; }) },
        { 0x2E, 0x20, false, 6, {} },
        { 0x09, 0x03, false, 6, cell ([] (ImportedCell& c) { c.speed = 3; }) },
        { 0x0F, 0x00, false, 6, cell ([] (ImportedCell& c) { c.hasBreak = true; }) },
        { 0x16, 0x00, false, 6, cell ([] (ImportedCell& c) { c.patternLoop = 0; }) },
        { 0x16, 0x03, false, 6, cell ([] (ImportedCell& c) { c.patternLoop = 3; }) },
        { 0x1E, 0x02, false, 6, cell ([] (ImportedCell& c) { c.patternDelay = 2; }) },
    };
    for (const auto& c : cases)
    {
        MedSongFacts facts;
        facts.hexVolumes = c.hex;
        // BPM mode lets 0F 7D come out as tempo 125 unchanged. In the classic mode the same number
        // stands for a much faster tempo, as the first case of TempoModels shows.
        facts.bpmMode = true;
        facts.ticksPerLine = c.ticks;
        ImportedCell result;
        translateMedEffect (c.command, (uint8_t) c.parameter, result, facts);
        const auto what = juce::String::toHexString (c.command) + " " + juce::String::toHexString (c.parameter);
        EXPECT_EQ (result.fxCommand, c.expected.fxCommand) << what;
        EXPECT_EQ (result.fxParam, c.expected.fxParam) << what;
        EXPECT_EQ (result.volume, c.expected.volume) << what;
        EXPECT_EQ (result.pan, c.expected.pan) << what;
        EXPECT_EQ (result.delay, c.expected.delay) << what;
        EXPECT_EQ (result.note, c.expected.note) << what;
        EXPECT_EQ (result.tempo, c.expected.tempo) << what;
        EXPECT_EQ (result.hasJump, c.expected.hasJump) << what;
        EXPECT_EQ (result.jumpOrder, c.expected.jumpOrder) << what;
        EXPECT_EQ (result.speed, c.expected.speed) << what;
        EXPECT_EQ (result.hasBreak, c.expected.hasBreak) << what;
        EXPECT_EQ (result.patternLoop, c.expected.patternLoop) << what;
        EXPECT_EQ (result.patternDelay, c.expected.patternDelay) << what;
    }

    // The header's hex-volume flag is bit 4 of the flags byte.
    MedFixture fixture;
    // The cases above set the facts by hand. Here the same command is read from a built file,
    // which proves that the header's flag reaches the translation: without it 0x32 gives 64, with
    // it 50.
    fixture.blocks[0].notes = { { 0, 0, 1, 1, 0x0C, 0x32 } };
    EXPECT_EQ (cellOf (readOk (fixture), 0, 0, 0).volume, 64);
    fixture.flags = 0x10;
    EXPECT_EQ (cellOf (readOk (fixture), 0, 0, 0).volume, 50);
}

TEST (MedReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    test::ScopedTempHome home;
    // The three messages are the ones RefusesWhatItCannotRead expects. A new failure text in the
    // reader has to be added to this list too.
    for (int version = 0; version < 4; ++version)
        test::expectDamagedCopiesImportOrFail (MedFixture::example (version).build(), "damaged.med",
                                               { "OctaMED file is too small.",
                                                 "Unrecognized OctaMED header (expected MMD0, MMD1, MMD2, or MMD3).",
                                                 "OctaMED song header is missing or truncated." },
                                               home.home().getChildFile ("scratch"), 100, 200);
}

class MedOracleTest : public test::TempHomeTest
{
};

TEST_F (MedOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    // Both libraries are needed here: a machine without either one skips the test instead of
    // failing it.
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    for (int version = 0; version < 4; ++version)
    {
        const auto file = scratch().getChildFile ("generated.mmd" + juce::String (version));
        // libxmp refuses 16-bit and stereo samples in these layouts, so
        // every sample is stored as 8-bit mono here; the reader's decoding
        // of the others is checked against the generator's encoding.
        auto fixture = MedFixture::example (version);
        // Only the type changes, not the data. A sample built as 16-bit is then read as twice as
        // many 8-bit frames, by the reader and by the players alike, so the comparison still
        // holds.
        for (auto& sample : fixture.samples)
            sample.type = 0;
        const auto bytes = fixture.build();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // libopenmpt numbers MED notes an octave over what it plays; the rendering test settles the pitch.
        const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                     [] (const juce::MemoryBlock&) { return true; }, true, 12);
        // Guards against an empty pass: a module that the comparison left out would otherwise look
        // like agreement.
        EXPECT_EQ (tally.compared, 1);
        EXPECT_EQ (tally.samplesCompared, version == 0 ? 5 : 4) << version;

        // Names come from the expansion record's instrument-info array, where the oracle reads them.
        using SampleName = const char* (*) (void*, int32_t);
        // The symbol is looked up by name at run time, so the test needs no link against the
        // library. Being static, the lookup happens once, and the check after it stops the test if
        // the function was not found.
        static const auto sampleName = reinterpret_cast<SampleName> (
            dlsym (dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL), "openmpt_module_get_sample_name"));
        ASSERT_NE (sampleName, nullptr);
        test::OracleModule oracle (*test::Openmpt::load(), bytes);
        ImportedSong song;
        juce::String error;
        ASSERT_TRUE (readMed (bytes, song, error));
        for (int i = 0; i < 4; ++i)
        {
            const char* theirs = sampleName (oracle.module, i);
            EXPECT_EQ (song.samples.at ((size_t) i).name, juce::String (theirs)) << version;
            // The library allocates the name, so it must go back to the library's own free
            // function, and only after juce::String has copied the text.
            test::Openmpt::load()->freeString (theirs);
        }
    }
}

TEST_F (MedOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // Before MMD3, notes past the third octave sound in the third. MMD3
    // notes from 61 are left out: libopenmpt folds them as well, libxmp
    // (and the reader) does not; nor notes below the lowest the song may hold.
    // The sample's transpose shifts the note after it is folded: with +3,
    // notes 34, 46 and 59 sound an octave over what folding the sum would
    // give. The song's transpose is folded with the note.
    struct Transpose
    {
        int8_t sample, play;
    };
    // The notes lie on both sides of the octave limits: 36 is the last of the third octave and 37
    // the first to be folded. Each runs with four pairs of transposes and both sample widths.
    for (int version : { 0, 1, 2, 3 })
        for (int note : { 1, 13, 25, 34, 36, 37, 46, 48, 59, 61 })
            for (const auto transpose : { Transpose { 0, 0 }, Transpose { 3, 0 }, Transpose { 0, 3 }, Transpose { -5, 2 } })
            for (bool is16Bit : { false, true })
            {
                // The upper limit leaves out the sample's transpose, because folding looks at the
                // note and the song's transpose only. The lower limit needs the full sum: note 1
                // with -5 and 2 would be -2.
                if (version == 3 && (note + transpose.play > 60 || note + transpose.sample + transpose.play < 1))
                    continue;
                MedFixture fixture;
                fixture.version = version;
                fixture.samples[0].transpose = transpose.sample;
                fixture.playTranspose = transpose.play;
                fixture.blocks[0].notes = { { 0, 0, note, 1 } };
                const auto wave = test::squareWave (64, 32, is16Bit ? 20000 : 90);
                fixture.samples[0].data = is16Bit ? MedFixture::signed16 (wave) : MedFixture::signed8 (wave);
                fixture.samples[0].type = is16Bit ? 0x10 : 0;
                // The repeat length counts two-byte words, so 64 / 2 = 32 words cover the 64 bytes
                // of the 8-bit wave. The loop must hold whole periods of 32 frames, or its seam
                // would bend the measured pitch.
                fixture.samples[0].repeatLength = (uint16_t) (wave.size() / 2);
                const auto song = readOk (fixture);
                const double theirs = test::renderedFrequency (fixture.build());
                const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
                // One per cent is about 17 cents, far less than the 6 per cent of a semitone, so a
                // note that is off by one fails while small measuring errors pass.
                EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "MMD" << version << " note " << note << " transposed "
                                                       << (int) transpose.sample << "/" << (int) transpose.play
                                                       << (is16Bit ? " 16-bit" : " 8-bit") << ": " << ours << " Hz against " << theirs;
            }
}
