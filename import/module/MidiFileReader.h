#pragma once

#include "import/module/ImportedSong.h"

#include <cstddef>

namespace velmora
{
// Lays a Standard MIDI file out as an imported song: one synth instrument per
// MIDI track that holds notes, notes on a grid of 8 rows per beat in patterns
// of 64 rows. A track gets as many source channels as its chords and
// overlapping notes need (at most 32 in all), so no note of a chord is lost.
// What does not fit (beats past the 64th pattern, notes that find every
// channel busy, tracks past the sixteenth) is counted in `song.omitted`.
// False with "Could not parse Standard MIDI File." or "MIDI file contains no
// note events."; the song then keeps everything but its format name.
bool parseMidiFile (const void* data, size_t size, ImportedSong& song, juce::String& error);
} // namespace velmora
