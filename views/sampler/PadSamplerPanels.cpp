// The pad sampler's look and feel, its modulation panel, dual filter bar and
// velocity-zone panel.
#include "views/sampler/PadSamplerPanels.h"

#include "engine/AudioEngine.h"

namespace velmora
{
namespace
{
// Divides the colour channels by 1 + amount, so 0.5 leaves two thirds of the brightness and 0
// changes nothing. Alpha is kept.
juce::Colour darken (juce::Colour c, float amount)
{
    const auto f = 1.0f / (1.0f + amount);
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * f, c.getFloatGreen() * f, c.getFloatBlue() * f, c.getFloatAlpha());
}

const juce::Colour textColour { 0xffd3dae2 }, dimColour { 0xff7f8a97 }, accentColour { 0xff6db7df },
    darkBg { 0xff14171b }, borderColour { 0xff2c323a };
} // namespace

SamplerPadComponent::VelmoraSamplerLookAndFeel::VelmoraSamplerLookAndFeel()
{
    // Value boxes lose their outline and background, so the number appears to lie directly on the
    // panel.
    setColour (juce::Slider::textBoxTextColourId, dimColour);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, dimColour);
}

void SamplerPadComponent::VelmoraSamplerLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                           const juce::Colour&, bool highlighted, bool down)
{
    // Pulled in by one pixel so the outline, which is drawn centred on this edge, isn't clipped by
    // the component.
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto on = button.getToggleState();
    // The toggle state alone picks the fill, and the background colour JUCE passes in is ignored.
    // Hovering and pressing show in the outline.
    const juce::Colour top = on ? juce::Colour (0xff2f5f7c) : juce::Colour (0xff23282e);
    const juce::Colour bottom = on ? darken (juce::Colour (0xff2f5f7c), 0.5f) : darkBg;
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (highlighted || down ? accentColour : juce::Colour (0xff0a0c0e));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void SamplerPadComponent::VelmoraSamplerLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                     bool highlighted, bool)
{
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    // A button that is on keeps white text while hovered; hovering brightens the text of the
    // others.
    g.setColour (button.getToggleState() ? juce::Colours::white : (highlighted ? textColour : dimColour));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (2, 0), juce::Justification::centred, 1, 1.0f);
}

