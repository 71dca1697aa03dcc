/*
 * Exercises the writing and reading of pattern bundles, ZIP files that hold a JSON manifest plus
 * the audio samples it refers to. The helpers build patterns, instruments and sample files, and
 * can also assemble a ZIP by hand, so that the reader meets archives the writer would not produce.
 * Tests work in a scratch folder: source samples go under "in", and imports extract into "out".
 * Round-trip tests pass one file through the writer and then the reader, while refusal tests
 * compare the exact error text and check that output objects and folders stayed as they were.
 */
#include "document/JsonText.h"
#include "document/PatternBundle.h"
#include "document/ProjectSerializer.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>

using namespace velmora;

namespace
{
// Creates the parent folders first, because the "in" and "out" folders do not exist at the start
// of a test. The text is written with no Unicode conversion, no byte order mark and no line ending
// change, so the file holds exactly the bytes given; content ids depend on both bytes and length.
// Returning the file lets calls be nested in expressions.
juce::File writeBytes (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

// Puts one note per listed instrument into the first column, going down from row 0. For { 0, 5, 2
// } the rows 0, 1 and 2 get the notes 60, 61 and 62 with the instruments 0, 5 and 2. An instrument
// of -1 means none, but the note is still there. The list must not be longer than the pattern's
// row count, since the row index is not checked.
Pattern patternUsing (std::initializer_list<int> instruments, const juce::String& name = "P")
{
    Pattern p;
    p.name = name;
    p.reshape (4, 4, 2, 0);
    int row = 0;
    for (const auto i : instruments)
    {
        p.rows[(size_t) row].notes[0].note = (int16_t) (60 + row);
        p.rows[(size_t) row].notes[0].instrument = (int16_t) i;
        ++row;
    }
    return p;
}

// The path is stored as given, so a test can pass an absolute path for export or an entry name
// such as "samples/ok.wav" for a manifest made by hand.
Instrument sampler (const juce::String& path, const juce::String& name = "Smp")
{
    Instrument i;
    i.name = name;
    i.kind = InstrumentKind::Sampler;
    i.sampleSlot = 0;
    i.sampleFilePath = path;
    return i;
}

// Writes a ZIP with the given entries, the way another program might.
struct RawEntry
{
    juce::String name;
    juce::MemoryBlock bytes;
    // Compression level handed to the ZIP builder: 0 stores the bytes as they are, 9 packs
    // hardest.
    int level = 6;
};

// Keeps the order of the entries, and takes names unchecked, so paths with ".." can be put into an
// archive.
juce::File writeZip (const juce::File& file, const std::vector<RawEntry>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder owns the streams and reads them only in writeToStream.
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.bytes, true), e.level, e.name, juce::Time::getCurrentTime());
    // A JUCE file output stream opens an existing file at its end. Without the deletion, a test
    // that reuses one name in a loop would append the new archive to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}

// The byte count leaves out the terminating zero, so the entry holds the UTF-8 text and nothing
// after it.
juce::MemoryBlock textBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Builds a valid version 1 manifest with a single pattern that uses instrument 0. The argument is
// the inside of the instrument array, that is, objects already joined by commas. When it is empty
// the "instruments" key is left out altogether, which is not the same as an empty array.
juce::String manifestWith (const juce::String& instrumentsJson, const juce::String& extra = {})
{
    auto pattern = json::toString (ProjectSerializer::patternToJson (patternUsing ({ 0 })));
    return "{\"format\":\"velmora-patterns\",\"version\":1" + extra + ",\"patterns\":[" + pattern + "]"
         + (instrumentsJson.isEmpty() ? juce::String() : ",\"instruments\":[" + instrumentsJson + "]") + "}";
}

// Rewrites the uncompressed size that the central directory gives an entry.
void patchDeclaredSize (const juce::File& zip, const juce::String& entryName, uint32_t size)
{
    // The archive is changed in memory and written back at the same length, so the offsets stored
    // in it remain valid. The sample or manifest data itself is untouched; only the claim about
    // its size changes.
    juce::MemoryBlock data;
    zip.loadFileAsData (data);
    auto* bytes = static_cast<uint8_t*> (data.getData());
    const auto nameBytes = entryName.toRawUTF8();
    const auto nameLength = (size_t) entryName.getNumBytesAsUTF8();
    // A central directory record has 46 fixed bytes followed by the name, and the bound keeps both
    // inside the buffer. The comparison covers only the length of the given name, so that name
    // must not be the beginning of another entry's name.
    for (size_t i = 0; i + 46 + nameLength <= data.getSize(); ++i)
    {
        // These four bytes mark a central directory record. Local headers carry a different
        // signature and therefore keep the true size.
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02
            && std::memcmp (bytes + i + 46, nameBytes, nameLength) == 0)
        {
            // The size field starts at offset 24 and is little-endian. A size of 100 becomes the
            // bytes 64 00 00 00 in hex, and 500 MiB becomes 00 00 40 1F.
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t) b] = (uint8_t) (size >> (8 * b));
        }
    }
    zip.replaceWithData (data.getData(), data.getSize());
}

