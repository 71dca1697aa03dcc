/*
 * Provides the tracker grid's column layout, hit testing, key mapping, cell editing and row
 * painting as free functions that work on what the caller passes in. entriesForClips turns
 * selected clips into a list of patterns, and buildColumnLayout turns that list into a flat row of
 * columns. The geometry functions and the painter walk this same list with the same widths, which
 * is what makes a click land on the column drawn there. The layout is a snapshot holding indices
 * into the patterns, so it has to be built again once their columns change. The one state kept
 * between calls is the cache of drawn texts.
 */
#include "views/tracker/TrackerGrid.h"

#include "document/NoteText.h"
#include "ui/Theme.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace velmora::ui::tracker
{
int rowHeightFor (const Skin& skin) noexcept
{
    // The lower limit of 14 leaves room for the row texts, which are drawn at size 13.
    return std::max (14, (int) skin.metrics.trackerRowHeight);
}

// Places each note column directly before the effect columns that belong to it. With two note
// columns and effect definitions pointing at 1, 0 and 1, the order is note 0, effect 1, note 1,
// effect 0, effect 2.
std::vector<ColumnInfo> buildColumnLayout (const Project& song, const std::vector<EditedPatternRef>& entries,
                                           bool multiple)
{
    std::vector<ColumnInfo> layout;
    for (size_t g = 0; g < entries.size(); ++g)
    {
        const auto& entry = entries[g];
        const auto* pattern = song.findPattern (entry.patternId);
        // The entry is skipped but g still advances, so a column's group remains the position in
        // entries. paintRow uses that number to index its own pattern list.
        if (pattern == nullptr)
            continue;

        juce::String title = pattern->name;
        // A clip's own label wins over the pattern name, since several clips are told apart by it.
        // With a single pattern the title goes unused and headers are left as they are.
        if (multiple)
            for (const auto& clip : song.clips)
                if (clip.id == entry.clipId && clip.label.isNotEmpty())
                    title = clip.label;

        // A pattern without note columns still gets one, so the grid has something to show and to
        // type into.
        const auto noteColumns = std::max (1, pattern->noteColumns);
        bool first = true;
        for (int i = 0; i < noteColumns; ++i)
        {
            const auto add = [&] (bool isNote, int index, bool isSend) {
                ColumnInfo c;
                c.isNote = isNote;
                c.index = index;
                c.ownerNoteColumn = i;
                c.isSend = isSend;
                c.group = (int) g;
                c.patternId = entry.patternId;
                c.track = entry.track;
                c.colourIndex = entry.colourIndex;
                c.rows = patternRows (*pattern);
                c.firstOfGroup = first;
                if (multiple)
                {
                    c.header = title;
                    // Numbers are added only where a pattern has two or more note columns. Pattern
                    // "Beat" on track "Drums" gives "Drums: Beat  1" and then "Beat  2".
                    if (isNote && noteColumns >= 2)
                        c.header << "  " << (i + 1);
                    if (first && juce::isPositiveAndBelow (entry.track, (int) song.tracks.size()))
                        c.header = song.tracks[(size_t) entry.track].name + ": " + c.header;
                }
                first = false;
                layout.push_back (c);
            };

            add (true, i, false);
            for (int j = 0; j < pattern->effectColumns && j < (int) pattern->fxDefs.size(); ++j)
            {
                const auto& def = pattern->fxDefs[(size_t) j];
                // An effect definition that points past the last note column is clamped onto it,
                // so its column still appears, and appears once.
                if (std::clamp (def.noteColumn, 0, noteColumns - 1) == i)
                    add (false, j, def.isSend);
            }
        }
    }
    return layout;
}

std::vector<EditedPatternRef> entriesForClips (const Project& song, const std::vector<int>& clipIds)
{
    struct Found
    {
        EditedPatternRef ref;
        double start = 0.0;
    };
    // The start beat is needed for sorting only, so it travels beside the reference and is dropped
    // afterwards.
    std::vector<Found> found;
    for (const auto id : clipIds)
        for (const auto& clip : song.clips)
            if (clip.id == id && song.findPattern (clip.patternId) != nullptr)
            {
                // A clip whose track index is out of range keeps its place in the list and falls
                // back to colour 0.
                const auto colour = juce::isPositiveAndBelow (clip.trackIndex, (int) song.tracks.size())
                                        ? song.tracks[(size_t) clip.trackIndex].colorIndex
                                        : 0;
                found.push_back ({ { clip.id, clip.patternId, clip.trackIndex, colour }, clip.startBeat });
                break;
            }

    // Orders by track and then by start beat; the stable sort leaves clips that tie on both in the
    // order their ids were given.
    std::stable_sort (found.begin(), found.end(), [] (const Found& a, const Found& b) {
        return a.ref.track != b.ref.track ? a.ref.track < b.ref.track : a.start < b.start;
    });

    std::vector<EditedPatternRef> entries;
    // A pattern used by several clips is listed once. Because this runs after the sort, the clip
    // on the lowest track, and the earliest there, stands for it.
    for (const auto& f : found)
        if (std::none_of (entries.begin(), entries.end(),
                          [&] (const EditedPatternRef& e) { return e.patternId == f.ref.patternId; }))
            entries.push_back (f.ref);
    return entries;
}

// Returns -1 in the gutter and to the right of the last column. offsetInColumn is written only on
// a hit, so it must not be read after -1.
int columnAtX (const std::vector<ColumnInfo>& layout, int firstVisible, int x, int& offsetInColumn)
{
    if (x < kGutterWidth)
        return -1;
    int left = kGutterWidth;
    for (int i = std::max (0, firstVisible); i < (int) layout.size(); ++i)
    {
        const auto w = columnWidth (layout[(size_t) i]);
        if (x < left + w)
        {
            offsetInColumn = x - left;
            return i;
        }
        left += w;
    }
    return -1;
}

// The reverse of columnAtX. A column scrolled off to the left yields the gutter's edge, not a
// negative position, and one past the end yields the right edge of the last column.
int columnLeft (const std::vector<ColumnInfo>& layout, int firstVisible, int column)
{
    int left = kGutterWidth;
    for (int i = std::max (0, firstVisible); i < column && i < (int) layout.size(); ++i)
        left += columnWidth (layout[(size_t) i]);
    return left;
}

// Scrolls as little as needed to bring a column into view. If columns were 100 wide with room for
// 250, going from column 0 to 3 would give 2: columns 1 to 3 need 300, columns 2 and 3 need 200.
int firstVisibleFor (const std::vector<ColumnInfo>& layout, int firstVisible, int column, int viewWidth)
{
    if (layout.empty())
        return 0;
    column = std::clamp (column, 0, (int) layout.size() - 1);
    firstVisible = std::clamp (firstVisible, 0, (int) layout.size() - 1);
    if (column < firstVisible)
        return column;

    // A very narrow view still counts as one note column wide.
    const auto room = std::max (viewWidth - kGutterWidth, kNoteColumnWidth);
    const auto rightEdge = [&] {
        int edge = 0;
        for (int i = firstVisible; i <= column; ++i)
            edge += columnWidth (layout[(size_t) i]);
        return edge;
    };
    // Stopping at the column itself ends the loop even when that column alone is wider than the
    // room.
    while (firstVisible < column && rightEdge() > room)
        ++firstVisible;
    return firstVisible;
}

// Each limit lies 4 pixels before the next field's text, which paintRow draws at 42, 68, 94 and
// 120. A click selects a value's high digit, so typing starts from the left.
int noteFieldAtOffset (int offset) noexcept
{
    if (offset < 38)
        return fieldNote;
    if (offset < 64)
        return fieldInstrumentHigh;
    if (offset < 90)
        return fieldVolumeHigh;
    if (offset < 116)
        return fieldPanHigh;
    return fieldDelayHigh;
}

// Note columns react to a left click near their right end, effect columns to a right click
// anywhere in the header.
HeaderMenu headerClickMenu (const ColumnInfo& column, int offset, bool leftButton, bool rightButton) noexcept
{
    if (column.isNote)
        return leftButton && offset > 121 ? HeaderMenu::addColumn : HeaderMenu::none;
    return rightButton ? HeaderMenu::removeColumn : HeaderMenu::none;
}

juce::PopupMenu buildAddColumnMenu (int noteColumn, bool patternFull)
{
    juce::PopupMenu menu;
    // The column number is zero-based in code and one-based on screen, so column 0 reads TRK1.
    menu.addSectionHeader ("Add column to TRK" + juce::String (noteColumn + 1));
    menu.addItem (1, "FX column  (effect commands)", ! patternFull);
    menu.addItem (2, "Send column  (XYY: X = Global FX 0-F, YY = amount)", ! patternFull);
    return menu;
}

int pianoSemitone (juce::juce_wchar c) noexcept
{
    static constexpr const char* keys = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI";
    for (int i = 0; keys[i] != 0; ++i)
        if ((juce::juce_wchar) keys[i] == c)
            return i;
    return -1;
}

bool isNoteOffKey (juce::juce_wchar c) noexcept
{
    // None of these characters occurs in the piano key string, so a key cannot mean both a note
    // and a note-off.
    return c == '1' || c == '=' || c == '`';
}

int noteForKey (int semitone, int octave) noexcept
{
    // Z in octave 4 gives 0 + 48 + 12 = 60, the note shown as C-4 by the preview grid. Results
    // above the range are held at 127: semitone 24 in octave 9 would be 144.
    return std::clamp (semitone + 12 * octave + 12, 0, 127);
}

int hexDigitValue (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A') + 10;
    if (c >= 'a' && c <= 'f')
        return (int) (c - 'a') + 10;
    return -1;
}

// Moves by whole values: from either digit of one value to the high digit of the next. -1 means
// the column has no further field on that side, and the caller decides where to go.
int noteFieldRight (int field) noexcept
{
    switch (field)
    {
        case fieldNote: return fieldInstrumentHigh;
        case fieldInstrumentHigh: case fieldInstrumentLow: return fieldVolumeHigh;
        case fieldVolumeHigh: case fieldVolumeLow: return fieldPanHigh;
        case fieldPanHigh: case fieldPanLow: return fieldDelayHigh;
        default: return -1;
    }
}

int noteFieldLeft (int field) noexcept
{
    switch (field)
    {
        case fieldInstrumentHigh: case fieldInstrumentLow: return fieldNote;
        case fieldVolumeHigh: case fieldVolumeLow: return fieldInstrumentHigh;
        case fieldPanHigh: case fieldPanLow: return fieldVolumeHigh;
        case fieldDelayHigh: case fieldDelayLow: return fieldPanHigh;
        default: return -1;
    }
}

// Writes a note and may widen the pattern to do so, after which an existing column layout no
// longer matches. Returns false, with nothing changed, for a bad row or column.
bool writeNote (Pattern& pattern, int row, int column, int note, int instrument)
{
    if (row < 0 || row >= pattern.rowCount() || column < 0)
        return false;
    if (column >= pattern.noteColumns)
    {
        // Growth stops at 16 note columns. Writing to column 5 of a pattern with 2 columns makes
        // it 6 wide, with the columns between them added too.
        if (column >= 16)
            return false;
        pattern.reshape (pattern.beats, pattern.stepsPerBeat, column + 1, pattern.effectColumns);
    }
    // Taken after the reshape, because a reference from before it could point at storage that has
    // been replaced.
    auto& cell = pattern.rows[(size_t) row].notes[(size_t) column];
    cell.note = (int16_t) std::clamp (note, 0, 127);
    cell.instrument = (int16_t) instrument;
    // A volume that was already entered is kept; only an unset one gets the default of 110.
    if (cell.volume < 0)
        cell.volume = 110;
    return true;
}

// Replaces one hex digit of a value and returns the value as stored, or -1 if any argument is out
// of range.
int enterHexDigit (Pattern& pattern, int row, int noteColumn, int field, int digit, int instrumentCount)
{
    if (row < 0 || row >= pattern.rowCount() || noteColumn < 0 || noteColumn >= pattern.noteColumns
        || field < fieldInstrumentHigh || field > fieldDelayLow || digit < 0 || digit > 15)
        return -1;

    auto& cell = pattern.rows[(size_t) row].notes[(size_t) noteColumn];
    // Relies on the fields being numbered in pairs after the note field: odd numbers are high
    // digits, even ones low digits, and (field - 1) / 2 picks the value.
    const bool high = (field % 2) == 1;
    int old = 0;
    switch ((field - 1) / 2)
    {
        case 0: old = cell.instrument; break;
        case 1: old = cell.volume; break;
        case 2: old = cell.pan; break;
        default: old = cell.delay; break;
    }
    // An unset value is -1, whose bits are all ones; without this step the digit not typed would
    // come out as F.
    old = std::max (0, old);
    // With an old value of 64 hex, typing 7 as the high digit gives 74, and typing 5 as the low
    // digit gives 65.
    auto value = high ? (digit << 4) | (old & 0x0f) : (old & 0xf0) | digit;

    // The limit applies to the combined value, so a high digit of 9 typed over volume 64 hex makes
    // 94 hex, or 148, and is stored as 127. With no instruments at all the instrument becomes 0.
    switch ((field - 1) / 2)
    {
        case 0: cell.instrument = (int16_t) (value = std::clamp (value, 0, std::max (0, instrumentCount - 1))); break;
        case 1: cell.volume = (int16_t) (value = std::clamp (value, 0, 127)); break;
        case 2: cell.pan = (int16_t) (value = std::clamp (value, 0, 127)); break;
        default: cell.delay = (uint8_t) (value = std::clamp (value, 0, 255)); break;
    }
    return value;
}

// Clearing the note field empties the whole cell, while any other field resets just its own value.
// Either digit of a value clears both.
void clearField (Pattern& pattern, int row, const ColumnInfo& column, int field)
{
    if (row < 0 || row >= pattern.rowCount())
        return;
    auto& r = pattern.rows[(size_t) row];
    if (! column.isNote)
    {
        // An effect cell is reset as a whole, whichever field was asked for.
        if (juce::isPositiveAndBelow (column.index, (int) r.fx.size()))
            r.fx[(size_t) column.index] = {};
        return;
    }
    if (! juce::isPositiveAndBelow (column.index, (int) r.notes.size()))
        return;
    auto& cell = r.notes[(size_t) column.index];
    switch (field)
    {
        case fieldNote: cell = NoteCell {}; break;
        case fieldInstrumentHigh: case fieldInstrumentLow: cell.instrument = -1; break;
        case fieldVolumeHigh: case fieldVolumeLow: cell.volume = -1; break;
        case fieldPanHigh: case fieldPanLow: cell.pan = -1; break;
        default: cell.delay = 0; break;
    }
}

bool acceptsFxCommand (bool isSend, juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9')
        return true;
    // Sends take a hex digit as their target and effects any letter. Lower-case letters are
    // refused in both, so the caller has to capitalise.
    return isSend ? (c >= 'A' && c <= 'F') : (c >= 'A' && c <= 'Z');
}

namespace
{
    juce::String hex2 (int v)
    {
        return juce::String::toHexString (v & 0xff).paddedLeft ('0', 2).toUpperCase();
    }

    juce::Font mono (float size, bool bold)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), size, bold ? juce::Font::bold : juce::Font::plain);
    }

    // A grid shows the same few hundred short texts in a handful of colours
    // over and over; laying each out anew costs most of a row image's time,
    // so each is drawn once into a small image and stamped from then on.
    class TextStamps
    {
    public:
        void draw (juce::Graphics& g, const juce::String& text, juce::Colour colour, bool bold, int x, int y, int w,
                   int h, juce::Justification justification)
        {
            // The key holds all that can change the stamp's pixels. The font size is left out
            // because it is fixed below; were it to vary, it would have to join the key.
            const Key key { text, colour.getARGB(), w, h, bold, justification.getFlags() };
            auto found = stamps.find (key);
            if (found == stamps.end())
            {
                // Bounds the memory used by dropping the whole cache at once. This makes `found`
                // invalid, which is harmless as emplace sets it again before it is used.
                if (stamps.size() > 4096)
                    stamps.clear();
                // Starts fully transparent, so stamping lays down the letters and leaves the row's
                // background visible around them.
                juce::Image stamp (juce::Image::ARGB, w, h, true);
                juce::Graphics sg (stamp);
                sg.setFont (mono (13.0f, bold));
                sg.setColour (colour);
                sg.drawText (text, 0, 0, w, h, justification, false);
                found = stamps.emplace (key, stamp).first;
            }
            // An image is drawn at the opacity of the colour last set, and the
            // grid's lines before a stamp are translucent.
            g.setOpacity (1.0f);
            g.drawImageAt (found->second, x, y);
        }

    private:
        using Key = std::tuple<juce::String, juce::uint32, int, int, bool, int>;
        std::map<Key, juce::Image> stamps;
    };

    TextStamps& textStamps()
    {
        static TextStamps stamps; // message thread only, as painting is
        return stamps;
    }
} // namespace

