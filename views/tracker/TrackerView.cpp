/*
 * Shows and edits a song's patterns as a scrolling grid, one pattern alone or several side by
 * side. The edited clip and pattern are held as ids and looked up again through the engine for
 * each read or edit, so a deleted one is simply not found. syncVis() turns the ids into the column
 * layout shared by painting, clicks and the cursor, so it has to run after the ids or the columns
 * change. Painting draws the rows from an image cached under a key. The timer tick takes in MIDI,
 * follows playback, eases the scroll and repaints what changed.
 */
#include "views/tracker/TrackerView.h"

#include "ui/Theme.h"

#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"
#include "views/ViewRefresh.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace tracker;

namespace
{
    // In this list and the next two the value is also the combo box item id, which must not be 0.
    // A pattern whose value is not listed leaves its box with nothing selected.
    constexpr int kLengthIds[] = { 4, 8, 16, 32 };
    constexpr int kLpbIds[] = { 1, 2, 4, 8, 12, 16 };
    constexpr int kColumnIds[] = { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32 };
    // Step 0 is a legal choice but 0 is not a legal item id, so the step box uses the value plus
    // 100: step 4 has id 104.
    constexpr int kStepValues[] = { 0, 1, 2, 4, 8 };
    // Takes the place of the pattern id in the cache key when several patterns are shown. It
    // differs from -1, which stands for no edited pattern.
    constexpr int kMultipleKey = -1000;
    // Rows are painted into the cached image in groups of this many, each group when it first
    // comes into view.
    constexpr int kBandRows = 4;

    juce::String effectReferenceText()
    {
        return juce::String ("Classic Tracker Effect Commands:\n\n")
             + "IN   Instrument number (00..3F) from the left Instrument Rack\n"
             + "0xy  Arpeggio (root, +x, +y semitones)\n"
             + "1xx  Pitch Slide Up\n"
             + "2xx  Pitch Slide Down\n"
             + "3xx  Tone Portamento (glide to note)\n"
             + "4xy  Vibrato (x = speed, y = depth)\n"
             + "8xx  Set Pan (00=Left, 80=Center, FF=Right)\n"
             + "9xx  Sample Offset (start at xx/256)\n"
             + "Axy  Volume Slide (x = up, y = down)\n"
             + "Cxx  Set Volume (00..7F)\n"
             + "E9x  Retrigger Note every x ticks\n"
             + "ECx  Note Cut at tick x\n"
             + "EDx  Note Delay by x ticks\n"
             + "Fxx  Set Project BPM (20..FF)\n"
             + "Mxx  Macro / MIDI CC 74 Filter Modulation\n\n"
             + "SEND column (+ in a track header > Send column):  XYY\n"
             + "     X = Global FX number 0-F (Global FX tab), YY = send amount 00-FF. The level holds until changed.\n\n"
             + "Keys: Z-M / Q-I = Piano notes (stamps active IN)  |  '=' = Note OFF  |  Del = Clear  |  Space = Play";
    }
} // namespace

// The order of the steps matters: octave and step are taken from the defaults before
// buildToolbar() selects them in the boxes, and the edited ids are set before syncVis() and
// syncControlsFromPattern() read them.
TrackerView::TrackerView (AudioEngine& e, SkinManager& s)
    : engine (e),
      skins (s),
      patStartButton ("PatStart", s, StudioIconButton::goToStart),
      patPlayButton ("PatPlay", s, StudioIconButton::play),
      patStopButton ("PatStop", s, StudioIconButton::stop),
      recArmButton ("RecArm", s, StudioIconButton::recordArm),
      saveDefaultsButton ("SaveDefaults", s, StudioIconButton::save),
      followButton ("Follow", s, StudioIconButton::followTracker),
      multiViewButton ("MultiView", s, StudioIconButton::multiView),
      fxRefButton ("FXRef", s, StudioIconButton::reference)
{
    // Each of these hooks gets a working default here, because now(), keyDown(), focused() and
    // showing() call them without checking for an empty function.
    host.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    host.isKeyDown = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
    host.hasFocus = [this] { return hasKeyboardFocus (true); };
    host.isShowing = [this] { return isOnScreen (*this); };
    lastSounded.fill (-1);
    stepSlots.fill (-1);

    const auto& defaults = getTrackerDefaults();
    // The range is that of the octave box, which has items 1 to 7 only.
    octave = std::clamp (defaults.octave, 1, 7);
    editStep = defaults.step;

    buildToolbar();
    midiSettings = loadMidiRecordSettings();
    applyMidiRecordSettings();
    // The arm button starts switched on without a notification, so its click handler has not run.
    // The engine is told here so that the two agree.
    engine.setMidiRecordEnabled (true);

    // The view opens on the first clip of the song. With no clips the ids keep their initial
    // values and the controls show that no clip is selected.
    engine.readProject ([this] (const Project& song) {
        if (! song.clips.empty())
        {
            editedClipId = song.clips.front().id;
            editedPatternId = song.clips.front().patternId;
            editedTrack = std::max (0, song.clips.front().trackIndex);
        }
    });
    syncVis();
    syncControlsFromPattern();
    setWantsKeyboardFocus (true);
    lookAndFeelChanged();
    // The pace runs the 60 Hz timer while the view is on screen, and while
    // it is not only as long as keys are held or a learn waits.
    pace.keepRunningOffScreen = [this] { return holdsKeysOrLearns(); };
    // What MIDI played while the view was away is not recorded.
    pace.onShown = [this] {
        // The engine's queue is drained into the vector only to empty it: clearing afterwards
        // drops the events, and clearing before drops those fetched earlier but not yet handled.
        pendingEvents.clear();
        engine.drainMidiRecordEvents (pendingEvents);
        pendingEvents.clear();
        for (auto& slot : liveSlots)
            slot = {};
        stepSlots.fill (-1);
    };
}

TrackerView::~TrackerView()
{
    stopTimer();
}

// Replaces only the hooks that are filled in. An empty one keeps the current hook, so a caller can
// override a single function and leave the rest working.
void TrackerView::setHost (Host newHost)
{
    if (newHost.nowMs)
        host.nowMs = std::move (newHost.nowMs);
    if (newHost.isKeyDown)
        host.isKeyDown = std::move (newHost.isKeyDown);
    if (newHost.hasFocus)
        host.hasFocus = std::move (newHost.hasFocus);
    if (newHost.isShowing)
        host.isShowing = std::move (newHost.isShowing);
}

double TrackerView::now() const { return host.nowMs(); }
bool TrackerView::keyDown (int code) const { return host.isKeyDown (code); }
bool TrackerView::focused() const { return host.hasFocus(); }
bool TrackerView::showing() const { return host.isShowing(); }

// --- toolbar -------------------------------------------------------------------

