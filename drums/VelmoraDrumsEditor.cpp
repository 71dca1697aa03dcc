/*
 * Builds the drum editor window: pads, knobs, buttons, scope and meter, nearly all placed at fixed
 * coordinates. The processor holds the state; clicks write to it and a 30 Hz timer reads it back,
 * so changes made outside the editor show up too. Knobs reach parameters through attachments that
 * selectPad rebuilds for the chosen pad, while the pad's buttons go through setPadParam and
 * updatePadDetail. The free functions near the top turn positions, levels and times into plain
 * results for the click and paint code. paint draws lettering and frames behind the child
 * components.
 */
#include "drums/VelmoraDrumsEditor.h"

#include "drums/FactoryKits.h"

#include <cmath>

using namespace veldrum;
namespace colours = veldrum::editorColours;

namespace veldrum
{
namespace
{
// Height of the mute and solo strip along a pad's lower edge. padClickAt and PadButton::paint both
// use it, so the strip that is drawn and the strip that is clicked stay in step.
constexpr int stripHeight = 16;

// One knob of the selected pad. The row picks the parameter within a pad, and the rectangles are
// in editor coordinates. light chooses the light blue colour over the accent one.
struct KnobSpec
{
    const char* text;
    int row;
    juce::Rectangle<int> knob, labelArea;
    bool light;
};

// The constructor fills padKnobs by walking this table, and resized pairs the two by index, so
// padKnobs must keep this order and length. The LEVEL entry becomes a vertical fader, which is why
// its knob area is tall and narrow.
const KnobSpec padKnobSpecs[] = {
    { "TUNE", rowTune, { 432, 336, 124, 124 }, { 432, 460, 124, 14 }, false },
    { "DECAY", rowDecay, { 568, 332, 70, 54 }, { 568, 386, 70, 14 }, false },
    { "PUNCH", rowPunch, { 648, 332, 70, 54 }, { 648, 386, 70, 14 }, false },
    { "SWEEP TIME", rowSweepTime, { 568, 404, 70, 56 }, { 568, 460, 70, 14 }, false },
    { "SWEEP DEPTH", rowSweepDepth, { 648, 404, 70, 56 }, { 648, 460, 70, 14 }, false },
    { "SNAP", rowSnap, { 744, 332, 62, 52 }, { 744, 384, 62, 14 }, true },
    { "WAVEFOLD", rowFold, { 808, 332, 66, 52 }, { 808, 384, 66, 14 }, true },
    { "DRIVE", rowDrive, { 874, 332, 62, 52 }, { 874, 384, 62, 14 }, true },
    { "VEL>PITCH", rowVelToPitch, { 874, 432, 62, 30 }, { 874, 462, 62, 14 }, true },
    { "TIMBRE", rowTimbre, { 744, 404, 62, 56 }, { 744, 460, 62, 14 }, true },
    { "CUTOFF", rowCutoff, { 432, 512, 70, 68 }, { 432, 580, 70, 14 }, false },
    { "RESONANCE", rowResonance, { 506, 512, 70, 68 }, { 506, 580, 70, 14 }, false },
    { "ENV MOD", rowEnvMod, { 580, 512, 70, 68 }, { 580, 580, 70, 14 }, false },
    { "AMP DECAY", rowAmpDecay, { 744, 512, 62, 68 }, { 744, 580, 62, 14 }, true },
    { "HOLD", rowHold, { 808, 512, 62, 68 }, { 808, 580, 62, 14 }, true },
    { "RELEASE", rowRelease, { 872, 512, 62, 68 }, { 872, 580, 62, 14 }, true },
    { "LEVEL", rowLevel, { 972, 346, 44, 236 }, { 960, 598, 70, 14 }, false },
    { "PAN", rowPan, { 1032, 342, 62, 62 }, { 1032, 404, 62, 14 }, false },
};

// Indexed by the value of rowEngine; the position of a name here is what the matching button
// writes to the parameter.
const char* const engineNames[] = { "ANALOG", "FM", "NOISE", "MODAL" };

void styleKnob (juce::Slider& s, juce::Colour colour, bool fader)
{
    s.setSliderStyle (fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // With no text box, the popup shown on drag and hover is where the slider's value can be read.
    s.setPopupDisplayEnabled (true, true, nullptr, 2000);
    // Angles run clockwise from twelve o'clock: 1.25 pi is 225 degrees, at the lower left, and
    // 2.75 pi is 495, a full turn plus 135, at the lower right. The sweep is thus 270 degrees with
    // the gap at the bottom, and the last argument stops a drag at either end.
    s.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    s.setColour (juce::Slider::rotarySliderFillColourId, colour);
    s.setColour (juce::Slider::trackColourId, colour);
    s.setColour (juce::Slider::thumbColourId, colour);
}

void styleLabel (juce::Label& l, const juce::String& text, juce::Colour colour)
{
    l.setText (text, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centred);
    l.setFont (juce::Font (11.0f, juce::Font::bold));
    l.setColour (juce::Label::textColourId, colour);
    // Clicks fall through the caption to whatever lies beneath it.
    l.setInterceptsMouseClicks (false, false);
}

juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}
} // namespace

// Lays the pads out four to a row, with pad 0 at the bottom left and higher rows above it. Pad 5
// is column 1, row 1, so its corner is 26 + 92 = 118 across and 544 - 94 = 450 down. The steps of
// 92 and 94 leave gaps of 6 and 4 pixels.
juce::Rectangle<int> padBounds (int pad)
{
    return { 26 + 92 * (pad % 4), 544 - 94 * (pad / 4), 86, 90 };
}

// Sorts a click, given in the pad's own coordinates, into the mute and solo strip or the playing
// surface. On a pad 90 pixels high the strip starts at y 74; there x from 10 to 35 mutes, 36 to 63
// solos, and the rest does nothing.
PadClick padClickAt (juce::Point<int> position, int buttonHeight)
{
    PadClick click;
    if (position.y >= buttonHeight - stripHeight)
    {
        const int x = position.x - 2;
        click.kind = x >= 8 && x < 34 ? PadClick::mute : x >= 34 && x < 62 ? PadClick::solo : PadClick::nothing;
        return click;
    }
    click.kind = PadClick::play;
    // Velocity rises from top to bottom: on a pad 90 pixels high, y 0 gives 0.35 and y 37 gives
    // 0.35 + 0.65 * 37 / 74 = 0.675. The minimum of 1 prevents a division by zero when the pad is
    // no higher than its strip.
    click.velocity = juce::jlimit (0.35f, 1.0f, 0.35f + 0.65f * (float) position.y / (float) std::max (buttonHeight - stripHeight, 1));
    return click;
}

juce::String crunchText (int crunch)
{
    static const char* const texts[] = { "8-BIT CRUNCH: OFF", "CRUNCH: 12-BIT", "CRUNCH: 8-BIT", "CRUNCH: 4-BIT" };
    // Out-of-range values are pulled to the nearest entry, so the index stays inside the array; 7
    // reads as 4-BIT.
    return texts[juce::jlimit (0, 3, crunch)];
}

juce::String filterText (int filterType)
{
    static const char* const texts[] = { "LP", "BP", "HP" };
    return juce::String ("FILTER: ") + texts[juce::jlimit (0, 2, filterType)];
}

juce::String chokeText (int group)
{
    return group <= 0 ? juce::String ("CHOKE: OFF") : "CHOKE " + juce::String (group);
}

// Maps a linear peak to 0 to 16 lit segments over a span of 48 dB, 3 dB to a segment. A level of
// 1.0 lights 16; 0.5 is about -6 dB, so 42 / 48 * 16 gives 14. The floor of 0.0001 keeps zero out
// of the logarithm and lands at -80 dB, which lights none.
int litSegments (float level)
{
    const auto db = 20.0f * std::log10 (std::max (level, 0.0001f));
    return juce::roundToInt (16.0f * juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f));
}

