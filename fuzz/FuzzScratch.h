#pragma once

// A private folder per fuzz process for the readers that take files rather
// than bytes; HOME points into it, so settings readers never touch the real one.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velmora::fuzz
{
// Built before the folder registers its clean-up, so it outlives that.
inline const std::string& scratchPath()
{
    static const std::string path = (std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string (getpid()))).string();
    return path;
}

inline const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        const juce::File f (scratchPath());
        f.deleteRecursively();
        f.createDirectory();
        setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", f.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (scratchPath(), ignored); });
        return f;
    }();
    return folder;
}

// Replaces `file` with exactly the fuzz input.
inline juce::File writeInput (const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
    }
    return file;
}
} // namespace velmora::fuzz