void TrackerView::buildToolbar()
{
    // The toggle buttons (record arm, follow, multiple patterns) all start switched on. The state
    // is set without a notification, so whatever depends on it must be given the same starting
    // value separately.
    const auto button = [this] (StudioIconButton& b, const juce::String& tip, bool toggle) {
        b.setTooltip (tip);
        b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        if (toggle)
        {
            b.setClickingTogglesState (true);
            b.setToggleState (true, juce::dontSendNotification);
        }
        addAndMakeVisible (b);
    };
    button (patStartButton, juce::CharPointer_UTF8 ("Move to Start \xe2\x80\x94 Rewind tracker pattern cursor & playback to row 0"), false);
    button (patPlayButton, juce::CharPointer_UTF8 ("Play Pattern \xe2\x80\x94 Loop just this pattern in isolation"), false);
    button (patStopButton, "Stop Pattern Playback", false);
    button (recArmButton, "Record Arm (ON: type notes into pattern | OFF: audition notes only)", true);
    button (saveDefaultsButton,
            juce::CharPointer_UTF8 ("Set as Default \xe2\x80\x94 use the current length, LPB, columns, FX, octave and step for new patterns"),
            false);
    button (followButton, juce::CharPointer_UTF8 ("Follow Playhead \xe2\x80\x94 Keep active playing row centered"), true);
    button (multiViewButton,
            juce::CharPointer_UTF8 ("Multiple pattern mode \xe2\x80\x94 show every selected / playing pattern combined in one "
                                    "view (click for single pattern mode)"),
            true);
    button (fxRefButton, "Tracker Effect Commands Reference", false);

    patStartButton.onClick = [this] {
        cursorRow = 0;
        // Setting the target and the displayed row together makes the view jump. If only the
        // target changed, the tick would glide there.
        targetScrollRow = displayedScrollRow = 0.0;
        // Mode 2 is the pattern preview. Starting it again brings a running preview back to the
        // start along with the cursor; song playback is left where it is.
        if (engine.isPlaying() && engine.getPlayMode() == 2)
            playPatternPreview();
        repaint();
    };
    patPlayButton.onClick = [this] { playPatternPreview(); };
    patStopButton.onClick = [this] {
        engine.stopPreview();
        repaint();
    };
    recArmButton.onClick = [this] { engine.setMidiRecordEnabled (recArmButton.getToggleState()); };
    // requestedEntries keeps the last list that was asked for. With two or more in it, switching
    // the mode off shows the first pattern alone and switching it on again brings the whole list
    // back.
    multiViewButton.onClick = [this] {
        multiPatternEnabled = multiViewButton.getToggleState();
        if (requestedEntries.size() >= 2)
            showMultiplePatterns (requestedEntries);
        else if (! multiPatternEnabled && entries.size() >= 2)
            showMultiplePatterns (entries);
    };
    saveDefaultsButton.onClick = [this] { saveDefaults(); };
    fxRefButton.onClick = [this] { showEffectReference(); };

    midiButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    midiButton.onClick = [this] { showMidiRecordMenu(); };
    addAndMakeVisible (midiButton);

    headerLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    headerLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (headerLabel);

    for (auto v : kLengthIds)
        lengthBox.addItem (juce::String (v) + " Beats", v);
    for (auto v : kLpbIds)
        lpbBox.addItem (juce::String (v) + " LPB", v);
    for (auto v : kColumnIds)
        columnsBox.addItem (juce::String (v) + (v >= 2 ? " Cols" : " Col"), v);
    for (int v = 1; v <= 7; ++v)
        octaveBox.addItem ("Oct " + juce::String (v), v);
    for (auto v : kStepValues)
        stepBox.addItem ("Step " + juce::String (v), v + 100);

    lengthBox.setTooltip ("Pattern Length in Beats");
    lpbBox.setTooltip ("Lines Per Beat (Step Resolution)");
    columnsBox.setTooltip ("Number of Note Columns in Pattern");
    octaveBox.setTooltip ("Keyboard Note Entry Octave");
    stepBox.setTooltip (juce::CharPointer_UTF8 ("Edit Step \xe2\x80\x94 Rows to advance after entering a note"));

    octaveBox.setSelectedId (octave, juce::dontSendNotification);
    stepBox.setSelectedId (editStep + 100, juce::dontSendNotification);

    // A positive argument is the one to change and -1 keeps the pattern's own value. The id is 0
    // when nothing is selected, which must not reach the pattern as a length.
    lengthBox.onChange = [this] {
        if (lengthBox.getSelectedId() > 0)
            updatePatternGrid (lengthBox.getSelectedId(), -1, -1, -1);
    };
    lpbBox.onChange = [this] {
        if (lpbBox.getSelectedId() > 0)
            updatePatternGrid (-1, lpbBox.getSelectedId(), -1, -1);
    };
    columnsBox.onChange = [this] {
        if (columnsBox.getSelectedId() > 0)
            updatePatternGrid (-1, -1, columnsBox.getSelectedId(), -1);
    };
    octaveBox.onChange = [this] {
        const auto id = octaveBox.getSelectedId();
        octave = id >= 8 ? 7 : id <= 0 ? 1 : id;
    };
    stepBox.onChange = [this] {
        const auto id = stepBox.getSelectedId();
        // Undoes the offset of 100 given to the item ids: 108 gives step 8, while 100, or 0 for no
        // selection, gives step 0.
        editStep = id > 100 ? id - 100 : 0;
    };

    for (auto* box : { &lengthBox, &lpbBox, &columnsBox, &octaveBox, &stepBox })
        addAndMakeVisible (*box);

    hScroll.addListener (this);
    hScroll.setAutoHide (false);
    addAndMakeVisible (hScroll);
}

void TrackerView::resized()
{
    auto strip = getLocalBounds().removeFromTop (kToolbarHeight).reduced (4);
    // Widths and gaps are cut to what is left of the strip, so in a narrow view the last controls
    // shrink to nothing instead of getting negative sizes. In a view 100 wide, 62 remain after the
    // right-hand button and its gap: the first two buttons get 24 each, the third the last 10, and
    // the rest 0.
    const auto place = [&strip] (juce::Component& c, int width, int gap) {
        const auto w = std::min (width, strip.getWidth());
        c.setBounds (strip.removeFromLeft (w));
        strip.removeFromLeft (std::min (gap, strip.getWidth()));
    };
    // The reference button takes its space first, so it stays at the right edge even when the
    // other controls no longer fit.
    auto right = strip.removeFromRight (std::min (26, strip.getWidth()));
    fxRefButton.setBounds (right);
    strip.removeFromRight (std::min (4, strip.getWidth()));
    place (patStartButton, 24, 2);
    place (patPlayButton, 24, 2);
    place (patStopButton, 24, 4);
    place (recArmButton, 24, 2);
    place (midiButton, 88, 6);
    place (headerLabel, 130, 4);
    place (lengthBox, 74, 4);
    place (lpbBox, 66, 4);
    place (columnsBox, 68, 6);
    place (octaveBox, 60, 4);
    place (stepBox, 66, 4);
    place (saveDefaultsButton, 26, 6);
    place (followButton, 26, 4);
    place (multiViewButton, 26, 0);

    hScroll.setBounds (kGutterWidth, getHeight() - kScrollBarHeight, std::max (0, getWidth() - kGutterWidth),
                       kScrollBarHeight);
    // A new width changes how many columns fit, so the first visible column is worked out again
    // from the cursor's column.
    firstVisibleColumn = firstVisibleFor (layout, firstVisibleColumn, cursorColumn, getWidth());
}

void TrackerView::syncCombos()
{
    octaveBox.setSelectedId (octave, juce::dontSendNotification);
    stepBox.setSelectedId (editStep + 100, juce::dontSendNotification);
}

