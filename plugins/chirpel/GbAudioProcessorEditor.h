#pragma once

#include "plugins/chirpel/GbLookAndFeel.h"
#include "plugins/chirpel/GbSoundChip.h"
#include "shared/speaker/SpeakerPanel.h"

#include "plugins/common/EditorFileCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace gameboy
{
class GbAudioProcessor;

// A parameter value as the editor shows it, by the parameter's id; an empty
// text for ids the table does not name. `value` is in parameter units and
// already on the parameter's step.
juce::String formatChirpelValue (const juce::String& paramId, double value);

// The first 16 samples of a wave as 8 hex byte pairs, high nibble first.
juce::String waveHexLine (const GbSoundChip::Wave& wave);

// Chirpel's window: a grey handheld face with six panels of controls, the
// LCD screen with the status line, the CH3 wave RAM, a noise read-out, the
// bank and preset boxes, the file commands and the speaker section. Each
// control bound to a parameter carries the parameter's id as its component id.
class GbAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::Timer,
                               public plugincommon::EditorFileCommands
{
public:
    explicit GbAudioProcessorEditor (GbAudioProcessor&);
    ~GbAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::String formatParameterValue (const juce::String& paramId) const;
    void refreshPresetDisplay();

    // The commands; their choosers and the store dialog open as EditorFileCommands says.
    void handleStorePatch();
    void handleSavePatch();
    void handleLoadPatch();
    void handleExportBank();
    void handleLoadBank();
    void storeDialogFinished (int result, const juce::String& bankName, const juce::String& patchName);
    // The status line and an alert say that the command failed, and why.
    void commandFailed (const juce::String& command, const juce::String& error);
    void savePatchChosen (const juce::File& file);
    void loadPatchChosen (const juce::File& file);
    void exportBankChosen (const juce::File& file);
    void loadBankChosen (const juce::File& file);

    // The face's areas, by name: ch1, screen, ch2, ch3, wave, ch4, envArp, output, grille.
    static const std::array<const char*, 9>& areaNames();
    juce::Rectangle<int> getArea (int index) const { return areas[(size_t) index]; }

    // Read-outs for tests and the harness.
    const juce::String& getStatusText() const { return statusText; }
    juce::ComboBox& getBankBox() { return bankBox; }
    juce::ComboBox& getPresetBox() { return presetBox; }
    retrospeaker::SpeakerButton& getSpeakerButton() { return speaker.button; }
    retrospeaker::SpeakerPanel& getSpeakerPanel() { return speaker.panel; }
    // The wave the wave view shows, from CH3's preset (or the custom wave it plays).
    GbSoundChip::Wave shownWave() const;

    void paintFace (juce::Graphics&);
    void paintScreen (juce::Graphics&, juce::Rectangle<int> area);
    void paintWaveView (juce::Graphics&, juce::Rectangle<int> area);
    void paintNoiseReadout (juce::Graphics&, juce::Rectangle<int> ch4Panel);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    struct LabeledKnob
    {
        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<SliderAttachment> attachment;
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

    enum Area
    {
        ch1Area,
        screenArea,
        ch2Area,
        ch3Area,
        waveArea,
        ch4Area,
        envArpArea,
        outputArea,
        grilleArea
    };

    void setupKnob (LabeledKnob&, const juce::String& label, const juce::String& paramId, juce::Colour, bool octave);
    void setupBox (ChoiceBox&, const juce::String& paramId, const juce::StringArray& items);
    void setupToggle (Toggle&, const juce::String& paramId, const juce::String& text);
    void drawPanel (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title, juce::Colour accent);
    void layoutKnobs (int first, int count, juce::Rectangle<int> area, int columns);
    float rawValue (const char* paramId) const;
    void setStatus (const juce::String& text);

    GbAudioProcessor& processor;
    GbLookAndFeel lookAndFeel;
    retrospeaker::SpeakerSection speaker;

    juce::ComboBox bankBox, presetBox;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, storeButton { "STORE" }, savePatchButton { "SAVE PATCH" },
        loadPatchButton { "LOAD PATCH" }, saveBankButton { "SAVE BANK" }, loadBankButton { "LOAD BANK" };
    Toggle retroToggle;

    std::array<ChoiceBox, 5> boxes;
    std::array<Toggle, 4> toggles;
    std::array<LabeledKnob, 21> knobs;

    std::array<juce::Rectangle<int>, 9> areas;
    juce::String statusText { "4-CH PAPU  |  4-BIT DMG READY" };
    std::array<float, 128> scope {};
    int lastPresetCounter = 0;
    bool updatingBoxes = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GbAudioProcessorEditor)
};
} // namespace gameboy
