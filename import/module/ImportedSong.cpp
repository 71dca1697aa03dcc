/*
 * Shapes pattern grids, rewrites their cells from instrument numbers to sample numbers, evaluates
 * volume envelopes and words the import summary. applyKeyMaps changes cells in place, so it must
 * run once, after the reader has filled the patterns, orders and key maps. An envelope holds no
 * position of its own: the caller keeps the tick, moves it on with nextTick and reads levelAt
 * there.
 */
#include "import/module/ImportedSong.h"

namespace velmora
{
juce::String moduleImportModeName (ModuleImportMode mode)
{
    switch (mode)
    {
        case ModuleImportMode::splitByTrack: return "Split by Track";
        case ModuleImportMode::splitByInstrument: return "Split by Instrument";
        // Leaves the switch for the return below, which a value outside the enum reaches too.
        case ModuleImportMode::straight: break;
    }
    return "Straight Import";
}

juce::String describeOmissions (const ImportOmissions& omitted)
{
    juce::String held;
    // Built first because any() does not count held tempos; when they are the only entry, this
    // sentence is returned alone. The sign picks the word: -1.5 reads "1.50 s earlier".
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
    // These entries cover the same counts as any(); a count tested there but not added here could
    // give an empty list.
    add (omitted.beatsPastTheEnd, "beat(s) past the end");
    add (omitted.notesOverChannelCap, "note(s) over the 32-channel cap");
    add (omitted.tracksPastTheLimit, "track(s) past the sixteenth");
    add (omitted.samplesNotRead, "sample(s) not read");
    add (omitted.patternsNotRead, "pattern(s) not read");
    add (omitted.commandsNotTranslated, "effect command(s) not translated");
    add (omitted.notesWithoutEcho, "note(s) without their echo");
    add (omitted.filteredNotes, "note(s) through an instrument filter");
    return " Left out: " + parts.joinIntoString (", ") + "." + held;
}

float ImportedEnvelope::levelAt (int tick) const noexcept
{
    if (points.empty())
        return 1.0f;
    if (tick < points.front().tick)
        return points.front().level;
    // Points that share a tick make the envelope jump there: it plays the last of them.
    size_t i = 0;
    while (i + 1 < points.size() && points[i + 1].tick <= tick)
        ++i;
    if (i + 1 == points.size())
        return points.back().level;
    const auto& a = points[i];
    const auto& b = points[i + 1];
    // The loop stopped with a.tick <= tick < b.tick. From level 1.0 at tick 0 to 0.5 at tick 10,
    // tick 4 gives t = 0.4 and level 0.8.
    const float t = (float) (tick - a.tick) / (float) std::max (1, b.tick - a.tick);
    return a.level + (b.level - a.level) * t;
}

int ImportedEnvelope::nextTick (int tick, bool keyHeld) const noexcept
{
    if (points.empty())
        return tick;
    const auto valid = [this] (int from, int to) { return from >= 0 && to >= from && to < (int) points.size(); };
    // Sustain is tested before the loop, so it wins while the key is held. A one-point sustain
    // returns its own tick and the envelope stands still there.
    if (keyHeld && valid (sustainStart, sustainEnd) && tick >= points[(size_t) sustainEnd].tick)
        return sustainStart == sustainEnd ? points[(size_t) sustainEnd].tick : points[(size_t) sustainStart].tick;
    // The end tick itself is played before going back: a loop over ticks 4 to 8 runs 4, 5, 6, 7,
    // 8, 4.
    if (valid (loopStart, loopEnd) && tick >= points[(size_t) loopEnd].tick)
        return points[(size_t) loopStart].tick;
    // Past its last point it stays there, and so does its level.
    return std::min (tick + 1, points.back().tick);
}

ImportedKeyMap::ImportedKeyMap (int sampleIndex) noexcept
{
    sample.fill ((int16_t) sampleIndex);
    for (int k = 0; k < kKeys; ++k)
        note[(size_t) k] = (int16_t) k;
}

void applyKeyMaps (ImportedSong& song, const std::vector<ImportedKeyMap>& maps)
{
    struct Channel
    {
        // What the channel carries from row to row: its index into `maps`, the sample it last
        // took, and the key as written, before the note map. Key 60 serves an instrument named
        // before any note.
        int instrument = -1, sample = -1, key = 60;
    };
    std::vector<Channel> channels (32);
    // A resolved cell holds a sample index, so resolving a pattern again would misread it as an
    // index into `maps`. Orders may repeat a pattern, hence the marks.
    std::vector<bool> done (song.patterns.size(), false);
    const auto resolve = [&] (ImportedPattern& pattern) {
        for (auto& row : pattern.cells)
            for (size_t c = 0; c < row.size() && c < channels.size(); ++c)
            {
                auto& cell = row[c];
                auto& ch = channels[c];
                const bool named = cell.instrument >= 0;
                // A number beyond the maps clears the channel's instrument; its cells then stay as
                // the reader wrote them.
                if (named)
                    ch.instrument = cell.instrument < (int) maps.size() ? cell.instrument : -1;
                if (ch.instrument < 0)
                {
                    if (named)
                        ch.sample = cell.instrument;
                    continue;
                }
                const auto& map = maps[(size_t) ch.instrument];
                if (cell.hasNote())
                {
                    ch.key = juce::jlimit (0, ImportedKeyMap::kKeys - 1, (int) cell.note);
                    // A glide goes on with the sample it glides.
                    const int sample = cell.fxCommand == '3' && ch.sample >= 0 ? ch.sample : map.sample[(size_t) ch.key];
                    // A key that plays nothing becomes a note-off. Forgetting the sample makes the
                    // next sounding note name its own.
                    if (sample < 0)
                    {
                        cell.note = ImportedCell::kNoteOff;
                        cell.instrument = ImportedCell::kEmpty;
                        ch.sample = -1;
                        continue;
                    }
                    cell.note = map.note[(size_t) ch.key];
                    // If key 60 plays sample 0 and key 72 sample 5, a bare note 72 after a 60 gets
                    // instrument 5; another bare 72 stays without one.
                    if (named || sample != ch.sample)
                        cell.instrument = (int16_t) sample;
                    ch.sample = sample;
                }
                else if (named)
                {
                    const int sample = map.sample[(size_t) ch.key];
                    // Without a sample for that key, the instrument's own index stands in, where
                    // playInstrumentKeys puts its main sample.
                    cell.instrument = (int16_t) (sample >= 0 ? sample : ch.instrument);
                    ch.sample = cell.instrument;
                }
            }
    };
    for (const int order : song.orders)
        if (order >= 0 && order < (int) song.patterns.size() && ! done[(size_t) order])
        {
            done[(size_t) order] = true;
            resolve (song.patterns[(size_t) order]);
        }
    // Patterns the orders never reach come last, so they cannot disturb the channel memory of
    // those played.
    for (size_t p = 0; p < song.patterns.size(); ++p)
        if (! done[p])
            resolve (song.patterns[p]);
}

void setImportedPatternShape (ImportedPattern& pattern, int rows, int channels)
{
    // Sizes out of range are clamped, not refused: 0 rows become 1 and 300 become 256. The cells
    // are built from the clamped values, so they match both fields.
    pattern.rows = juce::jlimit (1, 256, rows);
    pattern.channels = juce::jlimit (1, 32, channels);
    pattern.cells.assign ((size_t) pattern.rows, std::vector<ImportedCell> ((size_t) pattern.channels));
}
} // namespace velmora