namespace
{
    juce::Colour rowBackground (const Skin& skin, int r, int lpb)
    {
        // lpb must be at least 1, or the remainder divides by zero; paintRow clamps it before
        // calling. Bars are tested ahead of beats because each bar row is a beat row as well.
        const bool bar = r % (4 * lpb) == 0;
        const bool beat = r % lpb == 0;
        return bar ? skin.trackerRowBar : beat ? skin.trackerRowBeat : (r % 2 == 0 ? skin.trackerBg : skin.trackerRowAlt);
    }

    // One row at y: its background and lines unless `veil` says what lies
    // over it, then its texts, each in a colour that reads on what is under it.
    void paintRow (juce::Graphics& g, const RowImageInput& in, int r, int y, const RowVeil* veil)
    {
        const auto& skin = *in.skin;
        const auto rowHeight = std::max (1, in.rowHeight);
        const auto width = std::max (1, in.width);
        const auto lpb = std::max (1, in.linesPerBeat);
        const auto muted = skin.textMuted;
        auto& stamps = textStamps();
        const auto left = juce::Justification::centredLeft;
        const bool bar = r % (4 * lpb) == 0;
        const bool beat = r % lpb == 0;
        // Kept even when nothing is filled, since the text colours are chosen against it.
        auto background = rowBackground (skin, r, lpb);
        if (veil == nullptr)
        {
            g.setColour (background);
            g.fillRect (0, y, width, rowHeight);
        }
        else
            background = background.overlaidWith (veil->band);
        // Works out what colour lies behind a text and draws nothing. Edges that only touch do not
        // count: a text from 100 to 122 is not under a box that starts at 122.
        const auto under = [&] (int x, int w) {
            return veil != nullptr && x < veil->boxRight && x + w > veil->boxLeft ? background.overlaidWith (veil->box) : background;
        };
        // Placeholders of empty cells are meant to recede and keep their colour.
        const auto text = [&] (const juce::String& t, juce::Colour colour, bool bold, int x, int w, juce::Justification j,
                               bool placeholder = false) {
            stamps.draw (g, t, placeholder ? colour : readableOn (under (x, w), colour), bold, x, y, w, rowHeight, j);
        };

        // Bold throughout: the monospaced face's thin strokes never reach
        // their colour at this size, and the colour still tells the rows apart.
        text (hex2 (r % 256), bar ? skin.accentPrimary : beat ? skin.textPrimary : skin.textMuted, true, 4, 36,
              juce::Justification::centredRight);

        int x = kGutterWidth;
        // Stops at the image's right edge, so a column that is partly visible there is still
        // drawn.
        for (int ci = std::max (0, in.firstVisible); ci < (int) in.layout.size() && x < width; ++ci)
        {
            const auto& col = in.layout[(size_t) ci];
            const auto w = columnWidth (col);
            const auto groupColour = skin.trackColour (col.colourIndex);
            if (veil == nullptr)
            {
                if (in.multiple)
                {
                    g.setColour (groupColour.withAlpha (0.06f));
                    g.fillRect (x, y, w, rowHeight);
                }
                g.setColour (in.multiple && col.firstOfGroup ? groupColour.withAlpha (0.9f) : skin.borderSubtle.withAlpha (0.6f));
                g.fillRect (x, y, 1, rowHeight);
            }

            const auto* pattern = juce::isPositiveAndBelow (col.group, (int) in.patterns.size())
                                      ? in.patterns[(size_t) col.group]
                                      : nullptr;
            const auto ownRows = std::max (1, col.rows);
            // Patterns shorter than the grid repeat down it. One of 16 rows in a grid of 64 gets a
            // line at rows 16, 32 and 48, where it starts again; row 0 gets none.
            if (veil == nullptr && in.multiple && r >= 1 && r % ownRows == 0)
            {
                g.setColour (groupColour.withAlpha (0.8f));
                g.fillRect (x, y, w, 1);
            }
            // x must still advance here, or the columns that follow would be drawn too far left.
            if (pattern == nullptr)
            {
                x += w;
                continue;
            }
            const auto& row = pattern->rowAt (r % ownRows);

            if (col.isNote)
            {
                // An index beyond the row's cells is painted as an empty cell instead of being
                // read.
                const auto cell = juce::isPositiveAndBelow (col.index, (int) row.notes.size())
                                      ? row.notes[(size_t) col.index]
                                      : NoteCell {};
                if (cell.isEmpty())
                {
                    text ("---  .. .. .. ..", muted.withAlpha (0.45f), false, x + 6, 138, left, true);
                }
                else
                {
                    text (noteToText (cell.note),
                          cell.note == NoteCell::kNoteOff ? skin.accentDanger
                          : cell.note == -1               ? muted.withAlpha (0.55f)
                                                          : skin.trackerNote,
                          cell.note != -1, x + 6, 30, left, cell.note == -1);

                    const auto value = [&] (int v, int at, juce::Colour colour, bool isDelay) {
                        // Delay is unset at 0, the other values when negative, so instrument 0
                        // shows as "00" and delay 0 as "..".
                        const bool none = isDelay ? v == 0 : v < 0;
                        text (none ? juce::String ("..") : hex2 (v), none ? muted.withAlpha (isDelay ? 0.35f : 0.45f) : colour,
                              ! none, x + at, 22, left, none);
                    };
                    value (cell.instrument, 42, skin.trackerInst, false);
                    value (cell.volume, 68, skin.trackerVol, false);
                    value (cell.pan, 94, skin.trackerPan, false);
                    value (cell.delay, 120, skin.trackerDelay, true);
                }
            }
            else
            {
                const auto cell = juce::isPositiveAndBelow (col.index, (int) row.fx.size()) ? row.fx[(size_t) col.index]
                                                                                            : FxCell {};
                if (cell.command == 0)
                    text ("...", muted.withAlpha (0.45f), false, x + 4, 46, juce::Justification::centred, true);
                else
                    text (fxCellToText (cell), col.isSend ? skin.accentSecondary : skin.trackerFx, true, x + 4, 46,
                          juce::Justification::centred);
            }
            x += w;
        }
    }
} // namespace

