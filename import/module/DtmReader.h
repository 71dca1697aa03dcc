#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads a Digital Tracker module ("D.T." at offset 0), a big-endian chunk
// file of patterns in "DAPT" chunks and samples in "DAIT" chunks.
bool parseDtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