// Gives the height, from 0 to 1, of the envelope curve that ScopeView draws; all times are in
// seconds.
float envelopeAt (float t, float hold, float decay, bool reverse)
{
    if (reverse)
    {
        // The reversed shape swells towards its end and then drops to nothing. With hold 0.1 and
        // decay 0.4 the end is at 0.5, so t = 0.25 gives 0.5 to the power 2.5, about 0.18. The
        // 0.05 minimum keeps the division defined when both times are zero.
        const auto limit = std::max (hold + decay, 0.05f);
        return t < limit ? std::pow (t / limit, 2.5f) : 0.0f;
    }
    if (t < hold)
        return 1.0f;
    // Dividing the decay by 6.9 makes the curve fall to exp(-6.9), about 0.001 or -60 dB, once a
    // full decay time has passed after the hold. The tiny lower bound allows a decay of zero.
    return std::exp (-(t - hold) / std::max (decay / 6.9f, 1.0e-6f));
}

// Depends on the pad index alone, so a pad keeps its colour whatever engine or kit it plays.
juce::Colour padColour (int pad)
{
    switch (pad)
    {
        case 0: return colours::lightBlue;
        case 1: case 2: return colours::orange;
        case 3: case 4: case 12: case 13: return colours::accent;
        case 5: case 6: case 7: return juce::Colour (0xFF8FB4E8);
        default: return colours::deepBlue;
    }
}

//==============================================================================
DrumLookAndFeel::DrumLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, colours::gradientBottom);
    setColour (juce::TextButton::buttonColourId, colours::panel);
    setColour (juce::TextButton::buttonOnColourId, colours::accent);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF081018));
    setColour (juce::Label::textColourId, colours::dimText);
    setColour (juce::ListBox::backgroundColourId, colours::darkest);
    setColour (juce::ListBox::outlineColourId, colours::border);
}

// Draws the toggled state as a lit key with a halo, and the normal state as a dark face that takes
// 30 percent of the base colour at its top. down is tested before highlighted because a pressed
// button is usually under the pointer as well, and it has to darken rather than brighten.
void DrumLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                            bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    auto base = button.getToggleState() ? button.findColour (juce::TextButton::buttonOnColourId) : background;
    if (down)
        base = base.darker (0.2f);
    else if (highlighted)
        base = base.brighter (0.12f);

    if (button.getToggleState())
    {
        g.setColour (base.withAlpha (0.22f));
        g.fillRoundedRectangle (bounds.expanded (1.5f), 5.0f);
        g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.15f), bounds.getY(), base.darker (0.35f), bounds.getBottom()));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (base.brighter (0.3f));
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF0E1013).interpolatedWith (base, 0.3f), bounds.getY(),
                                                           base.brighter (0.04f), bounds.getBottom()));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (colours::border);
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }
}

juce::Font DrumLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Leaves 8 pixels of the height free and stops growing at 12.5: an 18 pixel button gets size
    // 10, a 34 pixel one gets 12.5.
    return juce::Font (std::min ((float) buttonHeight - 8.0f, 12.5f), juce::Font::bold);
}

