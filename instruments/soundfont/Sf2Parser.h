#pragma once

#include "instruments/soundfont/SoundFontData.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora
{
// 2^(timecents / 1200) seconds clamped to the bounds; -12000 or less means
// "instant" and gives the minimum.
float timecentsToSeconds (int timecents, float minimum, float maximum);

// Parses a whole SF2 file held in memory. Returns an empty pointer when the
// bytes are not a playable SoundFont 2 bank; `error`, when given, then tells
// why in a sentence the caller can show. `name` is used when the file has no
// INAM text of its own.
std::shared_ptr<const SoundFontData> parseSoundFont (const void* data, size_t size,
                                                     const juce::String& name, const juce::String& filePath,
                                                     juce::String* error = nullptr);
} // namespace velmora
