/*
 * Renders JUCE controls, direct look-and-feel calls and icon buttons into off-screen images, then
 * compares single pixels with colours worked out from the current skin. The fixture owns a skin
 * manager and a look and feel built on it, so a test picks a skin first and paints afterwards.
 * Tolerances of a few levels absorb rounding in alpha blending. Font sizes, text bounds and
 * tooltip bounds are checked as plain numbers, and the shared gradient background is sampled
 * without the fixture.
 */
#include "ui/StudioIconButton.h"
#include "ui/Theme.h"
#include "ui/VelmoraLookAndFeel.h"

#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace velmora;

namespace
{
// Largest difference of any channel, alpha included.
int channelDistance (juce::Colour a, juce::Colour b)
{
    // The channels are small unsigned values that widen to int before the subtraction, so a
    // difference may be negative until std::abs. For 0xff0b0d12 against 0xff0d0d10 the differences
    // are 2, 0, 2 and 0, which gives 2.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// The component needs a size but no window: it is painted straight into an image of its own
// bounds.
juce::Image paintComponent (juce::Component& c)
{
    // The image starts cleared, so a pixel the component leaves alone keeps alpha 0 and counts as
    // far from an opaque colour.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // The true flag ignores the component's own alpha level, so the pixels show what its paint
    // code drew.
    c.paintEntireComponent (g, true);
    return image;
}

// The painted pixel that differs most from `background`: where the text is.
juce::Colour mostDifferentPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Colour best = background;
    // Starting below zero lets the first pixel win even when it equals the background. An empty
    // area leaves the loops unentered and returns the background itself.
    int bestDistance = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); channelDistance (c, background) > bestDistance)
            {
                // The comparison above is strict, so among equally distant pixels the first in row
                // order is kept.
                bestDistance = channelDistance (c, background);
                best = c;
            }
    return best;
}

// Every test gets a new manager and so begins on the first built-in skin, whatever an earlier test
// selected.
class LookAndFeelTest : public test::TempHomeTest
{
protected:
    SkinManager skins { {} };
    // Declared after skins because it is built from it. Members die in reverse order, so the look
    // and feel goes before the manager it was given.
    VelmoraLookAndFeel lookAndFeel { skins };

    // Gives -1 for an unknown id. setCurrentSkin ignores an index outside the list, so the ids
    // passed here must name built-in skins for the selection to change.
    int indexOf (const juce::String& id) const
    {
        for (size_t i = 0; i < skins.getSkins().size(); ++i)
            if (skins.getSkins()[i].id == id)
                return (int) i;
        return -1;
    }
};
} // namespace

TEST_F (LookAndFeelTest, FieldsMenusAndTooltipsStayDarkInEverySkin)
{
    // One fixed colour for all skins, light ones included, rather than a value read from the skin
    // under test.
    const juce::Colour dark (0xff0b0d12);
    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
    {
        skins.setCurrentSkin (i);
        const auto id = skins.getCurrentSkin().id;

        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (120, 24);
        // The probed pixel is the centre of the 120 by 24 box, away from its outline and from an
        // arrow at the right.
        const auto boxImage = paintComponent (box);
        EXPECT_LE (channelDistance (boxImage.getPixelAt (60, 12), dark), 2) << id;
        box.setLookAndFeel (nullptr);

        juce::Image menu (juce::Image::ARGB, 100, 60, true);
        {
            // The Graphics lives in its own scope so that drawing has ended before the pixel is
            // read.
            juce::Graphics g (menu);
            lookAndFeel.drawPopupMenuBackground (g, 100, 60);
        }
        EXPECT_LE (channelDistance (menu.getPixelAt (50, 30), dark), 2) << id;

        juce::Image tip (juce::Image::ARGB, 120, 30, true);
        {
            juce::Graphics g (tip);
            // White underneath makes the tooltip's translucency visible. At 0.96 opacity the red
            // channel comes to about 0.96 * 11 + 0.04 * 255 = 21, where an opaque box would give
            // 11, well outside the tolerance of 2.
            g.fillAll (juce::Colours::white);
            lookAndFeel.drawTooltip (g, "", 120, 30);
        }
        EXPECT_LE (channelDistance (tip.getPixelAt (60, 15), juce::Colours::white.overlaidWith (dark.withAlpha (0.96f))), 2)
            << id;
    }
}

