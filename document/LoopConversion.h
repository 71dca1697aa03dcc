#pragma once

#include "document/Instrument.h"
#include "document/LoopLibrary.h"
#include "document/Pattern.h"

namespace velmora
{
// Which note a drum lane plays: 0 lanes on notes 36..51, 1 General MIDI,
// 2 pad sampler from `baseNote`.
struct DrumNoteMapping
{
    int32_t mode = 0;
    int32_t baseNote = 36;
};

struct LoopTarget
{
    int32_t instrument = 0; // project instrument index written into the cells
    DrumNoteMapping mapping;
};

struct LoopRenderOptions
{
    int32_t transpose = 0;       // semitones
    int32_t octave = 0;          // 12 semitones each
    int32_t repeats = 1;         // times the loop is laid end to end
    int32_t swing = 0;           // 0..100
    int32_t density = 3;         // highest tier included
    int32_t velocityPercent = 100;
    int32_t feel = 0;            // strength of the feel tables in percent
};

Pattern loopToPattern (const LoopDefinition& loop, const LoopRenderOptions& options, const LoopTarget& target,
                       const juce::String& patternName);

// The loop repeated or cut to exactly `lengthInBeats` (clamped to 1..64).
Pattern loopToPatternScaled (const LoopDefinition& loop, int32_t lengthInBeats, const LoopRenderOptions& options,
                             const LoopTarget& target, const juce::String& patternName);

// False (and `out` unchanged) when the pattern yields no loop note.
bool makeUserLoopFromPattern (const Pattern& pattern, int32_t category, const juce::String& name,
                              const DrumNoteMapping* mapping, LoopDefinition& out);

DrumNoteMapping getDrumNoteMapping (const Instrument& instrument);
} // namespace velmora