// Copies the edited pattern's values into the toolbar. Nothing is notified: otherwise each box
// would call updatePatternGrid(), which writes to the pattern and calls this method again. If the
// pattern is not found the values stay 0, which clears the boxes.
void TrackerView::syncControlsFromPattern()
{
    juce::String header = "No Clip Selected";
    int beats = 0, lpb = 0, columns = 0;
    const auto count = (int) entries.size();
    engine.readProject ([&] (const Project& song) {
        const auto* pattern = song.findPattern (editedPatternId);
        if (pattern == nullptr)
            return;
        if (count >= 2)
            header = juce::String (count) + " patterns : " + pattern->name;
        else
            header = (juce::isPositiveAndBelow (editedTrack, (int) song.tracks.size())
                          ? song.tracks[(size_t) editedTrack].name
                          : juce::String ("Track"))
                   + " : " + pattern->name;
        beats = pattern->beats;
        lpb = pattern->stepsPerBeat;
        columns = pattern->noteColumns;
    });
    headerLabel.setText (header, juce::dontSendNotification);
    lengthBox.setSelectedId (beats, juce::dontSendNotification);
    lpbBox.setSelectedId (lpb, juce::dontSendNotification);
    columnsBox.setSelectedId (columns, juce::dontSendNotification);
    syncCombos();
}

// Reshapes the edited pattern, changing only the values that are passed in. Zero or less means
// keep for the first three, but for fxCols only a negative value does, since a pattern may have no
// effect columns. A frozen or missing pattern is left alone, and the controls are then read back,
// so a box that was changed in vain returns to the real value.
void TrackerView::updatePatternGrid (int beats, int lpb, int noteCols, int fxCols)
{
    const auto patternId = editedPatternId, clipId = editedClipId;
    engine.mutateProjectChecked ([&] (Project& song) {
        auto* pattern = song.findPattern (patternId);
        if (pattern == nullptr || pattern->playsFrozenAudio())
            return;
        pattern->reshape (beats > 0 ? beats : pattern->beats, lpb > 0 ? lpb : pattern->stepsPerBeat,
                          noteCols > 0 ? noteCols : pattern->noteColumns, fxCols >= 0 ? fxCols : pattern->effectColumns);
        // A new length is also given to the edited clip. Other clips that play the same pattern
        // keep their own length, and a pattern opened without a clip changes none.
        if (beats > 0)
            for (auto& clip : song.clips)
                if (clip.id == clipId)
                    clip.lengthBeats = pattern->beats;
    });
    syncVis();
    syncControlsFromPattern();
    repaint();
}

void TrackerView::playPatternPreview()
{
    if (entries.size() < 2)
    {
        if (editedPatternId >= 0)
            engine.previewPattern (editedPatternId, editedTrack);
        return;
    }
    std::vector<std::pair<int, int>> list;
    // Each pattern is sent with its own track, so that all those shown together are also heard
    // together.
    for (const auto& entry : entries)
        list.emplace_back (entry.patternId, entry.track);
    engine.previewPatterns (list);
}

void TrackerView::saveDefaults()
{
    auto& defaults = getTrackerDefaults();
    // A box with nothing selected reports 0, so the values are raised to at least 1 before new
    // patterns are made from them.
    defaults.beats = std::max (1, lengthBox.getSelectedId());
    defaults.lpb = std::max (1, lpbBox.getSelectedId());
    defaults.noteCols = std::max (1, columnsBox.getSelectedId());
    defaults.fxCols = 0;
    defaults.octave = octave;
    defaults.step = editStep;

    juce::String error;
    // The shared defaults in memory have changed by now, so if the file cannot be written they
    // still hold for this session, and the user is told that saving failed.
    if (saveTrackerDefaultsFile (&error))
        saveDefaultsButton.setTooltip ("Saved. New patterns will start as " + juce::String (defaults.beats) + "b, "
                                       + juce::String (defaults.lpb) + " LPB, " + juce::String (defaults.noteCols)
                                       + " col, " + "Oct " + juce::String (defaults.octave) + ", Step "
                                       + juce::String (defaults.step));
    else
    {
        saveDefaultsButton.setTooltip ("Could not save tracker defaults. " + error);
        if (onWarning)
            onWarning ("Tracker Defaults", "Could not save tracker defaults. " + error);
    }
}

bool TrackerView::saveTrackerDefaultsFile (juce::String* error)
{
    const auto& d = getTrackerDefaults();
    juce::XmlElement root ("TrackerDefaults");
    root.setAttribute ("beats", d.beats);
    root.setAttribute ("lpb", d.lpb);
    root.setAttribute ("noteCols", d.noteCols);
    root.setAttribute ("fxCols", d.fxCols);
    root.setAttribute ("octave", d.octave);
    root.setAttribute ("step", d.step);
    return replaceFileWithText (trackerDefaultsFile(), root.toString(), error);
}

void TrackerView::showAddColumnMenu (int noteColumn, juce::Point<int> screenPos)
{
    // Starts as full, so a pattern that cannot be found is treated like one with no room. Eight or
    // more effect columns count as full.
    bool full = true;
    engine.readProject ([&] (const Project& song) {
        if (const auto* p = song.findPattern (editedPatternId))
            full = p->effectColumns > 7;
    });
    auto menu = buildAddColumnMenu (noteColumn, full);
    // The menu answers later, when the view may be gone. The safe pointer is null by then and the
    // choice is dropped.
    juce::Component::SafePointer<TrackerView> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPos.x, screenPos.y, 1, 1 }),
                        [safe, noteColumn] (int id) {
                            if (safe != nullptr)
                                safe->addColumnChosen (noteColumn, id);
                        });
}

void TrackerView::addColumnChosen (int noteColumn, int itemId)
{
    if (itemId == 1 || itemId == 2)
    {
        // Stays -1 when the pattern is missing or frozen, and then neither the layout nor the
        // cursor is touched.
        int added = -1;
        const auto patternId = editedPatternId;
        engine.mutateProjectChecked ([&] (Project& song) {
            auto* pattern = song.findPattern (patternId);
            if (pattern != nullptr && ! pattern->playsFrozenAudio())
                added = pattern->addFxColumn (noteColumn, itemId == 2);
        });
        if (added >= 0)
        {
            syncVis();
            // The returned number counts effect columns within the pattern and is not a place in
            // the layout, which mixes note and effect columns. So the layout is searched, and the
            // pattern id is compared too, since patterns shown side by side can have columns with
            // the same number.
            for (int i = 0; i < (int) layout.size(); ++i)
                if (! layout[(size_t) i].isNote && layout[(size_t) i].patternId == patternId
                    && layout[(size_t) i].index == added)
                    cursorColumn = i;
            cursorField = fieldFxCommand;
            ensureCursorVisible();
        }
    }
    invalidateCache();
    repaint();
}

void TrackerView::showColumnMenu (int fxColumn, juce::Point<int> screenPos)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove column");
    juce::Component::SafePointer<TrackerView> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPos.x, screenPos.y, 1, 1 }),
                        [safe, fxColumn] (int id) {
                            if (safe != nullptr)
                                safe->columnMenuChosen (fxColumn, id);
                        });
}