// Draws the vertical fader; other linear styles go to the base class. sliderPos is the thumb's y
// position in pixels, not the parameter value, so the filled part runs from there down to the
// bottom.
void DrumLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
    {
        FxLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    const auto cx = (float) x + (float) width * 0.5f;
    const auto track = juce::Rectangle<float> (cx - 3.5f, (float) y, 7.0f, (float) height);
    g.setColour (colours::darkest);
    g.fillRoundedRectangle (track, 3.5f);
    g.setColour (juce::Colour (0xFF050607));
    g.drawRoundedRectangle (track, 3.5f, 1.0f);

    const auto bottom = (float) (y + height);
    g.setColour (colours::accent.withAlpha (0.25f));
    // The height is held at zero or more, so a thumb position below the track cannot produce a
    // negative rectangle.
    g.fillRect (juce::Rectangle<float> (cx - 5.5f, sliderPos, 11.0f, std::max (0.0f, bottom - sliderPos)));
    g.setGradientFill (juce::ColourGradient::vertical (colours::lightBlue.withAlpha (0.4f), sliderPos, colours::accent.withAlpha (0.4f), bottom));
    g.fillRect (juce::Rectangle<float> (cx - 2.5f, sliderPos, 5.0f, std::max (0.0f, bottom - sliderPos)));

    g.setColour (juce::Colour (0x40ffffff));
    // The marks divide the travel into tenths by position; they are not tied to parameter values.
    for (int i = 0; i <= 10; ++i)
    {
        const auto ty = (float) y + (float) height * (float) i / 10.0f;
        g.drawLine (cx - 16.0f, ty, cx - 9.0f, ty, 1.0f);
    }

    const auto thumb = juce::Rectangle<float> (cx - 15.0f, sliderPos - 8.0f, 30.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xFF4A5058), thumb.getX(), juce::Colour (0xFF14171B), thumb.getRight()));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (juce::Colour (0xFF050607));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);
    g.setColour (colours::lightBlue);
    g.drawLine (thumb.getX() + 3.0f, thumb.getCentreY(), thumb.getRight() - 3.0f, thumb.getCentreY(), 1.0f);
}
} // namespace veldrum

//==============================================================================
VelmoraDrumsEditor::PadButton::PadButton (VelmoraDrumsProcessor& p, int index) : processor (p), pad (index) {}

void VelmoraDrumsEditor::PadButton::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.getPosition());
}

// Acts on a press at a point in the pad's own coordinates. Mute and solo clicks leave the
// selection alone, and their dots are not redrawn here: timerCallback notices the changed
// parameter and updates them.
void VelmoraDrumsEditor::PadButton::pressAt (juce::Point<int> position)
{
    const auto click = padClickAt (position, getHeight());
    switch (click.kind)
    {
        case PadClick::mute: processor.setPadParam (pad, rowMute, flipped (processor.getPadParam (pad, rowMute))); break;
        case PadClick::solo: processor.setPadParam (pad, rowSolo, flipped (processor.getPadParam (pad, rowSolo))); break;
        case PadClick::play:
            // Selecting comes before sounding, so the processor already has this pad as the
            // selected one when the audition starts.
            if (onSelect)
                onSelect (pad);
            processor.auditionPad (pad, click.velocity);
            break;
        case PadClick::nothing: break;
    }
}

void VelmoraDrumsEditor::PadButton::paint (juce::Graphics& g)
{
    const auto colour = padColour (pad);
    // The body stops 18 pixels short so that the mute and solo strip stays outside the frame: on a
    // pad 90 pixels high it spans y 2 to 70, and the dots are centred on y 81.
    const auto body = getLocalBounds().toFloat().reduced (2.0f).withTrimmedBottom (18.0f);
    g.setColour (juce::Colour (0xFF08090B));
    g.fillRoundedRectangle (body, 8.0f);
    const auto inner = body.reduced (3.0f);
    // flash runs from 1 at a hit down to 0 and mixes the pad colour into the dark gradient, by up
    // to 55 percent at the top and 25 at the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF252A31).interpolatedWith (colour, flash * 0.55f), inner.getY(),
                                                       juce::Colour (0xFF12151A).interpolatedWith (colour, flash * 0.25f), inner.getBottom()));
    g.fillRoundedRectangle (inner, 6.0f);
    if (selected)
    {
        g.setColour (colour.withAlpha (0.18f));
        g.drawRoundedRectangle (body.expanded (1.5f), 9.0f, 3.0f);
    }
    g.setColour (selected ? colour : colour.withAlpha (0.65f));
    g.drawRoundedRectangle (body, 8.0f, selected ? 3.0f : 2.0f);

    const auto labels = juce::Rectangle<int> (10, 8, getWidth() - 20, (int) body.getBottom() - 8 - 8);
    g.setColour (colours::dimText);
    g.setFont (10.0f);
    g.drawText (twoDigits (pad + 1), labels.withHeight (12), juce::Justification::topLeft, false);
    g.setColour (colours::text);
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText (padNames[(size_t) pad], labels, juce::Justification::bottomLeft, true);

    const auto stripY = (float) getHeight() - (float) stripHeight * 0.5f - 1.0f;
    const auto dot = [&] (float x, bool on, juce::Colour onColour, const char* letter) {
        g.setColour (on ? onColour : juce::Colour (0xFF2A3037));
        g.fillEllipse (x, stripY - 3.5f, 7.0f, 7.0f);
        g.setColour (colours::dimText);
        g.setFont (10.0f);
        g.drawText (letter, juce::Rectangle<float> (x + 9.0f, stripY - 6.0f, 12.0f, 12.0f), juce::Justification::centredLeft, false);
    };
    // These x positions must stay inside the ranges in padClickAt: M with its dot covers 14 to 35
    // and S covers 40 to 61, against click ranges of 10 to 35 and 36 to 63.
    dot (14.0f, muted, colours::red, "M");
    dot (40.0f, soloed, colours::orange, "S");
}

