/*
 * Shows the live grid, and turns presses, menus and drops into launches and song edits. Input
 * handlers take a Geometry, ask the livegrid functions what was hit, change the song inside the
 * engine's mutate calls and then tell the other panels through the on... callbacks. Painting
 * splits the frame into a still layer kept in an image and a moving layer drawn over it, and
 * records what it drew in the painted... members. The timer compares the current state with those
 * records and repaints just the areas that differ, so paint and timer must agree on what moves. A
 * drop hover bypasses the split and draws the whole frame.
 */
#include "views/arrangement/LiveView.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"
#include "views/ViewRefresh.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace livegrid;

namespace
{
const char* const kHintText = "Drag from Palette or between cells  |  Hold SHIFT on drop to clone  |  Triggers cue at loop end";

int sceneCountOf (const Project& p)
{
    // The number of scene names is what this view takes as the number of rows.
    return (int) p.liveSceneNames.size();
}

// A default track appended at the end; false when no id is left.
bool appendTrack (Project& p, const juce::String& name)
{
    // Tested before anything is touched, so a refusal leaves the project as it was.
    if (p.idsLeft() < 1)
        return false;
    const auto index = (int) p.tracks.size();
    Track track;
    track.id = p.takeNextId();
    track.name = name.isNotEmpty() ? name : "Track " + juce::String (index + 1);
    // The position picks the colour, and an empty name becomes "Track 5" for the fifth track.
    track.colorIndex = index;
    p.tracks.push_back (std::move (track));
    return true;
}

// The shapes under a cell's texts: its fill, the launch button with its
// icon and the outline, drawn at the cell's size with its top-left corner
// at `bounds`' position.
void paintCellShapes (juce::Graphics& g, juce::Rectangle<float> bounds, const LiveView::CellLook& look)
{
    g.setColour (look.fill);
    g.fillRoundedRectangle (bounds, 5.0f);
    if (look.filled)
    {
        // Inside a 148 by 40 cell the button spans x 3 to 21 and y 3 to 37, which leaves the
        // texts, starting at x 27, clear of it.
        const juce::Rectangle<float> launch (bounds.getX() + 3.0f, bounds.getY() + 3.0f, 18.0f, 34.0f);
        g.setColour (look.launch);
        g.fillRoundedRectangle (launch, 3.0f);
        g.setColour (look.icon);
        const auto centre = launch.getCentre();
        if (look.square)
            g.fillRect (juce::Rectangle<float> (8.0f, 8.0f).withCentre (centre));
        else
        {
            juce::Path triangle;
            // The triangle reaches 3.5 pixels left and 4.5 right of the centre, as a play symbol
            // centred by its box looks too far left.
            triangle.addTriangle (centre.x - 3.5f, centre.y - 4.5f, centre.x - 3.5f, centre.y + 4.5f, centre.x + 4.5f, centre.y);
            g.fillPath (triangle);
        }
    }
    g.setColour (look.outline);
    // A stroke is centred on its path; pulling the path in by half a pixel keeps a 1-pixel outline
    // inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, look.outlineWidth);
}
} // namespace

LiveView::LiveView (AudioEngine& e, SkinManager& s)
    : engine (e),
      skins (s),
      addTrackButton ("AddTrack", s, StudioIconButton::addTrack),
      addSceneButton ("AddScene", s, StudioIconButton::addScene),
      stopAllButton ("StopAll", s, StudioIconButton::stop)
{
    // Warnings and menus go through two assignable callables. Both defaults are asynchronous, so
    // the calling method returns before the user has answered.
    showWarning = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    };
    openMenu = [] (juce::PopupMenu menu, juce::Rectangle<int> target, std::function<void (int)> handler) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), std::move (handler));
    };

    addTrackButton.setTooltip ("Add New Track Column");
    addSceneButton.setTooltip ("Add New Scene Row");
    stopAllButton.setTooltip ("Stop All Playing Live Session Clips");
    addTrackButton.onClick = [this] { addNewTrack(); };
    addSceneButton.onClick = [this] { addNewScene(); };
    stopAllButton.onClick = [this] {
        engine.stop();
        repaint();
    };

    hint.setText (kHintText, juce::dontSendNotification);
    hint.setFont (juce::Font (11.0f));
    // The hint covers the right part of the toolbar; letting clicks through leaves them to the
    // view.
    hint.setInterceptsMouseClicks (false, false);

    for (auto* child : std::initializer_list<juce::Component*> { &addTrackButton, &addSceneButton, &stopAllButton, &hint })
        addAndMakeVisible (child);

    // Sets the opaque flag for the current skin, which would otherwise wait for the next
    // look-and-feel change.
    lookAndFeelChanged();
    // The pace starts the timer at 25 Hz once the view is on screen.
}

LiveView::~LiveView()
{
    // Stopped before the members go, so no timer callback can reach a half-destroyed view.
    stopTimer();
}

// Both counts come from a single read of the project and so belong to the same song state.
// Handlers take one Geometry per event and reuse it for their tests.
livegrid::Geometry LiveView::geometry() const
{
    Geometry g { scrollX, scrollY, 0, 0 };
    engine.readProject ([&g] (const Project& p) {
        g.tracks = (int) p.tracks.size();
        g.scenes = sceneCountOf (p);
    });
    return g;
}

bool LiveView::livePlaying() const
{
    return engine.isPlaying() && engine.getPlayMode() == 1;
}

// Takes a selection made elsewhere and so does not call onTrackSelected; selectColumn is the
// variant for presses in this view, which does. An index of -1 highlights no header here, while
// the engine is given track 0.
void LiveView::setSelectedTrack (int trackIndex)
{
    selectedColumn = trackIndex;
    engine.setSelectedTrack (juce::jmax (0, trackIndex));
    repaint();
}

void LiveView::clearCellSelection()
{
    selectedCells.clear();
    repaint();
}

void LiveView::selectColumn (int column)
{
    selectedColumn = column;
    engine.setSelectedTrack (juce::jmax (0, column));
    if (onTrackSelected)
        onTrackSelected (column);
}

// --- toolbar edits ---------------------------------------------------------------------------

void LiveView::addNewTrack()
{
    if (! engine.canAddTrack (0))
    {
        showWarning ("Live Grid", "The song already holds 32 tracks.");
        return;
    }
    appendTrackAndSelect ({});
}

