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
    juce::String held;
    if (omitted.temposHeld > 0)
    {
        const auto moved = omitted.secondsMovedByHeldTempos;
        held = " " + juce::String (omitted.temposHeld) + " tempo(s) outside 40-240 BPM held at the nearest: the song ends "
               + juce::String (std::abs (moved), 2) + " s " + (moved >= 0.0 ? "later" : "earlier") + ".";
    }
    if (! omitted.any())
        return held;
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
    add (omitted.notesWithoutEcho, "note(s) without their echo");
    return " Left out: " + parts.joinIntoString (", ") + "." + held;
}

float ImportedEnvelope::levelAt (int tick) const noexcept
{
    if (points.empty())
        return 1.0f;
    if (tick <= points.front().tick)
        return points.front().level;
    for (size_t i = 1; i < points.size(); ++i)
        if (tick < points[i].tick)
        {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const float t = (float) (tick - a.tick) / (float) std::max (1, b.tick - a.tick);
            return a.level + (b.level - a.level) * t;
        }
    return points.back().level;
}

int ImportedEnvelope::nextTick (int tick, bool keyHeld) const noexcept
{
    if (points.empty())
        return tick;
    const auto valid = [this] (int from, int to) { return from >= 0 && to >= from && to < (int) points.size(); };
    if (keyHeld && valid (sustainStart, sustainEnd) && tick >= points[(size_t) sustainEnd].tick)
        return sustainStart == sustainEnd ? points[(size_t) sustainEnd].tick : points[(size_t) sustainStart].tick;
    if (valid (loopStart, loopEnd) && tick >= points[(size_t) loopEnd].tick)
        return points[(size_t) loopStart].tick;
    // Past its last point it stays there, and so does its level.
    return std::min (tick + 1, points.back().tick);
}

void setImportedPatternShape (ImportedPattern& pattern, int rows, int channels)
{
    pattern.rows = juce::jlimit (1, 256, rows);
    pattern.channels = juce::jlimit (1, 32, channels);
    pattern.cells.assign ((size_t) pattern.rows, std::vector<ImportedCell> ((size_t) pattern.channels));
}
} // namespace velmora