void SamplerPadComponent::VelmoraSamplerLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                       bool highlighted, bool down)
{
    const auto text = button.getButtonText();
    juce::Colour accent;
    // Compared with the caption as it was set, case included; the upper-casing further down
    // affects only what is drawn.
    if (text == "M") accent = juce::Colour (0xffe05252);
    else if (text == "S") accent = juce::Colour (0xffe0a45c);
    else if (text == "Reverse") accent = accentColour;
    else
    {
        // Toggles with other captions, such as "Filter", keep the base class's look. Returning
        // here matters, as the rest would paint a button over it.
        FxLookAndFeel::drawToggleButton (g, button, highlighted, down);
        return;
    }

    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto on = button.getToggleState();
    if (on)
        g.setGradientFill (juce::ColourGradient (darken (accent, 0.2f), 0.0f, r.getY(), darken (accent, 0.7f), 0.0f, r.getBottom(), false));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23282e), 0.0f, r.getY(), darkBg, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (on ? accent : (highlighted ? accentColour : juce::Colour (0xff0a0c0e)));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (on ? juce::Colours::white : dimColour);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText (text.toUpperCase(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

// --- modulation panel ---

void SamplerPadComponent::ModPanel::paint (juce::Graphics& g)
{
    for (const auto& section : sections)
    {
        const auto r = section.area.toFloat();
        g.setColour (juce::Colour (0xff0a0c0e));
        g.fillRoundedRectangle (r, 6.0f);
        // The inset lets the darker fill beneath show as a rim 1.5 pixels wide. A section narrower
        // than 3 gets an empty inner area instead of a negative one.
        const auto inner = juce::Rectangle<float> (r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (0.0f, r.getWidth() - 3.0f),
                                                   juce::jmax (0.0f, r.getHeight() - 3.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101419), 0.0f, r.getY(), juce::Colour (0xff0b0d10), 0.0f,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (inner, 5.0f);
        // A section without a caption still gets its background.
        if (section.caption.isNotEmpty())
        {
            g.setColour (dimColour);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (section.caption.toUpperCase(), section.area.getX() + 12, section.area.getY() + 6,
                        section.area.getWidth() - 24, 14, juce::Justification::centredLeft, true);
        }
    }
}

// --- dual filter bar ---

void SamplerPadComponent::DualFilterBar::mouseDown (const juce::MouseEvent& e)
{
    // Worked out with the same functions as in paint, so the handles are tested exactly where they
    // are drawn.
    const auto plot = padsampler::filterPlot (getLocalBounds().toFloat());
    const auto& p = owner.editSlot.params;
    const auto lx = plot.left + padsampler::normLogFrequency (p.lowCutHz) * plot.width;
    const auto hx = plot.left + padsampler::normLogFrequency (p.highCutHz) * plot.width;
    const auto x = (float) e.x;
    // Only the horizontal distance counts, so a press anywhere in the bar takes the nearer handle.
    // A tie goes to the low cut: with handles at 50 and 150, a press at 100 takes handle 1 and one
    // at 101 takes handle 2.
    dragHandle = std::abs (x - lx) <= std::abs (x - hx) ? 1 : 2;
    // Sent as a fraction of the plot, so the owner needs no knowledge of pixels. A press in the
    // side margin gives a value just outside 0 to 1.
    owner.pressFilterHandle (dragHandle, (x - plot.left) / plot.width);
}

void SamplerPadComponent::DualFilterBar::mouseDrag (const juce::MouseEvent& e)
{
    // Zero means that no press has picked a handle yet.
    if (dragHandle == 0)
        return;
    const auto plot = padsampler::filterPlot (getLocalBounds().toFloat());
    // The handle stays the one picked at the press, even if the mouse crosses the other; picking
    // by distance again here would make the drag swap handles.
    owner.dragFilterHandle (dragHandle, ((float) e.x - plot.left) / plot.width);
}

void SamplerPadComponent::DualFilterBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto plot = padsampler::filterPlot (b);
    const auto& p = owner.editSlot.params;
    g.setColour (darkBg);
    g.fillRoundedRectangle (b, 5.0f);

    g.setFont (juce::Font (7.8f));
    // On the logarithmic axis these three lines are evenly spaced, at about 0.23, 0.57 and 0.90 of
    // the width.
    for (const float hz : { 100.0f, 1000.0f, 10000.0f })
    {
        const auto x = plot.left + padsampler::normLogFrequency (hz) * plot.width;
        g.setColour (borderColour.withAlpha (0.32f));
        g.drawVerticalLine ((int) x, plot.top, plot.bottom());
        g.setColour (dimColour.withAlpha (0.55f));
        g.drawText (hz >= 1000.0f ? juce::String ((int) (hz / 1000.0f)) + "k" : juce::String ((int) hz),
                    juce::Rectangle<float> (x - 12.0f, std::floor (plot.bottom() + 1.0f), 24.0f, 10.0f),
                    juce::Justification::centred, true);
    }

    // Three tenths of the height stay free above the flat part, for the resonance bump.
    const auto plateau = plot.top + 0.3f * plot.height;
    const auto lx = plot.left + padsampler::normLogFrequency (p.lowCutHz) * plot.width;
    const auto hx = plot.left + padsampler::normLogFrequency (p.highCutHz) * plot.width;
    juce::Path band;
    band.startNewSubPath (plot.left, plot.bottom());
    // The rise begins 10 pixels before the low cut but not outside the plot, so at 20 Hz it
    // becomes a vertical line.
    band.lineTo (juce::jmax (lx - 10.0f, plot.left), plot.bottom());
    band.lineTo (lx, plateau);
    // When the cuts are close together, the flat part shrinks to nothing instead of running back
    // past the low cut.
    band.lineTo (juce::jmax (hx - 12.0f, lx), plateau);
    // Resonance lifts the control point, not the curve itself: at filterReso 1 the point is 0.26
    // of the height above the plateau, still just inside the plot, and the curve peaks lower than
    // that.
    band.quadraticTo (hx, plateau - plot.height * p.filterReso * 0.26f, juce::jmin (hx + 10.0f, plot.left + plot.width), plot.bottom());
    band.lineTo (plot.left + plot.width, plot.bottom());
    const auto colour = p.filterEnabled ? accentColour : dimColour.withAlpha (0.45f);
    // Closed on a copy, so the fill has its bottom edge while the stroked line stays open under
    // the passband.
    auto filled = band;
    filled.closeSubPath();
    // Multiplies the alpha the colour already has: a disabled filter's 0.45 becomes 0.036 in the
    // fill.
    g.setColour (colour.withMultipliedAlpha (p.filterEnabled ? 0.2f : 0.08f));
    g.fillPath (filled);
    g.setColour (colour);
    g.strokePath (band, juce::PathStrokeType (1.8f));

    for (const auto hz : { p.lowCutHz, p.highCutHz })
    {
        const auto x = plot.left + padsampler::normLogFrequency (hz) * plot.width;
        g.setColour (colour);
        g.fillEllipse (x - 4.0f, plateau - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff1a1d22));
        g.fillEllipse (x - 1.8f, plateau - 1.8f, 3.6f, 3.6f);
        g.setColour (textColour.withAlpha (0.9f));
        g.setFont (juce::Font (8.0f, juce::Font::bold));
        // Keeps the label, 40 wide, inside the plot near either end. The inner jmax matters for a
        // plot narrower than that, where the upper limit would otherwise drop below the lower one.
        const auto labelX = juce::jlimit (plot.left, juce::jmax (plot.left, plot.left + plot.width - 40.0f), x - 20.0f);
        g.drawText (padsampler::cutoffLabel (hz), juce::Rectangle<float> (labelX, b.getY() + 4.0f, 40.0f, 10.0f),
                    juce::Justification::centred, true);
    }
    g.setColour (borderColour);
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f, 5.0f, 1.0f);
}

