/*
 * Names, writes and cleans up sample copies, and caps how much audio a load may decode. A copy
 * gets a fresh name, stale temporaries are swept, then the slot is saved. SampleDecodeBudget
 * checks a file before and after decoding, because its size in points is unknown until it has been
 * decoded once.
 */
#include "engine/SamplerFiles.h"

#include "document/AtomicFile.h"
#include "document/AudioFileFrames.h"
#include "instruments/BuiltinSampler.h"
#include "instruments/soundfont/SfzLoader.h"

#include <algorithm>

namespace velmora::samplerfiles
{
juce::File newSampleFile (const juce::File& folder, const juce::String& base, const juce::String& fallback)
{
    auto legal = juce::File::createLegalFileName (base.trim());
    if (legal.isEmpty())
        legal = fallback;
    // A base of "Kick" gives a name like "Kick_1a2b3c4d.wav"; the sweep pattern below relies on
    // those eight characters, so change both together.
    return folder.getChildFile (legal + "_" + juce::Uuid().toString().substring (0, 8).toLowerCase() + ".wav");
}

void sweepStaleSampleCopies (const juce::File& folder)
{
    removeStaleTemporariesIn (folder, "*_????????.wav");
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    return file != juce::File() && folder != juce::File() && file.isAChildOf (folder);
}

bool hasWavExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".wav");
}

juce::File writeNewWav (const SampleSlot& slot, const juce::File& folder, const juce::String& base,
                        const juce::String& fallback, juce::String* error)
{
    const auto target = newSampleFile (folder, base, fallback);
    sweepStaleSampleCopies (folder);
    return slot.saveAsWav (target, error) ? target : juce::File();
}

// Deletes whatever is still listed, so a step that succeeds must call keep() first.
WrittenFiles::~WrittenFiles()
{
    for (const auto& path : files)
        juce::File (path).deleteFile();
}

bool SampleDecodeBudget::decode (const juce::File& file, SampleSlot& slot)
{
    return mayDecode (file) && BuiltinSampler::decodeFile (file, slot) && take (file, slot);
}

bool SampleDecodeBudget::mayDecode (const juce::File& file)
{
    const auto known = pointsOf.find (file.getFullPathName());
    // A file not seen before has to be decoded to learn its size.
    if (known == pointsOf.end() || fits (known->second))
        return true;
    ++leftOut;
    return false;
}

bool SampleDecodeBudget::take (const juce::File& file, const SampleSlot& slot)
{
    const auto points = (int64_t) slot.buffer.getNumChannels() * slot.buffer.getNumSamples();
    // Only the first decode of a path raises the allowance; repeats spend points without adding
    // room.
    if (pointsOf.emplace (file.getFullPathName(), points).second)
        allowance += kMostPointsPerCompressedByte * juce::jmax ((juce::int64) 0, file.getSize());
    if (! fits (points))
    {
        ++leftOut;
        return false;
    }
    used += points;
    return true;
}

bool SampleDecodeBudget::fits (int64_t points) const
{
    // One second of stereo at 44100 Hz costs 88200 points.
    return used + points <= std::min (allowance, (int64_t) kMaxSfzSamplePoints);
}
} // namespace velmora::samplerfiles