class PatternBundleTest : public test::TempHomeTest
{
protected:
    // Only the scratch folder itself is made here. The "out" folder must stay absent, because one
    // test checks that a refused import does not even create it.
    void SetUp() override { scratch().createDirectory(); }
    juce::File samples() const { return scratch().getChildFile ("in"); }
    juce::File extracted() const { return scratch().getChildFile ("out"); }
};
} // namespace

TEST_F (PatternBundleTest, ContentIdIsTheSeededHashAndTheSize)
{
    // The hash over no bytes is the seed itself; one byte runs one round of the FNV-1a step.
    EXPECT_EQ (sampleContentId (writeBytes (scratch().getChildFile ("empty"), "")), "14650fb0739d03830");
    // Works out the expected hash for one byte by hand: xor the byte into the seed, then multiply,
    // with the unsigned 64-bit product wrapping around. The id is this value as 16 hex digits,
    // filled with zeros on the left, followed by the size, here "1".
    uint64_t h = (0x14650FB0739D0383ull ^ (uint64_t) 'a') * 0x100000001B3ull;
    EXPECT_EQ (sampleContentId (writeBytes (scratch().getChildFile ("a"), "a")),
               juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16) + "1");

    // Sizes go in hex without fill, also past one read chunk.
    const auto big = scratch().getChildFile ("big");
    // 70000 bytes are 11170 in hex, so the id is 16 digits of hash plus 5 of size, 21 characters
    // in total.
    big.replaceWithText (juce::String::repeatedString ("x", 70000), false, false, nullptr);
    EXPECT_TRUE (sampleContentId (big).endsWith ("11170"));
    EXPECT_EQ (sampleContentId (big).length(), 21);

    // A missing file, a folder and a device give an empty id. The device matters most: /dev/zero
    // has no end, so code that read it until the end would not return.
    EXPECT_EQ (sampleContentId (scratch().getChildFile ("nope")), "");
    EXPECT_EQ (sampleContentId (scratch()), "");
    EXPECT_EQ (sampleContentId (juce::File ("/dev/zero")), "");
}

TEST_F (PatternBundleTest, LegalFileNameDropsReservedCharactersAndKeepsShortExtensions)
{
    // The reserved characters, both kinds of slash among them, are dropped and not replaced, so
    // only "a", "b" and the extension remain.
    EXPECT_EQ (legalFileName ("a\"#@,;:<>*^|?\\/b.wav"), "ab.wav");
    const auto longName = juce::String::repeatedString ("n", 200) + ".wav";
    // The limit is 128 characters. The name has 204, so its stem is cut to 124 and the 4
    // characters of ".wav" survive.
    EXPECT_EQ (legalFileName (longName), juce::String::repeatedString ("n", 124) + ".wav");
    const auto longExtension = juce::String::repeatedString ("n", 100) + "." + juce::String::repeatedString ("e", 50);
    // An extension this long gets no such care. The 151 characters are simply cut at 128, which
    // leaves the 100 letters of the stem, the dot and 27 letters of the extension.
    EXPECT_EQ (legalFileName (longExtension), longExtension.substring (0, 128));
}

