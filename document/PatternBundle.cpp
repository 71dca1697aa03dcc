/*
 * Saves patterns and their instruments as a ZIP archive holding a JSON manifest and the sample
 * files, and reads such archives back. Export works on a copy of the instruments: sample paths are
 * rewritten to entry names first, then the manifest is built from that copy, and the samples
 * follow it into the archive. Import checks the manifest, builds patterns and instruments in a
 * local bundle, compares the declared sample sizes with the limits and the free disk space, and
 * then extracts. One ExtractionState runs through the extraction with the byte total, the files
 * written and the failure text, so a failed import can be undone. The caller's bundle is replaced
 * as the last step.
 */
#include "document/PatternBundle.h"

#include "document/AtomicFile.h"
#include "document/JsonFields.h"
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <map>
#include <memory>

namespace velmora
{
namespace
{
constexpr const char* kManifestName = "manifest.json";
constexpr const char* kSamplesPrefix = "samples/";
constexpr const char* kFormatName = "velmora-patterns";
constexpr int kFormatVersion = 1;
// JSON text expands many times in memory; the project file draws the same line.
constexpr juce::int64 kMaxManifestContainers = ProjectSerializer::kMaxContainers;

constexpr const char* kTooLargeText = "The bundle is too large to import.";
constexpr const char* kDamagedText = "The bundle is damaged.";
constexpr const char* kExtractText = "Could not extract the bundled samples.";
constexpr const char* kDiskFullText = "Could not extract the bundled samples: the disk is too full for them.";

bool failWith (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// Picks the compression level in writePatternBundle: these formats are compressed already, so
// deflating them again costs time for little gain. The extension is lower-cased first, so an entry
// ending in ".FLAC" is stored as it is, while ".wav" is deflated.
bool isStoredUncompressed (const juce::String& entryName)
{
    const auto ext = entryName.fromLastOccurrenceOf (".", true, false).toLowerCase();
    return entryName.containsChar ('.')
        && (ext == ".flac" || ext == ".mp3" || ext == ".ogg" || ext == ".m4a" || ext == ".sf3");
}

// Rewrites one sample path into the name of its archive entry.
void assignBundleEntryName (juce::String& path, std::map<juce::String, juce::String>& pathToEntry,
                            std::map<juce::String, juce::File>& entryToSource, int32_t& missing)
{
    // An empty path means the instrument has no sample in this place, so it does not count as
    // missing.
    if (path.isEmpty())
        return;

    // A path seen before takes its entry name from the map, which saves hashing the file again.
    // Missing files are not put in the map, so each further reference to one is counted again.
    if (const auto known = pathToEntry.find (path); known != pathToEntry.end())
    {
        path = known->second;
        return;
    }

    // A relative path becomes an empty File, for which sampleContentId returns an empty id. It is
    // then counted as missing and keeps its text.
    const auto source = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto id = sampleContentId (source);
    if (id.isEmpty())
    {
        ++missing;
        return;
    }

    // The first 16 characters of the id are the hash; the size after them is dropped. A file
    // kick.wav becomes something like "samples/0123456789abcdef_kick.wav". Copies of it in two
    // folders get the same name and so share one entry, while the same bytes under another file
    // name get a second entry.
    const auto entryName = juce::String (kSamplesPrefix) + id.substring (0, 16) + "_" + legalFileName (source.getFileName());
    pathToEntry[path] = entryName;
    entryToSource[entryName] = source;
    path = entryName;
}

// Reads at most `limit` bytes; false when the stream holds more.
bool readBounded (juce::InputStream& in, juce::int64 limit, juce::MemoryBlock& out)
{
    juce::MemoryOutputStream collected (out, false);
    char chunk[65536];
    juce::int64 total = 0;
    for (;;)
    {
        const auto got = in.read (chunk, (int) sizeof (chunk));
        if (got <= 0)
            break;
        total += got;
        // Counts the bytes that really come out of the stream, whatever size the archive declares.
        // The test stands before the write, so the collected data never grows past the limit.
        if (total > limit)
            return false;
        collected.write (chunk, (size_t) got);
    }
    // The stream may have grown the block ahead of the data; flushing trims it to the bytes
    // written, which the caller relies on when it takes the block's size as the text length.
    collected.flush();
    return true;
}

// Shared by all samples of one import. The archive is held by reference and the unresolved list by
// pointer, so both must outlive it.
struct ExtractionState
{
    juce::ZipFile& archive;
    juce::File folder;
    juce::StringArray* unresolved = nullptr;
    // Counts files this import has written. Samples already found in the folder add nothing.
    juce::int64 extractedBytes = 0;
    std::vector<juce::File> written {}; // removed again when the read fails
    bool failed = false;
    juce::String failureText {}; // what failed and why
};

// The walk over an instrument's paths goes on after a failure, so later samples may fail too.
// Keeping the first text reports the original cause and not a consequence of it.
void recordFailure (ExtractionState& state, const juce::String& text)
{
    if (! state.failed)
        state.failureText = text;
    state.failed = true;
}

// A sample that could not be written: the writer's own words say why.
void recordWriteFailure (ExtractionState& state, const AtomicFileWriter& writer)
{
    const auto reason = writer.writeError();
    recordFailure (state, reason.isNotEmpty() ? kExtractText + juce::String (" ") + reason : juce::String (kExtractText));
}

// The path must be listed before it is cleared. A path used by several pads is listed once but
// cleared in each place.
void markUnresolved (juce::String& path, ExtractionState& state)
{
    if (state.unresolved != nullptr)
        state.unresolved->addIfNotAlreadyThere (path);
    path.clear();
}

// An entry name we are willing to extract: "samples/" and a plain file name,
// no empty, "." or ".." parts, no backslashes and no link.
const juce::ZipFile::ZipEntry* safeSampleEntry (juce::ZipFile& archive, const juce::String& path, int& index)
{
    if (! path.startsWith (kSamplesPrefix) || path.containsChar ('\\'))
        return nullptr;

    index = archive.getIndexOfFileName (path);
    if (index < 0)
        return nullptr;

    const auto* entry = archive.getEntry (index);
    if (entry == nullptr || entry->isSymbolicLink)
        return nullptr;

    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    // Splitting keeps empty parts, so "samples//kick.wav" gives "samples", "" and "kick.wav" and
    // is refused, as is a path that ends in a slash.
    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return nullptr;

    return entry;
}

// The file a sample path of the manifest extracts into, or none.
juce::File extractionTarget (juce::ZipFile& archive, const juce::File& folder, const juce::String& path,
                             const juce::ZipFile::ZipEntry*& entry, int& index)
{
    entry = path.isEmpty() ? nullptr : safeSampleEntry (archive, path, index);
    const auto leaf = legalFileName (path.fromLastOccurrenceOf ("/", false, false));
    // The leaf is tested again here because legalFileName can change the text after
    // safeSampleEntry has judged it. When a file is returned, entry is not null and index is
    // valid; callers use both without a further test.
    if (entry == nullptr || leaf.isEmpty() || leaf == "." || leaf == "..")
        return {};
    return folder.getChildFile (leaf);
}

// Copies one entry into the sample folder and points the path at the copy.
void extractBundleSample (juce::String& path, ExtractionState& state)
{
    if (path.isEmpty())
        return;

    int index = -1;
    const juce::ZipFile::ZipEntry* entry = nullptr;
    const auto target = extractionTarget (state.archive, state.folder, path, entry, index);
    if (target == juce::File())
    {
        markUnresolved (path, state);
        return;
    }

    removeStaleTemporaries (target);
    // A file already present is used as it stands. This also serves the second reference to one
    // entry within the same bundle. It is not added to state.written here, so cleaning up after a
    // failure does not delete a file that was there before the import.
    if (target.existsAsFile())
    {
        path = target.getFullPathName();
        return;
    }

    // The sizes were checked before anything was written; this holds the
    // copy to them.
    const auto declared = entry->uncompressedSize;
    // The order of the tests matters: once declared is known to lie between 0 and the limit for
    // one sample, the sum cannot overflow. With 1800 MiB already extracted, an entry of 300 MiB is
    // refused, since 2100 MiB is more than the 2048 MiB allowed in total.
    if (declared < 0 || declared > PatternBundleLimits::kMaxSampleBytes
        || state.extractedBytes + declared > PatternBundleLimits::kMaxTotalSampleBytes)
    {
        recordFailure (state, kTooLargeText);
        return;
    }

    std::unique_ptr<juce::InputStream> in (state.archive.createStreamForEntry (index));
    if (in == nullptr)
    {
        recordFailure (state, kDamagedText);
        return;
    }

    AtomicFileWriter writer (target);
    {
        // The stream lives in this inner block so that it is destroyed before writer.commit is
        // called below.
        auto out = writer.openStream();
        if (out == nullptr)
        {
            recordWriteFailure (state, writer);
            return;
        }

        // Copy no more than the entry claims, so an entry that inflates beyond
        // its header never fills the disk.
        char chunk[16384];
        juce::int64 copied = 0;
        while (copied < declared)
        {
            // Limits the last read to what is left. An entry declared as 40000 bytes is read in
            // requests of at most 16384, 16384 and 7232 bytes.
            const auto wanted = (int) std::min<juce::int64> ((juce::int64) sizeof (chunk), declared - copied);
            const auto got = in->read (chunk, wanted);
            if (got <= 0)
                break;
            if (! out->write (chunk, (size_t) got))
            {
                // The stream is closed before the writer is asked for its error, the same order as
                // in writePatternBundle.
                out.reset();
                recordWriteFailure (state, writer);
                return;
            }
            copied += got;
        }

        // Tries to read one byte past the declared size. A shorter entry fails the first test and
        // a longer one the second; both return without a commit.
        char extra = 0;
        if (copied != declared || in->read (&extra, 1) > 0)
        {
            recordFailure (state, kDamagedText);
            return;
        }
    }

    juce::String error;
    if (! writer.commit (&error))
    {
        recordFailure (state, kExtractText + juce::String (" ") + error);
        return;
    }

    // Reached only after a successful commit, so state.written holds nothing but files this import
    // created, and the path is pointed at a finished file.
    state.extractedBytes += declared;
    state.written.push_back (target);
    path = target.getFullPathName();
}

// What extracting would write, from the sizes the archive declares: every
// target not yet on disk, each counted once. Null when it all fits, else the
// failure text.
const char* checkExtractionFits (std::vector<Instrument>& instruments, juce::ZipFile& archive, const juce::File& folder)
{
    // Keyed by target path, so a 10 MiB sample used by two pads counts as 10 MiB and not 20. This
    // matches extractBundleSample, which finds the file in place at the second reference.
    std::map<juce::String, juce::int64> toWrite;
    bool tooLarge = false;
    for (auto& instrument : instruments)
        forEachSamplePath (instrument, [&] (juce::String& path)
        {
            int index = -1;
            const juce::ZipFile::ZipEntry* entry = nullptr;
            const auto target = extractionTarget (archive, folder, path, entry, index);
            if (target == juce::File() || target.existsAsFile())
                return;
            // The visitor cannot end the walk early, so a bad size is noted in a flag and judged
            // after the loop.
            if (entry->uncompressedSize < 0 || entry->uncompressedSize > PatternBundleLimits::kMaxSampleBytes)
                tooLarge = true;
            toWrite.emplace (target.getFullPathName(), entry->uncompressedSize);
        });

    juce::int64 total = 0;
    // A negative size is counted as 0 so that it cannot lower the total; tooLarge is already set
    // in that case and refuses the bundle.
    for (const auto& [target, bytes] : toWrite)
        total += std::max<juce::int64> (bytes, 0);
    if (tooLarge || total > PatternBundleLimits::kMaxTotalSampleBytes)
        return kTooLargeText;
    // With nothing to write the disk is not asked at all, so a bundle whose samples are all in
    // place can be imported on a full disk. Otherwise 100 MiB of samples need at least 164 MiB
    // free, because 64 MiB are held back.
    if (total > 0 && total + PatternBundleLimits::kFreeSpaceReserve > folder.getBytesFreeOnVolume())
        return kDiskFullText;
    return nullptr;
}

// Clears the flag for the walk so that the result speaks for this instrument alone, then puts back
// a failure noted earlier.
bool extractInstrumentSamples (Instrument& instrument, ExtractionState& state)
{
    const bool failedBefore = state.failed;
    state.failed = false;
    forEachSamplePath (instrument, [&] (juce::String& path) { extractBundleSample (path, state); });
    const bool ok = ! state.failed;
    state.failed = state.failed || failedBefore;
    return ok;
}

// Returns null when the key is absent or holds something other than an array, which callers treat
// as an empty list. getProperty returns a var by value, but its array is reference counted, so the
// pointer stays valid while the manifest keeps that array.
const juce::Array<juce::var>* arrayMember (const juce::var& manifest, const char* key)
{
    return manifest.getProperty (key, {}).getArray();
}
} // namespace

// The visitor gets the path by reference and may rewrite it in place, which export, extraction and
// content tagging all do. Empty paths are visited too, so a visitor has to expect them.
void forEachSamplePath (Instrument& instrument, const std::function<void (juce::String&)>& visit)
{
    visit (instrument.sampleFilePath);
    visit (instrument.sf2FilePath);
    for (auto& pad : instrument.samplerPads)
    {
        visit (pad.sampleFilePath);
        for (auto& layer : pad.layers)
            visit (layer.sampleFilePath);
    }
}

juce::String legalFileName (const juce::String& name)
{
    // JUCE's rule is exactly the one bundle entry names were defined with.
    return juce::File::createLegalFileName (name);
}

juce::String sampleContentId (const juce::File& file)
{
    // Only regular files: a device such as /dev/zero would never end.
    struct stat info {};
    // The empty path is ruled out before stat is called. stat follows symbolic links, so a link to
    // a regular file is accepted and its target is hashed.
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    // Not the usual FNV-1a basis: ids in existing bundles were made with this one.
    uint64_t hash = 0x14650FB0739D0383ull;
    uint64_t size = 0;
    std::vector<uint8_t> chunk (65536);
    for (;;)
    {
        const auto got = in.read (chunk.data(), (int) chunk.size());
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
        {
            // FNV-1a order: XOR with the byte first, then multiply. The unsigned product wraps
            // modulo 2^64 as intended. Changing the order or the constants would change the id of
            // every file.
            hash ^= chunk[(size_t) i];
            hash *= 0x100000001B3ull;
        }
        size += (uint64_t) got;
    }
    // A read error ends the loop just as the end of the file does. Without this test a partly read
    // file would get an id of its own.
    if (in.getStatus().failed())
        return {};

    // toHexString drops leading zeros, so the hash is padded to 16 digits; assignBundleEntryName
    // depends on that width when it cuts the id. The size follows unpadded: 4096 bytes add "1000".
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16)
         + juce::String::toHexString ((juce::int64) size);
}

bool writePatternBundle (const PatternBundle& bundle, const juce::File& target, juce::String* error,
                         int32_t* missingSampleCount)
{
    if (bundle.patterns.empty())
        return failWith (error, "Nothing to export.");

    int32_t missing = 0;
    if (missingSampleCount != nullptr)
        *missingSampleCount = 0;

    // A copy, because the entry names replace the paths in it while the caller's bundle must keep
    // its file paths.
    auto instruments = bundle.instruments;
    std::map<juce::String, juce::String> pathToEntry;
    std::map<juce::String, juce::File> entryToSource;
    for (auto& instrument : instruments)
        forEachSamplePath (instrument, [&] (juce::String& path) { assignBundleEntryName (path, pathToEntry, entryToSource, missing); });

    // Set before the archive is written, so the caller learns the count even when a later step
    // fails.
    if (missingSampleCount != nullptr)
        *missingSampleCount = missing;

    juce::Array<juce::var> patternValues, instrumentValues;
    for (const auto& pattern : bundle.patterns)
        patternValues.add (ProjectSerializer::patternToJson (pattern));
    for (const auto& instrument : instruments)
        instrumentValues.add (ProjectSerializer::instrumentToJson (instrument));

    jsonfields::ObjectBuilder manifest;
    manifest.set ("format", juce::String (kFormatName))
        .set ("version", kFormatVersion)
        .set ("app", juce::String ("Velmora"))
        .set ("patterns", patternValues)
        .set ("instruments", instrumentValues);

    json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\r\n";
    const auto manifestText = json::toString (manifest.toVar(), options);
    // The reader refuses larger manifests; a bundle it cannot open again is no export.
    if ((juce::int64) manifestText.getNumBytesAsUTF8() > PatternBundleLimits::kMaxManifestBytes
        || json::countContainers (manifestText) > kMaxManifestContainers)
        return failWith (error, "Could not write the bundle.");

    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream and reads it later, in writeToStream; the last
    // argument of the stream gives it its own copy of the text.
    builder.addEntry (new juce::MemoryInputStream (manifestText.toRawUTF8(), manifestText.getNumBytesAsUTF8(), true), 9,
                      kManifestName, juce::Time::getCurrentTime());
    for (const auto& [entryName, source] : entryToSource)
    {
        // Readers refuse larger entries, and plain ZIP cannot describe files of 4 GiB.
        if (source.getSize() > PatternBundleLimits::kMaxSampleBytes)
            return failWith (error, "Could not write the bundle.");
        // A stream, not addFile: JUCE would store a linked sample as the link itself.
        builder.addEntry (new juce::FileInputStream (source), isStoredUncompressed (entryName) ? 0 : 6, entryName,
                          source.getLastModificationTime());
    }

    AtomicFileWriter writer (target);
    // The stream is destroyed at the end of this statement, before the commit. If none could be
    // opened, nothing is written and the result of commit decides what the caller is told.
    if (auto out = writer.openStream())
        if (! builder.writeToStream (*out, nullptr))
        {
            out.reset();
            // The reason is fetched before the writer is abandoned, and the general text stands in
            // when there is none.
            const auto reason = writer.writeError();
            writer.abandon();
            return failWith (error, reason.isNotEmpty() ? reason : juce::String ("Could not write the bundle."));
        }
    if (! writer.commit (error))
        return false;

    return true;
}

bool checkPatternBundleManifest (juce::ZipFile& archive, juce::var& manifest, juce::String* error)
{
    const int index = archive.getIndexOfFileName (kManifestName);
    if (index < 0)
        return failWith (error, "Not a Velmora pattern bundle (no manifest).");

    const auto* entry = archive.getEntry (index);
    // The declared size gives a cheap refusal before anything is inflated; readBounded then holds
    // the real data to the same limit.
    if (entry == nullptr || entry->uncompressedSize > PatternBundleLimits::kMaxManifestBytes)
        return failWith (error, kTooLargeText);

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));
    if (in == nullptr)
        return failWith (error, kDamagedText);

    juce::MemoryBlock bytes;
    if (! readBounded (*in, PatternBundleLimits::kMaxManifestBytes, bytes))
        return failWith (error, kTooLargeText);

    juce::var parsed;
    juce::String parseError;
    if (! json::parse (json::textFromBytes (bytes.getData(), bytes.getSize()), parsed, parseError, kMaxManifestContainers))
        return failWith (error, parseError == json::kTooManyEntriesText ? kTooLargeText : "Not a Velmora pattern bundle.");
    if (! parsed.isObject())
        return failWith (error, "Not a Velmora pattern bundle.");

    const auto format = parsed.getProperty ("format", {});
    // The type is tested as well as the text, so a number or an object is not converted to a
    // string and compared.
    if (! format.isString() || format.toString() != kFormatName)
        return failWith (error, "Not a Velmora pattern bundle.");

    if (jsonfields::toInt64 (parsed.getProperty ("version", {})) >= 2)
        return failWith (error, "This bundle was made by a newer version of Velmora.");

    // Assigned after the last check, so a failed call leaves the caller's manifest untouched.
    manifest = parsed;
    return true;
}

