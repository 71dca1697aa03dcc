#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Reads an Impulse Tracker or MPTM module ("IMPM" at offset 0). Each
// imported sample is one IT sample; instruments only choose the sample a
// cell plays.
bool parseItModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
