/*
 * Checks how SFZ instrument text becomes a list of regions, each with its resolved sample path and
 * the opcodes it ends up with after inheritance. Most tests hand a string to the fixture's
 * parse(), which runs parseSfzText as if the text stood in kit.sfz; those about includes, memory
 * and encodings first write real files into the fixture's folder. Problems are reported as text in
 * SfzFile::messages, so several tests check the exact wording and count. The last two tests need
 * no fixture and read hand-made opcode maps and note names directly.
 */
#include "import/sfz/SfzParser.h"

#include "support/MemoryLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Relative sample and include paths are expected to resolve against folder(), so both the inputs
// and pathOf() are built from it.
class SfzParserTest : public test::TempHomeTest
{
protected:
    juce::File folder() const { return scratch().getChildFile ("kit"); }
    juce::File sfz() const { return folder().getChildFile ("kit.sfz"); }

    void SetUp() override { folder().createDirectory(); }

    juce::File write (const juce::String& relative, const juce::String& text) const
    {
        auto f = folder().getChildFile (relative);
        // Lets `relative` name a file in a subfolder, such as parts/inner.sfzh.
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // `expectRegions` is the return value expected of parseSfzText: false where the text yields no
    // region. The path passed along only anchors relative names; kit.sfz need not exist on disk.
    SfzFile parse (const juce::String& text, bool expectRegions = true) const
    {
        SfzFile out;
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ (parseSfzText (text, sfz(), out), expectRegions);
        return out;
    }

    // getChildFile also resolves separators and "..", so expected paths compare equal as full path
    // names.
    juce::String pathOf (const juce::String& relative) const { return folder().getChildFile (relative).getFullPathName(); }
};
} // namespace

TEST_F (SfzParserTest, InheritsOpcodesThroughScopes)
{
    // The inner scope wins: lokey=36 replaces the group's 30, and volume=2 the global -3. The
    // first region sets no volume and so inherits -3, while both take their sample from the group.
    const auto out = parse ("<global> volume=-3 <group> sample=kick.wav lokey=30\n"
                            "<region> lokey=36\n<region> lokey=38 volume=2\n");
    // Fatal on purpose, here and below: indexing a missing region would be undefined behaviour.
    ASSERT_EQ (out.regions.size(), 2u);
    for (const auto& r : out.regions)
        EXPECT_EQ (r.samplePath, pathOf ("kick.wav"));
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "lokey"), "36");
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "volume"), "-3");
    EXPECT_EQ (getSfzString (out.regions[1].opcodes, "volume"), "2");
}

TEST_F (SfzParserTest, HeadersClearTheirInnerScopes)
{
    // A global header drops the old group and master; a group header keeps them.
    const auto out = parse ("<master> pan=10 <group> sample=a.wav <region>\n"
                            "<global> amp_veltrack=50 <region> sample=b.wav\n"
                            "<master> pan=20 <group> tune=5 <group> <region> sample=c.wav\n");
    ASSERT_EQ (out.regions.size(), 3u);
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "pan"), "10");
    // pan=10 came from the master that the global header dropped.
    EXPECT_FALSE (hasSfzOpcode (out.regions[1].opcodes, "pan"));
    EXPECT_EQ (out.regions[1].samplePath, pathOf ("b.wav"));
    EXPECT_EQ (getSfzString (out.regions[2].opcodes, "pan"), "20");
    EXPECT_EQ (getSfzString (out.regions[2].opcodes, "amp_veltrack"), "50");
    // The second, empty group header starts a fresh group, so tune=5 is gone, while the master's
    // pan=20 and the global amp_veltrack=50 above remain.
    EXPECT_FALSE (hasSfzOpcode (out.regions[2].opcodes, "tune"));
}

TEST_F (SfzParserTest, IgnoresOpcodesOutsideKnownHeaders)
{
    // Three stray places are covered: volume=9 before the first header, lokey=5 under <curve> and
    // hikey=9 under <effect>. None may leak into the region before or after it.
    const auto out = parse ("volume=9 <region> sample=a.wav <curve> lokey=5 <region> sample=b.wav hikey=4 <effect> hikey=9\n");
    ASSERT_EQ (out.regions.size(), 2u);
    EXPECT_FALSE (hasSfzOpcode (out.regions[0].opcodes, "volume"));
    EXPECT_FALSE (hasSfzOpcode (out.regions[0].opcodes, "lokey"));
    EXPECT_EQ (getSfzString (out.regions[1].opcodes, "hikey"), "4");
}