void LiveView::appendTrackAndSelect (const juce::String& name)
{
    int index = -1;
    engine.mutateProjectChecked ([&] (Project& p) {
        // Asked again inside the edit, where the answer holds for the very song being changed.
        // When it is refused, index stays -1 and the code after the edit reports nothing.
        if (! p.canAddTrack (0) || ! appendTrack (p, name))
            return;
        index = (int) p.tracks.size() - 1;
        p.ensureLiveScenes (8);
    });
    if (index < 0)
        return;
    selectedColumn = index;
    if (onTrackSelected)
        onTrackSelected (index);
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

void LiveView::addNewScene()
{
    engine.mutateProjectChecked ([] (Project& p) {
        // The new scene is numbered from the count before the push: with 8 scenes the name is
        // "Scene 9", and ensureLiveScenes is then asked for the 9 rows the names now have.
        const auto n = sceneCountOf (p) + 1;
        p.liveSceneNames.push_back ("Scene " + juce::String (n));
        p.ensureLiveScenes (n);
    });
    repaint();
}

// --- pointer --------------------------------------------------------------------------------

void LiveView::mouseDown (const juce::MouseEvent& e)
{
    // JUCE asserts when a component that is not showing asks for the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();
    // Press data from an earlier gesture is dropped first. Just the plain press on a filled cell,
    // at the end of this method, sets it again, so other presses cannot start a drag.
    dragStarted = false;
    pressedCell = { -1, -1 };
    pressedPattern = -1;

    const auto geo = geometry();
    const auto p = e.getPosition();
    const auto hit = livegrid::hitTest (geo, p);

    switch (hit.kind)
    {
        case Hit::mute:
        case Hit::solo:
        {
            const auto column = hit.column;
            const auto solo = hit.kind == Hit::solo;
            engine.mutateProjectChecked ([column, solo] (Project& project) {
                // The column was found in an earlier read of the project, so it is checked again
                // against the song being edited.
                if (column < 0 || column >= (int) project.tracks.size())
                    return;
                auto& track = project.tracks[(size_t) column];
                if (solo)
                    track.solo = ! track.solo;
                else
                    track.muted = ! track.muted;
            });
            if (onTracksChanged)
                onTracksChanged();
            repaint();
            return;
        }
        case Hit::header:
            selectColumn (hit.column);
            repaint();
            return;
        case Hit::sceneButton:
            engine.launchScene (hit.row);
            repaint();
            return;
        case Hit::stopButton:
            engine.stopTrackClip (hit.column);
            repaint();
            return;
        case Hit::none:
            return;
        case Hit::cellLaunch:
        case Hit::cellBody:
            break;
    }

    const auto row = hit.row, column = hit.column;
    // A press on a cell selects its column whatever the press then does, the context menu
    // included.
    selectColumn (column);
    int pattern = -1;
    engine.readProject ([&] (const Project& project) { pattern = filledPattern (project, row, column); });

    // Tested before the modifiers below: on macOS a Ctrl-click counts as a menu click and so does
    // not reach the selection toggle.
    if (e.mods.isPopupMenu())
    {
        showCellContextMenu (row, column, e.getScreenPosition());
        return;
    }

    // An empty cell has no launch button, so a press anywhere in it goes to the engine as a launch
    // of that cell.
    if (pattern < 0)
        engine.launchClip (row, column);
    else if (hit.kind == Hit::cellLaunch)
    {
        const auto state = engine.liveLaunchState();
        // The decision uses the launch state at the press, not the state last painted. A playing
        // clip without a queued stop is stopped; a clip that is cued, idle or already stopping is
        // launched.
        if (launchClickStops (cellState (state, livePlaying(), row, column, pattern)))
            engine.stopTrackClip (column);
        else
            engine.launchClip (row, column);
    }
    else if (e.mods.isShiftDown() || e.mods.isCtrlDown())
    {
        const std::pair<int, int> cell { row, column };
        // erase returns how many entries it removed, so a selected cell is taken out and an
        // unselected one is put in.
        if (! selectedCells.erase (cell))
            selectedCells.insert (cell);
        updateCombinedSelection();
    }
    else
    {
        pressedCell = { row, column };
        pressedPattern = pattern;
        pressPosition = p;
        // A plain press replaces the selection at once, on the press and not on the release, so a
        // drag that follows starts from the one cell it carries.
        selectedCells = { { row, column } };
        if (onCellSelected)
            onCellSelected (pattern, column);
        // Clearing the last list makes the next comparison differ, so a combined selection of two
        // or more is reported again after onCellSelected. It also sets the previous size to 0,
        // which keeps updateCombinedSelection from calling onCellSelected a second time for a
        // single cell.
        lastCombinedSelection.clear();
        updateCombinedSelection();
    }
    repaint();
}

void LiveView::mouseDrag (const juce::MouseEvent& e)
{
    // dragStarted allows one drag for each press; later moves of the same gesture end here.
    if (pressedCell.first < 0 || pressedPattern < 0 || dragStarted)
        return;
    // The pointer must be more than 8 pixels from the press, so a slightly shaky click stays a
    // click.
    if (e.getPosition().getDistanceFrom (pressPosition) <= kDragThreshold)
        return;
    startCellDrag (e);
}

void LiveView::startCellDrag (const juce::MouseEvent&)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // Set after the container check: a view without a drag container leaves the flag down.
    dragStarted = true;
    BlockDragPayload payload;
    payload.kind = 1;
    payload.row = pressedCell.first;
    payload.column = pressedCell.second;
    payload.patternId = pressedPattern;

    const auto cell = geometry().cellBounds (pressedCell.first, pressedCell.second);
    // The picture is the cell as the view paints it, cut to its bounds and faded so the target
    // shows through.
    auto image = createComponentSnapshot (cell, true, 1.0f);
    image.multiplyAllAlphas (0.72f);
    // Places the picture so that it does not jump: a cell at (6, 70) pressed at (50, 90) gives
    // (-44, -20), and the picture starts exactly over the cell.
    const auto offset = cell.getPosition() - pressPosition;
    container->startDragging (payload.toDescription(), this, juce::ScaledImage (image), true, &offset);
}

void LiveView::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
    pressedCell = { -1, -1 };
    pressedPattern = -1;
}

// Gives a cell a new pattern, or with replace false keeps the one it holds. Returns the id then in
// the cell, or -1 when the track does not exist, the row is negative or no cell or id can be had.
// The pattern gets the track's colour and, without a name, one made from the track and row.
// Callers must send onPatternsChanged themselves.
int LiveView::createCellPattern (int row, int column, int minScenes, const juce::String& name, bool replace)
{
    int result = -1;
    engine.mutateProjectChecked ([&] (Project& p) {
        if (column < 0 || column >= (int) p.tracks.size() || row < 0)
            return;
        // Asks for at least the present number of scenes, so a small minScenes, such as the 0
        // passed by the double-click, cannot request fewer rows than there are.
        p.ensureLiveScenes (juce::jmax (minScenes, sceneCountOf (p)));
        auto* cell = p.liveCell (row, column);
        if (cell == nullptr)
            return;
        if (replace || filledPattern (p, row, column) < 0)
        {
            if (p.idsLeft() < 1)
                return;
            // Name and colour are read from the track before addPattern changes the project.
            const auto& track = p.tracks[(size_t) column];
            const auto patternName = name.isNotEmpty() ? name : newCellPatternName (track.name, row);
            const auto colour = track.colorIndex;
            auto* pattern = p.addPattern (patternName, -1, -1, -1, -1);
            pattern->colorIndex = colour;
            *cell = pattern->id;
        }
        // Read back from the project instead of from the new pattern, so the same line serves a
        // cell that was already filled.
        result = filledPattern (p, row, column);
    });
    return result;
}

void LiveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = cellAt (geometry(), e.getPosition());
    if (hit.kind == Hit::none)
        return;
    // With replace false a filled cell keeps its pattern and is simply opened; an empty one gets a
    // pattern first. The scene count is left as it is.
    const auto pattern = createCellPattern (hit.row, hit.column, 0, {}, false);
    if (pattern < 0)
        return;
    if (onPatternsChanged)
        onPatternsChanged();
    if (onOpenPatternInTracker)
        onOpenPatternInTracker (pattern, hit.column);
    repaint();
}

void LiveView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto horizontal = std::abs (wheel.deltaX) > 0.01f;
    // A sideways wheel or trackpad move scrolls the columns; with Shift held a vertical one does
    // too. A delta of 0.25 moves 20 pixels across or 15 down. The offsets stop at 0, so the first
    // row and column cannot be pushed away from their edge.
    if (e.mods.isShiftDown() || horizontal)
        scrollX = juce::jmax (0, scrollX - juce::roundToInt ((horizontal ? wheel.deltaX : wheel.deltaY) * 80.0f));
    else
        scrollY = juce::jmax (0, scrollY - juce::roundToInt (wheel.deltaY * 60.0f));
    repaint();
}

