/*
 * Tests the loop library from its factory table and compact note texts to loop files, the folder
 * scan and the choice of free file names. Reading a loop takes two steps, json::parse for the
 * syntax and loopFromJson for the content, and a refusal in the second leaves the caller's loop
 * untouched. The file tests work in a "Loops" folder inside the fixture's scratch directory, which
 * SetUp creates. Most reading tests start from kGoodLoop and replace a part of its text, so
 * renaming a key there can quietly disarm a replacement.
 */
#include "document/JsonText.h"
#include "document/LoopLibrary.h"
#include "support/TestSupport.h"

#include <set>

using namespace velmora;

namespace
{
class LoopLibraryTest : public test::TempHomeTest
{
protected:
    void SetUp() override { folder().createDirectory(); }
    juce::File folder() const { return scratch().getChildFile ("Loops"); }

    // The last three arguments select UTF-8, no byte-order mark, and line ends kept as they are in
    // the text.
    juce::File writeLoopText (const juce::String& fileName, const juce::String& text)
    {
        const auto f = folder().getChildFile (fileName);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }
};

// Returns null for an unknown id. The pointer stays usable because getFactoryLoops hands out the
// same list again, which the first test checks.
const LoopDefinition* findFactory (const juce::String& id)
{
    for (const auto& l : getFactoryLoops())
        if (l.id == id)
            return &l;
    return nullptr;
}

// Leaves out id, tempo, beats and root so that the defaults show, and gives its second note a
// velocity and a tier above their ranges so that clamping shows.
constexpr const char* kGoodLoop = R"({"format":"velmora-loop","version":1,"name":"My Groove","category":"drums",
  "notes":[{"step":0,"n":"kick"},{"step":4,"n":"snare","vel":300,"tier":9}]})";
} // namespace

TEST_F (LoopLibraryTest, FactoryListHoldsEveryCategoryInTableOrder)
{
    const auto& loops = getFactoryLoops();
    ASSERT_EQ (loops.size(), 61u);
    // The same address twice means the list is not rebuilt per call, so pointers and references
    // into it can be kept.
    EXPECT_EQ (&loops, &getFactoryLoops());

    int counts[4] = {};
    std::set<juce::String> ids;
    for (size_t i = 0; i < loops.size(); ++i)
    {
        const auto& l = loops[i];
        // The category serves as an index here, so its values have to stay within 0 to 3.
        ++counts[l.category];
        EXPECT_TRUE (ids.insert (l.id).second) << l.id;
        EXPECT_TRUE (l.builtIn);
        EXPECT_TRUE (l.id.startsWith (getLoopCategoryFileName (l.category) + ".")) << l.id;
        EXPECT_TRUE (l.beats == 4 || l.beats == 8 || l.beats == 16 || l.beats == 48) << l.id;
        EXPECT_TRUE (l.stepsPerBeat == 4 || l.stepsPerBeat == 3) << l.id;
        EXPECT_FALSE (l.notes.empty()) << l.id;
        EXPECT_FALSE (l.style.isEmpty()) << l.id;
        for (const auto& n : l.notes)
        {
            // Steps count from 0 over the whole loop: 4 beats of 4 steps allow 0 to 15.
            EXPECT_TRUE (n.step >= 0 && n.step < l.beats * l.stepsPerBeat) << l.id;
            EXPECT_TRUE (n.col >= 0 && n.col < l.columns) << l.id;
            EXPECT_TRUE (n.vel >= 1 && n.vel <= 127 && n.tier >= 1 && n.tier <= 3) << l.id;
        }
        // Melodic rows come first, then the drums.
        if (i > 0)
        {
            EXPECT_FALSE (loops[i - 1].category == LoopCategory::Drums && l.category != LoopCategory::Drums);
        }
    }
    EXPECT_EQ (counts[0], 16);
    EXPECT_EQ (counts[1], 9);
    EXPECT_EQ (counts[2], 15);
    EXPECT_EQ (counts[3], 21);

    const auto* rock = findFactory ("drums.rock-beat");
    ASSERT_NE (rock, nullptr);
    EXPECT_EQ (rock->root, 36);
    EXPECT_EQ (rock->columns, 3);
    EXPECT_EQ (rock->notes.size(), 3u + 2u + 8u);
    EXPECT_EQ (rock->style, (juce::StringArray { "rock", "pop", "punk" }));

    const auto* axis = findFactory ("chords.pop-axis");
    ASSERT_NE (axis, nullptr);
    EXPECT_EQ (axis->columns, 3);
    // The chords have three notes, so entries 0 to 2 form the first and entry 3 opens the second,
    // at step 16 and a semitone below the root.
    EXPECT_EQ (axis->notes[3], (LoopNote { 16, 0, 16, -1, 90, 1 }));
}

