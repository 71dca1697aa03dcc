#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// What an OctaMED song's header says about how its commands read.
struct MedSongFacts
{
    bool hexVolumes = false;  // command 0C takes its parameter as it is, 0..127
    bool bpmMode = false;
    bool eightChannel = false;
    int linesPerBeat = 4;     // flags 2, 1..16
    int ticksPerLine = 6;     // the secondary tempo, at least 1
    int rowsPerBeat = 4;      // the song's, as its tempo settled it
};

// Writes the translation of one OctaMED command into the cell; fields it
// does not name stay as they were.
void translateMedEffect (int command, uint8_t parameter, ImportedCell& cell, const MedSongFacts& song);

// Reads an OctaMED module of the MMD0 to MMD3 layouts ("MMD0".."MMD3" at offset 0).
bool parseMedModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