TEST_F (PatternBundleTest, WritesManifestFirstThenSortedSharedSampleEntries)
{
    // Same bytes and name in two folders share one entry; same bytes under another name get their own.
    const auto kick = writeBytes (samples().getChildFile ("a/kick.wav"), "KICK");
    const auto kickCopy = writeBytes (samples().getChildFile ("b/kick.wav"), "KICK");
    const auto kickOther = writeBytes (samples().getChildFile ("a/boom.wav"), "KICK");
    const auto loop = writeBytes (samples().getChildFile ("a/loop.FLAC"), "FLACDATA");

    PatternBundle bundle;
    bundle.patterns.push_back (patternUsing ({ 0, 1, 2 }));
    auto pads = sampler ({});
    // With no sample slot and an empty path of its own, this instrument refers to samples only
    // through its pads and a pad layer, so the test also covers those nested paths.
    pads.sampleSlot = -1;
    pads.samplerPads.resize (2);
    pads.samplerPads[0].sampleFilePath = kick.getFullPathName();
    pads.samplerPads[1].sampleFilePath = kick.getFullPathName();
    pads.samplerPads[1].layers.push_back ({ "l", loop.getFullPathName() });
    bundle.instruments = { pads, sampler (kickCopy.getFullPathName()), sampler (kickOther.getFullPathName()) };

    const auto target = scratch().getChildFile ("x.velmorapat");
    // Starts at a value the writer does not report, so the later check for 0 proves that the count
    // was really written.
    int32_t missing = -1;
    juce::String error;
    ASSERT_TRUE (writePatternBundle (bundle, target, &error, &missing)) << error;
    EXPECT_EQ (missing, 0);

    juce::ZipFile zip (target);
    // The first 16 characters are the hash without the size. Entry names use that part, then an
    // underscore and the file's name.
    const auto id = [] (const juce::File& f) { return sampleContentId (f).substring (0, 16); };
    // Five references lead to three sample entries. Both pads and the copy in folder b share the
    // "_kick.wav" entry, the file with the same bytes but another name gets "_boom.wav", and the
    // pad layer brings "_loop.FLAC".
    juce::StringArray expected { "manifest.json", "samples/" + id (kick) + "_boom.wav", "samples/" + id (kick) + "_kick.wav",
                                 "samples/" + id (loop) + "_loop.FLAC" };
    // Sorts with case taken into account. "manifest.json" stays in front because "m" comes before
    // "s", so the indices here match those in the archive.
    expected.sort (false);
    ASSERT_EQ (zip.getNumEntries(), 4);
    EXPECT_EQ (zip.getEntry (0)->filename, "manifest.json");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (zip.getEntry (i)->filename, expected[i]);

    // The manifest is multi-line CRLF text in the fixed key order.
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    const auto text = in->readEntireStreamAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (test::isStrictJson (text));
    // The quotes are part of the search text: "patterns" with its opening quote does not match
    // inside the format value "velmora-patterns". A later key that is absent gives -1 and fails
    // the comparison as well.
    const auto keys = juce::StringArray { "\"format\"", "\"version\"", "\"app\"", "\"patterns\"", "\"instruments\"" };
    for (int k = 1; k < keys.size(); ++k)
        EXPECT_LT (text.indexOf (keys[k - 1]), text.indexOf (keys[k]));
    EXPECT_TRUE (text.contains ("\"samples/" + id (kick) + "_kick.wav\""));

    // Already compressed audio is stored as it is.
    juce::MemoryBlock raw;
    // Looks for the sample's bytes in the raw archive. The entry names contain "FLAC" but not
    // "FLACDATA", so a hit comes from the stored data.
    target.loadFileAsData (raw);
    const auto* begin = static_cast<const char*> (raw.getData());
    const std::string needle ("FLACDATA");
    EXPECT_NE (std::search (begin, begin + raw.getSize(), needle.begin(), needle.end()), begin + raw.getSize());
}

TEST_F (PatternBundleTest, RoundTripExtractsSamplesAndKeepsAnExistingFile)
{
    const auto kick = writeBytes (samples().getChildFile ("kick.wav"), "KICK");
    const auto snare = writeBytes (samples().getChildFile ("snare.wav"), "SNARE");
    PatternBundle bundle;
    bundle.patterns = { patternUsing ({ 0, 1, -1 }, "One"), patternUsing ({ 1 }, "Two") };
    bundle.instruments = { sampler (kick.getFullPathName(), "K"), sampler (snare.getFullPathName(), "S") };
    const auto target = scratch().getChildFile ("x.velmorapat");
    ASSERT_TRUE (writePatternBundle (bundle, target));

    // A file of the entry's name in the sample folder is used as it is.
    const auto snareEntryName = sampleContentId (snare).substring (0, 16) + "_snare.wav";
    // The existing file gets other bytes than the sample on purpose. Reading back "MINE" shows
    // that the importer goes by the name and neither overwrites the file nor writes a second one
    // next to it.
    writeBytes (extracted().getChildFile (snareEntryName), "MINE");

    PatternBundle read;
    juce::String error;
    juce::StringArray unresolved;
    ASSERT_TRUE (readPatternBundle (target, read, extracted(), &error, &unresolved)) << error;
    EXPECT_TRUE (unresolved.isEmpty());
    ASSERT_EQ (read.patterns.size(), 2u);
    EXPECT_EQ (read.patterns[0].name, "One");
    // The rows compare equal because the instrument numbers 0 and 1 lie within the two instruments
    // read, and -1 stays none.
    EXPECT_EQ (read.patterns[0].rows, bundle.patterns[0].rows);
    ASSERT_EQ (read.instruments.size(), 2u);
    const juce::File readKick (read.instruments[0].sampleFilePath);
    EXPECT_EQ (readKick.getParentDirectory(), extracted());
    EXPECT_EQ (readKick.loadFileAsString(), "KICK");
    EXPECT_EQ (juce::File (read.instruments[1].sampleFilePath).loadFileAsString(), "MINE");
    // Two files: the kick that was extracted now and the snare that was there before. A leftover
    // temporary file would make it three.
    EXPECT_EQ (extracted().findChildFiles (juce::File::findFiles, false, "*").size(), 2);
}

