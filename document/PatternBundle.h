#pragma once

#include "document/Instrument.h"
#include "document/Pattern.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// Patterns with the instruments their note cells use; a note cell's
// instrument is negative or an index into `instruments`. Sample paths are
// file paths while in memory.
struct PatternBundle
{
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

struct PatternSummary
{
    juce::String name;
    int32_t beats = 0;
    int32_t stepsPerBeat = 0;
    int32_t colorIndex = 0;
    int32_t noteCount = 0;
};

// The cheap preview of a bundle file for lists.
struct PatternBundleSummary
{
    std::vector<PatternSummary> patterns;
    int32_t bundleInstrumentCount = 0;
};

// Bundles arrive from other people, so their sizes are bounded before any
// byte is inflated: a ZIP bomb fails with a message instead of filling memory or disk.
struct PatternBundleLimits
{
    static constexpr juce::int64 kMaxManifestBytes = 64 * 1024 * 1024;
    // Half an hour of 24-bit stereo at 48 kHz: more than any one sample a
    // pattern plays.
    static constexpr juce::int64 kMaxSampleBytes = juce::int64 (512) * 1024 * 1024;
    // Every sample a bundle's patterns can use, together.
    static constexpr juce::int64 kMaxTotalSampleBytes = juce::int64 (2) * 1024 * 1024 * 1024;
    // Room left on the disk after an import, so the import never fills it.
    static constexpr juce::int64 kFreeSpaceReserve = juce::int64 (64) * 1024 * 1024;
};

inline constexpr const char* kPatternBundleExtension = ".velmorapat";

// The id by which a sample file is recognised by its bytes: a 64-bit hash as
// 16 lower-case hex digits followed by the size in lower-case hex. Empty for
// a file that does not exist, is a folder or cannot be read.
juce::String sampleContentId (const juce::File& file);

// The name a text may have as a file name: reserved characters removed, at
// most 128 characters with a short extension kept whole.
juce::String legalFileName (const juce::String& name);

// Writes the bundle as a ZIP archive with its manifest and one entry per
// distinct sample file, through a temporary file that replaces the target.
// Missing samples keep their path and are counted, once per reference.
bool writePatternBundle (const PatternBundle& bundle, const juce::File& target, juce::String* error = nullptr,
                         int32_t* missingSampleCount = nullptr);

// Reads a bundle and extracts its samples into `sampleFolder`. Sample paths of
// the result are the extracted files; a path that names no safe entry of the
// archive (absolute, outside the bundle, an entry that would leave the sample
// folder or a link) is cleared and listed in `unresolvedSamples`, since a
// bundle must not point the song at files of the machine it is opened on.
// On failure `out` is left as it was.
bool readPatternBundle (const juce::File& bundleFile, PatternBundle& out, const juce::File& sampleFolder,
                        juce::String* error = nullptr, juce::StringArray* unresolvedSamples = nullptr);

// Finds, reads and checks "manifest.json" of an open archive.
bool checkPatternBundleManifest (juce::ZipFile& archive, juce::var& manifest, juce::String* error = nullptr);

// True when at least one pattern was listed; nothing is extracted.
bool readPatternBundleSummary (const juce::File& bundleFile, PatternBundleSummary& out);

// Visits the four kinds of sample path of an instrument in their fixed order:
// the sample, the SoundFont, then pad by pad the pad's sample and its layers'.
void forEachSamplePath (Instrument& instrument, const std::function<void (juce::String&)>& visit);
} // namespace velmora
