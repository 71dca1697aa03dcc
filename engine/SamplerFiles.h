#pragma once

#include "document/SampleSlot.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

namespace velmora::samplerfiles
{
// A new file name in `folder`: the base made legal (or `fallback` when that
// comes out empty), "_", eight hex digits of a new UUID, ".wav".
juce::File newSampleFile (const juce::File& folder, const juce::String& base, const juce::String& fallback);

bool isInside (const juce::File& file, const juce::File& folder);
bool hasWavExtension (const juce::File& file);

// Every copy is named afresh (newSampleFile), so the temporary of a copy
// killed while it was written is one no later copy of its name would sweep:
// this sweeps the stale ones of every such name in `folder`.
void sweepStaleSampleCopies (const juce::File& folder);

// Writes the slot as a new WAV file in `folder`; the written file, or none
// with the reason in `error` (when given).
juce::File writeNewWav (const SampleSlot& slot, const juce::File& folder, const juce::String& base,
                        const juce::String& fallback, juce::String* error = nullptr);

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

// What one kit import or one song load may decode. Every slot and layer
// holds its own copy of its audio, and a few kilobytes of kit or song can
// name one file for all 64 layers of all 64 pads, so the points decoded are
// held to what the files named could hold: as many points a byte of each
// distinct file as a compressed file may give (`kMostPointsPerCompressedByte`,
// several times what any codec gives real samples, so a song may still share
// a file among many instruments), a floor for tiny files, and never
// more than an SFZ instrument may hold (`kMaxSfzSamplePoints`).
class SampleDecodeBudget
{
public:
    // Decodes the file into the slot when its audio fits; false when it
    // cannot be read or does not fit.
    bool decode (const juce::File& file, SampleSlot& slot);

    int leftOut = 0; // the decodes refused

private:
    // Before decoding: false for a file decoded before whose audio no longer
    // fits, so it is not decoded again only to be dropped.
    bool mayDecode (const juce::File& file);
    // After decoding: false when the slot's audio does not fit.
    bool take (const juce::File& file, const SampleSlot& slot);
    bool fits (int64_t points) const;

    std::map<juce::String, int64_t> pointsOf;
    int64_t allowance = int64_t { 1 } << 20;
    int64_t used = 0;
};
} // namespace velmora::samplerfiles