// --- cell menu ------------------------------------------------------------------------------

void LiveView::showCellContextMenu (int row, int column, juce::Point<int> screenPosition)
{
    int pattern = -1;
    engine.readProject ([&] (const Project& p) { pattern = filledPattern (p, row, column); });
    // The menu answers later, when the view may already be gone; the safe pointer is then null and
    // the answer is dropped. A result of 0 means the menu was closed without a choice.
    juce::Component::SafePointer<LiveView> self (this);
    // The pattern is captured as it was when the menu opened, and decides both which items are
    // shown and what open and clone act on.
    openMenu (cellMenu (pattern >= 0), { screenPosition.x, screenPosition.y, 1, 1 },
              [self, row, column, pattern] (int result) {
                  if (self != nullptr && result != 0)
                      self->handleCellMenu (row, column, pattern, result);
              });
}

void LiveView::handleCellMenu (int row, int column, int pattern, int result)
{
    if (result == launchItem)
        engine.launchClip (row, column);
    else if (result == openItem)
    {
        if (onOpenPatternInTracker)
            onOpenPatternInTracker (pattern, column);
    }
    else if (result == cloneItem)
    {
        bool cloned = false;
        engine.mutateProject ([&] (Project& p) {
            auto* cell = p.liveCell (row, column);
            // The cell and a free id are checked before cloning, so a refusal leaves no pattern
            // behind that no cell uses.
            if (cell == nullptr || p.idsLeft() < 1)
                return;
            if (const auto* copy = clonePattern (p, pattern))
            {
                *cell = copy->id;
                cloned = true;
            }
        });
        // The pattern list is announced as changed just when a clone was really made.
        if (cloned && onPatternsChanged)
            onPatternsChanged();
    }
    else if (result == clearItem)
    {
        engine.mutateProject ([&] (Project& p) {
            // Empties the cell alone; the pattern stays in the song.
            if (auto* cell = p.liveCell (row, column))
                *cell = -1;
        });
    }
    else if (result == createItem)
    {
        // This item is offered for a cell that was empty when the menu opened; with replace true
        // whatever the cell holds by now gives way to the new pattern.
        const auto created = createCellPattern (row, column, 0, {}, true);
        if (created >= 0)
        {
            if (onPatternsChanged)
                onPatternsChanged();
            if (onOpenPatternInTracker)
                onOpenPatternInTracker (created, column);
        }
    }
    repaint();
}

// --- selection ------------------------------------------------------------------------------

void LiveView::updateCombinedSelection()
{
    const auto state = engine.liveLaunchState();
    const auto live = livePlaying();
    std::vector<std::pair<int, int>> list;
    // The launch state is fetched before the project is read, so the engine is not asked for it
    // inside the read callback.
    engine.readProject ([&] (const Project& p) { list = combinedSelection (p, selectedCells, state, live); });
    if (list == lastCombinedSelection)
        return;
    const auto previousSize = lastCombinedSelection.size();
    lastCombinedSelection = list;
    if (list.size() >= 2)
    {
        std::vector<int> patterns, tracks;
        for (const auto& [pattern, track] : list)
        {
            patterns.push_back (pattern);
            tracks.push_back (track);
        }
        if (onSelectionChanged)
            onSelectionChanged (patterns, tracks);
    }
    else if (list.size() == 1 && previousSize >= 2 && onCellSelected)
        onCellSelected (list[0].first, list[0].second);
}

// --- drops ----------------------------------------------------------------------------------

bool LiveView::isInterestedInDragSource (const SourceDetails& details)
{
    // A list of several patterns has its own prefix and parses as neither, so the grid does not
    // take it.
    return parseBlockDragDescription (details).valid || parseInstrumentDragDescription (details).has_value();
}

void LiveView::itemDragEnter (const SourceDetails& details)
{
    dropHover = true;
    pace.wake();
    // Remembered for the hover, so moves and painting need not parse the text again. It must be
    // set before itemDragMove, which tests it.
    instrumentDrag = parseInstrumentDragDescription (details).has_value();
    itemDragMove (details);
}

// Clears the three hover marks and then sets at most one, testing in the same order as
// itemDropped, so the highlight shows where a drop would land. The new-column box and the headers
// count for instruments alone; a pattern block can just light up a cell.
void LiveView::itemDragMove (const SourceDetails& details)
{
    const auto geo = geometry();
    const auto p = details.localPosition;
    newColumnHover = false;
    hoverHeaderColumn = -1;
    hoverCell = { -1, -1 };
    if (instrumentDrag && onNewColumnTarget (geo, p))
        newColumnHover = true;
    else if (instrumentDrag && onHeaderBand (p.y) && geo.columnAt (p.x) >= 0)
        hoverHeaderColumn = geo.columnAt (p.x);
    else if (const auto hit = cellAt (geo, p); hit.kind != Hit::none)
        hoverCell = { hit.row, hit.column };
    repaint();
}

void LiveView::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    newColumnHover = false;
    hoverHeaderColumn = -1;
    hoverCell = { -1, -1 };
    repaint();
}

void LiveView::itemDropped (const SourceDetails& details)
{
    // Cleared before the drop is carried out. Painting looks at the other hover marks just while
    // this flag is set, so no highlight remains even if an edit below throws.
    dropHover = false;
    hoverHeaderColumn = -1;
    const auto geo = geometry();
    const auto p = details.localPosition;
    const auto cell = cellAt (geo, p);
    if (const auto instrument = parseInstrumentDragDescription (details))
    {
        if (onNewColumnTarget (geo, p))
            handleInstrumentDropNewColumn (*instrument);
        else if (onHeaderBand (p.y) && geo.columnAt (p.x) >= 0)
            handleInstrumentDrop (*instrument, geo.columnAt (p.x), -1);
        else if (cell.kind != Hit::none)
            handleInstrumentDrop (*instrument, cell.column, cell.row);
    }
    else if (const auto block = parseBlockDragDescription (details); block.valid && cell.kind != Hit::none)
        handleBlockDrop (block, cell.row, cell.column, juce::ModifierKeys::currentModifiers.isShiftDown());
    newColumnHover = false;
    hoverCell = { -1, -1 };
    repaint();
}

// Places a dropped pattern in a cell. A clone goes to the target and leaves the source alone. A
// palette row or clip is linked into the target, so the cell and its source share one pattern. A
// dragged cell swaps with the target: dropping pattern 5 on a cell holding 9 leaves 9 in the
// source cell, and dropping it on an empty cell leaves the source empty.
void LiveView::handleBlockDrop (const BlockDragPayload& payload, int row, int column, bool clone)
{
    bool cloned = false;
    engine.mutateProject ([&] (Project& p) {
        p.ensureLiveScenes (sceneCountOf (p));
        auto* target = p.liveCell (row, column);
        if (target == nullptr)
            return;
        if (clone)
        {
            if (p.idsLeft() < 1)
                return;
            if (const auto* copy = clonePattern (p, payload.patternId))
            {
                *target = copy->id;
                cloned = true;
            }
            return;
        }
        if (payload.kind != 1)
        {
            *target = payload.patternId;
            return;
        }
        // Dropped where it came from: without this return the swap would write the same cell
        // twice.
        if (payload.row == row && payload.column == column)
            return;
        auto* source = p.liveCell (payload.row, payload.column);
        if (source == nullptr)
            return;
        const auto previous = *target;
        *target = payload.patternId;
        *source = previous;
    });
    if (cloned && onPatternsChanged)
        onPatternsChanged();
    repaint();
}

