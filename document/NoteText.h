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
// "OFF"/"===" (-2). A name is a letter A..G, "-", "#" or "b", and an octave of
// one or two digits that may be signed ("C--1" is 0); a name whose note lies
// outside 0..127 ("C-10", "G#9"), or any other text, is unreadable and gives
// -1: callers that take MIDI numbers test for digits first.
int textToNote (const juce::String& text);
} // namespace velmora
