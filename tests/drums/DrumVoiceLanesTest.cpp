// Voices rendered side by side against the same voices rendered alone: each
// lane gives its voice's samples bit for bit, whatever lane it sits in and
// whatever the other lanes hold, for every engine and the stages a lane may
// leave out while its neighbours use them.
#include "drums/DrumParameters.h"
#include "drums/DrumVoice.h"
#include "drums/DrumVoiceLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace veldrum;

namespace
{
constexpr float rate = 48000.0f;
constexpr int block = 100; // not a whole number of the renderer's chunks
// 200 blocks of 100 samples are 20000 samples, about 417 ms at 48 kHz. Each case must have ended
// by then, because the test asks for a last sample of exactly zero.
constexpr int blocks = 200;
// The release starts at sample 3000, or 62.5 ms, which is still inside the 80 ms hold of the
// choked case.
constexpr int releaseAtBlock = 30;

using PadValues = std::array<float, numPadParams>;

struct LaneCase
{
    const char* name;
    std::vector<std::pair<int, float>> changes;
    bool released;
};

PadValues padWith (const LaneCase& c)
{
    const DrumPatch init;
    PadValues v {};
    for (int row = 0; row < numPadParams; ++row)
        v[(size_t) row] = init.pad (0, row);
    // A decay of 0.3 s falls to 1e-4 after 0.3 / 6.9 * ln(10000), about 0.40 s, just inside the
    // rendered length. The case's changes are applied after this line, so a case may set its own
    // decay.
    v[rowAmpDecay] = 0.3f;
    for (const auto& [row, value] : c.changes)
        v[(size_t) row] = value;
    return v;
}

// The position in this list is also the case's identity: the groups in the test refer to it, and
// velocity and seed are worked out from it. Append new cases at the end, or the groups will mix
// different voices.
const std::vector<LaneCase>& laneCases()
{
    static const std::vector<LaneCase> cases {
        { "analog kick, sweep, drive, moving low-pass",
          { { rowEngine, 0 }, { rowTune, 33 }, { rowSweepDepth, 30 }, { rowDrive, 0.6f }, { rowEnvMod, 0.4f }, { rowCutoff, 400 }, { rowResonance, 0.7f } },
          false },
        { "FM, fold, 8-bit crunch, band-pass",
          { { rowEngine, 1 }, { rowTune, 70 }, { rowFold, 0.5f }, { rowCrunch, 2 }, { rowFilterType, 1 }, { rowCutoff, 2000 }, { rowSnap, 0.7f } },
          false },
        { "noise clap, high-pass",
          { { rowEngine, 2 }, { rowSnap, 1.0f }, { rowTimbre, 0.4f }, { rowFilterType, 2 }, { rowCutoff, 1500 }, { rowPunch, 0.8f } },
          false },
        { "modal, partials above the top, reverse",
          { { rowEngine, 3 }, { rowTune, 100 }, { rowTimbre, 0.8f }, { rowReverse, 1 }, { rowAmpDecay, 0.15f }, { rowSweepDepth, 6 } },
          false },
        { "analog with a hold, 4-bit crunch, choked",
          { { rowEngine, 0 }, { rowHold, 0.08f }, { rowCrunch, 3 }, { rowAmpDecay, 1.5f }, { rowRelease, 0.02f }, { rowVelToPitch, 12 } },
          true },
        { "metallic noise released, 12-bit crunch",
          { { rowEngine, 2 }, { rowTimbre, 0.9f }, { rowTune, 80 }, { rowCrunch, 1 }, { rowAmpDecay, 2.0f }, { rowRelease, 0.05f } },
          true },
    };
    return cases;
}

// Renders the voices of `caseIndices` side by side, lanes in the given
// order (-1 an empty lane), and returns what lane `listen` alone gave.
std::vector<float> renderLane (const std::array<int, drumLaneCount>& caseIndices, int listen)
{
    std::array<DrumVoice, drumLaneCount> voices {};
    std::array<PadValues, drumLaneCount> values {};
    // The group and padValues arrays hold pointers into voices and values, so those two must stay
    // in place for the whole render. An empty lane keeps a null pointer in both.
    std::array<DrumVoice*, drumLaneCount> group {};
    std::array<const float*, drumLaneCount> padValues {};
    for (int l = 0; l < drumLaneCount; ++l)
    {
        const int c = caseIndices[(size_t) l];
        if (c < 0)
            continue;
        values[(size_t) l] = padWith (laneCases()[(size_t) c]);
        voices[(size_t) l].sampleRate = rate;
        // Velocity and seed must match renderAlone exactly. Case 5, for example, starts with
        // velocity 0.9 and seed 1005 in both.
        voices[(size_t) l].start (0.4f + 0.1f * (float) c, 1000u + (uint32_t) c);
        group[(size_t) l] = &voices[(size_t) l];
        padValues[(size_t) l] = values[(size_t) l].data();
    }

    std::vector<float> out ((size_t) (block * blocks), 0.0f);
    DrumLaneOutput lane;
    // Only the lane listened to is given a gain here, so a neighbour that leaks into it shows up
    // as a difference.
    lane.leftGain[(size_t) listen] = 1.0f;
    for (int b = 0; b < blocks; ++b)
    {
        // The flag is set before block 30 is rendered, at the same sample as in renderAlone; one
        // block earlier or later would break the bit-for-bit match.
        if (b == releaseAtBlock)
            for (int l = 0; l < drumLaneCount; ++l)
                if (caseIndices[(size_t) l] >= 0 && laneCases()[(size_t) caseIndices[(size_t) l]].released)
                    voices[(size_t) l].releasing = true;
        lane.left = out.data() + b * block;
        renderSideBySide (group, padValues, block, lane);
    }
    return out;
}

// Gives the reference for one case through DrumVoice::render, with the same block length, start
// values and release point as the lanes.
std::vector<float> renderAlone (int caseIndex)
{
    const auto& c = laneCases()[(size_t) caseIndex];
    const auto values = padWith (c);
    DrumVoice voice;
    voice.sampleRate = rate;
    voice.start (0.4f + 0.1f * (float) caseIndex, 1000u + (uint32_t) caseIndex);
    std::vector<float> out ((size_t) (block * blocks), 0.0f);
    for (int b = 0; b < blocks; ++b)
    {
        if (b == releaseAtBlock && c.released)
            voice.releasing = true;
        voice.render (out.data() + b * block, block, values.data());
    }
    return out;
}

// Returns the index of the first unequal sample, or -1 if there is none. The loop runs over the
// length of a, so b must be at least as long; both renderers return block * blocks samples.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;
    return -1;
}
} // namespace

