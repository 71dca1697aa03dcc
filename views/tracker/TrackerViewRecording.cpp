// The tracker's MIDI recording: the MIDI button's settings and menu, and the
// recorded events written into the song, live or step by step.
#include "views/tracker/TrackerView.h"

#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace tracker;

// Callers change midiSettings first, then call this to save it, pass it to the engine and refresh
// the button. Held-note tracking is emptied too, so a key still down across the change is
// forgotten and its later release finds no slot.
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
    // Only switches between off and mode 1: coming from mode 2 it goes to 0, and the next toggle
    // gives 1, not 2.
    midiSettings.mode = midiSettings.mode == 0 ? 1 : 0;
    applyMidiRecordSettings();
}

void TrackerView::showMidiRecordMenu()
{
    auto menu = buildMidiRecordMenu (midiSettings, engine.getMidiInputDevices());
    // The menu is asynchronous, so the view may be gone by the time an item is chosen; the safe
    // pointer then reads null and the choice is dropped.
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
        // Nothing is saved yet. The learned trigger arrives later through pollSkipLearning, which
        // stores it and applies the settings.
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
    // Draining comes before the visibility check, so events that arrive while the view is hidden
    // or has no pattern are discarded instead of being written in a burst later.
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
        // Modes 1 and 2 record wherever the cursor is. In any other mode notes still go in step by
        // step, but only with the cursor on the note field of a note column, and kind 2 events are
        // ignored.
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
    // Walks left from the cursor to the nearest note column, so a cursor on a later non-note
    // column still records into the note before it. With none found, column 0 is used.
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
    engine.mutateProjectChecked ([&] (Project& song) {
        if (const auto* edited = song.findPattern (target.patternId))
            noteColumn = std::clamp (noteColumn, 0, edited->noteColumns - 1);
        // The chord note may land in another track or pattern than the edited one, so everything
        // below uses place, not target.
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
        // Remembers where the note really landed, so that recordLiveEvent can put the note-off in
        // the same pattern and column.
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

    // If the clip isn't found, these defaults accept any beat from about zero up.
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
    bool outside = false;
    if (! event.previewMode)
    {
        // A note played slightly early still counts. With a clip starting at beat 8, beat 7.99 is
        // accepted and clamped to position 0, while 7.97 is outside.
        outside = event.beat < clipStart - 0.02 || event.beat >= clipEnd;
        position = std::max (0.0, event.beat - clipStart);
    }

    if (event.kind == 0)
    {
        if (! event.playing || outside)
            return;
        // A note that already has a slot reuses it, so a note never holds two; otherwise the first
        // free slot is taken. The slot index is also the chord position: hold 60 and 64 for slots
        // 0 and 1, release 60, and 67 takes slot 0. With no slot free the note is dropped.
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
        // The slot stays taken after a failed write, but the negative pattern id makes the release
        // write no note-off.
        if (! writeRecordedNote (j, at.row, event.note, event.velocity, at.delay, &slot))
            slot.patternId = -1;
        return;
    }

    for (auto& slot : liveSlots)
    {
        if (slot.note != event.note)
            continue;
        // Copied first, because the slot is freed before the checks below can leave the loop.
        const auto on = slot;
        slot = {};
        // A note let go past the clip still frees its slot, or it would stay
        // taken for the rest of the take.
        if (! event.playing || outside || on.pad || on.patternId < 0 || engine.isPatternFrozen (on.patternId))
            break;
        auto at = liveRowAndDelay (position, beats, lpb, rows, midiSettings.quantizeRows);
        // A cell holds either a note or a note-off, so a note pressed and released within row 12
        // gets its note-off on row 13 with no delay. Past the last row it is left out.
        if (at.row == on.row)
            at = { at.row + 1, 0 };
        engine.mutateProject ([&] (Project& song) {
            auto* p = song.findPattern (on.patternId);
            if (p == nullptr || at.row >= p->rowCount() || on.column >= p->noteColumns)
                return;
            auto& cell = p->rows[(size_t) at.row].notes[(size_t) on.column];
            // A note already in that cell wins over the note-off.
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
        // The first key of a chord fixes its row; keys added while any is held go to that same
        // row.
        if (std::all_of (stepSlots.begin(), stepSlots.end(), [] (int n) { return n < 0; }))
        {
            stepChordCounter = 0;
            stepChordRow = cursorRow;
        }
        const auto free = std::find (stepSlots.begin(), stepSlots.end(), -1);
        if (free == stepSlots.end())
            return;
        *free = event.note;
        // Counts keys pressed, not keys held: after 60 and 64, releasing 64 and pressing 67 gives
        // position 2, so 64 isn't overwritten.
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
    // The cursor moves only once the last key is up, and steps from the chord's row even if it was
    // moved meanwhile.
    if (std::all_of (stepSlots.begin(), stepSlots.end(), [] (int n) { return n < 0; }))
    {
        cursorRow = stepChordRow;
        advanceCursor (editStep);
    }
}
} // namespace velmora::ui
