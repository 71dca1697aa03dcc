#pragma once

// The steps of putting a file in place whole through a hidden temporary and
// rename(2), shared by the program's document/AtomicFile and the plug-ins'
// bank writer. Header only: the plug-in bundles link no host code.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// Where "_temp" starts in a temporary's name without extension
// ("stem_temp<hex>"), or -1 when the name is no temporary's. A visible name
// needs as many digits as a random number almost always has, so a user's
// "Lead_tempfade.wav" is never taken for one.
inline int temporaryMarkerAt (const juce::String& nameWithoutExtension, bool hidden)
{
    const auto at = nameWithoutExtension.lastIndexOf ("_temp");
    if (at < 0)
        return -1;
    const auto digits = nameWithoutExtension.substring (at + 5);
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789abcdef") || (! hidden && digits.length() < 6))
        return -1;
    return at;
}

// Makes a fresh hidden temporary beside `target` ("." + its name without
// extension + "_temp" + hex digits + its extension) and opens it for
// writing into `fd`; on failure no file, `fd` below 0 and the reason in
// `errorNumber`.
inline juce::File openFreshTemporary (const juce::File& target, int& fd, int& errorNumber)
{
    const auto stem = "." + target.getFileNameWithoutExtension() + "_temp";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = target.getSiblingFile (stem
                                                      + juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt())
                                                      + target.getFileExtension());
        fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return candidate;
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
