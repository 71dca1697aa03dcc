#pragma once

#include "drums/DrumPatternPanel.h"
#include "drums/VelmoraDrumsProcessor.h"
#include "shared/speaker/SpeakerPanel.h"
#include "ui/FxLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace veldrum
{
namespace editorColours
{
inline const juce::Colour gradientTop { 0xFF2A2E35 }, gradientBottom { 0xFF1A1D22 };
inline const juce::Colour darkest { 0xFF0A0C0F }, dark { 0xFF14171B }, panel { 0xFF1B1F24 }, border { 0xFF2C323A };
inline const juce::Colour accent { 0xFF6DB7DF }, lightBlue { 0xFFA9DDF5 }, deepBlue { 0xFF5C86C8 };
inline const juce::Colour orange { 0xFFE0A45C }, red { 0xFFE0585A };
inline const juce::Colour text { 0xFFD3DAE2 }, dimText { 0xFFA3ADB9 }, dimmerText { 0xFF7F8A97 };
} // namespace editorColours

inline constexpr int editorWidth = 1120, editorHeight = 650;

// Where pad 0..15 sits: pad 1 bottom left, pad 16 top right.
juce::Rectangle<int> padBounds (int pad);

// What a press on a pad button does, from its position inside the button.
struct PadClick
{
    enum Kind { play, mute, solo, nothing } kind = nothing;
    float velocity = 0.0f;
};
PadClick padClickAt (juce::Point<int> position, int buttonHeight);

juce::String crunchText (int crunch);
juce::String filterText (int filterType);
juce::String chokeText (int group);
// The value an on/off parameter takes when flipped.
inline float flipped (float value) { return value >= 0.5f ? 0.0f : 1.0f; }

// Segments a meter column lights for a linear level.
int litSegments (float level);
// The selected pad's amplitude envelope at time t seconds.
float envelopeAt (float t, float hold, float decay, bool reverse);
juce::Colour padColour (int pad);

// The drum machine's look: the effect editors' knobs, toggles and menus with
// glowing buttons and a meter-like level fader.
class DrumLookAndFeel : public velmora::fx::ui::FxLookAndFeel
{
public:
    DrumLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};
} // namespace veldrum

// The built-in drum machine's window.
class VelmoraDrumsEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VelmoraDrumsEditor (VelmoraDrumsProcessor& processor);
    ~VelmoraDrumsEditor() override;

    void selectPad (int pad);
    void updatePadDetail();
    void openLoadDialog();
    void openSaveDialog();
    // The kit choosers' handlers, with the file a user picked (none when cancelled).
    void loadChosenKit (const juce::File& file);
    void saveChosenKit (const juce::File& file);
    static juce::File kitFolder();

    // One 30 Hz step.
    void tick() { timerCallback(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    class PadButton : public juce::Component
    {
    public:
        PadButton (VelmoraDrumsProcessor&, int pad);
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        // What a press at `position` does; the mouse handler calls it.
        void pressAt (juce::Point<int> position);

        std::function<void (int)> onSelect;
        float flash = 0.0f;
        bool selected = false, muted = false, soloed = false;

    private:
        VelmoraDrumsProcessor& processor;
        int pad;
    };

    class ScopeView : public juce::Component
    {
    public:
        explicit ScopeView (VelmoraDrumsProcessor& p) : processor (p) {}
        void paint (juce::Graphics&) override;

    private:
        VelmoraDrumsProcessor& processor;
    };

    class VuMeter : public juce::Component
    {
    public:
        explicit VuMeter (VelmoraDrumsProcessor& p) : processor (p) {}
        void paint (juce::Graphics&) override;
        float left = 0.0f, right = 0.0f;

    private:
        VelmoraDrumsProcessor& processor;
    };

    // For tests and tools: a button by its short name (prev, next, ab, save,
    // load, patterns, limiter, flip, analog, fm, noise, modal, crunch, filter,
    // choke, mute, solo), or null.
    juce::Button* buttonNamed (const juce::String& name);
    static juce::StringArray buttonNames();
    PadButton& getPad (int pad) { return *pads[(size_t) juce::jlimit (0, 15, pad)]; }
    juce::Slider* padKnob (int index);
    juce::ComboBox& getBankBox() noexcept { return bankBox; }
    juce::ComboBox& getKitBox() noexcept { return kitBox; }
    DrumPatternPanel& getPatternPanel() noexcept { return patternPanel; }
    retrospeaker::SpeakerSection& getSpeaker() noexcept { return speaker; }
    VuMeter& getMeter() noexcept { return meter; }
    ScopeView& getScope() noexcept { return scope; }
    int getShownPad() const noexcept { return shownPad; }

private:
    void timerCallback() override;
    void flipPadParam (int row);
    void cyclePadParam (int row, int count);
    void showPatterns (bool shown);
    void paintSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& caption) const;

    struct PadKnob
    {
        int row = 0;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    VelmoraDrumsProcessor& processor;
    veldrum::DrumLookAndFeel lookAndFeel;
    juce::ComboBox bankBox, kitBox;
    juce::TextButton prevButton { "<<" }, nextButton { ">>" }, abButton { "A/B" }, saveButton { "SAVE" },
        loadButton { "LOAD" }, patternsButton { "PATTERNS" }, limiterButton { "LIMITER" },
        flipButton { "FLIP / REVERSE" };
    std::array<juce::TextButton, 4> engineButtons;
    juce::TextButton crunchButton, filterButton, chokeButton, muteButton { "MUTE" }, soloButton { "SOLO" };
    juce::Slider glueKnob, driveKnob;
    juce::Label glueLabel, driveLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> glueAttachment, driveAttachment;
    std::vector<PadKnob> padKnobs;
    ScopeView scope;
    VuMeter meter;
    std::array<std::unique_ptr<PadButton>, veldrum::numPads> pads;
    retrospeaker::SpeakerSection speaker;
    DrumPatternPanel patternPanel;
    int shownPad = -1;
    int shownProgram = -1;
    bool updating = false;
    std::array<juce::uint32, veldrum::numPads> lastHits {};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> limiterAttachment;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDrumsEditor)
};
