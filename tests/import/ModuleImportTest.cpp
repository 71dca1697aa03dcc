// The import entry: reading the file, choosing inside ZIP archives, telling
// formats apart by their bytes, and the messages of every failure.
#include "ModFixture.h"

#include "document/ProjectSerializer.h"
#include "document/SampleSlot.h"
#include "engine/AudioEngine.h"
#include "import/module/ImportedSong.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velmora;
using velmora::test::ModFixture;

namespace
{
// Each test works in its own scratch directory. The helpers below build module and archive bytes
// in memory, so most tests need no file on disk.
class ModuleImportTest : public test::TempHomeTest
{
protected:
    // The folder has to exist before the tests run. FileErrors also passes it as the module path,
    // to show that a directory is answered like a missing file.
    void SetUp() override { samples().createDirectory(); }

    juce::File samples() const { return scratch().getChildFile ("samples"); }

    // Imports in straight mode. The name stands for the file name: it reaches the error messages
    // and names the song when the module has no title, while the bytes decide the format.
    ModuleImportResult importData (const juce::MemoryBlock& bytes, const juce::String& name, Project& project)
    {
        return importTrackerModuleData (bytes.getData(), bytes.getSize(), name, project, samples(), ModuleImportMode::straight);
    }

    // For tests that look at the result alone; the project is thrown away.
    ModuleImportResult importData (const juce::MemoryBlock& bytes, const juce::String& name)
    {
        Project project;
        return importData (bytes, name, project);
    }

