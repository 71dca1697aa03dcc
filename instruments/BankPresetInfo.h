#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// What an instrument shows as its current bank and program, whatever its kind.
struct BankPresetInfo
{
    int bankIndex = 0;
    int bankCount = 0;
    int presetIndex = 0; // -1: a plug-in's stored preset name is in none of its file bank's entries
    int presetCount = 0;
    juce::String bankName { "Bank" };
    juce::String presetName { "Default" };
    std::vector<juce::String> bankNames;
    std::vector<juce::String> presetNames;
    bool isPlugin = false;
    bool isMidiOut = false;
    bool isSoundFont = false;
    bool hasPresetList = false;
};

// "042 Strings 3": the General MIDI program number (clamped to 0..127) with
// three digits and its name.
juce::String gmProgramName (int program);
} // namespace velmora
