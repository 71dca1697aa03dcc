#pragma once

#include "drums/DrumParameters.h"

namespace veldrum
{
// Kit files are small; anything larger is not one and is refused before reading.
inline constexpr juce::int64 maxKitFileBytes = 1 << 20;

// {"name", "bank", "params": {identifier: value, ...}} with all 404 identifiers.
juce::var drumPatchToJson (const DrumPatch& patch);

// Fills `patch` from a parsed kit object, starting from the Init patch.
// False (patch untouched) when the value is not an object. Values are
// clamped to their ranges; missing or non-numeric ones keep their Init value.
bool drumPatchFromJson (const juce::var& json, DrumPatch& patch);

// Reads a ".vdkit" (or ".json") file; false with a sentence in `error`.
bool readKitFile (const juce::File& file, DrumPatch& patch, juce::String& error);

// Writes the kit as one line of strict JSON through a temporary file in the
// same folder, so a failed write leaves any old file as it was.
bool writeKitFile (const juce::File& file, const DrumPatch& patch, juce::String& error);
} // namespace veldrum