    // Builds a classic archive with the entries in the order given, which matters where two of
    // them tie. Each stream copies its content, so the builder does not depend on the caller's
    // blocks while it writes.
    static juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content, true), 9, name, juce::Time());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // A Zip64 archive as Info-ZIP's zip -fz writes one: every size and
    // offset in the 32-bit fields says "see the Zip64 field", and a Zip64
    // end record and its locator come before the classic end record. Text
    // entries are stored, the others deflated.
    static juce::MemoryBlock zip64Of (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        // The CRC-32 that ZIP uses, worked out bit by bit without a table. The term 0u - (crc &
        // 1u) is a mask: a low bit of 1 gives 0xFFFFFFFF and lets the polynomial through, a low
        // bit of 0 gives 0 and leaves a plain shift.
        const auto crc32 = [] (const juce::MemoryBlock& data) {
            uint32_t crc = 0xFFFFFFFF;
            for (size_t i = 0; i < data.getSize(); ++i)
            {
                crc ^= (uint8_t) data[i];
                for (int k = 0; k < 8; ++k)
                    crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
            return ~crc;
        };
        // Local headers and data go straight to out. The central headers gather in directory,
        // because they have to follow the last entry as one block.
        juce::MemoryOutputStream out, directory;
        // JUCE's writeShort, writeInt and writeInt64 write the low byte first, which is the byte
        // order ZIP asks for.
        const auto put16 = [] (juce::MemoryOutputStream& o, int v) { o.writeShort ((short) v); };
        const auto put32 = [] (juce::MemoryOutputStream& o, uint32_t v) { o.writeInt ((int) v); };
        const auto put64 = [] (juce::MemoryOutputStream& o, uint64_t v) { o.writeInt64 ((juce::int64) v); };
        for (const auto& [name, content] : entries)
        {
            // Folder names end in a slash and are stored like text, so the archives cover both the
            // stored and the deflated method.
            const bool stored = name.endsWith (".txt") || name.endsWithChar ('/');
            juce::MemoryBlock packed;
            if (stored)
                packed = content;
            else
            {
                // These streams must be gone before packed is measured. The compressor is
                // destroyed first, then the memory stream, which trims the block to the bytes
                // really written; packed.getSize() below goes into the header.
                juce::MemoryOutputStream deflated (packed, false);
                // ZIP's method 8 is bare deflate data, hence the raw window bits: a zlib or gzip
                // wrapper around it would not be read.
                juce::GZIPCompressorOutputStream compressor (deflated, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
                compressor.write (content.getData(), content.getSize());
                // Flushing ends the deflate stream; without it the last block would be missing
                // from the data.
                compressor.flush();
            }
            // Taken before the local header is written, since the central entry has to point at
            // that header and not at the data.
            const auto offset = (uint64_t) out.getPosition();
            const auto crc = crc32 (content);
            const auto nameBytes = name.toStdString();
            // Writes the local or the central header of one entry. They share most fields in the
            // same order; the central one adds the version that made it, the comment, disk and
            // attribute fields and the offset. The fixed part is 30 bytes locally and 46
            // centrally, before the name.
            const auto header = [&] (juce::MemoryOutputStream& o, bool central) {
                put32 (o, central ? 0x02014b50 : 0x04034b50);
                if (central)
                    put16 (o, 45);
                // Version 4.5 of the format, the first that has Zip64 records.
                put16 (o, 45);
                put16 (o, 0);
                put16 (o, stored ? 0 : 8);
                // Time and date together, two bytes each, left at zero.
                put32 (o, 0);
                put32 (o, crc);
                put32 (o, 0xFFFFFFFF);
                put32 (o, 0xFFFFFFFF);
                put16 (o, (int) nameBytes.size());
                // Length of the extra field: 4 bytes for its id and size, then 8 for each value.
                // Two values give 4 + 16 = 20 locally, three give 4 + 24 = 28 centrally.
                put16 (o, central ? 28 : 20);
                if (central)
                {
                    put16 (o, 0);
                    put16 (o, 0);
                    put16 (o, 0);
                    put32 (o, 0);
                    put32 (o, 0xFFFFFFFF);
                }
                o.write (nameBytes.data(), nameBytes.size());
                // Id 1 marks the Zip64 extra field. Its values have a fixed order: uncompressed
                // size, compressed size, then the offset, which only the central header holds.
                put16 (o, 1);
                put16 (o, central ? 24 : 16);
                put64 (o, content.getSize());
                put64 (o, packed.getSize());
                if (central)
                    put64 (o, offset);
            };
            // The order matters: the data must follow its local header directly, as readers find
            // it by skipping the header, the name and the extra field.
            header (out, false);
            out << packed;
            header (directory, true);
        }
        const auto directoryOffset = (uint64_t) out.getPosition();
        out << directory.getMemoryBlock();
        // Noted before the record is written, because the locator further down has to give its
        // position.
        const auto zip64End = (uint64_t) out.getPosition();
        put32 (out, 0x06064b50);
        // The record states its size without its signature and this field: 2 + 2 + 4 + 4 bytes and
        // four values of 8 make 44.
        put64 (out, 44);
        put16 (out, 45);
        put16 (out, 45);
        put32 (out, 0);
        put32 (out, 0);
        put64 (out, entries.size());
        put64 (out, entries.size());
        put64 (out, directory.getDataSize());
        put64 (out, directoryOffset);
        // The locator. A reader finds it directly before the classic end record, 20 bytes long,
        // and follows it to the Zip64 end record.
        put32 (out, 0x07064b50);
        put32 (out, 0);
        put64 (out, zip64End);
        put32 (out, 1);
        put32 (out, 0x06054b50);
        put16 (out, 0);
        put16 (out, 0);
        // The 16-bit entry counts and the 32-bit size and offset below are filled with ones, which
        // sends the reader to the Zip64 end record for the real values.
        put16 (out, 0xFFFF);
        put16 (out, 0xFFFF);
        put32 (out, 0xFFFFFFFF);
        put32 (out, 0xFFFFFFFF);
        // No archive comment, so the classic end record is exactly the last 22 bytes.
        put16 (out, 0);
        return out.getMemoryBlock();
    }

    // The title shows later which module was imported, as it becomes the project's name. The
    // sample bytes serve to make one module larger than another; with 0 the fixture's first sample
    // stays as it is.
    static juce::MemoryBlock modWithTitle (const std::string& title, int sampleBytes = 0)
    {
        ModFixture fixture;
        fixture.title = title;
        if (sampleBytes > 0)
            fixture.samples[0].data = test::rampSample (sampleBytes);
        return fixture.build();
    }

    // Bytes of the letter a, which match no module signature. The count sets whether they fail as
    // too small or as unrecognized.
    static juce::MemoryBlock text (int bytes) { return juce::MemoryBlock (juce::String::repeatedString ("a", bytes).toRawUTF8(), (size_t) bytes); }
};

// Starts with the closing bracket because the tests put the message and the file name before it.
const juce::String kUnsupportedTail
    = "). Supported: MOD, XM, S3M, IT/MPTM, OctaMED (MED/MMD0-3), MTM, OKT, DBM, PTM, DTM, DMF, ZIP, and MIDI.";
} // namespace

