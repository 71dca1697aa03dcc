#pragma once

// Truncated and byte-flipped copies of a module: each must import or fail
// with one of the reader's own messages, and what imports must convert.
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora::test
{
inline void expectDamagedCopiesImportOrFail (const juce::MemoryBlock& original, const juce::String& name,
                                             const juce::StringArray& allowedErrors, const juce::File& scratch,
                                             int flippedCopies = 200, int evenCuts = 300)
{
    const auto check = [&] (const void* data, size_t size, const juce::String& what) {
        ImportedSong song;
        juce::String error;
        if (! readTrackerModuleData (data, size, name, song, error))
        {
            EXPECT_TRUE (allowedErrors.contains (error) || size < 16 || error.startsWith ("Unsupported or unrecognized"))
                << what << ": " << error;
            return;
        }
        Project project;
        const auto result = convertImportedSong (song, "damaged", project, scratch, (ModuleImportMode) (size % 3));
        EXPECT_TRUE (result.ok) << what << ": " << result.error;
        scratch.deleteRecursively();
    };

    const auto size = original.getSize();
    // Every cut near the header and the tables, then evenly through the rest.
    const size_t step = std::max<size_t> (1, size / (size_t) evenCuts);
    for (size_t cut = 0; cut < size; cut += cut < 400 ? 1 : step)
        check (original.getData(), cut, name + " cut at " + juce::String ((juce::int64) cut));

    std::mt19937 random (1234);
    for (int copy = 0; copy < flippedCopies; ++copy)
    {
        juce::MemoryBlock damaged (original);
        auto* bytes = static_cast<uint8_t*> (damaged.getData());
        const int flips = 1 + (int) (random() % 8);
        for (int f = 0; f < flips; ++f)
        {
            // Half the flips land in the first 512 bytes, where the header and tables are.
            const size_t limit = (f % 2 == 0) ? std::min<size_t> (size, 512) : size;
            bytes[random() % limit] ^= (uint8_t) (1 + random() % 255);
        }
        check (damaged.getData(), damaged.getSize(), name + " flipped copy " + juce::String (copy));
    }
}
} // namespace velmora::test
