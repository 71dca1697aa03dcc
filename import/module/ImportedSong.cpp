#include "import/module/ImportedSong.h"

namespace velmora
{
juce::String moduleImportModeName (ModuleImportMode mode)
{
    switch (mode)
    {
        case ModuleImportMode::splitByTrack: return "Split by Track";
        case ModuleImportMode::splitByInstrument: return "Split by Instrument";
        case ModuleImportMode::straight: break;
    }
    return "Straight Import";
}

void setImportedPatternShape (ImportedPattern& pattern, int rows, int channels)
{
    pattern.rows = juce::jlimit (1, 256, rows);
    pattern.channels = juce::jlimit (1, 32, channels);
    pattern.cells.assign ((size_t) pattern.rows, std::vector<ImportedCell> ((size_t) pattern.channels));
}
} // namespace velmora
