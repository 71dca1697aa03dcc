#pragma once

#include "effects/NativeFxProcessor.h"

#include <utility>
#include <vector>

namespace velmora::fx
{
// Every built-in effect identifier starts with this; the engine tells built-in
// effects from plug-in identifiers by it.
inline constexpr const char* kNativeFxPrefix = "velmora.fx.";

// A new, unprepared effect for an identifier (exact, case-sensitive), or an
// empty pointer when the identifier names no built-in effect.
std::unique_ptr<NativeFxProcessor> createNativeFx (const juce::String& identifier);

// All built-in effects as (identifier, display name), in registry order.
std::vector<std::pair<juce::String, juce::String>> getNativeFxList();
} // namespace velmora::fx
