/*
 * Pins the songs the program builds in code, the demo song and the untitled one, down to
 * identifiers, scene slots and single cells. The expected values are written out by hand, so a
 * change to the builders shows up here as a difference. The file tests then write the demo song to
 * a folder, load it, save it again and compare. They also check that a file already there is left
 * alone and that the path is reported even when nothing was written.
 */
#include "document/DemoProject.h"
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
// Returns a reference into the project, which must outlive it and have at least one pattern. An
// unknown name records a failure and falls back to the first pattern, so later checks may fail as
// well.
const Pattern& patternNamed (const Project& p, const char* name)
{
    for (const auto& pattern : p.patterns)
        if (pattern.name == name)
            return pattern;
    ADD_FAILURE() << "no pattern " << name;
    return p.patterns.front();
}

NoteCell cell (int note, int instrument, int volume, int pan = -1)
{
    // The casts are needed because braces refuse to narrow an int variable to int16_t.
    return { (int16_t) note, (int16_t) instrument, (int16_t) volume, (int16_t) pan, 0 };
}
} // namespace

TEST (DemoProject, StructureAndIdentifiers)
{
    const auto p = createDemoProject();
    EXPECT_EQ (p.name, "Neon Pulse (Demo)");
    EXPECT_EQ (p.bpm, 126.0);
    EXPECT_EQ (p.instruments.size(), 5u);
    EXPECT_EQ (p.tracks.size(), 4u);
    EXPECT_EQ (p.patterns.size(), 6u);
    EXPECT_EQ (p.clips.size(), 13u);
    ASSERT_EQ (p.liveSceneNames.size(), 8u);
    EXPECT_EQ (p.liveSceneNames[3], "16b Polymetric");
    EXPECT_EQ (p.liveSceneNames[4], "Scene 5");
    EXPECT_EQ (p.liveSceneSlots[7], (std::vector<int> { -1, -1, -1, -1 }));

    // Identifiers come from one counter that starts at 100: two effects take 100 and 101, four
    // tracks 102 to 105, six patterns 106 to 111 and thirteen clips 112 to 124, which leaves 125
    // as the next. Creating anything in another order or adding an object shifts every number
    // after it.
    EXPECT_EQ (p.globalFx[0].id, 100);
    EXPECT_EQ (p.globalFx[0].pluginId, "velmora.fx.shimmer");
    EXPECT_EQ (p.globalFx[1].pluginName, "Velmora Tape Delay");
    EXPECT_TRUE (p.globalFx[2].isEmpty());
    EXPECT_EQ (p.tracks[0].id, 102);
    EXPECT_EQ (p.tracks[3].id, 105);
    EXPECT_EQ (p.patterns[0].id, 106);
    EXPECT_EQ (p.clips.front().id, 112);
    EXPECT_EQ (p.clips.back().id, 124);
    EXPECT_EQ (p.nextIdCounter, 125);

    EXPECT_EQ (p.instruments[2].synthPreset, 3);
    EXPECT_EQ (p.instruments[0].kind, InstrumentKind::Sampler);
    EXPECT_EQ (p.tracks[1].eq.bands[2].gainDb, 1.5f);
    // Compared exactly, so the literal must be a float: 0.12 has no exact binary form, and the
    // double of that value would differ.
    EXPECT_EQ (p.tracks[3].pan, 0.12f);
    EXPECT_EQ (p.patterns[5].rowCount(), 128);
    EXPECT_EQ (p.patterns[5].colorIndex, 2);
    EXPECT_EQ (p.patterns[4].colorIndex, 4);

    // Slots hold pattern identifiers, not indices, one for each of the four tracks, with -1 for
    // none. Counting from 106, 108 is the third pattern and 111 the sixth.
    EXPECT_EQ (p.liveSceneSlots[1], (std::vector<int> { 106, 108, 109, -1 }));
    EXPECT_EQ (p.liveSceneSlots[3], (std::vector<int> { 106, 108, 111, 110 }));
    EXPECT_EQ (p.clips[5].label, "Bass B");
    EXPECT_EQ (p.clips[5].patternId, 108);
    EXPECT_EQ (p.clips[8].startBeat, 8.0);
    EXPECT_EQ (p.clips[11].startBeat, 16.0);
}

