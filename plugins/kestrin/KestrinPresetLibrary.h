#pragma once

#include "plugins/kestrin/KestrinParameters.h"

#include <vector>

namespace kestrin
{
struct KestrinPreset
{
    juce::String name;
    juce::String category;
    KestrinPatchParams params;
};

struct KestrinBank
{
    juce::String name;
    bool isFactory = false;
    std::vector<KestrinPreset> presets;
    // The file a user bank came from or was first written to; it keeps that
    // file when it is stored into again. Not part of the file format.
    juce::File file;
};

// The 45 sound values a factory row gives (`oscWave` to `masterGain`).
inline constexpr int kNumSoundValues = 45;

struct KestrinPresetLibrary
{
    static std::vector<KestrinBank> createFactoryBanks();
    static KestrinPreset makeFactoryPreset (const juce::String& name, const juce::String& category,
                                            const std::array<float, kNumSoundValues>& values);
    static KestrinPreset withArpGate (KestrinPreset preset, int arpMode, int arpRate, int arpOctaves, float arpGateLen,
                                      int gatePattern, float gateDepth, float gateSmooth, float gatePan, float internalBpm);

    // ~/.config/Velmora/Kestrin/Banks, created (as far as it can be) on every call.
    static juce::File getUserBankFolder();
    // Every readable ".kstbank" file directly in the folder, by path ignoring case.
    static std::vector<KestrinBank> scanUserBanks();

    static juce::var patchToVar (const KestrinPreset& preset);
    static juce::var bankToVar (const KestrinBank& bank);
    static bool patchFromVar (const juce::var& value, KestrinPreset& preset);
    static bool bankFromVar (const juce::var& value, KestrinBank& bank);
    static bool readPatchFile (const juce::File& file, KestrinPreset& preset, juce::String* error = nullptr);
    static bool readBankFile (const juce::File& file, KestrinBank& bank, juce::String* error = nullptr);
    static bool writePatchFile (const KestrinPreset& preset, const juce::File& file, juce::String* error = nullptr);
    // `error` (when given) says why a write failed, as the file writer put it.
    static bool writeBankFile (const KestrinBank& bank, const juce::File& file, juce::String* error = nullptr);
};
} // namespace kestrin
