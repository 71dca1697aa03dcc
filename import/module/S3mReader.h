#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Writes the translation of one Scream Tracker command (1 = A, 2 = B ...,
// shared by Impulse Tracker) into the cell; fields it does not name stay as
// they were. Cxx names its row in decimal digits in S3M and as a plain
// number in IT. A note delay (SDx) counts its ticks at the song's initial
// ticks per row.
void translateS3mEffect (int command, uint8_t parameter, ImportedCell& cell, int initialSpeed, bool decimalBreakRow);

// Reads a Scream Tracker 3 module ("SCRM" at offset 44).
bool readS3mModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
