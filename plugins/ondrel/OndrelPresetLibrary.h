#pragma once

#include "plugins/ondrel/OndrelParameters.h"

#include <functional>
#include <vector>

namespace ondrel
{
struct OndrelPreset
{
    juce::String name;
    juce::String category;
    OndrelPatchParams params;

    bool operator== (const OndrelPreset&) const = default;
};

struct OndrelBank
{
    juce::String name;
    std::vector<OndrelPreset> presets;
    bool isFactory = false;

    bool operator== (const OndrelBank&) const = default;
};

struct OndrelPresetLibrary
{
    static std::vector<OndrelBank> createFactoryBanks();
    static OndrelPreset makeFactoryPreset (const juce::String& name, const juce::String& category,
                                           const std::function<void (OndrelPatchParams&)>& setter);

    // ~/.config/VelmoraAudio/Ondrel/Banks, created (as far as it can be) on every call.
    static juce::File getUserBankFolder();
    // Every readable ".ondrelbank" file directly in the folder, by path ignoring
    // case, so program numbers and saved indexes do not depend on the machine.
    static std::vector<OndrelBank> scanUserBanks();

    // The 45 values as a "params" object, in field order.
    static juce::var patchParamsToVar (const OndrelPatchParams& params);
    // The defaults with every member the value has replaced, unclamped. A
    // non-finite number keeps the field's default; int fields saturate.
    static OndrelPatchParams patchParamsFromVar (const juce::var& value);
    // False where the file could not be written or read, with what failed
    // and why in `error` (when given).
    static bool writePatchFile (const juce::File& file, const OndrelPreset& preset, juce::String* error = nullptr);
    static bool readPatchFile (const juce::File& file, OndrelPreset& preset, juce::String* error = nullptr);
    static bool readBankFile (const juce::File& file, OndrelBank& bank, juce::String* error = nullptr);
};
} // namespace ondrel