TEST (ImportedSongModel, PatternShapeAndEmptyCells)
{
    // Requested rows and channels, then the shape expected. Rows are held to 1 to 256 and channels
    // to 1 to 32, so 300 by 40 becomes 256 by 32, and zero or negative requests become 1 by 1.
    const std::tuple<int, int, int, int> shapes[] = { { 0, 0, 1, 1 }, { -5, -1, 1, 1 }, { 300, 40, 256, 32 }, { 64, 4, 64, 4 } };
    for (const auto& [rows, channels, wantRows, wantChannels] : shapes)
    {
        ImportedPattern pattern;
        setImportedPatternShape (pattern, rows, channels);
        EXPECT_EQ (pattern.rows, wantRows);
        EXPECT_EQ (pattern.channels, wantChannels);
        ASSERT_EQ ((int) pattern.cells.size(), wantRows);
        for (const auto& row : pattern.cells)
            EXPECT_EQ ((int) row.size(), wantChannels);
    }

    ImportedPattern pattern;
    setImportedPatternShape (pattern, 4, 2);
    // Two kinds of leftovers in different rows, a note and a flag, so that clearing only the notes
    // or only the first rows would show.
    pattern.cells[1][1].note = 60;
    pattern.cells[3][0].hasBreak = true;
    setImportedPatternShape (pattern, 4, 2); // same shape: still cleared
    for (const auto& row : pattern.cells)
        for (const auto& cell : row)
            EXPECT_TRUE (cell.isEmpty());

    const ImportedCell empty;
    // An empty cell holds -1 for note, instrument, volume, pan, speed and tempo, but 0 for the
    // delay and the effect letter. Code that fills or tests cells has to keep the two apart.
    EXPECT_EQ (std::make_tuple (empty.note, empty.instrument, empty.volume, empty.pan, empty.delay, empty.fxCommand, empty.speed, empty.tempo),
               std::make_tuple ((int16_t) -1, (int16_t) -1, (int16_t) -1, (int16_t) -1, (uint8_t) 0, (char) 0, (int16_t) -1, (int16_t) -1));
    EXPECT_FALSE (empty.hasBreak || empty.hasJump);
}

TEST_F (ModuleImportTest, FileErrors)
{
    Project untouched;
    untouched.name = "Mine";
    const auto missing = scratch().getChildFile ("none.mod");
    // The samples folder can stay empty here, as none of these imports gets as far as succeeding.
    auto result = importTrackerModule (missing, untouched, {}, ModuleImportMode::straight);
    EXPECT_EQ (result.error, "File does not exist: " + missing.getFullPathName());
    EXPECT_EQ (importTrackerModule (samples(), untouched, {}, ModuleImportMode::straight).error,
               "File does not exist: " + samples().getFullPathName());

    const auto small = scratch().getChildFile ("small.mod");
    // The same 15 bytes are refused through both entries, but with different messages: the file
    // entry names the file, the data entry speaks of the data.
    small.replaceWithData (text (15).getData(), 15);
    result = importTrackerModule (small, untouched, {}, ModuleImportMode::straight);
    EXPECT_EQ (result.error, "Could not read module file: small.mod");
    EXPECT_EQ (importData (text (15), "small.mod").error, "Module data is empty or too small.");
    // A null pointer is refused even though the size claims 100 bytes, so the size alone is not
    // relied on.
    EXPECT_EQ (importTrackerModuleData (nullptr, 100, "x", untouched, {}, ModuleImportMode::straight).error,
               "Module data is empty or too small.");

    // Larger than any module may be: refused before it is read (a sparse file costs no disk).
    const auto huge = scratch().getChildFile ("huge.mod");
    // The file begins with real module bytes, so that its size and not its content is the cause of
    // the refusal. One byte past the limit is the smallest size that must fail.
    huge.replaceWithData (modWithTitle ("huge").getData(), 2000);
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) kMaxModuleFileBytes + 1);
    result = importTrackerModule (huge, untouched, {}, ModuleImportMode::straight);
    EXPECT_EQ (result.error, "Could not read module file: huge.mod");

    // The result checked here is that of the oversized file: a failed import leaves its
    // descriptive fields empty and its counts at zero.
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.mode, 0);
    EXPECT_TRUE (result.formatName.isEmpty() && result.summary.isEmpty());
    EXPECT_EQ (result.patternCount + result.instrumentCount + result.channelCount, 0);
    // The same project went through every failing file import above, so this also shows that a
    // failure does not half-fill or rename it.
    EXPECT_EQ (untouched.name, "Mine");
    EXPECT_TRUE (untouched.patterns.empty());
}

