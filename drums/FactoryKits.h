#pragma once

#include "drums/DrumParameters.h"

#include <functional>
#include <vector>

namespace veldrum
{
inline constexpr int numBanks = 8;

struct BankInfo
{
    const char* name;
    int firstKit;
    int kitCount;
};

// Adjustments that turn the base voices into one factory kit. "Scale"
// fields multiply, the others add; results stay within each range.
struct Style
{
    float kickTune = 0.0f, kickDecayScale = 1.0f, kickPunch = 0.0f, kickSweep = 0.0f, kickDrive = 0.0f, kickSnap = 0.0f;
    float snareTune = 0.0f, snareDecayScale = 1.0f, snareSnap = 0.0f, snareHold = 0.0f, snareFold = 0.0f;
    float clapDecayScale = 1.0f;
    float hatDecayScale = 1.0f, hatCutoffScale = 1.0f, hatTimbre = 0.0f;
    float tomTune = 0.0f, tomDecayScale = 1.0f, tomSweep = 0.0f;
    float percTune = 0.0f;
    float cymbalDecayScale = 1.0f, cymbalCutoffScale = 1.0f;
    float subTune = 0.0f;
    int32_t crunch = 0;
    float timbreAdd = 0.0f, driveAdd = 0.0f;
    float lpCutoffScale = 1.0f, lpResonanceAdd = 0.0f, lpEnvModAdd = 0.0f;
    bool analogBright = false;
    int32_t kickEngine = -1, snareEngine = -1, hatEngine = -1, tomEngine = -1, percEngine = -1;
    float glue = 0.25f, masterDrive = 0.1f;
    std::function<void (DrumPatch&)> finishPatch;
};

struct KitDef
{
    juce::String name;
    Style style;
};

// The eight banks' kits in order; a kit's index runs over all banks.
const std::array<std::vector<KitDef>, numBanks>& kitTable();

DrumPatch buildFactoryKit (const juce::String& bankName, const juce::String& kitName, const Style& style);

// Built once on first use (thread-safe) and kept for the life of the program.
const std::vector<DrumPatch>& factoryPatches();
const DrumPatch& factoryKit (int index);
int numFactoryKits();

int kitBankIndex (int kitIndex);
int kitIndexInBank (int kitIndex);
const BankInfo& bankInfo (int bank);
} // namespace veldrum
