// Real MIDI files from a Debian game-data package against two independent
// readers, midicsv and python3-mido, used here only as oracles: every
// note-on of a collected track lands on row round(ticks / ticks per quarter
// x 8) of one of that track's channels, with its note and velocity. Skipped,
// with the reason, where the package or an oracle cannot be had.
#include "import/module/MidiFileReader.h"
#include "import/module/ModuleConversion.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace
{
// The MIDI files of the game's free music set, fetched and unpacked once per run.
struct PackageMidis
{
    juce::File folder;
    juce::Array<juce::File> files;
    // Stays empty when files were found; otherwise it is the reason SetUp gives for skipping.
    juce::String whyNot;

    PackageMidis()
    {
        // The time in milliseconds keeps the folders of separate runs apart.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velmora-midi-oracle-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        juce::ChildProcess fetch;
        // apt-get download puts the package in the current folder, hence the cd first, and
        // dpkg-deb -x unpacks it without installing it. The && chain makes any failed step the
        // exit code of the whole script.
        const auto script = "cd '" + folder.getFullPathName() + "' && apt-get download -q openttd-openmsx >/dev/null 2>&1"
                            + " && dpkg-deb -x openttd-openmsx_*.deb unpacked";
        if (! fetch.start (juce::StringArray { "sh", "-c", script }) || ! fetch.waitForProcessToFinish (180000)
            || fetch.getExitCode() != 0)
        {
            whyNot = "the Debian package openttd-openmsx could not be downloaded and unpacked";
            // Leaving files empty is how a failure is reported, since SetUp tests the list and not
            // whyNot.
            return;
        }
        files = folder.getChildFile ("unpacked").findChildFiles (juce::File::findFiles, true, "*.mid");
        // A directory search promises no order; sorting makes the files run in the same order each
        // time.
        files.sort();
        if (files.isEmpty())
            whyNot = "openttd-openmsx holds no MIDI files";
    }
    ~PackageMidis() { folder.deleteRecursively(); }

    static const PackageMidis& get()
    {
        // Built on the first call and kept until the program exits, when the destructor removes
        // the folder. A failed download is kept too and not tried again.
        static const PackageMidis midis;
        return midis;
    }
};

// One note-on as an oracle lists it: the MTrk chunk (0-based), ticks, note, velocity.
struct OracleNote
{
    int track = 0;
    juce::int64 tick = 0;
    int note = 0;
    int velocity = 0;
    bool operator< (const OracleNote& o) const
    {
        // Orders by track first, then tick, note and velocity. It covers the same four fields as
        // the equality below, so two sorted lists match exactly when they hold the same notes.
        return std::tie (track, tick, note, velocity) < std::tie (o.track, o.tick, o.note, o.velocity);
    }
    bool operator== (const OracleNote& o) const = default;
};

struct OracleListing
{
    int division = 0;
    std::vector<int> noteTracks; // chunks holding a note-on or note-off, in file order
    std::vector<OracleNote> noteOns; // sorted
};

juce::String runOracle (const juce::StringArray& command)
{
    juce::ChildProcess process;
    // Only standard output is captured, so warnings on standard error cannot mix with the listing.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Reading comes before waiting: a child that fills the pipe would block until someone reads
    // it, and the wait would run out.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // Output from a failed run is dropped, so an empty string stands for any failure and no
    // partial listing is compared.
    return process.getExitCode() == 0 ? text : juce::String();
}

// Both oracles print "division D", then "track T" for each note track and
// "on T TICK NOTE VELOCITY" for each note-on.
OracleListing parseListing (const juce::String& text)
{
    OracleListing listing;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        juce::StringArray f;
        f.addTokens (line, " ", {});
        // StringArray gives an empty string for an index out of range, so a blank line matches no
        // branch. The line "on 2 960 64 100" becomes track 2, tick 960, note 64, velocity 100.
        if (f[0] == "division")
            listing.division = f[1].getIntValue();
        else if (f[0] == "track")
            listing.noteTracks.push_back (f[1].getIntValue());
        else if (f[0] == "on")
            listing.noteOns.push_back ({ f[1].getIntValue(), f[2].getLargeIntValue(), f[3].getIntValue(), f[4].getIntValue() });
    }
    // Notes on the same tick may be listed in any order, so both listings are sorted before they
    // are compared.
    std::sort (listing.noteOns.begin(), listing.noteOns.end());
    return listing;
}

// mido gives delta times, so the script adds them up into absolute ticks. A note_on with velocity
// 0 is a note-off in MIDI: it marks the track as having notes but is not listed as a start.
const char* const kMidoLister = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print("division", f.ticks_per_beat)
for t, track in enumerate(f.tracks):
    tick = 0
    notes = False
    for m in track:
        tick += m.time
        if m.type in ("note_on", "note_off"):
            notes = True
        if m.type == "note_on" and m.velocity > 0:
            print("on", t, tick, m.note, m.velocity)
    if notes:
        print("track", t)
)";

OracleListing listWithMido (const juce::File& file)
{
    return parseListing (runOracle ({ "/usr/bin/python3", "-c", kMidoLister, file.getFullPathName() }));
}