// Paints rows firstRow up to but not including endRow, so an edit can refresh a few rows of a kept
// image. When the image is created anew its pixels are not cleared, so such a call has to cover
// all rows.
void paintRowImage (juce::Image& image, const RowImageInput& in, int firstRow, int endRow)
{
    const auto& skin = *in.skin;
    const auto rowHeight = std::max (1, in.rowHeight);
    const auto rows = std::max (1, in.rows);
    const auto width = std::max (1, in.width);
    const auto height = std::max (rowHeight, rowHeight * rows);
    // Opaque rows make an image that is copied, not blended, onto the grid.
    const auto opaque = skin.trackerBg.isOpaque() && skin.trackerRowAlt.isOpaque() && skin.trackerRowBeat.isOpaque()
                        && skin.trackerRowBar.isOpaque();
    // Besides validity and size, this compares the format: an image with an alpha channel while
    // the skin is opaque, or without one while it is not, is replaced.
    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || image.hasAlphaChannel() == opaque)
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, width, height, false);

    juce::Graphics g (image);
    for (int r = std::max (0, firstRow); r < std::min (rows, endRow); ++r)
        paintRow (g, in, r, r * rowHeight, nullptr);
}

// Draws a row's texts again over a highlight that the caller has already painted. y is the
// caller's own position, which need not be row times row height as in the image.
void paintRowTexts (juce::Graphics& g, const RowImageInput& in, int row, int y, const RowVeil& veil)
{
    if (row >= 0 && row < std::max (1, in.rows))
        paintRow (g, in, row, y, &veil);
}

juce::String noPatternText()
{
    return "Select or double-click a clip in the Arrangement View to edit its tracker pattern.";
}

juce::String frozenBannerText()
{
    return "FROZEN: this pattern plays rendered audio and its notes are read-only. Right-click it > Unfreeze Pattern to edit.";
}
} // namespace velmora::ui::tracker
