/*
 * Checks the built-in drum kits as plain data, with no audio rendered. Kits are addressed by one
 * flat number from 0 to 31, and the bank helpers turn that number into a bank and a position
 * within it. Most checks pin chosen values of finished kits, while one builds a patch from an
 * extreme Style to see the results held to their ranges.
 */
#include "drums/FactoryKits.h"

#include <gtest/gtest.h>

#include <set>

using namespace veldrum;

namespace
{
// The order is the pad index passed to pad(), from kick = 0 to glitch = 15, so inserting a name
// shifts all those after it.
enum { kick, snare, clap, hatClosed, hatOpen, tomLow, tomHigh, rimshot, cowbell, shaker, perc1, perc2, ride, crash, subDrop, glitch };
}

TEST (FactoryKits, ThirtyTwoKitsInEightBanks)
{
    ASSERT_EQ (numFactoryKits(), 32);
    // Banks differ in size, so the pairs probe their edges: kit 4 still belongs to the first bank
    // and kit 5 opens the second. Kit 12 is at position 3, so its bank starts at kit 9.
    const std::pair<int, const char*> banks[] = { { 0, "Classic Analog" }, { 4, "Classic Analog" }, { 5, "Techno & House" },
                                                  { 12, "Trance & Synthwave" }, { 28, "Retro & Chiptune" }, { 29, "IDM, Glitch & Modal" },
                                                  { 31, "IDM, Glitch & Modal" } };
    for (const auto& [kit, bank] : banks)
    {
        EXPECT_EQ (factoryKit (kit).bank, bank) << kit;
        EXPECT_EQ (bankInfo (kitBankIndex (kit)).name, juce::String (bank)) << kit;
    }
    EXPECT_EQ (kitIndexInBank (12), 3);
    // Numbers outside the range are clamped, not rejected: -1 gives kit 0 and 99 gives kit 31.
    EXPECT_EQ (kitBankIndex (-4), 0);
    EXPECT_EQ (factoryKit (-1).name, factoryKit (0).name);
    EXPECT_EQ (factoryKit (99).name, factoryKit (31).name);

    // A set drops duplicates, so a size of 32 means that no two kits share a name.
    std::set<juce::String> names;
    for (const auto& kit : factoryPatches())
    {
        EXPECT_LE (kit.name.length(), 16) << kit.name;
        names.insert (kit.name);
    }
    EXPECT_EQ (names.size(), 32u);
}

TEST (FactoryKits, ClassicAnalogOneKick)
{
    const auto& kit = factoryKit (0);
    EXPECT_FLOAT_EQ (kit.pad (kick, rowTune), 31.0f);
    EXPECT_FLOAT_EQ (kit.pad (kick, rowDecay), 1.32f);
    EXPECT_FLOAT_EQ (kit.pad (kick, rowAmpDecay), 1.76f);
    EXPECT_FLOAT_EQ (kit.pad (kick, rowPunch), 0.55f);
    EXPECT_FLOAT_EQ (kit.pad (kick, rowSweepDepth), 32.0f);
    EXPECT_FLOAT_EQ (kit.master (masterGlue), 0.2f);
    EXPECT_FLOAT_EQ (kit.master (masterDrive), 0.1f);
    EXPECT_EQ (kit.master (masterLimiter), 1.0f);
    EXPECT_EQ (kit.master (masterOut), 0.0f);
    EXPECT_EQ (kit.pad (hatClosed, rowChoke), 1.0f);
    EXPECT_EQ (kit.pad (hatOpen, rowChoke), 1.0f);
    EXPECT_EQ (kit.pad (glitch, rowCrunch), 2.0f);
    EXPECT_EQ (kit.pad (glitch, rowVelToPitch), 8.0f);
}

TEST (FactoryKits, EngineChangesResetTimbre)
{
    const auto& modal = factoryKit (30); // IDM, Glitch & Modal 2
    // Eight pads use the modal engine here; the two hats have their own timbre of 0.85 and the
    // other six share 0.1.
    for (int pad : { kick, snare, hatClosed, hatOpen, tomLow, tomHigh, perc1, perc2 })
        EXPECT_EQ (modal.pad (pad, rowEngine), (float) engineModal) << pad;
    EXPECT_FLOAT_EQ (modal.pad (hatClosed, rowTimbre), 0.85f);
    EXPECT_FLOAT_EQ (modal.pad (hatOpen, rowTimbre), 0.85f);
    for (int pad : { kick, snare, tomLow, tomHigh, perc1, perc2 })
        EXPECT_FLOAT_EQ (modal.pad (pad, rowTimbre), 0.1f) << pad;
}

TEST (FactoryKits, RetroChiptuneOneIsBrightAndCrunched)
{
    const auto& kit = factoryKit (25);
    for (int pad : { kick, tomLow, tomHigh, rimshot, subDrop })
        EXPECT_EQ (kit.pad (pad, rowTimbre), 1.0f) << pad;
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_EQ (kit.pad (pad, rowCrunch), pad == subDrop ? 0.0f : 2.0f) << pad;
}

TEST (FactoryKits, AdjustmentsStayInRange)
{
    const auto& slow = factoryKit (31); // scales the crash's 1.8 s amp decay by 2.5
    // 1.8 times 2.5 is 4.5, which is held to the limit of 4.
    EXPECT_EQ (slow.pad (crash, rowAmpDecay), 4.0f);

    // Each field pushes one value past an end of its range: tune stops at 108, cutoff at 20000 and
    // drive at 0.
    Style style;
    style.kickTune = 100.0f;
    style.lpCutoffScale = 10.0f;
    style.driveAdd = -5.0f;
    const auto patch = buildFactoryKit ("Classic Analog", "Test", style);
    EXPECT_EQ (patch.pad (kick, rowTune), 108.0f);
    EXPECT_EQ (patch.pad (kick, rowCutoff), 20000.0f);
    EXPECT_EQ (patch.pad (snare, rowDrive), 0.0f);

    const auto& metal = factoryKit (16); // its finishing edit sets the kick directly
    EXPECT_FLOAT_EQ (metal.pad (kick, rowFold), 0.4f);
    EXPECT_FLOAT_EQ (metal.pad (kick, rowCutoff), 2400.0f);
    EXPECT_FLOAT_EQ (metal.pad (kick, rowResonance), 0.55f);
}
