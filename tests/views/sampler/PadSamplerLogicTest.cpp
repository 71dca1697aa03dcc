/*
 * Checks the pad sampler's view logic as plain function calls, without building the component
 * itself. Velocity zones and layers go through tables of cases: the input is built, one operation
 * changes it in place through references, and the resulting ranges, selection and return value are
 * compared. The remaining tests pin down numbers the view depends on, such as cutoff limits, knob
 * skew, panel geometry, pad hit testing, key mapping and short texts.
 */
#include "views/sampler/PadSamplerLogic.h"

#include <gtest/gtest.h>

namespace ps = velmora::padsampler;
using velmora::PadLayer;
using velmora::PadVelocityZone;
using velmora::SampleSlotParams;

namespace
{
using Ranges = std::vector<std::pair<int, int>>;

// Fills in only the velocity ends; the params stay at their defaults, so a tuning found later in a
// zone must have come from the operation under test.
std::vector<PadVelocityZone> zonesOf (const Ranges& ranges)
{
    std::vector<PadVelocityZone> zones;
    for (auto [lo, hi] : ranges)
        zones.push_back ({ lo, hi, {} });
    return zones;
}

Ranges rangesOf (const std::vector<PadVelocityZone>& zones)
{
    Ranges out;
    for (const auto& z : zones)
        out.emplace_back (z.velLo, z.velHi);
    return out;
}

// The zones must cover 1 to 127 without gap or overlap after an operation, and a refused one must
// leave both the zones and the selection as they were.
TEST (PadSamplerZones, SplitRemoveAndDragKeepTheZonesContiguous)
{
    enum Op { split, remove, drag };
    // The boundary and velocity fields matter only to drag, where boundary n lies between zones n
    // and n + 1. A selected value of -1 means no zone is selected.
    struct Case { const char* name; Ranges before; int selected; Op op; int boundary, velocity; bool changes; Ranges after; int selectedAfter; };
    // Splitting 64-127 gives two halves of 32 values, 64-95 and 96-127, and selects the upper. A
    // one-value zone cannot be split, nor can a ninth zone be made, although 71-127 is wide
    // enough. Removing the first zone stretches the next one down; removing the last stretches the
    // previous one up. A dragged velocity becomes the top of the lower zone and is clamped so both
    // neighbours keep at least one value: -40 gives 1-1 and 2-127, 400 gives 1-126 and 127-127.
    const Case cases[] = {
        { "first split", {}, -1, split, 0, 0, true, { { 1, 63 }, { 64, 127 } }, 1 },
        { "split upper", { { 1, 63 }, { 64, 127 } }, 1, split, 0, 0, true, { { 1, 63 }, { 64, 95 }, { 96, 127 } }, 2 },
        { "two wide", { { 1, 9 }, { 10, 11 }, { 12, 127 } }, 1, split, 0, 0, true, { { 1, 9 }, { 10, 10 }, { 11, 11 }, { 12, 127 } }, 2 },
        { "one wide", { { 1, 9 }, { 10, 10 }, { 11, 127 } }, 1, split, 0, 0, false, { { 1, 9 }, { 10, 10 }, { 11, 127 } }, 1 },
        { "eight zones", { { 1, 10 }, { 11, 20 }, { 21, 30 }, { 31, 40 }, { 41, 50 }, { 51, 60 }, { 61, 70 }, { 71, 127 } }, 7, split, 0, 0, false,
          { { 1, 10 }, { 11, 20 }, { 21, 30 }, { 31, 40 }, { 41, 50 }, { 51, 60 }, { 61, 70 }, { 71, 127 } }, 7 },
        { "remove first", { { 1, 63 }, { 64, 95 }, { 96, 127 } }, 0, remove, 0, 0, true, { { 1, 95 }, { 96, 127 } }, 0 },
        { "remove last", { { 1, 63 }, { 64, 95 }, { 96, 127 } }, 2, remove, 0, 0, true, { { 1, 63 }, { 64, 127 } }, 1 },
        { "remove of two", { { 1, 63 }, { 64, 127 } }, 1, remove, 0, 0, true, { { 1, 127 } }, 0 },
        { "remove nothing selected", { { 1, 63 }, { 64, 127 } }, -1, remove, 0, 0, false, { { 1, 63 }, { 64, 127 } }, -1 },
        { "drag far left", { { 1, 63 }, { 64, 127 } }, 0, drag, 0, -40, true, { { 1, 1 }, { 2, 127 } }, 0 },
        { "drag far right", { { 1, 63 }, { 64, 127 } }, 0, drag, 0, 400, true, { { 1, 126 }, { 127, 127 } }, 0 },
        { "drag middle", { { 1, 63 }, { 64, 95 }, { 96, 127 } }, 0, drag, 1, 100, true, { { 1, 63 }, { 64, 100 }, { 101, 127 } }, 0 },
        { "drag missing boundary", { { 1, 63 }, { 64, 127 } }, 0, drag, 1, 100, false, { { 1, 63 }, { 64, 127 } }, 0 },
    };
    for (const auto& c : cases)
    {
        auto zones = zonesOf (c.before);
        int selected = c.selected;
        // A tuning of 3 marks the edited slot, so the check after the switch can recognise its
        // copy in the zone that the split selected.
        SampleSlotParams edited;
        edited.tuneSemis = 3.0f;
        bool changed = false;
        switch (c.op)
        {
            case split: changed = ps::splitZone (zones, selected, edited); break;
            case remove: changed = ps::removeZone (zones, selected); break;
            case drag: changed = ps::dragZoneBoundary (zones, c.boundary, c.velocity); break;
        }
        EXPECT_EQ (changed, c.changes) << c.name;
        EXPECT_EQ (rangesOf (zones), c.after) << c.name;
        EXPECT_EQ (selected, c.selectedAfter) << c.name;
        if (c.op == split && c.changes)
        {
            EXPECT_FLOAT_EQ (zones[(size_t) selected].params.tuneSemis, 3.0f) << c.name << ": the new zone starts as a copy";
        }
    }
}

TEST (PadSamplerLayers, SpreadGivesEachSampleAnEqualSliceAndRoundRobinTheWholeRange)
{
    struct Case { int layers; std::pair<int, int> main; Ranges ranges; };
    // The main sample counts as a slice too, so n layers make n + 1 slices. Slice k ends at 127 *
    // k / (n + 1) rounded down: with two layers that is 42, 84 and 127.
    const Case cases[] = {
        { 1, { 1, 63 }, { { 64, 127 } } },
        { 2, { 1, 42 }, { { 43, 84 }, { 85, 127 } } },
        { 3, { 1, 31 }, { { 32, 63 }, { 64, 95 }, { 96, 127 } } },
        { 4, { 1, 25 }, { { 26, 50 }, { 51, 76 }, { 77, 101 }, { 102, 127 } } },
    };
    for (const auto& c : cases)
    {
        std::vector<PadLayer> layers ((size_t) c.layers);
        int lo = 1, hi = 127, rr = 1;
        ps::arrangeLayers (0, layers, lo, hi, rr);
        EXPECT_EQ (std::make_pair (lo, hi), c.main) << c.layers;
        Ranges got;
        for (const auto& l : layers)
            got.emplace_back (l.velLo, l.velHi);
        EXPECT_EQ (got, c.ranges) << c.layers;
        EXPECT_EQ (rr, 1) << "spreading keeps the round-robin mode";

        // The calls below work on the same layers one after another, so this one must widen the
        // slices left by the spread. Mode 3 has to come last because it empties the vector.
        ps::arrangeLayers (2, layers, lo, hi, rr);
        EXPECT_EQ (std::make_pair (lo, hi), std::make_pair (1, 127));
        EXPECT_EQ (rr, 1);
        for (const auto& l : layers)
            EXPECT_EQ (std::make_pair (l.velLo, l.velHi), std::make_pair (1, 127));
        ps::arrangeLayers (1, layers, lo, hi, rr);
        EXPECT_EQ (rr, 0);
        ps::arrangeLayers (3, layers, lo, hi, rr);
        EXPECT_TRUE (layers.empty());
    }
}

TEST (PadSamplerFilterBar, CutoffsStayApartAndWithinTheirLimits)
{
    // The first argument is the requested cutoff and the second the opposite one. The low cut
    // stops at 4000 or at 0.85 of the high cut, whichever is lower, so a high cut of 3000 allows
    // 2550. The high cut stays at or above both 200 and 1.15 times the low cut.
    EXPECT_FLOAT_EQ (ps::limitLowCut (20000.0f, 20000.0f), 4000.0f);
    EXPECT_FLOAT_EQ (ps::limitLowCut (20000.0f, 3000.0f), 0.85f * 3000.0f);
    EXPECT_FLOAT_EQ (ps::limitLowCut (5.0f, 20000.0f), 20.0f);
    EXPECT_FLOAT_EQ (ps::limitHighCut (20.0f, 20.0f), 200.0f);
    EXPECT_FLOAT_EQ (ps::limitHighCut (20.0f, 1000.0f), 1150.0f);
    EXPECT_FLOAT_EQ (ps::limitHighCut (30000.0f, 20.0f), 20000.0f);
    EXPECT_NEAR (ps::frequencyAtFraction (0.0f), 20.0f, 1e-3f);
    EXPECT_NEAR (ps::frequencyAtFraction (1.0f), 20000.0f, 0.5f);
    EXPECT_NEAR (ps::normLogFrequency (ps::frequencyAtFraction (0.37f)), 0.37f, 1e-5f);
    EXPECT_EQ (ps::cutoffLabel (4000.0f), "4.0k");
    EXPECT_EQ (ps::cutoffLabel (250.0f), "250Hz");
    // An area of 6 by 6 is too small to plot in, yet the result keeps a minimum size of 10 by 10.
    const auto plot = ps::filterPlot ({ 0, 0, 6, 6 });
    EXPECT_FLOAT_EQ (plot.width, 10.0f);
    EXPECT_FLOAT_EQ (plot.height, 10.0f);
}

TEST (PadSamplerKnobs, TheMidValueSitsAtTheCentreOfTheTravel)
{
    struct Case { double min, max, mid; };
    for (const auto& c : { Case { 0, 2000, 120 }, Case { 0, 2000, 150 }, Case { 5, 5000, 350 }, Case { 5, 1000, 120 } })
    {
        juce::Slider slider;
        slider.setRange (c.min, c.max, 1);
        // JUCE maps the half-way point to min + (max - min) * 0.5^(1 / skew). For 0 to 2000 with
        // 120 in the centre the skew is log(0.5) / log(0.06), about 0.246.
        slider.setSkewFactor (ps::skewForMid (c.min, c.max, c.mid));
        EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), c.mid, 1.0) << c.mid;
    }
    EXPECT_DOUBLE_EQ (ps::skewForMid (-24, 24, 0), 1.0);
}