// Draws two separate curves in one frame: the selected pad's envelope, computed from its
// parameters and not measured from sound, and the waveform copied from the processor.
void VelmoraDrumsEditor::ScopeView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::border.withAlpha (0.6f));
    g.fillRoundedRectangle (bounds, 8.0f);
    const auto inner = bounds.reduced (3.0f);
    g.setColour (colours::darkest);
    g.fillRoundedRectangle (inner, 6.0f);

    g.setColour (juce::Colour (0x14ffffff));
    for (int i = 1; i <= 7; ++i)
        g.drawVerticalLine ((int) (inner.getX() + inner.getWidth() * (float) i / 8.0f), inner.getY(), inner.getBottom());
    for (int i = 1; i <= 5; ++i)
        g.drawHorizontalLine ((int) (inner.getY() + inner.getHeight() * (float) i / 6.0f), inner.getX(), inner.getRight());
    g.setColour (juce::Colour (0x30ffffff));
    g.drawHorizontalLine ((int) inner.getCentreY(), inner.getX(), inner.getRight());

    const int pad = processor.getSelectedPad();
    const auto hold = processor.getPadParam (pad, rowHold);
    const auto decay = processor.getPadParam (pad, rowAmpDecay);
    const bool reverse = processor.getPadParam (pad, rowReverse) >= 0.5f;
    // Time shown across the envelope plot, in seconds: 24576 samples are 0.512 s at 48 kHz. The
    // minimum of 8000 covers a sample rate of zero, which a JUCE processor reports before it has
    // been given one.
    const auto window = 24576.0f / (float) std::max (processor.getSampleRate(), 8000.0);
    const auto baseline = inner.getBottom() - 6.0f;
    // Makes an envelope height of 1 reach exactly the centre line: with an inner height of 180 the
    // scale is 84, and 84 plus the 6 pixel margin is half of 180.
    const auto scale = inner.getHeight() * 0.5f - 6.0f;
    juce::Path envelope;
    for (int i = 0; i < 160; ++i)
    {
        // Dividing by 159 rather than 160 puts the last of the 160 points at fraction 1, on the
        // right edge.
        const auto fraction = (float) i / 159.0f;
        const auto x = inner.getX() + inner.getWidth() * fraction;
        const auto y = baseline - scale * envelopeAt (fraction * window, hold, decay, reverse);
        i == 0 ? envelope.startNewSubPath (x, y) : envelope.lineTo (x, y);
    }
    g.setColour (colours::orange.withAlpha (0.85f));
    g.strokePath (envelope, juce::PathStrokeType (1.6f));

    std::array<float, 512> points {};
    // Starts as zeros, which draw as a flat line on the centre.
    processor.copyScope (points.data(), (int) points.size());
    juce::Path wave;
    for (int i = 0; i < (int) points.size(); ++i)
    {
        const auto x = inner.getX() + inner.getWidth() * (float) i / (float) (points.size() - 1);
        const auto y = inner.getCentreY() - juce::jlimit (-1.0f, 1.0f, points[(size_t) i]) * inner.getHeight() * 0.46f;
        i == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
    }
    // The wide faint stroke goes down first, as a glow under the thin bright one.
    g.setColour (colours::accent.withAlpha (0.25f));
    g.strokePath (wave, juce::PathStrokeType (4.0f));
    g.setColour (colours::lightBlue);
    g.strokePath (wave, juce::PathStrokeType (1.5f));
}

void VelmoraDrumsEditor::VuMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::darkest);
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (colours::border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);

    // With the 44 by 150 pixel bounds set in resized, a column is (44 - 14) / 2 = 15 wide and a
    // segment is 140 / 16 - 2 = 6.75 high, stacked at steps of 8.75.
    const auto columnWidth = (bounds.getWidth() - 10.0f - 4.0f) * 0.5f;
    const auto segment = (bounds.getHeight() - 10.0f) / 16.0f - 2.0f;
    const float levels[] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        const int lit = litSegments (levels[c]);
        const auto x = 5.0f + (float) c * (columnWidth + 4.0f);
        for (int s = 0; s < 16; ++s)
        {
            // Segments count from the bottom. At 3 dB each, the accent colour covers up to -15 dB,
            // orange up to -6 dB and red the last 6 dB below full scale; unlit ones stay faintly
            // visible.
            const auto colour = s < 11 ? colours::accent : s < 14 ? colours::orange : colours::red;
            g.setColour (s < lit ? colour : colour.withAlpha (0.12f));
            const auto y = bounds.getBottom() - 5.0f - (float) (s + 1) * (segment + 2.0f) + 2.0f;
            g.fillRect (juce::Rectangle<float> (x, y, columnWidth, segment));
        }
    }
}

