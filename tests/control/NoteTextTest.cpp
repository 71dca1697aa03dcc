/*
 * Checks the two conversions between note numbers and tracker-style text, each against a table,
 * and then both together over the range 0 to 127.
 */
#include "document/NoteText.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
TEST (NoteText, WritesEveryKindOfNoteValue)
{
    // Octaves are note / 12 - 1, so 60 gives 4. Notes 0 to 11 would be octave -1 but are written
    // as 0, which makes 0 and 12 look alike.
    const std::vector<std::pair<int, const char*>> cases = {
        { -1, "---" }, { -2, "OFF" }, { -3, "???" }, { 128, "???" }, { 200, "???" }, { 65535, "???" },
        { 60, "C-4" }, { 69, "A-4" }, { 127, "G-9" }, { 61, "C#4" }, { 0, "C-0" }, { 12, "C-0" }, { 11, "B-0" },
        { 23, "B-0" }, { 24, "C-1" }, { 118, "A#8" },
    };
    for (const auto& [note, text] : cases)
        EXPECT_EQ (noteToText (note), text) << note;
}

TEST (NoteText, ReadsNamesCaseAndOctaveForms)
{
    // Unreadable text gives -1, the same as an empty cell.
    const std::vector<std::pair<const char*, int>> cases = {
        { "C-4", 60 }, { "c-4", 60 }, { "  F#3 ", 54 }, { "BB3", 58 }, { "bb3", 58 }, { "C-0", 12 }, { "C--1", 0 },
        { "G-9", 127 }, { "E#4", 65 }, { "B#4", 72 }, { "", -1 }, { "---", -1 }, { "OFF", -2 }, { "off", -2 },
        { "===", -2 }, { "C4", -1 }, { "H-4", -1 }, { "60", -1 }, { "CB4", -1 }, { "C-", -1 },
        // Text that only starts like a note, or names one outside 0..127, is no note.
        { "Dog", -1 }, { "abc", -1 }, { "C-10", -1 }, { "G#9", -1 }, { "C-+4", -1 }, { "A-x", -1 }, { "C-4x", -1 },
        { "G-99999999999", -1 }, { "C--99999999999", -1 }, { "C--2", -1 },
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ (textToNote (text), note) << text;
}

TEST (NoteText, TextRoundTripsEveryNoteFromTwelveUp)
{
    for (int note = 12; note <= 127; ++note)
        EXPECT_EQ (textToNote (noteToText (note)), note) << note;
    // The shared spelling reads back as the higher note: 0 is written "C-0" and returns as 12.
    for (int note = 0; note < 12; ++note)
        EXPECT_EQ (textToNote (noteToText (note)), note + 12) << note;
}
} // namespace
} // namespace velmora
