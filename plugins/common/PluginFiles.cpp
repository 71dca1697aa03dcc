#include "plugins/common/PluginFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugincommon
{
bool readJsonFile (const juce::File& file, juce::var& value, json::HugeNumbers huge)
{
    if (! file.existsAsFile() || file.getSize() > kMaxPresetFileBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    return json::parse (bytes.getData(), bytes.getSize(), value, huge);
}

namespace
{
// Younger temporaries may belong to a write still running in another instance.
const auto kStaleAfter = juce::RelativeTime::minutes (5);

juce::String describe (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file is larger than this disk or system allows";
        default:
            return juce::String (std::strerror (errorNumber)).toLowerCase();
    }
}

bool fail (juce::String* error, const juce::File& file, int errorNumber)
{
    if (error != nullptr)
        *error = "Could not write \"" + file.getFullPathName() + "\": " + describe (errorNumber) + ".";
    return false;
}

// The name without extension ends in "_temp" and hex digits; a visible one
// needs as many as a random number almost always has, so a user's bank named
// "Lead_tempfade" is never taken for one.
bool endsAsTemporary (const juce::File& file)
{
    const auto hidden = file.getFileName().startsWithChar ('.');
    const auto stem = file.getFileNameWithoutExtension();
    const auto at = stem.lastIndexOf ("_temp");
    if (at < 0)
        return false;
    const auto digits = stem.substring (at + 5);
    return digits.isNotEmpty() && digits.containsOnly ("0123456789abcdef") && (hidden || digits.length() >= 6);
}
} // namespace

bool isReplaceTemporary (const juce::File& file)
{
    return endsAsTemporary (file);
}

void removeStaleTemporaries (const juce::File& folder, const juce::String& extension)
{
    if (! folder.isDirectory())
        return;
    const auto cutoff = juce::Time::getCurrentTime() - kStaleAfter;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*_temp*" + extension,
                                                   juce::File::FollowSymlinks::no))
        if (file.hasFileExtension (extension) && endsAsTemporary (file) && ! file.isSymbolicLink()
            && file.getLastModificationTime() < cutoff)
            file.deleteFile();
}

bool replaceFileWithText (const juce::File& file, const juce::String& text, juce::String* error)
{
    if (file.isDirectory())
        return fail (error, file, EISDIR);
    removeStaleTemporaries (file.getParentDirectory(), file.getFileExtension());

    // JUCE's FileOutputStream drops a short write in its flush, so the bytes
    // go through write(2) here, carried on until they are all taken or the
    // system says why not.
    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = file.getSiblingFile ("." + file.getFileNameWithoutExtension() + "_temp"
                                    + juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt())
                                    + file.getFileExtension());
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail (error, file, errno);

    const auto* bytes = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();
    int errorNumber = 0;
    while (left > 0)
    {
        const auto written = ::write (fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            errorNumber = written < 0 ? errno : ENOSPC;
            break;
        }
        bytes += written;
        left -= (size_t) written;
    }
    if (errorNumber == 0 && ::fsync (fd) != 0)
        errorNumber = errno;
    if (::close (fd) != 0 && errorNumber == 0)
        errorNumber = errno;

    struct stat info {};
    if (errorNumber == 0 && ::stat (temp.getFullPathName().toRawUTF8(), &info) != 0)
        errorNumber = errno;
    if (errorNumber == 0 && (size_t) info.st_size != text.getNumBytesAsUTF8())
        errorNumber = ENOSPC;
    if (errorNumber == 0 && std::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        errorNumber = errno;
    if (errorNumber != 0)
    {
        temp.deleteFile();
        return fail (error, file, errorNumber);
    }

    // The rename lives in the folder's own data.
    if (const int folderFd = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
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
