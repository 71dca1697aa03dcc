#include "views/tracker/TrackerView.h"

#include "document/AtomicFile.h"
#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace tracker;

namespace
{
    constexpr int kLengthIds[] = { 4, 8, 16, 32 };
    constexpr int kLpbIds[] = { 1, 2, 4, 8, 12, 16 };
    constexpr int kColumnIds[] = { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32 };
    constexpr int kStepValues[] = { 0, 1, 2, 4, 8 };
    constexpr int kMultipleKey = -1000;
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

    ArpStepNotes toStepNotes (const ArpStep& step)
    {
        ArpStepNotes out;
        out.sounds = step.hasNotes;
        out.count = step.count;
        for (int i = 0; i < step.count && i < kArpMaxHeld; ++i)
            out.notes.emplace_back (step.notes[(size_t) i].note, step.notes[(size_t) i].velocity);
        out.gateLength = step.length;
        return out;
    }
} // namespace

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
    host.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    host.isKeyDown = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
    host.hasFocus = [this] { return hasKeyboardFocus (true); };
    host.isShowing = [this] { return isShowing(); };
    lastSounded.fill (-1);
    stepSlots.fill (-1);

    const auto& defaults = getTrackerDefaults();
    octave = std::clamp (defaults.octave, 1, 7);
    editStep = defaults.step;

    buildToolbar();
    midiSettings = loadMidiRecordSettings();
    applyMidiRecordSettings();
    engine.setMidiRecordEnabled (true);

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
    startTimerHz (60);
}

TrackerView::~TrackerView()
{
    stopTimer();
}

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
    button (followButton, "Follow Playhead - Keep active playing row centered", true);
    button (multiViewButton,
            "Multiple pattern mode - show every selected / playing pattern combined in one view (click for single pattern mode)",
            true);
    button (fxRefButton, "Tracker Effect Commands Reference", false);

    patStartButton.onClick = [this] {
        cursorRow = 0;
        targetScrollRow = displayedScrollRow = 0.0;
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
    const auto place = [&strip] (juce::Component& c, int width, int gap) {
        const auto w = std::min (width, strip.getWidth());
        c.setBounds (strip.removeFromLeft (w));
        strip.removeFromLeft (std::min (gap, strip.getWidth()));
    };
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
    firstVisibleColumn = firstVisibleFor (layout, firstVisibleColumn, cursorColumn, getWidth());
}

void TrackerView::syncCombos()
{
    octaveBox.setSelectedId (octave, juce::dontSendNotification);
    stepBox.setSelectedId (editStep + 100, juce::dontSendNotification);
}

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