// Removes an effect column with its definition and every command in it. The later columns move
// down by one in fxDefs and in each row alike, so one index keeps meaning the same column: with
// column 1 of 0 to 2 removed, column 2 becomes 1 everywhere.
void TrackerView::columnMenuChosen (int fxColumn, int itemId)
{
    if (itemId != 1)
        return;
    const auto patternId = editedPatternId;
    engine.mutateProject ([&] (Project& song) {
        auto* p = song.findPattern (patternId);
        // The column was picked when the menu opened and the song may have changed since, so the
        // number is checked again inside the edit.
        if (p == nullptr || p->playsFrozenAudio() || ! juce::isPositiveAndBelow (fxColumn, p->effectColumns))
            return;
        // The definitions, like the effect list of a row, may be shorter than effectColumns, so
        // each is checked against its own size before erasing.
        if (fxColumn < (int) p->fxDefs.size())
            p->fxDefs.erase (p->fxDefs.begin() + fxColumn);
        for (auto& row : p->rows)
            if (fxColumn < (int) row.fx.size())
                row.fx.erase (row.fx.begin() + fxColumn);
        --p->effectColumns;
    });
    syncVis();
    // The layout is now shorter and the cursor may stand past its end or on a column of the other
    // kind. Both its column and its field are put right before they are used.
    cursorColumn = layout.empty() ? 0 : std::clamp (cursorColumn, 0, (int) layout.size() - 1);
    cursorField = layout.empty() || layout[(size_t) cursorColumn].isNote ? fieldNote : fieldFxCommand;
    ensureCursorVisible();
    invalidateCache();
    repaint();
}

void TrackerView::showEffectReference()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Tracker Effect Reference",
                                            effectReferenceText());
}

// --- edited target -------------------------------------------------------------

void TrackerView::resetCursor()
{
    // Sends the cursor and scroll to the top left at once, without easing. A play row of -1 means
    // that none is drawn.
    cursorRow = cursorColumn = firstVisibleColumn = 0;
    cursorField = fieldNote;
    targetScrollRow = displayedScrollRow = 0.0;
    playRow = -1;
}

// Shows one clip's pattern and leaves the combined view, as clearing entries switches the other
// methods to single mode. The track argument counts only while the clip is not found; otherwise
// the clip's own track is used. An unknown clip leaves the pattern at -1.
void TrackerView::setEditedClip (int clipId, int track)
{
    entries.clear();
    // Part of the cache key, so the row image is rebuilt even if the edit generation and the
    // pattern id stay the same.
    ++listGeneration;
    editedClipId = clipId;
    editedPatternId = -1;
    editedTrack = std::max (0, track);
    engine.readProject ([&] (const Project& song) {
        for (const auto& clip : song.clips)
            if (clip.id == clipId)
            {
                editedPatternId = clip.patternId;
                editedTrack = std::max (0, clip.trackIndex);
            }
    });
    resetCursor();
    syncVis();
    syncControlsFromPattern();
    invalidateCache();
    repaint();
}

void TrackerView::setEditedPattern (int patternId, int track)
{
    entries.clear();
    ++listGeneration;
    // With no clip id, a change of length alters the pattern alone, and during song playback any
    // clip that plays this pattern may supply the play row.
    editedClipId = -1;
    editedPatternId = patternId;
    editedTrack = std::max (0, track);
    resetCursor();
    syncVis();
    syncControlsFromPattern();
    invalidateCache();
    repaint();
}

// Two or more usable clips open the combined view and one opens alone. If none is left the view
// stays as it was.
void TrackerView::setEditedClips (const std::vector<int>& clipIds)
{
    std::vector<EditedPatternRef> list;
    engine.readProject ([&] (const Project& song) { list = entriesForClips (song, clipIds); });
    if (list.size() >= 2)
        showMultiplePatterns (list);
    else if (list.size() == 1)
        setEditedClip (list.front().clipId, list.front().track);
}

// Ids and tracks are paired by position, and unknown or repeated patterns are skipped without
// shifting the pairs. With patterns 5, 5, 9 and tracks 2, 3, 4 (5 and 9 being in the song), the
// list is 5 on track 2 and 9 on track 4. A pattern without a track of its own gets the edited
// track.
void TrackerView::setEditedPatterns (const std::vector<int>& patternIds, const std::vector<int>& trackIndices)
{
    std::vector<EditedPatternRef> list;
    engine.readProject ([&] (const Project& song) {
        for (size_t i = 0; i < patternIds.size(); ++i)
        {
            const auto* p = song.findPattern (patternIds[i]);
            if (p == nullptr || std::any_of (list.begin(), list.end(), [&] (auto& e) { return e.patternId == p->id; }))
                continue;
            const auto track = i < trackIndices.size() ? std::max (0, trackIndices[i]) : editedTrack;
            list.push_back ({ -1, p->id, track, p->colorIndex });
        }
    });
    if (list.size() >= 2)
        showMultiplePatterns (list);
    else if (list.size() == 1)
        setEditedPattern (list.front().patternId, list.front().track);
}

void TrackerView::showMultiplePatterns (const std::vector<EditedPatternRef>& list)
{
    if (list.empty())
        return;
    requestedEntries = list;
    if (! multiPatternEnabled)
    {
        // Taken by value because setEditedClip() and setEditedPattern() clear entries, and the
        // list passed in may be that very vector.
        const auto first = list.front();
        if (first.clipId >= 0)
            setEditedClip (first.clipId, first.track);
        else
            setEditedPattern (first.patternId, first.track);
        requestedEntries = list;
        return;
    }
    entries = list;
    ++listGeneration;
    resetCursor();
    // Sets the edited ids from the first entry, so it comes before the layout and the controls are
    // brought up to date.
    activateEntry (0);
    syncVis();
    syncControlsFromPattern();
    invalidateCache();
    repaint();
}

// Makes one of the patterns shown together the target of edits. The engine's selected track
// changes only when the target does, so repeated clicks inside one pattern leave a track selected
// elsewhere alone. A group out of range is ignored.
void TrackerView::activateEntry (int group)
{
    if (! juce::isPositiveAndBelow (group, (int) entries.size()))
        return;
    const auto changed = activeEntry != group || editedPatternId != entries[(size_t) group].patternId;
    activeEntry = group;
    editedClipId = entries[(size_t) group].clipId;
    editedPatternId = entries[(size_t) group].patternId;
    editedTrack = std::max (0, entries[(size_t) group].track);
    if (changed)
    {
        engine.setSelectedTrack (editedTrack);
        syncControlsFromPattern();
    }
}

void TrackerView::syncSelectedInstrument()
{
    selectedInstrument = engine.getSelectedInstrument();
}

void TrackerView::syncVis()
{
    engine.readProject ([this] (const Project& song) {
        if (entries.size() >= 2)
            layout = buildColumnLayout (song, entries, true);
        else
            layout = buildColumnLayout (song, { { editedClipId, editedPatternId, editedTrack, 0 } }, false);
    });
}

// The length of the grid is that of the longest pattern shown: 16 and 64 rows side by side give
// 64. It is at least 1, because callers take remainders by it and clamp to the last row, which
// would fail with 0.
int TrackerView::rowCount() const
{
    int rows = 0;
    for (const auto& c : layout)
        if (entries.size() >= 2 || c.patternId == editedPatternId)
            rows = std::max (rows, c.rows);
    return std::max (1, rows);
}

int TrackerView::rowHeight() const
{
    return rowHeightFor (skins.getCurrentSkin());
}

// The top of the fixed band in the middle of the grid, where the row at displayedScrollRow is
// drawn. With a grid 400 high and rows of 20 it lies 200 - 10 = 190 below the header.
int TrackerView::centreY() const
{
    return kHeaderBottom + gridHeight (getHeight()) / 2 - rowHeight() / 2;
}

bool TrackerView::isEditedPatternFrozen() const
{
    return editedPatternId >= 0 && engine.isPatternFrozen (editedPatternId);
}

