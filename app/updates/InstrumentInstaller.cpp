/*
 * Downloads the program package and instrument bundles, checks them against the manifest and puts
 * instruments into the user's VST3 folder. An instrument goes from the HTTP body in memory through
 * a staging folder to its final place, and is then entered in installed_instruments.json. When the
 * final swap fails the staging folder stays, and installPendingInstruments finishes the job at a
 * later start from what lies on disk, so both functions depend on the same folder layout. Changes
 * to the record hold one lock from reading it to writing it back.
 */
#include "app/updates/InstrumentInstaller.h"

#include "document/AtomicFile.h"
#include "document/JsonText.h"

#include <sys/stat.h>

namespace velmora::ui
{
namespace
{
// Guards installed_instruments.json against two writers of this process.
std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

// Limits for an instrument zip, tested against its list of entries before unpacking starts.
constexpr int maxZipEntries = 20000;
// The first factor is made 64 bits wide because the product, 2147483648, is one more than a 32-bit
// int can hold.
constexpr juce::int64 maxUnpackedBytes = juce::int64 (2) * 1024 * 1024 * 1024;

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

juce::String httpFailure (const HttpResponse& response)
{
    // httpRequest gives status 0 when no usable answer arrived, which includes a cancelled
    // transfer, so there is no server text to show.
    if (response.status == 0)
        return "Could not reach the download server.";
    return serverTextForDisplay (response.body);
}

// Refuses names that climb out of the folder or are absolute, such as "../x", "/x" or "C:x". The
// ".." test looks at the whole text, so "a..b" is refused too.
bool isUnsafeEntryName (const juce::String& name)
{
    return name.contains ("..") || name.startsWithChar ('/') || name.startsWithChar ('\\')
           || (name.length() >= 2 && name[1] == ':');
}

// Replaces dest by the staged bundle through a temporary sibling, so a failure
// leaves the old bundle in place. False when dest could not be replaced.
bool replaceBundle (const juce::File& staged, const juce::File& dest)
{
    // Without this test the last step, which deletes staged, would remove the bundle just
    // installed.
    if (staged == dest)
        return true;
    if (! dest.getParentDirectory().createDirectory())
        return false;
    // For Piano.vst3 these are .Piano.vst3.incoming and .Piano.vst3.outgoing. Both lie beside
    // dest, so the moves below stay within one folder, while the slower copy from the staging
    // folder is finished before dest is touched.
    const auto incoming = dest.getSiblingFile ("." + dest.getFileName() + ".incoming");
    const auto outgoing = dest.getSiblingFile ("." + dest.getFileName() + ".outgoing");
    // Leftovers of an interrupted run must go first, or the copy would mix with old files. The
    // argument false keeps the deletion from following symbolic links.
    incoming.deleteRecursively (false);
    outgoing.deleteRecursively (false);
    if (! staged.copyDirectoryTo (incoming))
    {
        incoming.deleteRecursively (false);
        return false;
    }
    // On a first install dest does not exist and there is nothing to set aside.
    if (dest.exists() && ! dest.moveFileTo (outgoing))
    {
        incoming.deleteRecursively (false);
        return false;
    }
    if (! incoming.moveFileTo (dest))
    {
        // Puts the old bundle back under its own name, since dest was already moved away.
        outgoing.moveFileTo (dest);
        incoming.deleteRecursively (false);
        return false;
    }
    // The old bundle is given up only now that the new one is in place. Staged is deleted on
    // success alone, because a failed swap needs it for the next try.
    outgoing.deleteRecursively (false);
    staged.deleteRecursively (false);
    return true;
}

// Does not lock by itself: the caller must hold recordLock(), and the mutex cannot be taken twice
// by one thread.
bool writeRecord (const juce::var& record)
{
    if (! installedInstrumentsFile().getParentDirectory().createDirectory())
        return false;
    json::WriteOptions options;
    options.multiLine = true;
    return replaceFileAtomically (installedInstrumentsFile(), json::toString (record, options));
}

// The returned var takes over the new object by reference counting, so nobody deletes it. The full
// bundle path is stored because installedInstrumentVersion later tests whether the bundle still
// exists.
juce::var entryFor (const juce::String& name, const juce::String& version, const juce::File& bundle)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("name", name);
    entry->setProperty ("version", version);
    entry->setProperty ("bundle", bundle.getFullPathName());
    return juce::var (entry);
}
} // namespace

juce::File installedInstrumentsFile() { return updateSettingsFolder().getChildFile ("installed_instruments.json"); }

juce::var getInstalledInstrumentsFile()
{
    const auto file = installedInstrumentsFile();
    juce::var parsed;
    juce::String error;
    if (file.existsAsFile() && json::parse (json::readTextFile (file), parsed, error) && parsed.isObject())
        return parsed;
    // Callers use getDynamicObject() without a null test, so an object is returned in this case as
    // well.
    return juce::var (new juce::DynamicObject());
}

