/*
 * Brings a tracker module or MIDI file, plain or inside a ZIP archive, into a project. Control
 * runs from the file through loadModuleFile to the bytes, then through readTrackerModuleData,
 * which unpacks an archive and calls itself on the chosen entry. readTrackerModule picks the
 * reader by the content's signature, not by the file name, and fills an ImportedSong. The project
 * is handed on for conversion only after reading has succeeded. Reading steps report failure by
 * returning false with a message in `error`; the import functions turn that into a result.
 */
#include "import/module/ModuleImport.h"

#include "import/module/DbmReader.h"
#include "import/module/DmfReader.h"
#include "import/module/DtmReader.h"
#include "import/module/ItReader.h"
#include "import/module/MedReader.h"
#include "import/module/MidiFileReader.h"
#include "import/module/ModReader.h"
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleEffects.h"
#include "import/module/MtmReader.h"
#include "import/module/OktReader.h"
#include "import/module/PtmReader.h"
#include "import/module/S3mReader.h"
#include "import/module/XmReader.h"
#include "import/module/Zip64Archive.h"

#include <climits>
#include <cstring>

namespace velmora
{
namespace
{
using ModuleReader = bool (*) (const ModuleBytes&, ImportedSong&, juce::String&);

// One row of the format table. Both members are plain function pointers, so the lambdas in the
// table must not capture anything.
struct ModuleFormat
{
    const char* name;
    bool (*matches) (const ModuleBytes&);
    ModuleReader read; // null until this build reads the format
};

// In the order they are tested: the first match reads the file, so the MOD
// signature, which sits deep inside the file, comes last.
const ModuleFormat kFormats[] = {
    { "XM", [] (const ModuleBytes& b) { return b.matches (0, "Extended Module: "); }, readXmModule },
    { "IT", [] (const ModuleBytes& b) { return b.matches (0, "IMPM"); }, parseItModule },
    { "MED", [] (const ModuleBytes& b) { return b.matches (0, "MMD0") || b.matches (0, "MMD1") || b.matches (0, "MMD2") || b.matches (0, "MMD3"); }, parseMedModule },
    { "S3M", [] (const ModuleBytes& b) { return b.size() >= 48 && b.matches (44, "SCRM"); }, readS3mModule },
    { "MTM", [] (const ModuleBytes& b) { return b.matches (0, "MTM"); }, parseMtmModule },
    { "OKT", [] (const ModuleBytes& b) { return b.matches (0, "OKTASONG"); }, parseOktModule },
    { "DBM", [] (const ModuleBytes& b) { return b.matches (0, "DBM0"); }, parseDbmModule },
    { "PTM", [] (const ModuleBytes& b) { return b.size() >= 48 && b.matches (44, "PTMF"); }, parsePtmModule },
    { "DTM", [] (const ModuleBytes& b) { return b.matches (0, "D.T."); }, parseDtmModule },
    { "DMF", [] (const ModuleBytes& b) { return b.matches (0, "DDMF"); }, parseDmfModule },
    { "MIDI", [] (const ModuleBytes& b) { return b.matches (0, "MThd"); },
      [] (const ModuleBytes& b, ImportedSong& s, juce::String& e) { return parseMidiFile (b.data(), (size_t) b.size(), s, e); } },
    { "MOD", [] (const ModuleBytes& b) { return getModChannelCount (b) >= 1; }, readModModule },
};

// This is the signature of a local file header, so an archive without entries, which starts with
// its end record, is not recognised as a ZIP here.
bool isZip (const ModuleBytes& bytes)
{
    return bytes.matches (0, "PK\x03\x04");
}

ModuleImportResult failure (const juce::String& message)
{
    ModuleImportResult result;
    result.error = message;
    return result;
}

// Every extension the open-module chooser offers but the archive itself.
int zipEntryScore (const juce::String& name)
{
    // Scores 3 for a known module extension, 1 for an unknown one and 0 for a text file. An
    // unknown name still counts because the content decides the format later: "mod.tune" scores 1
    // and can be chosen when nothing better is there.
    const auto lower = name.toLowerCase();
    // Built once from the chooser's own list, so a format added there is preferred in archives
    // too. "*.xm" becomes ".xm".
    static const juce::StringArray modules = [] {
        juce::StringArray patterns;
        patterns.addTokens (getTrackerModuleWildcard(), ";", {});
        juce::StringArray extensions;
        for (const auto& p : patterns)
            if (p != "*.zip")
                extensions.add (p.fromFirstOccurrenceOf ("*", false, false));
        return extensions;
    }();
    for (const auto& extension : modules)
        if (lower.endsWith (extension))
            return 3;
    for (const auto* text : { ".txt", ".nfo", ".diz", ".readme" })
        if (lower.endsWith (text))
            return 0;
    return 1;
}

// JUCE keeps an entry's name as the archive's bytes without checking them,
// and a broken UTF-8 sequence makes its string functions read past the end.
// Such a name is read as Latin-1 instead.
juce::String cleanEntryName (const juce::String& stored)
{
    const char* bytes = stored.toRawUTF8();
    const auto length = std::strlen (bytes);
    // The length is capped because the validity check takes an int.
    if (juce::CharPointer_UTF8::isValidString (bytes, (int) std::min<size_t> (length, INT_MAX)))
        return stored;
    juce::String name;
    // The cast to uint8_t comes first so that bytes from 128 up become characters 128..255 instead
    // of negative values.
    for (size_t i = 0; i < length; ++i)
        name += (juce::juce_wchar) (uint8_t) bytes[i];
    return name;
}

// The entry an archive's module is taken from: the best name, then the
// largest, then the first; folders and entries under 16 bytes never.
struct EntryChoice
{
    // Starting at -1 lets an entry of score 0 win when the archive holds nothing else.
    int best = -1, bestScore = -1;
    juce::int64 bestSize = -1;