// Runs an edit on a pattern inside a project change. False means that the edit did not run,
// because the id is negative or unknown or the pattern is frozen.
bool TrackerView::editPattern (int patternId, const std::function<void (Pattern&)>& edit)
{
    if (patternId < 0 || engine.isPatternFrozen (patternId))
        return false;
    bool found = false;
    engine.mutateProject ([&] (Project& song) {
        if (auto* p = song.findPattern (patternId))
        {
            found = true;
            edit (*p);
        }
    });
    return found;
}

void TrackerView::ensureCursorVisible()
{
    cursorRow = std::max (0, cursorRow);
    // Both scroll values are set, so the view follows the cursor at once and a glide still under
    // way is cut short.
    targetScrollRow = displayedScrollRow = cursorRow;
    if (layout.empty())
    {
        cursorColumn = 0;
        return;
    }
    cursorColumn = std::clamp (cursorColumn, 0, (int) layout.size() - 1);
    firstVisibleColumn = firstVisibleFor (layout, firstVisibleColumn, cursorColumn, getWidth());
}

// Moves the cursor and wraps at either end. Adding the total before the second remainder handles
// negative steps, since a C++ remainder keeps the sign: in 64 rows, row 63 plus 4 gives 3, and row
// 0 minus 1 gives -1, then 63.
void TrackerView::advanceCursor (int rows)
{
    const auto total = rowCount();
    cursorRow = ((cursorRow + rows) % total + total) % total;
    ensureCursorVisible();
    repaint();
}

// --- painting --------------------------------------------------------------------

void TrackerView::rebuildPatternCacheIfNeeded()
{
    const auto multiple = entries.size() >= 2;
    // Lists what the row image depends on; anything new that changes how rows look must be added
    // here or old pixels stay. The edit generation is read before the patterns are copied, so an
    // edit that arrives in between makes the next paint rebuild.
    const CacheKey key { engine.getEditGeneration(), multiple ? kMultipleKey : editedPatternId, listGeneration,
                         firstVisibleColumn, std::max (1, getWidth()), rowHeight(), skins.getCurrentIndex() };
    if (key == cacheKey && rowImage.isValid())
        return;

    syncVis();
    // The patterns are copied because their rows are painted later, after readProject() has
    // returned, when the song itself may have changed.
    cachePatterns.clear();
    const auto shown = multiple ? entries : std::vector<EditedPatternRef> { { editedClipId, editedPatternId, editedTrack, 0 } };
    engine.readProject ([&] (const Project& song) {
        for (const auto& entry : shown)
            if (const auto* p = song.findPattern (entry.patternId))
                cachePatterns.push_back (*p);
            else
                cachePatterns.emplace_back();
    });
    cacheKey = key;
    cachePatternFound = ! layout.empty();
    paintedBands.clear();
    if (! cachePatternFound)
    {
        // One valid pixel is enough for the check at the top to return early next time, so an
        // empty view does not rebuild on every paint.
        rowImage = juce::Image (juce::Image::ARGB, 1, 1, true);
        return;
    }

    cacheInput = {};
    cacheInput.skin = &skins.getCurrentSkin();
    cacheInput.layout = layout;
    cacheInput.multiple = multiple;
    cacheInput.firstVisible = firstVisibleColumn;
    cacheInput.width = key.width;
    cacheInput.rowHeight = key.rowHeight;
    cacheInput.rows = rowCount();
    const auto& first = cachePatterns.front();
    cacheInput.linesPerBeat = first.stepsPerBeat;
    // The pointers are taken once the vector is complete, since adding to it could move the
    // patterns. They hold until the next rebuild, which clears the copies and resets this input.
    for (const auto& p : cachePatterns)
        cacheInput.patterns.push_back (&p);
    // Sizes the image; its rows are painted as they come into view, so a long
    // pattern costs no more to show than a short one.
    paintRowImage (rowImage, cacheInput, 0, 0);
    // Rounded up so that a last, partly filled band counts: 64 rows make 16 bands and 65 make 17.
    paintedBands.assign ((size_t) (cacheInput.rows + kBandRows - 1) / kBandRows, false);

    cacheRows = cacheInput.rows;
    cacheBeats = first.beats;
    cacheLpb = first.stepsPerBeat;
    cacheNoteColumns = first.noteColumns;
    cacheFxColumns = first.effectColumns;
    ++cacheRebuilds;
}

// Paints the bands that overlap the rows from firstRow up to but not including endRow, and skips
// those already done. Rows 5 to 12 (endRow 13) need bands 1 to 3, which hold rows 4 to 15.
void TrackerView::paintRowBands (int firstRow, int endRow)
{
    for (int band = std::max (0, firstRow / kBandRows);
         band < (int) paintedBands.size() && band * kBandRows < endRow; ++band)
        if (! paintedBands[(size_t) band])
        {
            paintRowImage (rowImage, cacheInput, band * kBandRows, (band + 1) * kBandRows);
            paintedBands[(size_t) band] = true;
        }
}