bool readPatternBundle (const juce::File& bundleFile, PatternBundle& out, const juce::File& sampleFolder,
                        juce::String* error, juce::StringArray* unresolvedSamples)
{
    if (! bundleFile.existsAsFile())
        return failWith (error, "File not found.");

    juce::ZipFile archive (bundleFile);
    juce::var manifest;
    if (! checkPatternBundleManifest (archive, manifest, error))
        return false;

    // Runs on the parsed JSON, before any pattern or instrument is built from it.
    if (! ProjectSerializer::fitsInMemory (manifest, true))
        return failWith (error, kTooLargeText);

    PatternBundle read;
    if (const auto* instruments = arrayMember (manifest, "instruments"))
    {
        for (const auto& element : *instruments)
        {
            Instrument instrument;
            if (! ProjectSerializer::instrumentFromJson (element, instrument))
                return failWith (error, kDamagedText);
            read.instruments.push_back (std::move (instrument));
        }
    }

    const auto instrumentCount = (int) read.instruments.size();
    if (const auto* patterns = arrayMember (manifest, "patterns"))
    {
        for (const auto& element : *patterns)
        {
            Pattern pattern;
            pattern.reshape (8, 8, 2, 0);
            // Sized by the manifest alone, not kept as large as the default rows.
            pattern.rows = std::vector<PatternRow>();
            if (! ProjectSerializer::patternFromJson (element, pattern))
                return failWith (error, kDamagedText);
            // Cells that point past the instrument list are emptied. With three instruments, 0 to
            // 2 stay and 3 or more becomes kEmpty, so users of the bundle can index the list with
            // any value that is not negative.
            for (auto& row : pattern.rows)
                for (auto& cell : row.notes)
                    if (cell.instrument >= instrumentCount)
                        cell.instrument = NoteCell::kEmpty;
            read.patterns.push_back (std::move (pattern));
        }
    }

    // Tested before the sample folder is created, so a bundle without patterns leaves nothing on
    // the disk.
    if (read.patterns.empty())
        return failWith (error, "The bundle contains no patterns.");

    // Remembers whether the folder is ours to remove. It is created before the size check because
    // that check asks the folder for the free space of its volume.
    const auto folderExisted = sampleFolder.isDirectory();
    sampleFolder.createDirectory();
    if (const auto* refusal = checkExtractionFits (read.instruments, archive, sampleFolder))
    {
        if (! folderExisted)
            sampleFolder.deleteFile();
        return failWith (error, refusal);
    }

    juce::StringArray unresolved;
    ExtractionState state { archive, sampleFolder, &unresolved };
    for (auto& instrument : read.instruments)
    {
        if (! extractInstrumentSamples (instrument, state))
        {
            // A failed import leaves the folder as it found it.
            for (const auto& file : state.written)
                file.deleteFile();
            // deleteFile does not remove a folder that still has files in it, so the extracted
            // files have to go first.
            if (! folderExisted)
                sampleFolder.deleteFile();
            return failWith (error, state.failureText.isNotEmpty() ? state.failureText : juce::String (kExtractText));
        }
    }

    // From here nothing can fail; both results are handed over together.
    out = std::move (read);
    if (unresolvedSamples != nullptr)
        *unresolvedSamples = unresolved;
    return true;
}

