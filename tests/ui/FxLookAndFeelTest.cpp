/*
 * Checks the look and feel by painting into small in-memory images and reading single pixels at
 * places worked out from the expected geometry. The drawing methods are called directly, so no
 * window is opened. Colours are compared with a tolerance, except where vertical sliders must
 * match JUCE's own drawing exactly. A change of layout in the drawing code therefore means
 * changing the coordinates here too.
 */
#include "ui/FxLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using velmora::fx::ui::FxLookAndFeel;
namespace colours = velmora::fx::ui::fxColours;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Compares each colour channel on its own and ignores alpha.
bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (juce::Colours::black);
    return image;
}

class FxLookAndFeelTest : public ::testing::Test
{
protected:
    // Must stay ahead of lookAndFeel: members are built in this order and destroyed in reverse, so
    // JUCE is running for the whole life of the look and feel.
    juce::ScopedJuceInitialiser_GUI gui;
    FxLookAndFeel lookAndFeel;
};

// The meter in a 30 by 200 area: 28 segments of 6.5 px pitch below a 14 px
// label strip; the left column spans x 4 to 14.
int segmentCentreY (int j, bool fromTop)
{
    const auto pitch = 182.0f / 28.0f;
    // Counted from the bottom, segment 0 starts at 14 + 182 - 6.5 = 189.5 and is sampled at y 192;
    // counted from the top it starts at 14 and is sampled at y 16.
    const auto top = fromTop ? 14.0f + (float) j * pitch : 14.0f + 182.0f - (float) (j + 1) * pitch;
    return (int) (top + 2.5f);
}
} // namespace

TEST_F (FxLookAndFeelTest, LevelMeterLightsSegmentsOverFortyDecibelsWithAmberOnTop)
{
    struct Case
    {
        float gain;
        int lit; // segments lit from the bottom
    };
    // The expected count is (dB + 40) / 40 * 28, held between 0 and 28: -20 dB gives 14, and a
    // gain of 4, about +12 dB, stays at 28.
    const Case cases[] = {
        { 0.0f, 0 },
        { juce::Decibels::decibelsToGain (-40.0f), 0 },
        { juce::Decibels::decibelsToGain (-20.0f), 14 },
        { 1.0f, 28 },
        { 4.0f, 28 },
    };
    for (const auto& c : cases)
    {
        auto image = blank (30, 200);
        {
            juce::Graphics g (image);
            FxLookAndFeel::drawLevelMeter (g, { 0, 0, 30, 200 }, c.gain, c.gain, false, "IN");
        }
        for (int j = 0; j < FxLookAndFeel::kMeterSegments; ++j)
        {
            // Unlit is decided first, so amber shows only on lit segments 25 to 27. At -20 dB just
            // segments 0 to 13 are lit, and none of them is amber.
            const auto expected = j >= c.lit ? colours::unlitSegment : j > 24 ? colours::amber : colours::accent;
            for (const auto x : { 9, 21 })
                EXPECT_TRUE (near (image.getPixelAt (x, segmentCentreY (j, false)), expected))
                    << "gain " << c.gain << " segment " << j << " column x " << x;
        }
    }
}

TEST_F (FxLookAndFeelTest, GainReductionMeterFillsOneColumnFromTheTop)
{
    auto image = blank (30, 200);
    {
        juce::Graphics g (image);
        // The 0.5 is a plain fraction of the column, 14 of 28 segments. Read as a gain on the
        // decibel scale it would light about 23.
        FxLookAndFeel::drawLevelMeter (g, { 0, 0, 30, 200 }, 0.5f, 0.0f, true, "GR");
    }
    for (int j = 0; j < FxLookAndFeel::kMeterSegments; ++j)
        EXPECT_TRUE (near (image.getPixelAt (15, segmentCentreY (j, true)), j < 14 ? colours::accent : colours::unlitSegment))
            << "segment " << j << " from the top";
}