// Draws from back to front: background, toolbar strip, column headers, row image, highlight bands
// with the cursor box, the covered texts once more, guide lines and the frozen banner. Moving a
// layer also changes which colours the texts must be readable on.
void TrackerView::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto width = getWidth();
    // A paint of part of the view (what a closing window uncovered) shows
    // only that part of a change, such as a frozen pattern's banner: what it
    // left out is still to be painted, so it is not noted as painted.
    const auto clip = g.getClipBounds();
    if (clip.contains (getLocalBounds()))
        paintedGeneration = engine.getEditGeneration();
    if (clip.contains (gridArea()))
    {
        paintedPlaying = engine.isPlaying();
        paintedPlayRow = playRow;
        paintedImageY = rowImageY();
    }
    rebuildPatternCacheIfNeeded();
    {
        // An opaque row image covers its part of the grid by itself.
        juce::Graphics::ScopedSaveState state (g);
        if (cachePatternFound && rowImage.isValid() && ! rowImage.hasAlphaChannel())
            g.excludeClipRegion (juce::Rectangle<int> (0, rowImageY(), rowImage.getWidth(), rowImage.getHeight())
                                     .getIntersection (gridArea()));
        // The part left out here is covered later, when the row image is drawn at the same
        // rowImageY(). The scroll position must therefore not change between the two.
        g.fillAll (skin.trackerBg);
    }
    g.setColour (skin.bgSurface);
    g.fillRect (0, 0, width, kToolbarHeight);
    g.setColour (skin.borderSubtle);
    g.fillRect (0, 31, width, 1);
    headerLabel.setColour (juce::Label::textColourId, skin.readable (skin.accentPrimary));

    rebuildPatternCacheIfNeeded();
    const auto columns = (int) layout.size();
    hScroll.setRangeLimits (0.0, std::max (1, columns));
    {
        int fit = 0, w = 0;
        // The scroll bar counts in columns, not pixels. Its thumb is as long as the number of
        // whole columns that fit from the first visible one, and at least 1 when not even one
        // fits.
        for (int i = firstVisibleColumn; i < columns && w + columnWidth (layout[(size_t) i]) <= width - kGutterWidth; ++i)
        {
            w += columnWidth (layout[(size_t) i]);
            ++fit;
        }
        // Sent without a notification, as this only mirrors firstVisibleColumn. scrollBarMoved()
        // is meant for moves made by the user and would ask for another repaint.
        hScroll.setCurrentRange (firstVisibleColumn, std::max (1, fit), juce::dontSendNotification);
    }

    if (! cachePatternFound)
    {
        g.setColour (skin.textMuted);
        g.setFont (14.0f);
        g.drawText (noPatternText(), 0, kToolbarHeight, width, std::max (1, getHeight() - kToolbarHeight),
                    juce::Justification::centred, true);
        return;
    }

    const bool multiple = entries.size() >= 2;
    // In single mode the layout is built with a fixed colour index of 0, so the colour of the
    // edited track is looked up here.
    const auto singleColour = [&] {
        int colourIndex = 0;
        engine.readProject ([&] (const Project& song) {
            if (juce::isPositiveAndBelow (editedTrack, (int) song.tracks.size()))
                colourIndex = song.tracks[(size_t) editedTrack].colorIndex;
        });
        return skin.trackColour (colourIndex);
    }();

    // Header row.
    g.setColour (skin.bgElevated);
    g.fillRect (0, 32, width, 22);
    g.setColour (readableOn (skin.bgElevated, skin.textSecondary));
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText ("ROW", 4, 32, 38, 22, juce::Justification::centred, false);
    int x = kGutterWidth;
    for (int i = firstVisibleColumn; i < columns && x < width; ++i)
    {
        const auto& c = layout[(size_t) i];
        const auto colour = multiple ? skin.trackColour (c.colourIndex) : singleColour;
        if (c.isNote)
        {
            g.setColour (colour.withAlpha (multiple ? 0.34f : 0.16f));
            g.fillRect (x + 1, 34, 146, 18);
            // Works out the colour that the translucent fill above leaves on the header, so that
            // the text can be chosen to read on it. The alpha values must match those of the fill.
            const auto band = skin.bgElevated.overlaidWith (colour.withAlpha (multiple ? 0.34f : 0.16f));
            g.setColour (readableOn (band, multiple ? skin.textPrimary : skin.textSecondary));
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawText (multiple ? c.header : "TRK" + juce::String (c.index + 1) + "  IN VL PN DL", x + 4, 32, 118, 22,
                        juce::Justification::centredLeft, true);
            const juce::Rectangle<float> plus ((float) x + 124.0f, 35.0f, 18.0f, 16.0f);
            g.setColour (skin.bgSurface);
            g.fillRoundedRectangle (plus, 4.0f);
            g.setColour (skin.borderSubtle);
            g.drawRoundedRectangle (plus, 4.0f, 1.0f);
            g.setColour (readableOn (skin.bgSurface, skin.accentPrimary));
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText ("+", plus, juce::Justification::centred, false);
        }
        else
        {
            g.setColour (colour.withAlpha (multiple ? 0.22f : 0.16f));
            g.fillRect (x + 1, 34, 52, 18);
            const auto band = skin.bgElevated.overlaidWith (colour.withAlpha (multiple ? 0.22f : 0.16f));
            g.setColour (readableOn (band, c.isSend ? skin.accentSecondary : skin.trackerFx));
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (c.isSend ? "SEND" : "FX", x + 4, 32, 46, 22, juce::Justification::centred, false);
        }
        if (multiple)
        {
            g.setColour (colour.withAlpha (0.95f));
            g.fillRect (x, 51, columnWidth (c), 3);
        }
        x += columnWidth (c);
    }
    g.setColour (skin.borderSubtle);
    g.fillRect (0, 53, width, 1);

    // Grid.
    const auto rh = rowHeight();
    const auto gh = gridHeight (getHeight());
    const auto e = centreY();
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (0, kHeaderBottom, width, gh);
        const auto imageY = rowImageY();
        // Turns the visible pixels into rows, with a spare row or more on each side for rows cut
        // by the edges. With the image top 200 above the header bottom, rows of 20 and a grid 400
        // high, the range is 200 / 20 - 1 = 9 to 600 / 20 + 2 = 32. The bands must be painted
        // before the image is drawn.
        paintRowBands ((kHeaderBottom - imageY) / rh - 1, (kHeaderBottom + gh - imageY) / rh + 2);
        g.drawImageAt (rowImage, 0, imageY);

        g.setColour (skin.accentPrimary.withAlpha (0.06f));
        g.fillRect (0, e, width, rh);
        if (playRow >= 0)
        {
            g.setColour (skin.trackerPlayRow);
            g.fillRect (0, imageY + playRow * rh, width, rh);
        }
        // Measured from the image, so the cursor band travels with its row while the view scrolls.
        // The band drawn at the centre stays still.
        const auto cursorY = imageY + cursorRow * rh;
        g.setColour (skin.trackerCursor.withAlpha (0.24f));
        g.fillRect (0, cursorY, width, rh);

        juce::Rectangle<float> cursorBox;
        if (juce::isPositiveAndBelow (cursorColumn, columns) && cursorColumn >= firstVisibleColumn)
        {
            const auto cx = columnLeft (layout, firstVisibleColumn, cursorColumn);
            juce::Rectangle<float> box;
            if (layout[(size_t) cursorColumn].isNote)
            {
                static constexpr int offsets[] = { 4, 40, 66, 92, 118 };
                // After the note, two neighbouring fields share one box: fields 1 and 2 give box
                // 1, fields 7 and 8 give box 4. The note box is wider than the others.
                const auto f = cursorField == fieldNote ? 0 : (cursorField + 1) / 2;
                box = { (float) (cx + offsets[std::clamp (f, 0, 4)]), (float) cursorY + 1.0f, f == 0 ? 30.0f : 22.0f,
                        (float) rh - 2.0f };
            }
            else
            {
                box = { (float) cx + 5.0f, (float) cursorY + 1.0f, 44.0f, (float) rh - 2.0f };
            }
            juce::Graphics::ScopedSaveState inner (g);
            // Keeps the cursor box out of the gutter, where the row numbers stand, while the
            // columns are scrolled sideways.
            g.reduceClipRegion (kGutterWidth, kHeaderBottom, std::max (0, width - kGutterWidth), gh);
            g.setColour (skin.trackerCursor.withAlpha (0.45f));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (skin.trackerCursor);
            g.drawRoundedRectangle (box, 3.0f, 1.2f);
            cursorBox = box;
        }

        // The bands and the box lie over the rows' texts: those rows' texts
        // are drawn again on top, in colours that read on what is now under them.
        std::vector<int> veiledRows { cursorRow };
        if (playRow >= 0 && playRow != cursorRow)
            veiledRows.push_back (playRow);
        for (const auto r : veiledRows)
        {
            const auto y = imageY + r * rh;
            if (y + rh <= kHeaderBottom || y >= kHeaderBottom + gh)
                continue;
            // Repeats the layers drawn above over this row, in the same order and with the same
            // alpha: centre, play row, cursor. A change to one of those fills has to be made here
            // as well, or the text colour is chosen for the wrong background.
            tracker::RowVeil veil;
            if (y == e)
                veil.band = veil.band.overlaidWith (skin.accentPrimary.withAlpha (0.06f));
            if (r == playRow)
                veil.band = veil.band.overlaidWith (skin.trackerPlayRow);
            if (r == cursorRow)
            {
                veil.band = veil.band.overlaidWith (skin.trackerCursor.withAlpha (0.24f));
                if (cursorBox.getWidth() > 0)
                {
                    veil.box = skin.trackerCursor.withAlpha (0.45f);
                    veil.boxLeft = (int) cursorBox.getX();
                    veil.boxRight = (int) std::ceil (cursorBox.getRight());
                }
            }
            tracker::paintRowTexts (g, cacheInput, r, y, veil);
        }

        g.setColour (skin.borderStrong.withAlpha (0.65f));
        // Lines at the first row's top and the last row's bottom show where the pattern begins and
        // ends. Each is drawn only while that edge is inside the grid.
        const auto top = imageY, end = imageY + rowCount() * rh;
        if (top >= kHeaderBottom && top < kHeaderBottom + gh)
            g.fillRect (0, top, width, 1);
        if (end >= kHeaderBottom && end < kHeaderBottom + gh)
            g.fillRect (0, end, width, 1);

        const auto lineColour = engine.isPlaying() && followOn() ? skin.playhead : skin.accentPrimary;
        g.setColour (lineColour.withAlpha (0.65f));
        g.fillRect (0, e, width, 1);
        g.fillRect (0, e + rh, width, 1);
        juce::Path triangle;
        triangle.addTriangle (2.0f, (float) e + 3.0f, 2.0f, (float) (e + rh) - 3.0f, 9.0f, (float) e + rh / 2.0f);
        g.setColour (lineColour.withAlpha (0.9f));
        g.fillPath (triangle);
    }

    if (isEditedPatternFrozen())
    {
        const juce::Rectangle<float> banner (48.0f, 56.0f, (float) width - 52.0f, 16.0f);
        g.setColour (skin.bgDeep.withAlpha (0.88f));
        g.fillRoundedRectangle (banner, 4.0f);
        g.setColour (juce::Colour (0xff8fd3ff));
        g.drawRoundedRectangle (banner, 4.0f, 1.0f);
        // The banner is translucent, so its text colour is chosen against the banner laid over the
        // tracker background.
        g.setColour (readableOn (skin.trackerBg.overlaidWith (skin.bgDeep.withAlpha (0.88f)), juce::Colour (0xff8fd3ff)));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (frozenBannerText(), 56, 56, width - 68, 16, juce::Justification::centredLeft, true);
    }
}