void TrackerView::updatePatternGrid (int beats, int lpb, int noteCols, int fxCols)
{
    const auto patternId = editedPatternId, clipId = editedClipId;
    engine.mutateProject ([&] (Project& song) {
        auto* pattern = song.findPattern (patternId);
        if (pattern == nullptr || pattern->playsFrozenAudio())
            return;
        pattern->reshape (beats > 0 ? beats : pattern->beats, lpb > 0 ? lpb : pattern->stepsPerBeat,
                          noteCols > 0 ? noteCols : pattern->noteColumns, fxCols >= 0 ? fxCols : pattern->effectColumns);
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
    for (const auto& entry : entries)
        list.emplace_back (entry.patternId, entry.track);
    engine.previewPatterns (list);
}

void TrackerView::saveDefaults()
{
    auto& defaults = getTrackerDefaults();
    defaults.beats = std::max (1, lengthBox.getSelectedId());
    defaults.lpb = std::max (1, lpbBox.getSelectedId());
    defaults.noteCols = std::max (1, columnsBox.getSelectedId());
    defaults.fxCols = 0;
    defaults.octave = octave;
    defaults.step = editStep;

    if (saveTrackerDefaultsFile())
        saveDefaultsButton.setTooltip ("Saved. New patterns will start as " + juce::String (defaults.beats) + "b, "
                                       + juce::String (defaults.lpb) + " LPB, " + juce::String (defaults.noteCols)
                                       + " col, " + "Oct " + juce::String (defaults.octave) + ", Step "
                                       + juce::String (defaults.step));
    else
        saveDefaultsButton.setTooltip ("Could not save tracker defaults");
}

bool TrackerView::saveTrackerDefaultsFile()
{
    const auto& d = getTrackerDefaults();
    juce::XmlElement root ("TrackerDefaults");
    root.setAttribute ("beats", d.beats);
    root.setAttribute ("lpb", d.lpb);
    root.setAttribute ("noteCols", d.noteCols);
    root.setAttribute ("fxCols", d.fxCols);
    root.setAttribute ("octave", d.octave);
    root.setAttribute ("step", d.step);
    const auto file = trackerDefaultsFile();
    if (! file.getParentDirectory().createDirectory())
        return false;
    return replaceFileAtomically (file, root.toString());
}

void TrackerView::showAddColumnMenu (int noteColumn, juce::Point<int> screenPos)
{
    bool full = true;
    engine.readProject ([&] (const Project& song) {
        if (const auto* p = song.findPattern (editedPatternId))
            full = p->effectColumns > 7;
    });
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add column to TRK" + juce::String (noteColumn + 1));
    menu.addItem (1, "FX column  (effect commands)", ! full);
    menu.addItem (2, "Send column  (XYY: X = Global FX 0-F, YY = amount)", ! full);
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
        int added = -1;
        const auto patternId = editedPatternId;
        engine.mutateProject ([&] (Project& song) {
            auto* pattern = song.findPattern (patternId);
            if (pattern != nullptr && ! pattern->playsFrozenAudio())
                added = pattern->addFxColumn (noteColumn, itemId == 2);
        });
        if (added >= 0)
        {
            syncVis();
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

void TrackerView::columnMenuChosen (int fxColumn, int itemId)
{
    if (itemId != 1)
        return;
    const auto patternId = editedPatternId;
    engine.mutateProject ([&] (Project& song) {
        auto* p = song.findPattern (patternId);
        if (p == nullptr || p->playsFrozenAudio() || ! juce::isPositiveAndBelow (fxColumn, p->effectColumns))
            return;
        if (fxColumn < (int) p->fxDefs.size())
            p->fxDefs.erase (p->fxDefs.begin() + fxColumn);
        for (auto& row : p->rows)
            if (fxColumn < (int) row.fx.size())
                row.fx.erase (row.fx.begin() + fxColumn);
        --p->effectColumns;
    });
    syncVis();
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
    cursorRow = cursorColumn = firstVisibleColumn = 0;
    cursorField = fieldNote;
    targetScrollRow = displayedScrollRow = 0.0;
    playRow = -1;
}

void TrackerView::setEditedClip (int clipId, int track)
{
    entries.clear();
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
    editedClipId = -1;
    editedPatternId = patternId;
    editedTrack = std::max (0, track);
    resetCursor();
    syncVis();
    syncControlsFromPattern();
    invalidateCache();
    repaint();
}

void TrackerView::setEditedClips (const std::vector<int>& clipIds)
{
    std::vector<EditedPatternRef> list;
    engine.readProject ([&] (const Project& song) { list = entriesForClips (song, clipIds); });
    if (list.size() >= 2)
        showMultiplePatterns (list);
    else if (list.size() == 1)
        setEditedClip (list.front().clipId, list.front().track);
}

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
    activateEntry (0);
    syncVis();
    syncControlsFromPattern();
    invalidateCache();
    repaint();
}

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
        syncControlsFromPattern();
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

int TrackerView::centreY() const
{
    return kHeaderBottom + gridHeight (getHeight()) / 2 - rowHeight() / 2;
}

bool TrackerView::isEditedPatternFrozen() const
{
    return editedPatternId >= 0 && engine.isPatternFrozen (editedPatternId);
}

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
    targetScrollRow = displayedScrollRow = cursorRow;
    if (layout.empty())
    {
        cursorColumn = 0;
        return;
    }
    cursorColumn = std::clamp (cursorColumn, 0, (int) layout.size() - 1);
    firstVisibleColumn = firstVisibleFor (layout, firstVisibleColumn, cursorColumn, getWidth());
}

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
    const CacheKey key { engine.getEditGeneration(), multiple ? kMultipleKey : editedPatternId, listGeneration,
                         firstVisibleColumn, std::max (1, getWidth()), rowHeight(), skins.getCurrentIndex() };
    if (key == cacheKey && rowImage.isValid())
        return;

    syncVis();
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
    for (const auto& p : cachePatterns)
        cacheInput.patterns.push_back (&p);
    // Sizes the image; its rows are painted as they come into view, so a long
    // pattern costs no more to show than a short one.
    paintRowImage (rowImage, cacheInput, 0, 0);
    paintedBands.assign ((size_t) (cacheInput.rows + kBandRows - 1) / kBandRows, false);

    cacheRows = cacheInput.rows;
    cacheBeats = first.beats;
    cacheLpb = first.stepsPerBeat;
    cacheNoteColumns = first.noteColumns;
    cacheFxColumns = first.effectColumns;
    ++cacheRebuilds;
}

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

void TrackerView::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto width = getWidth();
    g.fillAll (skin.trackerBg);
    g.setColour (skin.bgSurface);
    g.fillRect (0, 0, width, kToolbarHeight);
    g.setColour (skin.borderSubtle);
    g.fillRect (0, 31, width, 1);
    headerLabel.setColour (juce::Label::textColourId, skin.accentPrimary);

    rebuildPatternCacheIfNeeded();
    const auto columns = (int) layout.size();
    hScroll.setRangeLimits (0.0, std::max (1, columns));
    {
        int fit = 0, w = 0;
        for (int i = firstVisibleColumn; i < columns && w + columnWidth (layout[(size_t) i]) <= width - kGutterWidth; ++i)
        {
            w += columnWidth (layout[(size_t) i]);
            ++fit;
        }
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
    g.setColour (skin.textSecondary);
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
            g.setColour (multiple ? skin.textPrimary : skin.textSecondary);
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawText (multiple ? c.header : "TRK" + juce::String (c.index + 1) + "  IN VL PN DL", x + 4, 32, 118, 22,
                        juce::Justification::centredLeft, true);
            const juce::Rectangle<float> plus ((float) x + 124.0f, 35.0f, 18.0f, 16.0f);
            g.setColour (skin.bgSurface);
            g.fillRoundedRectangle (plus, 4.0f);
            g.setColour (skin.borderSubtle);
            g.drawRoundedRectangle (plus, 4.0f, 1.0f);
            g.setColour (skin.accentPrimary);
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText ("+", plus, juce::Justification::centred, false);
        }
        else
        {
            g.setColour (colour.withAlpha (multiple ? 0.22f : 0.16f));
            g.fillRect (x + 1, 34, 52, 18);
            g.setColour (c.isSend ? skin.accentSecondary : skin.trackerFx);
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
        const auto imageY = (int) std::lround (e - displayedScrollRow * rh);
        paintRowBands ((kHeaderBottom - imageY) / rh - 1, (kHeaderBottom + gh - imageY) / rh + 2);
        g.drawImageAt (rowImage, 0, imageY);

        g.setColour (skin.accentPrimary.withAlpha (0.06f));
        g.fillRect (0, e, width, rh);
        if (playRow >= 0)
        {
            g.setColour (skin.trackerPlayRow);
            g.fillRect (0, imageY + playRow * rh, width, rh);
        }
        const auto cursorY = imageY + cursorRow * rh;
        g.setColour (skin.trackerCursor.withAlpha (0.24f));
        g.fillRect (0, cursorY, width, rh);

        if (juce::isPositiveAndBelow (cursorColumn, columns) && cursorColumn >= firstVisibleColumn)
        {
            const auto cx = columnLeft (layout, firstVisibleColumn, cursorColumn);
            juce::Rectangle<float> box;
            if (layout[(size_t) cursorColumn].isNote)
            {
                static constexpr int offsets[] = { 4, 40, 66, 92, 118 };
                const auto f = cursorField == fieldNote ? 0 : (cursorField + 1) / 2;
                box = { (float) (cx + offsets[std::clamp (f, 0, 4)]), (float) cursorY + 1.0f, f == 0 ? 30.0f : 22.0f,
                        (float) rh - 2.0f };
            }
            else
            {
                box = { (float) cx + 5.0f, (float) cursorY + 1.0f, 44.0f, (float) rh - 2.0f };
            }
            juce::Graphics::ScopedSaveState inner (g);
            g.reduceClipRegion (kGutterWidth, kHeaderBottom, std::max (0, width - kGutterWidth), gh);
            g.setColour (skin.trackerCursor.withAlpha (0.45f));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (skin.trackerCursor);
            g.drawRoundedRectangle (box, 3.0f, 1.2f);
        }

        g.setColour (skin.borderStrong.withAlpha (0.65f));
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
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (frozenBannerText(), 56, 56, width - 68, 16, juce::Justification::centredLeft, true);
    }
}

