#pragma once

#include "import/module/ModuleBytes.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// One entry of a ZIP archive's central directory, with the 64-bit sizes and
// offset of its Zip64 extra field where the 32-bit fields give way to them.
struct Zip64Entry
{
    juce::String name; // as stored: UTF-8 when valid, else Latin-1
    int method = 0;    // 0 stored, 8 deflated; others are not read
    uint64_t compressedSize = 0, uncompressedSize = 0, localHeaderOffset = 0;
};

// True when the archive uses Zip64 records, which JUCE's reader does not
// know: a Zip64 end of central directory, or entries whose 32-bit sizes or
// offset say "see the Zip64 field".
bool usesZip64 (const ModuleBytes& bytes);

// The entries of the archive's central directory, read through its Zip64
// records where it has them; empty when the directory cannot be found or read.
std::vector<Zip64Entry> listZip64Entries (const ModuleBytes& bytes);

// An entry's content, at most `maxBytes`; false when its data is missing,
// packed by a method other than store or deflate, or does not inflate to
// the size it states.
bool readZip64Entry (const ModuleBytes& bytes, const Zip64Entry& entry, uint64_t maxBytes, juce::MemoryBlock& content);
} // namespace velmora
