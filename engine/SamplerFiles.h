#pragma once

#include "document/SampleSlot.h"

#include <juce_core/juce_core.h>

namespace velmora::samplerfiles
{
// A new file name in `folder`: the base made legal (or `fallback` when that
// comes out empty), "_", eight hex digits of a new UUID, ".wav".
juce::File newSampleFile (const juce::File& folder, const juce::String& base, const juce::String& fallback);

bool isInside (const juce::File& file, const juce::File& folder);
bool hasWavExtension (const juce::File& file);

// Writes the slot as a new WAV file in `folder`; the written file, or none.
juce::File writeNewWav (const SampleSlot& slot, const juce::File& folder, const juce::String& base,
                        const juce::String& fallback);

// Files written by a step that later failed; removed when the step is dropped.
class WrittenFiles
{
public:
    ~WrittenFiles();
    void add (const juce::File& file) { files.add (file.getFullPathName()); }
    void keep() { files.clear(); }

private:
    juce::StringArray files;
};
} // namespace velmora::samplerfiles