// --- mouse -------------------------------------------------------------------------

void TrackerView::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    const auto pos = e.getPosition();
    if (pos.y < kToolbarHeight || pos.x < kGutterWidth)
        return;
    syncVis();
    if (layout.empty())
        return;

    int offset = 0;
    const auto column = columnAtX (layout, firstVisibleColumn, pos.x, offset);
    if (column < 0)
        return;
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
                    const auto& r = p->rowAt (cursorRow % std::max (1, info.rows));
                    if (juce::isPositiveAndBelow (info.index, (int) r.notes.size()))
                        instrument = r.notes[(size_t) info.index].instrument;
                }
            });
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
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > 0.01f)
    {
        const auto delta = e.mods.isShiftDown() ? wheel.deltaY : wheel.deltaX;
        const auto step = delta < 0 ? 1 : -1;
        firstVisibleColumn = std::clamp (firstVisibleColumn + step, 0, std::max (0, (int) layout.size() - 1));
    }
    else if (wheel.deltaY != 0.0f)
    {
        targetScrollRow = std::clamp (targetScrollRow + (wheel.deltaY > 0 ? -3.0 : 3.0), 0.0, (double) rowCount() - 1);
    }
    repaint();
}

void TrackerView::scrollBarMoved (juce::ScrollBar*, double start)
{
    firstVisibleColumn = std::clamp ((int) std::lround (start), 0, std::max (0, (int) layout.size() - 1));
    repaint();
}

// --- keys ------------------------------------------------------------------------

