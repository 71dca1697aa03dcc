#include "document/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace velmora
{
namespace
{
bool failWith (juce::String* error, const juce::File& target, const juce::String& reason)
{
    if (error != nullptr)
        *error = "Could not write \"" + target.getFullPathName() + "\": " + reason;
    return false;
}
// Our temporaries of `target` are named as juce::TemporaryFile names hidden
// ones: "." + the name without extension + "_temp" + hex digits + extension.
bool isOurTemporaryOf (const juce::File& candidate, const juce::File& target)
{
    const auto name = candidate.getFileName();
    const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
    const auto suffix = target.getFileExtension();
    if (! name.startsWith (prefix) || ! name.endsWith (suffix) || name.length() <= prefix.length() + suffix.length())
        return false;
    return name.substring (prefix.length(), name.length() - suffix.length()).containsOnly ("0123456789abcdef");
}

// A rename lives in the folder's own data: without this it may be lost to a
// power cut even though the file's bytes reached the disk.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}
} // namespace

void removeStaleTemporaries (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto pattern = "." + target.getFileNameWithoutExtension() + "_temp*";
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern,
                                                   juce::File::FollowSymlinks::no))
        if (isOurTemporaryOf (file, target) && ! file.isSymbolicLink() && file.getLastModificationTime() < cutoff)
            file.deleteFile();
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error)
{
    if (target.isDirectory())
        return failWith (error, target, "a folder of that name is in the way.");

    removeStaleTemporaries (target);

    // JUCE's replaceWithText ignores a failed write and may fall back to a
    // non-atomic copy, so the steps are done here with plain rename(2).
    // The stream's flush is an fsync of the file.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return failWith (error, target, out.getStatus().getErrorMessage());

        const auto* utf8 = text.toRawUTF8();
        const auto bytes = text.getNumBytesAsUTF8();
        if (! out.write (utf8, bytes))
            return failWith (error, target, out.getStatus().getErrorMessage());

        out.flush();
        if (out.getStatus().failed())
            return failWith (error, target, out.getStatus().getErrorMessage());
    }

    if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failWith (error, target, std::strerror (errno));

    syncFolder (target.getParentDirectory());
    return true;
}

bool copyFileAtomically (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile() || target.isDirectory())
        return false;

    removeStaleTemporaries (target);
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileInputStream in (source);
        juce::FileOutputStream out (temp.getFile());
        if (! in.openedOk() || ! out.openedOk())
            return false;

        std::vector<char> chunk (65536);
        for (;;)
        {
            const auto got = in.read (chunk.data(), (int) chunk.size());
            if (got < 0)
                return false;
            if (got == 0)
                break;
            if (! out.write (chunk.data(), (size_t) got))
                return false;
        }
        out.flush();
        if (in.getStatus().failed() || out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != source.getSize()
        || std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}
} // namespace velmora
