#pragma once

#include "ui/SkinManager.h"
#include "document/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The tracker grid without a window: its column layout, geometry, hit tests,
// the keyboard's note and field rules, the cell edits and the row image.
namespace velmora::ui::tracker
{
inline constexpr int kGutterWidth = 44;
inline constexpr int kNoteColumnWidth = 148;
inline constexpr int kFxColumnWidth = 54;
inline constexpr int kToolbarHeight = 32;
inline constexpr int kHeaderBottom = 54; // the header row lies at y 32..53
inline constexpr int kScrollBarHeight = 12;

// One pattern shown in the grid: a clip's (clipId >= 0) or a palette pattern's.
struct EditedPatternRef
{
    int clipId = -1;
    int patternId = -1;
    int track = 0;
    int colourIndex = 0;

    bool operator== (const EditedPatternRef&) const = default;
};

struct ColumnInfo
{
    bool isNote = true;
    int index = 0;           // note column, or effect column within the pattern
    int ownerNoteColumn = 0;
    bool isSend = false;
    int group = 0;           // index into the shown pattern list
    int patternId = -1;
    int track = 0;
    int colourIndex = 0;
    int rows = 1;
    bool firstOfGroup = false;
    juce::String header;     // multiple pattern mode only
};

enum EntryField
{
    fieldNote = 0,
    fieldInstrumentHigh = 1,
    fieldInstrumentLow = 2,
    fieldVolumeHigh = 3,
    fieldVolumeLow = 4,
    fieldPanHigh = 5,
    fieldPanLow = 6,
    fieldDelayHigh = 7,
    fieldDelayLow = 8,
    fieldFxCommand = 9,
    fieldFxParamHigh = 10,
    fieldFxParamLow = 11
};

inline int columnWidth (const ColumnInfo& c) noexcept { return c.isNote ? kNoteColumnWidth : kFxColumnWidth; }
inline int patternRows (const Pattern& p) noexcept { return std::max (1, p.beats * p.stepsPerBeat); }
inline int gridHeight (int viewHeight) noexcept { return std::max (1, viewHeight - 66); }
int rowHeightFor (const Skin& skin) noexcept;

// The columns of the shown patterns, each entry's forming one group; headers
// only when `multiple`. Entries whose pattern is missing give no columns.
std::vector<ColumnInfo> buildColumnLayout (const Project& song, const std::vector<EditedPatternRef>& entries,
                                           bool multiple);

// Entries for clips: existing clips with an existing pattern, by track then
// start beat, one per pattern.
std::vector<EditedPatternRef> entriesForClips (const Project& song, const std::vector<int>& clipIds);

// The layout index under x (gutter excluded), with the offset into that
// column; -1 when none.
int columnAtX (const std::vector<ColumnInfo>& layout, int firstVisible, int x, int& offsetInColumn);
// The x of a column's left edge, counting from the first visible column.
int columnLeft (const std::vector<ColumnInfo>& layout, int firstVisible, int column);
// The first visible column that shows `column` whole in `viewWidth`.
int firstVisibleFor (const std::vector<ColumnInfo>& layout, int firstVisible, int column, int viewWidth);
int noteFieldAtOffset (int offset) noexcept;

// The menu a click on a column header opens: the "+" area of a note column
// with the left button adds a column, the right button on an effect or send
// column offers to remove it.
enum class HeaderMenu
{
    none,
    addColumn,
    removeColumn
};
HeaderMenu headerClickMenu (const ColumnInfo& column, int offsetInColumn, bool leftButton, bool rightButton) noexcept;
// The "+" menu of a note column; both items are greyed when the pattern has
// all its effect columns.
juce::PopupMenu buildAddColumnMenu (int noteColumn, bool patternFull);

// The piano keys' semitone above the octave's C, -1 for other characters.
int pianoSemitone (juce::juce_wchar upperCaseCharacter) noexcept;
bool isNoteOffKey (juce::juce_wchar c) noexcept;
// semitone + 12 x octave + 12, held to 0..127 (C at octave 4 is 60).
int noteForKey (int semitone, int octave) noexcept;
int hexDigitValue (juce::juce_wchar c) noexcept;

// Left and Right inside a note column; -1 when the move leaves the column.
int noteFieldRight (int field) noexcept;
int noteFieldLeft (int field) noexcept;

// Writes a played note into a cell, widening the pattern (below 16 columns)
// when the column lies beyond it; volume 110 when the cell had none. False
// when the row or column is out of reach.
bool writeNote (Pattern& pattern, int row, int column, int note, int instrument);

// One hexadecimal digit typed into IN, VL, PN or DL (`field` 1..8): the high
// digit keeps the low nibble, the low digit keeps the high one; the value is
// held to its range (IN to the pool). Returns the value written, -1 if none.
int enterHexDigit (Pattern& pattern, int row, int noteColumn, int field, int digit, int instrumentCount);

// Delete in a field: a note field clears the cell, IN/VL/PN become -1, DL 0;
// an effect cell becomes empty.
void clearField (Pattern& pattern, int row, const ColumnInfo& column, int field);

// The characters an effect command may be: 0-9 and A-F in a send column,
// 0-9 and A-Z otherwise.
bool acceptsFxCommand (bool isSend, juce::juce_wchar upperCaseCharacter) noexcept;

// Everything the row image is painted from.
struct RowImageInput
{
    const Skin* skin = nullptr;
    std::vector<ColumnInfo> layout;
    std::vector<const Pattern*> patterns; // one per group
    bool multiple = false;
    int firstVisible = 0;
    int width = 1;
    int rowHeight = 14;
    int rows = 1;
    int linesPerBeat = 1;
};

// Sizes `image` to hold every row of the shown pattern(s) (kept when its size
// fits) and paints rows firstRow..endRow-1 into it; the grid draws this image
// behind the centre band and paints the rows it shows as they come into view.
void paintRowImage (juce::Image& image, const RowImageInput& input, int firstRow = 0, int endRow = 1 << 30);

// What the grid lays over a row after its image (the centre band, the play
// row, the cursor band, and the cursor box between x boxLeft and boxRight).
struct RowVeil
{
    juce::Colour band { juce::Colours::transparentBlack };
    juce::Colour box { juce::Colours::transparentBlack };
    int boxLeft = 0, boxRight = 0;
};
// The texts of one row again, over what `veil` laid on it, so that the row
// under the cursor reads as well as the others.
void paintRowTexts (juce::Graphics& g, const RowImageInput& input, int row, int y, const RowVeil& veil);

// "Select or double-click ..." etc: texts of the grid.
juce::String noPatternText();
juce::String frozenBannerText();
} // namespace velmora::ui::tracker