TEST_F (PatternBundleTest, ExportAndImportRemoveTheTemporariesAKilledRunLeftBehind)
{
    const auto kick = writeBytes (samples().getChildFile ("kick.wav"), "KICK");
    const auto snare = writeBytes (samples().getChildFile ("snare.wav"), "SNARE");
    PatternBundle bundle;
    bundle.patterns = { patternUsing ({ 0, 1 }) };
    bundle.instruments = { sampler (kick.getFullPathName(), "K"), sampler (snare.getFullPathName(), "S") };
    const auto target = scratch().getChildFile ("x.velmorapat");
    const auto kickEntry = sampleContentId (kick).substring (0, 16) + "_kick";
    const auto snareEntry = sampleContentId (snare).substring (0, 16) + "_snare";
    writeBytes (extracted().getChildFile (snareEntry + ".wav"), "SNARE"); // already extracted once

    // The time is set after the writing, since writing would set it to the present again and make
    // the file look young.
    const auto plant = [] (const juce::File& file, juce::RelativeTime age)
    {
        writeBytes (file, "partial");
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - age));
        return file;
    };
    const auto longAgo = juce::RelativeTime::minutes (10);
    // The third one belongs to a sample that is already in the folder and so needs no extraction.
    // Its old temporary has to go all the same, which means the cleanup must not depend on a
    // sample being copied.
    const juce::File stale[] = {
        plant (test::temporaryOf (target), longAgo),
        plant (test::temporaryOf (extracted().getChildFile (kickEntry + ".wav"), "00009f2e"), longAgo),
        plant (test::temporaryOf (extracted().getChildFile (snareEntry + ".wav"), "00000077"), longAgo),
    };
    // Younger ones may belong to a run still under way; a user's file named
    // like an old temporary is no temporary.
    const juce::File running[] = {
        plant (test::temporaryOf (target, "00005e6f"), juce::RelativeTime::seconds (5)),
        plant (test::temporaryOf (extracted().getChildFile (kickEntry + ".wav"), "0000003c"), juce::RelativeTime::seconds (5)),
        plant (scratch().getChildFile ("x_tempdecade.velmorapat"), longAgo),
    };

    // The export clears only what belongs to its target file; the temporaries in the sample folder
    // are the import's task, so they are checked after the read.
    ASSERT_TRUE (writePatternBundle (bundle, target));
    EXPECT_FALSE (stale[0].exists()) << "the export's own";
    PatternBundle read;
    juce::String error;
    ASSERT_TRUE (readPatternBundle (target, read, extracted(), &error)) << error;
    for (const auto& file : stale)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : running)
        EXPECT_TRUE (file.exists()) << file.getFileName();
}

TEST_F (PatternBundleTest, MissingSamplesKeepTheirPathAndCountPerReference)
{
    const auto gone = samples().getChildFile ("gone.wav").getFullPathName();
    PatternBundle bundle;
    bundle.patterns.push_back (patternUsing ({ 0 }));
    auto instrument = sampler (gone);
    // The same missing path is now referred to twice, once as sample and once as sf2 file. The
    // count goes by reference and not by distinct file, hence 2. The export still succeeds, with
    // the manifest as its only entry.
    instrument.sf2FilePath = gone;
    bundle.instruments = { instrument };

    const auto target = scratch().getChildFile ("x.velmorapat");
    int32_t missing = 0;
    ASSERT_TRUE (writePatternBundle (bundle, target, nullptr, &missing));
    EXPECT_EQ (missing, 2);

    juce::ZipFile zip (target);
    EXPECT_EQ (zip.getNumEntries(), 1);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    EXPECT_TRUE (in->readEntireStreamAsString().contains (gone));
}