TEST (DemoProject, PatternContent)
{
    const auto p = createDemoProject();
    const auto& drums = patternNamed (p, "Drums A");
    EXPECT_EQ (drums.rows[44].notes[0], cell (36, 0, 108));
    EXPECT_EQ (drums.rows[44].notes[2], cell (46, 0, 84, 74));
    // The first place is empty while the second and third are filled: notes keep their column and
    // do not move up to close a gap.
    EXPECT_TRUE (drums.rows[60].notes[0].isEmpty());
    EXPECT_EQ (drums.rows[60].notes[1], cell (39, 0, 95));
    EXPECT_EQ (fxCellToText (drums.rows[60].fx[0]), "E92");
    EXPECT_EQ (drums.rows[60].notes[2].note, 46);
    EXPECT_TRUE (drums.rows[2].notes[0].isEmpty() && drums.rows[2].notes[1].isEmpty());
    EXPECT_EQ (drums.rows[2].notes[2], cell (42, 0, 48, 70));
    EXPECT_EQ (drums.rows[16].notes[0].volume, 120);
    EXPECT_EQ (drums.rows[24].notes[1], cell (38, 0, 110));

    const auto& bassA = patternNamed (p, "Bass Groove A");
    const auto& bassB = patternNamed (p, "Bass Groove B");
    for (const auto* bass : { &bassA, &bassB })
        EXPECT_EQ (bass->rows[62].notes[0], cell (NoteCell::kNoteOff, -1, -1));
    EXPECT_EQ (fxCellToText (bassA.rows[6].fx[0]), "318");
    // This cell carries a note alone, with instrument and volume at -1, while row 56 gives all
    // three. The effect texts and row 62 pin the other forms a cell can take.
    EXPECT_EQ (bassB.rows[52].notes[0], cell (38, -1, -1));
    EXPECT_EQ (bassB.rows[56].notes[0], cell (40, 1, 112));
    EXPECT_EQ (fxCellToText (bassB.rows[56].fx[0]), "444");
    // Compares the entire row: where the second bass pattern does not depart from the first, the
    // two must be equal.
    EXPECT_EQ (bassB.rows[10], bassA.rows[10]);

    const auto& arp = patternNamed (p, "Tracker Arp");
    EXPECT_EQ (arp.rows[8].notes[0], cell (72, 3, 96, 84));
    EXPECT_EQ (fxCellToText (arp.rows[32].fx[0]), "047");
    EXPECT_EQ (fxCellToText (arp.rows[32].fx[1]), "A02");

    const auto& prog = patternNamed (p, "Pad Prog 16b");
    EXPECT_EQ (prog.rows[64].notes[1], cell (55, 2, 86));
}

TEST (DemoProject, UntitledSong)
{
    const auto p = createUntitledProject();
    EXPECT_EQ (p.name, "Untitled Velmora");
    ASSERT_EQ (p.instruments.size(), 1u);
    EXPECT_EQ (p.instruments[0].name, "Synth");
    ASSERT_EQ (p.tracks.size(), 1u);
    // There are no effects to take numbers here, so the one track gets 100 and the counter stands
    // at 101.
    EXPECT_EQ (p.tracks[0].id, 100);
    EXPECT_EQ (p.nextIdCounter, 101);
    EXPECT_TRUE (p.patterns.empty() && p.clips.empty());
    // Eight scenes with one empty slot each, because the song has a single track.
    EXPECT_EQ (p.liveSceneSlots, (std::vector<std::vector<int>> (8, std::vector<int> { -1 })));
}

class DemoFileTest : public test::TempHomeTest
{
};

TEST_F (DemoFileTest, WrittenOnceAndNeverOverwritten)
{
    // Neither folder of this path exists yet, so writing the file has to create both.
    const auto folder = scratch().getChildFile ("deep/Projects");
    juce::String path;
    ASSERT_TRUE (writeDemoProjectFile (folder, &path));
    const auto file = folder.getChildFile ("Neon Pulse (Demo).velmora");
    EXPECT_EQ (path, file.getFullPathName());

    const auto text = file.loadFileAsString();
    juce::String reason;
    EXPECT_TRUE (test::isStrictJson (text, &reason)) << reason;

    Project loaded;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (file, loaded));
    auto expected = createDemoProject();
    // The identifier and the file path are taken over from the loading side, which leaves every
    // other compared field to match on its own.
    expected.projectUuid = loaded.projectUuid;
    expected.filePath = file.getFullPathName();
    EXPECT_TRUE (loaded == expected);

    // save -> load -> save keeps the file byte for byte.
    const auto again = scratch().getChildFile ("again.velmora");
    // The loaded song still carries the path of the first file, yet the text must come out the
    // same, so the file's content does not depend on where it is saved.
    ASSERT_TRUE (ProjectSerializer::saveToFile (loaded, again));
    EXPECT_EQ (again.loadFileAsString(), text);

    ASSERT_TRUE (file.replaceWithText ("user edit"));
    juce::String secondPath;
    // Returns false for a file that already exists but still fills in the path, so a false result
    // does not by itself mean that there is no demo file.
    EXPECT_FALSE (writeDemoProjectFile (folder, &secondPath));
    EXPECT_EQ (secondPath, path);
    EXPECT_EQ (file.loadFileAsString(), "user edit");
}

TEST_F (DemoFileTest, AFolderThatCannotBeMadeFails)
{
    const auto blocker = scratch().getChildFile ("file");
    ASSERT_TRUE (scratch().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    juce::String path;
    // A folder cannot be made below a plain file, not even by root, so this fails whoever runs the
    // test.
    EXPECT_FALSE (writeDemoProjectFile (blocker.getChildFile ("sub"), &path));
    EXPECT_TRUE (path.endsWith ("Neon Pulse (Demo).velmora"));
}
