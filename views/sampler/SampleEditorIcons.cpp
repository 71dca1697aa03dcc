/*
 * Paints the tool-strip buttons as vector shapes, so they follow the skin colours and the button
 * size without image files. drawEditorIcon first lays down the background and outline for the
 * button state, then picks one icon colour, then builds the shape for the id on a small grid
 * centred in the button. Most cases collect lines in a shared path and break to the single stroke
 * at the end, while solid or text icons draw themselves and return. Fills made inside a case use
 * whatever colour is current, so a case that dims the colour has to restore it before leaving.
 */
#include "views/sampler/SampleEditorComponent.h"

namespace velmora
{
namespace
{
    // Builds the triangle with its tip at the origin and its base at -size, so rotating first and
    // translating second lands the tip exactly on `tip`. Angle 0 points right and, as y grows
    // downwards, half pi points down. The base is 1.2 times `size` wide.
    juce::Path arrowHead (juce::Point<float> tip, float angle, float size)
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, -size, -size * 0.6f, -size, size * 0.6f);
        p.applyTransform (juce::AffineTransform::rotation (angle).translated (tip));
        return p;
    }

    // Splits its work: the shaft is appended to `p` for the caller to stroke later, but both heads
    // are filled at once in the current colour. Set the colour before calling and stroke `p`
    // afterwards.
    void doubleArrow (juce::Path& p, juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float head)
    {
        p.startNewSubPath (a);
        p.lineTo (b);
        const auto angle = std::atan2 (b.y - a.y, b.x - a.x);
        g.fillPath (arrowHead (b, angle, head));
        // Half a turn more makes the head at `a` point away from `b`.
        g.fillPath (arrowHead (a, angle + juce::MathConstants<float>::pi, head));
    }
} // namespace