TEST_F (SfzParserTest, ValuesKeepSpacesOnlyForPaths)
{
    // A sample name runs on over blanks until the next opcode, whereas lokey stops at the first
    // blank and "left" is dropped. The second line checks that header and opcode names ignore case
    // and that a tab separates opcodes.
    const auto out = parse ("<region> sample=Kick Hard 01.wav lokey=c4 left hikey=D4\n<REGION>SAMPLE=x.wav\tKEY=60");
    ASSERT_EQ (out.regions.size(), 2u);
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("Kick Hard 01.wav"));
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "lokey"), "c4");
    EXPECT_EQ (getSfzLoKey (out.regions[0].opcodes), 60);
    EXPECT_EQ (getSfzHiKey (out.regions[0].opcodes), 62);
    EXPECT_EQ (getSfzString (out.regions[1].opcodes, "key"), "60");
}

TEST_F (SfzParserTest, ResolvesSamplePathsWithDefaultPath)
{
    const auto out = parse ("<control> default_path=Kit\\ \n<region> sample=..\\Drums\\Snare 2.wav\n<region> sample=/abs/x.wav\n");
    ASSERT_EQ (out.regions.size(), 2u);
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("Drums/Snare 2.wav"));
    EXPECT_EQ (out.regions[1].samplePath, "/abs/x.wav");
}

TEST_F (SfzParserTest, OffsetsKeysFromTheControlHeader)
{
    // The two offsets add up to 12 - 2 = 10 semitones: c4 is 60 and becomes 70, and g9 is 127, so
    // 137 is held at 127. The word "sample" is no key and passes through unshifted, to be read as
    // -1 by getSfzRootKey.
    const auto out = parse ("<control> octave_offset=1 note_offset=-2\n<region> sample=a.wav key=c4 pitch_keycenter=sample hikey=g9\n");
    ASSERT_EQ (out.regions.size(), 1u);
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "key"), "70");
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "hikey"), "127");
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "pitch_keycenter"), "sample");
    EXPECT_EQ (getSfzRootKey (out.regions[0].opcodes), -1);
}

TEST_F (SfzParserTest, SkipsOscillatorsAndSamplelessRegions)
{
    const auto out = parse ("<region> sample=*sine <region> sample=*noise <region> lokey=3", false);
    EXPECT_TRUE (out.regions.empty());
    // Only the two oscillator regions are counted; the region without any sample is dropped
    // without a message.
    ASSERT_EQ (out.messages.size(), 1);
    EXPECT_EQ (out.messages[0], "2 region(s) use built-in oscillators (*sine, *noise...) and were skipped");
}

TEST_F (SfzParserTest, RemovesComments)
{
    // A line comment goes but its newline stays, so the next line remains separate. A block
    // comment leaves one blank, hence two between b and c, and a lone slash is ordinary text.
    EXPECT_EQ (normaliseSfzText ("a // x\nb /* y\n z */c / d"), "a \nb  c / d");
    // An unclosed block comment reaches to the end of the text and still leaves its blank.
    EXPECT_EQ (normaliseSfzText ("a /* open"), "a  ");
    EXPECT_EQ (normaliseSfzText ("a // end"), "a ");
    // Two slashes start a comment even inside a path, so the sample name is cut to "dir" and lokey
    // is lost with the rest of the line.
    const auto out = parse ("<region> sample=dir//a.wav lokey=1");
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("dir"));
}