TEST (DrumVoiceLanes, EveryVoiceSoundsTheSameInAnyLaneBesideAnyOthers)
{
    // Each case sits in at least two different lanes. The groups also cover reversed order, empty
    // lanes at either end and between voices, and the same case twice side by side with equal
    // seeds.
    const std::vector<std::array<int, drumLaneCount>> groups {
        { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 4, 5, 0, 2 }, { -1, 5, -1, 4 }, { 1, 3, 5, -1 }, { 2, 2, 4, 0 },
    };
    std::vector<std::vector<float>> alone;
    for (int c = 0; c < (int) laneCases().size(); ++c)
    {
        alone.push_back (renderAlone (c));
        float peak = 0.0f;
        for (float x : alone.back())
            peak = std::max (peak, std::abs (x));
        // Two silent renders would match perfectly, so each reference must first be shown to make
        // a sound.
        EXPECT_GT (peak, 0.001f) << laneCases()[(size_t) c].name;
        EXPECT_EQ (alone.back().back(), 0.0f) << laneCases()[(size_t) c].name << " should have ended";
    }

    for (const auto& g : groups)
        for (int l = 0; l < drumLaneCount; ++l)
        {
            if (g[(size_t) l] < 0)
                continue;
            const auto together = renderLane (g, l);
            EXPECT_EQ (firstDifference (together, alone[(size_t) g[(size_t) l]]), -1)
                << laneCases()[(size_t) g[(size_t) l]].name << " in lane " << l << " of group " << g[0] << g[1] << g[2] << g[3];
        }
}
