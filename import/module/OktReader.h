#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads an Oktalyzer module ("OKTASONG" at offset 0), a big-endian chunk
// file of four to eight channels and signed 8-bit samples.
bool parseOktModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