//==============================================================================
VelmoraDrumsEditor::VelmoraDrumsEditor (VelmoraDrumsProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), scope (p), meter (p), speaker (p.getTree(), {}), patternPanel (p)
{
    setLookAndFeel (&lookAndFeel);
    auto& tree = processor.getTree();

    // Combo box ids start at 1 because 0 means no selection, so the handlers subtract 1 to get
    // back to a bank or kit index.
    for (int b = 0; b < numBanks; ++b)
        bankBox.addItem (juce::String::charToString ((juce::juce_wchar) ('A' + b)) + ": " + bankInfo (b).name, b + 1);
    // updating is set while updatePadDetail refills the boxes; testing it keeps a refill from
    // being taken as a user's choice and changing the program.
    bankBox.onChange = [this] {
        if (updating || bankBox.getSelectedId() < 1)
            return;
        processor.selectBank (bankBox.getSelectedId() - 1);
        updatePadDetail();
    };
    kitBox.onChange = [this] {
        if (updating || kitBox.getSelectedId() < 1)
            return;
        // Turns the kit's place in its bank into an index over all banks: id 3 in a bank whose
        // first kit is 20 selects program 22.
        processor.setCurrentProgram (bankInfo (processor.getCurrentBank()).firstKit + kitBox.getSelectedId() - 1);
        updatePadDetail();
    };
    addAndMakeVisible (bankBox);
    addAndMakeVisible (kitBox);

    prevButton.onClick = [this] { processor.stepProgram (-1); updatePadDetail(); };
    nextButton.onClick = [this] { processor.stepProgram (+1); updatePadDetail(); };
    abButton.onClick = [this] { processor.toggleCompareSlot(); updatePadDetail(); };
    saveButton.onClick = [this] { openSaveDialog(); };
    loadButton.onClick = [this] { openLoadDialog(); };
    patternsButton.setClickingTogglesState (true);
    patternsButton.onClick = [this] { showPatterns (patternsButton.getToggleState()); };
    // The attachment passes the button's toggle state to the parameter, so a click has to flip
    // that state by itself; no onClick handler is needed.
    limiterButton.setClickingTogglesState (true);
    limiterAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "limiter", limiterButton);
    flipButton.onClick = [this] { flipPadParam (rowReverse); };
    for (int i = 0; i < 4; ++i)
    {
        engineButtons[(size_t) i].setButtonText (engineNames[i]);
        engineButtons[(size_t) i].onClick = [this, i] {
            processor.setPadParam (processor.getSelectedPad(), rowEngine, (float) i);
            updatePadDetail();
        };
    }
    // The counts are the numbers of choices to step through: four crunch settings, three filter
    // types, and choke off plus groups 1 to 4.
    crunchButton.onClick = [this] { cyclePadParam (rowCrunch, 4); };
    filterButton.onClick = [this] { cyclePadParam (rowFilterType, 3); };
    chokeButton.onClick = [this] { cyclePadParam (rowChoke, 5); };
    muteButton.onClick = [this] { flipPadParam (rowMute); };
    soloButton.onClick = [this] { flipPadParam (rowSolo); };
    for (auto* b : { &prevButton, &nextButton, &abButton, &saveButton, &loadButton, &patternsButton, &limiterButton,
                     &flipButton, &crunchButton, &filterButton, &chokeButton, &muteButton, &soloButton })
        addAndMakeVisible (*b);
    for (auto& b : engineButtons)
        addAndMakeVisible (b);

    styleKnob (glueKnob, colours::accent, false);
    styleKnob (driveKnob, colours::accent, false);
    styleLabel (glueLabel, "MASTER GLUE", colours::dimText);
    styleLabel (driveLabel, "DRIVE", colours::dimText);
    glueAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "glue", glueKnob);
    driveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "mdrive", driveKnob);
    for (auto* c : std::initializer_list<juce::Component*> { &glueKnob, &driveKnob, &glueLabel, &driveLabel })
        addAndMakeVisible (*c);

    for (const auto& spec : padKnobSpecs)
    {
        PadKnob knob;
        knob.row = spec.row;
        // Sliders and labels live on the heap because the editor keeps pointers to its children;
        // their addresses stay valid when padKnobs grows and moves its elements. The knob's
        // attachment stays empty until selectPad creates it.
        knob.slider = std::make_unique<juce::Slider>();
        knob.label = std::make_unique<juce::Label>();
        styleKnob (*knob.slider, spec.light ? colours::lightBlue : colours::accent, spec.row == rowLevel);
        styleLabel (*knob.label, spec.text, colours::dimText);
        addAndMakeVisible (*knob.slider);
        addAndMakeVisible (*knob.label);
        padKnobs.push_back (std::move (knob));
    }

    addAndMakeVisible (scope);
    addAndMakeVisible (meter);
    for (int i = 0; i < numPads; ++i)
    {
        pads[(size_t) i] = std::make_unique<PadButton> (processor, i);
        pads[(size_t) i]->onSelect = [this] (int pad) { selectPad (pad); };
        addAndMakeVisible (*pads[(size_t) i]);
    }

    // Added without being shown; patternsButton makes it visible through showPatterns.
    addChildComponent (patternPanel);
    speaker.available = processor.isSpeakerAvailable();
    speaker.attachTo (*this, colours::accent, colours::panel);

    // The order matters from here: selectPad needs the pads and knobs to exist, setSize leads to
    // resized, which dereferences both, and the timer starts last so that its callback finds a
    // finished editor.
    selectPad (processor.getSelectedPad());
    updatePadDetail();
    setSize (editorWidth, editorHeight);
    startTimerHz (30);
}

VelmoraDrumsEditor::~VelmoraDrumsEditor()
{
    stopTimer();
    // Clears the pointer to lookAndFeel, which the base component would otherwise still hold
    // during its own later destruction.
    setLookAndFeel (nullptr);
}

// Where the file dialogs start, under the user's documents. The folder is not created here;
// openSaveDialog does that.
juce::File VelmoraDrumsEditor::kitFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Drum Synth");
}

// Makes a pad the one being edited: tells the processor, then ties the knobs to that pad's
// parameters. Pad clicks and timerCallback both come through here. Choosing the pad already shown
// returns early, so repeated clicks do not rebuild the attachments.
void VelmoraDrumsEditor::selectPad (int pad)
{
    pad = juce::jlimit (0, numPads - 1, pad);
    processor.setSelectedPad (pad);
    if (pad == shownPad)
        return;
    shownPad = pad;
    // Parameters lie pad after pad in one flat index, so row r of pad 2 is 2 * numPadParams + r.
    for (auto& knob : padKnobs)
    {
        // The old attachment has to go first. Creating the new one sets the slider to the new
        // pad's value, and an attachment still listening would write that value into the pad just
        // left. The assignment alone is not enough, since it builds the new object before
        // destroying the old one.
        knob.attachment.reset();
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.getTree(), padParamId (pad * numPadParams + knob.row), *knob.slider);
    }
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i]->selected = i == pad;
    updatePadDetail();
    repaint();
}

