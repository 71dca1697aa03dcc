#include "document/NoteText.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
TEST (NoteText, WritesEveryKindOfNoteValue)
{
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
    const std::vector<std::pair<const char*, int>> cases = {
        { "C-4", 60 }, { "c-4", 60 }, { "  F#3 ", 54 }, { "BB3", 58 }, { "bb3", 58 }, { "C-0", 12 }, { "C--1", 0 },
        { "C-10", 127 }, { "C-+4", 60 }, { "E#4", 65 }, { "B#4", 72 }, { "G-99999999999", 127 }, { "A-x", 21 },
        { "", -1 }, { "---", -1 }, { "OFF", -2 }, { "off", -2 }, { "===", -2 }, { "C4", -1 }, { "H-4", -1 },
        { "60", -1 }, { "CB4", -1 }, { "C-", -1 }, { "C--99999999999", 0 },
    };
    for (const auto& [text, note] : cases)
        EXPECT_EQ (textToNote (text), note) << text;
}

TEST (NoteText, TextRoundTripsEveryNoteFromTwelveUp)
{
    for (int note = 12; note <= 127; ++note)
        EXPECT_EQ (textToNote (noteToText (note)), note) << note;
    for (int note = 0; note < 12; ++note)
        EXPECT_EQ (textToNote (noteToText (note)), note + 12) << note;
}
} // namespace
} // namespace velmora