TEST (PadSamplerLayout, PanelUnitsAndRegions)
{
    EXPECT_EQ (ps::modPanelUnit (300), 13);
    // The first three widths are 2, 7 and 6 units of 13 px; the fourth, 81, is not a whole number
    // of units.
    EXPECT_EQ (ps::modSectionWidths (300), (std::array<int, 4> { 26, 91, 78, 81 }));

    const auto r = ps::computeRegions (1240, 820);
    EXPECT_EQ (r.header, juce::Rectangle<int> (0, 0, 1240, 44));
    EXPECT_EQ (r.modulation, juce::Rectangle<int> (10, 820 - 8 - 118, 1220, 118));
    EXPECT_EQ (r.sections[0].getHeight(), 168);
    EXPECT_EQ (r.sections[0].getBottom() + 8, r.modulation.getY());
    // The 44 px taken off are two side margins of 10 and three gaps of 8. The percentages apply to
    // the remaining 1196, and the last section runs to the right margin, absorbing the rounding.
    EXPECT_EQ (r.sections[0].getWidth(), (1240 - 44) * 30 / 100);
    EXPECT_EQ (r.sections[1].getWidth(), (1240 - 44) * 28 / 100);
    EXPECT_EQ (r.sections[2].getWidth(), (1240 - 44) * 21 / 100);
    EXPECT_EQ (r.sections[3].getRight(), 1230);
    EXPECT_EQ (r.detail.getWidth(), 460) << "39 per cent of 1220 clamped to 460";
    EXPECT_EQ (r.detail.getRight(), 1230);
    EXPECT_EQ (r.matrix.getRight() + 8, r.detail.getX());
    EXPECT_EQ (r.matrix.getY(), 52);
    // Here 39 per cent of 780 is 304, so the lower clamp of 340 applies.
    EXPECT_EQ (ps::computeRegions (800, 720).detail.getWidth(), 340);
}