TEST_F (PatternBundleTest, WriteFailuresNameTheirCauseAndKeepTheOldFile)
{
    juce::String error;
    // An empty bundle is refused for having no patterns, before the target plays a part.
    EXPECT_FALSE (writePatternBundle ({}, scratch().getChildFile ("a.velmorapat"), &error));
    EXPECT_EQ (error, "Nothing to export.");

    PatternBundle bundle;
    bundle.patterns.push_back (patternUsing ({}));
    const auto nowhere = scratch().getChildFile ("no/such/folder/a.velmorapat");
    EXPECT_FALSE (writePatternBundle (bundle, nowhere, &error));
    EXPECT_EQ (error, "Could not write \"" + nowhere.getFullPathName() + "\": the folder does not exist.");

    const auto folderInTheWay = scratch().getChildFile ("dir.velmorapat");
    // Creating the child also creates the folder, and leaves it non-empty. The search below does
    // not descend into folders, so this child is not counted as a leftover.
    folderInTheWay.getChildFile ("x").create();
    EXPECT_FALSE (writePatternBundle (bundle, folderInTheWay, &error));
    EXPECT_EQ (error, "Could not write \"" + folderInTheWay.getFullPathName() + "\": a folder of that name is in the way.");
    EXPECT_EQ (scratch().findChildFiles (juce::File::findFiles, false, "*").size(), 0) << "temporary file left behind";

    // A manifest larger than the reader takes (here a plug-in state) is not exported.
    const auto target = scratch().getChildFile ("big.velmorapat");
    ASSERT_TRUE (target.replaceWithText ("old"));
    Instrument plugin;
    plugin.kind = InstrumentKind::VST3;
    // Each repeat has 4 characters, so the limit divided by 4, plus one more repeat, makes the
    // state alone longer than the whole manifest may be, whatever the division rounds off.
    plugin.pluginStateBase64 = juce::String::repeatedString ("QUJD", (int) (PatternBundleLimits::kMaxManifestBytes / 4) + 1);
    bundle.instruments.push_back (plugin);
    bundle.patterns[0].rows[0].notes[0] = { 60, 0, -1, -1, 0 };
    EXPECT_FALSE (writePatternBundle (bundle, target, &error));
    EXPECT_EQ (error, "Could not write the bundle.");
    // The old content survives because the target is replaced only once the new bundle is
    // complete.
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (PatternBundleTest, ManifestChecksRefuseWithTheirTexts)
{
    const auto pattern = json::toString (ProjectSerializer::patternToJson (patternUsing ({})));
    // Each case is otherwise sound enough to reach the check it aims at. The damaged instrument,
    // for example, comes with a valid pattern, so that the number 7 is what causes the refusal.
    // The last two cases also leave out the version, which is allowed.
    const struct
    {
        const char* what;
        juce::String manifest; // empty: no manifest entry at all
        juce::String error;
    } cases[] = {
        { "no manifest", {}, "Not a Velmora pattern bundle (no manifest)." },
        { "not json", "nonsense", "Not a Velmora pattern bundle." },
        { "not an object", "[1,2]", "Not a Velmora pattern bundle." },
        { "format case", "{\"format\":\"Velmora-Patterns\",\"version\":1}", "Not a Velmora pattern bundle." },
        { "newer", "{\"format\":\"velmora-patterns\",\"version\":2,\"patterns\":[" + pattern + "]}",
          "This bundle was made by a newer version of Velmora." },
        { "no patterns", "{\"format\":\"velmora-patterns\",\"version\":1,\"patterns\":[]}", "The bundle contains no patterns." },
        { "damaged instrument", "{\"format\":\"velmora-patterns\",\"patterns\":[" + pattern + "],\"instruments\":[7]}",
          "The bundle is damaged." },
        { "damaged pattern", "{\"format\":\"velmora-patterns\",\"patterns\":[\"x\"]}", "The bundle is damaged." },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch().getChildFile ("case.velmorapat");
        // The extra entry keeps the archive a real ZIP with content even in the case that has no
        // manifest.
        std::vector<RawEntry> entries { { "other.txt", textBlock ("x") } };
        if (c.manifest.isNotEmpty())
            entries.push_back ({ "manifest.json", textBlock (c.manifest) });
        writeZip (file, entries);

        PatternBundle out;
        // Three patterns are put in beforehand to show that a failed read leaves the caller's
        // bundle alone.
        out.patterns.resize (3);
        juce::String error;
        EXPECT_FALSE (readPatternBundle (file, out, extracted(), &error)) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        EXPECT_EQ (out.patterns.size(), 3u) << c.what;
    }

    juce::String error;
    PatternBundle out;
    EXPECT_FALSE (readPatternBundle (scratch().getChildFile ("absent.velmorapat"), out, extracted(), &error));
    EXPECT_EQ (error, "File not found.");
    // A file that is no ZIP yields no entries, so it ends in the same message as an archive
    // without a manifest.
    EXPECT_FALSE (readPatternBundle (writeBytes (scratch().getChildFile ("plain.velmorapat"), "not a zip"), out,
                                     extracted(), &error));
    EXPECT_EQ (error, "Not a Velmora pattern bundle (no manifest).");
}

TEST_F (PatternBundleTest, VersionlessManifestReadsAndOutOfRangeInstrumentsBecomeNone)
{
    // The manifest below has three instruments, so 0 and 2 are in range while 5 is not and becomes
    // -1 on reading.
    auto p = patternUsing ({ 0, 5, 2 });
    const auto patternText = json::toString (ProjectSerializer::patternToJson (p));
    const auto instrument = json::toString (ProjectSerializer::instrumentToJson (Instrument {}));
    const auto file = writeZip (scratch().getChildFile ("v.velmorapat"),
        { { "manifest.json", textBlock ("{\"format\":\"velmora-patterns\",\"patterns\":[" + patternText + "],\"instruments\":["
                                        + instrument + "," + instrument + "," + instrument + "]}") } });
    PatternBundle out;
    juce::String error;
    ASSERT_TRUE (readPatternBundle (file, out, extracted(), &error)) << error;
    EXPECT_EQ (out.patterns[0].rows[0].notes[0].instrument, 0);
    EXPECT_EQ (out.patterns[0].rows[1].notes[0].instrument, -1);
    EXPECT_EQ (out.patterns[0].rows[2].notes[0].instrument, 2);

    const auto noInstruments = writeZip (scratch().getChildFile ("n.velmorapat"),
        { { "manifest.json", textBlock ("{\"format\":\"velmora-patterns\",\"version\":1,\"patterns\":[" + patternText + "]}") } });
    // Reads into the bundle filled above. The empty instrument list shows that a read replaces the
    // earlier content and does not add to it; with no instruments left, even number 0 is out of
    // range.
    ASSERT_TRUE (readPatternBundle (noInstruments, out, extracted(), &error)) << error;
    EXPECT_TRUE (out.instruments.empty());
    for (const auto& row : out.patterns[0].rows)
        EXPECT_LT (row.notes[0].instrument, 0);
}

TEST_F (PatternBundleTest, HostileEntryNamesAndPathsNeverReachOutsideTheSampleFolder)
{
    // Lies directly in the scratch folder, one level above "out". Joined to "out", both
    // "../victim.wav" and "samples/../../victim.wav" lead to this file, so a write through either
    // path would change its content.
    const auto outside = scratch().getChildFile ("victim.wav");
    writeBytes (outside, "PRECIOUS");
    auto withPaths = [] (std::initializer_list<juce::String> paths)
    {
        juce::StringArray texts;
        for (const auto& path : paths)
            texts.add (json::toString (ProjectSerializer::instrumentToJson (sampler (path))));
        return texts.joinIntoString (",");
    };

    const auto file = scratch().getChildFile ("evil.velmorapat");
    // Only the last path has a plain name under "samples/" and a matching entry. The absolute
    // paths are refused although a file exists there, and "samples/nothere.wav" has a proper name
    // but no entry.
    writeZip (file, { { "manifest.json", textBlock (manifestWith (withPaths ({
                          "samples/../../victim.wav", "samples/..", "/etc/passwd", outside.getFullPathName(),
                          "../victim.wav", "samples/nothere.wav", "samples/ok.wav" }))) },
                      { "samples/../../victim.wav", textBlock ("EVIL") },
                      { "samples/..", textBlock ("EVIL") },
                      { "samples/ok.wav", textBlock ("FINE") } });

    PatternBundle out;
    juce::String error;
    juce::StringArray unresolved;
    ASSERT_TRUE (readPatternBundle (file, out, extracted(), &error, &unresolved)) << error;
    EXPECT_EQ (outside.loadFileAsString(), "PRECIOUS");
    // A sample that cannot be resolved costs neither the import nor the instrument: all seven are
    // kept, six with an empty path, and the original texts go to the unresolved list.
    ASSERT_EQ (out.instruments.size(), 7u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (out.instruments[i].sampleFilePath, "") << i;
    EXPECT_EQ (juce::File (out.instruments[6].sampleFilePath), extracted().getChildFile ("ok.wav"));
    EXPECT_EQ (unresolved.size(), 6);
    EXPECT_TRUE (unresolved.contains ("/etc/passwd"));
    // The search is recursive, so it would also find a file placed in a subfolder of "out".
    EXPECT_EQ (extracted().findChildFiles (juce::File::findFiles, true, "*").size(), 1);
}

TEST_F (PatternBundleTest, LinkEntriesAreNotExtracted)
{
    // JUCE's builder stores a symbolic link as a link entry.
    const auto link = scratch().getChildFile ("link.wav");
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (link, true));
    juce::ZipFile::Builder builder;
    const auto manifest = manifestWith (json::toString (ProjectSerializer::instrumentToJson (sampler ("samples/link.wav"))));
    // The stream must keep its own copy, because the memory block is a temporary that is gone
    // before the builder writes the archive.
    builder.addEntry (new juce::MemoryInputStream (textBlock (manifest), true), 9, "manifest.json", juce::Time::getCurrentTime());
    builder.addFile (link, 0, "samples/link.wav");
    const auto file = scratch().getChildFile ("link.velmorapat");
    {
        // The inner scope closes the output stream, so the archive is flushed to disk before it is
        // opened for reading.
        juce::FileOutputStream out (file);
        builder.writeToStream (out, nullptr);
    }
    juce::ZipFile zip (file);
    // Makes sure the entry really is marked as a link; otherwise the checks below would not test
    // what they are meant to.
    ASSERT_TRUE (zip.getEntry (1)->isSymbolicLink);

    PatternBundle out;
    juce::StringArray unresolved;
    ASSERT_TRUE (readPatternBundle (file, out, extracted(), nullptr, &unresolved));
    EXPECT_EQ (out.instruments[0].sampleFilePath, "");
    EXPECT_EQ (unresolved, juce::StringArray { "samples/link.wav" });
    EXPECT_FALSE (extracted().getChildFile ("link.wav").exists());
}

TEST_F (PatternBundleTest, AManifestAskingForMoreThanASongMayHoldIsRefusedBeforeReading)
{
    const auto many = [] (const char* element, int count)
    {
        // Joins the elements with commas and leaves none at the end: "{}" with a count of 3 gives
        // "{},{},{}".
        return juce::String::repeatedString (juce::String (element) + ",", count - 1) + element;
    };
    const struct
    {
        const char* what;
        juce::String manifest;
    } cases[] = {
        { "a million empty patterns", R"({"format": "velmora-patterns", "version": 1, "patterns": [)" + many ("{}", 1000000) + "]}" },
        { "a million instruments", R"({"format": "velmora-patterns", "version": 1, "patterns": [{}], "instruments": [)"
                                       + many ("{}", 1000000) + "]}" },
    };
    for (const auto& c : cases)
    {
        const auto file = writeZip (scratch().getChildFile ("many.velmorapat"), { { "manifest.json", textBlock (c.manifest), 6 } });
        PatternBundle out;
        out.patterns.resize (1);
        juce::String error;
        EXPECT_FALSE (readPatternBundle (file, out, extracted(), &error)) << c.what;
        EXPECT_EQ (error, "The bundle is too large to import.") << c.what;
        EXPECT_EQ (out.patterns.size(), 1u) << c.what;
    }
}

TEST_F (PatternBundleTest, OversizedOrLyingEntriesFailCleanly)
{
    const auto instrumentJson = json::toString (ProjectSerializer::instrumentToJson (sampler ("samples/s.wav")));
    const auto sample = textBlock (juce::String::repeatedString ("abcd", 1000));
    const auto makeBundle = [&] (const juce::String& name)
    {
        // The sample is stored uncompressed and has 4000 bytes. Each case starts from a fresh
        // archive and then changes only the declared size.
        return writeZip (scratch().getChildFile (name), { { "manifest.json", textBlock (manifestWith (instrumentJson)) },
                                                          { "samples/s.wav", sample, 0 } });
    };

    const struct
    {
        const char* what;
        uint32_t declared;
        const char* error;
    } cases[] = {
        { "claims more than the cap", 0xFFFFFFF0u, "The bundle is too large to import." },
        { "inflates beyond its claim", 100u, "The bundle is damaged." },
    };
    for (const auto& c : cases)
    {
        const auto file = makeBundle ("lying.velmorapat");
        patchDeclaredSize (file, "samples/s.wav", c.declared);
        PatternBundle out;
        juce::String error;
        EXPECT_FALSE (readPatternBundle (file, out, extracted(), &error)) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        EXPECT_EQ (extracted().findChildFiles (juce::File::findFiles, false, "*").size(), 0) << c.what;
    }

    // A manifest that inflates past its limit is refused without being held whole.
    const auto bomb = juce::String::repeatedString (" ", (int) PatternBundleLimits::kMaxManifestBytes + 10) + "{}";
    const auto bombFile = writeZip (scratch().getChildFile ("bomb.velmorapat"), { { "manifest.json", textBlock (bomb), 9 } });
    EXPECT_LT (bombFile.getSize(), 1024 * 1024);
    patchDeclaredSize (bombFile, "manifest.json", 100);
    PatternBundle out;
    juce::String error;
    EXPECT_FALSE (readPatternBundle (bombFile, out, extracted(), &error));
    EXPECT_EQ (error, "The bundle is too large to import.");
}

TEST_F (PatternBundleTest, AnImportThatCannotFinishWritesNothing)
{
    // Five instruments, each with a sample that claims 500 MiB: every one is
    // under the per-sample cap, together they pass the total. The sizes are
    // refused before anything is written.
    juce::StringArray instruments;
    // The manifest's place is taken first so that it stays the first entry; its bytes are filled
    // in once the loop has gathered the instruments.
    std::vector<RawEntry> entries { { "manifest.json", {} } };
    const auto sample = textBlock (juce::String::repeatedString ("abcd", 1000));
    for (int i = 0; i < 5; ++i)
    {
        const auto name = "samples/s" + juce::String (i) + ".wav";
        instruments.add (json::toString (ProjectSerializer::instrumentToJson (sampler (name))));
        entries.push_back ({ name, sample, 0 });
    }
    entries[0].bytes = textBlock (manifestWith (instruments.joinIntoString (",")));
    const auto claimsTooMuch = writeZip (scratch().getChildFile ("five.velmorapat"), entries);
    // Five times 500 MiB is 2500 MiB by declaration, although each entry really holds 4000 bytes.
    for (int i = 0; i < 5; ++i)
        patchDeclaredSize (claimsTooMuch, "samples/s" + juce::String (i) + ".wav", 500u * 1024 * 1024);

    PatternBundle out;
    juce::String error;
    EXPECT_FALSE (readPatternBundle (claimsTooMuch, out, extracted(), &error));
    EXPECT_EQ (error, "The bundle is too large to import.");
    // Not even the folder may have been created, so the sum has to be checked ahead of the first
    // step that touches the disk.
    EXPECT_FALSE (extracted().exists());

    // The first sample is fine, the second turns out damaged while it is
    // copied: the first one's copy is removed again, an earlier file stays.
    const auto twoSamples = writeZip (scratch().getChildFile ("two.velmorapat"),
        { { "manifest.json", textBlock (manifestWith (json::toString (ProjectSerializer::instrumentToJson (sampler ("samples/a.wav"))) + ","
                                                      + json::toString (ProjectSerializer::instrumentToJson (sampler ("samples/b.wav"))))) },
          { "samples/a.wav", sample, 0 }, { "samples/b.wav", sample, 0 } });
    patchDeclaredSize (twoSamples, "samples/b.wav", 100u);
    // Stands for a file from before the import. Undoing a failed import must remove only the files
    // that this import wrote, not empty the folder.
    const auto earlier = writeBytes (extracted().getChildFile ("kept.wav"), "x");
    EXPECT_FALSE (readPatternBundle (twoSamples, out, extracted(), &error));
    EXPECT_EQ (error, "The bundle is damaged.");
    EXPECT_EQ (extracted().findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { earlier });
}

TEST_F (PatternBundleTest, SummaryListsReadablePatternsAndCountsInstruments)
{
    auto p = patternUsing ({ 0, -1, 0 }, "Groove");
    p.colorIndex = 5;
    // A note-off is not counted as a note, so the expected count stays at the 3 notes from the
    // helper, including the one without an instrument.
    p.rows[5].notes[1].note = NoteCell::kNoteOff;
    const auto patternText = json::toString (ProjectSerializer::patternToJson (p));
    // The second pattern is the number 3. The summary skips it and lists the other one, whereas a
    // full read refuses a bundle with such an element as damaged.
    const auto file = writeZip (scratch().getChildFile ("s.velmorapat"),
        { { "manifest.json", textBlock ("{\"format\":\"velmora-patterns\",\"patterns\":[" + patternText + ",3],\"instruments\":[{},{}]}") } });

    PatternBundleSummary summary;
    ASSERT_TRUE (readPatternBundleSummary (file, summary));
    ASSERT_EQ (summary.patterns.size(), 1u);
    EXPECT_EQ (summary.patterns[0].name, "Groove");
    EXPECT_EQ (summary.patterns[0].beats, 4);
    EXPECT_EQ (summary.patterns[0].stepsPerBeat, 4);
    EXPECT_EQ (summary.patterns[0].colorIndex, 5);
    EXPECT_EQ (summary.patterns[0].noteCount, 3);
    EXPECT_EQ (summary.bundleInstrumentCount, 2);

    const auto unreadable = writeZip (scratch().getChildFile ("u.velmorapat"),
        { { "manifest.json", textBlock ("{\"format\":\"velmora-patterns\",\"patterns\":[1,\"x\"],\"instruments\":[{}]}") } });
    // With no readable pattern the result is false, yet the summary is filled in: the pattern from
    // the earlier call is gone and the instrument count is 1.
    EXPECT_FALSE (readPatternBundleSummary (unreadable, summary));
    EXPECT_TRUE (summary.patterns.empty());
    EXPECT_EQ (summary.bundleInstrumentCount, 1);

    // A file that cannot be opened is treated differently: the summary is not touched, so the 9
    // set here is still there afterwards.
    summary.bundleInstrumentCount = 9;
    EXPECT_FALSE (readPatternBundleSummary (scratch().getChildFile ("absent"), summary));
    EXPECT_EQ (summary.bundleInstrumentCount, 9);
}