// Adds the instrument and tells whether the caller may go on to make a pattern or track for it.
// False means the plug-in did not load, and the user has then been told why.
bool LiveView::addDroppedInstrument (const InstrumentDragPayload& payload)
{
    // Throws when the song has no room, before the plug-in is loaded, so nothing is left half
    // done.
    requireRoomForDroppedInstrument (engine, payload);
    if (payload.kind == 1)
    {
        juce::String error;
        const auto index = engine.addVstInstrument (payload.pluginPath, error);
        if (index < 0)
        {
            showWarning ("VST3 Load Error", error);
            return false;
        }
        engine.openInstrumentEditor (index);
        return true;
    }
    if (payload.builtinA == 0)
        engine.addBuiltinSamplerInstrument (payload.name);
    else if (payload.builtinA == 1)
        engine.addBuiltinSynthInstrument (payload.builtinB, payload.name);
    else
        engine.addMidiOutInstrument (1, payload.name);
    return true;
}

void LiveView::handleInstrumentDrop (const InstrumentDragPayload& payload, int column, int row)
{
    // The instrument is added before any pattern is made, so a plug-in that fails to load leaves
    // the grid unchanged.
    if (column < 0 || ! addDroppedInstrument (payload))
        return;
    // A drop on a header names no row. The column's first empty cell is taken; row stays 0 when
    // there is none.
    if (row < 0)
    {
        row = 0;
        engine.readProject ([&] (const Project& p) {
            for (int r = 0; r < sceneCountOf (p); ++r)
                if (filledPattern (p, r, column) < 0)
                {
                    row = r;
                    return;
                }
        });
    }
    // Row 10 asks for 11 scenes, while rows 0 to 7 ask for 8.
    createCellPattern (row, column, juce::jmax (row + 1, 8), payload.name + " Pat", true);
    if (onPatternsChanged)
        onPatternsChanged();
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

void LiveView::handleInstrumentDropNewColumn (const InstrumentDragPayload& payload)
{
    // Tested before the instrument is added, as otherwise a full song would gain an instrument but
    // no column for it.
    if (! engine.canAddTrack (0))
    {
        showWarning ("Live Grid", "The song already holds 32 tracks.");
        return;
    }
    if (addDroppedInstrument (payload))
        appendTrackAndSelect (payload.name);
}

// --- timer and layout -----------------------------------------------------------------------

void LiveView::timerCallback()
{
    runTimerStep (true);
}

// Runs one step and then tells the pace whether there was a reason to keep ticking: playback, a
// repaint, a drop hover or a held press. Repaints are noticed by comparing the counter that
// timerRepaint raises.
void LiveView::runTimerStep (bool requireShowing)
{
    const auto repaintsBefore = timerRepaints;
    timerStep (requireShowing);
    pace.ticked (engine.isPlaying() || timerRepaints != repaintsBefore || dropHover || pressedCell.first >= 0);
}

// Goes from the widest repaint to the narrowest. A drop hover or a changed launch signature
// redraws the view and ends the step; otherwise just the moving areas, the loop box and changed
// meters are marked. Off screen it returns at once, so the blink count stands still too.
void LiveView::timerStep (bool requireShowing)
{
    if (requireShowing && ! isOnScreen (*this))
        return;
    updateCombinedSelection();
    ++blinkTicks;
    // The hover label depends on Shift, which can change without a pointer move; redrawing at each
    // tick picks that up.
    if (dropHover)
    {
        timerRepaint (getLocalBounds());
        return;
    }

    const auto state = engine.liveLaunchState();
    const auto live = livePlaying();
    if (launchSignature (state, live) != paintedLaunch)
    {
        timerRepaint (getLocalBounds());
        return;
    }
    // Cued items blink, playing ones show their progress; the rest of the
    // grid stays as painted.
    const auto running = live && state.anyPlaying;
    // While playing, the moving areas are redrawn at each tick for their progress bars. Stopped,
    // they are redrawn when the blink phase differs from the painted one. repaint just marks an
    // area, so the list is not rebuilt while it is walked.
    if (! paintedMoving.empty() && (running || blinkOn() != paintedBlink))
        for (const auto& area : paintedMoving)
            timerRepaint (area);
    // The box does not scroll, so a default Geometry gives its place. The extra pixel takes in the
    // outline.
    if (running || paintedRunning || loopText (state) != paintedLoopText)
        timerRepaint (Geometry {}.loopBox().expanded (1));

    const auto columns = juce::jmin ((int) paintedMeters.size(), (int) kSequencerTracks);
    for (int c = 0; c < columns; ++c)
        if (paintedMeters[(size_t) c] >= 0.0f && std::abs (meterWidth (c) - paintedMeters[(size_t) c]) >= 0.5f)
        {
            const Geometry geo { scrollX, scrollY, columns, 0 };
            // The meter is drawn 4 pixels into the header at y 63, 140 by 3 pixels; this area is
            // one pixel larger on each side.
            timerRepaint ({ geo.columnLeft (c) + 3, 62, 142, 5 });
        }
}

void LiveView::timerRepaint (juce::Rectangle<int> area)
{
    ++timerRepaints;
    if (onTimerRepaint)
        onTimerRepaint (area);
    repaint (area);
}

// Folds the song's edit count and the launch state into one number, with the order of the values
// counting. The loop position is left out on purpose: it changes constantly while playing and
// would force a full redraw at each tick. New launch state that alters the still layer must be
// mixed in here, as both the timer and the layer key rely on it.
uint64_t LiveView::launchSignature (const LiveLaunchState& state, bool live) const
{
    auto hash = (uint64_t) 1469598103934665603ull;
    const auto mix = [&hash] (int64_t v) { hash = (hash ^ (uint64_t) v) * 1099511628211ull; };
    mix ((int64_t) engine.getEditGeneration());
    mix (live ? 1 : 0);
    mix (state.anyPlaying ? 1 : 0);
    mix (state.currentScene);
    mix (state.queuedScene);
    for (const auto& slot : state.slots)
    {
        mix (slot.playingPatternId);
        mix (slot.playingScene);
        mix (slot.pending ? 1 : 0);
        mix (slot.queuedPatternId);
        mix (slot.queuedScene);
    }
    return hash;
}

float LiveView::meterWidth (int column) const
{
    const auto levels = engine.getTrackMeterLevels (column);
    // The louder channel counts. A level of 0.5 gives 70 of the 140 pixels, and levels up to 0.01
    // give 0, so faint residue does not keep the meter alive.
    const auto level = juce::jlimit (0.0f, 1.0f, juce::jmax (levels.peakL.load(), levels.peakR.load()));
    return level > 0.01f ? 140.0f * level : 0.0f;
}

// Tells the moving layer's cells from the still ones. An empty cell stays in the still layer: its
// small stop mark depends just on values the launch signature covers.
bool LiveView::cellMoves (const Project& project, const LiveLaunchState& state, bool live, int row, int column) const
{
    const auto patternId = filledPattern (project, row, column);
    return patternId >= 0 && project.findPattern (patternId) != nullptr
           && cellState (state, live, row, column, patternId).any();
}

// Lists the areas the timer must redraw while the signature stays the same. Its three tests, for
// cells, the queued scene and queued stops, are the ones paintGrid uses to pick the moving layer.
// If they drifted apart, an item would freeze on screen or be redrawn for nothing.
void LiveView::noteMovingItems (const Project& project, const LiveLaunchState& state, bool live)
{
    paintedMoving.clear();
    const Geometry geo { scrollX, scrollY, (int) project.tracks.size(), sceneCountOf (project) };
    const auto view = getLocalBounds().withTrimmedTop (kGridTop);
    // Skips columns scrolled out to the left: at scrollX 300 this gives 294 / 152 = 1, and column
    // 1 then spans x -142 to 6, the first one still partly visible.
    const auto firstColumn = juce::jmax (0, (scrollX - 6) / kColumnPitch);
    for (int r = 0; r < geo.scenes; ++r)
    {
        const auto top = geo.rowTop (r);
        if (top + kCellHeight < kGridTop)
            continue;
        if (top > getHeight())
            break;
        for (int c = firstColumn; c < geo.tracks && geo.columnLeft (c) <= getWidth(); ++c)
            if (cellMoves (project, state, live, r, c))
                paintedMoving.push_back (geo.cellBounds (r, c).expanded (2).getIntersection (view));
        if (r == state.queuedScene)
            paintedMoving.push_back (geo.sceneButtonBounds (r).expanded (2).getIntersection (view));
    }
    for (int c = firstColumn; c < geo.tracks && geo.columnLeft (c) <= getWidth(); ++c)
        if (stopQueuedOnTrack (state, c))
            paintedMoving.push_back (geo.stopButtonBounds (c).expanded (2).getIntersection (view));
    // Items wholly outside the view end up as empty rectangles after the cut and are dropped here.
    paintedMoving.erase (std::remove_if (paintedMoving.begin(), paintedMoving.end(), [] (const auto& r) { return r.isEmpty(); }),
                         paintedMoving.end());
}

// Opaque is a promise to JUCE that paint covers each pixel. The fill with bgBase in paintFrame
// keeps it, which is why the flag follows that colour.
void LiveView::lookAndFeelChanged()
{
    // An opaque view spares the panels behind it a paint under every repaint.
    setOpaque (skins.getCurrentSkin().bgBase.isOpaque());
}

// With the image off, paint draws whole frames directly, through the same path as a drop hover.
void LiveView::setLayerImageEnabled (bool enabled)
{
    layerImageEnabled = enabled;
    repaint();
}

void LiveView::resized()
{
    addTrackButton.setBounds (4, 3, 26, 22);
    addSceneButton.setBounds (34, 3, 26, 22);
    stopAllButton.setBounds (64, 3, 26, 22);
    // The stop button ends at x 90, so the hint starts at 258, just past the loop box that spans
    // 96 to 250. The width is held at 0 when the view is narrower than that.
    const auto hintX = stopAllButton.getRight() + 168;
    hint.setBounds (hintX, 3, juce::jmax (0, getWidth() - 4 - hintX), 22);
}

// --- painting -------------------------------------------------------------------------------

void LiveView::drawCellShapes (juce::Graphics& g, juce::Rectangle<float> bounds, const CellLook& look)
{
    // A full grid repeats a few looks hundreds of times, and rounded shapes
    // are the dearest part of a frame: each look is drawn once into an image
    // and blended from there. Scaled contexts draw directly.
    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-4f)
    {
        paintCellShapes (g, bounds, look);
        return;
    }
    // The key holds each value paintCellShapes reads, with the outline width in tenths. A new skin
    // thus leads to new entries without any clearing; a field added to CellLook that affects the
    // drawing must be added here.
    const auto key = std::make_tuple (look.fill.getARGB(), look.launch.getARGB(), look.icon.getARGB(), look.outline.getARGB(),
                                      juce::roundToInt (look.outlineWidth * 10.0f), look.square, look.filled);
    auto it = cellImages.find (key);
    if (it == cellImages.end())
    {
        // Old skins and colours would otherwise pile up. Dropping the lot is enough, since the
        // looks still in use are drawn again when next needed.
        if (cellImages.size() > 512)
            cellImages.clear();
        juce::Image image (juce::Image::ARGB, kCellWidth, kCellHeight, true);
        {
            juce::Graphics ig (image);
            paintCellShapes (ig, { 0.0f, 0.0f, (float) kCellWidth, (float) kCellHeight }, look);
        }
        it = cellImages.emplace (key, image).first;
    }
    // Images are drawn at the current colour's opacity.
    g.setOpacity (1.0f);
    // Images land on whole pixels; the cell bounds come from integers, so rounding moves nothing.
    g.drawImageAt (it->second, juce::roundToInt (bounds.getX()), juce::roundToInt (bounds.getY()));
}

