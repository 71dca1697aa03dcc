// MIDI files through the import entry: detection, ZIP archives, the layout a
// MIDI song is converted in, its tempo lane, vtool, and damaged files.
#include "MidiFixture.h"

#include "import/module/MidiFileReader.h"
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"
#include "RenderedLoudness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Every test here builds its input with csvmidi when it runs, and an import needs a folder for the
// audio it may write, so the fixture settles both before a test body starts.
class MidiImportTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here and the test body then does not run, so the tests can
        // assume the program exists. Text that csvmidi refuses still shows up as an empty block,
        // hence the size checks in the tests.
        if (! MidiFixture::available())
            GTEST_SKIP() << "csvmidi (Debian midicsv) is not installed; scripts/install-deps.sh installs it";
        samples().createDirectory();
    }

    // Kept apart from files a test puts straight into scratch(), so finding this folder empty
    // proves that the import wrote nothing.
    juce::File samples() const { return scratch().getChildFile ("samples"); }

    // Two tracks, a chord, a legato pair and a tempo change at beat 4.
    static juce::MemoryBlock song()
    {
        // With 480 ticks per beat and eight rows per beat, a row is 60 ticks. The second bass note
        // starts at 240, 20 ticks before the first one ends at 260, and that overlap is what makes
        // Bass need two channels. The tempo change at 1920 falls on row 32.
        return MidiFixture { 1, 480,
                             { { trackName ("Conductor"), tempoEvent (0, 500000), tempoEvent (1920, 1000000) },
                               { trackName ("Keys"), noteOn (0, 60), noteOn (0, 64), noteOff (960, 60), noteOff (960, 64) },
                               { trackName ("Bass"), noteOn (0, 36), noteOn (240, 38), noteOff (260, 36), noteOff (3840, 38) } } }
            .build();
    }

    static juce::MemoryBlock zipOf (const juce::String& name, const juce::MemoryBlock& content)
    {
        juce::ZipFile::Builder builder;
        // The builder takes ownership of the stream, and the flag true makes the stream keep its
        // own copy of the content.
        builder.addEntry (new juce::MemoryInputStream (content, true), 9, name, juce::Time());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }
};
} // namespace

TEST_F (MidiImportTest, OpensAsASongSplitByTrackWithItsTempoChanges)
{
    const auto bytes = song();
    // An empty block means csvmidi failed. Stopping here keeps that from looking like an import
    // error.
    ASSERT_GT (bytes.getSize(), 0u);
    // The bare file and the archive must give the same project, so both run through the same
    // checks. Archive and entry share the stem "tune", so the name check holds for either.
    for (const auto& [name, data] : { std::pair { juce::String ("tune.mid"), bytes }, std::pair { juce::String ("tune.zip"), zipOf ("tune.mid", bytes) } })
    {
        SCOPED_TRACE (name);
        Project project;
        const auto result = importTrackerModuleData (data.getData(), data.getSize(), name, project, samples(), ModuleImportMode::straight);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.formatName, "Standard MIDI");
        // The call asks for the straight mode, yet a MIDI song is expected to report the split by
        // track.
        EXPECT_TRUE (result.summary.contains ("[Split by Track]")) << result.summary;
        EXPECT_EQ (result.channelCount, 4); // Keys' chord takes two, Bass's legato two
        // Conductor holds no notes and so gets no instrument, which leaves Keys and Bass at
        // indices 0 and 1.
        EXPECT_EQ (result.instrumentCount, 2);
        EXPECT_EQ (project.name, "tune");
        EXPECT_DOUBLE_EQ (project.bpm, 120.0);
        ASSERT_FALSE (project.tempoLane.empty());
        // Tick 1920 / 480 is beat 4, and 60,000,000 / 1,000,000 microseconds per quarter is 60
        // BPM. The opening 500,000 gives the 120 checked above.
        EXPECT_NEAR (project.tempoLane.back().beat, 4.0, 1e-9);
        EXPECT_NEAR (project.tempoLane.back().bpm, 60.0, 1e-9);
        ASSERT_EQ (project.instruments.size(), 2u);
        EXPECT_EQ (project.instruments[0].synthPreset, 0);
        EXPECT_EQ (project.instruments[1].synthPreset, 1);
        EXPECT_TRUE (samples().findChildFiles (juce::File::findFiles, true).isEmpty()); // no audio to write
    }
}

