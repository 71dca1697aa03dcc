/*
 * Reads JSON preset files, replaces files by way of a temporary, and finds and lists the folder of
 * user banks. A replacement is written in full beside the old contents and takes the file's name
 * only as the last step, so a failure before that leaves the old file as it was. Temporaries left
 * behind are swept by a later write and kept out of bank listings. Failures return false and put a
 * sentence in the caller's error string when there is one.
 */
#include "plugins/common/PluginFiles.h"

#include "shared/files/ReplaceSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugincommon
{
// The result is false in every case, so a caller can report and leave in one return statement.
bool readFailed (juce::String* error, const juce::File& file, const juce::String& reason)
{
    if (error != nullptr)
        *error = "Could not read \"" + file.getFullPathName() + "\": " + reason + ".";
    return false;
}

bool readJsonFile (const juce::File& file, juce::var& value, json::HugeNumbers huge, juce::String* error)
{
    if (file.isDirectory())
        return readFailed (error, file, "it is a folder");
    if (! file.existsAsFile())
        return readFailed (error, file, "no such file");
    // The size is checked before loading, so an oversized file is never brought into memory.
    if (file.getSize() > kMaxPresetFileBytes)
        return readFailed (error, file, "it is larger than a preset file can be");
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        // JUCE keeps the reason to itself; asking the system again gives it.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        // If the second open succeeds, errno says nothing about the failed load, so a general I/O
        // error stands in.
        const int errorNumber = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close (fd);
        return readFailed (error, file, replacesteps::describeWriteError (errorNumber));
    }
    if (! json::parse (bytes.getData(), bytes.getSize(), value, huge))
        return readFailed (error, file, "it is not JSON");
    return true;
}

namespace
{
bool fail (juce::String* error, const juce::File& file, int errorNumber)
{
    if (error != nullptr)
        *error = "Could not write \"" + file.getFullPathName() + "\": " + replacesteps::describeWriteError (errorNumber) + ".";
    return false;
}
} // namespace

bool isReplaceTemporary (const juce::File& file)
{
    return replacesteps::targetNameOfTemporary (file.getFileName()).isNotEmpty();
}

// Only a regular file with the exact extension, a temporary's name and an age past the cutoff is
// deleted; the age test spares one that another writer may still be filling.
void removeStaleTemporaries (const juce::File& folder, const juce::String& extension)
{
    if (! folder.isDirectory())
        return;
    const auto cutoff = juce::Time::getCurrentTime() - replacesteps::kStaleAfter;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, replacesteps::kTemporaryMark + "*" + extension,
                                                   juce::File::FollowSymlinks::no))
        if (file.hasFileExtension (extension) && isReplaceTemporary (file) && ! file.isSymbolicLink()
            && file.getLastModificationTime() < cutoff)
            file.deleteFile();
}

bool replaceFileWithText (const juce::File& file, const juce::String& text, juce::String* error)
{
    // A link is followed; a folder, pipe or device is never replaced.
    juce::String refusal;
    // From here the work is done on the resolved destination, while messages keep naming the file
    // the caller gave.
    const auto destination = replacesteps::resolveReplaceTarget (file, refusal);
    if (refusal.isNotEmpty())
    {
        if (error != nullptr)
            *error = "Could not write \"" + file.getFullPathName() + "\": " + refusal + ".";
        return false;
    }
    removeStaleTemporaries (destination.getParentDirectory(), destination.getFileExtension());

    // JUCE's FileOutputStream drops a short write in its flush, so the bytes
    // go through write(2) here, carried on until they are all taken or the
    // system says why not.
    int fd = -1, errorNumber = 0;
    const auto temp = replacesteps::openFreshTemporary (destination, fd, errorNumber);
    if (fd < 0)
        return fail (error, file, errorNumber);

    // The first error is kept and each later step runs only while there is none, except close,
    // which must always release the descriptor. The fsync comes before the rename so that the name
    // does not come to point at data still waiting to reach the disk.
    errorNumber = replacesteps::writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()).second;
    if (errorNumber == 0 && ::fsync (fd) != 0)
        errorNumber = errno;
    if (::close (fd) != 0 && errorNumber == 0)
        errorNumber = errno;

    struct stat info {};
    if (errorNumber == 0 && ::stat (temp.getFullPathName().toRawUTF8(), &info) != 0)
        errorNumber = errno;
    // A short file counts as a full disk: with 1200 bytes of text and 1000 stored, errorNumber
    // becomes ENOSPC, the rename is skipped and the old file stays.
    if (errorNumber == 0 && (size_t) info.st_size != text.getNumBytesAsUTF8())
        errorNumber = ENOSPC;
    if (errorNumber == 0 && std::rename (temp.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        errorNumber = errno;
    if (errorNumber != 0)
    {
        temp.deleteFile();
        return fail (error, file, errorNumber);
    }

    // The rename changes the folder's entry, not the file's data, so the folder needs its own
    // sync.
    replacesteps::syncFolder (destination.getParentDirectory());
    return true;
}

juce::File userBankFolder (const char* vendor, const char* plugin)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile (vendor)
                            .getChildFile (plugin)
                            .getChildFile ("Banks");
    folder.createDirectory();
    return folder;
}

// A missing folder gives an empty list. Sorting ignores case, so "alpha" comes before "Beta", and
// makes the order independent of the file system's.
juce::Array<juce::File> bankFilesIn (const juce::File& folder, const juce::String& pattern)
{
    if (! folder.isDirectory())
        return {};
    auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
    files.removeIf ([] (const juce::File& file) { return isReplaceTemporary (file); });
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}
} // namespace plugincommon