TEST_F (ModuleImportTest, FormatsAreToldByTheirBytesNotTheirNames)
{
    // Without a title the summary falls back on the file name. The Windows folders are cut off on
    // every platform, and only the last extension goes: tune.final.xm gives tune.final.
    const auto mod = modWithTitle ("");
    auto result = importData (mod, "C:\\music\\tune.final.xm");
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.formatName, "ProTracker MOD (4ch)");
    EXPECT_TRUE (result.summary.contains ("\"tune.final\"")) << result.summary;

    // A signature with a two-digit channel count, where the number is read from the bytes.
    ModFixture tenChannels;
    tenChannels.signature = "10CH";
    tenChannels.channels = 10;
    EXPECT_EQ (importData (tenChannels.build(), "a.mod").formatName, "ProTracker MOD (10ch)");

    // Just outside what is accepted: 01 is too few, and 33 is one more than the 32 channels an
    // imported pattern can hold.
    for (const auto* signature : { "01CH", "33CH" })
    {
        ModFixture notMod;
        notMod.signature = signature;
        EXPECT_EQ (importData (notMod.build(), "b.mod").error, "Unsupported or unrecognized tracker module format (b.mod" + kUnsupportedTail)
            << signature;
    }

    // The signature is three letters and one more byte, hence the explicit length of 4. The text
    // after it lifts the data over the minimum size, so the format message is reached and not the
    // one for tiny data.
    juce::MemoryBlock mo3 ("MO3\x05", 4);
    mo3.append (text (100).getData(), 100);
    EXPECT_EQ (importData (mo3, "song.it").error,
               "MO3 (.mo3) uses proprietary MP3/Ogg-compressed samples; please convert it to IT, XM or MOD with a module "
               "converter to import into Velmora.");
    EXPECT_EQ (importData (text (2000), "notes.txt").error, "Unsupported or unrecognized tracker module format (notes.txt" + kUnsupportedTail);

    // A song named by the file when it has no title; ".mod" alone leaves nothing to name it by.
    Project named;
    // The same project takes both imports, so the second also shows that a new title replaces the
    // name left by the first.
    ASSERT_TRUE (importData (mod, "/tmp/x/.mod", named).ok);
    EXPECT_EQ (named.name, "Imported Module");
    ASSERT_TRUE (importData (modWithTitle ("Real Title"), "file.mod", named).ok);
    EXPECT_EQ (named.name, "Real Title");
}