TEST_F (MidiImportTest, TheSummaryNamesWhatWasLeftOut)
{
    // A 40-note chord, a note at beat 600 and 17 tracks: the song keeps 512
    // beats, 16 tracks and 32 channels, of which the 15 other tracks keep
    // one each, leaving 17 for the chord; it says what it dropped.
    MidiFixture file { 1, 480, {} };
    file.tracks.resize (17);
    // Forty different pitches, 20 to 59, start together with no note-off, so no two can take turns
    // on a channel.
    for (int n = 0; n < 40; ++n)
        file.tracks[0].push_back (noteOn (0, 20 + n));
    // 288000 / 480 is beat 600, and 600 - 512 gives the 88 beats in the summary. This note counts
    // there and not among the 23, which are the chord's 40 less the 17 kept.
    file.tracks[0].push_back (noteOn (288000, 70));
    // These notes start at tick 0 with the chord, so each kept track needs a channel at that
    // moment. Index 16 is the seventeenth track, the one left out.
    for (int t = 1; t < 17; ++t)
        file.tracks[(size_t) t] = { noteOn (0, 40 + t), noteOff (480, 40 + t) };
    const auto bytes = file.build();
    ASSERT_GT (bytes.getSize(), 0u);
    Project project;
    const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "long.mid", project, samples(),
                                                 ModuleImportMode::straight);
    ASSERT_TRUE (result.ok) << result.error;
    // Matching the end of the summary fixes the order of the three losses and shows that nothing
    // follows them.
    EXPECT_TRUE (result.summary.endsWith (" Left out: 88 beat(s) past the end, 23 note(s) over the 32-channel cap, "
                                          "1 track(s) past the sixteenth."))
        << result.summary;
}

TEST_F (MidiImportTest, VtoolRawShowsTheChannelsTheReaderMade)
{
    const auto file = scratch().getChildFile ("tune.mid");
    // Each song() call runs csvmidi again on the same text. The temporary block behind the pointer
    // lives until the whole statement is done.
    ASSERT_TRUE (file.replaceWithData (song().getData(), song().getSize()));
    juce::String stdOut, stdErr;
    ASSERT_EQ (runVtool ({ "import", file.getFullPathName(), "--raw" }, &stdOut, &stdErr), 0) << stdErr;
    ASSERT_TRUE (isStrictJson (stdOut));
    const auto imported = juce::JSON::parse (stdOut)["imported"];
    EXPECT_EQ (imported["channelCount"], juce::var (4));
    EXPECT_EQ (imported["samples"][1]["name"], juce::var ("Bass"));
    juce::StringArray cells;
    // Each cell becomes row:channel:note/instrument/tempo, so one string comparison covers the
    // position, content and order of the whole first pattern.
    for (const auto& cell : *imported["patterns"][0]["cells"].getArray())
        cells.add (cell["r"].toString() + ":" + cell["c"].toString() + ":" + cell["note"].toString() + "/"
                   + cell["instrument"].toString() + "/" + cell["tempo"].toString());
    // Here -1 marks an unset field and -2 a note's end. The bass note-off at 260 rounds to row 4
    // (260 / 60 = 4.33), where channel 2 ends as channel 3 starts. The chord ends on row 960 / 60
    // = 16. The last note-off, 3840 / 60 = 64, lies past this pattern's rows 0 to 63 and so is
    // absent.
    EXPECT_EQ (cells.joinIntoString (" "), "0:0:60/0/-1 0:1:64/0/-1 0:2:36/1/-1 4:2:-2/-1/-1 4:3:38/1/-1 16:0:-2/-1/-1 "
                                           "16:1:-2/-1/-1 32:0:-1/-1/60");
}

TEST_F (MidiImportTest, DamagedFilesImportOrFailWithTheMidiMessages)
{
    const auto whole = song();
    ASSERT_GT (whole.getSize(), 0u);
    // Damaged bytes may be refused or accepted. A refusal must carry one of the two known
    // messages, and an accepted song must keep to 1 to 32 channels and also convert.
    const auto check = [this] (const juce::MemoryBlock& bytes, const juce::String& what) {
        ImportedSong song;
        juce::String error;
        if (! parseMidiFile (bytes.getData(), bytes.getSize(), song, error))
        {
            EXPECT_TRUE (error == "Could not parse Standard MIDI File." || error == "MIDI file contains no note events.")
                << what << ": " << error;
            return;
        }
        EXPECT_GE (song.channelCount, 1) << what;
        EXPECT_LE (song.channelCount, 32) << what;
        Project project;
        const auto result = convertImportedSong (song, "damaged", project, samples(), ModuleImportMode::straight);
        EXPECT_TRUE (result.ok) << what << ": " << result.error;
    };
    // Tries every proper prefix, from no bytes at all to one byte short. Each block is copied at
    // its cut length, so the parser is given nothing of the rest.
    for (size_t length = 0; length < whole.getSize(); ++length)
        check (juce::MemoryBlock (whole.getData(), length), "cut at " + juce::String ((int) length));
    // The masks flip the lowest bit, the top bit and all bits: 0x3C becomes 0x3D, 0xBC and 0xC3.
    // In MIDI the top bit tells status bytes from data and continues variable-length numbers, so
    // flipping it shifts how later bytes are read.
    for (size_t at = 0; at < whole.getSize(); ++at)
        for (const uint8_t mask : { 0x01, 0x80, 0xFF })
        {
            // A fresh copy for each mask keeps the damage to a single byte.
            auto flipped = whole;
            static_cast<uint8_t*> (flipped.getData())[at] ^= mask;
            check (flipped, "byte " + juce::String ((int) at) + " ^ " + juce::String (mask));
        }
}

