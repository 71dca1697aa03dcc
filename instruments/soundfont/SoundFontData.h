#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace velmora
{
// One playable mapping of a stretch of the shared sample array to a key and
// velocity range, already reduced to the values the player uses. SF2 zones
// leave the SFZ-only fields (group onwards) at their defaults.
struct SoundFontZone
{
    juce::String name;
    unsigned int start = 0;
    unsigned int end = 0;
    unsigned int loopStart = 0;
    unsigned int loopEnd = 0;
    double sampleRate = 44100.0;
    int loopMode = 0; // 0 none, 1 always, 2 none, 3 until release
    int keyLo = 0, keyHi = 127;
    int velLo = 0, velHi = 127;
    int rootKey = 60;
    int fixedKey = -1;
    int fixedVelocity = -1;
    float tune = 0.0f;
    float keytrack = 1.0f;
    int exclusiveClass = 0;
    float gain = 1.0f;
    float pan = 0.0f;
    float cutoffHz = 19900.0f;
    float q = 0.707f;
    float delaySec = 0.0f;
    float attackSec = 0.002f;
    float holdSec = 0.0f;
    float decaySec = 0.002f;
    float sustainLevel = 1.0f;
    float releaseSec = 0.04f;
    bool muted = false;

    int group = 0;
    int offBy = 0;
    int seqLength = 1;
    int seqPosition = 1;
    float loRand = 0.0f;
    float hiRand = 1.0f;
    float ampVeltrack = 1.0f;
    bool oneShot = false;
};

struct SoundFontPreset
{
    int bank = 0;
    int number = 0;
    juce::String name;
    std::vector<SoundFontZone> zones;
};

struct SoundFontBank
{
    int number = 0;
    juce::String name;
    std::vector<SoundFontPreset> presets;
};

using SamplePoints = std::vector<float>;

// A parsed SF2 bank or SFZ instrument. Built once, then only read, and shared
// through shared pointers so every holder plays the same sample data. The
// sample points sit behind a pointer of their own so that a copy with edited
// zones shares them instead of duplicating the audio.
struct SoundFontData
{
    juce::String name;
    juce::String filePath;
    std::shared_ptr<const SamplePoints> pcm = std::make_shared<const SamplePoints>();
    std::vector<SoundFontBank> banks;

    size_t pcmSize() const { return pcm != nullptr ? pcm->size() : 0; }
    const float* pcmData() const { return pcm != nullptr ? pcm->data() : nullptr; }
};

// "Bank 000 (GM)", "Bank 128 (Drums)", otherwise "Bank " and at least three digits.
juce::String soundFontBankName (int bankNumber);

// Groups presets by bank number, orders banks and presets ascending and names
// the banks; presets without zones are dropped.
std::vector<SoundFontBank> groupPresetsIntoBanks (std::vector<SoundFontPreset> presets);
} // namespace velmora
