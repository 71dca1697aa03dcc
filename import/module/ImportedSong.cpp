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

juce::String describeOmissions (const ImportOmissions& omitted)
{
    if (! omitted.any())
        return {};
    juce::StringArray parts;
    const auto add = [&parts] (int count, const char* what) {
        if (count > 0)
            parts.add (juce::String (count) + " " + what);
    };
    add (omitted.beatsPastTheEnd, "beat(s) past the end");
    add (omitted.notesOverChannelCap, "note(s) over the 32-channel cap");
    add (omitted.tracksPastTheLimit, "track(s) past the sixteenth");
    add (omitted.samplesNotRead, "sample(s) not read");
    add (omitted.patternsNotRead, "pattern(s) not read");
    add (omitted.commandsNotTranslated, "effect command(s) not translated");
    return " Left out: " + parts.joinIntoString (", ") + ".";
}

void setImportedPatternShape (ImportedPattern& pattern, int rows, int channels)
{
    pattern.rows = juce::jlimit (1, 256, rows);
    pattern.channels = juce::jlimit (1, 32, channels);
    pattern.cells.assign ((size_t) pattern.rows, std::vector<ImportedCell> ((size_t) pattern.channels));
}
} // namespace velmora
