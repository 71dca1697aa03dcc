#pragma once

#include "document/ArpGateSettings.h"
#include "ui/FxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;

struct ArpGatePreset
{
    juce::String name;
    arpgate::Settings settings;
};

// The 18 factory settings, built once; entry 0 is the default settings.
const std::vector<ArpGatePreset>& arpGateFactoryPresets();

// Equal in every choice and pattern length, and within 0.004 in the staccato
// length and all 16 gate levels (also those past the pattern's end).
bool arpGateSettingsMatch (const arpgate::Settings& a, const arpgate::Settings& b) noexcept;

// The first factory entry matching the settings, -1 ("Custom") for none.
int matchArpGatePreset (const arpgate::Settings& settings) noexcept;

// The preset bar's arrows: from "Custom" (-1) back goes to the last entry and
// forward to the first; both ends wrap.
int stepArpGatePreset (int current, int delta) noexcept;

// The preset bar's popup: every factory name, id = index + 1, the current one ticked.
juce::PopupMenu arpGatePresetMenu (int current);

// What the bar shows: the current entry's name, or "Custom", upper-cased.
juce::String arpGatePresetBarText (int current);

// The computer-keyboard map (Z..M for the lower octave, Q..I above), -1 for
// keys that play nothing. Letters of either case.
int arpKeyToSemitone (int keyCode) noexcept;

// A gate level drawn at `raw` (0..1 from the baseline): near the ends it
// snaps to 0 or 1, between them to steps of 0.05.
float snapGateLevel (float raw) noexcept;

// "ARP + GATE   //   IN 03  NAME"; a negative index shows "..".
juce::String arpGateSubtitle (int instrument, const juce::String& name);

// "C4" for 60: the preview's row labels.
juce::String arpRowLabel (int note);

// The notes the arpeggiator plays over a held C-E-G in its first 64 steps,
// ascending without repeats (C-E-G itself when nothing plays).
std::vector<int> arpPreviewRows (const arpgate::Settings& settings);

// The panel's control rectangles for bounds of the given size.
struct ArpGateLayout
{
    juce::Rectangle<int> header, footer, presetBar, arpSection, gateSection;
    juce::Rectangle<int> display, arpToggle, mode, rate, octaves, note, hold, knob;
    juce::Rectangle<int> gateToggle, patternLength, gateEditor;
};
ArpGateLayout layoutArpGatePanel (juce::Rectangle<int> bounds);

// A 16-step piano roll of what the arpeggiator plays over C-E-G.
class ArpDisplay : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    arpgate::Settings settings;
    int currentStep = -1;
};

// The 16 gate levels as bars, drawn with the mouse.
class GateEditor : public juce::Component
{
public:
    std::function<void (const arpgate::Settings&)> onChange;
    arpgate::Settings settings;
    int currentStep = -1;

    int stepAtX (float x) const noexcept;
    // The snapped level a mouse at y sets.
    float levelAtY (float y) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void drawAt (juce::Point<float> position);
    float columnWidth() const noexcept;
    float barAreaHeight() const noexcept;
};

class ArpGatePresetBar : public juce::Component
{
public:
    std::function<void (int)> onSelect;
    std::function<int()> currentIndex;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // What a chosen popup item does; 0 (dismissed) does nothing.
    void menuItemChosen (int itemId);

private:
    int current() const { return currentIndex ? currentIndex() : -1; }
};

// Edits one instrument's arpeggiator and gate straight in the song, previews
// them over C-E-G and auditions them from the computer keyboard or a held chord.
class ArpGatePanel : public juce::Component, private juce::Timer
{
public:
    ArpGatePanel (AudioEngine& engine, int instrument, std::function<void()> onSettingsChanged);
    ~ArpGatePanel() override;

    struct HeldKey
    {
        int keyCode = 0;
        int note = 0;
        int track = 0;
        // The note-off must carry the tag its note-on got, or the engine
        // ends some other voice of the note and leaves this one hanging.
        int voiceTag = 0;
    };

    void pull();
    void push();
    void refreshControls();
    void setHold (bool on);
    bool isHoldOn() const noexcept { return hold; }
    void releaseAllKeys();
    void releaseKeysNoLongerDown();

    int getInstrumentIndex() const noexcept { return instrument; }
    void setInstrumentIndex (int index) noexcept { instrument = index; }
    const arpgate::Settings& getSettings() const noexcept { return settings; }
    const std::vector<HeldKey>& getHeldKeys() const noexcept { return heldKeys; }
    int getKeyboardOctave() const noexcept { return octave; }
    juce::String getSubtitle() const { return arpGateSubtitle (instrument, instrumentName); }

    // Whether a key is still physically down; JUCE's key state by default,
    // injectable so tests can release keys without an X server.
    std::function<bool (int keyCode)> isKeyDown;
    // The 24 Hz tick, callable from tests.
    void tick() { timerCallback(); }

    std::function<void()> onSettingsChanged;

    // The children, by the names users see, for tests and tools.
    juce::ToggleButton& holdButton() noexcept { return holdToggle; }
    juce::ToggleButton& arpButton() noexcept { return arpToggle; }
    juce::ToggleButton& gateButton() noexcept { return gateToggle; }
    juce::ComboBox& comboBox (const juce::String& label);
    juce::Slider& lengthSlider();
    GateEditor& gateEditor() noexcept { return gate; }
    ArpDisplay& arpDisplay() noexcept { return display; }
    ArpGatePresetBar& presetBar() noexcept { return bar; }

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    int liveTrack() const;

    class Choice;
    class Knob;

    AudioEngine& engine;
    int instrument = -1;
    arpgate::Settings settings;
    juce::String instrumentName;
    fx::ui::FxLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logo, wordmark;
    juce::ToggleButton holdToggle { "HOLD C-E-G" }, arpToggle { "ARP" }, gateToggle { "GATE" };
    bool hold = false;
    std::vector<HeldKey> heldKeys;
    int octave = 4;
    std::unique_ptr<Choice> noteChoice, modeChoice, rateChoice, octavesChoice, lengthChoice;
    std::unique_ptr<Knob> lengthKnob;
    ArpDisplay display;
    GateEditor gate;
    ArpGatePresetBar bar;
    juce::Rectangle<int> arpSection, gateSection;
};

class ArpGateWindow : public juce::DocumentWindow
{
public:
    ArpGateWindow (AudioEngine& engine, int instrument, std::function<void()> onSettingsChanged,
                   std::function<void()> onWindowClosed);

    void closeButtonPressed() override;
    void setInstrument (int instrument);
    int getInstrumentIndex() const;
    ArpGatePanel* getPanel() const;

    std::function<void()> onWindowClosed;
};
} // namespace velmora
