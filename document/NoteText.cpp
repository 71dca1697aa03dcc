/*
 * Converts between MIDI note numbers and tracker text, with -1 for an empty note and -2 for a
 * note-off in both directions. Reading accepts more than writing produces, such as flats and
 * signed octaves, so text that was read can come back spelled differently.
 */
#include "document/NoteText.h"

#include <limits>

namespace velmora
{
juce::String noteToText (int note)
{
    if (note == -1)
        return "---";
    if (note == -2)
        return "OFF";
    if (note < 0 || note > 127)
        return "???";

    static const char* const names[] = { "C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-" };
    // Note 61 has 61 % 12 = 1 and 61 / 12 - 1 = 4, which gives "C#4".
    return juce::String (names[note % 12]) + juce::String (juce::jlimit (0, 9, note / 12 - 1));
}

int textToNote (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    if (t.isEmpty() || t == "---")
        return -1;
    if (t == "OFF" || t == "===")
        return -2;
    if (t.length() < 3)
        return -1;

    static const int naturals[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    const auto letter = t[0];
    if (letter < 'A' || letter > 'G')
        return -1;

    // The flat sign is upper case by now: "Bb3" arrives as "BB3", so 11 - 1 = 10 and the note is
    // 10 + 12 * 4 = 58.
    int pitchClass = naturals[letter - 'A'];
    if (t[1] == '#')
        ++pitchClass;
    else if (t[1] == 'B')
        --pitchClass;
    else if (t[1] != '-')
        return -1;
    if (pitchClass < 0)
        return -1;

    // The octave: an optional minus and one or two digits, nothing after.
    auto octaveText = t.substring (2);
    const bool negative = octaveText.startsWithChar ('-');
    if (negative)
        octaveText = octaveText.substring (1);
    if (octaveText.isEmpty() || octaveText.length() > 2 || ! octaveText.containsOnly ("0123456789"))
        return -1;

    const auto octave = negative ? -octaveText.getIntValue() : octaveText.getIntValue();
    const auto note = pitchClass + 12 * (octave + 1);
    return note >= 0 && note <= 127 ? note : -1;
}
} // namespace velmora
