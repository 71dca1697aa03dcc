#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads a MultiTracker module ("MTM" at offset 0): patterns built from a
// shared pool of one-channel tracks, unsigned 8- or 16-bit samples.
bool parseMtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