TEST_F (LoopLibraryTest, NoteTextsFollowTheirGrammar)
{
    std::vector<LoopNote> notes;
    int32_t columns = 0;
    // The order is step, length, offsets, then optional velocity, tier and first column. Offsets
    // joined by commas take neighbouring columns. A length of 0 is raised to 1, a missing velocity
    // is 100, and "7:3:" adds nothing because it has no offset.
    parseMelodicNoteText ("4:2:0,4,7:90:1  9:1:-3 5:0:12:70:2:2 7:3:", notes, columns);
    ASSERT_EQ (notes.size(), 5u);
    EXPECT_EQ (notes[0], (LoopNote { 4, 0, 2, 0, 90, 1 }));
    EXPECT_EQ (notes[2], (LoopNote { 4, 2, 2, 7, 90, 1 }));
    EXPECT_EQ (notes[3], (LoopNote { 9, 0, 1, -3, 100, 1 }));
    EXPECT_EQ (notes[4], (LoopNote { 5, 2, 1, 12, 70, 2 }));
    EXPECT_EQ (columns, 3);

    notes.clear();
    // Each character is one step: X, x, o and g are hits of falling velocity, with o in tier 2 and
    // g in tier 3, and a dot is a rest. Unknown lanes and words without "=" take no column, and
    // the second hatC goes back to column 0.
    parseDrumNoteText ("hatC=X.o snare=.xg bogus=xxx noequals kick=x hatC=...x", notes, columns);
    EXPECT_EQ (columns, 3);
    ASSERT_EQ (notes.size(), 6u);
    EXPECT_EQ (notes[0], (LoopNote { 0, 0, 1, 3, 112, 1 }));
    EXPECT_EQ (notes[1], (LoopNote { 2, 0, 1, 3, 78, 2 }));
    EXPECT_EQ (notes[2], (LoopNote { 1, 1, 1, 1, 96, 1 }));
    EXPECT_EQ (notes[3], (LoopNote { 2, 1, 1, 1, 54, 3 }));
    EXPECT_EQ (notes[4].col, 2);
    EXPECT_EQ (notes[5], (LoopNote { 3, 0, 1, 3, 96, 1 }));

    // Nine lanes ask for nine columns, one more than a loop may have, so the count stops at 8.
    juce::String nineLanes;
    for (int lane = 0; lane < 9; ++lane)
        nineLanes << getDrumLaneName (lane) << "=x ";
    notes.clear();
    parseDrumNoteText (nineLanes, notes, columns);
    EXPECT_EQ (columns, 8);

    // An index outside the table is moved to its nearest end, while looking up an unknown name
    // gives -1. Names are case-sensitive.
    EXPECT_EQ (getDrumLaneName (-3), "kick");
    EXPECT_EQ (getDrumLaneName (20), "fx");
    EXPECT_EQ (getDrumLaneIndex ("hatO"), 4);
    EXPECT_EQ (getDrumLaneIndex ("HatO"), -1);
    EXPECT_EQ (getLoopCategoryName (2), "Chords");
}