TEST_F (ModuleImportTest, TheBestEntryOfAZipArchive)
{
    const auto small = modWithTitle ("small", 1000);
    const auto large = modWithTitle ("large", 3000);
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
        const char* title; // empty: the ZIP message
    };
    // Together these pin the ranking: an extension that scores beats size, size decides between
    // equal scores, and order decides last. Extensions count in either case, as MMD1 shows.
    // Entries without a known extension remain candidates, but folders, nested archives and
    // entries below the minimum size do not.
    const Case cases[] = {
        { "a module beside a larger text", { { "readme.txt", text (5000) }, { "music/song.xm", small } }, "small" },
        { "the larger of two modules", { { "a.mod", small }, { "b.mod", large } }, "large" },
        { "equal scores and sizes: the first", { { "one.mod", large }, { "two.mod", large } }, "large" },
        { "every chooser extension scores", { { "other.bin", large }, { "song.MMD1", small } }, "small" },
        { "MIDI's long extension too", { { "other.dat", large }, { "x.midi", small } }, "small" },
        { "a text entry is still tried", { { "only.nfo", small } }, "small" },
        { "a nested archive beside a module", { { "inner.zip", large }, { "a.mod", small } }, "small" },
        { "only a folder", { { "folder/", text (100) } }, "" },
        { "only tiny entries", { { "a.mod", text (15) }, { "b.xm", text (3) } }, "" },
    };
    // Archives with Zip64 records, which JUCE's reader does not know, choose alike.
    for (const auto archive : { &zipOf, &zip64Of })
    {
        const auto* kind = archive == &zipOf ? "ZIP: " : "Zip64: ";
        for (const auto& c : cases)
        {
            // A fresh project for each case, so that a name left by an earlier case cannot satisfy
            // the check.
            Project project;
            const auto result = importData (archive (c.entries), "pack.zip", project);
            if (juce::String (c.title).isEmpty())
                EXPECT_EQ (result.error, "ZIP archive does not contain a supported tracker module (pack.zip).") << kind << c.what;
            else
            {
                EXPECT_TRUE (result.ok) << kind << c.what << ": " << result.error;
                EXPECT_EQ (project.name, c.title) << kind << c.what;
            }
        }

        // The entry's own name reaches the messages.
        EXPECT_EQ (importData (archive ({ { "liner.txt", text (2000) } }), "pack.zip").error,
                   "Unsupported or unrecognized tracker module format (liner.txt" + kUnsupportedTail)
            << kind;
        // Archives are not opened inside archives, even if the inner one holds a good module. The
        // message then names the outer file, since no entry was chosen.
        const auto nested = archive ({ { "inner.zip", archive ({ { "a.mod", small } }) } });
        EXPECT_EQ (importData (nested, "outer.zip").error, "ZIP archive does not contain a supported tracker module (outer.zip).")
            << kind;
    }

    // A Zip64 entry whose data does not inflate to the size it states is refused.
    auto bad = zip64Of ({ { "a.mod", large } });
    // Skips the local header: 30 fixed bytes, 5 for the name a.mod and 20 of extra field, so the
    // first compressed byte is at 55. Bytes of 0xFF announce deflate's reserved block type, which
    // makes inflating fail at once while the headers still state the full size.
    std::memset (static_cast<char*> (bad.getData()) + 30 + 5 + 20, 0xFF, 16);
    EXPECT_EQ (importData (bad, "pack.zip").error, "ZIP archive does not contain a supported tracker module (pack.zip).");
}

TEST_F (ModuleImportTest, AZipEntryNameOfBrokenUtf8IsReadAsLatin1)
{
    // The archive stores names as bytes; 0xE0 followed by '.' is no UTF-8.
    const auto withName = [] (juce::MemoryBlock zip) {
        // The tilde is a one-byte placeholder, so replacing it in the finished archive moves
        // nothing and the offsets stay valid. The name stands in both the local and the central
        // header, hence the search through the whole block.
        auto* bytes = static_cast<char*> (zip.getData());
        for (size_t i = 0; i < zip.getSize(); ++i)
            if (bytes[i] == '~')
                bytes[i] = (char) 0xE0;
        return zip;
    };
    Project project;
    EXPECT_TRUE (importData (withName (zipOf ({ { "song~.mod", modWithTitle ("t") } })), "pack.zip", project).ok);
    // Latin-1 maps each byte to the code point of the same value, so the message must show
    // character 0xE0.
    EXPECT_EQ (importData (withName (zipOf ({ { "liner~.txt", text (100) } })), "pack.zip").error,
               "Unsupported or unrecognized tracker module format (liner" + juce::String::charToString (0xE0) + ".txt" + kUnsupportedTail);
}

TEST_F (ModuleImportTest, AZipEntryDeclaringMoreThanAModuleMayBeIsRefused)
{
    auto zip = zipOf ({ { "a.mod", modWithTitle ("t", 100) } });
    // Rewrite the uncompressed size the central directory declares.
    auto* bytes = static_cast<uint8_t*> (zip.getData());
    bool patched = false;
    // The bound covers the patch itself: the size field starts 24 bytes into the central header
    // and is 4 long, so 28 bytes must remain.
    for (size_t i = 0; i + 28 <= zip.getSize(); ++i)
        if (std::memcmp (bytes + i, "PK\x01\x02", 4) == 0)
        {
            const uint32_t declared = (uint32_t) kMaxModuleFileBytes + 1;
            // Written low byte first, as ZIP stores numbers.
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t) b] = (uint8_t) (declared >> (8 * b));
            patched = true;
        }
    // Without this a missed signature would surface only as a puzzling mismatch in the message
    // below.
    ASSERT_TRUE (patched);
    // The entry itself is small and intact; the declared size alone gets it refused.
    EXPECT_EQ (importData (zip, "big.zip").error, "ZIP archive does not contain a supported tracker module (big.zip).");
}

