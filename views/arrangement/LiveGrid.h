#pragma once

#include "engine/Sequencer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <utility>
#include <vector>

namespace velmora
{
struct Pattern;
struct Project;
}

namespace velmora::ui
{
// The live grid's layout, hit tests, cell states and texts: plain functions
// the view draws and handles clicks with, and tests call without a window.
namespace livegrid
{
inline constexpr int kToolbarHeight = 28;
inline constexpr int kHeaderTop = 28;
inline constexpr int kGridTop = 70;
inline constexpr int kColumnPitch = 152;
inline constexpr int kCellWidth = 148;
inline constexpr int kRowPitch = 44;
inline constexpr int kCellHeight = 40;
inline constexpr int kSceneWidth = 136;
inline constexpr int kStopHeight = 22;
inline constexpr int kDragThreshold = 8;
inline constexpr int kBlinkTicks = 6; // 240 ms at the timer's 25 Hz

// Where things are for a grid of `tracks` columns and `scenes` rows at the
// scroll offsets, in view coordinates.
struct Geometry
{
    int scrollX = 0, scrollY = 0;
    int tracks = 0, scenes = 0;

    int columnLeft (int column) const noexcept { return column * kColumnPitch - scrollX + 6; }
    int rowTop (int row) const noexcept { return row * kRowPitch - scrollY + kGridTop; }
    // The column or row under a point, -1 when out of range.
    int columnAt (int x) const noexcept;
    int rowAt (int y) const noexcept;
    int sceneColumnX() const noexcept { return tracks * kColumnPitch - scrollX + 10; }
    int stopRowY() const noexcept { return scenes * kRowPitch - scrollY + 72; }

    juce::Rectangle<int> cellBounds (int row, int column) const noexcept;
    juce::Rectangle<int> headerBounds (int column) const noexcept { return { columnLeft (column), 30, kCellWidth, 38 }; }
    juce::Rectangle<int> muteBox (int column) const noexcept { return { columnLeft (column) + 107, 35, 18, 15 }; }
    juce::Rectangle<int> soloBox (int column) const noexcept { return { columnLeft (column) + 127, 35, 18, 15 }; }
    juce::Rectangle<int> sceneHeaderBounds() const noexcept { return { sceneColumnX(), 30, kSceneWidth, 38 }; }
    juce::Rectangle<int> sceneButtonBounds (int row) const noexcept { return { sceneColumnX(), rowTop (row), kSceneWidth, kCellHeight }; }
    juce::Rectangle<int> stopButtonBounds (int column) const noexcept { return { columnLeft (column), stopRowY(), kCellWidth, kStopHeight }; }
    juce::Rectangle<int> loopBox() const noexcept { return { 96, 4, 154, 20 }; }
};

// What a press lands on, in the order the press handler asks.
struct Hit
{
    enum Kind
    {
        none,
        mute,
        solo,
        header,      // the rest of a column header
        sceneButton, // row
        stopButton,  // column
        cellLaunch,  // the launch button at a cell's left
        cellBody
    };
    Kind kind = none;
    int row = -1, column = -1;
};
Hit hitTest (const Geometry& geometry, juce::Point<int> p) noexcept;
// The cell under a point (cellLaunch or cellBody), else none.
Hit cellAt (const Geometry& geometry, juce::Point<int> p) noexcept;
bool onHeaderBand (int y) noexcept;
// The target for an instrument dropped as a new column.
bool onNewColumnTarget (const Geometry& geometry, juce::Point<int> p) noexcept;

// The launch record of a column: tracks beyond the engine's last share it.
const LiveSlotState& slotOf (const LiveLaunchState& state, int column) noexcept;

struct CellState
{
    bool playing = false, cued = false, stopQueued = false;
    bool any() const noexcept { return playing || cued || stopQueued; }
};
// `pattern` is the cell's pattern when the cell is filled, else -1;
// `livePlaying`: the transport plays in live mode.
CellState cellState (const LiveLaunchState& state, bool livePlaying, int row, int column, int pattern) noexcept;
// "stopQueued", "playing", "cued" or "idle": the first that holds.
juce::String cellStateName (const CellState& state);

// A click on a filled cell's launch button stops a clip that plays and has
// no stop queued; it launches (or cues) in every other state.
bool launchClickStops (const CellState& state) noexcept;

// The pattern of a filled cell, else -1 (also for a value naming no pattern).
int filledPattern (const Project& project, int row, int column);

// The row's loop length: the least common multiple of its filled cells'
// beats, built cell by cell; a step that would pass 64 keeps the larger of
// the two instead. 8 for a row without a filled cell.
int sceneLengthBeats (const Project& project, int row);

// "LOOP 8b  |  3/8".
juce::String loopText (const LiveLaunchState& state);
// "STOP NEXT LOOP", "CUED NEXT LOOP" or empty.
juce::String cellStatusText (const CellState& state);
// "STOP CUED" while the column's track has a stop queued, else "STOP TRACK".
juce::String stopButtonText (const LiveLaunchState& state, int column);
bool stopQueuedOnTrack (const LiveLaunchState& state, int column) noexcept;
// "CUED" for the queued scene, else its length and "b".
juce::String sceneLengthText (const Project& project, const LiveLaunchState& state, int row);

// The patterns the grid has selected or playing, as (pattern id, track) pairs
// sorted by track and then pattern; a pattern appears once.
std::vector<std::pair<int, int>> combinedSelection (const Project& project, const std::set<std::pair<int, int>>& selectedCells,
                                                    const LiveLaunchState& state, bool livePlaying);

// The cell menu's items: launch, open, clone, clear for a filled cell; create for an empty one.
enum MenuItem
{
    launchItem = 1,
    openItem,
    cloneItem,
    clearItem,
    createItem
};
juce::PopupMenu cellMenu (bool filled);

// A cell's step strip `width` pixels wide: one mark (at least 2 pixels) for
// every step that starts a note, note-offs not counting, as x ranges from the
// strip's left with touching marks joined.
std::vector<juce::Range<int>> noteStepMarks (const Pattern& pattern, int width);

// The name a pattern made in a cell gets: "<track> S<row + 1>".
juce::String newCellPatternName (const juce::String& trackName, int row);
} // namespace livegrid
} // namespace velmora::ui
