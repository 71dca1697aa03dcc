/*
 * Pins down the pure arithmetic of the dock layout, with no component or display involved: zone
 * and splitter rectangles, splitter hits and drags, drop zones and tab widths. The expected
 * numbers are written out, so a change in rounding, margins or limits shows up here. Zones are
 * indexed as left, top centre, bottom centre, right.
 */
#include "app/DockLayout.h"

#include <gtest/gtest.h>

using namespace velmora::ui;
using R = juce::Rectangle<int>;

namespace
{
constexpr std::array<bool, 4> all { true, true, true, true };
}

struct GeometryCase
{
    const char* what;
    int width, height;
    std::array<bool, 4> occupied;
    std::array<R, 4> zones;
    std::array<bool, 3> splitters;
};

TEST (DockGeometry, ZonesAreTruncatedClampedAndSeparatedBySplitters)
{
    // The workspace has a 4 pixel margin and 6 pixels between zones. In the first case the left
    // zone ends at 4 + 243 = 247, the centre starts at 253, and the right zone starts at 1440 - 4
    // - 300 = 1136. In the last case the left zone takes all 92 inner pixels and the others shrink
    // to nothing, never to a negative size.
    const GeometryCase cases[] = {
        { "the main window's workspace", 1440, 816, all,
          { R (4, 4, 243, 808), R (253, 4, 877, 355), R (253, 365, 877, 447), R (1136, 4, 300, 808) },
          { true, true, true } },
        { "only the left zone keeps its least width", 300, 400, { true, false, false, false },
          { R (4, 4, 160, 392), R(), R(), R() }, { false, false, false } },
        { "left and right without a centre: no right splitter", 1000, 600, { true, false, false, true },
          { R (4, 4, 168, 592), R(), R(), R (788, 4, 208, 592) }, { true, false, false } },
        { "one centre zone takes the whole centre", 1000, 600, { false, false, true, false },
          { R(), R(), R (4, 4, 992, 592), R() }, { false, false, false } },
        { "a window too small for the least sizes", 100, 100, all,
          { R (4, 4, 92, 92), R (96, 4, 0, 92), R (96, 96, 0, 0), R (96, 4, 0, 92) }, { true, true, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto g = computeDockGeometry (c.width, c.height, c.occupied, DockFractions {});
        for (int z = 0; z < 4; ++z)
            EXPECT_EQ (g.zones[(size_t) z], c.zones[(size_t) z]) << dockZoneName ((DockZone) z);
        EXPECT_EQ (g.hasSplitter, c.splitters);
    }

    // Each splitter fills exactly the gap between its neighbours, so the left one spans 247 to
    // 253.
    const auto g = computeDockGeometry (1440, 816, all, DockFractions {});
    EXPECT_EQ (g.splitter (DockSplitter::left), R (247, 4, 6, 808));
    EXPECT_EQ (g.splitter (DockSplitter::right), R (1130, 4, 6, 808));
    EXPECT_EQ (g.splitter (DockSplitter::centre), R (253, 359, 877, 6));
}

TEST (DockGeometry, SplittersAreGrabbedTwoPixelsAroundAndDraggedOverTheWholeWorkspace)
{
    const auto g = computeDockGeometry (1440, 816, all, DockFractions {});
    // Both ends of the widened range count: the left splitter is grabbed from 247 - 2 = 245 up to
    // and including 253 + 2 = 255.
    const std::pair<juce::Point<int>, DockSplitter> presses[] = {
        { { 245, 400 }, DockSplitter::left },   { { 255, 400 }, DockSplitter::left },
        { { 244, 400 }, DockSplitter::none },   { { 256, 400 }, DockSplitter::none },
        { { 1128, 10 }, DockSplitter::right },  { { 1138, 10 }, DockSplitter::right },
        { { 600, 357 }, DockSplitter::centre }, { { 600, 367 }, DockSplitter::centre },
        { { 600, 368 }, DockSplitter::none },   { { 600, 356 }, DockSplitter::none },
    };
    for (const auto& [point, expected] : presses)
        EXPECT_EQ (splitterAt (g, point), expected) << point.toString();

    // Fractions are of the workspace's own size, not of the inner area.
    const DockFractions start;
    // 288 / 1440 = 0.2. The next two drags give about 0.007 and 0.625, which are held to the
    // limits 0.11 and 0.35.
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::left, { 288, 0 }, 1440, 816).left, 0.2f);
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::left, { 10, 0 }, 1440, 816).left, 0.11f);
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::left, { 900, 0 }, 1440, 816).left, 0.35f);
    // The right share is measured from the right edge: (1440 - 1152) / 1440 = 0.2.
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::right, { 1152, 0 }, 1440, 816).right, 0.2f);
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::right, { 1440, 0 }, 1440, 816).right, 0.13f);
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::centre, { 0, 408 }, 1440, 816).top, 0.5f);
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::centre, { 0, 816 }, 1440, 816).top, 0.78f);
    // A workspace of no size must still give a usable share, here the lower limit.
    EXPECT_FLOAT_EQ (dragSplitter (start, DockSplitter::centre, { 0, -5 }, 0, 0).top, 0.18f);
}

TEST (DockGeometry, ZoneForPointUsesStrictBounds)
{
    // Exactly 0.2 and 0.8 of the width belong to the centre, and exactly 0.48 of the height to the
    // bottom. Height plays no part at the sides.
    const std::pair<juce::Point<int>, DockZone> drops[] = {
        { { 199, 900 }, DockZone::Left },      { { 200, 100 }, DockZone::TopCenter },
        { { 500, 479 }, DockZone::TopCenter }, { { 500, 480 }, DockZone::BottomCenter },
        { { 800, 900 }, DockZone::BottomCenter }, { { 801, 0 }, DockZone::Right },
    };
    for (const auto& [point, zone] : drops)
        EXPECT_EQ (zoneForPoint (point, 1000, 1000), zone) << point.toString();
    EXPECT_EQ (zoneForPoint ({ 0, 0 }, 0, 0), DockZone::Left) << "an empty workspace counts as 1 by 1";
}

TEST (DockGeometry, TabsShrinkProportionallyButNotBelowForty)
{
    // Tabs start at x = 2 with 3 pixels between them: 2 + 114 + 3 = 119.
    EXPECT_EQ (dockTabBounds (600, { "Arrangement", "Live Grid", "Mixer" }),
               (std::vector<R> { R (2, 2, 114, 22), R (119, 2, 98, 22), R (220, 2, 86, 22) }));

    juce::StringArray three;
    for (int i = 0; i < 3; ++i)
        three.add ("Instruments & Browser");
    EXPECT_EQ (dockTabBounds (500, three), (std::vector<R> { R (2, 2, 162, 22), R (167, 2, 162, 22), R (332, 2, 162, 22) }));

    juce::StringArray ten;
    for (int i = 0; i < 10; ++i)
        ten.add ("Instruments & Browser");
    // At the least width of 40 the tabs step by 43 and run past the strip: the last starts at 2 +
    // 9 * 43 = 389, though the strip is 300 wide.
    const auto tabs = dockTabBounds (300, ten);
    ASSERT_EQ (tabs.size(), 10u);
    for (size_t i = 0; i < tabs.size(); ++i)
        EXPECT_EQ (tabs[i], R (2 + 43 * (int) i, 2, 40, 22));
}
