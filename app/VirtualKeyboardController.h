#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
// The semitone a note key plays above the octave's C (two rows of keys, Z and
// Q rows), or -1 for a key that plays nothing. Letters in either case.
int semitoneForKey (int keyCode) noexcept;

// True when the computer keyboard belongs to someone else: a modal component
// is open, or the focused component or one of its parents is a text editor
// or the tracker (which has note keys of its own).
bool isTypingTarget (const juce::Component* focused, bool modalOpen);
bool isTypingTargetFocused();

// Plays the selected instrument on the selected track from the computer
// keyboard in every window it listens to: notes sound while their keys are
// held, arrows step the instrument's programs and banks, [ and ] (F1, F2)
// change the octave and Space toggles play.
class VirtualKeyboardController : public juce::KeyListener, private juce::Timer
{
public:
    struct HeldNote
    {
        int track = 0;
        int instrument = 0;
        int note = 0;
        int voiceSlot = 0;
    };

    static constexpr int kPollHz = 40;
    static constexpr int kVoiceSlots = 32;
    static constexpr float kVelocity = 0.88f;

    explicit VirtualKeyboardController (AudioEngine& engine);
    ~VirtualKeyboardController() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originator) override;

    void setOctave (int newOctave);
    int getOctave() const noexcept { return octave; }
    void releaseAll();
    void pollHeldKeys();

    const std::map<int, HeldNote>& heldNotes() const noexcept { return held; }
    bool isPolling() const noexcept { return isTimerRunning(); }

    std::function<void()> onInstrumentStepped;
    // Space: when set, it starts or pauses the transport in the engine's place.
    std::function<void()> onTogglePlay;

    // What the controller asks of the desktop. The harness, which has no
    // keyboard, answers for it; by default they ask JUCE.
    std::function<bool (int keyCode)> isKeyDown;
    std::function<juce::Component*()> focusedComponent;

private:
    void timerCallback() override { pollHeldKeys(); }
    bool typingBlocked() const;
    bool stepInstrument (int keyCode);
    int freeVoiceSlot() const;

    AudioEngine& engine;
    int octave = 4;
    std::map<int, HeldNote> held;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualKeyboardController)
};
} // namespace velmora::ui
