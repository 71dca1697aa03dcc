// The tracker's computer keyboard: cursor moves, typed values and notes,
// chord spread and the arpeggio capture of held keys.
#include "views/tracker/TrackerView.h"

#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace tracker;

namespace
{
    // Bridges the engine's arpeggio step and Pattern::writeArpStep, which takes its notes as note
    // and velocity pairs. The copy stops at kArpMaxHeld even if the step reports a larger count.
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

// Returns true when the key was used and false to let it travel on to other components. Movement
// keys are dealt with first, then deletion, and only then is the typed character read as a note,
// digit or effect command for the field under the cursor.
bool TrackerView::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        // Space is settled before the layout is looked at, so it also works with no pattern on
        // show. With record arm on in mode 2 it steps the cursor and leaves the transport alone.
        if (midiSettings.mode == 2 && recArmOn())
            advanceCursor (editStep);
        else if (onTogglePlay)
            onTogglePlay();
        else
            engine.togglePlay();
        return true;
    }

    syncVis();
    // An empty layout has to stop here: the clamp below would get an upper bound of -1, and the
    // lookups after it would index an empty vector.
    if (layout.empty())
        return false;
    const auto rows = rowCount();
    const auto columns = (int) layout.size();
    cursorColumn = std::clamp (cursorColumn, 0, columns - 1);
    if (entries.size() >= 2)
        activateEntry (layout[(size_t) cursorColumn].group);
    // Entering a note column from the left lands on its note, and from the right on its high delay
    // digit. An effect column is entered at its command from either side.
    const auto fieldOf = [this] (int column, bool fromLeft) {
        return layout[(size_t) column].isNote ? (fromLeft ? (int) fieldNote : (int) fieldDelayHigh) : (int) fieldFxCommand;
    };
    const auto moveToColumn = [&] (int column, bool fromLeft) {
        // The remainder of a negative number is negative in C++, hence the added column count.
        // With 6 columns, moving left from column 0 gives -1, then 5, the last column.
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
        // Unlike the arrow keys, Tab skips the fields within a column and lands on the first field
        // in both directions.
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
            // A negative result means the cursor is already at the outer field on that side, so
            // control falls through to the neighbouring column.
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
        // Patterns shown side by side can differ in length, so the cursor row wraps into this
        // column's own pattern: row 70 in a 64-row pattern edits row 6. The max keeps a row count
        // of zero from becoming a division by zero.
        const auto row = cursorRow % std::max (1, info.rows);
        const auto field = cursorField;
        editPattern (info.patternId, [&] (Pattern& p) { clearField (p, row, info, field); });
        advanceCursor (editStep);
        return true;
    }

    const auto c = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());
    // Keys that produce no character are passed on unused. Upper-casing above makes typed letters
    // work the same with or without Shift.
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
        // Stays -1 if editPattern does not run the edit, so a refused digit leaves the selected
        // instrument unchanged.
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
        // An odd field is the high digit and the even one after it the low digit. Typing in field
        // 3 moves to 4; typing in 4 returns to 3 and advances by the edit step, ready for the same
        // value further down.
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
            // The indices come from the layout, so they are checked against the pattern itself
            // before the cell is touched; a position outside it writes nothing.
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
            // Each digit replaces its own half of the byte. With 0x3C stored, typing 7 gives 0x7C
            // in the high field and 0x37 in the low one.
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
        // Entry runs from command to high digit to low digit, then back to the command after the
        // edit step, so whole effects can be typed without arrow keys.
        cursorField = fieldFxCommand;
        advanceCursor (editStep);
    }
    return true;
}

