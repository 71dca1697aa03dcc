#pragma once

#include "shared/speaker/SpeakerParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace retrospeaker
{
// The palette of a speaker card, in the order hosts pass it.
struct PanelStyle
{
    juce::Colour background, border, accent, accent2, text, dimText, display, displayInk;
};

// Sits in a host editor: names the active speaker and opens the panel.
class SpeakerButton : public juce::TextButton, private juce::Timer
{
public:
    explicit SpeakerButton (juce::AudioProcessorValueTreeState& tree);
    ~SpeakerButton() override;

    // "SPK: " and the model's short name, "SPK: FX" for effects without a
    // model, else "SPEAKER"; lit while the speaker changes the sound.
    void updateCaption();

private:
    void timerCallback() override { updateCaption(); }

    SpeakerParamRefs refs;
};

class SpeakerCardBase : public juce::Component
{
public:
    std::function<void()> onClose;
    virtual void setShown (bool shown) = 0;
    virtual int shownModel() const = 0;
};

// The card that picks the speaker model.
class SpeakerCard : public SpeakerCardBase
{
public:
    SpeakerCard (juce::AudioProcessorValueTreeState& tree, PanelStyle style);
    ~SpeakerCard() override;

    void setShown (bool shown) override;
    int shownModel() const override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& tree;
    PanelStyle style;
    juce::ComboBox modelBox;
    juce::TextButton doneButton { "DONE" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modelAttachment;
};

// The overlay that holds a card over the host editor.
class SpeakerPanel : public juce::Component
{
public:
    explicit SpeakerPanel (std::unique_ptr<SpeakerCardBase> card);

    std::function<void()> onDismiss;
    SpeakerCardBase& getCard() { return *card; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    std::unique_ptr<SpeakerCardBase> card;
};

// What a host editor holds: the button, the panel and whether the host has
// the speaker parameters.
class SpeakerSection
{
public:
    SpeakerSection (juce::AudioProcessorValueTreeState& tree, PanelStyle style);

    void attachTo (juce::Component& parent, juce::Colour accent, juce::Colour background);

    SpeakerButton button;
    SpeakerPanel panel;
    bool available = true;
};
} // namespace retrospeaker