const juce::Font& LiveView::font (float height, bool bold)
{
    // Building a font looks its typeface up; a frame sets one for every text.
    const auto key = std::make_pair (juce::roundToInt (height * 10.0f), bold);
    auto it = fonts.find (key);
    if (it == fonts.end())
        it = fonts.emplace (key, juce::Font (height, bold ? juce::Font::bold : juce::Font::plain)).first;
    return it->second;
}

// Takes the launch state once and uses it for the whole frame, and records what it is about to
// draw so that the timer compares against this frame. The still layer is rebuilt when its key has
// changed; the moving layer is drawn over it each time.
void LiveView::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto state = engine.liveLaunchState();
    const auto live = livePlaying();
    // The step strips change only with the song.
    if (const auto generation = engine.getEditGeneration(); generation != stripMarksGeneration)
    {
        stripMarks.clear();
        stripMarksGeneration = generation;
    }
    // Changing the colour makes the label ask for another repaint, so it is done just when the
    // colour differs.
    if (const auto colour = skin.readable (skin.textMuted); hint.findColour (juce::Label::textColourId) != colour)
        hint.setColour (juce::Label::textColourId, colour);

    paintedLaunch = launchSignature (state, live);
    paintedBlink = blinkOn();
    paintedRunning = live && state.anyPlaying;
    paintedLoopText = loopText (state);

    // Read in place: a copy of a busy song costs more than the frame.
    engine.readProject ([&] (const Project& project) {
        // New columns start at -1, meaning not yet painted; meters already drawn keep their
        // recorded widths.
        paintedMeters.resize (project.tracks.size(), -1.0f);
        noteMovingItems (project, state, live);
        // The image holds the frame at one pixel a unit; drops draw over
        // everything and are drawn whole.
        if (! layerImageEnabled || dropHover || std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-4f)
        {
            paintFrame (g, skin, project, state, live, Layers::all);
            return;
        }
        // The key names what the still layer depends on: launch state and song through the
        // signature, skin, size, scroll and selection. Meters, blink and loop position are missing
        // because the moving layer draws them, and hover marks because hovering takes the direct
        // path. Anything new drawn in the still layer has to be covered here, or an outdated image
        // stays on screen.
        LayerKey key { paintedLaunch, skinFingerprint (skin), getWidth(), getHeight(), scrollX, scrollY, selectedColumn, selectedCells };
        if (! layerImage.isValid() || layerImage.getBounds() != getLocalBounds() || ! (key == layerImageKey))
        {
            const auto opaque = skin.bgBase.isOpaque();
            // A new image is needed for another size, or when the skin switched between opaque and
            // see-through. The sides are held at 1 or more, as an image cannot have an empty side.
            if (! layerImage.isValid() || layerImage.getBounds() != getLocalBounds() || layerImage.hasAlphaChannel() == opaque)
                layerImage = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, getWidth()),
                                          juce::jmax (1, getHeight()), ! opaque);
            else if (! opaque)
                layerImage.clear (layerImage.getBounds());
            juce::Graphics ig (layerImage);
            paintFrame (ig, skin, project, state, live, Layers::still);
            layerImageKey = std::move (key);
            ++layerBuilds;
        }
        g.drawImageAt (layerImage, 0, 0);
        paintFrame (g, skin, project, state, live, Layers::moving);
    });
}