// Finds the slider for a parameter row. Rows without a knob, such as rowMute, give nullptr, so
// callers must check; the editor keeps ownership.
juce::Slider* VelmoraDrumsEditor::padKnob (int row)
{
    for (auto& knob : padKnobs)
        if (knob.row == row)
            return knob.slider.get();
    return nullptr;
}

void VelmoraDrumsEditor::flipPadParam (int row)
{
    const int pad = processor.getSelectedPad();
    processor.setPadParam (pad, row, flipped (processor.getPadParam (pad, row)));
    updatePadDetail();
}

void VelmoraDrumsEditor::cyclePadParam (int row, int count)
{
    const int pad = processor.getSelectedPad();
    // Steps to the next choice and wraps round: choke 4 with a count of 5 becomes 5 % 5 = 0, which
    // is off. The stored float is turned into an integer first because % needs whole numbers.
    processor.setPadParam (pad, row, (float) ((nearestInt (processor.getPadParam (pad, row)) + 1) % count));
    updatePadDetail();
}

// Copies the processor's state into the buttons and kit boxes. It runs after user actions and on
// every timer tick, so it must not change parameters: toggle states are set without notification,
// which would otherwise fire onClick and flip or step the value again.
void VelmoraDrumsEditor::updatePadDetail()
{
    const int pad = processor.getSelectedPad();
    const auto value = [&] (int row) { return processor.getPadParam (pad, row); };
    const int engine = juce::jlimit (0, 3, nearestInt (value (rowEngine)));
    for (int i = 0; i < 4; ++i)
        engineButtons[(size_t) i].setToggleState (i == engine, juce::dontSendNotification);
    const int crunch = nearestInt (value (rowCrunch));
    crunchButton.setButtonText (crunchText (crunch));
    crunchButton.setToggleState (crunch > 0, juce::dontSendNotification);
    filterButton.setButtonText (filterText (nearestInt (value (rowFilterType))));
    const int choke = nearestInt (value (rowChoke));
    chokeButton.setButtonText (chokeText (choke));
    chokeButton.setToggleState (choke > 0, juce::dontSendNotification);
    muteButton.setToggleState (value (rowMute) >= 0.5f, juce::dontSendNotification);
    soloButton.setToggleState (value (rowSolo) >= 0.5f, juce::dontSendNotification);
    flipButton.setToggleState (value (rowReverse) >= 0.5f, juce::dontSendNotification);
    abButton.setToggleState (processor.isCompareSlotB(), juce::dontSendNotification);

    // The kit list is rebuilt when the program has changed or the box is still empty. Doing it on
    // each tick would clear and refill the box thirty times a second, even while the user is
    // choosing from it.
    if (processor.getCurrentProgram() != shownProgram || kitBox.getNumItems() == 0)
    {
        // Holds updating at true to the end of this block and then restores the earlier value,
        // whichever way the block is left.
        const juce::ScopedValueSetter<bool> filling (updating, true);
        const int bank = juce::jlimit (0, numBanks - 1, processor.getCurrentBank());
        bankBox.setSelectedId (bank + 1, juce::dontSendNotification);
        kitBox.clear (juce::dontSendNotification);
        const auto& info = bankInfo (bank);
        for (int k = 0; k < info.kitCount; ++k)
            kitBox.addItem ("KIT " + twoDigits (k + 1) + ": " + factoryKit (info.firstKit + k).name, k + 1);
        const int program = processor.getCurrentProgram();
        // A program outside the bank leaves the cleared box with no selection instead of a wrong
        // entry.
        if (program >= info.firstKit && program < info.firstKit + info.kitCount)
            kitBox.setSelectedId (program - info.firstKit + 1, juce::dontSendNotification);
        shownProgram = program;
    }
    // This rectangle is headerBox in paint, where the bank and kit names are drawn; it has to
    // follow if that box moves.
    repaint (32, 30, 350, 84);
}

void VelmoraDrumsEditor::showPatterns (bool shown)
{
    // Visibility is set first because resized raises the panel above its siblings only when it is
    // visible.
    patternPanel.setVisible (shown);
    resized();
}

void VelmoraDrumsEditor::loadChosenKit (const juce::File& file)
{
    // A cancelled dialog yields an empty File, which ends here without touching the current kit.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    processor.loadKitFile (file);
    // -1 differs from any valid program index, so updatePadDetail refills the kit box even if
    // loading left the program number unchanged.
    shownProgram = -1;
    updatePadDetail();
}

void VelmoraDrumsEditor::saveChosenKit (const juce::File& file)
{
    if (file == juce::File())
        return;
    juce::String error;
    // The extension is replaced, so "Deep.json" is saved as "Deep.vdkit". The message box is
    // asynchronous, so a failure is reported without blocking the message thread.
    if (! processor.saveKitFile (file.withFileExtension ("vdkit"), &error))
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Kit", error);
}

void VelmoraDrumsEditor::openLoadDialog()
{
    // launchAsync returns at once, so the chooser is kept beyond this call; a local one would be
    // destroyed before the user had picked a file.
    chooser = std::make_unique<juce::FileChooser> ("Load kit", kitFolder(), "*.vdkit;*.json");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc) { loadChosenKit (fc.getResult()); });
}