bool readPatternBundleSummary (const juce::File& bundleFile, PatternBundleSummary& out)
{
    if (! bundleFile.existsAsFile())
        return false;

    juce::ZipFile archive (bundleFile);
    juce::var manifest;
    if (! checkPatternBundleManifest (archive, manifest, nullptr))
        return false;

    out = {};
    if (const auto* patterns = arrayMember (manifest, "patterns"))
    {
        for (const auto& element : *patterns)
        {
            Pattern pattern;
            // A preview skips a pattern it cannot read and lists the rest, whereas
            // readPatternBundle fails as a whole.
            if (! ProjectSerializer::patternFromJson (element, pattern))
                continue;

            PatternSummary summary { pattern.name, pattern.beats, pattern.stepsPerBeat, pattern.colorIndex, 0 };
            // A negative note value is not counted, so noteCount is the number of cells that hold
            // a note.
            for (const auto& row : pattern.rows)
                for (const auto& cell : row.notes)
                    summary.noteCount += cell.note >= 0 ? 1 : 0;
            out.patterns.push_back (std::move (summary));
        }
    }

    // Takes the length of the array without reading the instruments in it.
    if (const auto* instruments = arrayMember (manifest, "instruments"))
        out.bundleInstrumentCount = (int32_t) instruments->size();

    return ! out.patterns.empty();
}
} // namespace velmora