bool TrackerView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        if (midiSettings.mode == 2 && recArmOn())
            advanceCursor (editStep);
        else
            engine.togglePlay();
        return true;
    }

    syncVis();
    if (layout.empty())
        return false;
    const auto rows = rowCount();
    const auto columns = (int) layout.size();
    cursorColumn = std::clamp (cursorColumn, 0, columns - 1);
    if (entries.size() >= 2)
        activateEntry (layout[(size_t) cursorColumn].group);
    const auto fieldOf = [this] (int column, bool fromLeft) {
        return layout[(size_t) column].isNote ? (fromLeft ? (int) fieldNote : (int) fieldDelayHigh) : (int) fieldFxCommand;
    };
    const auto moveToColumn = [&] (int column, bool fromLeft) {
        cursorColumn = (column % columns + columns) % columns;
        cursorField = fieldOf (cursorColumn, fromLeft);
        if (entries.size() >= 2)
            activateEntry (layout[(size_t) cursorColumn].group);
        ensureCursorVisible();
        repaint();
        return true;
    };

    if (code == juce::KeyPress::tabKey)
    {
        cursorColumn = ((cursorColumn + (key.getModifiers().isShiftDown() ? -1 : 1)) % columns + columns) % columns;
        cursorField = fieldOf (cursorColumn, true);
        if (entries.size() >= 2)
            activateEntry (layout[(size_t) cursorColumn].group);
        ensureCursorVisible();
        repaint();
        return true;
    }
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
    {
        advanceCursor (code == juce::KeyPress::pageUpKey ? -8 : code == juce::KeyPress::pageDownKey ? 8
                       : code == juce::KeyPress::upKey   ? -1 : 1);
        return true;
    }
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        cursorRow = code == juce::KeyPress::homeKey ? 0 : rows - 1;
        ensureCursorVisible();
        repaint();
        return true;
    }

    const auto& info = layout[(size_t) cursorColumn];
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const bool right = code == juce::KeyPress::rightKey;
        if (info.isNote)
        {
            const auto next = right ? noteFieldRight (cursorField) : noteFieldLeft (cursorField);
            if (next >= 0)
            {
                cursorField = next;
                repaint();
                return true;
            }
        }
        return moveToColumn (cursorColumn + (right ? 1 : -1), right);
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        const auto row = cursorRow % std::max (1, info.rows);
        const auto field = cursorField;
        editPattern (info.patternId, [&] (Pattern& p) { clearField (p, row, info, field); });
        advanceCursor (editStep);
        return true;
    }

    const auto c = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());
    if (c == 0)
        return false;
    const auto row = cursorRow % std::max (1, info.rows);

    if (info.isNote && cursorField == fieldNote)
    {
        if (isNoteOffKey (c))
        {
            handleNoteOffKey();
            return true;
        }
        const auto semitone = pianoSemitone (c);
        return semitone >= 0 && handleNoteKey (key, semitone);
    }

    const auto digit = hexDigitValue (c);
    if (info.isNote)
    {
        if (digit < 0)
            return false;
        int instrumentCount = 0;
        engine.readProject ([&] (const Project& song) { instrumentCount = (int) song.instruments.size(); });
        int written = -1;
        const auto field = cursorField;
        editPattern (info.patternId, [&] (Pattern& p) {
            written = enterHexDigit (p, row, info.index, field, digit, instrumentCount);
        });
        if (written >= 0 && (field == fieldInstrumentHigh || field == fieldInstrumentLow))
        {
            selectedInstrument = engine.setSelectedInstrument (written);
            if (onInstrumentPicked)
                onInstrumentPicked (written);
        }
        if (cursorField % 2 == 1)
        {
            ++cursorField;
            repaint();
        }
        else
        {
            --cursorField;
            advanceCursor (editStep);
        }
        return true;
    }

    if (cursorField == fieldFxCommand)
    {
        if (! acceptsFxCommand (info.isSend, c))
            return false;
        editPattern (info.patternId, [&] (Pattern& p) {
            if (row < p.rowCount() && info.index < (int) p.rows[(size_t) row].fx.size())
                p.rows[(size_t) row].fx[(size_t) info.index].command = (uint8_t) c;
        });
        cursorField = fieldFxParamHigh;
        repaint();
        return true;
    }
    if (digit < 0)
        return false;
    const bool high = cursorField == fieldFxParamHigh;
    editPattern (info.patternId, [&] (Pattern& p) {
        if (row < p.rowCount() && info.index < (int) p.rows[(size_t) row].fx.size())
        {
            auto& cell = p.rows[(size_t) row].fx[(size_t) info.index];
            cell.param = (uint8_t) (high ? (digit << 4) | (cell.param & 0x0f) : (cell.param & 0xf0) | digit);
        }
    });
    if (high)
    {
        cursorField = fieldFxParamLow;
        repaint();
    }
    else
    {
        cursorField = fieldFxCommand;
        advanceCursor (editStep);
    }
    return true;
}

