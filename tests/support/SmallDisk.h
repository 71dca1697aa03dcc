#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::test
{
// Where a writer meets a disk with room for only `room` more bytes.
struct SmallDisk
{
    juce::File folder; // empty but for what `prepare` put there
    juce::String name; // for failure messages
    juce::String reason; // what the writer's error must give as the cause
};

// What a writer's error says for a file it could not write for `reason`.
inline juce::String writeError (const juce::File& target, const juce::String& reason)
{
    return "Could not write \"" + target.getFullPathName() + "\": " + reason + ".";
}

// `bytes` random bytes, the same for one seed: content that no disk compresses.
inline juce::MemoryBlock noise (size_t bytes, int seed)
{
    juce::MemoryBlock block (bytes);
    juce::Random random (seed);
    for (size_t i = 0; i < bytes; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

// Runs `write` on a disk too small for what it writes: a small tmpfs filled
// up to `room` free bytes (rounded down to whole pages) where this process
// may mount one (as root), and everywhere under a file-size limit of `room`
// bytes, which the kernel enforces as it enforces a full disk (SIGXFSZ
// ignored, a refused write fails with EFBIG). `prepare` puts the old files
// in the folder first.
inline void onSmallDisks (const juce::File& scratch, juce::int64 room,
                          const std::function<void (const juce::File& folder)>& prepare,
                          const std::function<void (const SmallDisk& disk)>& write)
{
    const auto mountPoint = scratch.getChildFile ("small-tmpfs");
    ASSERT_TRUE (mountPoint.createDirectory().wasOk());
    if (::geteuid() == 0 && ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") == 0)
    {
        const auto folder = mountPoint.getChildFile ("disk");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        prepare (folder);
        struct statvfs info {};
        EXPECT_EQ (::statvfs (mountPoint.getFullPathName().toRawUTF8(), &info), 0);
        const auto free = (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
        {
            juce::FileOutputStream filler (mountPoint.getChildFile ("filler"));
            filler.writeRepeatedByte (0x55, (size_t) juce::jmax<juce::int64> (0, free - room));
        }
        write ({ folder, "a small tmpfs", "the disk is full" });
        EXPECT_EQ (::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH), 0);
    }
    else
        std::cout << "[ NOTE     ] no tmpfs could be mounted here; the file-size limit stands in\n";

    const auto folder = scratch.getChildFile ("limited");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    prepare (folder);
    struct rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    auto limited = before;
    limited.rlim_cur = (rlim_t) room;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    write ({ folder, "a file-size limit", "the file is larger than this disk or system allows" });
    EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &before), 0);
    std::signal (SIGXFSZ, previousHandler);
}

// The names of everything directly in the folder, hidden files included.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                   juce::File::FollowSymlinks::no))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// The name a replace of `target` gives its temporary, with these eight hex digits.
inline juce::File temporaryOf (const juce::File& target, const char* hex = "1a2b3c4d")
{
    return target.getSiblingFile (".velmora-temp-" + juce::String (hex) + "-" + target.getFileName());
}

// A file whose last write lies `age` ago.
inline juce::File plantFile (const juce::File& file, juce::RelativeTime age, const char* text = "partial")
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithText (text));
    EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - age));
    return file;
}
} // namespace velmora::test
