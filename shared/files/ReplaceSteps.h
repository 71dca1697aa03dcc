#pragma once

// The steps of putting a file in place whole through a hidden temporary and
// rename(2), shared by the program's document/AtomicFile and the plug-ins'
// bank writer. Header only: the plug-in bundles link no host code.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace replacesteps
{
// Younger temporaries may belong to a write still running (a long mixdown
// writes its megabyte buffers seconds apart, another plug-in instance may be
// storing a bank).
inline const juce::RelativeTime kStaleAfter = juce::RelativeTime::minutes (5);

// The reason a write failed with this errno, in words for the user.
inline juce::String describeWriteError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EFBIG:
            return "the file is larger than this disk or system allows";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "the folder does not exist";
        default:
            return juce::String (std::strerror (errorNumber)).toLowerCase();
    }
}

// Every temporary of a replace is named ".velmora-temp-" + eight hex digits
// + "-" + the target's name: a mark no user's file carries by chance, so a
// sweep that takes only this mark never takes a user's "Bass_temp202401.kstbank".
inline const juce::String kTemporaryMark = ".velmora-temp-";

// The name of the file `fileName` is a temporary of, or empty when it is no
// temporary of ours.
inline juce::String targetNameOfTemporary (const juce::String& fileName)
{
    if (! fileName.startsWith (kTemporaryMark))
        return {};
    const auto rest = fileName.substring (kTemporaryMark.length());
    if (rest.length() < 10 || rest[8] != '-' || ! rest.substring (0, 8).containsOnly ("0123456789abcdef"))
        return {};
    return rest.substring (9);
}

// Where a replace of `target` really goes: a symbolic link is followed, so
// the file it names is replaced and the link stays a link. Empty `reason`
// when the destination is a regular file or does not exist yet; otherwise
// why it must not be replaced (a folder, a named pipe or a device would
// become a plain file).
inline juce::File resolveReplaceTarget (const juce::File& target, juce::String& reason)
{
    auto path = target.getFullPathName();
    for (int hops = 0;; ++hops)
    {
        struct stat info {};
        if (::lstat (path.toRawUTF8(), &info) != 0)
            return juce::File (path); // nothing there yet (or a folder on the way is missing: the open says so)
        if (S_ISREG (info.st_mode))
            return juce::File (path);
        if (S_ISDIR (info.st_mode))
            reason = "a folder of that name is in the way";
        else if (S_ISFIFO (info.st_mode))
            reason = "it is a named pipe, not a file";
        else if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
            reason = "it is a device, not a file";
        else if (S_ISSOCK (info.st_mode))
            reason = "it is a socket, not a file";
        else if (! S_ISLNK (info.st_mode))
            reason = "it is not a regular file";
        else if (hops >= 40)
            reason = "too many levels of symbolic links";
        else
        {
            char linked[4096];
            const auto length = ::readlink (path.toRawUTF8(), linked, sizeof (linked) - 1);
            if (length < 0)
            {
                reason = describeWriteError (errno);
                return {};
            }
            linked[length] = 0;
            const auto text = juce::String::fromUTF8 (linked, (int) length);
            path = juce::File::isAbsolutePath (text) ? juce::File (text).getFullPathName()
                                                     : juce::File (path).getParentDirectory().getChildFile (text).getFullPathName();
            continue;
        }
        return {};
    }
}

// Makes a fresh temporary beside `target` (named with the mark above) and
// opens it for writing into `fd`; on failure no file, `fd` below 0 and the
// reason in `errorNumber`. A target already there lends the temporary its
// permissions (and, where allowed, its owner), so a private file stays private.
inline juce::File openFreshTemporary (const juce::File& target, int& fd, int& errorNumber)
{
    struct stat old {};
    const bool hasOld = ::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = target.getSiblingFile (
            kTemporaryMark + juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8)
            + "-" + target.getFileName());
        fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     hasOld ? (old.st_mode & 0777) : 0666);
        if (fd >= 0)
        {
            if (hasOld)
            {
                // Only root may give a file another owner; where it cannot,
                // the file is the writer's own and the mode is kept alone.
                [[maybe_unused]] const auto owned = ::fchown (fd, old.st_uid, old.st_gid);
                ::fchmod (fd, old.st_mode & 07777);
            }
            return candidate;
        }
        errorNumber = errno;
        if (errorNumber != EEXIST)
            break;
    }
    return {};
}

// Writes all the bytes, carrying on where the system takes only a part,
// until they are all taken or the system says why not. Returns how many were
// written and the errno of the failure (0 when none; a write that takes
// nothing counts as a full disk).
inline std::pair<size_t, int> writeAll (int fd, const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    size_t done = 0;
    while (done < numBytes)
    {
        const auto written = ::write (fd, bytes + done, numBytes - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return { done, written < 0 ? errno : ENOSPC };
        done += (size_t) written;
    }
    return { done, 0 };
}

// A rename lives in the folder's own data: without this it may be lost to a
// power cut even though the file's bytes reached the disk.
inline void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}
} // namespace replacesteps
