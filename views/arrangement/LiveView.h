#pragma once

#include "ui/StudioIconButton.h"
#include "views/arrangement/DragDescriptions.h"
#include "views/arrangement/LiveGrid.h"
#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
struct Project;
struct Skin;
}

namespace velmora::ui
{
// The clip launcher of the live panel: one column per track, one row per
// live scene, each cell launching or cueing a pattern on its track, a scene
// button at the end of each row and a stop button under each column. Cell
// states are never kept here: every paint and timer step reads them from the
// engine's launch state.
class LiveView : public juce::Component,
                 public juce::DragAndDropTarget,
                 public juce::Timer
{
public:
    LiveView (AudioEngine& engine, SkinManager& skins);
    ~LiveView() override;

    // --- owner callbacks (each may be empty) --------------------------------
    std::function<void (int patternId, int trackIndex)> onOpenPatternInTracker;
    // One filled cell became the selection.
    std::function<void (int patternId, int trackIndex)> onCellSelected;
    // The combined selection has two or more entries (parallel vectors).
    std::function<void (const std::vector<int>& patternIds, const std::vector<int>& trackIndices)> onSelectionChanged;
    std::function<void (int trackIndex)> onTrackSelected;
    std::function<void()> onTracksChanged;
    std::function<void()> onPatternsChanged;

    // Shows a warning; by default an asynchronous alert. Tools and tests take
    // the texts instead.
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;
    // Shows a menu and hands the chosen id (0: dismissed) to the handler; by
    // default asynchronously at the target area. Tools and tests choose instead.
    std::function<void (juce::PopupMenu menu, juce::Rectangle<int> screenTarget, std::function<void (int)> handler)>
        openMenu;

    // Also the engine's selected track (never below 0).
    void setSelectedTrack (int trackIndex);
    int getSelectedTrack() const noexcept { return selectedColumn; }
    void clearCellSelection();
    const std::set<std::pair<int, int>>& getSelectedCells() const noexcept { return selectedCells; }

    int getScrollX() const noexcept { return scrollX; }
    int getScrollY() const noexcept { return scrollY; }
    int getBlinkTicks() const noexcept { return blinkTicks; }
    bool isDragStarted() const noexcept { return dragStarted; }
    // The layout for the song as it is now.
    livegrid::Geometry geometry() const;

    StudioIconButton& getAddTrackButton() noexcept { return addTrackButton; }
    StudioIconButton& getAddSceneButton() noexcept { return addSceneButton; }
    StudioIconButton& getStopAllButton() noexcept { return stopAllButton; }
    juce::Label& getHintLabel() noexcept { return hint; }

    // --- edits (the buttons, drops and menu call these) ---------------------
    void addNewTrack();
    void addNewScene();
    void handleInstrumentDrop (const InstrumentDragPayload& payload, int column, int row);
    void handleInstrumentDropNewColumn (const InstrumentDragPayload& payload);
    void handleBlockDrop (const BlockDragPayload& payload, int row, int column, bool clone);
    void handleCellMenu (int row, int column, int pattern, int result);
    void updateCombinedSelection();

    // --- JUCE ---------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void timerCallback() override;
    // Runs one timer step even while not showing, for tests and tools.
    void runTimerStep (bool requireShowing);
    // How the timer runs: off screen, at its own rate, or resting.
    const PollingPace& getPollingPace() const noexcept { return pace; }
    void lookAndFeelChanged() override;

    // Painting draws the grid once into an image and, over it, only what
    // blinks or runs (playing and cued cells, cued scene and stop buttons, the
    // loop box and the meters) until the song, the launch state, the view
    // state or the skin changes. Off, every paint draws the whole frame, which
    // must look the same.
    void setLayerImageEnabled (bool enabled);
    int getLayerImageBuildCount() const noexcept { return layerBuilds; }
    // Each area the timer asks to repaint, before it asks; tests count them.
    std::function<void (juce::Rectangle<int>)> onTimerRepaint;

    // How a cell's shapes look in one state.
    struct CellLook
    {
        juce::Colour fill, launch, icon, outline;
        float outlineWidth = 1.0f;
        bool square = false; // the stop icon instead of the play triangle
        bool filled = false; // with a launch button
    };

private:
    bool livePlaying() const;
    void drawCellShapes (juce::Graphics&, juce::Rectangle<float> bounds, const CellLook& look);
    void selectColumn (int column);
    void showCellContextMenu (int row, int column, juce::Point<int> screenPosition);
    // Adds the dropped instrument; false (after the warning) when it failed.
    bool addDroppedInstrument (const InstrumentDragPayload& payload);
    // A new track at the end, named `name`, selected and reported; nothing when the song is full.
    void appendTrackAndSelect (const juce::String& name);
    void startCellDrag (const juce::MouseEvent&);
    // Puts a new pattern (tracker defaults, the track's colour) in the cell,
    // making at least `minScenes` rows; an empty name means "<track> S<row>".
    // Only an empty cell gets one unless `replace`. The cell's pattern after, or -1.
    int createCellPattern (int row, int column, int minScenes, const juce::String& name, bool replace);

    // What a frame draws: all of it, only what the layer image holds, or
    // only what moves over it.
    enum class Layers
    {
        all,
        still,
        moving
    };
    void paintFrame (juce::Graphics&, const Skin&, const Project&, const LiveLaunchState&, bool live, Layers);
    void paintToolbar (juce::Graphics&, const Skin&, const LiveLaunchState&, bool live, Layers);
    void paintHeaders (juce::Graphics&, const Skin&, const Project&, Layers);
    void paintGrid (juce::Graphics&, const Skin&, const Project&, const LiveLaunchState&, bool live, Layers);
    // Whether an item blinks or runs, so that it is drawn over the image.
    bool cellMoves (const Project&, const LiveLaunchState&, bool live, int row, int column) const;
    void noteMovingItems (const Project&, const LiveLaunchState&, bool live);
    float meterWidth (int column) const;
    // What the image depends on beyond the view state: the song and every
    // launch record that decides how a cell looks, blinking and progress aside.
    uint64_t launchSignature (const LiveLaunchState&, bool live) const;
    void timerRepaint (juce::Rectangle<int> area);
    void paintCell (juce::Graphics&, const Skin&, const livegrid::Geometry&, const Project&, const LiveLaunchState&,
                    bool live, int row, int column);
    void paintSceneButton (juce::Graphics&, const Skin&, const livegrid::Geometry&, const Project&, const LiveLaunchState&,
                           bool live, int row);
    void paintStopButton (juce::Graphics&, const Skin&, const livegrid::Geometry&, const LiveLaunchState&, bool live,
                          int column);
    const juce::Font& font (float height, bool bold);
    bool blinkOn() const noexcept { return (blinkTicks / livegrid::kBlinkTicks) % 2 == 0; }

    AudioEngine& engine;
    SkinManager& skins;

    StudioIconButton addTrackButton, addSceneButton, stopAllButton;
    juce::Label hint;

    std::set<std::pair<int, int>> selectedCells; // (row, column)
    std::vector<std::pair<int, int>> lastCombinedSelection; // (pattern id, track)
    int selectedColumn = 0;
    int scrollX = 0, scrollY = 0;

    bool dragStarted = false;
    std::pair<int, int> pressedCell { -1, -1 };
    int pressedPattern = -1;
    juce::Point<int> pressPosition;

    bool dropHover = false;
    bool instrumentDrag = false;
    bool newColumnHover = false;
    int hoverHeaderColumn = -1;
    std::pair<int, int> hoverCell { -1, -1 };

    int blinkTicks = 0;
    // The step strips of the patterns drawn since the song last changed.
    std::unordered_map<int, std::vector<juce::Range<int>>> stripMarks;
    uint64_t stripMarksGeneration = 0;
    std::map<std::pair<int, bool>, juce::Font> fonts; // by tenths of a point and weight
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int, bool, bool>, juce::Image> cellImages;

    struct LayerKey
    {
        uint64_t launch = 0, skin = 0;
        int width = 0, height = 0, scrollX = 0, scrollY = 0, selectedColumn = 0;
        std::set<std::pair<int, int>> selectedCells;
        bool operator== (const LayerKey&) const = default;
    };
    juce::Image layerImage;
    LayerKey layerImageKey;
    bool layerImageEnabled = true;
    int layerBuilds = 0;
    // What the last paint drew, for the timer: the launch signature, the
    // moving items' areas, the blink phase, the loop text and the meters.
    uint64_t paintedLaunch = 0;
    std::vector<juce::Rectangle<int>> paintedMoving;
    bool paintedBlink = true, paintedRunning = false;
    juce::String paintedLoopText;
    std::vector<float> paintedMeters;
    int timerRepaints = 0;

    void timerStep (bool requireShowing);
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { *this, *this, 1000 / 25 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveView)
};
} // namespace velmora::ui
