/*
 * Checks the sample editing operations and the slice detection on small buffers made in memory,
 * with expected values that can be worked out by hand. Ramps show which frames survived an edit,
 * constant signals show the gain that was applied. On the analysis side computeOnsetCurve turns
 * samples into a curve, and pickSlices turns that curve, the settings and the user's markers into
 * the final marker list. Ranges are half open, so { 1, 5 } covers frames 1 to 4.
 */
#include "views/sampler/SampleEditOps.h"
#include "views/sampler/TransientAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace
{
using namespace sampleedit;

// Two channels whose frames count 1, 2, 3, ... (the right channel negated),
// so every kept frame says where it came from.
juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        b.setSample (0, i, (float) (i + 1) / 1000.0f);
        b.setSample (1, i, -(float) (i + 1) / 1000.0f);
    }
    return b;
}

float at (const juce::AudioBuffer<float>& b, int ch, int i) { return b.getSample (ch, i) * 1000.0f; }

TEST (SampleEditOps, CropKeepsExactlyTheRangeAndRefusesTooLittleOrEverything)
{
    // A range is first held to the buffer and then judged by what it would keep, 16 frames being
    // the least. 10..25 keeps 15 and is refused, 0..16 just passes. -5..200 becomes 0..100, the
    // whole buffer, and is refused; 84..500 becomes 84..100, exactly 16.
    struct Case
    {
        int start, end;
        bool ok;
    } cases[] = { { 10, 40, true }, { 0, 16, true }, { 10, 25, false }, { 0, 100, false }, { -5, 200, false }, { 84, 500, true } };
    for (const auto& c : cases)
    {
        auto b = ramp (100);
        EXPECT_EQ (cropBuffer (b, c.start, c.end), c.ok) << c.start << ".." << c.end;
        if (! c.ok)
        {
            EXPECT_EQ (b.getNumSamples(), 100);
            continue;
        }
        const auto s = juce::jlimit (0, 100, c.start), e = juce::jlimit (s, 100, c.end);
        ASSERT_EQ (b.getNumSamples(), e - s);
        for (int i = 0; i < e - s; ++i)
        {
            EXPECT_FLOAT_EQ (at (b, 0, i), (float) (s + i + 1));
            EXPECT_FLOAT_EQ (at (b, 1, i), -(float) (s + i + 1));
        }
    }
}