void TrackerView::handleNoteOffKey()
{
    const auto& info = layout[(size_t) cursorColumn];
    // The cell is written only with record arm on, but the sounding note is ended in both cases.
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

// Takes one of two paths. With arpeggio or gate on, held keys feed a timed gesture that
// checkArpRelease carries on; otherwise they form a chord spread over neighbouring columns. Both
// use the key code to swallow the auto-repeat of a held key.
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
        // The first key is written at once and fixes the gesture's row before the cursor advances.
        // Keys added before the gesture counts as started are also collected in gesture.notes, in
        // case it turns out to be a short chord.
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

    // Released keys must go first: a leftover entry would make a fresh press of the same key look
    // like auto-repeat, and would push the next note one column too far.
    dropReleasedChordKeys();
    if (std::any_of (chordKeys.begin(), chordKeys.end(), [code] (const HeldKey& k) { return k.keyCode == code; }))
        return true;

    const bool first = chordKeys.empty();
    if (first)
    {
        // The first key pins the row and column, because the cursor moves on straight after it.
        // With a step of 1 and a start at row 8, column 1, a second key held with it still goes to
        // row 8, in column 2.
        chordRow = cursorRow % std::max (1, info.rows);
        chordColumn = info.index;
    }
    const auto column = chordColumn + (int) chordKeys.size();
    if (recArmOn())
        editPattern (info.patternId, [&] (Pattern& p) { writeNote (p, chordRow, column, note, instrument); });
    chordKeys.push_back ({ code, note, instrument, column });
    // More keys can be held than there are columns, so the index is clamped to stay inside the
    // array.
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
        // Losing focus counts as letting go of every key, since the view can no longer rely on
        // being told of the release.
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
    // An unfinished gesture is still completed here, so a capture cut short by losing focus keeps
    // its chord or gets its closing note-off.
    if (gesture.active)
        endFxGesture();
}

// Drives a gesture from held keys to its end. Released keys are removed first, so writeFxSteps
// sees only the notes still down, and the gesture ends once the last key is up.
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
        // Holding for 300 ms turns the gesture into an arpeggio; letting go sooner leaves it to
        // endFxGesture as a chord.
        if (! gesture.started && now() - gesture.startMs >= 300.0)
            gesture.started = true;
        if (gesture.started)
            writeFxSteps();
    }
    if (arpKeys.empty() && gesture.active)
        endFxGesture();
}

// Writes the steps that have come due since the last call, so it can be called at uneven intervals
// without skipping or repeating any.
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
    // The step under way counts as due. At 120 BPM with a quarter-beat grid, 600 ms is 1.2 beats
    // or 4.8 steps, giving a target of 5. The first call thus also fills in the steps from the
    // initial 300 ms.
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
                // Both edges are rounded from the gesture's start, so errors do not add up. With 4
                // rows per beat and a grid of a third of a beat, steps start at rows 0, 1, 3 and
                // 4, with lengths 1, 2 and 1. A step rounded down to nothing still gets one row.
                const auto length = std::max ((int) (std::lround (lpb * grid * (i + 1)) - std::lround (lpb * grid * i)), 1);
                const auto step = AudioEngine::stepArpGate (held.data(), (int) held.size(), settings, i);
                if (! p->writeArpStep (start, gesture.column, gesture.instrument, toStepNotes (step), length))
                {
                    // After a failed write the steps up to this target count as done, so nothing
                    // is tried again until the next one falls due.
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
    // Cleared before any early return below, so the gesture is over whichever way this ends; the
    // rest works from the copy.
    gesture = {};
    if (! g.started && ! g.notes.empty())
    {
        if (! engine.isPatternFrozen (g.patternId))
            engine.mutateProjectChecked ([&] (Project& song) {
                auto* p = song.findPattern (g.patternId);
                if (p == nullptr || g.row < 0 || g.row >= p->rowCount())
                    return;
                // The first note is already in its cell, so only the later ones need room.
                // Starting in column 1 with two more notes takes 2 + 1 + 1 = 4 columns. Notes
                // beyond the maximum are dropped by the loop below.
                const auto wanted = std::min ((int) g.notes.size() + g.column + 1, Pattern::kMaxNoteColumns);
                if (p->noteColumns < wanted)
                    p->reshape (p->beats, p->stepsPerBeat, wanted, p->effectColumns);
                for (int k = 0; k < (int) g.notes.size() && g.column + 1 + k < p->noteColumns; ++k)
                {
                    auto& cell = p->rows[(size_t) g.row].notes[(size_t) (g.column + 1 + k)];
                    cell.note = (int16_t) g.notes[(size_t) k];
                    cell.instrument = (int16_t) g.instrument;
                    // Only an unset volume is filled in; one already in the cell is kept.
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
            // Repeats the rounding of writeFxSteps to find the row just after the last step. From
            // row 8, five quarter-beat steps at 4 rows per beat end at 8 + 4 + 1 = 13.
            endRow = g.row + (int) std::lround (grid * (s - 1) * lpb)
                   + std::max ((int) (std::lround (lpb * s * grid) - std::lround (lpb * (s - 1) * grid)), 1);
            // The note-off goes only into an empty cell inside the pattern, so it never overwrites
            // a note already there.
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
} // namespace velmora::ui