// --- velocity zones ---

SamplerPadComponent::VelPanel::VelPanel (SamplerPadComponent& o) : owner (o)
{
    split.setTooltip ("Split the selected velocity range in two (the new zone starts as a copy)");
    remove.setTooltip ("Remove the selected zone; its range is absorbed by a neighbour");
    morph.setTooltip ("Blend parameters smoothly between neighbouring zones by velocity instead of switching at the boundary");
    // The buttons pass straight to the owner, which holds the zones and the selected index, so the
    // panel has no copy that could go stale.
    split.onClick = [this] { owner.splitZone(); };
    remove.onClick = [this] { owner.removeZone(); };
    morph.onClick = [this]
    {
        if (owner.updatingControls)
            return;
        // The flag belongs to the slot and not to a zone, so one click affects every boundary.
        owner.editSlot.velInterp = morph.getToggleState();
        owner.pushPadToEngine();
    };
    addAndMakeVisible (split);
    addAndMakeVisible (remove);
    addAndMakeVisible (morph);
}

float SamplerPadComponent::VelPanel::barLeft() const { return 2.0f; }
// Two pixels are left free on each side, and the result is never negative. With barLeft it defines
// the scale shared by painting and mouse handling: a velocity v ends at left + v / 127 * width.
float SamplerPadComponent::VelPanel::barWidth() const { return getWidth() < 5 ? 0.0f : (float) getWidth() - 4.0f; }

void SamplerPadComponent::VelPanel::resized()
{
    // Each jmin limits a piece to what is left, so in a small panel the later buttons shrink to
    // nothing and don't overlap the earlier ones.
    auto strip = getLocalBounds().removeFromBottom (juce::jmin (26, getHeight()));
    split.setBounds (strip.removeFromLeft (juce::jmin (64, strip.getWidth())));
    strip.removeFromLeft (juce::jmin (6, strip.getWidth()));
    remove.setBounds (strip.removeFromLeft (juce::jmin (70, strip.getWidth())));
    strip.removeFromLeft (juce::jmin (10, strip.getWidth()));
    // Morph takes the remainder and is thus the first to lose width.
    morph.setBounds (strip);
}

void SamplerPadComponent::VelPanel::updateButtons()
{
    const auto& zones = owner.editSlot.velZones;
    // The zone limit matches the one splitZone enforces, so the button goes grey where a split
    // would be refused for that reason.
    split.setEnabled (owner.isSelectedLoaded() && (int) zones.size() < padsampler::kMaxZones);
    remove.setEnabled (! zones.empty());
    // Blending needs two neighbours, so a single zone leaves the button disabled.
    morph.setEnabled (zones.size() >= 2);
    // Without notification, so showing the slot's state doesn't run the click handler and push the
    // slot again.
    morph.setToggleState (owner.editSlot.velInterp, juce::dontSendNotification);
    repaint();
}

void SamplerPadComponent::VelPanel::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so that a drag following a press inside a zone moves nothing.
    dragBoundary = -1;
    const auto& zones = owner.editSlot.velZones;
    const auto X = barLeft(), W = barWidth();
    // Stops before the last zone: its upper end is the end of the bar and not a boundary, and the
    // lower end of the first is not tested either.
    for (int i = 0; i + 1 < (int) zones.size(); ++i)
        if (std::abs ((float) e.x - (X + (float) zones[(size_t) i].velHi / 127.0f * W)) <= 5.0f)
        {
            dragBoundary = i;
            return;
        }
    owner.clickZoneAt ((float) e.x);
}