TEST_F (ModuleImportTest, EveryTruncationImportsOrFailsWithAMessage)
{
    // Two patterns, a looped sample, an empty slot between two filled ones and a few effects, so
    // the cuts fall inside many kinds of data. The loop ends at 8 + 30 = 38, within the 40 bytes.
    ModFixture fixture;
    fixture.songLength = 2;
    fixture.orderTable[1] = 1;
    fixture.samples[0].data = test::rampSample (40);
    fixture.samples[0].loopStartBytes = 8;
    fixture.samples[0].loopLengthBytes = 30;
    fixture.samples[2].data = test::rampSample (24);
    fixture.setCell (0, 0, 0, 428, 1, 0xF, 0x03);
    fixture.setCell (0, 5, 1, 214, 3, 0xE, 0xD2);
    fixture.setCell (1, 9, 2, 300, 1, 0xD, 0x10);
    const auto whole = fixture.build();
    const auto zip = zipOf ({ { "a.mod", whole } });

    // Lengths start at 0 and go in steps of 37 until they reach 1100, which passes the 1084-byte
    // header quickly; from there each single byte is a cut of its own. A cut archive loses its end
    // record first, as that stands last.
    for (const auto* source : { &whole, &zip })
        for (size_t length = 0; length <= source->getSize(); length += (length < 1100 ? 37 : 1))
            for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByInstrument })
            {
                Project project;
                const auto result = importTrackerModuleData (source->getData(), length, "cut.mod", project, samples(), mode);
                if (result.ok)
                {
                    // Success has to mean a usable song, so a cut module may not pass with no
                    // pattern at all.
                    EXPECT_FALSE (project.patterns.empty()) << length;
                }
                else
                {
                    EXPECT_TRUE (result.error.isNotEmpty()) << length;
                }
                // Past the patterns only the samples are cut short, which is no failure.
                if (source == &whole && length >= 1084 + 2 * 1024)
                {
                    // The bound is the 1084-byte header plus two patterns of 64 rows, 4 channels
                    // and 4 bytes a cell, 1024 each: 3132 bytes.
                    EXPECT_TRUE (result.ok) << length << ": " << result.error;
                }
            }
}

TEST_F (ModuleImportTest, VtoolPrintsTheResultTheSongAndTheRawModule)
{
    ModFixture fixture;
    fixture.samples[0].name = "kick";
    fixture.samples[0].data = test::rampSample (20);
    // Pattern, row, channel, period, sample number, effect and parameter. The raw output below is
    // checked against row 2, channel 1, effect E and 0xC3.
    fixture.setCell (0, 2, 1, 428, 1, 0xE, 0xC3);
    const auto file = scratch().getChildFile ("beat.mod");
    file.replaceWithData (fixture.build().getData(), fixture.build().getSize());
    const auto out = scratch().getChildFile ("beat.velmora");

    juce::String stdOut, stdErr;
    ASSERT_EQ (test::runVtool ({ "import", file.getFullPathName(), "--mode", "2", "--samples", samples().getFullPathName(), "--out",
                                 out.getFullPathName() },
                               &stdOut, &stdErr),
               0)
        << stdErr;
    ASSERT_TRUE (test::isStrictJson (stdOut));
    const auto json = juce::JSON::parse (stdOut);
    // The mode number given on the command line comes back in the result.
    EXPECT_EQ (json["result"]["mode"], juce::var (2));
    EXPECT_EQ (json["result"]["samplesNotWritten"], juce::var (0));
    EXPECT_EQ (json["song"]["tracks"][0]["name"], juce::var ("00: kick"));
    Project saved;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved));
    // Only the first sample slot has data, so only one instrument is saved, not one for each slot
    // of the module.
    EXPECT_EQ (saved.instruments.size(), 1u);
    EXPECT_TRUE (juce::File (saved.instruments[0].sampleFilePath).isAChildOf (samples()));
    EXPECT_TRUE (saved.instruments[0].sampleTrackerVolume); // plays the module's volumes after a reload too

    // With --raw the tool prints the module as it was read, before it becomes a song; neither an
    // output file nor a samples folder is given.
    ASSERT_EQ (test::runVtool ({ "import", file.getFullPathName(), "--raw" }, &stdOut, &stdErr), 0) << stdErr;
    const auto raw = juce::JSON::parse (stdOut);
    // The samples are 8-bit, so 20 bytes are 20 frames.
    EXPECT_EQ (raw["imported"]["samples"][0]["frames"], juce::var (20));
    const auto cells = raw["imported"]["patterns"][0]["cells"];
    // The list leaves out empty cells, so each one carries its own row and column.
    ASSERT_EQ (cells.size(), 1);
    EXPECT_EQ (cells[0]["r"], juce::var (2));
    EXPECT_EQ (cells[0]["c"], juce::var (1));
    EXPECT_EQ (cells[0]["fxCommand"], juce::var ("E"));
    // The parameter keeps both hex digits: the C that picks the extended command and its value 3.
    EXPECT_EQ (cells[0]["fxParam"], juce::var (0xC3));
    EXPECT_EQ (raw["imported"]["omitted"]["commandsNotTranslated"], juce::var (0));
    EXPECT_EQ (raw["imported"]["omitted"]["samplesNotRead"], juce::var (0));

    // A failure shows in the exit code as well as in a message on the error stream, which scripts
    // can rely on.
    EXPECT_EQ (test::runVtool ({ "import", scratch().getChildFile ("none.mod").getFullPathName() }, &stdOut, &stdErr), 1);
    EXPECT_TRUE (stdErr.contains ("File does not exist: ")) << stdErr;
    EXPECT_TRUE (stdErr.endsWith ("\n"));
}