void LiveView::paintFrame (juce::Graphics& g, const Skin& skin, const Project& project, const LiveLaunchState& state,
                           bool live, Layers layers)
{
    // The moving pass goes over the finished image and must not fill it again.
    if (layers != Layers::moving)
        g.fillAll (skin.bgBase);
    paintToolbar (g, skin, state, live, layers);
    paintHeaders (g, skin, project, layers);
    paintGrid (g, skin, project, state, live, layers);
}

void LiveView::paintToolbar (juce::Graphics& g, const Skin& skin, const LiveLaunchState& state, bool live, Layers layers)
{
    if (layers != Layers::moving)
    {
        g.setColour (skin.bgSurface);
        g.fillRect (0, 0, getWidth(), kToolbarHeight);
        g.setColour (skin.borderSubtle);
        g.drawHorizontalLine (kToolbarHeight - 1, 0.0f, (float) getWidth());
    }
    // The loop box belongs to the moving layer alone, since its text and bar follow the playback.
    if (layers == Layers::still)
        return;

    const auto box = Geometry {}.loopBox().toFloat();
    const auto running = live && state.anyPlaying;
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (box, 4.0f);
    if (running)
    {
        // Position 2 in a loop of 8 fills a quarter, 38.5 of 154 pixels. The length is held at 1
        // or more, so a length of 0 cannot divide.
        const auto share = juce::jlimit (0.0, 1.0, state.scenePositionBeats / juce::jmax (state.sceneLengthBeats, 1.0));
        g.setColour (skin.accentSuccess.withAlpha (0.28f));
        g.fillRoundedRectangle (box.withWidth ((float) share * box.getWidth()), 4.0f);
    }
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    // Over the part the progress bar fills, which is the darker or lighter of the two.
    const auto filled = skin.bgDeep.overlaidWith (skin.accentSuccess.withAlpha (0.28f));
    g.setColour (readableOn (skin.bgDeep, readableOn (running ? filled : skin.bgDeep, running ? skin.accentSuccess : skin.textSecondary)));
    g.setFont (font (11.0f, true));
    g.drawText (loopText (state), box, juce::Justification::centred, false);
}

void LiveView::paintHeaders (juce::Graphics& g, const Skin& skin, const Project& project, Layers layers)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Drop highlights and headers are kept inside the band; the saved state gives the grid its
    // full clip back afterwards.
    g.reduceClipRegion (0, kHeaderTop, getWidth(), kGridTop - kHeaderTop);
    if (layers != Layers::moving)
    {
        g.setColour (skin.bgElevated);
        g.fillRect (0, kHeaderTop, getWidth(), kGridTop - kHeaderTop);
    }

    const Geometry geo { scrollX, scrollY, (int) project.tracks.size(), sceneCountOf (project) };
    for (int c = 0; c < geo.tracks; ++c)
    {
        const auto box = geo.headerBounds (c);
        if (box.getRight() < 0 || box.getX() > getWidth())
            continue;
        const auto& track = project.tracks[(size_t) c];
        const auto colour = skin.trackColour (track.colorIndex);
        const auto left = box.getX();
        const juce::Rectangle<float> meter ((float) left + 4.0f, 63.0f, 140.0f, 3.0f);
        if (layers == Layers::moving)
        {
            // A meter outside the clip keeps its recorded width, because its pixels on screen are
            // still the old ones. Recording the new level here would hide the difference from the
            // timer.
            if (! g.clipRegionIntersects (meter.getSmallestIntegerContainer()))
                continue;
            g.setColour (skin.bgDeep);
            g.fillRect (meter);
            const auto width = meterWidth (c);
            if ((size_t) c < paintedMeters.size())
                paintedMeters[(size_t) c] = width;
            if (width > 0.0f)
            {
                g.setColour (colour);
                g.fillRect (meter.withWidth (width));
            }
            // The rest of the header is already in the still image.
            continue;
        }

        const auto header = c == selectedColumn ? skin.bgHover : skin.bgSurface;
        g.setColour (header);
        g.fillRoundedRectangle (box.toFloat(), 4.0f);
        g.setColour (colour);
        g.fillRect (box.withHeight (4));

        g.setColour (readableOn (header, skin.textPrimary));
        g.setFont (font (12.0f, true));
        g.drawText (track.name, left + 5, 35, 100, 16, juce::Justification::centredLeft, true);

        const auto drawToggle = [&] (juce::Rectangle<int> r, const char* letter, bool on, juce::Colour onColour) {
            g.setColour (on ? onColour : skin.bgDeep);
            g.fillRoundedRectangle (r.toFloat(), 2.0f);
            g.setColour (readableOn (on ? onColour : skin.bgDeep, on ? skin.bgDeep : skin.textSecondary));
            g.setFont (font (9.5f, true));
            g.drawText (letter, r, juce::Justification::centred, false);
        };
        drawToggle (geo.muteBox (c), "M", track.muted, skin.accentDanger);
        drawToggle (geo.soloBox (c), "S", track.solo, skin.accentWarning);

        // The still pass leaves the meter out, so the image shows the bare header there; the full
        // pass has to draw it itself.
        if (layers == Layers::all)
        {
            g.setColour (skin.bgDeep);
            g.fillRect (meter);
            const auto width = meterWidth (c);
            if ((size_t) c < paintedMeters.size())
                paintedMeters[(size_t) c] = width;
            if (width > 0.0f)
            {
                g.setColour (colour);
                g.fillRect (meter.withWidth (width));
            }
        }

        // Reached in the full pass alone, because paint does not use the layers while something
        // hovers.
        if (dropHover && instrumentDrag && hoverHeaderColumn == c)
        {
            g.setColour (skin.accentPrimary.withAlpha (0.32f));
            g.fillRoundedRectangle (box.toFloat(), 4.0f);
            g.setColour (skin.accentPrimary);
            g.drawRoundedRectangle (box.toFloat().reduced (1.0f), 4.0f, 2.0f);
            g.setColour (readableOn (header.overlaidWith (skin.accentPrimary.withAlpha (0.32f)), skin.textPrimary));
            g.setFont (font (10.5f, true));
            // Below the name, which still shows through the fill.
            g.drawText ("DROP VSTi -> PATTERN", box.withTrimmedTop (18), juce::Justification::centred, false);
        }
    }

    if (layers == Layers::moving)
        return;
    const auto scene = geo.sceneHeaderBounds().toFloat();
    // While an instrument is dragged, the scene heading turns into the new-column target, and
    // takes a stronger fill and outline once the pointer is over it.
    if (dropHover && instrumentDrag)
    {
        g.setColour (newColumnHover ? skin.accentSuccess.withAlpha (0.28f) : skin.accentPrimary.withAlpha (0.12f));
        g.fillRoundedRectangle (scene, 4.0f);
        juce::Path outline;
        outline.addRoundedRectangle (scene.reduced (1.0f), 4.0f);
        const float dashes[] = { 5.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (newColumnHover ? 2.2f : 1.5f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (newColumnHover ? skin.accentSuccess : skin.accentPrimary);
        g.fillPath (dashed);
        g.setColour (readableOn (skin.bgElevated.overlaidWith (newColumnHover ? skin.accentSuccess.withAlpha (0.28f)
                                                                              : skin.accentPrimary.withAlpha (0.12f)),
                                 newColumnHover ? skin.accentSuccess : skin.accentPrimary));
        g.setFont (font (24.0f, true));
        g.drawText ("+", scene.withWidth (34.0f).translated (6.0f, 0.0f), juce::Justification::centred, false);
        g.setFont (font (9.5f, true));
        g.drawText ("NEW COLUMN", scene.withTrimmedLeft (40.0f), juce::Justification::centredLeft, false);
    }
    else
    {
        g.setColour (skin.bgSurface);
        g.fillRoundedRectangle (scene, 4.0f);
        g.setColour (readableOn (skin.bgSurface, skin.accentPrimary));
        g.setFont (font (11.5f, true));
        g.drawText ("SCENES (ROWS)", scene, juce::Justification::centred, false);
    }
}

void LiveView::paintGrid (juce::Graphics& g, const Skin& skin, const Project& project, const LiveLaunchState& state, bool live,
                          Layers layers)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Rows scrolled up must not show through the header; the height is held at 0 for a view
    // shorter than the header.
    g.reduceClipRegion (0, kGridTop, getWidth(), juce::jmax (0, getHeight() - kGridTop));

    const Geometry geo { scrollX, scrollY, (int) project.tracks.size(), sceneCountOf (project) };
    const auto firstColumn = juce::jmax (0, (scrollX - 6) / kColumnPitch);
    for (int r = 0; r < geo.scenes; ++r)
    {
        const auto top = geo.rowTop (r);
        if (top + kCellHeight < kGridTop)
            continue;
        if (top > getHeight())
            break;
        // A repaint of a few cells draws only those.
        if (! g.clipRegionIntersects ({ 0, top - 2, getWidth(), kCellHeight + 4 }))
            continue;
        for (int c = firstColumn; c < geo.tracks; ++c)
        {
            if (geo.columnLeft (c) > getWidth())
                break;
            const auto bounds = geo.cellBounds (r, c).expanded (2);
            if (! g.clipRegionIntersects (bounds))
                continue;
            // In a full pass nothing counts as moving and each visible cell is drawn. Otherwise a
            // cell belongs to exactly one of the two passes. Its fill is see-through, so drawing
            // it in both would blend it twice and darken or tint it.
            const auto moves = layers != Layers::all && cellMoves (project, state, live, r, c);
            if (layers == Layers::still && moves)
                continue;
            if (layers == Layers::moving && ! moves)
                continue;
            paintCell (g, skin, geo, project, state, live, r, c);
        }
        const auto sceneBounds = geo.sceneButtonBounds (r).expanded (2);
        if (geo.sceneColumnX() < getWidth() && g.clipRegionIntersects (sceneBounds))
        {
            const auto moves = layers != Layers::all && r == state.queuedScene;
            // The same split in one test: the moving pass takes the queued scene's button, the
            // still pass the others.
            if (layers == Layers::all || moves == (layers == Layers::moving))
                paintSceneButton (g, skin, geo, project, state, live, r);
        }
    }
    if (geo.stopRowY() <= getHeight())
        for (int c = firstColumn; c < geo.tracks && geo.columnLeft (c) <= getWidth(); ++c)
        {
            const auto bounds = geo.stopButtonBounds (c).expanded (2);
            if (! g.clipRegionIntersects (bounds))
                continue;
            // A queued stop blinks and goes to the moving pass; other stop buttons change with the
            // signature and stay in the image.
            const auto moves = layers != Layers::all && stopQueuedOnTrack (state, c);
            if (layers == Layers::all || moves == (layers == Layers::moving))
                paintStopButton (g, skin, geo, state, live, c);
        }
}

