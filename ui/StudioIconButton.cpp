/*
 * Draws a small rounded button whose picture is chosen by an integer icon id and built from
 * strokes and shapes, with no image files. On each paint, paintButton has lookFor choose fill,
 * outline and glyph colours from the current skin and the button's state, draws the frame, and
 * passes the colours on to drawIcon. There a Glyph helper maps coordinates centred on the button
 * to pixels, so one set of numbers serves all button sizes. lookFor and drawIcon work from their
 * arguments alone; the button itself holds the icon id and a pointer to the skin manager.
 */
#include "ui/StudioIconButton.h"

namespace velmora
{
namespace
{
// In pixels. The fill and the outline share it so that their corners coincide.
constexpr float kCorner = 4.0f;

// A pen for one icon. Positions, and the sizes given to box and centred, are in glyph units with y
// pointing down, while line thicknesses, corner radii, circle radii and dot diameters are in
// pixels. Callers multiply by the unit where such a size should grow with the button. It keeps a
// reference to the Graphics, so it must not outlive the paint call.
class Glyph
{
public:
    Glyph (juce::Graphics& graphics, juce::Point<float> centreIn, float unitIn, juce::Colour glyphIn, juce::Colour fillIn)
        : g (graphics), centre (centreIn), d (unitIn), glyph (glyphIn), fill (fillIn)
    {
    }

    // Points are in glyph units around the centre.
    juce::Point<float> at (float x, float y) const { return { centre.x + x * d, centre.y + y * d }; }
    juce::Rectangle<float> box (float x, float y, float w, float h) const { return { centre.x + x * d, centre.y + y * d, w * d, h * d }; }
    // Converts a centre to the top left corner that box expects: size 1.12 around -0.22 starts at
    // -0.22 - 0.56 = -0.78.
    juce::Rectangle<float> centred (float w, float h, float cx = 0, float cy = 0) const
    {
        return box (cx - w * 0.5f, cy - h * 0.5f, w, h);
    }

    void line (float x1, float y1, float x2, float y2, float thickness = 1.5f) const
    {
        juce::Path p;
        p.startNewSubPath (at (x1, y1));
        p.lineTo (at (x2, y2));
        stroke (p, thickness);
    }

    // Closing the path joins the last point to the first with a proper corner, where repeating the
    // first point would leave two line ends meeting.
    void polyline (std::initializer_list<juce::Point<float>> points, bool closed = false, float thickness = 1.5f) const
    {
        juce::Path p;
        bool first = true;
        for (auto pt : points)
        {
            // The first point has to open the sub-path; a lineTo on an empty path would draw from
            // the component's origin instead.
            if (first)
                p.startNewSubPath (at (pt.x, pt.y));
            else
                p.lineTo (at (pt.x, pt.y));
            first = false;
        }
        if (closed)
            p.closeSubPath();
        stroke (p, thickness);
    }

    // Filled without a stroke, so its corners stay sharp, unlike those of polyline.
    void polygon (std::initializer_list<juce::Point<float>> points) const
    {
        juce::Path p;
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (at (pt.x, pt.y));
            else
                p.lineTo (at (pt.x, pt.y));
            first = false;
        }
        p.closeSubPath();
        g.setColour (glyph);
        g.fillPath (p);
    }

    // `half` is the length of one arm, so the sign measures twice that across.
    void plus (float cx, float cy, float half, float thickness = 1.5f) const
    {
        line (cx - half, cy, cx + half, cy, thickness);
        line (cx, cy - half, cx, cy + half, thickness);
    }

    // A line with an open arrow head at its end.
    void arrow (float x1, float y1, float x2, float y2, float head = 0.38f) const
    {
        line (x1, y1, x2, y2);
        const auto angle = std::atan2 (y2 - y1, x2 - x1);
        // The barbs turn 2.5 radians, about 143 degrees, away from the direction of travel, so
        // they point back at about 37 degrees to the shaft. For an arrow to the right with head
        // 0.38, they end about 0.30 behind the tip and 0.23 above and below it.
        for (auto side : { 2.5f, -2.5f })
            line (x2, y2, x2 + head * std::cos (angle + side), y2 + head * std::sin (angle + side));
    }

