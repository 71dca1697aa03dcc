/*
 * Turns computer key presses into engine notes and keeps each sounding note in a map under its key
 * code until that key is seen to be up. keyPressed starts notes; pollHeldKeys, run by the timer
 * and by each key state change, ends them. Both first ask whether the keyboard belongs to a text
 * field, the tracker or a modal component. The timer runs only while notes are held.
 */
#include "app/VirtualKeyboardController.h"

#include "engine/AudioEngine.h"
#include "views/instruments/BrowserPanel.h"
#include "views/tracker/TrackerView.h"

namespace velmora::ui
{
int semitoneForKey (int keyCode) noexcept
{
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode -= 'a' - 'A';

    // The lower row from Z plays the first octave with its black keys on the
    // row above; the upper row from Q the second, black keys on the digits.
    static constexpr const char* lowerRow = "ZSXDCVGBHNJM,";
    // E is at index 4 here, so it gives 12 + 4 = 16. The comma ending the lower row and Q both
    // give 12, the same note from two keys.
    static constexpr const char* upperRow = "Q2W3ER5T6Y7UI";
    for (int i = 0; lowerRow[i] != 0; ++i)
        if (keyCode == lowerRow[i])
            return i;
    for (int i = 0; upperRow[i] != 0; ++i)
        if (keyCode == upperRow[i])
            return 12 + i;
    return -1;
}

bool isTypingTarget (const juce::Component* focused, bool modalOpen)
{
    if (modalOpen)
        return true;
    // The walk goes up through the parents because focus may sit on a child inside the tracker or
    // editor.
    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const juce::TextEditor*> (c) != nullptr || dynamic_cast<const TrackerView*> (c) != nullptr)
            return true;
    return false;
}

bool isTypingTargetFocused()
{
    return isTypingTarget (juce::Component::getCurrentlyFocusedComponent(),
                           juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0);
}

namespace
{
    bool insideBrowserLibraryList (const juce::Component* focused)
    {
        for (auto* c = focused; c != nullptr; c = c->getParentComponent())
            if (c->getComponentID() == BrowserPanel::libraryListId)
                return true;
        return false;
    }
} // namespace

VirtualKeyboardController::VirtualKeyboardController (AudioEngine& e)
    : isKeyDown ([] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); }),
      focusedComponent ([] { return juce::Component::getCurrentlyFocusedComponent(); }),
      engine (e)
{
}

VirtualKeyboardController::~VirtualKeyboardController()
{
    stopTimer();
}

bool VirtualKeyboardController::typingBlocked() const
{
    return isTypingTarget (focusedComponent(), juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0);
}

// False when the key is no arrow or the engine had nothing to step to; keyPressed then goes on,
// and the arrow ends up unused for others to handle.
bool VirtualKeyboardController::stepInstrument (int keyCode)
{
    const int instrument = engine.getSelectedInstrument();
    bool stepped = false;
    if (keyCode == juce::KeyPress::leftKey)
        stepped = engine.stepInstrumentProgram (instrument, -1);
    else if (keyCode == juce::KeyPress::rightKey)
        stepped = engine.stepInstrumentProgram (instrument, +1);
    else if (keyCode == juce::KeyPress::upKey)
        stepped = engine.stepInstrumentBank (instrument, -1);
    else if (keyCode == juce::KeyPress::downKey)
        stepped = engine.stepInstrumentBank (instrument, +1);

    if (stepped && onInstrumentStepped)
        onInstrumentStepped();
    return stepped;
}

// Lowest slot no held note uses: with 0 and 2 taken it gives 1. The two rows have 26 note keys for
// 32 slots, so the wrap at the end is only a fallback.
int VirtualKeyboardController::freeVoiceSlot() const
{
    for (int slot = 0; slot < kVoiceSlots; ++slot)
    {
        bool used = false;
        for (const auto& [code, note] : held)
            used = used || note.voiceSlot == slot;
        if (! used)
            return slot;
    }
    return (int) held.size() % kVoiceSlots;
}

bool VirtualKeyboardController::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (typingBlocked())
        return false;

    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    // In the browser's library list the arrows are left alone, so that they can move through the
    // list.
    if (! mods.isShiftDown() && ! insideBrowserLibraryList (focusedComponent()) && stepInstrument (code))
        return true;

    if (code == juce::KeyPress::spaceKey)
    {
        if (onTogglePlay)
            onTogglePlay();
        else
            engine.togglePlay();
        return true;
    }
    if (code == '[' || code == juce::KeyPress::F1Key)
    {
        setOctave (octave - 1);
        return true;
    }
    if (code == ']' || code == juce::KeyPress::F2Key)
    {
        setOctave (octave + 1);
        return true;
    }

    // Held notes are stored under the upper-case code, so pressing Shift during a note does not
    // make its key look like a new one.
    const int upper = code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
    const int semitone = semitoneForKey (upper);
    if (semitone < 0)
        return false;
    if (held.count (upper) != 0)
        return true; // a repeating key keeps its note

    // The note remembers its track, instrument and slot, so its note-off matches its note-on even
    // if the selection changes while the key is down.
    HeldNote note;
    // At octave 4, Z plays 48 and Q plays 60. Octaves 1 to 7 reach from 12 to 108, inside the
    // limits.
    note.note = juce::jlimit (0, 127, semitone + 12 * octave);
    note.track = juce::jmax (0, engine.getSelectedTrack());
    note.instrument = engine.getSelectedInstrument();
    note.voiceSlot = freeVoiceSlot();
    held[upper] = note;
    engine.noteOn (note.track, note.note, note.instrument, kVelocity, note.voiceSlot, 0);

    // Starting a running timer again would restart its interval, and quick playing could keep
    // putting off the poll.
    if (! isTimerRunning())
        startTimerHz (kPollHz);
    return true;
}

bool VirtualKeyboardController::keyStateChanged (bool, juce::Component*)
{
    pollHeldKeys();
    // Not consumed, so other listeners still see the key change.
    return false;
}

void VirtualKeyboardController::pollHeldKeys()
{
    if (! held.empty())
    {
        // Once typing is blocked every held note ends, even with its key still down; its release
        // may go to another component.
        const bool blocked = typingBlocked();
        for (auto it = held.begin(); it != held.end();)
        {
            if (blocked || ! isKeyDown (it->first))
            {
                const auto& note = it->second;
                engine.noteOff (note.track, note.note, note.instrument, note.voiceSlot);
                it = held.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    if (held.empty())
        stopTimer();
}

void VirtualKeyboardController::setOctave (int newOctave)
{
    newOctave = juce::jlimit (1, 7, newOctave);
    if (newOctave == octave)
        return;
    // With the map empty, a key that is still down and repeating starts its note again in the new
    // octave. At either end of the range the early return leaves the notes sounding.
    releaseAll();
    octave = newOctave;
}

void VirtualKeyboardController::releaseAll()
{
    for (const auto& [code, note] : held)
        engine.noteOff (note.track, note.note, note.instrument, note.voiceSlot);
    held.clear();
    stopTimer();
}
} // namespace velmora::ui