void LiveView::paintCell (juce::Graphics& g, const Skin& skin, const Geometry& geo, const Project& project,
                          const LiveLaunchState& state, bool live, int row, int column)
{
    const auto bounds = geo.cellBounds (row, column).toFloat();
    const auto x = bounds.getX(), y = bounds.getY();
    const auto patternId = filledPattern (project, row, column);
    const auto* pattern = patternId >= 0 ? project.findPattern (patternId) : nullptr;
    const auto blink = blinkOn();

    if (pattern == nullptr)
    {
        CellLook look;
        look.fill = skin.bgDeep.withAlpha (0.65f);
        look.outline = skin.borderSubtle.withAlpha (0.5f);
        look.outlineWidth = 1.0f;
        drawCellShapes (g, bounds, look);
        // Marks the empty cells of a column that has a clip playing.
        if (live && slotOf (state, column).playingPatternId >= 0)
        {
            g.setColour (skin.textMuted.withAlpha (0.45f));
            g.fillRect (juce::Rectangle<float> (7.0f, 7.0f).withCentre (bounds.getCentre()));
        }
    }
    else
    {
        const auto cs = cellState (state, live, row, column, patternId);
        const auto base = skin.trackColour (pattern->colorIndex);
        const auto muted = base.withMultipliedSaturation (0.28f).withMultipliedBrightness (0.5f);

        // The flags can hold together, for instance when a playing clip is cued again in its own
        // row, and each part ranks them its own way. The fill and launch button put playing before
        // cued; the outline puts cued before playing, so the blink stays visible around a playing
        // cell. A queued stop comes first for button and outline.
        CellLook look;
        look.filled = true;
        look.fill = cs.playing ? base.withAlpha (0.42f)
                               : cs.cued ? base.withMultipliedSaturation (0.75f).withAlpha (0.28f) : muted.withAlpha (0.14f);
        look.launch = muted.withAlpha (0.55f);
        if (cs.stopQueued)
            look.launch = blink ? skin.accentDanger : skin.accentWarning;
        else if (cs.playing)
            look.launch = skin.accentSuccess;
        else if (cs.cued)
            look.launch = blink ? skin.accentWarning : base;
        look.icon = cs.any() ? skin.bgDeep : skin.textSecondary.withAlpha (0.85f);
        look.square = cs.playing || cs.stopQueued;
        if (cs.stopQueued)
            look.outline = blink ? skin.accentDanger : skin.accentWarning;
        else if (cs.cued)
            look.outline = blink ? skin.accentWarning : base;
        else if (cs.playing)
            look.outline = skin.accentSuccess;
        else
            look.outline = muted.withAlpha (0.32f);
        look.outlineWidth = cs.any() ? 1.8f : 0.9f;
        drawCellShapes (g, bounds, look);

        // Text contrast is judged against the colour the eye sees, so the see-through fill is laid
        // over the background first.
        const auto fill = skin.bgBase.overlaidWith (look.fill);
        const auto text = cs.playing ? skin.textPrimary : cs.cued ? skin.textPrimary.withAlpha (0.92f) : skin.textSecondary.withAlpha (0.68f);
        g.setFont (font (11.5f, cs.playing));
        g.setColour (readableOn (fill, text, cs.playing ? 4.5 : kThinTextContrast));
        g.drawText (pattern->name, juce::Rectangle<float> (x + 27.0f, y + 4.0f, 90.0f, 16.0f), juce::Justification::centredLeft, true);
        g.setFont (font (11.5f, false));
        g.setColour (readableOn (fill, text, kThinTextContrast));
        g.drawText (juce::String (pattern->beats) + "b", juce::Rectangle<float> (x + 118.0f, y + 4.0f, 26.0f, 15.0f),
                    juce::Justification::centredRight, false);

        // A queued stop or launch takes the space of the step strip, so a cell shows one or the
        // other.
        if (const auto status = cellStatusText (cs); status.isNotEmpty())
        {
            g.setFont (font (9.5f, true));
            g.setColour (readableOn (fill, blink ? (cs.stopQueued ? skin.accentDanger : skin.accentWarning) : skin.textSecondary));
            g.drawText (status, juce::Rectangle<float> (x + 27.0f, y + 21.0f, 115.0f, 13.0f), juce::Justification::centredLeft, false);
        }
        else
        {
            const juce::Rectangle<float> strip (x + 27.0f, y + 22.0f, 115.0f, 10.0f);
            g.setColour (skin.bgDeep.withAlpha (cs.playing ? 0.78f : 0.45f));
            g.fillRect (strip);
            g.setColour (cs.playing ? base : base.withAlpha (0.7f));
            // The marks are worked out once per pattern and kept until paint sees a new edit
            // count. The 115 passed here must equal the strip's width, as the marks are pixel
            // ranges from its left.
            auto marks = stripMarks.find (patternId);
            if (marks == stripMarks.end())
                marks = stripMarks.emplace (patternId, noteStepMarks (*pattern, 115)).first;
            for (const auto& run : marks->second)
                g.fillRect ((int) x + 27 + run.getStart(), (int) y + 24, run.getLength(), 6);
        }

        if (cs.playing)
        {
            const auto beats = juce::jmax (1.0, (double) pattern->beats);
            // The pattern repeats inside a longer scene loop: at scene position 10 a 4-beat
            // pattern is at 10 mod 4 = 2, so half the bar, 71 of 142 pixels, is filled.
            const auto share = (float) (std::fmod (state.scenePositionBeats, beats) / beats);
            const juce::Rectangle<float> bar (x + 3.0f, y + 35.5f, 142.0f, 3.0f);
            g.setColour (skin.bgDeep.withAlpha (0.6f));
            g.fillRect (bar);
            g.setColour (cs.stopQueued ? skin.accentDanger : skin.accentSuccess);
            g.fillRect (bar.withWidth (bar.getWidth() * juce::jlimit (0.0f, 1.0f, share)));
        }

        if (selectedCells.count ({ row, column }) > 0)
        {
            g.setColour (skin.accentPrimary);
            g.drawRoundedRectangle (bounds.reduced (1.5f), 5.0f, 2.0f);
        }
    }

    // Outside the branches above, so that filled and empty cells both show the drop mark, on top
    // of everything else in the cell.
    if (dropHover && hoverCell == std::make_pair (row, column))
    {
        // Read at each paint; the timer redraws during a hover, so the label follows Shift while
        // the pointer rests.
        const auto shift = juce::ModifierKeys::currentModifiers.isShiftDown();
        const auto colour = instrumentDrag ? skin.accentSuccess : shift ? skin.accentSecondary : skin.accentPrimary;
        g.setColour (colour.withAlpha (0.28f));
        g.fillRoundedRectangle (bounds, 5.0f);
        g.setColour (colour);
        g.drawRoundedRectangle (bounds.reduced (1.1f), 5.0f, 2.2f);
        g.setColour (readableOn (skin.bgBase.overlaidWith (colour.withAlpha (0.28f)), skin.textPrimary));
        g.setFont (font (10.0f, true));
        g.drawText (instrumentDrag ? "NEW VSTi PATTERN" : shift ? "SHIFT: CLONE" : "DROP PATTERN", bounds,
                    juce::Justification::centred, false);
    }
}

