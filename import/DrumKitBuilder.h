#pragma once

#include "document/Instrument.h"
#include "import/sfz/SfzParser.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// Turns an SFZ file or a folder of samples into a plan of at most 64 pads for
// a pad-sampler instrument. Only directory listings and SFZ text are read; the
// engine's kit import decodes the samples afterwards and reports the ones it
// cannot read.

inline constexpr int kMaxKitPads = 64;
inline constexpr int kMaxKitLayers = 64;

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

// One sample of a pad.
struct KitLayer
{
    juce::String filePath; // full path
    int velLo = 1;
    int velHi = 127;
    float gainDb = 0.0f;
    float tuneSemis = 0.0f;
};

struct KitPad
{
    juce::String name;
    int note = -1; // the MIDI note an SFZ pad came from; -1 for folder kits
    // In playing-priority order: the first readable layer becomes the pad's
    // main sample, the others its extra layers (gain and tuning relative to it).
    std::vector<KitLayer> layers;
    SampleSlotParams params;
    bool isOneShot = true;
    int rrMode = 0; // 0 cycles through equal layers, 1 picks at random
};

// The builder's result, owned by the caller.
struct DrumKitBuild
{
    juce::String name;
    std::vector<KitPad> pads;  // in pad order, at most 64
    std::vector<int> padSlots; // one slot (0..63) per pad
    int samplerPadLayout = 1;  // 0 (8 pads), 1 (16) or 3 (64)
    int samplerBaseNote = 36;  // the MIDI note of slot 0
    juce::StringArray messages; // warnings and errors, in the order they arose
};

// The names the kit import knows these records by.
using DrumKitPad = KitPad;
using DrumKitSample = KitLayer;

struct KitVariantName
{
    juce::String baseName;
    int velocityIndex = -1;
    int roundRobinIndex = -1;
};

// Working records of a folder kit.
struct KitSampleFile
{
    juce::String baseName;
    int velocityIndex = -1;
    int roundRobinIndex = -1;
    juce::File file;
};

struct KitSampleGroup
{
    juce::String baseName;
    juce::File folder; // the folder holding the members
    std::vector<KitSampleFile> members;
};

// Resets `kit` and plans it from an .sfz file or a folder of samples. True
// when the kit has at least one pad; on false the first message says why.
bool buildDrumKit (const juce::File& source, DrumKitBuild& kit);

// The folder branch of buildDrumKit.
bool collectKitFolderSamples (const juce::File& folder, DrumKitBuild& kit);

// The SFZ branch of buildDrumKit, on a file parsed by loadSfzFile.
bool sfzRegionsToKit (const SfzFile& sfz, DrumKitBuild& kit);

// Keeps at most 64 pads and chooses the layout, base note and slots; with
// `keepNotes` pads stay on their own notes when a layout can hold them.
void placeKitPads (DrumKitBuild& kit, bool keepNotes);

DrumCategory guessDrumCategory (const juce::String& name);
DrumCategory guessDrumCategory (const KitPad& pad);

// Strips velocity ("v2", "vel2", "velocity2") and round-robin ("rr1", "var1",
// "roundrobin1") markers off a file name without extension.
KitVariantName parseKitVariantSuffix (const juce::String& name);

// The number after the first prefix that begins the (lowered) token, when the
// rest is all digits; -1 otherwise.
int parseTrailingNumber (const juce::String& token, const juce::StringArray& prefixes);

// True for an existing folder, or an existing file with the extension .sfz.
bool isSfzFile (const juce::File& file);

// 8 for layout 0, 64 for 3, 25 for 4, else 16.
int getPadCountForLayout (int layout) noexcept;
} // namespace velmora
