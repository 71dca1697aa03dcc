#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads a DigiBooster Pro module ("DBM0" at offset 0), a big-endian chunk
// file of instruments naming 8-, 16- or 32-bit samples.
bool parseDbmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