void TrackerView::handleNoteOffKey()
{
    const auto& info = layout[(size_t) cursorColumn];
    if (recArmOn())
    {
        const auto row = cursorRow % std::max (1, info.rows);
        editPattern (info.patternId, [&] (Pattern& p) {
            if (row < p.rowCount() && info.index < p.noteColumns)
                p.rows[(size_t) row].notes[(size_t) info.index].note = NoteCell::kNoteOff;
        });
        advanceCursor (editStep);
    }
    // The note this column sounded last is the one to end; a fixed note would
    // leave it hanging.
    const auto column = std::clamp (info.index, 0, Pattern::kMaxNoteColumns - 1);
    const auto note = lastSounded[(size_t) column] >= 0 ? lastSounded[(size_t) column] : 60;
    engine.noteOff (editedTrack, note, engine.getSelectedInstrument(), info.index);
    lastSounded[(size_t) column] = -1;
}

bool TrackerView::handleNoteKey (const juce::KeyPress& key, int semitone)
{
    const auto& info = layout[(size_t) cursorColumn];
    const auto note = noteForKey (semitone, octave);
    const auto instrument = engine.getSelectedInstrument();
    const auto code = key.getKeyCode();
    const auto arp = engine.instrumentArpGate (instrument);

    if (arp.arpOn || arp.gateOn)
    {
        if (std::any_of (arpKeys.begin(), arpKeys.end(), [code] (const HeldKey& k) { return k.keyCode == code; }))
            return true;
        const auto row = cursorRow % std::max (1, info.rows);
        if (recArmOn() && ! gesture.active)
        {
            editPattern (info.patternId, [&] (Pattern& p) { writeNote (p, row, info.index, note, instrument); });
            advanceCursor (editStep);
            gesture = {};
            gesture.active = true;
            gesture.patternId = info.patternId;
            gesture.column = info.index;
            gesture.row = row;
            gesture.instrument = instrument;
            gesture.startMs = now();
        }
        else if (gesture.active && ! gesture.started)
        {
            gesture.notes.push_back (note);
        }
        arpKeys.push_back ({ code, note, instrument, info.index });
        engine.noteOn (editedTrack, note, instrument, 0.85f, info.index, 0);
        return true;
    }

    dropReleasedChordKeys();
    if (std::any_of (chordKeys.begin(), chordKeys.end(), [code] (const HeldKey& k) { return k.keyCode == code; }))
        return true;

    const bool first = chordKeys.empty();
    if (first)
    {
        chordRow = cursorRow % std::max (1, info.rows);
        chordColumn = info.index;
    }
    const auto column = chordColumn + (int) chordKeys.size();
    if (recArmOn())
        editPattern (info.patternId, [&] (Pattern& p) { writeNote (p, chordRow, column, note, instrument); });
    chordKeys.push_back ({ code, note, instrument, column });
    lastSounded[(size_t) std::clamp (column, 0, Pattern::kMaxNoteColumns - 1)] = note;
    engine.noteOn (editedTrack, note, instrument, 0.85f, column, 0);
    // Auditioning with RecArm off leaves the cursor where it is.
    if (first && recArmOn())
        advanceCursor (editStep);
    else
        repaint();
    return true;
}

