#include "shared/speaker/SpeakerPanel.h"

#include <cmath>

namespace retrospeaker
{
SpeakerButton::SpeakerButton (juce::AudioProcessorValueTreeState& tree)
{
    refs.attach (tree);
    setTooltip ("Speaker / amp simulation");
    updateCaption();
    startTimerHz (4);
}

SpeakerButton::~SpeakerButton() { stopTimer(); }

void SpeakerButton::updateCaption()
{
    const auto p = refs.read();
    const bool effects = p.hum > 0.0f || p.hiss > 0.0f || p.cable > 0.0f || p.wow > 0.0f || p.room > 0.0f;
    const juce::String caption = p.model != 0 ? juce::String ("SPK: ") + speakerModel (p.model).shortName
                                 : effects    ? juce::String ("SPK: FX")
                                              : juce::String ("SPEAKER");
    if (caption != getButtonText())
        setButtonText (caption);
    const bool lit = p.enabled && (p.model != 0 || effects);
    if (lit != getToggleState())
        setToggleState (lit, juce::dontSendNotification);
}

SpeakerCard::SpeakerCard (juce::AudioProcessorValueTreeState& t, PanelStyle s) : tree (t), style (s)
{
    for (int i = 0; i < numSpeakerModels; ++i)
        modelBox.addItem (speakerModels[(size_t) i].name, i + 1);
    modelBox.setComponentID ("spkModel");
    if (tree.getParameter ("spkModel") != nullptr)
        modelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "spkModel", modelBox);
    modelBox.setColour (juce::ComboBox::backgroundColourId, style.display);
    modelBox.setColour (juce::ComboBox::textColourId, style.text);
    modelBox.setColour (juce::ComboBox::outlineColourId, style.border);
    modelBox.setColour (juce::ComboBox::arrowColourId, style.accent);
    doneButton.setColour (juce::TextButton::buttonColourId, style.border);
    doneButton.setColour (juce::TextButton::textColourOffId, style.text);
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (modelBox);
    addAndMakeVisible (doneButton);
    setSize (700, 318);
}

SpeakerCard::~SpeakerCard() { modelAttachment.reset(); }

void SpeakerCard::setShown (bool) {}

int SpeakerCard::shownModel() const { return std::max (0, modelBox.getSelectedId() - 1); }

void SpeakerCard::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (style.background);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (style.border);
    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.5f);
    g.setColour (style.text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("SPEAKER / AMP SIM", 16, 13, 300, 26, juce::Justification::centredLeft);
}

void SpeakerCard::resized()
{
    auto area = getLocalBounds().reduced (13);
    auto header = area.removeFromTop (std::min (getHeight() - 24, 26));
    doneButton.setBounds (header.removeFromRight (std::min (getWidth() - 32, 64) + 16).withTrimmedRight (16).withTrimmedBottom (2));
    area.removeFromTop (6);
    modelBox.setBounds (area.removeFromTop (26).removeFromLeft (std::min (area.getWidth(), 250)).reduced (3, 0));
}

SpeakerPanel::SpeakerPanel (std::unique_ptr<SpeakerCardBase> c) : card (std::move (c))
{
    addAndMakeVisible (*card);
    card->onClose = [this]
    {
        if (onDismiss)
            onDismiss();
    };
    setWantsKeyboardFocus (true);
}

void SpeakerPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (card->getBoundsInParent().toFloat().translated (0.0f, 4.0f), 10.0f);
}

void SpeakerPanel::resized()
{
    const float s = std::max (0.3f, std::min ({ 1.0f, (getWidth() - 16.0f) / (float) card->getWidth(),
                                                (getHeight() - 16.0f) / (float) card->getHeight() }));
    const float x = ((float) getWidth() - card->getWidth() * s) / 2.0f;
    const float y = ((float) getHeight() - card->getHeight() * s) / 2.0f;
    card->setTopLeftPosition (0, 0);
    card->setTransform (juce::AffineTransform::scale (s).translated (x, y));
}

void SpeakerPanel::visibilityChanged()
{
    card->setShown (isVisible());
    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

void SpeakerPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! card->getBoundsInParent().contains (e.getPosition()) && onDismiss)
        onDismiss();
}

bool SpeakerPanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onDismiss)
        onDismiss();
    return true;
}

SpeakerSection::SpeakerSection (juce::AudioProcessorValueTreeState& tree, PanelStyle style)
    : button (tree), panel (std::make_unique<SpeakerCard> (tree, style))
{
}

void SpeakerSection::attachTo (juce::Component& parent, juce::Colour accent, juce::Colour background)
{
    if (! available)
        return;
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, accent);
    button.onClick = [this]
    {
        panel.setVisible (! panel.isVisible());
        if (panel.isVisible())
            panel.toFront (false);
        button.updateCaption();
    };
    panel.onDismiss = [this]
    {
        panel.setVisible (false);
        button.updateCaption();
    };
    parent.addAndMakeVisible (button);
    parent.addChildComponent (panel);
}
} // namespace retrospeaker