TEST_F (ModuleImportTest, OnlyImportedInstrumentsPlayATrackersVolume)
{
    // A song saved before the field existed, or any other instrument, keeps the sampler's own velocity curve.
    Instrument plain;
    plain.kind = InstrumentKind::Sampler;
    const auto plainJson = ProjectSerializer::instrumentToJson (plain);
    // The property is written only when set, and its absence reads back as false; this is what
    // keeps older songs unchanged.
    EXPECT_FALSE (plainJson.hasProperty ("sampleTrackerVolume"));
    Instrument read;
    ASSERT_TRUE (ProjectSerializer::instrumentFromJson (plainJson, read));
    EXPECT_FALSE (read.sampleTrackerVolume);

    // Differs from the plain instrument in this one field, so the round trip depends on nothing
    // else.
    Instrument imported = plain;
    imported.sampleTrackerVolume = true;
    Instrument back;
    ASSERT_TRUE (ProjectSerializer::instrumentFromJson (ProjectSerializer::instrumentToJson (imported), back));
    EXPECT_TRUE (back.sampleTrackerVolume);
}

TEST_F (ModuleImportTest, AnImportedInstrumentGivenAnotherSampleStillPlaysATrackersVolume)
{
    ModFixture fixture;
    fixture.samples[0].data = test::rampSample (400);
    fixture.setCell (0, 0, 0, 428, 1);
    const auto bytes = fixture.build();
    Project project;
    ASSERT_TRUE (importTrackerModuleData (bytes.getData(), bytes.getSize(), "one.mod", project, samples(),
                                          ModuleImportMode::straight)
                     .ok);
    // The engine is prepared and given the project before its slots are asked for; instrument 0 is
    // the one made from the module's only sample.
    AudioEngine engine (AudioEngine::Role::offline);
    engine.prepare (48000.0, 512);
    engine.loadProject (project);
    SampleSlot slot;
    juce::String path;
    ASSERT_TRUE (engine.getInstrumentSampleSlot (0, slot, path));
    EXPECT_TRUE (slot.trackerVolume);

    SampleSlot other = slot;
    // The slot written out has the flag off, so if it is on after loading, it came from the
    // instrument and not from the sample file.
    other.trackerVolume = false;
    const auto file = scratch().getChildFile ("other.wav");
    ASSERT_TRUE (other.saveAsWav (file));
    ASSERT_TRUE (engine.loadSampleIntoInstrument (0, file, -1));
    // Read from the engine again, because the slot still holds the flag of the first sample.
    ASSERT_TRUE (engine.getInstrumentSampleSlot (0, slot, path));
    EXPECT_TRUE (slot.trackerVolume);
}
