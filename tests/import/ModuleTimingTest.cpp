// Imported songs last as long as they play: small modules of each timing
// class, read by their real readers and converted in every layout, against
// the seconds their rows take (a row lasts its ticks x 2.5 / tempo
// seconds). Where libopenmpt can be had, it must agree with those seconds.
#include "ItFixture.h"
#include "MedFixture.h"
#include "ModFixture.h"
#include "S3mFixture.h"
#include "TrackerOracle.h"

#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr int kModCellDelay = 0xE, kModSpeed = 0xF;

struct TimingCase
{
    juce::String what;
    juce::MemoryBlock bytes;
    double seconds;
};

// Rows at speed 6, tempo 125: 0.12 s each.
constexpr double kRow = 6 * 2.5 / 125;

test::ModFixture modOfPatterns (int patterns)
{
    test::ModFixture mod;
    mod.songLength = patterns;
    for (int p = 0; p < patterns; ++p)
        mod.orderTable[(size_t) p] = (uint8_t) p;
    mod.samples[0].data.assign (64, 40);
    mod.setCell (0, 0, 0, 428, 1);
    return mod;
}

std::vector<TimingCase> timingCases()
{
    std::vector<TimingCase> cases;

    // E60 on row 16, E63 on row 31: rows 16 to 31 play four times.
    auto loop = modOfPatterns (1);
    loop.setCell (0, 16, 1, 0, 0, kModCellDelay, 0x60);
    loop.setCell (0, 31, 1, 0, 0, kModCellDelay, 0x63);
    cases.push_back ({ "MOD pattern loop", loop.build(), (16 + 4 * 16 + 32) * kRow });

    // Two channels loop on their own: channel 2 goes back to row 0 once,
    // which plays channel 1's loop (rows 8 to 11, twice) again.
    auto loops = modOfPatterns (1);
    loops.setCell (0, 8, 0, 0, 0, kModCellDelay, 0x60);
    loops.setCell (0, 11, 0, 0, 0, kModCellDelay, 0x61);
    loops.setCell (0, 20, 2, 0, 0, kModCellDelay, 0x61);
    cases.push_back ({ "MOD loops of two channels", loops.build(), (2 * (12 + 4 + 9) + 43) * kRow });

    // A loop set on row 32 of the first pattern and ended on row 8 of the
    // second goes back to row 32 of the second; the order list wraps while
    // it counts, and the song goes on until a row plays again with the
    // same loops counting.
    auto wrapping = modOfPatterns (2);
    wrapping.setCell (0, 32, 1, 0, 0, kModCellDelay, 0x60);
    wrapping.setCell (1, 8, 1, 0, 0, kModCellDelay, 0x63);
    cases.push_back ({ "MOD loop counting as the order list wraps", wrapping.build(), 443 * kRow });
    // The same, the second pattern jumping back to the first on row 40.
    wrapping.setCell (1, 40, 2, 0, 0, 0xB, 0x00);
    cases.push_back ({ "MOD loop counting through a jump", wrapping.build(), 351 * kRow });

    // EE3 on row 8 makes it last four rows, unless a later channel of the row asks another (EE5).
    auto delay = modOfPatterns (2);
    delay.setCell (0, 8, 1, 0, 0, kModCellDelay, 0xE3);
    delay.setCell (0, 8, 2, 0, 0, kModCellDelay, 0xE5);
    delay.setCell (1, 63, 3, 0, 0, kModCellDelay, 0xEF);
    cases.push_back ({ "MOD pattern delay", delay.build(), (128 + 5 + 15) * kRow });

    // Speeds 4 and 2 row after row: speed 2 needs 375 BPM at the first speed's 4 rows a beat.
    auto alternating = modOfPatterns (1);
    for (int row = 0; row < 64; ++row)
        alternating.setCell (0, row, 3, 0, 0, kModSpeed, row % 2 == 0 ? 4 : 2);
    cases.push_back ({ "MOD speeds 4 and 2 alternating", alternating.build(), 32 * 4 * 0.02 + 32 * 2 * 0.02 });

    // Ending on speed 31: 24 BPM at 4 rows a beat, below the tempo lane's 30.
    auto slowEnd = modOfPatterns (1);
    slowEnd.setCell (0, 48, 3, 0, 0, kModSpeed, 31);
    cases.push_back ({ "MOD ending on speed 31", slowEnd.build(), 48 * kRow + 16 * 31 * 0.02 });

    // A jump back to a position not played yet goes on; the song ends at the first row it plays again.
    auto jumps = modOfPatterns (3);
    jumps.setCell (0, 63, 0, 0, 0, 0xB, 2);
    jumps.setCell (2, 63, 0, 0, 0, 0xB, 1);
    cases.push_back ({ "MOD jump back to a position not played", jumps.build(), 3 * 64 * kRow });

    // IT speeds above 31: 48 from the header, 255 (A FF) from row 32.
    test::ItFixture fast;
    fast.speed = 48;
    fast.patterns[0].events = { { 0, 0, 60 }, { 32, 1, -1, -1, -1, 1, 0xFF } };
    cases.push_back ({ "IT speeds above 31", fast.build(), 32 * 48 * 0.02 + 32 * 255 * 0.02 });

    // IT SB0 on row 4 and SB2 on row 7 play rows 4 to 7 three times; SE2 on
    // row 10 makes it three rows long; S63 on row 12 adds three ticks.
    test::ItFixture flow;
    flow.patterns[0].events = { { 0, 0, 60 },
                                { 4, 1, -1, -1, -1, 19, 0xB0 },
                                { 7, 1, -1, -1, -1, 19, 0xB2 },
                                { 10, 2, -1, -1, -1, 19, 0xE2 },
                                { 12, 2, -1, -1, -1, 19, 0x63 } };
    cases.push_back ({ "IT pattern loop, delay and extra ticks", flow.build(), (4 + 3 * 4 + 56 + 2) * kRow + 3 * 0.02 });

    // IT T02 slides the tempo down by 2 a tick after each row's first, T11
    // up by 1; the row plays at the tempo it slides to.
    test::ItFixture slide;
    slide.patterns[0].rows = 4;
    slide.patterns[0].events = { { 0, 0, 60, -1, -1, 20, 0x02 }, { 1, 0, -1, -1, -1, 20, 0x02 }, { 2, 0, -1, -1, -1, 20, 0x11 } };
    cases.push_back ({ "IT tempo slides", slide.build(), 6 * 2.5 * (1 / 115.0 + 1 / 105.0 + 2 / 110.0) });

    // The same in Scream Tracker 3: T02 on row 0 slides the tempo to 115.
    test::S3mFixture s3m;
    s3m.patterns[0].events = { { 0, 0, 0x40, 1, -1, 20, 0x02 }, { 2, 1, -1, 0, -1, 19, 0xB0 }, { 3, 1, -1, 0, -1, 19, 0xB1 },
                               { 5, 1, -1, 0, -1, 19, 0xE1 }, { 40, 1, -1, 0, -1, 1, 40 } };
    // The header bytes our reader passes over and the oracle wants: end of title, file type, tracker version.
    const auto withOracleHeader = [] (juce::MemoryBlock bytes) {
        auto* header = static_cast<uint8_t*> (bytes.getData());
        header[28] = 0x1A;
        header[29] = 16;
        header[40] = 0x20;
        header[41] = 0x13;
        return bytes;
    };
    cases.push_back ({ "S3M tempo slide, pattern loop, delay and speed above 31", withOracleHeader (s3m.build()),
                       ((40 + 2 + 1) * 6 + 24 * 40) * 2.5 / 115 });
    test::S3mFixture s3mSlow;
    s3mSlow.speed = 40;
    s3mSlow.patterns[0].events = { { 0, 0, 0x40, 1 } };
    cases.push_back ({ "S3M starting at speed 40", withOracleHeader (s3mSlow.build()), 64 * 40 * 0.02 });

    // OctaMED command 09 sets the ticks a line: BPM mode at 125 and four
    // lines a beat plays 6 ticks of 50 a second, then 3 from row 32.
    test::MedFixture ticks;
    ticks.version = 1;
    ticks.blocks[0].notes = { { 0, 0, 13, 1 }, { 32, 1, 0, 0, 0x09, 0x03 } };
    ticks.samples[0].data = test::MedFixture::signed8 (std::vector<int> (64, 40));
    cases.push_back ({ "OctaMED ticks a line", ticks.build(), 32 * 6 / 50.0 + 32 * 3 / 50.0 });

    // OctaMED 16 00 on row 8 and 16 02 on row 15 play rows 8 to 15 three times; 1E 03 on row 20 makes it four rows long.
    test::MedFixture medFlow;
    medFlow.version = 1;
    medFlow.blocks[0].notes = { { 0, 0, 13, 1 }, { 8, 1, 0, 0, 0x16, 0x00 }, { 15, 1, 0, 0, 0x16, 0x02 }, { 20, 2, 0, 0, 0x1E, 0x03 } };
    medFlow.samples[0].data = test::MedFixture::signed8 (std::vector<int> (64, 40));
    cases.push_back ({ "OctaMED loop and line delay", medFlow.build(), (64 + 2 * 8 + 3) * 6 / 50.0 });

    // OctaMED 0F 00 goes on to the next block after its line.
    test::MedFixture medBreak;
    medBreak.version = 1;
    medBreak.blocks.resize (2);
    medBreak.blocks[0].notes = { { 0, 0, 13, 1 }, { 15, 1, 0, 0, 0x0F, 0x00 } };
    medBreak.playSequence = { 0, 1 };
    medBreak.samples[0].data = test::MedFixture::signed8 (std::vector<int> (64, 40));
    cases.push_back ({ "OctaMED block break", medBreak.build(), (16 + 64) * 6 / 50.0 });

    // The eight-channel mode's tempo 5 plays 131 x 2 / 5 ticks a second; tempos above 10 play as 10 (99).
    for (const int tempo : { 5, 33 })
    {
        test::MedFixture eight;
        eight.flags = 0x40;
        eight.flags2 = 0;
        eight.tempo = (uint16_t) tempo;
        eight.blocks[0].notes = { { 0, 0, 13, 1 } };
        eight.samples[0].data = test::MedFixture::signed8 (std::vector<int> (64, 40));
        cases.push_back ({ "OctaMED eight-channel tempo " + juce::String (tempo), eight.build(),
                           64 * 6 / ((tempo == 5 ? 131 : 99) * 0.4) });
    }
    return cases;
}
} // namespace

