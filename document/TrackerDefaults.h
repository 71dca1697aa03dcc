#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
// The shape new patterns get and the tracker's keyboard settings, read once per run
// from "tracker_defaults.xml"; the tracker editor changes the shared record in place.
struct TrackerDefaults
{
    int beats = 8;    // 1..64
    int lpb = 8;      // 1..16
    int noteCols = 4; // 1..32
    int fxCols = 0;   // as stored
    int octave = 4;   // 1..7
    int step = 1;     // 0..8
};

// ~/.config/Velmora/tracker_defaults.xml
juce::File trackerDefaultsFile();

// Reads the file each call; any problem with it gives the defaults.
TrackerDefaults loadTrackerDefaults();

// The process-wide record, filled by loadTrackerDefaults on first use.
TrackerDefaults& getTrackerDefaults();
} // namespace velmora