TEST (SampleEditOps, CutJoinsBothSidesWithASixteenFrameRamp)
{
    auto b = juce::AudioBuffer<float> (1, 100);
    for (int i = 0; i < 100; ++i)
        b.setSample (0, i, 0.5f);
    ASSERT_TRUE (cutRange (b, 40, 60));
    ASSERT_EQ (b.getNumSamples(), 80);
    for (int j = 0; j < 16; ++j)
    {
        // The left side falls from full gain towards one half and the right side climbs from one
        // half back up, so the two meet at about the same level. At j = 0 the gains are 1 and 0.5,
        // at j = 15 they are 0.53125 and 0.96875.
        const auto g = (float) j / 16.0f * 0.5f;
        EXPECT_FLOAT_EQ (b.getSample (0, 40 - 16 + j), 0.5f * (1.0f - g)) << j;
        EXPECT_FLOAT_EQ (b.getSample (0, 40 + j), 0.5f * (0.5f + g)) << j;
    }
    EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 79), 0.5f);

    // Frames after the join are the ones after the cut.
    auto r = ramp (100);
    ASSERT_TRUE (cutRange (r, 0, 30));
    EXPECT_FLOAT_EQ (at (r, 0, 0), 31.0f); // nothing before the join: no ramp
    // The ramp is as short as the shorter side.
    auto s = ramp (100);
    // Five frames stand before the cut and fifty after it, so five sets the ramp length. Frame 5
    // of the result is source frame 50, worth 51, at the starting gain of one half.
    ASSERT_TRUE (cutRange (s, 5, 50));
    EXPECT_FLOAT_EQ (at (s, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ (at (s, 0, 5), 51.0f * 0.5f);

    auto all = ramp (100);
    EXPECT_FALSE (cutRange (all, 0, 85)); // 15 left
    EXPECT_FALSE (cutRange (all, 30, 30));
    EXPECT_EQ (all.getNumSamples(), 100);
    EXPECT_TRUE (cutRange (all, 0, 84));
}

TEST (SampleEditOps, FadesGainAndLevelOperations)
{
    // 700 frames give fades of 100. In the same proportion 70 would give 10, but 16 is the floor.
    // A sample of 10 frames is shorter than that floor, so its fade-out starts at 0 rather than at
    // -6.
    EXPECT_EQ (defaultFadeInRange (70).end, 16);
    EXPECT_EQ (defaultFadeInRange (700).end, 100);
    EXPECT_EQ (defaultFadeOutRange (700).start, 600);
    EXPECT_EQ (defaultFadeOutRange (10).start, 0);

    juce::AudioBuffer<float> ones (1, 9);
    for (int i = 0; i < 9; ++i)
        ones.setSample (0, i, 1.0f);
    fadeIn (ones, { 0, 9 });
    EXPECT_FLOAT_EQ (ones.getSample (0, 0), 0.0f);
    EXPECT_NEAR (ones.getSample (0, 4), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (ones.getSample (0, 8), 1.0f);
    fadeOut (ones, { 8, 9 }); // one frame: unchanged
    EXPECT_FLOAT_EQ (ones.getSample (0, 8), 1.0f);

    juce::AudioBuffer<float> loud (2, 4);
    loud.setSample (0, 0, 0.9f);
    loud.setSample (1, 1, -0.5f);
    // 3 dB is a factor of about 1.41. It would take 0.9 to 1.27, which is held to 1, while -0.5
    // becomes about -0.71 and stays within range.
    applyGainDb (loud, 0, 4, 3.0f);
    EXPECT_FLOAT_EQ (loud.getSample (0, 0), 1.0f);
    EXPECT_NEAR (loud.getSample (1, 1), -0.5f * std::pow (10.0f, 0.15f), 1e-6f);
    applyGainDb (loud, 0, 1, -100.0f);
    EXPECT_FLOAT_EQ (loud.getSample (0, 0), 0.0f);

    juce::AudioBuffer<float> quiet (2, 4);
    quiet.clear();
    quiet.setSample (1, 2, -0.25f);
    quiet.setSample (0, 3, 0.1f);
    // One gain serves both channels, taken from the larger peak: 0.966 / 0.25 = 3.864, which
    // carries the 0.1 on the left to 0.3864. Separate gains would change the stereo balance.
    normalize (quiet, { 0, 4 });
    EXPECT_FLOAT_EQ (quiet.getSample (1, 2), -0.966f);
    EXPECT_NEAR (quiet.getSample (0, 3), 0.3864f, 1e-6f);

    juce::AudioBuffer<float> silent (1, 8);
    silent.clear();
    normalize (silent, { 0, 8 });
    EXPECT_EQ (silent.getMagnitude (0, 8), 0.0f);

    auto r = ramp (6);
    reverse (r, { 1, 5 });
    EXPECT_FLOAT_EQ (at (r, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ (at (r, 0, 1), 5.0f);
    EXPECT_FLOAT_EQ (at (r, 1, 4), -2.0f);
    EXPECT_FLOAT_EQ (at (r, 0, 5), 6.0f);
    invert (r, { 0, 1 });
    EXPECT_FLOAT_EQ (at (r, 0, 0), -1.0f);
    silence (r, { 5, 6 });
    EXPECT_FLOAT_EQ (r.getSample (1, 5), 0.0f);

    juce::AudioBuffer<float> offset (1, 4);
    for (int i = 0; i < 4; ++i)
        offset.setSample (0, i, i % 2 == 0 ? 0.7f : 0.3f);
    removeDcOffset (offset, { 0, 4 });
    EXPECT_NEAR (offset.getSample (0, 0), 0.2f, 1e-6f);
    EXPECT_NEAR (offset.getSample (0, 1), -0.2f, 1e-6f);
}

TEST (SampleEditOps, AutoTrimKeepsMarginsAroundTheSound)
{
    juce::AudioBuffer<float> b (2, 1000);
    b.clear();
    b.setSample (1, 200, 0.01f); // only the right channel speaks first
    // The last sound is on the left channel alone, so both channels must be searched. The range
    // runs from 32 frames before the first sound (200 - 32 = 168) to 64 past the last (700 + 64 =
    // 764).
    b.setSample (0, 700, -0.003f);
    const auto r = autoTrimRange (b);
    EXPECT_EQ (r.start, 168);
    EXPECT_EQ (r.end, 764);

    juce::AudioBuffer<float> full (1, 100);
    for (int i = 0; i < 100; ++i)
        full.setSample (0, i, 0.5f);
    EXPECT_EQ (autoTrimRange (full).length(), 0);
    juce::AudioBuffer<float> tiny (1, 31);
    tiny.clear();
    EXPECT_EQ (autoTrimRange (tiny).length(), 0);
}

TEST (SampleEditOps, TheTwoZeroCrossingSearchesDiffer)
{
    // Falls through zero between 3 and 4, rises between 9 and 10, touches zero at 14.
    const std::vector<float> x { 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f,
                                 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    juce::AudioBuffer<float> b (1, (int) x.size());
    for (size_t i = 0; i < x.size(); ++i)
        b.setSample (0, (int) i, x[i]);

    // Either direction counts, and a touch of zero too; the lower frame on ties.
    EXPECT_EQ (nearestZeroCrossing (b, 6, 100), 4);
    EXPECT_EQ (nearestZeroCrossing (b, 7, 100), 4);   // 4 and 10 are both 3 away
    EXPECT_EQ (nearestZeroCrossing (b, 13, 100), 14); // 0.5 -> 0.0 counts
    EXPECT_EQ (nearestZeroCrossing (b, 18, 2), 18);   // none in reach
    EXPECT_EQ (nearestZeroCrossing (b, -50, 0), 1);   // held to 1..n-2

    // The slice snap takes rises only, strictly above zero, looking back first.
    EXPECT_EQ (snapToRisingZeroCrossing (x, 6, 128), 10);
    // 13 is 3 frames from the rise at 10 and 2 from the one at 15, so the nearer wins although the
    // search looks back first.
    EXPECT_EQ (snapToRisingZeroCrossing (x, 13, 128), 15); // 0 -> 0.5 at 15 (x[14] <= 0)
    EXPECT_EQ (snapToRisingZeroCrossing (x, 12, 128), 10); // 10 and 15: 10 is nearer
    EXPECT_EQ (snapToRisingZeroCrossing (x, 2, 1), 2);
}

TEST (TransientAnalysis, RefineOnsetFindsTheFootOfAKnownAttack)
{
    // Quiet noise-free floor, then a square burst from frame 5000.
    std::vector<float> x (12000, 0.0f);
    for (size_t i = 5000; i < x.size(); ++i)
        x[i] = (i / 20) % 2 == 0 ? 0.8f : -0.8f;
    for (auto p : { 4800, 5000 })
        EXPECT_NEAR ((double) refineOnset (x, p, 1024, 256), 5000.0, 16.0) << p;
    // Nothing rises within reach: the position stays, held to the signal.
    std::vector<float> flat (3000, 0.0f);
    EXPECT_EQ (refineOnset (flat, 1000, 1024, 256), 1000);
    EXPECT_EQ (refineOnset (flat, 5000, 1024, 256), 2999);
}

std::shared_ptr<const std::vector<float>> clicks (int frames, std::initializer_list<int> at)
{
    std::vector<float> x ((size_t) frames, 0.0f);
    for (auto p : at)
        for (int i = 0; i < 400 && p + i < frames; ++i)
            x[(size_t) (p + i)] = 0.9f * std::exp (-(float) i / 80.0f) * std::sin (0.3f * (float) i + 0.2f);
    return std::make_shared<const std::vector<float>> (std::move (x));
}

TEST (TransientAnalysis, OnsetCurveAndPickingFindEveryClick)
{
    const auto a = computeOnsetCurve (clicks (48000, { 4800, 16800, 30000 }), 48000.0, 7);
    EXPECT_TRUE (a.valid);
    EXPECT_EQ (a.generation, 7u);
    // One curve value stands for a hop of 256 frames: 48000 / 256 = 187, plus one, makes 188.
    EXPECT_EQ (a.onsetCurve.size(), 48000u / 256u + 1u);
    EXPECT_FLOAT_EQ (*std::max_element (a.onsetCurve.begin(), a.onsetCurve.end()), 1.0f);

    SliceSettings s;
    s.zeroCross = false;
    const auto markers = pickSlices (a, s);
    ASSERT_EQ (markers.size(), 3u);
    const int64_t expected[] = { 4800, 16800, 30000 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR ((double) markers[i].samplePosition, (double) expected[i], 48.0) << i;
        EXPECT_EQ (markers[i].id, (int) i + 1);
        EXPECT_FALSE (markers[i].userEdited);
        EXPECT_GT (markers[i].strength, 0.0f);
    }

    const auto silent = computeOnsetCurve (std::make_shared<const std::vector<float>> (4000, 0.0f), 44100.0, 1);
    for (auto v : silent.onsetCurve)
        EXPECT_EQ (v, 0.0f);
    EXPECT_TRUE (pickSlices (silent, s).empty());
}

TEST (TransientAnalysis, GridAndMergeRules)
{
    auto a = computeOnsetCurve (std::make_shared<const std::vector<float>> (1000, 0.0f), 44100.0, 1);
    SliceSettings grid;
    grid.mode = 1;
    grid.gridDivisions = 4;
    grid.zeroCross = false;
    const auto g = pickSlices (a, grid);
    ASSERT_EQ (g.size(), 4u);
    EXPECT_EQ (g[1].samplePosition, 250);
    EXPECT_EQ (g[3].samplePosition, 750);

    // Grid candidates are not thinned by the gap, but user markers push them away.
    grid.minGapMs = 250.0f; // 11025 frames, far more than the grid step
    // The user marker at 260 stays and clears the grid points 0, 250, 500 and 750, which are all
    // nearer than 11025 frames. Marker 4 was not made by the user, so it is not carried over.
    grid.markers = { { 9, 260, 0.0f, true }, { 4, 500, 0.0f, false } };
    const auto merged = pickSlices (a, grid);
    ASSERT_EQ (merged.size(), 1u);
    EXPECT_EQ (merged[0].id, 9);
    EXPECT_TRUE (merged[0].userEdited);

    grid.minGapMs = 1.0f; // 44 frames
    // The list is out of order, and the result comes back sorted. The grid point at 500 gives way
    // to the user's marker there, while 250 is 50 frames from 200 and so clears the gap of 44.
    grid.markers = { { 9, 500, 0.0f, true }, { 2, 200, 0.0f, true } };
    const auto kept = pickSlices (a, grid);
    ASSERT_EQ (kept.size(), 5u); // 0, 200u, 250, 500u, 750
    EXPECT_EQ (kept[1].id, 2);
    EXPECT_EQ (kept[3].id, 9);
    EXPECT_EQ (kept[0].id, 10); // new ids continue after the largest
    EXPECT_EQ (kept[2].id, 11);
    EXPECT_EQ (kept[4].id, 12);
    EXPECT_EQ (kept[2].samplePosition, 250);

    // Without a valid analysis only the user's markers come back.
    TransientAnalysis none;
    EXPECT_EQ (pickSlices (none, grid).size(), 2u);

    // Sensitivity sets the threshold: a lone weak bump passes only when sensitive.
    TransientAnalysis bump;
    bump.valid = true;
    // 40 hops of 256 frames match the 41 curve values below. The lone bump of 0.2 lies between the
    // two thresholds, 0.03 and 0.35, so sensitivity alone decides.
    bump.numSamples = 256 * 40;
    bump.samples = std::make_shared<const std::vector<float>> ((size_t) bump.numSamples, 0.0f);
    bump.onsetCurve.assign (41, 0.0f);
    bump.onsetCurve[20] = 0.2f;
    SliceSettings t;
    t.zeroCross = false;
    t.sensitivity = 1.0f; // threshold 0.03
    EXPECT_EQ (pickSlices (bump, t).size(), 1u);
    t.sensitivity = 0.0f; // threshold 0.35
    EXPECT_TRUE (pickSlices (bump, t).empty());
}
} // namespace
} // namespace velmora