void TrackerView::dropReleasedChordKeys()
{
    // Each chord key ends its own note when let go, so no voice hangs.
    for (auto it = chordKeys.begin(); it != chordKeys.end();)
    {
        if (! focused() || ! keyDown (it->keyCode))
        {
            engine.noteOff (editedTrack, it->note, it->instrument, it->column);
            it = chordKeys.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

bool TrackerView::keyStateChanged (bool)
{
    dropReleasedChordKeys();
    checkArpRelease();
    return false;
}

void TrackerView::focusLost (FocusChangeType)
{
    releaseAllKeys();
}

void TrackerView::releaseAllKeys()
{
    for (const auto& k : chordKeys)
        engine.noteOff (editedTrack, k.note, k.instrument, k.column);
    chordKeys.clear();
    for (const auto& k : arpKeys)
        engine.noteOff (editedTrack, k.note, k.instrument, 0);
    arpKeys.clear();
    if (gesture.active)
        endFxGesture();
}

void TrackerView::checkArpRelease()
{
    if (arpKeys.empty() && ! gesture.active)
        return;
    const bool hasFocus = focused();
    for (auto it = arpKeys.begin(); it != arpKeys.end();)
    {
        if (! hasFocus || ! keyDown (it->keyCode))
        {
            engine.noteOff (editedTrack, it->note, it->instrument, 0);
            it = arpKeys.erase (it);
        }
        else
        {
            ++it;
        }
    }
    if (gesture.active && ! arpKeys.empty())
    {
        if (! gesture.started && now() - gesture.startMs >= 300.0)
            gesture.started = true;
        if (gesture.started)
            writeFxSteps();
    }
    if (arpKeys.empty() && gesture.active)
        endFxGesture();
}

void TrackerView::writeFxSteps()
{
    const auto settings = engine.instrumentArpGate (gesture.instrument);
    if (! settings.arpOn && ! settings.gateOn)
        return;

    std::vector<ArpNote> held;
    for (const auto& k : arpKeys)
        if (held.size() < (size_t) kArpMaxHeld
            && std::none_of (held.begin(), held.end(), [&] (const ArpNote& n) { return n.note == k.note; }))
            held.push_back ({ k.note, 110 });

    const auto grid = AudioEngine::arpGridBeats (settings.rate);
    const auto elapsedBeats = (now() - gesture.startMs) / 1000.0 * engine.getPublishedTempo() / 60.0;
    const auto target = (int) std::floor (elapsedBeats / grid) + 1;
    if (gesture.stepsWritten >= target)
        return;

    int lastRow = -1, rows = 64;
    bool columnsChanged = false;
    const auto patternId = gesture.patternId;
    if (! engine.isPatternFrozen (patternId))
        engine.mutateProject ([&] (Project& song) {
            auto* p = song.findPattern (patternId);
            if (p == nullptr)
                return;
            rows = p->rowCount();
            const auto before = std::make_pair (p->noteColumns, p->effectColumns);
            const auto lpb = std::max (1, p->stepsPerBeat);
            for (int i = gesture.stepsWritten; i < target; ++i)
            {
                const auto start = gesture.row + (int) std::lround (grid * i * lpb);
                const auto length = std::max ((int) (std::lround (lpb * grid * (i + 1)) - std::lround (lpb * grid * i)), 1);
                const auto step = AudioEngine::stepArpGate (held.data(), (int) held.size(), settings, i);
                if (! p->writeArpStep (start, gesture.column, gesture.instrument, toStepNotes (step), length))
                {
                    gesture.stepsWritten = target;
                    break;
                }
                lastRow = start + length;
                gesture.stepsWritten = i + 1;
            }
            columnsChanged = before != std::make_pair (p->noteColumns, p->effectColumns);
        });

    if (lastRow >= 0)
    {
        cursorRow = std::min (lastRow, rows - 1);
        ensureCursorVisible();
    }
    if (columnsChanged)
    {
        syncVis();
        if (onTracksChanged)
            onTracksChanged();
    }
    repaint();
}

void TrackerView::endFxGesture()
{
    const auto g = gesture;
    gesture = {};
    if (! g.started && ! g.notes.empty())
    {
        if (! engine.isPatternFrozen (g.patternId))
            engine.mutateProject ([&] (Project& song) {
                auto* p = song.findPattern (g.patternId);
                if (p == nullptr || g.row < 0 || g.row >= p->rowCount())
                    return;
                const auto wanted = std::min ((int) g.notes.size() + g.column + 1, Pattern::kMaxNoteColumns);
                if (p->noteColumns < wanted)
                    p->reshape (p->beats, p->stepsPerBeat, wanted, p->effectColumns);
                for (int k = 0; k < (int) g.notes.size() && g.column + 1 + k < p->noteColumns; ++k)
                {
                    auto& cell = p->rows[(size_t) g.row].notes[(size_t) (g.column + 1 + k)];
                    cell.note = (int16_t) g.notes[(size_t) k];
                    cell.instrument = (int16_t) g.instrument;
                    if (cell.volume < 0)
                        cell.volume = 110;
                }
            });
        syncVis();
        repaint();
        return;
    }
    if (! g.started || g.stepsWritten <= 0)
        return;

    const auto settings = engine.instrumentArpGate (g.instrument);
    const auto grid = AudioEngine::arpGridBeats (settings.rate);
    int endRow = -1, rows = 64;
    if (! engine.isPatternFrozen (g.patternId))
        engine.mutateProject ([&] (Project& song) {
            auto* p = song.findPattern (g.patternId);
            if (p == nullptr)
                return;
            rows = p->rowCount();
            const auto lpb = std::max (1, p->stepsPerBeat);
            const auto s = g.stepsWritten;
            endRow = g.row + (int) std::lround (grid * (s - 1) * lpb)
                   + std::max ((int) (std::lround (lpb * s * grid) - std::lround (lpb * (s - 1) * grid)), 1);
            if (endRow < rows && g.column < p->noteColumns)
                if (auto& cell = p->rows[(size_t) endRow].notes[(size_t) g.column]; cell.note == NoteCell::kEmpty)
                    cell.note = NoteCell::kNoteOff;
        });
    if (endRow >= 0)
    {
        cursorRow = std::min (endRow, rows - 1);
        ensureCursorVisible();
    }
    repaint();
}

// --- MIDI recording -----------------------------------------------------------------

void TrackerView::applyMidiRecordSettings()
{
    saveMidiRecordSettings (midiSettings);
    engine.setMidiRecordSettings (midiSettings);
    for (auto& slot : liveSlots)
        slot = {};
    stepSlots.fill (-1);
    midiButton.setButtonText (midiButtonText (midiSettings, learningSkip));
    midiButton.setToggleState (midiSettings.mode != 0, juce::dontSendNotification);
}

void TrackerView::toggleMidiRecord()
{
    midiSettings.mode = midiSettings.mode == 0 ? 1 : 0;
    applyMidiRecordSettings();
}

void TrackerView::showMidiRecordMenu()
{
    auto menu = buildMidiRecordMenu (midiSettings, engine.getMidiInputDevices());
    juce::Component::SafePointer<TrackerView> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&midiButton), [safe] (int id) {
        if (safe != nullptr)
            safe->midiRecordMenuChosen (id);
    });
}

void TrackerView::midiRecordMenuChosen (int itemId)
{
    const auto result = applyMidiRecordMenuChoice (midiSettings, itemId, engine.getMidiInputDevices());
    if (result == MidiMenuResult::learnSkip)
    {
        learningSkip = true;
        engine.armAdvanceTriggerLearn (true);
        midiButton.setButtonText (midiButtonText (midiSettings, true));
    }
    else if (result == MidiMenuResult::changed)
    {
        applyMidiRecordSettings();
    }
}

void TrackerView::pollSkipLearning()
{
    if (! learningSkip)
        return;
    midirec::Trigger trigger;
    if (engine.takeLearnedAdvanceTrigger (trigger))
    {
        midiSettings.skipKind = trigger.kind;
        midiSettings.skipNumber = trigger.number;
        midiSettings.skipChannel = trigger.channel;
        learningSkip = false;
        applyMidiRecordSettings();
    }
    else if (! engine.isLearningAdvanceTrigger())
    {
        // The engine gave up without a capture.
        learningSkip = false;
        midiButton.setButtonText (midiButtonText (midiSettings, false));
    }
}

void TrackerView::drainMidiRecordEvents()
{
    pendingEvents.clear();
    engine.drainMidiRecordEvents (pendingEvents);
    if (! showing() || editedPatternId < 0)
    {
        for (auto& slot : liveSlots)
            slot = {};
        stepSlots.fill (-1);
        return;
    }
    for (const auto& event : pendingEvents)
    {
        if (midiSettings.mode == 1)
            recordLiveEvent (event);
        else if (midiSettings.mode == 2)
            recordStepEvent (event);
        else if (event.kind != 2 && ! layout.empty()
                 && layout[(size_t) std::clamp (cursorColumn, 0, (int) layout.size() - 1)].isNote
                 && cursorField == fieldNote)
            recordStepEvent (event);
    }
}

bool TrackerView::writeRecordedNote (int j, int row, int note, int velocity, int delay, LiveSlot* slot)
{
    if (engine.isPatternFrozen (editedPatternId))
        return false;
    int noteColumn = 0;
    for (int i = std::clamp (cursorColumn, 0, (int) layout.size() - 1); i >= 0 && ! layout.empty(); --i)
        if (layout[(size_t) i].isNote)
        {
            noteColumn = layout[(size_t) i].index;
            break;
        }

    const RecordTarget target { editedClipId, editedPatternId, editedTrack };
    const auto instrument = engine.getSelectedInstrument();
    const auto spread = midiSettings.spread;
    bool written = false, tracksChanged = false;
    engine.mutateProject ([&] (Project& song) {
        if (const auto* edited = song.findPattern (target.patternId))
            noteColumn = std::clamp (noteColumn, 0, edited->noteColumns - 1);
        const auto place = placeChordNote (song, target, noteColumn, j, spread);
        tracksChanged = place.tracksChanged;
        if (place.pattern == nullptr || row < 0 || row >= place.pattern->rowCount())
            return;
        auto& cell = place.pattern->rows[(size_t) row].notes[(size_t) place.column];
        cell.note = (int16_t) std::clamp (note, 0, 127);
        cell.instrument = (int16_t) instrument;
        cell.volume = (int16_t) std::clamp (velocity, 1, 127);
        cell.delay = (uint8_t) delay;
        written = true;
        if (slot != nullptr)
        {
            slot->track = place.track;
            slot->patternId = place.pattern->id;
            slot->column = place.column;
            slot->row = row;
        }
    });
    if (tracksChanged && onTracksChanged)
        onTracksChanged();
    return written;
}

void TrackerView::recordLiveEvent (const midirec::Event& event)
{
    if (event.kind == 2)
        return;

    double clipStart = 0.0, clipEnd = 1.0e12;
    int beats = 1, lpb = 1, rows = 1;
    engine.readProject ([&] (const Project& song) {
        for (const auto& clip : song.clips)
            if (clip.id == editedClipId)
            {
                clipStart = clip.startBeat;
                clipEnd = clip.startBeat + clip.lengthBeats;
            }
        if (const auto* p = song.findPattern (editedPatternId))
        {
            beats = p->beats;
            lpb = p->stepsPerBeat;
            rows = p->rowCount();
        }
    });
    auto position = event.beat;
    if (! event.previewMode)
    {
        if (event.beat < clipStart - 0.02 || event.beat >= clipEnd)
            return;
        position = std::max (0.0, event.beat - clipStart);
    }

    if (event.kind == 0)
    {
        if (! event.playing)
            return;
        int j = -1;
        for (int i = 0; i < (int) liveSlots.size() && j < 0; ++i)
            if (liveSlots[(size_t) i].note == event.note)
                j = i;
        for (int i = 0; i < (int) liveSlots.size() && j < 0; ++i)
            if (liveSlots[(size_t) i].note < 0)
                j = i;
        if (j < 0)
            return;
        const auto at = liveRowAndDelay (position, beats, lpb, rows, midiSettings.quantizeRows);
        auto& slot = liveSlots[(size_t) j];
        slot.note = event.note;
        slot.pad = engine.isPadSamplerInstrument (engine.getSelectedInstrument());
        if (! writeRecordedNote (j, at.row, event.note, event.velocity, at.delay, &slot))
            slot.patternId = -1;
        return;
    }

    for (auto& slot : liveSlots)
    {
        if (slot.note != event.note)
            continue;
        const auto on = slot;
        slot = {};
        if (! event.playing || on.pad || on.patternId < 0 || engine.isPatternFrozen (on.patternId))
            break;
        auto at = liveRowAndDelay (position, beats, lpb, rows, midiSettings.quantizeRows);
        if (at.row == on.row)
            at = { at.row + 1, 0 };
        engine.mutateProject ([&] (Project& song) {
            auto* p = song.findPattern (on.patternId);
            if (p == nullptr || at.row >= p->rowCount() || on.column >= p->noteColumns)
                return;
            auto& cell = p->rows[(size_t) at.row].notes[(size_t) on.column];
            if (cell.note == NoteCell::kEmpty)
            {
                cell.note = NoteCell::kNoteOff;
                cell.delay = (uint8_t) at.delay;
            }
        });
        break;
    }
}

void TrackerView::recordStepEvent (const midirec::Event& event)
{
    if (event.kind == 2)
    {
        advanceCursor (editStep);
        return;
    }
    if (event.kind == 0)
    {
        if (std::all_of (stepSlots.begin(), stepSlots.end(), [] (int n) { return n < 0; }))
        {
            stepChordCounter = 0;
            stepChordRow = cursorRow;
        }
        const auto free = std::find (stepSlots.begin(), stepSlots.end(), -1);
        if (free == stepSlots.end())
            return;
        *free = event.note;
        const auto j = std::min (stepChordCounter, 31);
        ++stepChordCounter;
        writeRecordedNote (j, stepChordRow, event.note, event.velocity, 0, nullptr);
        repaint();
        return;
    }
    const auto held = std::find (stepSlots.begin(), stepSlots.end(), event.note);
    if (held == stepSlots.end())
        return;
    *held = -1;
    if (std::all_of (stepSlots.begin(), stepSlots.end(), [] (int n) { return n < 0; }))
    {
        cursorRow = stepChordRow;
        advanceCursor (editStep);
    }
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
                if (allowSwitch && single && followOn() && clip.trackIndex == editedTrack)
                {
                    hit = &clip;
                    break;
                }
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
            rowFrac = std::clamp (std::fmod (std::max (position - hit->startBeat, 0.0), (double) std::max (p->beats, 1))
                                      * p->stepsPerBeat,
                                  0.0, rows - 0.0001);
            row = std::clamp ((int) std::floor (rowFrac), 0, rows - 1);
            found = true;
        });
        return found;
    }
    rowFrac = engine.playingPositionOfPattern (editedPatternId, editedTrack);
    if (rowFrac < 0.0)
        rowFrac = engine.playingRowOfPattern (editedPatternId, editedTrack);
    if (rowFrac < 0.0)
        return false;
    row = std::max (0, (int) std::floor (rowFrac));
    return true;
}

void TrackerView::tick()
{
    const auto playingNow = engine.isPlaying() && engine.getPlayMode() != 2;
    if (playingNow)
    {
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
            const auto changed = row != playRow;
            playRow = row;
            if (before != editedClipId)
            {
                syncVis();
                syncControlsFromPattern();
            }
            if (followOn())
            {
                targetScrollRow = displayedScrollRow = rowFrac;
                repaint();
                return;
            }
            if (changed)
                repaint();
        }
    }
    else
    {
        playRow = -1;
    }

    if (std::abs (displayedScrollRow - targetScrollRow) > 0.005)
    {
        displayedScrollRow += (targetScrollRow - displayedScrollRow) * 0.35;
        repaint();
    }
    else if (displayedScrollRow != targetScrollRow)
    {
        displayedScrollRow = targetScrollRow;
        repaint();
    }
    else if (! engine.isPlaying() && ++settledTicks % 20 == 0)
    {
        repaint();
    }
}
} // namespace velmora::ui
