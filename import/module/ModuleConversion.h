#pragma once

#include "document/Project.h"
#include "import/module/ImportedSong.h"

namespace velmora
{
// One row as the song plays it: the pattern's row, and the rows of the new
// pattern it takes (more than one when it lasts longer than the slowest
// tempo keeps a row).
struct PlayedRow
{
    int sourceRow = 0;
    int span = 1;
};

// One visit of a song position: its rows in the order the song plays them.
struct PlaySegment
{
    int orderIndex = 0;
    int pattern = 0;
    int startRow = 0;
    int rowCount = 64; // rows of the new patterns, at least 1
    int rowsPerBeat = 4;
    double startBeat = 0.0;
    std::vector<PlayedRow> rows;
};

struct ImportPatternShape
{
    int beats = 1;
    int stepsPerBeat = 4;
};

// The shape of a pattern holding `rowCount` rows: steps per beat = rows per
// beat (1..16), beats rounded up (1..64).
ImportPatternShape splitRowsPerPattern (int rowCount, int rowsPerBeat);

// Appends a tempo point (bpm clamped to 30..300), or replaces the last one
// when it lies on the same beat.
void addImportTempoPoint (Project& project, double beat, double bpm);

// Builds a new song document from the imported song in the chosen layout and
// moves it into `project`. Samples are written as WAV files into a folder
// named after the new song inside `samplesFolder` (or the user's folder for
// samples of unsaved projects when that is no folder). Always succeeds; a
// sample whose file cannot be written is left out and counted.
ModuleImportResult convertImportedSong (const ImportedSong& song, const juce::String& fallbackName, Project& project,
                                        const juce::File& samplesFolder, ModuleImportMode mode);
} // namespace velmora