TEST_F (SfzParserTest, AppliesDefinesLongestNameFirst)
{
    // Defines act only on text after them, so the first region keeps the literal $KEY. Were $KEY
    // replaced before $KEY1, the last hikey would read 361 instead of 40. The define without a
    // dollar sign changes nothing here.
    const auto out = parse ("<region> sample=a.wav lokey=$KEY\n#define $KEY 36\n#define $KEY1 40\n#define KEY 99\n"
                            "<region> sample=a.wav lokey=$KEY hikey=$KEY1\n");
    ASSERT_EQ (out.regions.size(), 2u);
    EXPECT_EQ (getSfzString (out.regions[0].opcodes, "lokey"), "$KEY");
    EXPECT_EQ (getSfzLoKey (out.regions[1].opcodes), 36);
    EXPECT_EQ (getSfzHiKey (out.regions[1].opcodes), 40);
}

TEST_F (SfzParserTest, IncludesResolveAgainstTheTopFolderAndStopAtDepthEight)
{
    // outer.sfzh lies in parts yet names parts/inner.sfzh, which is found only if includes start
    // from the main file's folder. A missing file gives a message and the parse goes on.
    write ("parts/inner.sfzh", "<region> sample=inner.wav\n#include \"parts/missing.sfzh\"\n");
    write ("parts/outer.sfzh", "#include \"parts/inner.sfzh\"\n");
    // chain1 to chain8 fill the eight levels allowed; chain9, holding the only region of the
    // chain, is refused, which leaves inner.wav as the single region.
    for (int i = 1; i <= 9; ++i)
        write ("chain" + juce::String (i) + ".sfzh", i < 9 ? "#include 'chain" + juce::String (i + 1) + ".sfzh'\n" : juce::String ("<region> sample=deep.wav\n"));

    const auto out = parse ("#include \"parts\\outer.sfzh\"\n#include \"chain1.sfzh\"\n");
    ASSERT_EQ (out.regions.size(), 1u);
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("inner.wav"));
    EXPECT_TRUE (out.messages.contains ("Missing #include file: parts/missing.sfzh"));
    EXPECT_TRUE (out.messages.contains ("#include nested too deeply: chain9.sfzh")) << out.messages.joinIntoString ("|");
}

TEST_F (SfzParserTest, CapsTheTotalTextOfSelfIncludingFiles)
{
    // Each file includes itself four times: without the cap the text grows
    // fourfold per level, to a gigabyte at the depth limit. A line of blanks
    // makes each copy large while keeping the parse itself cheap.
    // The same with a comment in place of the blanks: nothing of it is
    // passed on, yet reading it again and again must stop as well.
    const auto blanks = juce::String::repeatedString (" ", 16 * 1024);
    const auto self = juce::String ("#include \"self.sfzh\"\n");
    for (const auto* filler : { "", "//" })
    {
        SCOPED_TRACE (filler);
        write ("self.sfzh", "<region> sample=s.wav\n" + juce::String (filler) + blanks + "\n" + self + self + self + self);
        const auto out = parse (self);
        EXPECT_FALSE (out.regions.empty());
        // Each copy brings one region along with 16 KiB of filler, so the cap on the text also
        // limits how many regions can appear.
        EXPECT_LE (out.regions.size(), kMaxSfzTextBytes / (size_t) blanks.length());
        int limitMessages = 0;
        for (const auto& m : out.messages)
            limitMessages += m.contains ("limit") ? 1 : 0;
        // The limit is reported once, however many includes are cut off by it.
        EXPECT_EQ (limitMessages, 1);
    }
}