    void outline (juce::Rectangle<float> r, float corner, float thickness = 1.5f) const
    {
        g.setColour (glyph);
        g.drawRoundedRectangle (r, corner, thickness);
    }

    void solid (juce::Rectangle<float> r, float corner) const
    {
        g.setColour (glyph);
        g.fillRoundedRectangle (r, corner);
    }

    // Paints in the button's fill colour instead of erasing, so it belongs after the shapes it
    // goes over and before those drawn on top.
    void cutOut (juce::Rectangle<float> r, float corner) const
    {
        g.setColour (fill);
        g.fillRoundedRectangle (r, corner);
    }

    void circle (float cx, float cy, float radius, float thickness = 1.5f) const
    {
        const auto c = at (cx, cy);
        g.setColour (glyph);
        g.drawEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }

    // Takes a diameter, where circle takes a radius.
    void dot (float cx, float cy, float diameter) const
    {
        const auto c = at (cx, cy);
        g.setColour (glyph);
        g.fillEllipse (c.x - diameter * 0.5f, c.y - diameter * 0.5f, diameter, diameter);
    }

    void stroke (const juce::Path& p, float thickness = 1.5f) const
    {
        // Set on each draw, because cutOut leaves the fill colour behind in the Graphics.
        g.setColour (glyph);
        g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    float unit() const { return d; }

private:
    juce::Graphics& g;
    juce::Point<float> centre;
    // Pixels per glyph unit.
    float d;
    juce::Colour glyph, fill;
};

void drawFolder (const Glyph& s)
{
    s.polyline ({ { -0.85f, -0.55f }, { -0.3f, -0.55f }, { -0.15f, -0.35f }, { 0.85f, -0.35f }, { 0.85f, 0.65f },
                  { -0.85f, 0.65f } },
                true);
}

// `top` is the height of the roof's peak, and the floor stays at 0.75. At x = 0.55 the roof line
// has dropped by 0.7 * 0.55 / 0.8, about 0.48, so walls starting 0.5 below the peak meet it
// without poking through.
void drawHouse (const Glyph& s, float top)
{
    s.polyline ({ { -0.8f, top + 0.7f }, { 0.0f, top }, { 0.8f, top + 0.7f } });
    s.polyline ({ { -0.55f, top + 0.5f }, { -0.55f, 0.75f }, { 0.55f, 0.75f }, { 0.55f, top + 0.5f } });
}
} // namespace

// Keeps the address of `skins`, so the manager must outlive the button. The icon goes through
// setIconId to get the same range limit as later changes.
StudioIconButton::StudioIconButton (const juce::String& buttonName, SkinManager& skins, int icon)
    : juce::Button (buttonName), skinManager (&skins)
{
    setIconId (icon);
}

void StudioIconButton::setIconId (int newIconId)
{
    // Out-of-range ids move to the nearest valid one instead of being refused: -1 becomes 0 and
    // numIcons becomes numIcons - 1.
    iconId = juce::jlimit (0, numIcons - 1, newIconId);
    repaint();
}

float StudioIconButton::glyphUnit (juce::Rectangle<float> bounds)
{
    // Based on the shorter side, so the glyph fits oblong buttons too; the 1 taken off matches the
    // half-pixel inset on both sides of the frame. A 26 by 30 button gives 0.28 * 25 = 7 pixels a
    // unit, so a shape from -0.9 to 0.9 is 12.6 pixels wide.
    return 0.28f * juce::jmin (bounds.getWidth() - 1.0f, bounds.getHeight() - 1.0f);
}

// Fill, outline and glyph are chosen by three separate chains, and in each the first match wins,
// so the order of the tests is their priority.
StudioIconButton::Look StudioIconButton::lookFor (const Skin& s, int icon, bool lit, bool enabled, bool mouseOver,
                                                  bool down)
{
    Look look;
    // Being pressed outranks the rest, so a click shows even on a lit button. The red hover for
    // stop also asks for `enabled`, so a disabled stop button does not light up as if it would
    // act.
    if (down)
        look.fill = s.bgElevated.brighter (0.16f);
    else if (icon == stop && enabled && mouseOver)
        look.fill = s.accentDanger.withAlpha (0.24f);
    else if (lit)
        look.fill = s.accentPrimary.withAlpha (mouseOver ? 0.3f : 0.2f);
    else
        look.fill = mouseOver ? s.bgElevated : s.bgSurface.withAlpha (0.75f);

    // Disabled is tested before lit, so a toggle that is on but unavailable still looks faded.
    if (! enabled)
        look.outline = s.borderSubtle.withAlpha (0.35f);
    else if (lit)
        look.outline = s.accentPrimary.withAlpha (0.75f);
    else
        look.outline = mouseOver ? s.borderStrong : s.borderSubtle.withAlpha (0.85f);

    // Stop is red even at rest, while remove and the three add icons take their warning or success
    // colour just under the mouse. That hover colour also wins over the lit accent, which comes
    // last.
    if (! enabled)
        look.glyph = s.textMuted.withAlpha (0.32f);
    else if (icon == stop)
        look.glyph = mouseOver ? s.accentDanger.brighter (0.2f) : s.accentDanger;
    else if (icon == remove && mouseOver)
        look.glyph = s.accentDanger;
    else if ((icon == addTrack || icon == addScene || icon == add) && mouseOver)
        look.glyph = s.accentSuccess;
    else
        look.glyph = (lit || icon == openEq) ? s.accentPrimary : s.textPrimary;
    return look;
}

void StudioIconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();
    // The skin is fetched anew on each paint, so after a skin change a repaint is enough.
    const auto look = lookFor (skinManager->getCurrentSkin(), iconId, getToggleState(), isEnabled(),
                               shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // The outline is centred on the frame's edge and reaches 0.45 pixels outwards, so the
    // half-pixel inset keeps it from being clipped.
    const auto frame = bounds.reduced (0.5f);
    g.setColour (look.fill);
    g.fillRoundedRectangle (frame, kCorner);
    g.setColour (look.outline);
    g.drawRoundedRectangle (frame, kCorner, 0.9f);

    // Gets the full bounds, not the inset frame, because glyphUnit makes its own allowance for the
    // inset.
    drawIcon (g, iconId, bounds, look.glyph, look.fill);
}

void StudioIconButton::drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> bounds, juce::Colour glyph,
                                 juce::Colour fill)
{
    const Glyph s (g, bounds.getCentre(), glyphUnit (bounds), glyph, fill);
    const auto d = s.unit();

    switch (icon)
    {
        case addTrack:
            for (auto y : { -0.6f, 0.0f, 0.6f })
                s.line (-0.9f, y, 0.1f, y);
            // Spans 0.17 to 0.93 across, which keeps it clear of the lines ending at 0.1.
            s.plus (0.55f, 0.3f, 0.38f);
            break;

        case addScene:
            s.outline (s.box (-0.95f, -0.5f, 1.35f, 1.0f), 0.2f * d);
            s.line (-0.5f, -0.5f, -0.5f, 0.5f);
            s.line (-0.05f, -0.5f, -0.05f, 0.5f);
            // The clip's right edge is at -0.95 + 1.35 = 0.4, and the plus begins at 0.72 - 0.3 =
            // 0.42.
            s.plus (0.72f, 0.0f, 0.3f);
            break;

        case add:
            s.plus (0.0f, 0.0f, 0.8f, 1.7f);
            break;

        case duplicate:
        {
            const auto back = s.centred (1.12f, 1.12f, -0.22f, -0.22f);
            const auto front = s.centred (1.12f, 1.12f, 0.22f, 0.22f);
            s.outline (back, 0.2f * d);
            // The order matters: the front sheet's area is painted over the back sheet before its
            // own outline goes on, so the front one reads as lying on top.
            s.cutOut (front, 0.2f * d);
            s.outline (front, 0.2f * d);
            break;
        }

        case copy:
            s.polyline ({ { -0.575f, -0.65f }, { 0.2f, -0.65f }, { 0.575f, -0.3f }, { 0.575f, 0.65f },
                          { -0.575f, 0.65f } },
                        true);
            // The folded corner: it joins the two ends of the slanted edge of the page drawn
            // above.
            s.polyline ({ { 0.2f, -0.65f }, { 0.2f, -0.3f }, { 0.575f, -0.3f } });
            break;

        case paste:
            s.outline (s.centred (1.44f, 1.52f, 0.0f, 0.08f), 0.18f * d);
            // Centred on the board's top edge, which lies at 0.08 - 0.76 = -0.68.
            s.solid (s.centred (0.62f, 0.32f, 0.0f, -0.68f), 0.08f * d);
            s.line (-0.4f, 0.1f, 0.4f, 0.1f);
            s.line (-0.4f, 0.45f, 0.2f, 0.45f);
            break;

        case remove:
            s.line (-0.8f, -0.55f, 0.8f, -0.55f);
            s.polyline ({ { -0.25f, -0.55f }, { -0.25f, -0.8f }, { 0.25f, -0.8f }, { 0.25f, -0.55f } });
            s.polyline ({ { -0.6f, -0.55f }, { -0.48f, 0.85f }, { 0.48f, 0.85f }, { 0.6f, -0.55f } });
            s.line (-0.17f, -0.25f, -0.17f, 0.55f);
            s.line (0.17f, -0.25f, 0.17f, 0.55f);
            break;

        case play:
            s.polygon ({ { -0.55f, -0.75f }, { 0.75f, 0.0f }, { -0.55f, 0.75f } });
            break;

        case stop:
            // The corner is a fixed 1.5 pixels, so it does not grow with the button.
            s.solid (s.centred (1.32f, 1.32f), 1.5f);
            break;

        case goToStart:
            s.line (-0.7f, -0.7f, -0.7f, 0.7f, 1.7f);
            s.polygon ({ { 0.7f, -0.7f }, { 0.7f, 0.7f }, { -0.45f, 0.0f } });
            break;

        case recordArm:
            s.circle (0.0f, 0.0f, 0.58f * d, 1.6f);
            break;

        case followArrangement:
            s.line (-0.45f, -0.85f, -0.45f, 0.85f);
            s.arrow (-0.45f, 0.0f, 0.8f, 0.0f);
            break;

        case followTracker:
            s.line (-0.85f, -0.45f, 0.85f, -0.45f);
            s.arrow (0.0f, -0.45f, 0.0f, 0.8f);
            break;

        case reference:
            s.circle (0.0f, 0.0f, 0.7f * d);
            break;

        case openEditor:
            s.line (0.0f, -0.85f, 0.0f, 0.85f);
            s.dot (0.0f, -0.15f, 4.6f);
            break;

        case load:
            s.polyline ({ { -0.8f, 0.2f }, { -0.8f, 0.8f }, { 0.8f, 0.8f }, { 0.8f, 0.2f } });
            s.arrow (0.0f, -0.85f, 0.0f, 0.4f);
            break;

        case upFolder:
            drawFolder (s);
            // A shorter head than the default, to fit inside the folder, whose body begins at
            // -0.35.
            s.arrow (0.0f, 0.45f, 0.0f, -0.1f, 0.3f);
            break;

        case baseFolder:
            drawHouse (s, -0.8f);
            break;

        case setBaseFolder:
            drawHouse (s, -0.8f);
            s.dot (0.0f, 0.35f, 0.45f * d);
            break;

        case rescan:
        {
            juce::Path arc;
            const auto c = s.at (0.0f, 0.0f);
            // JUCE measures these angles in radians clockwise from the top, so the arc runs from
            // about 34 to 321 degrees and leaves a gap of about 73 degrees at the top for the
            // arrow head.
            arc.addCentredArc (c.x, c.y, 0.72f * d, 0.72f * d, 0.0f, 0.6f, 5.6f, true);
            s.stroke (arc);
            // The head sits where the arc ends, pointing along it.
            const auto end = juce::Point<float> (0.72f * std::sin (5.6f), -0.72f * std::cos (5.6f));
            // `end` stays in glyph units, about (-0.45, -0.56), because line does the conversion
            // to pixels itself.
            s.line (end.x, end.y, end.x + 0.4f, end.y - 0.1f);
            s.line (end.x, end.y, end.x + 0.1f, end.y + 0.4f);
            break;
        }

        case openEq:
        {
            juce::Path curve;
            curve.startNewSubPath (s.at (-0.9f, 0.45f));
            // The control points on both sides of the peak share its height of -0.6, so the two
            // halves join in a flat, smooth top, where the dot then sits.
            curve.cubicTo (s.at (-0.35f, 0.45f), s.at (-0.25f, -0.6f), s.at (0.1f, -0.6f));
            curve.cubicTo (s.at (0.45f, -0.6f), s.at (0.4f, 0.3f), s.at (0.9f, 0.3f));
            s.stroke (curve);
            s.dot (0.1f, -0.6f, 0.5f * d);
            break;
        }

        case flatEq:
            s.line (-0.9f, 0.0f, 0.9f, 0.0f);
            s.dot (0.0f, 0.0f, 0.5f * d);
            break;

        case save:
            s.polyline ({ { -0.75f, -0.75f }, { 0.45f, -0.75f }, { 0.75f, -0.45f }, { 0.75f, 0.75f },
                          { -0.75f, 0.75f } },
                        true);
            s.solid (s.box (-0.45f, 0.1f, 0.9f, 0.45f), 0.06f * d);
            s.line (-0.35f, -0.45f, 0.25f, -0.45f, 1.7f);
            break;

        case multiView:
            s.outline (s.box (-0.9f, -0.7f, 0.8f, 1.4f), 0.15f * d);
            s.outline (s.box (0.1f, -0.7f, 0.8f, 1.4f), 0.15f * d);
            // These are the centres of the two panes, which run from -0.9 to -0.1 and from 0.1 to
            // 0.9.
            for (auto x : { -0.5f, 0.5f })
            {
                s.line (x - 0.2f, -0.3f, x + 0.2f, -0.3f, 1.2f);
                s.line (x - 0.2f, 0.05f, x + 0.2f, 0.05f, 1.2f);
            }
            break;

        case panel:
            s.outline (s.centred (1.7f, 1.3f), 0.2f * d);
            s.line (-0.5f, -0.2f, 0.5f, -0.2f, 1.2f);
            s.line (-0.5f, 0.2f, 0.3f, 0.2f, 1.2f);
            break;

        case loops:
            s.outline (s.box (-0.85f, -0.85f, 0.7f, 0.7f), 0.1f * d, 1.2f);
            s.solid (s.box (0.15f, -0.85f, 0.7f, 0.7f), 0.1f * d);
            s.solid (s.box (-0.85f, 0.15f, 0.7f, 0.7f), 0.1f * d);
            // Fills the fourth cell of the grid: centred on 0.5 and 0.7 wide, it covers 0.15 to
            // 0.85 like the squares beside it.
            s.dot (0.5f, 0.5f, 0.7f * d);
            break;

        // An id without a case leaves an empty frame, so a new icon needs its own case here.
        default:
            break;
    }
}
} // namespace velmora
