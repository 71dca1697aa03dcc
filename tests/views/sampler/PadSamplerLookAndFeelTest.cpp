#include "views/sampler/PadSamplerComponent.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
// The colour at the middle of the left quarter of a toggle painted on.
juce::Colour paintedToggle (const juce::String& text, bool on)
{
    SamplerPadComponent::VelmoraSamplerLookAndFeel lookAndFeel;
    juce::ToggleButton toggle (text);
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 80, 24);
    toggle.setToggleState (on, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        toggle.paintEntireComponent (g, false);
    }
    toggle.setLookAndFeel (nullptr);
    return image.getPixelAt (6, 12);
}

TEST (PadSamplerLookAndFeel, OnlyMSAndReverseAreDrawnAsButtons)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // "M" on fills with its red accent where the LED style leaves the background.
    const auto mute = paintedToggle ("M", true);
    EXPECT_GT (mute.getRed(), mute.getGreen() + 40);
    const auto solo = paintedToggle ("S", true);
    EXPECT_GT (solo.getRed(), solo.getBlue() + 40);
    const auto reverse = paintedToggle ("Reverse", true);
    EXPECT_GT (reverse.getBlue(), reverse.getRed() + 20);
    const auto off = paintedToggle ("M", false);
    EXPECT_LT (std::abs (off.getRed() - off.getBlue()), 20) << "an off button is grey";

    EXPECT_NE (paintedToggle ("Mute", true), mute) << "a toggle named otherwise keeps the LED style";
    EXPECT_EQ (paintedToggle ("Mute", true), paintedToggle ("Filter", true));
}
} // namespace
} // namespace velmora