OracleListing listWithMidicsv (const juce::File& file)
{
    OracleListing listing;
    juce::StringArray lines;
    lines.addLines (runOracle ({ "midicsv", file.getFullPathName() }));
    // The map keeps one entry per track in ascending order, which gives noteTracks the order that
    // mido's walk through the file produces.
    std::map<int, bool> notes;
    for (const auto& line : lines)
    {
        juce::StringArray f;
        // The quote character keeps a comma inside a track title from splitting the field. The
        // trim then removes the space that follows each comma, without which no event name would
        // match.
        f.addTokens (line, ",", "\"");
        f.trim();
        if (f[2] == "Header")
            listing.division = f[5].getIntValue();
        else if (f[2] == "Note_on_c" || f[2] == "Note_off_c")
        {
            // midicsv numbers tracks from 1, while the mido script counts from 0.
            const int track = f[0].getIntValue() - 1;
            notes[track] = true;
            if (f[2] == "Note_on_c" && f[5].getIntValue() > 0)
                listing.noteOns.push_back ({ track, f[1].getLargeIntValue(), f[4].getIntValue(), f[5].getIntValue() });
        }
    }
    for (const auto& [track, any] : notes)
        listing.noteTracks.push_back (track);
    std::sort (listing.noteOns.begin(), listing.noteOns.end());
    return listing;
}

using RowNote = std::tuple<int, int, int>; // absolute row, note, velocity

class MidiOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (! juce::File ("/usr/bin/midicsv").existsAsFile())
            GTEST_SKIP() << "midicsv is not installed; scripts/install-deps.sh installs it";
        // The probe prints only if the import succeeds, so empty output covers both a missing
        // Python and a missing module.
        if (runOracle ({ "/usr/bin/python3", "-c", "import mido; print(1)" }).isEmpty())
            GTEST_SKIP() << "python3-mido is not installed; scripts/install-deps.sh installs it";
        // Checked last because the first get() downloads the package, which is wasted time if an
        // oracle is missing.
        if (PackageMidis::get().files.isEmpty())
            GTEST_SKIP() << PackageMidis::get().whyNot;
    }
};
} // namespace

TEST_F (MidiOracleTest, EveryNoteOnLandsOnItsRowWithItsNoteAndVelocity)
{
    int compared = 0;
    for (const auto& file : PackageMidis::get().files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto mido = listWithMido (file);
        const auto midicsv = listWithMidicsv (file);
        ASSERT_GT (mido.division, 0) << "mido could not read the file";
        // The two oracles must agree before either can judge us.
        ASSERT_EQ (mido.division, midicsv.division);
        ASSERT_EQ (mido.noteTracks, midicsv.noteTracks);
        ASSERT_TRUE (mido.noteOns == midicsv.noteOns);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ImportedSong song;
        juce::String error;
        ASSERT_TRUE (parseMidiFile (bytes.getData(), bytes.getSize(), song, error)) << error;

        // Counts chunks with a note-on or note-off, not all chunks, and stops at the reader's
        // limit of 16 tracks. The reader must make one sample for each.
        const int collected = std::min<int> (16, (int) mido.noteTracks.size());
        ASSERT_EQ ((int) song.samples.size(), collected);
        const int rowsInSong = (int) song.patterns.size() * 64;
        std::vector<std::vector<RowNote>> expected ((size_t) collected), ours ((size_t) collected);
        for (const auto& on : mido.noteOns)
        {
            // Turns the chunk number into a position among the note tracks: with note tracks 1, 3
            // and 4, chunk 3 is at position 1. That position is what cell.instrument is compared
            // with below.
            const auto at = std::find (mido.noteTracks.begin(), mido.noteTracks.end(), on.track) - mido.noteTracks.begin();
            // This is floor(8 x tick / division + 1/2) in whole numbers. At division 480, tick 29
            // gives 944 / 960 = 0, tick 30 gives 960 / 960 = 1 and tick 240 gives 4.
            const int row = (int) ((16 * on.tick + mido.division) / (2 * mido.division)); // halves round up
            // Notes of tracks after the sixteenth and notes past the last pattern are not expected
            // from the reader.
            if (at < collected && row < rowsInSong)
                expected[(size_t) at].emplace_back (row, on.note, on.velocity);
        }
        std::map<int, int> trackOfChannel;
        for (size_t p = 0; p < song.patterns.size(); ++p)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < song.channelCount; ++c)
                {
                    const auto& cell = song.patterns[p].cells[(size_t) r][(size_t) c];
                    if (! cell.hasNote())
                        continue;
                    ASSERT_GE (cell.instrument, 0);
                    // The instrument indexes ours below, so a value out of range has to end the
                    // test first.
                    ASSERT_LT (cell.instrument, collected);
                    // A channel belongs to one track.
                    EXPECT_EQ (trackOfChannel.emplace (c, cell.instrument).first->second, cell.instrument) << c;
                    // Pattern 2, row 5 becomes absolute row 133. The volume is compared directly
                    // with the oracle's velocity, so the reader must pass it on unscaled.
                    ours[(size_t) cell.instrument].emplace_back ((int) p * 64 + r, cell.note, cell.volume);
                }
        for (int t = 0; t < collected; ++t)
        {
            std::sort (expected[(size_t) t].begin(), expected[(size_t) t].end());
            std::sort (ours[(size_t) t].begin(), ours[(size_t) t].end());
            // Below 32 channels the cap cannot have cost any notes, so the lists must be equal. At
            // 32 some may have been left out, so the test asks only that ours has no note the
            // oracle lacks. std::includes needs both ranges sorted and counts duplicates.
            if (song.channelCount < 32)
                EXPECT_TRUE (ours[(size_t) t] == expected[(size_t) t])
                    << "track " << t << ": " << ours[(size_t) t].size() << " notes, oracle " << expected[(size_t) t].size();
            else
                EXPECT_TRUE (std::includes (expected[(size_t) t].begin(), expected[(size_t) t].end(), ours[(size_t) t].begin(),
                                            ours[(size_t) t].end()));
        }

        Project project;
        // A song that was read correctly must also convert, with any audio going to the test's
        // scratch folder.
        EXPECT_TRUE (convertImportedSong (song, file.getFileNameWithoutExtension(), project, scratch(), ModuleImportMode::straight).ok);
        ++compared;
    }
    EXPECT_GT (compared, 0);
}