void SamplerPadComponent::VelPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Checked on every move because the zone list may have become shorter since the press.
    if (dragBoundary < 0 || dragBoundary + 1 >= (int) owner.editSlot.velZones.size())
        return;
    // The inverse of the scale used in paint: x = 128 on a bar 254 wide gives 63 again. The jmax
    // prevents a division by zero, and the result isn't limited here.
    const auto v = juce::roundToInt (((float) e.x - barLeft()) / juce::jmax (1.0f, barWidth()) * 127.0f);
    owner.dragBoundaryTo (dragBoundary, v);
}

void SamplerPadComponent::VelPanel::paint (juce::Graphics& g)
{
    const auto& zones = owner.editSlot.velZones;
    const auto sel = owner.selectedZone;
    const auto X = barLeft(), W = barWidth();
    // 64 is the 30 above the strip, the 26 of the button row and a gap of 8 between strip and
    // buttons.
    const auto S = (float) juce::jmax (getHeight() - 64, 0);
    g.setColour (darkBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (dimColour);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    juce::String header = "No velocity zones: every velocity uses the same settings. Press Split to make layers.";
    // The selection is compared with the list before it is used as an index, as it is -1 when
    // nothing is selected.
    if (! zones.empty() && sel >= 0 && sel < (int) zones.size())
        header = "Zone " + juce::String (sel + 1) + " of " + juce::String ((int) zones.size()) + "  (velocity "
                 + juce::String (zones[(size_t) sel].velLo) + "-" + juce::String (zones[(size_t) sel].velHi)
                 + ")  -  the knobs below edit this zone";
    g.drawFittedText (header, 8, 2, getWidth() - 16, juce::jmax (0, juce::jmin (28, getHeight()) - 4),
                      juce::Justification::centredLeft, 2, 1.0f);

    const juce::Rectangle<float> strip (X, 30.0f, W, S);
    // Without zones the strip is drawn as one bar for the whole range, and the return skips the
    // zone and morph drawing.
    if (zones.empty())
    {
        g.setColour (juce::Colour (0xff1d2127));
        g.fillRoundedRectangle (strip, 6.0f);
        g.setColour (borderColour);
        g.drawRoundedRectangle (strip.getX() + 0.5f, strip.getY() + 0.5f, strip.getWidth() - 1.0f, strip.getHeight() - 1.0f, 6.0f, 1.0f);
        g.setColour (dimColour);
        g.drawText ("1 - 127   (all velocities)", strip, juce::Justification::centred, true);
        return;
    }
    for (int i = 0; i < (int) zones.size(); ++i)
    {
        const auto& zone = zones[(size_t) i];
        // Subtracting 1 makes neighbours meet: a zone ending at 63 and one starting at 64 both
        // have their edge at 63 / 127 of the width.
        const auto left = X + (float) (zone.velLo - 1) / 127.0f * W;
        const auto right = X + (float) zone.velHi / 127.0f * W;
        // One pixel off each side leaves a visible gap of two. A zone of a single velocity is W /
        // 127 wide, which is under 2 pixels on bars narrower than 254, hence the jmax.
        const juce::Rectangle<float> r (left + 1.0f, strip.getY(), juce::jmax (0.0f, right - left - 2.0f), S);
        // The colour follows the zone's position, so the zones after a removed or inserted one
        // change colour.
        g.setColour (padsampler::padPaletteColour (i % 8).withAlpha (i == sel ? 0.55f : 0.22f));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (i == sel ? accentColour : borderColour);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 4.0f,
                                i == sel ? 2.0f : 1.0f);
        auto inner = r.reduced (4.0f);
        g.setColour (textColour);
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        // removeFromTop shortens `inner`, which leaves the settings text below the range label.
        g.drawText (juce::String (zone.velLo) + "-" + juce::String (zone.velHi), inner.removeFromTop (14.0f),
                    juce::Justification::centred, true);
        g.setColour (dimColour);
        g.setFont (juce::Font (9.0f));
        // The zone's own stored settings, so zones can be compared without selecting them. The
        // filter line gives the high cut alone.
        const auto text = juce::String (zone.params.gainDb, 1) + " dB\n" + juce::String (zone.params.tuneSemis, 1) + " st\n"
                          + (zone.params.filterEnabled ? "LP " + juce::String ((int) zone.params.highCutHz) + " Hz" : juce::String ("filter off"));
        g.drawFittedText (text, inner.toNearestInt(), juce::Justification::centredTop, 4, 1.0f);
    }
    // The flag can stay set when fewer than two zones remain, so the count is tested too. Drawn
    // after the zones, or they would cover the text.
    if (owner.editSlot.velInterp && zones.size() >= 2)
    {
        g.setColour (juce::Colour (0xffe0a45c));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("MORPH ON", juce::Rectangle<float> (X, strip.getBottom() - 14.0f, W, 14.0f), juce::Justification::centred, true);
    }
}
} // namespace velmora
