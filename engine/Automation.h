#pragma once

#include "document/Project.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace velmora
{
// What an automation lane can drive, as the lane menu offers it.
struct AutomationTarget
{
    int targetKind = 0; // 0 track, 1 insert plug-in, 2 instrument plug-in, 3 MIDI message
    int slotOrInstIdx = 0;
    int paramIdx = 0;
    juce::String name;
    int stepCount = 0; // 0 continuous
    bool discrete = false;
};

// The last parameter the user moved on a plug-in, for opening a lane on it.
struct ParamTouch
{
    uint64_t sequence = 0;
    int track = 0;
    int ownerKind = 1; // 1 insert, 2 instrument
    int ownerIndex = 0;
    int paramIndex = 0;
    juce::String name { "Volume" };
    int stepCount = 0;
    bool discrete = false;
    float value = 0.5f;
};

// The lane's value at a beat, 0..1; `fallback` when it has no points.
float evaluateAutomationLane (const AutomationLane& lane, double beat, float fallback) noexcept;

// The lane value applied to a parameter's unautomated value by the lane's blend mode.
float blendAutomationValue (const AutomationLane& lane, float laneValue, float base) noexcept;

// Blend mode a new lane for the target starts with.
int defaultBlendModeFor (const AutomationTarget& target) noexcept;
} // namespace velmora
