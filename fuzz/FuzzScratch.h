#pragma once

// A private folder per fuzz process for the readers that take files rather
// than bytes; HOME points into it, so settings readers never touch the real one.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

namespace velmora::fuzz
{
inline const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velmora-fuzz-" + juce::String (juce::SystemStats::getEnvironmentVariable ("USER", "u"))
                                    + "-" + juce::String ((int) getpid()));
        f.deleteRecursively();
        f.createDirectory();
        setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", f.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { juce::File (scratchFolder()).deleteRecursively(); });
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