void LiveView::paintSceneButton (juce::Graphics& g, const Skin& skin, const Geometry& geo, const Project& project,
                                 const LiveLaunchState& state, bool live, int row)
{
    const auto bounds = geo.sceneButtonBounds (row).toFloat();
    const auto playing = live && row == state.currentScene;
    const auto queued = row == state.queuedScene;
    const auto blink = blinkOn();

    // A scene can be playing and queued at once. The fill then shows playing, while the triangle
    // and outline below show queued, so neither state is lost.
    const auto fill = playing  ? skin.bgBase.overlaidWith (skin.accentSuccess.withAlpha (0.28f))
                      : queued ? (blink ? skin.bgBase.overlaidWith (skin.accentWarning.withAlpha (0.32f)) : skin.bgElevated)
                               : skin.bgSurface;
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 5.0f);

    const auto x = bounds.getX(), y = bounds.getY();
    juce::Path triangle;
    triangle.addTriangle (x + 9.0f, y + 14.0f, x + 9.0f, y + 26.0f, x + 19.0f, y + 20.0f);
    g.setColour (queued ? skin.accentWarning : playing ? skin.accentSuccess : skin.accentPrimary);
    g.fillPath (triangle);

    // Falls back to no name when the row lies past the list of names.
    const auto name = row < (int) project.liveSceneNames.size() ? project.liveSceneNames[(size_t) row] : juce::String();
    g.setColour (readableOn (fill, skin.textPrimary));
    g.setFont (font (11.5f, true));
    g.drawText (name, juce::Rectangle<float> (x + 26.0f, y + 5.0f, 104.0f, 16.0f), juce::Justification::centredLeft, true);
    g.setColour (readableOn (fill, skin.textMuted, kThinTextContrast));
    g.setFont (font (9.5f, false));
    g.drawText ("Row " + juce::String (row + 1), juce::Rectangle<float> (x + 26.0f, y + 21.0f, 60.0f, 13.0f),
                juce::Justification::centredLeft, false);
    g.setColour (readableOn (fill, skin.textSecondary, kThinTextContrast));
    g.drawText (sceneLengthText (project, state, row), juce::Rectangle<float> (x + 80.0f, y + 21.0f, 50.0f, 13.0f),
                juce::Justification::centredRight, false);

    if (queued)
        g.setColour (blink ? skin.accentWarning : skin.borderStrong);
    else if (playing)
        g.setColour (skin.accentSuccess);
    else
        g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, queued || playing ? 1.8f : 1.0f);
}

// A queued stop blinks by its fill alone; outline and text keep the danger colour. It does not
// depend on live, whereas the brighter look for a playing track does.
void LiveView::paintStopButton (juce::Graphics& g, const Skin& skin, const Geometry& geo, const LiveLaunchState& state,
                                bool live, int column)
{
    const auto bounds = geo.stopButtonBounds (column).toFloat();
    const auto queued = stopQueuedOnTrack (state, column);
    const auto trackPlays = live && slotOf (state, column).playingPatternId >= 0;
    juce::Colour text, fill = skin.bgSurface;
    if (queued)
    {
        fill = blinkOn() ? skin.bgBase.overlaidWith (skin.accentDanger.withAlpha (0.35f)) : skin.bgSurface;
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (skin.accentDanger);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
        text = skin.accentDanger;
    }
    else
    {
        g.setColour (skin.bgSurface);
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (trackPlays ? skin.borderStrong : skin.borderSubtle);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
        text = trackPlays ? skin.textPrimary : skin.textMuted;
    }
    // fill follows the blink, so the text is matched to the background of the current phase.
    g.setColour (readableOn (fill, text));
    g.setFont (font (10.0f, true));
    g.drawText (stopButtonText (state, column), bounds, juce::Justification::centred, false);
}
} // namespace velmora::ui
