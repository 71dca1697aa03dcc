#pragma once

#include "effects/NativeFxProcessor.h"

#include <map>
#include <utility>
#include <vector>

namespace velmora::fx
{
// A named set of parameter values in each parameter's own units (a choice's
// index, 0 or 1 for a switch). Parameters a preset does not name stay at
// their defaults when it is applied.
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

// Every built-in effect's presets by effect identifier, "Default" first in
// each list. Built once on first use and never changed.
const std::map<juce::String, std::vector<FactoryPreset>>& getFactoryPresets();

// The list for the effect's identifier, or an empty list.
const std::vector<FactoryPreset>& getFactoryPresetsFor (const NativeFxProcessor& processor);
} // namespace velmora::fx
