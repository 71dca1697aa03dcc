#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads a PolyTracker module ("PTMF" at offset 44): packed 64-row patterns
// and delta-coded 8- or 16-bit samples.
bool parsePtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
