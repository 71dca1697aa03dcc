/*
 * Does the arithmetic of the docking layout without touching any component: zone and splitter
 * rectangles, hit tests, drag results, tab and title placement, and the built-in presets.
 * computeDockGeometry() turns fractions into pixels, splitterAt() finds a grip in that result, and
 * dragSplitter() turns a mouse position back into fractions for the next computation. Apart from
 * the constant preset table nothing is stored here, so the caller keeps the fractions and the
 * geometry.
 */
#include "app/DockLayout.h"

namespace velmora::ui
{
juce::String dockZoneName (DockZone zone)
{
    switch (zone)
    {
        case DockZone::Left: return "Left";
        case DockZone::TopCenter: return "Top Center";
        case DockZone::BottomCenter: return "Bottom Center";
        case DockZone::Right: return "Right";
    }
    // Reached only with a value outside the enum, which gives an empty name.
    return {};
}

DockGeometry computeDockGeometry (int width, int height, const std::array<bool, kNumDockZones>& occupied,
                                  const DockFractions& fractions,
                                  const std::array<int, kNumDockZones>& minimumHeights)
{
    DockGeometry g;
    // A 4 px margin is kept on each side, and a workspace smaller than the margins gives 0 rather
    // than a negative size.
    const int W = juce::jmax (width - 8, 0);
    const int H = juce::jmax (height - 8, 0);
    const bool left = occupied[(size_t) DockZone::Left];
    const bool top = occupied[(size_t) DockZone::TopCenter];
    const bool bottom = occupied[(size_t) DockZone::BottomCenter];
    const bool right = occupied[(size_t) DockZone::Right];
    const auto scaled = [] (int size, float fraction) { return (int) ((float) size * fraction); };

    int x = 4;
    int remaining = W;

    if (left)
    {
        // The jmax keeps the upper limit above the lower one, as jlimit needs. For a width of
        // 1200, W is 1192 and a fraction of 0.17 gives 202, within 160 to 397. The outer jmin lets
        // the zone shrink below 160 when W itself is smaller.
        const int L = juce::jmin (W, juce::jlimit (160, juce::jmax (180, W / 3), scaled (W, fractions.left)));
        g.zones[(size_t) DockZone::Left] = { 4, 4, L, H };
        // With no other zone occupied, the left one keeps its limited width and gets no splitter.
        if (! (top || bottom || right))
            return g;
        const int splitter = juce::jmin (W - L, 6);
        g.splitters[0] = { 4 + L, 4, splitter, H };
        g.hasSplitter[0] = true;
        x = 4 + L + splitter;
        remaining = W - L - splitter;
    }

    if (right)
    {
        // The fraction is taken of W, not of what the left zone left over, so moving the left
        // splitter doesn't resize the right zone until space runs out. Continuing with W = 1192:
        // remaining is 984, 0.21 gives R = 250 and rightX = 212 + 984 - 250 = 946.
        const int R = juce::jmin (remaining, juce::jlimit (180, juce::jmax (200, W / 3), scaled (W, fractions.right)));
        const int rightX = x + remaining - R;
        g.zones[(size_t) DockZone::Right] = { rightX, 4, R, H };
        if (! (top || bottom))
            return g;
        const int splitter = juce::jmin (remaining - R, 6);
        g.splitters[1] = { rightX - splitter, 4, splitter, H };
        g.hasSplitter[1] = true;
        remaining -= R + splitter;
    }

    const juce::Rectangle<int> centre { x, 4, remaining, H };
    if (top && bottom)
    {
        int T = juce::jmin (H, juce::jlimit (120, juce::jmax (140, H - 140), scaled (H, fractions.top)));
        constexpr int kKeptHeight = 120, kSplitter = 6;
        // Raises the top zone to its minimum while the bottom keeps 120 px. With H = 792 and T =
        // 348, a need of 500 gives T = 500.
        if (const int need = minimumHeights[(size_t) DockZone::TopCenter]; need > T)
            T = juce::jmax (T, juce::jmin (need, H - kSplitter - kKeptHeight));
        // Runs second, so the bottom zone's need wins when both can't be met. With H = 792 and T =
        // 500, a bottom need of 400 lowers T to 386, leaving exactly 400 below the splitter. The
        // top still keeps 120 px.
        if (const int need = minimumHeights[(size_t) DockZone::BottomCenter]; need > H - kSplitter - T)
            T = juce::jmin (T, juce::jmax (juce::jmin (kKeptHeight, H), H - kSplitter - need));
        const int splitter = juce::jmin (H - T, 6);
        g.zones[(size_t) DockZone::TopCenter] = { x, 4, remaining, T };
        g.splitters[2] = { x, 4 + T, remaining, splitter };
        g.hasSplitter[2] = true;
        g.zones[(size_t) DockZone::BottomCenter] = { x, 4 + T + splitter, remaining, H - T - splitter };
    }
    else if (top)
    {
        g.zones[(size_t) DockZone::TopCenter] = centre;
    }
    else if (bottom)
    {
        g.zones[(size_t) DockZone::BottomCenter] = centre;
    }
    return g;
}

juce::GlyphArrangement dockTitleGlyphs (const juce::String& title, int panelWidth)
{
    // The "..." button starts 81 px from the right end; the title stops 4 px before it.
    const auto right = juce::jmax (18, panelWidth - 81 - 4);
    juce::GlyphArrangement glyphs;
    // One line, squeezed to no less than 80% of its width. The text starts at x = 18, and the jmax
    // above keeps its width from going negative.
    glyphs.addFittedText (juce::Font (12.5f, juce::Font::bold), title, 18.0f, 0.0f, (float) (right - 18),
                          (float) kDockHeaderHeight, juce::Justification::centredLeft, 1, 0.8f);
    return glyphs;
}

DockSplitter splitterAt (const DockGeometry& g, juce::Point<int> p)
{
    // A splitter is only 6 px wide, so the grip reaches 2 px past it across.
    const auto acrossX = [p] (juce::Rectangle<int> r) {
        // A left splitter covering x 206 to 212 is thus grabbed from 204 to 214. Along its length
        // there is no extra reach.
        return p.x >= r.getX() - 2 && p.x <= r.getRight() + 2 && p.y >= r.getY() && p.y < r.getBottom();
    };
    const auto acrossY = [p] (juce::Rectangle<int> r) {
        return p.y >= r.getY() - 2 && p.y <= r.getBottom() + 2 && p.x >= r.getX() && p.x < r.getRight();
    };
    if (g.has (DockSplitter::left) && acrossX (g.splitter (DockSplitter::left)))
        return DockSplitter::left;
    if (g.has (DockSplitter::right) && acrossX (g.splitter (DockSplitter::right)))
        return DockSplitter::right;
    if (g.has (DockSplitter::centre) && acrossY (g.splitter (DockSplitter::centre)))
        return DockSplitter::centre;
    return DockSplitter::none;
}

DockFractions dragSplitter (DockFractions f, DockSplitter splitter, juce::Point<int> p, int width, int height)
{
    // The jmax avoids a division by zero in an empty workspace.
    const auto w = (float) juce::jmax (1, width);
    const auto h = (float) juce::jmax (1, height);
    switch (splitter)
    {
        case DockSplitter::left: f.left = juce::jlimit (0.11f, 0.35f, (float) p.x / w); break;
        case DockSplitter::right: f.right = juce::jlimit (0.13f, 0.36f, (w - (float) p.x) / w); break;
        case DockSplitter::centre: f.top = juce::jlimit (0.18f, 0.78f, (float) p.y / h); break;
        case DockSplitter::none: break;
    }
    return f;
}

DockZone zoneForPoint (juce::Point<int> p, int width, int height)
{
    // Only the proportions of the workspace count, not the current zone rectangles, so a panel can
    // be dropped into a zone that is still empty. At 1200 x 800, x below 240 is left, x above 960
    // is right, and between them y below 384 is top.
    const auto fx = (double) p.x / (double) juce::jmax (1, width);
    const auto fy = (double) p.y / (double) juce::jmax (1, height);
    if (fx < 0.2)
        return DockZone::Left;
    if (fx > 0.8)
        return DockZone::Right;
    return fy < 0.48 ? DockZone::TopCenter : DockZone::BottomCenter;
}

std::vector<juce::Rectangle<int>> dockTabBounds (int containerWidth, const juce::StringArray& titles)
{
    std::vector<int> widths;
    int sum = 0;
    for (const auto& title : titles)
    {
        // A 5-letter title would need 66 px and gets 86, while 20 letters would need 186 and get
        // 170. The sum includes the 3 px gap after each tab.
        widths.push_back (juce::jlimit (86, 170, 8 * title.length() + 26));
        sum += widths.back() + 3;
    }
    const int available = containerWidth - 4;
    // Shrinks all tabs by the same factor. Three tabs of 170 px in a 300 px container have a sum
    // of 519 against 296 available, so each becomes 96 px.
    if (sum > available)
        for (auto& w : widths)
            w = (int) ((double) w * (double) available / (double) sum);

    std::vector<juce::Rectangle<int>> tabs;
    int x = 2;
    for (auto w : widths)
    {
        // The 40 px floor is applied after the scaling and takes precedence over fitting the
        // container.
        w = juce::jmax (40, w);
        tabs.push_back ({ x, 2, w, 22 });
        x += w + 3;
    }
    return tabs;
}

const DockPreset& dockPreset (int index)
{
    using Z = DockZone;
    // Built once on the first call, so returned references stay valid. The order of the docked
    // panels matters: "Tracker Focus" ends the bottom zone with the tracker, "Mix & Arrange" with
    // the mixer, and the last one is the tab shown.
    static const std::array<DockPreset, kNumDockPresets> presets { {
        { "Default Studio",
          { 0.16f, 0.22f, 0.5f },
          { { "browser", Z::Left }, { "live", Z::TopCenter }, { "arrangement", Z::TopCenter },
            { "mixer", Z::BottomCenter }, { "tracker", Z::BottomCenter }, { "inspector", Z::Right },
            { "palette", Z::Right }, { "globalfx", Z::Right } },
          {} },
        { "Tracker Focus",
          { 0.14f, 0.2f, 0.32f },
          { { "browser", Z::Left }, { "live", Z::TopCenter }, { "arrangement", Z::TopCenter },
            { "mixer", Z::BottomCenter }, { "tracker", Z::BottomCenter }, { "inspector", Z::Right },
            { "palette", Z::Right }, { "globalfx", Z::Right } },
          {} },
        { "Mix & Arrange",
          { 0.14f, 0.2f, 0.48f },
          { { "browser", Z::Left }, { "live", Z::TopCenter }, { "arrangement", Z::TopCenter },
            { "tracker", Z::BottomCenter }, { "mixer", Z::BottomCenter }, { "inspector", Z::Right },
            { "palette", Z::Right }, { "globalfx", Z::Right } },
          {} },
        { "Multi-Monitor Float",
          { 0.17f, 0.22f, 0.62f },
          { { "browser", Z::Left }, { "arrangement", Z::TopCenter }, { "inspector", Z::Right },
            { "palette", Z::Right }, { "globalfx", Z::Right } },
          { { "live", { 40, 50 } }, { "tracker", { 100, 110 } }, { "mixer", { 160, 170 } } } },
    } };
    // An index outside the range gives the nearest preset: -1 gives the first, 9 the last.
    return presets[(size_t) juce::jlimit (0, kNumDockPresets - 1, index)];
}
} // namespace velmora::ui
