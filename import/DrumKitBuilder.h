#pragma once

#include "document/Instrument.h"
#include "import/sfz/SfzParser.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
enum class DrumCategory : int
{
    Kick = 0,
    Snare = 1,
    Clap = 2,
    ClosedHat = 3,
    OpenHat = 4,
    Tom = 5,
    Cymbal = 6,
    Percussion = 7,
    Other = 8
};

struct KitLayer
{
    juce::String filePath;
    int velLo = 1;
    int velHi = 127;
    float gainDb = 0.0f;
    float tuneSemis = 0.0f;
};

struct KitPad
{
    juce::String name;
    int note = -1;
    std::vector<KitLayer> layers; // playing priority: the first readable one is the main sample
    SampleSlotParams params;
    bool isOneShot = true;
    int rrMode = 0;
};

// A kit planned for a pad sampler from an .sfz file or a folder of samples.
struct DrumKitBuild
{
    juce::String name;
    std::vector<KitPad> pads;
    std::vector<int> padSlots; // one pad slot 0..63 per pad
    int samplerPadLayout = 1;
    int samplerBaseNote = 36;
    juce::StringArray messages;
};

struct KitVariantName
{
    juce::String baseName;
    int velocityIndex = -1;
    int roundRobinIndex = -1;
};

bool buildDrumKit (const juce::File& source, DrumKitBuild& kit);
bool collectKitFolderSamples (const juce::File& folder, DrumKitBuild& kit);
bool sfzRegionsToKit (const SfzFile& sfz, DrumKitBuild& kit);
void placeKitPads (DrumKitBuild& kit, bool keepNotes);
DrumCategory guessDrumCategory (const juce::String& name);
KitVariantName parseKitVariantSuffix (const juce::String& name);
int parseTrailingNumber (const juce::String& token, const juce::StringArray& prefixes);
bool isSfzFile (const juce::File& file);
int getPadCountForLayout (int layout) noexcept;
} // namespace velmora