// --- mouse -------------------------------------------------------------------------

void TrackerView::mouseDown (const juce::MouseEvent& e)
{
    // Comes before the position checks, so a click on the toolbar's background or the gutter also
    // gives the view the keyboard.
    grabKeyboardFocus();
    const auto pos = e.getPosition();
    if (pos.y < kToolbarHeight || pos.x < kGutterWidth)
        return;
    // The song may have changed since the last paint, so the columns are brought up to date before
    // the click is matched to one.
    syncVis();
    if (layout.empty())
        return;

    int offset = 0;
    const auto column = columnAtX (layout, firstVisibleColumn, pos.x, offset);
    if (column < 0)
        return;
    // A reference into layout, so syncVis() must not run before its last use below.
    // activateEntry() does not rebuild the layout. It comes before the header menus because those
    // act on the edited pattern, which must be the one clicked.
    const auto& info = layout[(size_t) column];
    if (entries.size() >= 2)
        activateEntry (info.group);

    if (pos.y < kHeaderBottom)
    {
        const auto menu = headerClickMenu (info, offset, e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu(),
                                           e.mods.isPopupMenu());
        if (menu == HeaderMenu::addColumn)
            showAddColumnMenu (info.index, e.getScreenPosition());
        else if (menu == HeaderMenu::removeColumn)
            showColumnMenu (info.index, e.getScreenPosition());
        return;
    }

    // The reverse of how rows are placed: the centre band shows displayedScrollRow. With rows of
    // 20 and row 10 centred, a click 45 above the band's top gives -2.25 + 10 = 7.75, so row 7.
    // Dividing as a double and rounding down keeps clicks above the band on the right row.
    const auto row = (int) std::floor ((double) (pos.y - centreY()) / rowHeight() + displayedScrollRow);
    cursorRow = std::clamp (row, 0, rowCount() - 1);
    targetScrollRow = displayedScrollRow = cursorRow;
    cursorColumn = column;
    if (info.isNote)
    {
        cursorField = noteFieldAtOffset (offset);
        if (cursorField == fieldInstrumentHigh)
        {
            int instrument = -1;
            engine.readProject ([&] (const Project& song) {
                if (const auto* p = song.findPattern (info.patternId))
                {
                    // In a combined view the grid may be longer than this pattern, and rows past
                    // its end wrap round: row 20 of a 16-row pattern reads row 4. The lower bound
                    // of 1 avoids a remainder by zero.
                    const auto& r = p->rowAt (cursorRow % std::max (1, info.rows));
                    if (juce::isPositiveAndBelow (info.index, (int) r.notes.size()))
                        instrument = r.notes[(size_t) info.index].instrument;
                }
            });
            // A click on the instrument field picks up that note's instrument for further entry. A
            // negative value means there is none to take, and the selection stays.
            if (instrument >= 0)
            {
                selectedInstrument = engine.setSelectedInstrument (instrument);
                if (onInstrumentPicked)
                    onInstrumentPicked (instrument);
            }
        }
    }
    else
    {
        cursorField = fieldFxCommand;
    }
    repaint();
}

void TrackerView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Shift turns the vertical wheel into sideways scrolling, while a sideways wheel works without
    // it. Each event moves one column whatever its size, and a negative delta moves right.
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > 0.01f)
    {
        const auto delta = e.mods.isShiftDown() ? wheel.deltaY : wheel.deltaX;
        const auto step = delta < 0 ? 1 : -1;
        firstVisibleColumn = std::clamp (firstVisibleColumn + step, 0, std::max (0, (int) layout.size() - 1));
    }
    else if (wheel.deltaY != 0.0f)
    {
        // Only the target moves, by three rows, and the tick glides the display there. The cursor
        // stays on its row, so the next cursor move brings the view back to it.
        targetScrollRow = std::clamp (targetScrollRow + (wheel.deltaY > 0 ? -3.0 : 3.0), 0.0, (double) rowCount() - 1);
    }
    repaint();
}

void TrackerView::scrollBarMoved (juce::ScrollBar*, double start)
{
    firstVisibleColumn = std::clamp ((int) std::lround (start), 0, std::max (0, (int) layout.size() - 1));
    repaint();
}

// --- playback ---------------------------------------------------------------------

void TrackerView::followPlayingClips()
{
    const auto position = engine.positionBeats();
    std::vector<int> playing;
    engine.readProject ([&] (const Project& song) {
        for (const auto& clip : song.clips)
            if (clip.startBeat <= position && position < clip.startBeat + clip.lengthBeats
                && song.findPattern (clip.patternId) != nullptr)
                playing.push_back (clip.id);
    });
    // Sorted so that the order of clips in the song does not matter in the comparison. An
    // unchanged set returns early, which keeps the cursor from being reset on each tick, and a gap
    // without clips leaves the last pattern on show.
    std::sort (playing.begin(), playing.end());
    if (playing == followedClips || playing.empty())
        return;
    followedClips = playing;
    if (playing.size() == 1)
    {
        int track = 0;
        engine.readProject ([&] (const Project& song) {
            for (const auto& clip : song.clips)
                if (clip.id == playing.front())
                    track = clip.trackIndex;
        });
        setEditedClip (playing.front(), track);
    }
    else
    {
        setEditedClips (playing);
    }
}

