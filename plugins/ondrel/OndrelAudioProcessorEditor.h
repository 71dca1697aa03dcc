#pragma once

#include "plugins/ondrel/OndrelLookAndFeel.h"

#include "plugins/common/EditorFileCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ondrel
{
class OndrelAudioProcessor;
class OndrelAudioProcessorEditor;

// A hero knob's value as the editor shows it, by the parameter's id. `value`
// is in parameter units and already on the parameter's step.
juce::String formatOndrelValue (const juce::String& paramId, double value);

// The first preferred light display typeface among `installedNames` (compared
// ignoring case), else the default sans-serif's light style.
juce::Font chooseDisplayFonts (const juce::StringArray& installedNames, float height, float kerning);
juce::Font chooseDisplayFonts (float height, float kerning);

// The eased flip position of a progress value (cubic in, cubic out).
float easeFlip (float progress);

class FrontFaceComponent : public juce::Component
{
public:
    explicit FrontFaceComponent (OndrelAudioProcessorEditor& e) : editor (&e) {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    OndrelAudioProcessorEditor* editor;
};

class ReverseFaceComponent : public juce::Component
{
public:
    explicit ReverseFaceComponent (OndrelAudioProcessorEditor& e) : editor (&e) {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    OndrelAudioProcessorEditor* editor;
};

// Ondrel's window: a header with the bank and preset boxes, and two faces
// sharing the area below it. The front face holds the title, the stereo scope
// with its halo and four large knobs; SETTINGS flips the card to the reverse
// face with every sound control in five cards. Each control bound to a
// parameter carries the parameter's id as its component id.
class OndrelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public plugincommon::EditorFileCommands
{
public:
    explicit OndrelAudioProcessorEditor (OndrelAudioProcessor&);
    ~OndrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::String formatParameterValue (const juce::String& paramId) const;
    void refreshPresetDisplay();
    void updateValueLabels();
    void setFaceShown (bool showReverse);

    // The commands; their choosers open as EditorFileCommands says (none opens
    // the store dialog).

    void handleSavePatch();
    void handleLoadPatch();
    // The choosers' results, as a user would give them.
    void savePatchChosen (const juce::File& file);
    void loadPatchChosen (const juce::File& file);

    // Read-outs for tests and the harness.
    juce::String getSettingsText() const { return settingsButton.getButtonText(); }
    bool isReverseShown() const { return showingReverse; }
    bool isFlipActive() const { return flipInProgress; }
    float getFlipProgress() const { return flipProgress; }
    juce::Rectangle<int> getFaceArea() const { return faceBounds; }
    // Card `index` (0..4) and the display panel of the reverse face, in face coordinates.
    juce::Rectangle<int> getSectionBounds (int index) const { return sectionBounds[(size_t) index]; }
    juce::Rectangle<int> getDisplayBounds() const { return displayBounds; }
    juce::ComboBox& getBankBox() { return bankBox; }
    juce::ComboBox& getPresetBox() { return presetBox; }
    juce::Component& getFrontFace() { return frontFace; }
    juce::Component& getReverseFace() { return reverseFace; }
    static constexpr int numHeroKnobs = 4;
    juce::Slider& getHeroSlider (int index) { return heroKnob (index).slider; }
    juce::Label& getHeroCaption (int index) { return heroKnob (index).caption; }
    juce::Label& getHeroValueLabel (int index) { return heroKnob (index).valueLabel; }
    // The caption label of the reverse control bound to `paramId`, or null.
    juce::Label* findReverseCaption (const juce::String& paramId) const;
    // Replaces the front face's picture; an invalid image shows the gradient.
    void setBackgroundImage (const juce::Image& image)
    {
        backgroundImage = image;
        faceBackdrop = {};
    }

    void paintFrontFace (juce::Graphics&, juce::Rectangle<int> area);
    void paintReverseFace (juce::Graphics&, juce::Rectangle<int> area);
    void layoutHeroKnobs (juce::Rectangle<int> area);
    void layoutReverseFace (juce::Rectangle<int> area);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    struct HeroKnob
    {
        juce::Slider slider;
        juce::Label caption, valueLabel;
        std::unique_ptr<SliderAttachment> attachment;
        juce::String paramId;
    };

    struct ReverseControl
    {
        ~ReverseControl()
        {
            // The attachment talks to the control: it goes first.
            sliderAttachment.reset();
            boxAttachment.reset();
            caption.reset();
            control.reset();
        }
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::Label> caption;
        std::unique_ptr<SliderAttachment> sliderAttachment;
        std::unique_ptr<ComboBoxAttachment> boxAttachment;
    };

    HeroKnob& heroKnob (int index);
    void setupHeroKnob (HeroKnob&, const char* paramId, const juce::String& caption);
    ReverseControl* makeChoiceControl (const char* paramId, const juce::String& caption, const juce::StringArray& choices);
    ReverseControl* makeKnobControl (const char* paramId, const juce::String& caption, const juce::String& suffix);
    void layoutControlRow (const std::vector<ReverseControl*>&, juce::Rectangle<int> row);
    void drawSectionCard (juce::Graphics&, juce::Rectangle<int>, const juce::String& title);
    void paintDisplayPanel (juce::Graphics&, juce::Rectangle<int>);
    void drawMeterBar (juce::Graphics&, juce::Rectangle<int> rowArea, int columnWidth, int index, float value,
                       const juce::String& label, juce::Colour);
    int currentGatePattern() const;

    OndrelAudioProcessor& processor;
    OndrelLookAndFeel lookAndFeel;

    juce::ComboBox bankBox, presetBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, settingsButton { "SETTINGS" };

    FrontFaceComponent frontFace { *this };
    ReverseFaceComponent reverseFace { *this };

    HeroKnob cutoffKnob, shimmerKnob, spaceKnob, widthKnob;
    juce::TextButton savePatchButton { "SAVE PATCH" }, loadPatchButton { "LOAD PATCH" };

    std::vector<std::unique_ptr<ReverseControl>> knobControls, choiceControls;
    std::vector<ReverseControl*> controlsInOrder; // the table's order, for the layout

    juce::Image backgroundImage;
    juce::Image faceBackdrop, faceGlow; // the front face's picture and glow at its size
    juce::Font titleFont, presetLineFont, captionFont;

    std::array<float, 256> scopeLeft {}, scopeRight {};
    float levelLeft = 0.0f, levelRight = 0.0f, widthMeter = 0.0f;
    int gateStep = 0, activeVoices = 0, lastPresetChangeCount = 0;
    bool ignoreBoxCallbacks = false;

    juce::Rectangle<int> faceBounds, displayBounds;
    std::array<juce::Rectangle<int>, 5> sectionBounds;

    bool showingReverse = false, flipInProgress = false, flipTarget = false;
    float flipProgress = 0.0f;
    juce::Image flipFromImage, flipToImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelAudioProcessorEditor)
};
} // namespace ondrel