TEST_F (LoopLibraryTest, SavedLoopReadsBackAndIsCrlfJson)
{
    LoopDefinition loop = *findFactory ("chords.pop-axis");
    loop.id = "user.axis";
    // Set to true on purpose: the flag must not reach the file, and the loop read back has to come
    // out as false.
    loop.builtIn = true;
    // The "sub" folder does not exist yet, so saving has to create it.
    const auto file = folder().getChildFile ("sub/axis.velmoraloop");
    ASSERT_TRUE (saveUserLoop (loop, file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, any line feed left over would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (test::isStrictJson (text));
    EXPECT_LT (text.indexOf ("\"format\""), text.indexOf ("\"notes\""));
    EXPECT_FALSE (text.contains ("builtIn"));

    juce::var parsed;
    juce::String error;
    ASSERT_TRUE (json::parse (text, parsed, error));
    LoopDefinition back;
    ASSERT_TRUE (loopFromJson (parsed, back));
    loop.builtIn = false;
    EXPECT_EQ (back, loop);

    auto drums = *findFactory ("drums.rock-beat");
    ASSERT_TRUE (saveUserLoop (drums, folder().getChildFile ("rock.velmoraloop")));
    // Drum notes are stored by lane name rather than by number.
    EXPECT_TRUE (folder().getChildFile ("rock.velmoraloop").loadFileAsString().contains ("\"n\": \"snare\""));
}

TEST_F (LoopLibraryTest, ReadingAppliesDefaultsClampsAndRefusals)
{
    juce::var parsed;
    juce::String error;
    ASSERT_TRUE (json::parse (kGoodLoop, parsed, error));
    LoopDefinition loop;
    ASSERT_TRUE (loopFromJson (parsed, loop));
    EXPECT_EQ (loop.id, "user.my-groove");
    EXPECT_EQ (loop.category, LoopCategory::Drums);
    EXPECT_EQ (loop.bpmLow, 90);
    EXPECT_EQ (loop.bpmHigh, 130);
    EXPECT_EQ (loop.beats, 4);
    EXPECT_EQ (loop.root, 48);
    ASSERT_EQ (loop.notes.size(), 2u);
    // The length was not given and becomes 1, snare is lane 1, velocity 300 drops to 127 and tier
    // 9 to 3.
    EXPECT_EQ (loop.notes[1], (LoopNote { 4, 0, 1, 1, 127, 3 }));

    // A number too large for any integer still clamps to the top of the range.
    ASSERT_TRUE (json::parse (juce::String (kGoodLoop).replace ("\"version\":1,", "\"version\":1,\"beats\":18446744073709551620,"),
                              parsed, error));
    ASSERT_TRUE (loopFromJson (parsed, loop));
    // The number is 2^64 + 4. Wrapped it would be 4, a valid length and also the default, so the
    // mistake would not show.
    EXPECT_EQ (loop.beats, 64);

    const auto good = juce::String (kGoodLoop);
    // In the last case "boom" is no lane and step 16 lies just past 4 beats of 4 steps. Bad notes
    // alone are skipped, but a loop left with none is refused.
    const struct
    {
        const char* what;
        juce::String text;
    } refused[] = {
        { "version 2", good.replace ("\"version\":1", "\"version\":2") },
        { "no version", good.replace ("\"version\":1,", "") },
        { "capital category", good.replace ("\"drums\"", "\"Drums\"") },
        { "empty name", good.replace ("My Groove", "") },
        { "no notes", good.replace ("\"notes\"", "\"other\"") },
        { "format", good.replace ("velmora-loop", "velmora-loops") },
        { "only bad notes", good.replace ("\"kick\"", "\"boom\"").replace ("\"step\":4", "\"step\":16") },
    };
    for (const auto& r : refused)
    {
        // The texts are still valid JSON, so the refusal has to come from loopFromJson.
        ASSERT_TRUE (json::parse (r.text, parsed, error)) << r.what;
        LoopDefinition untouched;
        untouched.name = "keep";
        EXPECT_FALSE (loopFromJson (parsed, untouched)) << r.what;
        EXPECT_EQ (untouched.name, "keep");
    }
}

TEST_F (LoopLibraryTest, ScanSkipsRefusedFilesAndPrefixesIds)
{
    const auto good = juce::String (kGoodLoop);
    writeLoopText ("b.velmoraloop", good.replace ("\"name\"", "\"id\":\"abc\",\"name\""));
    writeLoopText ("A.velmoraloop", good);
    writeLoopText ("c.velmoraloop", good.replace ("\"version\":1", "\"version\":2"));
    writeLoopText ("d.velmoraloop", "{ broken");
    writeLoopText ("e.txt", good);
    folder().getChildFile ("sub").createDirectory();
    folder().getChildFile ("sub/f.velmoraloop").replaceWithText (good);

    const auto loops = scanUserLoops (folder());
    // Of six files, one has the wrong version, one is broken, one has another extension and one
    // lies in a subfolder. The two left are ordered by file name, not by when they were written.
    ASSERT_EQ (loops.size(), 2u);
    EXPECT_EQ (loops[0].id, "user.my-groove");
    // An id in the file without the "user." prefix gets it, which keeps it apart from the factory
    // ids.
    EXPECT_EQ (loops[1].id, "user.abc");
    EXPECT_FALSE (loops[1].builtIn);
}

TEST_F (LoopLibraryTest, NewFileNamesNeverClash)
{
    LoopDefinition loop = *findFactory ("bass.root-eighths");
    const auto first = getUserLoopFile (folder(), "Loop");
    EXPECT_EQ (first.getFileName(), "Loop.velmoraloop");
    // The file has to exist before the next name is asked for, as a name counts as taken only once
    // something on disk has it.
    ASSERT_TRUE (saveUserLoop (loop, first));
    const auto second = getUserLoopFile (folder(), "Loop");
    EXPECT_EQ (second.getFileName(), "Loop 2.velmoraloop");
    ASSERT_TRUE (saveUserLoop (loop, second));
    // A folder of that name blocks it just as a file would.
    folder().getChildFile ("Loop 3.velmoraloop").createDirectory();
    EXPECT_EQ (getUserLoopFile (folder(), "Loop").getFileName(), "Loop 4.velmoraloop");

    // Nothing is left of this name once the forbidden characters and blanks are gone, so it falls
    // back to "Loop" and then to the next free number.
    EXPECT_EQ (getUserLoopFile (folder(), "  ?*  ").getFileName(), "Loop 4.velmoraloop");
    EXPECT_EQ (getUserLoopFile (folder(), " a/b: ").getFileName(), "ab.velmoraloop");
}
