/*
 * Turns points into grid parts and launch state into what the grid shows, without holding any
 * state of its own. Geometry maps between pixels and rows or columns, and the hit tests build on
 * it in a fixed order: header band, scene buttons, stop row, cells. The state functions compare a
 * cell's pattern with the launch record of its column, and the text functions word the result.
 * Cells are read through filledPattern, which turns empty, out-of-range and dangling entries into
 * -1, so callers have one test for an empty cell.
 */
#include "views/arrangement/LiveGrid.h"

#include "document/Project.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora::ui::livegrid
{
int Geometry::columnAt (int x) const noexcept
{
    // Division toward zero, so the few pixels left of the first column
    // still count as it.
    const auto column = (x + scrollX - 6) / kColumnPitch;
    return column >= 0 && column < tracks ? column : -1;
}

int Geometry::rowAt (int y) const noexcept
{
    // The header covers this area whatever the scroll offset. Without the test, y 60 unscrolled
    // would give -10 / 44, which rounds to 0 and so to the first row.
    if (y < kGridTop)
        return -1;
    const auto row = (y + scrollY - kGridTop) / kRowPitch;
    return row >= 0 && row < scenes ? row : -1;
}

juce::Rectangle<int> Geometry::cellBounds (int row, int column) const noexcept
{
    return { columnLeft (column), rowTop (row), kCellWidth, kCellHeight };
}

bool onHeaderBand (int y) noexcept
{
    return y >= kHeaderTop && y <= kGridTop - 1;
}

Hit cellAt (const Geometry& geometry, juce::Point<int> p) noexcept
{
    const auto column = geometry.columnAt (p.x);
    const auto row = geometry.rowAt (p.y);
    // The pitch is 152 by 44 but a cell is 148 by 40, so columnAt and rowAt also answer for the
    // 4-pixel gaps; the bounds test turns those away.
    if (column < 0 || row < 0 || ! geometry.cellBounds (row, column).contains (p))
        return {};
    // The cell starts 6 pixels into its column, so the launch zone is 27 pixels wide, from 6 to
    // 32. That is more than the 18-pixel button drawn in it and ends where the cell's texts begin.
    const auto launch = p.x <= column * kColumnPitch - geometry.scrollX + 32;
    return { launch ? Hit::cellLaunch : Hit::cellBody, row, column };
}

Hit hitTest (const Geometry& geometry, juce::Point<int> p) noexcept
{
    const auto column = geometry.columnAt (p.x);
    if (onHeaderBand (p.y))
    {
        if (column < 0)
            return {};
        // x0 is the start of the column's pitch, 6 pixels left of the header box. The ranges below
        // are muteBox and soloBox with that added, 107 + 6 = 113 and 127 + 6 = 133, and must move
        // with them.
        const auto x0 = column * kColumnPitch - geometry.scrollX;
        if (p.y >= 35 && p.y <= 49)
        {
            if (p.x >= x0 + 113 && p.x < x0 + 131)
                return { Hit::mute, -1, column };
            if (p.x >= x0 + 133 && p.x < x0 + 151)
                return { Hit::solo, -1, column };
        }
        return { Hit::header, -1, column };
    }

    if (const auto row = geometry.rowAt (p.y); row >= 0 && geometry.sceneButtonBounds (row).contains (p))
        return { Hit::sceneButton, row, -1 };

    // The grid is drawn from y 70 down, so a stop row scrolled above it is
    // hidden and takes no presses.
    const auto stopTop = geometry.stopRowY();
    // Presses count for 27 pixels from the top of the 22-pixel button, and across the gap between
    // columns, since just the column is tested.
    if (column >= 0 && p.y >= kGridTop && p.y >= stopTop && p.y <= stopTop + 26)
        return { Hit::stopButton, -1, column };

    return cellAt (geometry, p);
}

bool onNewColumnTarget (const Geometry& geometry, juce::Point<int> p) noexcept
{
    const auto x0 = geometry.sceneColumnX();
    return p.x >= x0 && p.x < x0 + kSceneWidth && p.y >= 30 && p.y < 68;
}

const LiveSlotState& slotOf (const LiveLaunchState& state, int column) noexcept
{
    return state.slots[(size_t) juce::jlimit (0, (int) state.slots.size() - 1, column)];
}

CellState cellState (const LiveLaunchState& state, bool livePlaying, int row, int column, int pattern) noexcept
{
    const auto& ts = slotOf (state, column);
    const auto filled = pattern >= 0;
    CellState s;
    // A playing scene below 0 ties the clip to no row, so each cell of the column that holds the
    // pattern shows as playing.
    s.playing = livePlaying && filled && ts.playingPatternId == pattern
                && (ts.playingScene == row || ts.playingScene < 0);
    s.cued = ts.pending && filled && ts.queuedPatternId == pattern && ts.queuedScene == row;
    // Unlike the other two flags, this one does not ask whether the cell is filled: it marks the
    // row the column is playing from.
    s.stopQueued = ts.pending && ts.queuedPatternId < 0 && ts.playingScene == row;
    return s;
}

juce::String cellStateName (const CellState& state)
{
    if (state.stopQueued)
        return "stopQueued";
    if (state.playing)
        return "playing";
    if (state.cued)
        return "cued";
    return "idle";
}

bool launchClickStops (const CellState& state) noexcept
{
    return state.playing && ! state.stopQueued;
}

int filledPattern (const Project& project, int row, int column)
{
    if (row < 0 || column < 0 || row >= (int) project.liveSceneSlots.size())
        return -1;
    const auto& cells = project.liveSceneSlots[(size_t) row];
    if (column >= (int) cells.size())
        return -1;
    const auto id = cells[(size_t) column];
    // A slot can still name a pattern the song no longer has; it then counts as empty.
    return id >= 0 && project.findPattern (id) != nullptr ? id : -1;
}

int sceneLengthBeats (const Project& project, int row)
{
    int64_t length = 0;
    for (int column = 0; column < (int) project.tracks.size(); ++column)
    {
        const auto id = filledPattern (project, row, column);
        if (id < 0)
            continue;
        const int64_t beats = project.findPattern (id)->beats;
        if (beats <= 0)
            continue;
        if (length == 0)
        {
            length = beats;
            continue;
        }
        // Dividing before multiplying keeps the product small. Cells of 8 and 6 beats give 6 * (8
        // / 2) = 24; a further cell of 7 would give 168, past 64, so 24 stays. A lone cell is
        // taken as it is, even above 64.
        const auto lcm = beats * (length / std::gcd (length, beats));
        length = lcm <= 64 ? lcm : std::max (length, beats);
    }
    return length > 0 ? (int) length : 8;
}

juce::String loopText (const LiveLaunchState& state)
{
    const auto length = juce::String (juce::roundToInt (state.sceneLengthBeats));
    // Beats are shown counting from 1: position 2.4 in a loop of 8 reads "3/8".
    return "LOOP " + length + "b  |  " + juce::String ((int) std::floor (state.scenePositionBeats) + 1) + "/" + length;
}

juce::String cellStatusText (const CellState& state)
{
    if (state.stopQueued)
        return "STOP NEXT LOOP";
    if (state.cued)
        return "CUED NEXT LOOP";
    return {};
}

bool stopQueuedOnTrack (const LiveLaunchState& state, int column) noexcept
{
    const auto& ts = slotOf (state, column);
    return ts.pending && ts.queuedPatternId < 0;
}

juce::String stopButtonText (const LiveLaunchState& state, int column)
{
    return stopQueuedOnTrack (state, column) ? "STOP CUED" : "STOP TRACK";
}

juce::String sceneLengthText (const Project& project, const LiveLaunchState& state, int row)
{
    if (row == state.queuedScene)
        return "CUED";
    return juce::String (sceneLengthBeats (project, row)) + "b";
}

std::vector<std::pair<int, int>> combinedSelection (const Project& project, const std::set<std::pair<int, int>>& selectedCells,
                                                    const LiveLaunchState& state, bool livePlaying)
{
    std::vector<std::pair<int, int>> list;
    // The first entry for a pattern wins. Selected cells are added before playing slots, so a
    // pattern that is both keeps the track of its selected cell.
    const auto add = [&list] (int pattern, int track) {
        if (std::none_of (list.begin(), list.end(), [pattern] (const auto& e) { return e.first == pattern; }))
            list.emplace_back (pattern, track);
    };
    for (const auto& [row, column] : selectedCells)
        if (const auto pattern = filledPattern (project, row, column); pattern >= 0)
            add (pattern, column);
    if (livePlaying)
    {
        // Stops at the engine's last slot instead of going through slotOf, which would count that
        // slot again for each track beyond it.
        const auto tracks = std::min ((int) project.tracks.size(), (int) state.slots.size());
        for (int t = 0; t < tracks; ++t)
        {
            const auto pattern = state.slots[(size_t) t].playingPatternId;
            if (pattern >= 0 && project.findPattern (pattern) != nullptr)
                add (pattern, t);
        }
    }
    // The fixed order lets a caller compare two results directly to see whether anything changed.
    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return list;
}

juce::PopupMenu cellMenu (bool filled)
{
    juce::PopupMenu menu;
    if (! filled)
    {
        menu.addItem (createItem, "Create New 8x8 Pattern Here");
        return menu;
    }
    menu.addItem (launchItem, "Launch / Cue Pattern");
    menu.addItem (openItem, "Open in Tracker Window");
    menu.addItem (cloneItem, "Clone Pattern (New Palette Pattern)");
    menu.addSeparator();
    menu.addItem (clearItem, "Clear Cell");
    return menu;
}

std::vector<juce::Range<int>> noteStepMarks (const Pattern& pattern, int width)
{
    std::vector<juce::Range<int>> marks;
    const auto steps = std::max (1, pattern.beats * pattern.stepsPerBeat);
    // With 115 pixels and 32 steps a mark is round (3.59) = 4 pixels wide. Steps 0 and 1 start at
    // 0 and 3, so their marks 0-4 and 3-7 join into 0-7.
    const auto markWidth = std::max (2, juce::roundToInt ((double) width / steps));
    const auto rows = std::min (steps, pattern.rowCount());
    for (int s = 0; s < rows; ++s)
    {
        const auto& notes = pattern.rows[(size_t) s].notes;
        if (std::none_of (notes.begin(), notes.end(), [] (const NoteCell& n) { return n.note >= 0; }))
            continue;
        // The product is formed in 64 bits, and each start is worked out from the full width, so
        // rounding does not add up along the strip.
        const auto start = (int) ((int64_t) width * s / steps);
        const juce::Range<int> mark (start, std::min (width, start + markWidth));
        if (! marks.empty() && marks.back().getEnd() >= mark.getStart())
            marks.back() = marks.back().getUnionWith (mark);
        else
            marks.push_back (mark);
    }
    return marks;
}

juce::String newCellPatternName (const juce::String& trackName, int row)
{
    return trackName + " S" + juce::String (row + 1);
}
} // namespace livegrid
