#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads a FastTracker II extended module ("Extended Module: " at offset 0).
// Each instrument becomes one sample: its first sample that holds audio.
bool readXmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
