#pragma once

#include "plugins/kestrin/KestrinLookAndFeel.h"

#include "plugins/common/EditorFileCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace kestrin
{
class KestrinAudioProcessor;
class KestrinAudioProcessorEditor;

// A parameter value as the editor shows it, by the parameter's id; an empty
// text for ids without a parameter. `value` is in parameter units and already
// on the parameter's step.
juce::String formatKestrinValue (const juce::String& paramId, double value);

// The first preferred display typeface among `installedNames` (compared
// ignoring case), else the default sans-serif in bold.
juce::Font chooseDisplayFonts (const juce::StringArray& installedNames, float height, float kerning,
                               float horizontalScale);
juce::Font chooseDisplayFonts (float height, float kerning, float horizontalScale);

// The knob grid of a reverse-face panel: knob and caption rectangles, row by row.
struct KnobGridCell
{
    juce::Rectangle<int> knob, caption;
};
std::vector<KnobGridCell> layoutKnobGrid (int numKnobs, juce::Rectangle<int> area, int columns);

// The eased flip position of a progress value (cubic in, cubic out).
float easeFlip (float progress);

class FrontFaceComponent : public juce::Component
{
public:
    explicit FrontFaceComponent (KestrinAudioProcessorEditor& e) : editor (&e) {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KestrinAudioProcessorEditor* editor;
};

class ReverseFaceComponent : public juce::Component
{
public:
    explicit ReverseFaceComponent (KestrinAudioProcessorEditor& e) : editor (&e) {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KestrinAudioProcessorEditor* editor;
};

// Kestrin's window: a header with the bank and preset boxes, and two faces
// sharing the area below it. The front face holds the title, the scope and
// four large knobs; SETTINGS flips the card to the reverse face with every
// other control. Each control bound to a parameter carries the parameter's id
// as its component id.
class KestrinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer,
                                    public plugincommon::EditorFileCommands
{
public:
    explicit KestrinAudioProcessorEditor (KestrinAudioProcessor&);
    ~KestrinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::String formatParameterValue (const juce::String& paramId) const;
    void refreshPresetDisplay();
    void updateValueLabels();
    void setFaceShown (bool showReverse);

    // The commands; their choosers and the store dialog open as EditorFileCommands says.
    void handleStorePatch();
    void handleSavePatch();
    void handleLoadPatch();
    void handleExportBank();
    void handleLoadBank();
    // The dialog's and choosers' results, as a user would give them.
    void storeDialogFinished (int result, const juce::String& bankName, const juce::String& patchName);
    // The status line and an alert say that the command failed, and why.
    void commandFailed (const juce::String& command, const juce::String& error);
    void savePatchChosen (const juce::File& file);
    void loadPatchChosen (const juce::File& file);
    void exportBankChosen (const juce::File& file);
    void loadBankChosen (const juce::File& file);

    // Read-outs for tests and the harness.
    const juce::String& getStatusText() const { return statusText; }
    juce::String getSettingsText() const { return settingsButton.getButtonText(); }
    bool isReverseShown() const { return reverseShown; }
    bool isFlipActive() const { return flipActive; }
    float getFlipProgress() const { return flipProgress; }
    juce::Rectangle<int> getFaceArea() const { return faceArea; }
    // Panel `index` (0..6) of the reverse face, in editor coordinates.
    juce::Rectangle<int> getPanelBounds (int index) const;
    juce::ComboBox& getBankBox() { return bankBox; }
    juce::ComboBox& getPresetBox() { return presetBox; }
    juce::Component& getFrontFace() { return frontFace; }
    juce::Component& getReverseFace() { return reverseFace; }
    static constexpr int numHeroKnobs = 4;
    juce::Slider& getHeroSlider (int index) { return heroKnobs[(size_t) index].slider; }
    juce::String getHeroCaption (int index) const { return heroKnobs[(size_t) index].caption.getText(); }
    juce::String getHeroValueText (int index) const { return heroKnobs[(size_t) index].value.getText(); }

    void paintFrontFace (juce::Graphics&, juce::Rectangle<int> bounds);
    void paintReverseFace (juce::Graphics&, juce::Rectangle<int> bounds);
    void paintMonitor (juce::Graphics&, juce::Rectangle<int> rect);

private:
    friend class FrontFaceComponent;
    friend class ReverseFaceComponent;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    struct LabeledKnob
    {
        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<SliderAttachment> attachment;
    };

    struct HeroKnob
    {
        juce::Slider slider;
        juce::Label caption, value;
        std::unique_ptr<SliderAttachment> attachment;
        juce::String paramId;
    };

    struct ChoiceBox
    {
        juce::ComboBox box;
        std::unique_ptr<ComboBoxAttachment> attachment;
    };

    struct Toggle
    {
        juce::ToggleButton button;
        std::unique_ptr<ButtonAttachment> attachment;
    };

    void setupHeroKnob (HeroKnob&, const juce::String& paramId, const juce::String& caption, juce::Colour);
    void setupKnob (LabeledKnob&, const juce::String& paramId, const juce::String& caption, juce::Colour, bool stepped);
    void attach (juce::Slider&, const juce::String& paramId, std::unique_ptr<SliderAttachment>&);
    void setupBox (ChoiceBox&, const juce::String& paramId, const juce::String& prefix);
    void setupToggle (Toggle&, const juce::String& paramId, const juce::String& text);
    void layoutFrontFace();
    void layoutReverseFace (juce::Rectangle<int> bounds);
    void layoutKnobs (int first, int count, juce::Rectangle<int> area, int columns);
    void drawSectionPanel (juce::Graphics&, juce::Rectangle<int> rect, const juce::String& title);
    void drawMeterBar (juce::Graphics&, juce::Rectangle<float> rect, float level, const juce::String& name, juce::Colour);
    int currentGatePattern() const;
    void setStatus (const juce::String& text);

    KestrinAudioProcessor& processor;
    KestrinLookAndFeel lookAndFeel;

    juce::ComboBox bankBox, presetBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, settingsButton { "SETTINGS" };

    FrontFaceComponent frontFace { *this };
    ReverseFaceComponent reverseFace { *this };

    std::array<HeroKnob, numHeroKnobs> heroKnobs;
    juce::TextButton storeButton { "STORE" }, savePatchButton { "SAVE PATCH" }, loadPatchButton { "LOAD PATCH" },
        saveBankButton { "SAVE BANK" }, loadBankButton { "LOAD BANK" };
    std::array<ChoiceBox, 7> boxes;
    std::array<Toggle, 2> toggles;
    std::array<LabeledKnob, 44> knobs;
    juce::Slider outputSlider;
    juce::Label outputLabel;
    std::unique_ptr<SliderAttachment> outputAttachment;

    std::array<juce::Rectangle<int>, 7> sectionRects;
    juce::Rectangle<int> faceArea;
    bool reverseShown = false, flipActive = false, flipTarget = false;
    float flipProgress = 0.0f;

    juce::Image flipFromImage, flipToImage, backgroundImage;
    juce::Image faceBackdrop, faceGlow; // the front face's picture and glow at its size
    juce::Font titleFont, subtitleFont, captionFont;

    std::array<float, 160> scopePoints {};
    float dirtLevel = 0.0f, subMeterLevel = 0.0f;
    int gateStep = 0, voiceCount = 0;
    juce::String statusText { "KESTRIN // NONLINEAR INDUSTRIAL SYNTHESIS READY" };
    int lastPresetCounter = 0;
    bool updatingBoxes = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrinAudioProcessorEditor)
};
} // namespace kestrin