// The skin's own choice (white on light skins, the deep background on dark
// ones) where it reads at 4.5:1 on the accent, else the colour that reads
// better: white on the light skin's blue and the deep background on
// "Velmora"'s red fall short.
TEST_F (LookAndFeelTest, ToggledOnButtonTextReadsOnTheAccentInEverySkin)
{
    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
    {
        skins.setCurrentSkin (i);
        const auto& skin = skins.getCurrentSkin();

        // Wide capitals give the text strokes broad enough for some pixels to be nearly pure text
        // colour.
        juce::TextButton button ("MMMM");
        button.setLookAndFeel (&lookAndFeel);
        button.setClickingTogglesState (true);
        button.setToggleState (true, juce::dontSendNotification);
        button.setSize (80, 24);
        const auto image = paintComponent (button);

        // The button's inside is the accent; the text is what differs most.
        EXPECT_LE (channelDistance (image.getPixelAt (4, 12), skin.accentPrimary), 2) << skin.id;
        // Trimming 4 px from each side keeps the button's outline out of the search, since it
        // could differ from the accent more than the text does.
        const auto text = mostDifferentPixel (image, image.getBounds().reduced (4), skin.accentPrimary);
        EXPECT_GE (contrastRatio (text, skin.accentPrimary), 4.5) << skin.id;
        const auto own = skin.dark ? skin.bgDeep : juce::Colours::white;
        // The skin's own colour is demanded only where it reaches the ratio. The wide tolerance of
        // 40 allows for anti-aliased strokes that never quite reach the full text colour.
        if (contrastRatio (own, skin.accentPrimary) >= 4.5)
            EXPECT_LE (channelDistance (text, own), 40) << skin.id;
        button.setLookAndFeel (nullptr);
    }
}

// One button lives through three skins, so colours cached from an earlier skin would show up as a
// mismatch.
TEST_F (LookAndFeelTest, FollowsASkinChangeAtOnce)
{
    juce::TextButton button ("x");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (60, 24);
    for (const char* id : { "velmora_slate_blue", "tungsten_light", "retro_cyber" })
    {
        skins.setCurrentSkin (indexOf (id));
        // The button has to be told: selecting a skin on the manager does not by itself reach a
        // control that is in no window. The pixel read next lies left of the single centred
        // letter.
        button.sendLookAndFeelChange();
        EXPECT_LE (channelDistance (paintComponent (button).getPixelAt (6, 12), skins.getCurrentSkin().bgElevated), 2)
            << id;
    }
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, FaderFillsBelowItsCapOnly)
{
    const auto& skin = skins.getCurrentSkin();
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setLookAndFeel (&lookAndFeel);
    fader.setRange (0.0, 1.0);
    fader.setValue (0.5);
    fader.setSize (30, 200);
    const auto image = paintComponent (fader);

    // The accent is laid over the groove at 0.75 opacity. With y growing downwards and the value
    // at the middle, the cap is near y = 100: y = 170 is below it and filled, y = 30 is above it
    // and shows the bare groove.
    const auto level = skin.bgDeep.overlaidWith (skin.accentPrimary.withAlpha (0.75f));
    EXPECT_LE (channelDistance (image.getPixelAt (15, 170), level), 3);
    EXPECT_LE (channelDistance (image.getPixelAt (15, 30), skin.bgDeep), 3);
    fader.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, RotarySliderNeedsFourteenPixels)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The two sizes sit on either side of the limit: 13 must leave the image fully transparent, 14
    // must put something in it.
    for (int size : { 13, 14 })
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, -2.4f, 2.4f, knob);
        }
        bool painted = false;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                painted = painted || image.getPixelAt (x, y).getAlpha() > 0;
        EXPECT_EQ (painted, size >= 14) << size;
    }

    // A full knob's value arc is in the skin's accent, on light skins too.
    knob.setLookAndFeel (&lookAndFeel);
    // Angles run clockwise in radians from twelve o'clock. Position 1 draws the value arc from
    // -2.4 to 2.4, so the left side at about -1.57 is covered, while the bottom at 3.14 falls into
    // a gap of roughly 85 degrees.
    for (const char* id : { "velmora", "tungsten_light" })
    {
        skins.setCurrentSkin (indexOf (id));
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawRotarySlider (g, 0, 0, 60, 60, 1.0f, -2.4f, 2.4f, knob);
        }
        // Straight below the centre lies only the arc's gap; left of it the arc.
        EXPECT_LE (channelDistance (image.getPixelAt (3, 30), skins.getCurrentSkin().accentPrimary), 8) << id;
        EXPECT_EQ (image.getPixelAt (30, 57).getAlpha(), 0) << id;
    }
    knob.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, TextSizesFollowTheControlHeight)
{
    juce::TextButton button;
    // The rows fit 0.62 of the height with a ceiling of 11.5: 16 gives 9.92 and 18 gives 11.16,
    // while 19 would give 11.78 and is held at 11.5.
    const struct
    {
        int height;
        float text;
    } cases[] = { { 16, 9.92f }, { 18, 11.16f }, { 19, 11.5f }, { 40, 11.5f } };
    for (const auto& c : cases)
        EXPECT_NEAR (lookAndFeel.getTextButtonFont (button, c.height).getHeight(), c.text, 1.0e-4f) << c.height;

    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 11.5f);

    juce::Label label;
    // The text area starts at (5, 1) and is 22 narrower and 2 lower than the box, so 120 by 24
    // leaves 98 by 22. For 20 by 6 that would be -2 by 4, and both sides are raised to 8.
    for (auto [w, h, expected] : { std::tuple { 120, 24, juce::Rectangle<int> (5, 1, 98, 22) },
                                   std::tuple { 20, 6, juce::Rectangle<int> (5, 1, 8, 8) } })
    {
        box.setSize (w, h);
        lookAndFeel.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), expected) << w << "x" << h;
    }
}

