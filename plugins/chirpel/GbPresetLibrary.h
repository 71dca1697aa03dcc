#pragma once

#include "plugins/chirpel/GbParameters.h"

#include <vector>

namespace gameboy
{
// The speaker simulation's settings a patch may carry; `power` is the
// simulation's `enabled`.
struct GbSpeakerSettings
{
    int model = 0;
    float mix = 1.0f;
    float drive = 0.5f;
    float tone = 0.0f;
    float levelDb = 0.0f;
    float hum = 0.0f;
    bool hum60 = false;
    float hiss = 0.0f;
    float cable = 0.0f;
    float wow = 0.0f;
    float room = 0.0f;
    bool power = true;

    bool operator== (const GbSpeakerSettings&) const = default;
};

struct GbPreset
{
    juce::String name;
    juce::String category;
    GbPatchParams params;
    bool hasSpeaker = false;
    GbSpeakerSettings speaker;
};

struct GbBank
{
    juce::String name;
    bool isFactory = false;
    std::vector<GbPreset> presets;
    // The file a user bank came from or was first written to; it keeps that
    // file when it is stored into again. Not part of the file format.
    juce::File file;
};

// The 30 values a factory row gives: `ch1Duty` to `vibDepth`, then
// `dmgOutputMode`, `stereoWidth`, `monoMode`, `glideMs`, `masterGain`.
inline constexpr int kNumFactoryValues = 30;

struct GbPresetLibrary
{
    static std::vector<GbBank> createFactoryBanks();
    static GbPreset makeFactoryPreset (const juce::String& name, const juce::String& category,
                                       const std::array<float, kNumFactoryValues>& values);

    // ~/.config/Velmora/Chirpel/Banks, created (as far as it can be) on every call.
    static juce::File getUserBankFolder();
    // Every readable ".gbbank" file directly in the folder, by path ignoring case.
    static std::vector<GbBank> scanUserBanks();

    static juce::var speakerSettingsToVar (const GbSpeakerSettings& speaker);
    static bool speakerSettingsFromVar (const juce::var& value, GbSpeakerSettings& speaker);
    static float readClampedFloat (const juce::var& object, const juce::Identifier& key, float fallback, float minimum,
                                   float maximum);
    static juce::var patchToVar (const GbPreset& preset);
    static juce::var bankToVar (const GbBank& bank);
    static bool patchFromVar (const juce::var& value, GbPreset& preset);
    static bool bankFromVar (const juce::var& value, GbBank& bank);
    static bool readPatchFile (const juce::File& file, GbPreset& preset, juce::String* error = nullptr);
    static bool readBankFile (const juce::File& file, GbBank& bank, juce::String* error = nullptr);
    static bool writePatchFile (const GbPreset& preset, const juce::File& file, juce::String* error = nullptr);
    // `error` (when given) says why a write failed, as the file writer put it.
    static bool writeBankFile (const GbBank& bank, const juce::File& file, juce::String* error = nullptr);
};
} // namespace gameboy