TEST (PadSamplerMatrix, LayoutsPlaceEveryPadOnceAndBlackKeysWin)
{
    const int counts[] = { 8, 16, 16, 64, 25 };
    for (int layout = 0; layout < 5; ++layout)
    {
        const auto cells = ps::layoutPadCells (layout, 700, 450);
        ASSERT_EQ ((int) cells.size(), counts[layout]) << layout;
        std::vector<int> seen;
        for (const auto& c : cells)
        {
            seen.push_back (c.pad);
            // The centre of each white or grid cell (black keys: their lower part) hits that pad.
            const auto y = c.blackKey ? c.y + c.height * 0.9f : c.y + c.height * 0.5f;
            // White keys are skipped because black keys lie over part of them; that overlap gets
            // its own check further down.
            if (! c.blackKey && layout == 4)
                continue;
            EXPECT_EQ (ps::padAt (cells, { c.x + c.width / 2, y }), c.pad) << layout;
        }
        // Once sorted, the pad numbers must read 0, 1, 2 and so on, which rules out both a missing
        // pad and a duplicate.
        std::sort (seen.begin(), seen.end());
        for (int i = 0; i < counts[layout]; ++i)
            EXPECT_EQ (seen[(size_t) i], i) << layout;
    }

    const auto grid = ps::layoutPadCells (1, 400, 400);
    const auto bottomLeft = ps::padAt (grid, { 10, 390 });
    const auto topRight = ps::padAt (grid, { 390, 10 });
    EXPECT_EQ (bottomLeft, 0);
    EXPECT_EQ (topRight, 15);
    EXPECT_EQ (ps::padAt (grid, { 3, 200 }), -1) << "the 6 px margin holds no pad";

    // Where the black key S overlaps the white keys Z and X, S wins.
    const auto keys = ps::layoutPadCells (4, 700, 450);
    const auto s = std::find_if (keys.begin(), keys.end(), [] (const auto& c) { return c.label == "S"; });
    ASSERT_NE (s, keys.end());
    // The probe sits 2 px inside the lower left corner of the black key, where a white key lies
    // beneath it.
    EXPECT_EQ (ps::padAt (keys, { s->x + 2, s->y + s->height - 2 }), 1);
    // A width or a height of 21 px yields no cells at all, so callers must cope with an empty
    // list.
    EXPECT_TRUE (ps::layoutPadCells (3, 21, 300).empty());
    EXPECT_TRUE (ps::layoutPadCells (3, 300, 21).empty());

    ps::PadCell cell;
    cell.y = 100;
    cell.height = 50;
    // Velocity grows linearly from 0.45 at the top edge to 1 at the bottom: half-way down it is
    // 0.45 + 0.55 * 0.5 = 0.725.
    EXPECT_FLOAT_EQ (ps::clickVelocity (cell, 100), 0.45f);
    EXPECT_FLOAT_EQ (ps::clickVelocity (cell, 150), 1.0f);
    EXPECT_FLOAT_EQ (ps::clickVelocity (cell, 125), 0.725f);
}

TEST (PadSamplerKeys, TheComputerKeyboardMapFollowsTheKeyboardLayout)
{
    // Letters match in either case. The map ends at pad 24, the last of the 25 keys in layout 4,
    // and a key outside it gives -1.
    const std::pair<char, int> keys[] = { { 'z', 0 }, { 'S', 1 }, { 'M', 11 }, { 'q', 12 }, { '2', 13 }, { 'I', 24 }, { 'A', -1 }, { '1', -1 } };
    for (auto [key, pad] : keys)
        EXPECT_EQ (ps::padForKey (key), pad) << key;
}

TEST (PadSamplerTexts, TooltipsNameOnlyTheLayout)
{
    EXPECT_EQ (ps::layoutTooltip (0), "4x2 Pad Controller Layout (8 pads)");
    EXPECT_EQ (ps::layoutTooltip (3), "8x8 Grid Controller Layout (64 pads)");
    EXPECT_TRUE (ps::isPadAudioFile (juce::File ("/x/a.WAV")));
    EXPECT_TRUE (ps::isPadAudioFile (juce::File ("/x/a.aiff")));
    EXPECT_FALSE (ps::isPadAudioFile (juce::File ("/x/a.txt")));
}
} // namespace