TEST_F (FxLookAndFeelTest, OnlyHorizontalLinearSlidersAreDrawnFlat)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);

    const auto paint = [&] (juce::LookAndFeel& laf, juce::Slider::SliderStyle style, int w, int h)
    {
        slider.setSliderStyle (style);
        auto image = blank (w, h);
        juce::Graphics g (image);
        // The slider's value is 0.5 of a 0 to 1 range, so the thumb belongs halfway: at x 100 in
        // the 200 px wide image, between the two pixels sampled below.
        const auto pos = style == juce::Slider::LinearHorizontal ? (float) w * 0.5f : (float) h * 0.5f;
        laf.drawLinearSlider (g, 0, 0, w, h, pos, 0.0f, (float) w, style, slider);
        return image;
    };

    // Flat: the dark track beyond the thumb, the value bar in blue before it.
    const auto flat = paint (lookAndFeel, juce::Slider::LinearHorizontal, 200, 20);
    EXPECT_TRUE (near (flat.getPixelAt (160, 10), colours::panel, 4));
    const auto bar = flat.getPixelAt (50, 10);
    EXPECT_GT (bar.getBlue(), bar.getRed() + 40);

    juce::LookAndFeel_V4 plain;
    // With the same colour scheme on both sides, a differing pixel can only come from the drawing
    // itself.
    plain.setColourScheme (lookAndFeel.getCurrentColourScheme());
    const auto ours = paint (lookAndFeel, juce::Slider::LinearVertical, 20, 200);
    const auto theirs = paint (plain, juce::Slider::LinearVertical, 20, 200);
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (ours.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (FxLookAndFeelTest, RotaryValueArcStartsAtZeroWhenTheRangeSpansIt)
{
    // Angles run clockwise from twelve o'clock, which is 2 pi here. The sweep goes from 225 to 495
    // degrees, 270 in all.
    const auto start = 1.25f * kPi, end = 2.75f * kPi;
    const auto arcPixel = [] (const juce::Image& image, float angle)
    {
        const auto r = 42.5f;
        // Sine gives x and minus cosine gives y, because y grows downwards: at 2 pi the point is
        // (50, 7.5), straight above the centre.
        return image.getPixelAt (juce::roundToInt (50.0f + r * std::sin (angle)), juce::roundToInt (50.0f - r * std::cos (angle)));
    };
    const auto paint = [&] (double minimum, double maximum, double value)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum);
        slider.setValue (value);
        auto image = blank (100, 100);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, (float) slider.valueToProportionOfLength (value), start, end, slider);
        return image;
    };

    // -1..1 at 0.5: the arc runs from twelve o'clock to the value, nothing at the start.
    const auto bipolar = paint (-1.0, 1.0, 0.5);
    // 0.5 lies at three quarters of the range, which is 2.375 pi, so the arc covers about 1.18
    // radians past twelve o'clock and 0.3 falls well inside it. The wider tolerance in the
    // negative checks makes them stricter: the pixel must be further from the accent colour to
    // pass.
    EXPECT_TRUE (near (arcPixel (bipolar, 2.0f * kPi + 0.3f), colours::accent, 30));
    EXPECT_FALSE (near (arcPixel (bipolar, start + 0.3f), colours::accent, 60));
    EXPECT_FALSE (near (arcPixel (bipolar, 2.0f * kPi - 0.3f), colours::accent, 60));

    // 0..1 at 0.5: from the start angle.
    const auto unipolar = paint (0.0, 1.0, 0.5);
    EXPECT_TRUE (near (arcPixel (unipolar, start + 0.3f), colours::accent, 30));
    // The value sits at twelve o'clock, so the last part of the sweep must stay free of the arc.
    EXPECT_FALSE (near (arcPixel (unipolar, end - 0.3f), colours::accent, 60));
}

TEST_F (FxLookAndFeelTest, ToggleIsAnLedThatLightsWhenOn)
{
    juce::ToggleButton toggle ("Sync");
    toggle.setSize (150, 24);
    for (const auto on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        auto image = blank (150, 24);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, toggle, false, false);
        // The dark LED's blue is 0x37, or 55, far below the 150 that the lit one must exceed, so
        // one state cannot pass for the other.
        const auto led = image.getPixelAt (10, 10);
        if (on)
            EXPECT_GT (led.getBlue(), 150) << "lit LED";
        else
            EXPECT_TRUE (near (led, juce::Colour (0xff2a3037), 3)) << "dark LED";
    }
}