class ModuleTimingTest : public test::TempHomeTest
{
};

TEST_F (ModuleTimingTest, SongsLastAsTheirRowsPlayInEveryLayout)
{
    const auto* openmpt = test::Openmpt::load();
    for (const auto& c : timingCases())
    {
        for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            Project project;
            const auto result = importTrackerModuleData (c.bytes.getData(), c.bytes.getSize(), "timing", project, scratch(), mode);
            ASSERT_TRUE (result.ok) << c.what << ": " << result.error;
            EXPECT_NEAR (test::songSeconds (project), c.seconds, 1e-6) << c.what << " in " << moduleImportModeName (mode);
            for (const auto& point : project.tempoLane)
            {
                EXPECT_GE (point.bpm, 30.0) << c.what;
                EXPECT_LE (point.bpm, 300.0) << c.what;
            }
        }
        // The rules the seconds come from are the players' own.
        if (openmpt != nullptr)
        {
            test::OracleModule oracle (*openmpt, c.bytes);
            ASSERT_NE (oracle.module, nullptr) << c.what;
            EXPECT_NEAR (openmpt->durationSeconds (oracle.module), c.seconds, 0.005 + c.seconds * 0.001) << c.what;
        }
    }
}

TEST_F (ModuleTimingTest, RowsTooLongForTheSlowestTempoTakeEmptyRowsAfterThem)
{
    // Speed 255 at tempo 32: one row lasts 19.9 s, 3 BPM at one row a beat.
    test::ItFixture slow;
    slow.speed = 255;
    slow.tempo = 32;
    slow.patterns[0].rows = 2;
    slow.patterns[0].events = { { 0, 0, 60, -1, 40 }, { 1, 0, 62 } };
    // Notes sound only where the song has a sample to play.
    test::ItFixture::Sample tone;
    tone.length = 64;
    tone.data.assign (64, 40);
    slow.samples.push_back (tone);
    const auto bytes = slow.build();
    Project project;
    ASSERT_TRUE (importTrackerModuleData (bytes.getData(), bytes.getSize(), "slow.it", project, scratch(), ModuleImportMode::straight).ok);
    EXPECT_NEAR (test::songSeconds (project), 2 * 255 * 2.5 / 32, 1e-6);
    const auto& pattern = project.patterns.front();
    const double rowsPerSecond = 1.0 / (255 * 2.5 / 32);
    // Each row takes as many rows as bring it to 30 BPM or more.
    const int span = (int) std::ceil (30.0 / (rowsPerSecond * 60.0 / pattern.stepsPerBeat));
    ASSERT_GE (pattern.rowCount(), 2 * span);
    EXPECT_EQ (pattern.rows[0].notes[0].note, 60);
    EXPECT_EQ (pattern.rows[0].notes[0].volume, 80);
    for (int r = 1; r < span; ++r)
        EXPECT_TRUE (pattern.rows[(size_t) r].notes[0].isEmpty()) << r;
    EXPECT_EQ (pattern.rows[(size_t) span].notes[0].note, 62);
}

TEST_F (ModuleTimingTest, LoopsNestedPastAnyRealLengthStopAtTheRowCap)
{
    // Eight channels each loop fifteen times more over a longer stretch from
    // row 0: sixteen to the eighth rows played, far past any song.
    ImportedSong song;
    song.formatName = "Test";
    song.channelCount = 8;
    song.patterns.resize (1);
    setImportedPatternShape (song.patterns[0], 64, 8);
    song.patterns[0].cells[0][0].note = 60;
    for (int c = 0; c < 8; ++c)
        song.patterns[0].cells[(size_t) (2 * c + 1)][(size_t) c].patternLoop = 15;
    song.orders = { 0 };
    ImportedSample sample;
    sample.audio.setSize (1, 16);
    sample.audio.clear();
    song.samples.push_back (sample);
    for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
    {
        Project project;
        ASSERT_TRUE (convertImportedSong (song, "loops", project, scratch(), mode).ok);
        double end = 0.0;
        for (const auto& clip : project.clips)
            end = std::max (end, clip.startBeat + clip.lengthBeats);
        EXPECT_GT (end * 4, 60000.0) << moduleImportModeName (mode);
        EXPECT_LE (end * 4, 131072.0) << moduleImportModeName (mode);
    }
}
