#pragma once

#include "effects/NativeFxProcessor.h"

// Argument handling and reports shared by the built-in effect commands.
namespace vtool::fxcommon
{
// A finite decimal number (digits, sign, point, exponent).
bool isNumber (const juce::String& text);

// Parses a sample rate from 8000 to 384000 Hz, or explains why not.
bool parseRate (const juce::String& text, double& rate, juce::String& error);

// Applies "id=value" (the value in the parameter's own units) through the
// host-notifying setter, or explains why not.
bool applyParameterSetting (velmora::fx::NativeFxProcessor& fx, const juce::String& setting, juce::String& error);

// Prepares the effect (in its default stereo layout) for blocks of up to blockSize.
void prepareEffect (velmora::fx::NativeFxProcessor& fx, double sampleRate, int blockSize);

// Every parameter as { id, value, text }, in parameter order.
juce::Array<juce::var> parameterValues (velmora::fx::NativeFxProcessor& fx);

// `fx editor ID` and `snapshot fx-editor ...` (cmd_fxeditor.cpp).
int runFxEditor (const juce::StringArray& args);
int snapshotFxEditor (const juce::StringArray& args);
} // namespace vtool::fxcommon
