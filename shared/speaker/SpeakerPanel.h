#pragma once

#include "shared/speaker/SpeakerParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace retrospeaker
{
// The colours of one host's speaker card.
struct PanelStyle
{
    juce::Colour background { 0xFF1B1F24 };
    juce::Colour border { 0xFF2C323A };
    juce::Colour accent { 0xFF6DB7DF };
    juce::Colour accent2 { 0xFFA9DDF5 };
    juce::Colour text { 0xFFD3DAE2 };
    juce::Colour dimText { 0xFFA3ADB9 };
    juce::Colour display { 0xFF0A0C0F };
    juce::Colour displayInk { 0xFFA9DDF5 };
};

struct Caption
{
    juce::String text;
    bool lit = false;
};

// What the speaker button says and whether it is lit for a snapshot.
Caption captionFor (const SpeakerParams& params);

inline constexpr int curvePoints = 96;
inline constexpr float curveLowHz = 30.0f, curveHighHz = 16000.0f;

// Frequency of curve point i, 30 Hz to 16 kHz on a log scale.
float curveFrequency (int index);

// A model's speaker-stage response in dB at the curve's 96 frequencies, from
// a private simulator at 48 kHz (flat for model 0).
std::vector<float> responseCurve (int model);

// How the panel draws its card: scaled down to fit with an 8 px margin, never
// below 0.3, and centred.
juce::AffineTransform cardTransform (juce::Rectangle<int> panel, juce::Rectangle<int> card);

// The speaker button: shows the active speaker and lights while anything of
// the speaker stage is audible.
class SpeakerButton : public juce::TextButton, private juce::Timer
{
public:
    explicit SpeakerButton (juce::AudioProcessorValueTreeState& tree);
    ~SpeakerButton() override;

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

class SpeakerCard : public SpeakerCardBase, private juce::Timer
{
public:
    static constexpr int cardWidth = 700, cardHeight = 318;

    SpeakerCard (juce::AudioProcessorValueTreeState& tree, PanelStyle style);
    ~SpeakerCard() override;

    void stepModel (int step);
    void refreshCurve();

    void setShown (bool shown) override;
    int shownModel() const override { return shownModelIndex; }
    const std::vector<float>& curve() const noexcept { return curveDb; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // The knob of a parameter ("spkMix" ...), for tests and tools.
    juce::Slider* knobFor (const juce::String& parameterId);
    juce::Button& humFrequencyButton() { return humFreq; }
    juce::Button& previousButton() { return previous; }
    juce::Button& nextButton() { return next; }
    juce::Button& doneButton() { return done; }
    juce::ComboBox& modelBox() { return modelPicker; }

private:
    void timerCallback() override { refreshCurve(); }
    void paintDisplay (juce::Graphics&, juce::Rectangle<float> area) const;

    struct Knob
    {
        juce::String parameterId;
        bool amp = false;
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    juce::AudioProcessorValueTreeState& tree;
    PanelStyle style;
    juce::ComboBox modelPicker;
    juce::TextButton previous { "<" }, next { ">" }, done { "DONE" };
    std::vector<std::unique_ptr<Knob>> knobs;
    juce::TextButton humFreq { "50 Hz" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> humAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modelAttachment;
    int shownModelIndex = -1;
    std::vector<float> curveDb;

    juce::Rectangle<int> header, display, description, ampCaption, characterCaption;
};

// The overlay that darkens the host editor and holds the card.
class SpeakerPanel : public juce::Component
{
public:
    explicit SpeakerPanel (std::unique_ptr<SpeakerCardBase> card);

    std::function<void()> onDismiss;

    SpeakerCardBase& getCard() noexcept { return *card; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

private:
    std::unique_ptr<SpeakerCardBase> card;
};

// What a host editor holds: the button and the hidden panel.
class SpeakerSection
{
public:
    SpeakerSection (juce::AudioProcessorValueTreeState& tree, PanelStyle style);

    bool available = true;
    SpeakerButton button;
    SpeakerPanel panel;

    void attachTo (juce::Component& parent, juce::Colour accent, juce::Colour background);
    void togglePanel();
};
} // namespace retrospeaker
