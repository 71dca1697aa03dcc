// `vtool mcp serve` driven from outside: python sockets and curl on the wire,
// and the official MCP TypeScript SDK as a real client (tests/control/peer),
// whose edits are read back from the song the server saved.
#include "document/ProjectSerializer.h"
#include "tests/support/TestSupport.h"

namespace velmora
{
namespace
{
class McpPeer : public test::TempHomeTest
{
protected:
    static constexpr int kPatternId = 42;

    // A pattern whose name holds a control character and non-ASCII text.
    juce::File writeSong()
    {
        Project song;
        song.tracks = { Track {} };
        Pattern pattern;
        pattern.id = kPatternId;
        pattern.name = juce::String::fromUTF8 ("Bell\x07 Caf\xc3\xa9 \xe2\x9c\x93");
        pattern.reshape (1, 4, 1, 0);
        pattern.rows[0].notes[0] = NoteCell { 60, 0, -1, -1, 0 };
        song.patterns = { pattern };
        scratch().createDirectory();
        const auto file = scratch().getChildFile ("song.velmora");
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, file, &error)) << error;
        return file;
    }

    // The driver's exit code (77: skipped) and everything it printed.
    int drive (const char* mode, juce::String& output, Project* savedSong = nullptr)
    {
        const auto controlDir = test::testDataDir().getSiblingFile ("control");
        const auto saved = scratch().getChildFile ("saved.velmora");
        juce::ChildProcess process;
        const juce::StringArray command { "python3", controlDir.getChildFile ("mcp_peer.py").getFullPathName(), mode,
                                          VELMORA_VTOOL_PATH, writeSong().getFullPathName(), saved.getFullPathName(),
                                          controlDir.getChildFile ("peer").getFullPathName(), juce::String (kPatternId) };
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (600000);

        if (process.getExitCode() == 0)
        {
            Project reloaded;
            juce::String error;
            EXPECT_TRUE (ProjectSerializer::loadFromFile (saved, reloaded, &error)) << error;
            EXPECT_EQ (reloaded.patterns.size(), (size_t) 1);
            if (savedSong != nullptr)
                *savedSong = reloaded;
        }
        return (int) process.getExitCode();
    }
};

TEST_F (McpPeer, WireRequestsFromSocketsAndCurlGetTheirReplies)
{
    juce::String output;
    EXPECT_EQ (drive ("wire", output), 0) << output;
}

TEST_F (McpPeer, OfficialSdkClientInitialisesListsReadsAndEdits)
{
    juce::String output;
    Project saved;
    const auto code = drive ("sdk", output, &saved);
    if (code == 77)
        GTEST_SKIP() << output;
    ASSERT_EQ (code, 0) << output;

    // What the client's edits left in the song the server saved.
    EXPECT_EQ (saved.bpm, 140.0);
    ASSERT_EQ (saved.tracks.size(), (size_t) 2);
    EXPECT_EQ (saved.tracks[1].name, "Peer");
    EXPECT_EQ (saved.tracks[1].trackType, TrackType::MidiTrack);
    ASSERT_EQ (saved.clips.size(), (size_t) 1);
    EXPECT_EQ (saved.clips[0].trackIndex, 1);
    EXPECT_EQ (saved.clips[0].startBeat, 4.0);
    ASSERT_EQ (saved.patterns[0].rows.size(), (size_t) 4);
    EXPECT_EQ (saved.patterns[0].rows[1].notes[0].note, 64);
    EXPECT_EQ (saved.patterns[0].rows[2].notes[0].note, 67);
    EXPECT_EQ (saved.patterns[0].rows[3].notes[0].note, -1) << "a call with one wrong cell writes none";
}
} // namespace
} // namespace velmora
