#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// One sample header of a ProTracker module, lengths in bytes.
struct ModSampleHeader
{
    juce::String name;
    uint32_t length = 0;
    int fineTune = 0; // -8..7
    int volume = 64;  // 0..64
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
};

// The MIDI note of an Amiga period (428 is 60), or -1 outside 28..1800.
int modPeriodToNote (int period) noexcept;

// Reads a ProTracker-style module (31 samples, signature at 1080).
bool readModModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
