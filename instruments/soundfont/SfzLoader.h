#pragma once

#include "instruments/soundfont/SoundFontData.h"

namespace velmora
{
// The most sample points one SFZ instrument may hold (1 GiB of floats).
inline constexpr size_t kMaxSfzSamplePoints = size_t { 1 } << 28;

// Loads an SFZ instrument and every sample file its regions use into one
// bank ("SFZ") with one preset. Returns an empty pointer when nothing is
// playable; what had to be left out is appended to `warnings` either way.
std::shared_ptr<const SoundFontData> parseSfz (const juce::File& file, juce::StringArray* warnings = nullptr);
} // namespace velmora