TEST_F (MidiImportTest, NotesSoundForTheirOwnLengthShorterThanARowOrLongerThanAPattern)
{
    // At 120 BPM a beat lasts 0.5 s; a pattern holds eight of them.
    struct Case
    {
        const char* what;
        long offTick;            // of the note started at tick 0, 480 ticks a beat
        // Windows between the two times are not checked, which leaves room for the note to fade. A
        // soundsUntil of 0 checks only the silence.
        double soundsUntil, silentFrom; // seconds
    };
    // Tick 5 rounds to row 0, where the note starts, so it ends on row 1, 0.0625 s in. Tick 9600
    // is beat 20, or 10 s, past the pattern boundaries at beats 8 and 16.
    const Case cases[] = {
        { "a note of 0.01 beat ends on the row after its own", 5, 0.0, 0.6 },
        { "a note of 20 beats lasts through the patterns it spans", 9600, 9.5, 10.6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A second track's note at beat 28 keeps the song going past the first note.
        const auto bytes = MidiFixture { 1, 480,
                                         { { tempoEvent (0, 500000), noteOn (0, 60), noteOff (c.offTick, 60) },
                                           { noteOn (13440, 72), noteOff (13680, 72) } } }
                               .build();
        Project project;
        const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "notes.mid", project, samples(),
                                                     ModuleImportMode::splitByTrack);
        ASSERT_TRUE (result.ok) << result.error;
        project.tracks[1].muted = true; // only the first note is measured
        const auto loudness = importedLoudness (project, 48000.0, 0.1);
        // The loop below reads 130 windows of 0.1 s, or 13 s. The second track's note comes at
        // beat 28, 14 s, so a song that stopped early fails here instead of passing as silence.
        ASSERT_GT (loudness.windows.size(), 130u);
        for (size_t i = 0; i < loudness.windows.size() && i < 130; ++i)
        {
            const double at = (double) i * 0.1;
            if (at + 0.1 <= c.soundsUntil)
                EXPECT_GT (loudness.windowDb (i), -40.0) << "at " << at << " s";
            else if (at >= c.silentFrom)
                EXPECT_LT (loudness.windowDb (i), -70.0) << "at " << at << " s";
        }
    }
}

// The song's tempos lie in 40-240 BPM; one outside is held at the nearest,
// and the summary says by how much that moves the song's end.
TEST_F (MidiImportTest, TemposOutsideTheSongsRangeAreSaidWithTheLengthTheyMove)
{
    struct Case
    {
        long microsecondsPerQuarter;
        // The file's tempo is 60,000,000 / microsecondsPerQuarter: 240000 gives 250 BPM and
        // 2000000 gives 30.
        double fileBpm, heldBpm;
        const char* direction;
    };
    for (const auto& c : { Case { 240000, 250.0, 240.0, "later" }, Case { 2000000, 30.0, 40.0, "earlier" } })
    {
        const auto bytes = MidiFixture { 1, 480, { { tempoEvent (0, c.microsecondsPerQuarter), noteOn (0, 60), noteOff (480 * 16, 60) } } }
                               .build();
        ASSERT_GT (bytes.getSize(), 0u);
        Project project;
        const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "fast.mid", project, samples(),
                                                     ModuleImportMode::straight);
        ASSERT_TRUE (result.ok) << result.error;
        // The song plays its whole patterns at the held tempo, where the file would play them at its own.
        const double seconds = test::songSeconds (project);
        // Length goes inversely with tempo, so the file's own length is seconds x held / file.
        // Every 16 beats last 4 s at 240 BPM against 3.84 s at 250, so the end moves 0.16 s later;
        // at 40 against 30 they last 24 s instead of 32, and the result is negative, meaning
        // earlier.
        const double moved = seconds - seconds * c.heldBpm / c.fileBpm;
        // Makes sure the shift is large enough to show in the two decimals of the summary. The
        // sign is dropped there, and the direction word carries it.
        EXPECT_GT (std::abs (moved), 0.1);
        EXPECT_TRUE (result.summary.contains ("1 tempo(s) outside 40-240 BPM held at the nearest: the song ends "
                                              + juce::String (std::abs (moved), 2) + " s " + c.direction + "."))
            << result.summary;
    }
}