bool writeInstalledInstruments (const juce::String& id, const juce::String& name, const juce::String& version,
                                const juce::File& bundleFolder)
{
    // The id becomes a property name, and a juce::Identifier must not be empty.
    if (id.isEmpty())
        return false;
    // Taken before the read, so that two threads adding different ids cannot overwrite each
    // other's entry.
    std::lock_guard<std::mutex> guard (recordLock());
    auto record = getInstalledInstrumentsFile();
    record.getDynamicObject()->setProperty (id, entryFor (name, version, bundleFolder));
    return writeRecord (record);
}

juce::File userVst3Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
}

// Layout: <id>/<version>/ holds the bundle and name.txt. installPendingInstruments reads the id
// and the version back from these folder names.
juce::File pendingInstrumentsFolder() { return updateSettingsFolder().getChildFile ("pending_instruments"); }

juce::File downloadsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
}

// The size is compared first, so a body of the wrong length is refused without hashing it. The
// checksum is compared as text, in lower-case hex.
bool downloadMatches (const std::string& body, const UpdateItem& item)
{
    return (std::int64_t) body.size() == item.size && sha512Hex (body) == item.sha512;
}

juce::String downloadAppPackage (const UpdateItem& app, const UpdateServer& server, const ProgressFunction& progress,
                                 juce::File& savedFile)
{
    HttpRequest request;
    request.url = server.downloadUrl();
    request.parameters = { { "item", std::to_string (app.item) } };
    request.progress = progress;
    // One byte more than promised lets an overlong body show itself: for a size of 1000 at most
    // 1001 bytes are kept, and downloadMatches then fails on the length.
    request.maxBodyBytes = app.size + 1;
    request.caFile = server.caFile;
    const auto response = httpRequest (request);
    if (response.status != 200)
        return httpFailure (response);
    if (! downloadMatches (response.body, app))
        return "The download was damaged or changed (checksum mismatch), so it was deleted. Try again.";

    // The server's file name is not covered by the signature, so the name is ours.
    const auto folder = downloadsFolder();
    auto target = folder.getChildFile ("Velmora-" + fromUtf8 (app.version) + "-" + updatePlatform + ".zip");
    // An earlier download is kept, and the new one gets a free name beside it.
    if (target.exists())
        target = target.getNonexistentSibling (false);
    if (! folder.createDirectory() || ! target.replaceWithData (response.body.data(), response.body.size()))
        return "Could not save the download to " + target.getFullPathName();
    ::chmod (target.getFullPathName().toRawUTF8(), 0644);
    // Set on success only; after an error the caller's file is unchanged.
    savedFile = target;
    return {};
}