void VelmoraDrumsEditor::openSaveDialog()
{
    // The folder is created up front so that the dialog can open in it.
    kitFolder().createDirectory();
    // Characters a file name cannot hold are dropped from the proposal: a preset called "A/B" is
    // offered as "AB.vdkit".
    const auto proposed = kitFolder().getChildFile (juce::File::createLegalFileName (processor.getPresetName()) + ".vdkit");
    chooser = std::make_unique<juce::FileChooser> ("Save kit", proposed, "*.vdkit");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fc) { saveChosenKit (fc.getResult()); });
}

// Polls what can change without a click in this window: the selected pad, hits, mute and solo,
// button states and peaks. Within the loop a pad is repainted just when its flash or dots change,
// while the meter and scope are redrawn on each tick.
void VelmoraDrumsEditor::timerCallback()
{
    if (processor.getSelectedPad() != shownPad)
        selectPad (processor.getSelectedPad());

    for (int i = 0; i < numPads; ++i)
    {
        auto& pad = *pads[(size_t) i];
        const auto hits = processor.getPadHits (i);
        // The counter is compared for inequality, so several hits between two ticks give one
        // flash.
        if (hits != lastHits[(size_t) i])
        {
            lastHits[(size_t) i] = hits;
            pad.flash = 1.0f;
            pad.repaint();
            scope.repaint();
        }
        else if (pad.flash > 0.0f)
        {
            // At 30 ticks a second, steps of 0.12 take a flash from 1 to 0 in nine ticks, about
            // 0.3 s. The tick that starts a flash does not fade it.
            pad.flash = std::max (0.0f, pad.flash - 0.12f);
            pad.repaint();
        }
        const bool muted = processor.getPadParam (i, rowMute) >= 0.5f;
        const bool soloed = processor.getPadParam (i, rowSolo) >= 0.5f;
        if (muted != pad.muted || soloed != pad.soloed)
        {
            pad.muted = muted;
            pad.soloed = soloed;
            pad.repaint();
        }
    }

    updatePadDetail();

    const auto l = processor.getPeakLeft(), r = processor.getPeakRight();
    // The meter rises at once and falls by 12 percent a tick: from 1.0 with silence following it
    // shows 0.88, then 0.77, and is below half after six ticks.
    meter.left = l > meter.left ? l : meter.left * 0.88f;
    meter.right = r > meter.right ? r : meter.right * 0.88f;
    meter.repaint();
    scope.repaint();
    // Covers the VOICE line in paint, which names the selected pad and its engine.
    repaint (424, 252, 420, 30);
}

// The order must match the buttons array in buttonNamed, which uses a name's place here as its
// index.
juce::StringArray VelmoraDrumsEditor::buttonNames()
{
    return { "prev", "next", "ab", "save", "load", "patterns", "limiter", "flip", "analog", "fm", "noise", "modal",
             "crunch", "filter", "choke", "mute", "solo" };
}

juce::Button* VelmoraDrumsEditor::buttonNamed (const juce::String& name)
{
    juce::Button* const buttons[] = { &prevButton, &nextButton, &abButton, &saveButton, &loadButton, &patternsButton,
                                      &limiterButton, &flipButton, &engineButtons[0], &engineButtons[1], &engineButtons[2],
                                      &engineButtons[3], &crunchButton, &filterButton, &chokeButton, &muteButton, &soloButton };
    // The search is case-sensitive; an unknown name gives -1 and therefore nullptr.
    const int index = buttonNames().indexOf (name);
    return index >= 0 ? buttons[index] : nullptr;
}

// Apart from the speaker panel, positions do not depend on the window size. paint repeats matching
// numbers for its captions and frames, so the two must change together.
void VelmoraDrumsEditor::resized()
{
    bankBox.setBounds (32, 124, 172, 24);
    kitBox.setBounds (210, 124, 172, 24);
    prevButton.setBounds (32, 160, 54, 34);
    nextButton.setBounds (90, 160, 54, 34);
    abButton.setBounds (190, 160, 56, 34);
    saveButton.setBounds (258, 160, 60, 34);
    loadButton.setBounds (322, 160, 60, 34);
    speaker.button.setBounds (32, 200, 150, 26);
    patternsButton.setBounds (192, 200, 120, 26);
    scope.setBounds (410, 22, 330, 186);
    meter.setBounds (752, 30, 44, 150);
    glueKnob.setBounds (832, 98, 78, 78);
    glueLabel.setBounds (832, 176, 78, 14);
    driveKnob.setBounds (912, 98, 64, 78);
    driveLabel.setBounds (912, 176, 64, 14);
    limiterButton.setBounds (984, 112, 100, 30);
    flipButton.setBounds (984, 152, 100, 40);
    for (int i = 0; i < 4; ++i)
        engineButtons[(size_t) i].setBounds (808 + 72 * i, 254, 70, 28);
    crunchButton.setBounds (810, 410, 124, 22);
    filterButton.setBounds (654, 524, 68, 26);
    chokeButton.setBounds (1030, 438, 64, 26);
    muteButton.setBounds (1030, 512, 64, 26);
    soloButton.setBounds (1030, 544, 64, 26);
    for (int i = 0; i < numPads; ++i)
        pads[(size_t) i]->setBounds (padBounds (i));
    for (size_t i = 0; i < padKnobs.size(); ++i)
    {
        padKnobs[i].slider->setBounds (padKnobSpecs[i].knob);
        padKnobs[i].label->setBounds (padKnobSpecs[i].labelArea);
    }
    // Covers the voice controls to the right of the pads, starting at the dividing lines that
    // paint draws at x 404 and y 244.
    patternPanel.setBounds (404, 245, 716, 405);
    if (patternPanel.isVisible())
        patternPanel.toFront (false);
    // Handled last so that an open speaker panel ends up above the pattern panel; it also takes
    // the keyboard focus, which the pattern panel does not.
    speaker.panel.setBounds (getLocalBounds());
    if (speaker.panel.isVisible())
        speaker.panel.toFront (true);
}