TEST_F (LookAndFeelTest, TooltipOpensAwayFromTheNearestScreenCorner)
{
    const juce::Rectangle<int> screen (0, 0, 1600, 900);
    // Despite its name this holds the whole bounds; the position is checked here and the height is
    // reused for the cases below. The offset from the pointer is 12 across and 18 down.
    const auto size = lookAndFeel.getTooltipBounds ("Add track", { 100, 100 }, screen);

    // Upper left: right of and below the pointer.
    EXPECT_EQ (size.getPosition(), juce::Point<int> (112, 118));
    // Lower right: left of and above the pointer, clear of it.
    const auto lowerRight = lookAndFeel.getTooltipBounds ("Add track", { 1400, 800 }, screen);
    EXPECT_EQ (lowerRight.getRight(), 1390);
    EXPECT_LT (lowerRight.getBottom(), 800);
    // The sum comes to 790 minus the height, so the bottom edge lies at 790, 10 px above the
    // pointer, just as the right edge lies 10 px left of it.
    EXPECT_EQ (lowerRight.getY(), 800 - (size.getHeight() - 10 + 20));

    // Long texts wrap at 320 px; near an edge the box stays on the screen.
    const auto wrapped = lookAndFeel.getTooltipBounds (juce::String::repeatedString ("wrap me ", 60), { 1590, 5 }, screen);
    // The 16 px on top of the wrap width leave room for the margins around the text.
    EXPECT_LE (wrapped.getWidth(), 320 + 16);
    EXPECT_GT (wrapped.getHeight(), size.getHeight());
    EXPECT_TRUE (screen.contains (wrapped));
}

namespace
{
// Publishes paintButton, so a test can pass the over and down flags itself and needs no real
// mouse.
struct ProbeButton : StudioIconButton
{
    using StudioIconButton::paintButton;
    using StudioIconButton::StudioIconButton;
};

// Paints a 24 px button four times enlarged over black, so that 1.5 px
// strokes cover whole pixels.
juce::Image paintIcon (ProbeButton& button, bool over, bool down)
{
    juce::Image image (juce::Image::ARGB, 96, 96, true);
    juce::Graphics g (image);
    // An opaque black base makes every translucent colour predictable: the expected pixel is that
    // colour laid over black.
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (4.0f));
    button.paintButton (g, over, down);
    return image;
}

// Searches the whole image because each icon puts its glyph somewhere else; this proves the colour
// is present, not where it is.
bool containsColour (const juce::Image& image, juce::Colour wanted)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (channelDistance (image.getPixelAt (x, y), wanted) <= 2)
                return true;
    return false;
}
} // namespace

