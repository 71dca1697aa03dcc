#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::ui
{
inline constexpr const char* kPatternLibraryDragPrefix = "VELMORA_PATLIB:";
inline constexpr const char* kPatternListDragPrefix = "VELMORA_PATTERNS:";

// True for a file with the bundle extension, in any letter case.
bool isPatternBundleFile (const juce::File& file);

// "VELMORA_PATLIB:" and the paths joined by "|"; empty for no file.
juce::String patternLibraryDragDescription (const juce::Array<juce::File>& files);

// The files of a "VELMORA_PATLIB:" description, empty pieces skipped.
juce::Array<juce::File> filesFromPatternLibraryDrag (const juce::String& description);

// The project pattern ids a drag carries: a "VELMORA_PATTERNS:" list, or the
// one pattern of a palette block ("VELMORA_BLOCK:PALETTE:" id); none otherwise.
std::vector<int> patternIdsFromDrag (const juce::String& description);
} // namespace velmora::ui