    void consider (int index, const juce::String& name, juce::int64 uncompressedSize)
    {
        if (name.endsWithChar ('/') || name.endsWithChar ('\\') || uncompressedSize < 16)
            return;
        const int score = zipEntryScore (name);
        // Both comparisons are strict, so the earlier entry stays on a full tie. Score goes before
        // size: a 40 KB "a.xm" beats a 2 MB "b.dat".
        if (score > bestScore || (score == bestScore && uncompressedSize > bestSize))
        {
            best = index;
            bestScore = score;
            bestSize = uncompressedSize;
        }
    }
};

// JUCE's archive reader knows no Zip64 records; such an archive is read
// from its own central directory.
bool readZip64ArchiveEntry (const ModuleBytes& bytes, juce::MemoryBlock& content, juce::String& entryName)
{
    const auto entries = listZip64Entries (bytes);
    EntryChoice choice;
    // The 64-bit size is capped before the signed cast, which could otherwise turn a huge value
    // negative. One byte over the limit is enough for the check below to see it as too large.
    for (size_t i = 0; i < entries.size(); ++i)
        choice.consider ((int) i, entries[i].name,
                         (juce::int64) std::min<uint64_t> (entries[i].uncompressedSize, (uint64_t) kMaxModuleFileBytes + 1));
    // An oversized best entry fails the whole archive; the next best one is not tried.
    if (choice.best < 0 || choice.bestSize > kMaxModuleFileBytes)
        return false;
    const auto& entry = entries[(size_t) choice.best];
    entryName = entry.name;
    if (! readZip64Entry (bytes, entry, (uint64_t) kMaxModuleFileBytes, content))
        return false;
    // An archive inside the archive is refused, which keeps the recursion in readTrackerModuleData
    // to one level.
    return content.getSize() >= 16 && ! isZip (ModuleBytes (content.getData(), content.getSize()));
}

// Picks the module inside a ZIP archive and reads its content whole.
bool readZipEntry (const ModuleBytes& bytes, const juce::String& displayName, juce::MemoryBlock& content,
                   juce::String& entryName, juce::String& error)
{
    // Set ahead for each failing return below, Zip64 included. It also stays in place on success,
    // so callers must go by the return value.
    error = "ZIP archive does not contain a supported tracker module (" + displayName + ").";
    if (usesZip64 (bytes))
        return readZip64ArchiveEntry (bytes, content, entryName);
    // The stream reads the caller's bytes without copying them, and the ZipFile refers to the
    // stream, so the bytes must outlive both and the stream must be declared first.
    juce::MemoryInputStream stream (bytes.data(), (size_t) bytes.size(), false);
    juce::ZipFile zip (stream);

    EntryChoice choice;
    // The loop index is the archive's own entry index, which the lookups below use again.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i))
            choice.consider (i, cleanEntryName (entry->filename), entry->uncompressedSize);
    const int best = choice.best;
    if (best < 0 || choice.bestSize > kMaxModuleFileBytes)
        return false;

    entryName = cleanEntryName (zip.getEntry (best)->filename);
    std::unique_ptr<juce::InputStream> entryStream (zip.createStreamForEntry (best));
    if (entryStream == nullptr)
        return false;
    // The declared size may lie; never read more than a module may be.
    entryStream->readIntoMemoryBlock (content, (ssize_t) kMaxModuleFileBytes + 1);
    // The read above asks for one byte more than the limit, so content that is too long shows up
    // here as over the limit instead of passing as a cut-off module.
    const ModuleBytes inner (content.getData(), content.getSize());
    return content.getSize() >= 16 && (juce::int64) content.getSize() <= kMaxModuleFileBytes && ! isZip (inner);
}

juce::String fallbackSongName (const juce::String& displayName)
{
    // With no separator both searches give -1 and the name starts at 0. "songs/tune.v2.xm" becomes
    // "tune.v2", and ".mod" leaves nothing, so the default name is used.
    auto name = displayName.substring (std::max (displayName.lastIndexOfChar ('/'), displayName.lastIndexOfChar ('\\')) + 1);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    return name.isNotEmpty() ? name : juce::String ("Imported Module");
}
} // namespace

juce::String getTrackerModuleWildcard()
{
    // zipEntryScore splits this list too: keep the semicolons, the leading "*" of each pattern and
    // the exact "*.zip" it leaves out. Extensions must be lower case, as names are lowered before
    // they are compared.
    return "*.mod;*.xm;*.s3m;*.it;*.mptm;*.med;*.mmd0;*.mmd1;*.mmd2;*.mmd3;*.mtm;*.okt;*.dbm;*.ptm;*.dtm;*.dmf;*.zip;*.mid;*.midi";
}

bool readTrackerModule (const ModuleBytes& bytes, const juce::String& displayName, ImportedSong& song, juce::String& error)
{
    // The first format that matches decides. When its reader fails, the import ends there and no
    // later format is tried.
    for (const auto& format : kFormats)
    {
        if (! format.matches (bytes))
            continue;
        if (format.read == nullptr)
        {
            error = juce::String (format.name) + " modules cannot be imported by this version of Velmora yet.";
            return false;
        }
        juce::String readerError;
        if (format.read (bytes, song, readerError))
        {
            // Done here rather than in the readers, so the glides of each format are filled in
            // before conversion.
            rememberGlideSpeeds (song);
            return true;
        }
        error = readerError.isNotEmpty() ? readerError : juce::String ("Failed to parse tracker module.");
        return false;
    }
    if (bytes.matches (0, "MO3"))
        error = "MO3 (.mo3) uses proprietary MP3/Ogg-compressed samples; please convert it to IT, XM or MOD with a module "
                "converter to import into Velmora.";
    else
        error = "Unsupported or unrecognized tracker module format (" + displayName
                + "). Supported: MOD, XM, S3M, IT/MPTM, OctaMED (MED/MMD0-3), MTM, OKT, DBM, PTM, DTM, DMF, ZIP, and MIDI.";
    return false;
}

bool readTrackerModuleData (const void* data, size_t size, const juce::String& displayName, ImportedSong& song,
                            juce::String& error, juce::String* songName)
{
    if (data == nullptr || size < 16)
    {
        error = "Module data is empty or too small.";
        return false;
    }
    const ModuleBytes bytes (data, size);
    // Covers unpacking as well as parsing, since both allocate by sizes taken from the file.
    // Exceptions other than bad_alloc pass through to the caller.
    try
    {
        if (isZip (bytes))
        {
            juce::MemoryBlock content;
            juce::String entryName;
            if (! readZipEntry (bytes, displayName, content, entryName, error))
                return false;
            // The entry's name takes the place of the archive's, so messages and the song name
            // come from the module inside. `content` stays alive until the inner call returns.
            return readTrackerModuleData (content.getData(), content.getSize(), entryName, song, error, songName);
        }
        if (! readTrackerModule (bytes, displayName, song, error))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to import " + displayName + ".";
        return false;
    }
    // Written on success only; callers that don't need the name pass null.
    if (songName != nullptr)
        *songName = fallbackSongName (displayName);
    return true;
}

ModuleImportResult importTrackerModuleData (const void* data, size_t size, const juce::String& displayName,
                                            Project& project, const juce::File& samplesFolder, ModuleImportMode mode)
{
    ImportedSong song;
    juce::String error, songName;
    if (! readTrackerModuleData (data, size, displayName, song, error, &songName))
        return failure (error);
    // Conversion needs its own handler, because the one in readTrackerModuleData has already been
    // left by now.
    try
    {
        return convertImportedSong (song, songName, project, samplesFolder, mode);
    }
    catch (const std::bad_alloc&)
    {
        return failure ("Not enough memory to import " + displayName + ".");
    }
}

bool loadModuleFile (const juce::File& file, juce::MemoryBlock& content, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "File does not exist: " + file.getFullPathName();
        return false;
    }
    // Stands for each failure below, and remains set when the load succeeds.
    error = "Could not read module file: " + file.getFileName();
    const auto size = file.getSize();
    // Checked before loading, so a file over the limit is never read into memory.
    if (size < 16 || size > kMaxModuleFileBytes)
        return false;
    try
    {
        // The file may have grown since its size was asked.
        return file.loadFileAsData (content) && content.getSize() >= 16
               && (juce::int64) content.getSize() <= kMaxModuleFileBytes;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

ModuleImportResult importTrackerModule (const juce::File& file, Project& project, const juce::File& samplesFolder,
                                        ModuleImportMode mode)
{
    juce::MemoryBlock content;
    juce::String error;
    if (! loadModuleFile (file, content, error))
        return failure (error);
    // Passes the bare file name, so the folder shows up neither in messages nor in the song name.
    return importTrackerModuleData (content.getData(), content.getSize(), file.getFileName(), project, samplesFolder, mode);
}
} // namespace velmora