TEST_F (LookAndFeelTest, IconButtonColoursByState)
{
    const auto& s = skins.getCurrentSkin();
    const auto onBlack = [] (juce::Colour c) { return juce::Colours::black.overlaidWith (c); };
    using I = StudioIconButton;
    // Fill, outline and glyph are given before blending. A lit button's fill rises from 0.2 to 0.3
    // opacity under the pointer, and a disabled one keeps its lit fill while outline and glyph
    // fade. Stop is the row whose glyph also brightens under the pointer.
    const struct
    {
        int icon;
        bool lit, enabled, over;
        juce::Colour fill, outline, glyph;
    } cases[] = {
        { I::stop, false, true, true, s.accentDanger.withAlpha (0.24f), s.borderStrong, s.accentDanger.brighter (0.2f) },
        { I::stop, false, true, false, s.bgSurface.withAlpha (0.75f), s.borderSubtle.withAlpha (0.85f), s.accentDanger },
        { I::remove, false, true, true, s.bgElevated, s.borderStrong, s.accentDanger },
        { I::add, false, true, true, s.bgElevated, s.borderStrong, s.accentSuccess },
        { I::addScene, false, true, true, s.bgElevated, s.borderStrong, s.accentSuccess },
        { I::addTrack, false, true, false, s.bgSurface.withAlpha (0.75f), s.borderSubtle.withAlpha (0.85f), s.textPrimary },
        { I::openEq, false, true, false, s.bgSurface.withAlpha (0.75f), s.borderSubtle.withAlpha (0.85f), s.accentPrimary },
        { I::followTracker, true, true, false, s.accentPrimary.withAlpha (0.2f), s.accentPrimary.withAlpha (0.75f), s.accentPrimary },
        { I::followTracker, true, true, true, s.accentPrimary.withAlpha (0.3f), s.accentPrimary.withAlpha (0.75f), s.accentPrimary },
        { I::recordArm, true, false, false, s.accentPrimary.withAlpha (0.2f), s.borderSubtle.withAlpha (0.35f), s.textMuted.withAlpha (0.32f) },
    };
    for (const auto& c : cases)
    {
        ProbeButton button ("probe", skins, c.icon);
        button.setSize (24, 24);
        button.setClickingTogglesState (true);
        button.setToggleState (c.lit, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = paintIcon (button, c.over, false);
        const auto label = juce::String (c.icon) + (c.lit ? " lit" : "") + (c.enabled ? "" : " disabled") + (c.over ? " over" : "");

        const auto fill = onBlack (c.fill);
        // Divided by the scale of 4, this pixel is (2.5, 12) in the button, between outline and
        // glyph. The next one is (0.5, 12), on the outline, which is blended over the fill and not
        // straight over black.
        EXPECT_LE (channelDistance (image.getPixelAt (10, 48), fill), 2) << label;
        EXPECT_LE (channelDistance (image.getPixelAt (2, 48), fill.overlaidWith (c.outline)), 3) << label;
        EXPECT_TRUE (containsColour (image, fill.overlaidWith (c.glyph))) << label;
    }
}

TEST_F (LookAndFeelTest, EveryIconDrawsInsideItsButton)
{
    // Both values fit 0.28 of the shorter side less one pixel: 23 * 0.28 = 6.44 and 20 * 0.28 =
    // 5.6.
    EXPECT_NEAR (StudioIconButton::glyphUnit ({ 24.0f, 24.0f }), 6.44f, 1.0e-5f);
    EXPECT_NEAR (StudioIconButton::glyphUnit ({ 40.0f, 21.0f }), 5.6f, 1.0e-5f);

    const auto glyph = juce::Colours::red;
    for (int icon = 0; icon < StudioIconButton::numIcons; ++icon)
    {
        juce::Image image (juce::Image::ARGB, 96, 96, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (4.0f));
            StudioIconButton::drawIcon (g, icon, { 24.0f, 24.0f }, glyph, juce::Colours::blue);
        }
        // The image has no background here, so any pixel with alpha is ink. The forbidden frame of
        // 6 image pixels is 1.5 px of the button at scale 4.
        int inked = 0, outsideFrame = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++inked;
                    outsideFrame += (x < 6 || y < 6 || x >= 90 || y >= 90) ? 1 : 0;
                }
        EXPECT_GT (inked, 100) << icon;
        EXPECT_EQ (outsideFrame, 0) << icon;
    }
}

TEST (SoftGradient, MadeOnceLitAboveLeftAndDarkestLowerRight)
{
    const auto& image = softGradientBackground();
    // Equal addresses prove that both calls return the same image and no second one is rendered.
    // The size checks that follow stop the test before it samples fixed positions.
    EXPECT_EQ (&image, &softGradientBackground());
    ASSERT_EQ (image.getWidth(), 960);
    ASSERT_EQ (image.getHeight(), 540);
    EXPECT_FALSE (image.hasAlphaChannel());

    // At the light's focus the first stop shows, barely touched by the sheen.
    EXPECT_LE (channelDistance (image.getPixelAt (326, 151), juce::Colour (0xff292c32)), 3);
    // The far corner is past the light's edge, under the darkest shade.
    EXPECT_LE (channelDistance (image.getPixelAt (959, 539), juce::Colour (0xff0f1114).interpolatedWith (juce::Colours::black, 0.28f)), 2);

    // One above the largest channel value, so the first sample passes whatever its level.
    int previous = 256;
    for (float t = 0.0f; t <= 1.0f; t += 0.1f)
    {
        // Steps along the straight line from the light's focus to the far corner; a tenth of the
        // way is pixel (389, 189). Equal neighbours are allowed, a brighter one is not.
        const auto x = (int) juce::jmap (t, 326.0f, 959.0f), y = (int) juce::jmap (t, 151.0f, 539.0f);
        const auto level = (int) image.getPixelAt (x, y).getGreen();
        EXPECT_LE (level, previous) << t;
        previous = level;
    }
}
