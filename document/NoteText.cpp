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
    return juce::String (names[note % 12]) + juce::String (juce::jlimit (0, 9, note / 12 - 1));
}

namespace
{
// Leading decimal digits after an optional sign, saturating instead of wrapping.
int leadingInteger (juce::String::CharPointerType p)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = std::min<long long> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());
        ++p;
    }
    return (int) (negative ? -value : value);
}
} // namespace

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

    int pitchClass = naturals[letter - 'A'];
    if (t[1] == '#')
        ++pitchClass;
    else if (t[1] == 'B')
        --pitchClass;
    if (pitchClass < 0)
        return -1;

    const long long octave = leadingInteger (t.getCharPointer() + 2);
    return (int) juce::jlimit (0LL, 127LL, pitchClass + 12 * (octave + 1));
}
} // namespace velmora