TEST_F (SfzParserTest, IncludesThatFanOutStayWithinMemory)
{
    // Thirteen files of a few hundred bytes: each level includes the next
    // four times, so the leaf, a long group over many regions, is read 4^8
    // times. What comes out is bounded by the limits, not by the fan-out.
    juce::String leaf ("<group> sample=a.wav");
    for (int i = 0; i < 120; ++i)
        leaf << " o" << i << "=1";
    leaf << "\n" << juce::String::repeatedString ("<region>\n", 100);
    write ("level8.sfzh", leaf);
    for (int level = 7; level >= 1; --level)
        write ("level" + juce::String (level) + ".sfzh",
               juce::String::repeatedString ("#include \"level" + juce::String (level + 1) + ".sfzh\"\n", 4));
    write ("kit.sfz", juce::String::repeatedString ("#include \"level1.sfzh\"\n", 4));
    int64_t bytes = 0;
    for (const auto& f : folder().findChildFiles (juce::File::findFiles, false))
        bytes += f.getSize();
    // Guards the premise: the input must stay tiny for the growth to come from the includes alone.
    // Unbounded, 65536 reads of 100 regions would make over six million regions.
    ASSERT_LT (bytes, 8 * 1024);

    const auto run = test::runWithinMemory (512ll << 20, [this] {
        SfzFile out;
        if (! loadSfzFile (sfz(), out))
            return 1;
        size_t opcodes = 0;
        for (const auto& region : out.regions)
            opcodes += region.opcodes.size();
        const bool limited = out.messages.contains ("The SFZ instrument has more regions than can be loaded: the rest was left out");
        // The condition groups as (within the limit and reported) ? 0 : 2, so 1 means the load
        // failed and 2 that the limit was broken or its message is missing.
        return opcodes <= kMaxSfzRegionOpcodes && limited ? 0 : 2;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_LT (run.peakGrowth, 512ll << 20);
}

TEST_F (SfzParserTest, StopsWhenRegionsWouldHoldTooManyOpcodes)
{
    // A group of 1100 opcodes over 4000 regions: 4.4 million entries from
    // 60 kB of text. Multiplied further this runs out of memory.
    juce::String text ("<group> sample=a.wav");
    for (int i = 0; i < 1100; ++i)
        text << " o" << i << "=1";
    text << "\n" << juce::String::repeatedString ("<region>\n", 4000);
    const auto out = parse (text);
    // A region holds the 1100 group opcodes plus sample, 1101 in all. The division rounds down
    // because a region that would pass the limit is left out whole.
    EXPECT_EQ (out.regions.size(), kMaxSfzRegionOpcodes / 1101);
    EXPECT_EQ (out.messages, juce::StringArray ({ "The SFZ instrument has more regions than can be loaded: the rest was left out" }));

    // Regions that are dropped for want of a sample still cost their merge.
    const auto sampleless = parse (text.replace ("sample=a.wav", "") + "<region> sample=late.wav\n", false);
    // The last region names its own sample and would be kept if reached, so an empty list shows
    // that the merges before it had used up the allowance.
    EXPECT_TRUE (sampleless.regions.empty());
    EXPECT_EQ (sampleless.messages.size(), 1);
}

TEST_F (SfzParserTest, UnclosedHeaderEndsTheParse)
{
    // The second header never gets its closing bracket. Parsing stops there, but the region
    // already read is kept and the call still succeeds.
    const auto out = parse ("<region> sample=a.wav <region sample=b.wav");
    ASSERT_EQ (out.regions.size(), 1u);
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("a.wav"));
}

TEST_F (SfzParserTest, LoadsFilesAndRefusesMissingOrEmptyOnes)
{
    SfzFile out;
    out.messages.add ("kept");
    EXPECT_FALSE (loadSfzFile (folder().getChildFile ("none.sfz"), out));
    write ("empty.sfz", "");
    EXPECT_FALSE (loadSfzFile (folder().getChildFile ("empty.sfz"), out));
    // Failed loads leave messages the caller already had in place.
    EXPECT_EQ (out.messages[0], "kept");

    // UTF-16 with a byte-order mark.
    juce::MemoryOutputStream utf16;
    // JUCE's writeShort is little-endian, so the mark comes out as the bytes FF FE and the text
    // after it as UTF-16LE.
    utf16.writeShort ((short) 0xfeff);
    for (auto c : juce::String ("<region> sample=a.wav"))
        utf16.writeShort ((short) c);
    auto file = folder().getChildFile ("u16.sfz");
    file.replaceWithData (utf16.getData(), utf16.getDataSize());
    ASSERT_TRUE (loadSfzFile (file, out));
    EXPECT_EQ (out.file, file);
    EXPECT_EQ (out.regions[0].samplePath, pathOf ("a.wav"));
}

TEST (SfzOpcodeGetters, ReadNumbersAndKeys)
{
    const SfzOpcodeMap map { { "volume", "-6.5" }, { "loud", "loud" }, { "pos", "2.5" }, { "lead", "12abc" },
                             { "point", "-.5" }, { "sign", "-" }, { "exp", "1e3x" }, { "empty", "" },
                             { "huge", "1e999" }, { "plus", "+4" } };
    // Halves round away from zero: -6.5 gives -7 and 2.5 gives 3, where truncation would give -6
    // and 2.
    EXPECT_EQ (getSfzInt (map, "volume", 0), -7);
    EXPECT_EQ (getSfzInt (map, "pos", 0), 3);
    EXPECT_EQ (getSfzInt (map, "loud", 11), 11);
    EXPECT_EQ (getSfzInt (map, "absent", 11), 11);
    // A leading number counts and the rest is ignored, while text without one, like "loud", gives
    // the fallback.
    EXPECT_EQ (getSfzInt (map, "lead", 0), 12);
    EXPECT_FLOAT_EQ (getSfzFloat (map, "point", 1.0f), -0.5f);
    // A lone sign reads as 0, not as the fallback; an empty value does give the fallback, although
    // hasSfzOpcode reports it as present.
    EXPECT_FLOAT_EQ (getSfzFloat (map, "sign", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (getSfzFloat (map, "exp", 0.0f), 1000.0f);
    EXPECT_FLOAT_EQ (getSfzFloat (map, "empty", 7.0f), 7.0f);
    // 1e999 is beyond a float's range, so the getter must return a finite value, and the integer
    // one stops at the largest int.
    EXPECT_TRUE (std::isfinite (getSfzFloat (map, "huge", 0.0f)));
    EXPECT_EQ (getSfzInt (map, "huge", 0), std::numeric_limits<int>::max());
    EXPECT_EQ (getSfzInt (map, "plus", 0), 4);
    EXPECT_TRUE (hasSfzOpcode (map, "empty"));
    EXPECT_EQ (getSfzString (map, "absent", "d"), "d");

    struct KeyCase
    {
        SfzOpcodeMap map;
        int root, lo, hi;
    };
    // An empty map gives root 60 over the full range. `key` sets all three values, yet lokey and
    // hikey override it, where -1 opens that end to 0 or 127. Out-of-range keys are clamped (200
    // and a9, which is 129, become 127), and unreadable ones fall back to the default.
    const std::vector<KeyCase> keys = {
        { {}, 60, 0, 127 },
        { { { "pitch_keycenter", "SAMPLE" } }, -1, 0, 127 },
        { { { "pitch_keycenter", "x" } }, 60, 0, 127 },
        { { { "pitch_keycenter", "200" } }, 127, 0, 127 },
        { { { "key", "c#4" } }, 61, 61, 61 },
        { { { "key", "40" }, { "lokey", "-1" }, { "hikey", "-1" } }, 40, 0, 127 },
        { { { "lokey", "a9" }, { "hikey", "bogus" } }, 60, 127, 127 },
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ (getSfzRootKey (k.map), k.root);
        EXPECT_EQ (getSfzLoKey (k.map), k.lo);
        EXPECT_EQ (getSfzHiKey (k.map), k.hi);
    }
}

TEST (SfzOpcodeGetters, ParsesNoteNames)
{
    // A name is worth 12 * (octave + 1) plus its semitone: c4 is 60 and e2 is 36 + 4 = 40. In
    // "bb4" the first b is the note and the second the flat. Results are not clamped to 127, so a9
    // stays 129, but huge numbers stop at 1000000. Since -1 also marks unreadable text, the value
    // "-1" cannot be told apart from it.
    const std::vector<std::pair<const char*, int>> cases = {
        { "c4", 60 }, { "C4", 60 }, { "c-1", 0 }, { "a4", 69 }, { "c#4", 61 }, { "cs4", 61 }, { "db4", 61 },
        { "bb4", 70 }, { "b4", 71 }, { "g9", 127 }, { "a9", 129 }, { "60", 60 }, { "60.7", 60 }, { "-1", -1 },
        { "-", 0 }, { "c", -1 }, { "+60", -1 }, { "h4", -1 }, { "", -1 }, { "6x", -1 }, { "c4x", -1 },
        { " e2 ", 40 }, { "99999999999999", 1000000 },
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ (parseSfzNoteName (text), note) << text;
}
