#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
// The one way notes are written as text everywhere: the tracker, the sample
// and pad editors and the MCP tools. "C-4" is MIDI note 60, "---" an empty
// note (-1), "OFF" a note-off (-2), "???" anything else outside 0..127.
// The octave digit is note / 12 - 1 held to 0..9, so notes 0..11 read like
// 12..23.
juce::String noteToText (int note);

// Reads "C-4", "F#3", "Bb3" (flat, either case), "---"/"" (-1) and
// "OFF"/"===" (-2); the octave may be signed or longer ("C--1" is 0, "C-10"
// is 127) and the result is held to 0..127. Unreadable text (a digit or a
// letter outside A..G first) is -1: callers that take MIDI numbers test for
// digits first.
int textToNote (const juce::String& text);
} // namespace velmora