// Finds the row now playing in the edited pattern, both as a fraction for scrolling and as a whole
// row. It returns false when that pattern is not sounding. With allowSwitch it may also move the
// edited ids to another clip, and the caller must then rebuild the layout.
bool TrackerView::computeLivePlayRowFrac (double& rowFrac, int& row, bool allowSwitch)
{
    const auto mode = engine.getPlayMode();
    if (mode == 0)
    {
        const auto position = engine.positionBeats();
        const bool single = entries.size() < 2;
        bool found = false;
        engine.readProject ([&] (const Project& song) {
            const Clip* hit = nullptr;
            for (const auto& clip : song.clips)
            {
                const bool inSpan = clip.startBeat <= position && position < clip.startBeat + clip.lengthBeats;
                if (! inSpan)
                    continue;
                // While following a single pattern, the first clip under the playhead on the
                // edited track wins, so the view passes from clip to clip along the track.
                if (allowSwitch && single && followOn() && clip.trackIndex == editedTrack)
                {
                    hit = &clip;
                    break;
                }
                // Otherwise a clip with the edited pattern is wanted. Any of them will do at
                // first, but the edited clip itself replaces one found earlier and is not replaced
                // by a later one.
                if (clip.patternId == editedPatternId && (editedClipId < 0 || clip.id == editedClipId || hit == nullptr))
                    hit = &clip;
            }
            if (hit == nullptr)
                return;
            const auto* p = song.findPattern (hit->patternId);
            if (p == nullptr)
                return;
            if (hit->id != editedClipId && allowSwitch && single && followOn())
            {
                editedClipId = hit->id;
                editedPatternId = hit->patternId;
                editedTrack = std::max (0, hit->trackIndex);
            }
            if (hit->patternId != editedPatternId && single)
                return;
            const auto rows = patternRows (*p);
            // A pattern shorter than its clip repeats. With 4 beats at 4 rows per beat in a clip
            // that starts at beat 8, position 13.5 is 5.5 beats in, 1.5 after the repeat, so row
            // 6. The upper limit just below the row count keeps the rounded-down row inside the
            // pattern.
            rowFrac = std::clamp (std::fmod (std::max (position - hit->startBeat, 0.0), (double) std::max (p->beats, 1))
                                      * p->stepsPerBeat,
                                  0.0, rows - 0.0001);
            row = std::clamp ((int) std::floor (rowFrac), 0, rows - 1);
            found = true;
        });
        return found;
    }
    // In the other modes the engine knows the position. The row query stands in when the finer one
    // has no answer, and a negative value from both means that the pattern is not playing.
    rowFrac = engine.playingPositionOfPattern (editedPatternId, editedTrack);
    if (rowFrac < 0.0)
        rowFrac = engine.playingRowOfPattern (editedPatternId, editedTrack);
    if (rowFrac < 0.0)
        return false;
    row = std::max (0, (int) std::floor (rowFrac));
    return true;
}

// Work that a later tick has to finish. It also keeps the timer running off screen, because key
// releases and a learned trigger are noticed in tickStep().
bool TrackerView::holdsKeysOrLearns() const
{
    return ! chordKeys.empty() || ! arpKeys.empty() || gesture.active || learningSkip;
}

void TrackerView::tick()
{
    const auto repaintsBefore = timerRepaints;
    tickStep();
    // The pace is told whether this tick found or left anything to do. The repaint counter shows
    // whether tickStep() asked for a repaint, and unequal scroll values mean that a glide is still
    // under way.
    pace.ticked (engine.isPlaying() || timerRepaints != repaintsBefore || holdsKeysOrLearns() || ! pendingEvents.empty()
                 || displayedScrollRow != targetScrollRow);
}

void TrackerView::tickStep()
{
    // A pattern preview does not count as playback here, so it neither calls onPlaybackStarted nor
    // makes the view follow clips.
    const auto playingNow = engine.isPlaying() && engine.getPlayMode() != 2;
    if (playingNow)
    {
        // True for one tick at each start. The followed set is cleared so that the clips under the
        // playhead are looked up afresh, even if they are the ones followed last time.
        if (! wasPlaying)
        {
            followedClips.clear();
            if (onPlaybackStarted)
                onPlaybackStarted();
        }
        if (multiPatternEnabled && followOn() && engine.getPlayMode() == 0)
            followPlayingClips();
    }
    else
    {
        followedClips.clear();
    }
    wasPlaying = playingNow;

    // These four come before the check for visibility, so that held keys are released and a learn
    // can end while the view is hidden.
    drainMidiRecordEvents();
    dropReleasedChordKeys();
    checkArpRelease();
    pollSkipLearning();

    if (! showing())
        return;
    selectedInstrument = engine.getSelectedInstrument();

    if (engine.isPlaying())
    {
        double rowFrac = 0.0;
        int row = -1;
        const auto before = editedClipId;
        if (computeLivePlayRowFrac (rowFrac, row, true))
        {
            playRow = row;
            // The lookup moved on to another clip, so the layout and toolbar still describe the
            // old one. They are rebuilt and the whole view is repainted; the scroll catches up on
            // the next tick.
            if (before != editedClipId)
            {
                syncVis();
                syncControlsFromPattern();
                timerRepaint (getLocalBounds());
                return;
            }
            if (followOn())
                targetScrollRow = displayedScrollRow = rowFrac;
        }
    }
    else
    {
        playRow = -1;
    }

    // Covers 35 percent of the remaining distance per tick: 10 rows away becomes 6.5, then 4.225.
    // Within 0.005 it takes the target exactly, as otherwise tick() would go on seeing a
    // difference long after the movement can be noticed.
    if (std::abs (displayedScrollRow - targetScrollRow) > 0.005)
        displayedScrollRow += (targetScrollRow - displayedScrollRow) * 0.35;
    else
        displayedScrollRow = targetScrollRow;

    // Only what moved since the last paint: the song, the play state, the
    // rows scrolling behind the band, or the play row alone.
    if (engine.getEditGeneration() != paintedGeneration)
        timerRepaint (getLocalBounds());
    else if (engine.isPlaying() != paintedPlaying || rowImageY() != paintedImageY)
        timerRepaint (gridArea());
    else if (playRow != paintedPlayRow)
    {
        const auto rh = rowHeight();
        // Both the row painted last and the new one are needed, the first to remove the band and
        // the second to draw it. The image has not moved, or the branch above would have been
        // taken, so the painted position holds for both; -1 means no row.
        for (const auto r : { paintedPlayRow, playRow })
            if (r >= 0)
                timerRepaint (gridArea().getIntersection ({ 0, paintedImageY + r * rh, getWidth(), rh }));
    }
}

// Repaints that a tick wants go through here so that they are counted, which is how tick() learns
// that something changed. An empty area is neither counted nor reported.
void TrackerView::timerRepaint (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    ++timerRepaints;
    if (onTimerRepaint)
        onTimerRepaint (area);
    repaint (area);
}

int TrackerView::rowImageY() const
{
    // Places the image so that the displayed row lands on the centre band: centre 300, rows of 20
    // and scroll 2.5 give 250. Rounding to whole pixels means that a scroll too small to see
    // leaves this unchanged and causes no repaint.
    return (int) std::lround (centreY() - displayedScrollRow * rowHeight());
}

juce::Rectangle<int> TrackerView::gridArea() const
{
    return { 0, kHeaderBottom, getWidth(), gridHeight (getHeight()) };
}

void TrackerView::lookAndFeelChanged()
{
    // An opaque view spares the panels behind it a paint under every repaint.
    setOpaque (skins.getCurrentSkin().trackerBg.isOpaque());
}
} // namespace velmora::ui