juce::String installInstrument (const UpdateItem& item, const UpdateServer& server, const ProgressFunction& progress,
                                juce::Array<juce::File>& installedBundles, bool& someInUse)
{
    // Messages carry the name as shown (no control characters); the record keeps it as given.
    const auto name = serverTextForDisplay (item.name, 1000);
    const auto bundleName = fromUtf8 (item.bundle);

    HttpRequest request;
    request.url = server.downloadUrl();
    request.parameters = { { "item", std::to_string (item.item) } };
    request.parametersAsFormData = true;
    request.progress = progress;
    request.maxBodyBytes = item.size + 1;
    request.caFile = server.caFile;
    const auto response = httpRequest (request);
    if (response.status != 200)
        return httpFailure (response);
    if (! downloadMatches (response.body, item))
        return "The download of " + name + " was damaged or changed (checksum mismatch). Nothing was installed.";

    // The manifest parser only lets plain names through; checked again because
    // these folders are deleted whole.
    if (! isSafeFolderName (item.id) || ! isSafeFolderName (item.version))
        return "The download of " + name + " has an unsafe name.";
    const auto instrumentFolder = pendingInstrumentsFolder().getChildFile (fromUtf8 (item.id));
    const auto stage = instrumentFolder.getChildFile (fromUtf8 (item.version));

    // The argument false means the stream reads response.body in place without copying it, so
    // response must live until unpacking is done.
    juce::MemoryInputStream zipStream (response.body.data(), response.body.size(), false);
    juce::ZipFile zip (zipStream);
    // Data that is no zip yields no entries, so this catches it along with an empty archive.
    if (zip.getNumEntries() == 0)
        return "The download of " + name + " is not a zip file.";

    // Every entry is vetted before anything is unpacked: one bad entry refuses all.
    juce::int64 unpackedBytes = 0;
    if (zip.getNumEntries() > maxZipEntries)
        return "The zip of " + name + " has too many entries.";
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto target = stage.getChildFile (entry->filename);
        if (isUnsafeEntryName (entry->filename) || entry->isSymbolicLink || ! target.isAChildOf (stage))
            return "The zip of " + name + " has unsafe paths.";
        // Adds up the declared sizes; a negative one counts as 0 so that it cannot offset others.
        // With two entries of 1.5 GiB the first passes and the second brings the total to 3 GiB,
        // which is refused.
        unpackedBytes += std::max<juce::int64> (0, entry->uncompressedSize);
        if (unpackedBytes > maxUnpackedBytes)
            return "The zip of " + name + " is too large to unpack.";
    }

    // Files of an earlier try at the same version must not mix with this one.
    stage.deleteRecursively (false);
    if (! stage.createDirectory())
        return "Could not unpack " + name + ": the folder " + stage.getFullPathName() + " could not be made.";
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // With FollowSymlinks::no an entry whose path leads through a symbolic link fails instead
        // of being written elsewhere.
        const auto result = zip.uncompressEntry (i, stage, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no);
        if (result.failed())
            return "Could not unpack " + name + ": " + result.getErrorMessage();
    }

    const auto staged = stage.getChildFile (bundleName);
    if (! staged.exists())
        return "The zip of " + name + " does not contain " + bundleName + ".";
    // Everything beside the bundle goes, because installPendingInstruments accepts a version
    // folder only if it holds exactly one *.vst3 directory.
    for (const auto& child : stage.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        if (child != staged)
            child.deleteRecursively (false);
    // The pass above leaves out hidden files; this one finds them by their leading dot.
    for (const auto& hidden : stage.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        hidden.deleteRecursively (false);
    // Written after the clean-up, which would delete it. At a later start there is no manifest at
    // hand, so the name for the record comes from here.
    stage.getChildFile ("name.txt").replaceWithText (fromUtf8 (item.name), false, false, nullptr);

    const auto dest = userVst3Folder().getChildFile (bundleName);
    if (! replaceBundle (staged, dest))
    {
        someInUse = true; // the stage stays for the next start
        return {};
    }

    writeInstalledInstruments (fromUtf8 (item.id), fromUtf8 (item.name), fromUtf8 (item.version), dest);
    // Removes all staged versions of this instrument, so that an older one left waiting cannot
    // replace the new bundle at the next start.
    instrumentFolder.deleteRecursively (false);
    installedBundles.add (dest);
    return {};
}

InstallRunResult runInstrumentInstalls (const std::vector<UpdateItem>& items, const UpdateServer& server,
                                        const std::function<void (const juce::String&)>& status)
{
    InstallRunResult result;
    const int count = (int) items.size();
    for (int i = 0; i < count; ++i)
    {
        // Items finished before the cancel stay in the result.
        if (UpdaterThreads::instance().isCancelling())
            break;
        const auto label = fromUtf8 (items[(size_t) i].name) + " (" + juce::String (i + 1) + " of " + juce::String (count) + ")";
        // Holds status by reference, which is fine as report is used only during this loop pass. A
        // fraction of 0.374 shows as "37%".
        auto report = [&status, label] (double fraction) {
            if (status)
                status ("Downloading " + label + "... " + juce::String (juce::roundToInt (fraction * 100.0)) + "%");
        };
        report (0.0);
        const auto error = installInstrument (items[(size_t) i], server, report, result.installedBundles, result.someInUse);
        // A failed item does not stop the ones after it. someInUse is only ever set to true, so
        // one held bundle marks the whole run.
        if (error.isNotEmpty())
            result.errors.add (error);
    }
    return result;
}

void installPendingInstruments()
{
    const auto pending = pendingInstrumentsFolder();
    if (! pending.isDirectory())
        return;

    for (const auto& instrument : pending.findChildFiles (juce::File::findDirectories, false))
    {
        bool stillHeld = false;
        for (const auto& version : instrument.findChildFiles (juce::File::findDirectories, false))
        {
            const auto bundles = version.findChildFiles (juce::File::findDirectories, false, "*.vst3");
            // A folder without exactly one real bundle directory is passed over and does not count
            // as held, so it goes with the instrument folder below.
            if (bundles.size() != 1 || bundles[0].isSymbolicLink())
                continue;
            const auto dest = userVst3Folder().getChildFile (bundles[0].getFileName());
            auto name = version.getChildFile ("name.txt").loadFileAsString().trim();
            // Without a usable name.txt the record gets the bundle's own name, "Piano" for
            // Piano.vst3.
            if (name.isEmpty())
                name = dest.getFileNameWithoutExtension();
            if (! replaceBundle (bundles[0], dest))
            {
                stillHeld = true; // in use again: tried once more next start
                continue;
            }

            std::lock_guard<std::mutex> guard (recordLock());
            auto record = getInstalledInstrumentsFile();
            record.getDynamicObject()->setProperty (instrument.getFileName(), entryFor (name, version.getFileName(), dest));
            writeRecord (record);
        }
        // One held version keeps the whole instrument folder for the next start; versions already
        // installed are gone from it, since replaceBundle deletes what it has placed.
        if (! stillHeld)
            instrument.deleteRecursively (false);
    }
}
} // namespace velmora::ui