void drawEditorIcon (juce::Graphics& g, juce::Rectangle<float> bounds, int id, bool enabled, bool hovered, bool pressed,
                     const Skin& skin)
{
    using Id = SampleEditorComponent::ButtonId;
    const auto isPlay = id == Id::Play;
    // Pressed is tested first, because a button held down is usually hovered too.
    if (pressed)
        g.setColour (skin.bgElevated.brighter (0.14f));
    else if (hovered)
        g.setColour (skin.bgElevated);
    if (pressed || hovered)
        g.fillRoundedRectangle (bounds, 4.0f);
    // Lies over the hover fill as a translucent tint, stronger under the mouse. It is left out
    // while pressed, so the brighter pressed fill shows unchanged.
    if (isPlay && enabled && ! pressed)
    {
        g.setColour (skin.accentSuccess.withAlpha (hovered ? 0.28f : 0.14f));
        g.fillRoundedRectangle (bounds, 4.0f);
    }
    // Play keeps its outline at rest, where other buttons get one just while hovered or pressed. A
    // disabled Play falls back to the subtle border colour.
    if (pressed || hovered || isPlay)
    {
        g.setColour (isPlay && enabled ? skin.accentSuccess.withAlpha (0.55f) : skin.borderSubtle);
        // Insetting by half of the 0.9 line width keeps the outer edge of the stroke on the
        // bounds, so it is not clipped.
        g.drawRoundedRectangle (bounds.reduced (0.45f), 4.0f, 0.9f);
    }

    auto colour = skin.textPrimary;
    if (id == Id::Play)
        colour = skin.accentSuccess;
    else if (id == Id::PlaySel)
        colour = skin.accentPrimary;
    else if (id == Id::Stop && hovered)
        colour = skin.accentDanger;
    else if (id == Id::LoopSel)
        colour = skin.accentWarning;
    // Comes after the choices by id so that the muted colour overrides them.
    if (! enabled)
        colour = skin.textMuted.withAlpha (0.32f);
    g.setColour (colour);

    const auto cx = bounds.getCentreX(), cy = bounds.getCentreY();
    // One grid unit, taken from the shorter side so that icons keep their proportions in oblong
    // buttons. A 30 by 24 button gives r = 6.72, and a shape reaching 1.1 units extends about 7.4
    // pixels from the centre.
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.28f;
    const juce::PathStrokeType stroke (1.55f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path p;
    // Converts grid units to pixels: (0, 0) is the button centre and positive y is down.
    const auto pt = [&] (float x, float y) { return juce::Point<float> (cx + x * r, cy + y * r); };

    switch (id)
    {
        // Filled and finished here, since the closing stroke would fatten the triangle.
        case Id::Play:
            p.addTriangle (pt (-0.7f, -0.95f), pt (0.95f, 0.0f), pt (-0.7f, 0.95f));
            g.fillPath (p);
            return;
        case Id::PlaySel:
        {
            // The triangle has its own path so that the final stroke outlines the two brackets and
            // not the triangle.
            juce::Path tri;
            tri.addTriangle (pt (-0.35f, -0.5f), pt (0.45f, 0.0f), pt (-0.35f, 0.5f));
            g.fillPath (tri);
            p.startNewSubPath (pt (-0.75f, -1.0f));
            p.lineTo (pt (-1.05f, -1.0f));
            p.lineTo (pt (-1.05f, 1.0f));
            p.lineTo (pt (-0.75f, 1.0f));
            p.startNewSubPath (pt (0.75f, -1.0f));
            p.lineTo (pt (1.05f, -1.0f));
            p.lineTo (pt (1.05f, 1.0f));
            p.lineTo (pt (0.75f, 1.0f));
            break;
        }
        case Id::Stop:
            g.fillRoundedRectangle (juce::Rectangle<float> (cx - 0.8f * r, cy - 0.8f * r, 1.6f * r, 1.6f * r), 0.3f * r);
            return;
        case Id::Undo:
        case Id::Redo:
        {
            // Undo is drawn as is, and s = -1 mirrors every x coordinate to give Redo.
            const auto s = id == Id::Undo ? 1.0f : -1.0f;
            p.startNewSubPath (pt (-0.8f * s, -0.35f));
            p.cubicTo (pt (0.2f * s, -0.35f), pt (1.0f * s, -0.35f), pt (1.0f * s, 0.25f));
            p.cubicTo (pt (1.0f * s, 0.8f), pt (0.4f * s, 0.95f), pt (-0.2f * s, 0.95f));
            // Mirroring the points does not turn the head, so its angle is chosen separately. The
            // tip at 1.05 and length of 0.55 put the base at 0.5, which hides the line's start at
            // 0.8 inside the head.
            g.fillPath (arrowHead (pt (-1.05f * s, -0.35f), id == Id::Undo ? juce::MathConstants<float>::pi : 0.0f, 0.55f * r));
            break;
        }
        // Two L shapes offset against each other, overlapping into a crop frame.
        case Id::Trim:
            p.startNewSubPath (pt (-0.55f, -1.1f));
            p.lineTo (pt (-0.55f, 0.55f));
            p.lineTo (pt (1.1f, 0.55f));
            p.startNewSubPath (pt (-1.1f, -0.55f));
            p.lineTo (pt (0.55f, -0.55f));
            p.lineTo (pt (0.55f, 1.1f));
            break;
        case Id::Cut:
            // Two rings form the handles. The blades start beside them and run to the opposite
            // upper corners, crossing just above the centre.
            p.addEllipse (juce::Rectangle<float> (cx - 1.05f * r, cy + 0.35f * r, 0.7f * r, 0.7f * r));
            p.addEllipse (juce::Rectangle<float> (cx + 0.35f * r, cy + 0.35f * r, 0.7f * r, 0.7f * r));
            p.startNewSubPath (pt (-0.5f, 0.45f));
            p.lineTo (pt (0.75f, -1.05f));
            p.startNewSubPath (pt (0.5f, 0.45f));
            p.lineTo (pt (-0.75f, -1.05f));
            break;
        case Id::Silence:
            p.startNewSubPath (pt (-1.1f, 0.0f));
            // The control points shrink from 1.0 to 0.5 and 0.3, so the wave dies away into the
            // flat line that starts at x = 0.1.
            p.cubicTo (pt (-0.9f, -1.0f), pt (-0.6f, 1.0f), pt (-0.35f, 0.0f));
            p.cubicTo (pt (-0.2f, -0.5f), pt (-0.05f, 0.3f), pt (0.1f, 0.0f));
            p.lineTo (pt (1.1f, 0.0f));
            break;
        case Id::AutoTrim:
            p.startNewSubPath (pt (-0.3f, -0.9f));
            p.lineTo (pt (-0.3f, 0.9f));
            p.startNewSubPath (pt (0.3f, -0.9f));
            p.lineTo (pt (0.3f, 0.9f));
            p.startNewSubPath (pt (-1.15f, 0.0f));
            p.lineTo (pt (-0.65f, 0.0f));
            p.startNewSubPath (pt (1.15f, 0.0f));
            p.lineTo (pt (0.65f, 0.0f));
            // The heads stop at 0.55, short of the bars at 0.3, and cover the inner ends of the
            // shafts at 0.65.
            g.fillPath (arrowHead (pt (-0.55f, 0.0f), 0.0f, 0.4f * r));
            g.fillPath (arrowHead (pt (0.55f, 0.0f), juce::MathConstants<float>::pi, 0.4f * r));
            break;
        case Id::SnapZero:
        {
            // The zero line is drawn at once in a dimmed colour. Full colour must be restored for
            // the dot below and for the curve stroked at the end.
            g.setColour (colour.withMultipliedAlpha (0.35f));
            g.drawHorizontalLine ((int) cy, cx - 1.2f * r, cx + 1.2f * r);
            g.setColour (colour);
            p.startNewSubPath (pt (-1.1f, 0.7f));
            // Both curves meet at the centre with level control points, so the wave passes flat
            // through the zero line under the dot.
            p.cubicTo (pt (-0.4f, 0.9f), pt (-0.3f, 0.0f), pt (0.0f, 0.0f));
            p.cubicTo (pt (0.3f, 0.0f), pt (0.4f, -0.9f), pt (1.1f, -0.7f));
            // The extra 0.6 pixels keep the dot wider than the fixed 1.55 pixel stroke on small
            // buttons.
            g.fillEllipse (juce::Rectangle<float> (cx - 0.22f * r, cy - 0.22f * r, 0.44f * r, 0.44f * r).expanded (0.6f));
            break;
        }
        case Id::Normalize:
            p.startNewSubPath (pt (-1.1f, -1.0f));
            p.lineTo (pt (1.1f, -1.0f));
            p.startNewSubPath (pt (-1.1f, 1.0f));
            p.lineTo (pt (1.1f, 1.0f));
            doubleArrow (p, g, pt (0.0f, -0.55f), pt (0.0f, 0.55f), 0.38f * r);
            break;
        case Id::FadeIn:
        case Id::FadeOut:
        {
            // The ramp is filled faintly first, then copied to `p` so that the final stroke
            // outlines it in full colour.
            juce::Path ramp;
            if (id == Id::FadeIn)
                ramp.addTriangle (pt (-1.1f, 0.9f), pt (1.1f, -0.9f), pt (1.1f, 0.9f));
            else
                ramp.addTriangle (pt (-1.1f, -0.9f), pt (1.1f, 0.9f), pt (-1.1f, 0.9f));
            g.setColour (colour.withMultipliedAlpha (0.24f));
            g.fillPath (ramp);
            g.setColour (colour);
            p = ramp;
            break;
        }
        case Id::GainUp:
        case Id::GainDown:
            // The font size is fixed, so unlike the shapes this label does not scale with the
            // button. The text is a literal and has to be changed by hand if the gain step
            // changes.
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (id == Id::GainUp ? "+3" : "-3", bounds, juce::Justification::centred, false);
            return;
        case Id::Reverse:
            p.addTriangle (pt (-0.1f, -0.8f), pt (-1.1f, 0.0f), pt (-0.1f, 0.8f));
            p.addTriangle (pt (0.1f, -0.8f), pt (1.1f, 0.0f), pt (0.1f, 0.8f));
            break;
        case Id::Invert:
            p.addEllipse (juce::Rectangle<float> (cx - 0.85f * r, cy - 0.85f * r, 1.7f * r, 1.7f * r));
            p.startNewSubPath (pt (-1.1f, 1.1f));
            p.lineTo (pt (1.1f, -1.1f));
            break;
        // The dimmed line is the zero level, with two arrows closing in on it from above and
        // below. As in SnapZero, the colour is restored before the heads are filled.
        case Id::DcOffset:
            g.setColour (colour.withMultipliedAlpha (0.35f));
            g.drawHorizontalLine ((int) cy, cx - 1.2f * r, cx + 1.2f * r);
            g.setColour (colour);
            p.startNewSubPath (pt (0.0f, -1.15f));
            p.lineTo (pt (0.0f, -0.5f));
            p.startNewSubPath (pt (0.0f, 1.15f));
            p.lineTo (pt (0.0f, 0.5f));
            g.fillPath (arrowHead (pt (0.0f, -0.25f), juce::MathConstants<float>::halfPi, 0.4f * r));
            g.fillPath (arrowHead (pt (0.0f, 0.25f), -juce::MathConstants<float>::halfPi, 0.4f * r));
            break;
        case Id::ZoomIn:
        case Id::ZoomOut:
            // The lens is centred at (-0.25, -0.25) with radius 0.7, and the handle starts just
            // outside its rim. The bar is centred in the lens, and ZoomIn adds the upright that
            // turns it into a plus.
            p.addEllipse (juce::Rectangle<float> (cx - 0.95f * r, cy - 0.95f * r, 1.4f * r, 1.4f * r));
            p.startNewSubPath (pt (0.3f, 0.3f));
            p.lineTo (pt (1.05f, 1.05f));
            p.startNewSubPath (pt (-0.6f, -0.25f));
            p.lineTo (pt (0.1f, -0.25f));
            if (id == Id::ZoomIn)
            {
                p.startNewSubPath (pt (-0.25f, -0.6f));
                p.lineTo (pt (-0.25f, 0.1f));
            }
            break;
        case Id::ZoomSel:
            p.startNewSubPath (pt (-0.8f, -1.0f));
            p.lineTo (pt (-1.1f, -1.0f));
            p.lineTo (pt (-1.1f, 1.0f));
            p.lineTo (pt (-0.8f, 1.0f));
            p.startNewSubPath (pt (0.8f, -1.0f));
            p.lineTo (pt (1.1f, -1.0f));
            p.lineTo (pt (1.1f, 1.0f));
            p.lineTo (pt (0.8f, 1.0f));
            // The arrow ends at 0.55, leaving a gap to the brackets at 1.1.
            doubleArrow (p, g, pt (-0.55f, 0.0f), pt (0.55f, 0.0f), 0.35f * r);
            break;
        case Id::ZoomFit:
            for (int corner = 0; corner < 4; ++corner)
            {
                // The remainder picks left or right and the halves pick top or bottom: corner 2
                // gives sx = -1 and sy = 1, the bottom left.
                const auto sx = corner % 2 == 0 ? -1.0f : 1.0f, sy = corner < 2 ? -1.0f : 1.0f;
                p.startNewSubPath (pt (sx * 1.05f, sy * 0.4f));
                p.lineTo (pt (sx * 1.05f, sy * 1.0f));
                p.lineTo (pt (sx * 0.45f, sy * 1.0f));
            }
            break;
        case Id::LoopSel:
            p.startNewSubPath (pt (-0.9f, 0.2f));
            p.cubicTo (pt (-0.9f, -0.8f), pt (0.6f, -0.8f), pt (0.8f, -0.5f));
            // The second arc negates every point of the first, a half turn about the centre, which
            // is why its head below adds pi to the same 0.9 radians.
            p.startNewSubPath (pt (0.9f, -0.2f));
            p.cubicTo (pt (0.9f, 0.8f), pt (-0.6f, 0.8f), pt (-0.8f, 0.5f));
            g.fillPath (arrowHead (pt (1.05f, -0.3f), 0.9f, 0.45f * r));
            g.fillPath (arrowHead (pt (-1.05f, 0.3f), 0.9f + juce::MathConstants<float>::pi, 0.45f * r));
            break;
        // An id without a case still has its button background by now, and just the icon is left
        // out.
        default:
            return;
    }
    // Uses the colour left current by the case, which is the icon colour chosen above.
    g.strokePath (p, stroke);
}
} // namespace velmora