// Draws a frame as two fills, the inner one 1.5 pixels smaller on each side, which leaves a
// border. The caption tab straddles the top edge and widens with its text, so a section needs 8
// free pixels above its area.
void VelmoraDrumsEditor::paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption) const
{
    const auto r = area.toFloat();
    g.setColour (colours::border.withAlpha (0.6f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF101419), r.getY(), juce::Colour (0xFF0B0D10), r.getBottom()));
    g.fillRoundedRectangle (r.reduced (1.5f), 5.0f);
    const juce::Font font (11.5f, juce::Font::bold);
    const auto tab = juce::Rectangle<float> (r.getX() + 12.0f, r.getY() - 8.0f, font.getStringWidthFloat (caption) + 16.0f, 16.0f);
    g.setColour (juce::Colour (0xFF0A0C0E));
    g.fillRoundedRectangle (tab, 4.0f);
    g.setColour (colours::accent);
    g.setFont (font);
    g.drawText (caption, tab, juce::Justification::centred, false);
}

void VelmoraDrumsEditor::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (colours::gradientTop, 0.0f, colours::gradientBottom, (float) getHeight()));
    g.fillAll();
    g.setColour (juce::Colour (0x06ffffff));
    for (int y = 0; y < getHeight(); y += 3)
        g.drawHorizontalLine (y, 0.0f, (float) getWidth());

    g.setColour (juce::Colour (0xFF0A0B0D));
    g.fillRect (0, 238, getWidth(), 6);
    g.setColour (colours::border);
    g.drawHorizontalLine (244, 0.0f, (float) getWidth());
    g.drawVerticalLine (404, 244.0f, (float) getHeight());

    const juce::Rectangle<int> headerBox (32, 30, 350, 84);
    g.setColour (colours::border.withAlpha (0.6f));
    g.drawRoundedRectangle (headerBox.expanded (2).toFloat(), 7.0f, 1.0f);
    g.setColour (juce::Colour (0xFF07090B));
    g.fillRoundedRectangle (juce::Rectangle<float> (806, 22, 294, 60), 6.0f);

    const int bank = juce::jlimit (0, numBanks - 1, processor.getCurrentBank());
    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + bank));
    auto text = headerBox.withTrimmedLeft (14).withTrimmedTop (6);
    g.setColour (colours::dimmerText);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // removeFromTop cuts the bank line off text: of 78 pixels it takes 78 / 2 - 8 = 31, leaving 47
    // for the larger kit line below.
    g.drawText ("BANK " + letter + ": " + processor.getBankName().toUpperCase(), text.removeFromTop (text.getHeight() / 2 - 8),
                juce::Justification::centredLeft, true);
    const int program = processor.getCurrentProgram();
    // Kit numbers count from 1 within the bank; a program that belongs to another bank is shown as
    // 1.
    const int kitNumber = kitBankIndex (program) == bank ? kitIndexInBank (program) + 1 : 1;
    g.setColour (colours::lightBlue);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("KIT " + twoDigits (kitNumber) + ": " + processor.getPresetName().toUpperCase(), text, juce::Justification::centredLeft, true);

    const juce::Rectangle<int> logo (806, 22, 294, 60);
    auto logoText = logo.reduced (12, 2);
    g.setColour (colours::text);
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    g.drawText ("VELMORA", logoText.removeFromTop (36), juce::Justification::centredRight, false);
    g.setColour (colours::dimmerText);
    g.setFont (13.0f);
    g.drawText ("DRUMS   //   " + processor.getPresetName().toUpperCase(), logoText.removeFromTop (20), juce::Justification::centredRight, true);

    g.setFont (11.0f);
    // The captions sit 2 pixels below the scope and the meter; the sums repeat their bounds from
    // resized.
    g.drawText ("OSCILLOSCOPE / TELEMETRY", 410, 22 + 186 + 2, 330, 16, juce::Justification::centred, false);
    g.drawText ("VU", 752, 30 + 150 + 2, 44, 16, juce::Justification::centred, false);

    const int pad = processor.getSelectedPad();
    // Limited to 0 to 3 because it indexes engineNames below.
    const int engine = juce::jlimit (0, 3, nearestInt (processor.getPadParam (pad, rowEngine)));
    g.setColour (colours::accent);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    // The escaped bytes are UTF-8 and go through CharPointer_UTF8 because a juce::String built
    // from a plain char pointer expects ASCII.
    g.drawText ("VOICE " + twoDigits (pad + 1) + juce::String (juce::CharPointer_UTF8 (" \xe2\x96\xaa ")) + padNames[(size_t) pad]
                    + "   [" + engineNames[engine] + "]",
                424, 252, 420, 30, juce::Justification::centredLeft, true);

    // The frames end up beneath the knobs and buttons, since a component paints itself before its
    // children.
    paintSection (g, { 424, 322, 304, 156 }, "OSC / PITCH");
    paintSection (g, { 740, 322, 200, 156 }, "SHAPE / TIMBRE");
    paintSection (g, { 424, 500, 304, 126 }, "FILTER");
    paintSection (g, { 740, 500, 200, 126 }, "ENVELOPE");
    paintSection (g, { 952, 322, 148, 304 }, "MIX / OUTPUT");

    g.setColour (colours::dimmerText);
    g.setFont (10.0f);
    g.drawText ("dB", 960, 332, 24, 12, juce::Justification::centredLeft, false);
    g.drawText ("Trigger: MIDI C1-D#2 or click a pad", 420, 628, 300, 14, juce::Justification::centredLeft, false);
}
