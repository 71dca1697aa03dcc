#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace velmora::fx
{
class NativeFxProcessor;

// The fixed size of a built-in effect's editor for its counts of knobs,
// switches and choice boxes.
struct NativeFxEditorSize
{
    int knobColumns = 1;
    int width = 640;
    int height = 380;
};
NativeFxEditorSize computeNativeFxEditorSize (int knobs, int toggles, int combos);

// A knob's value text: the choice's name, kilohertz from 1000 Hz, else fewer
// decimals the larger the number, followed by the parameter's unit label.
juce::String formatParameterValue (const juce::RangedAudioParameter& parameter, float value);

// The preset the bar's arrows move to from `current` among `count` presets,
// wrapping both ways; from a state outside the list ("Custom") back goes to
// the last preset and forward to the first. -1 when there are no presets.
int presetIndexAfterStep (int current, int delta, int count);

// The preset bar's menu: one item a preset, item id = position + 1, the
// current one ticked. The bar applies the chosen id - 1; dismissing does nothing.
juce::PopupMenu buildPresetMenu (const juce::StringArray& names, int current);

// What an editor made by createNativeFxEditor shows, for the harness and
// tests; nothing for any other component.
struct NativeFxEditorContents
{
    int width = 0, height = 0, knobColumns = 0;
    juce::StringArray knobs, toggles, combos; // parameter names, in parameter order
    juce::String display;                     // the display's class name
    bool spectrum = false;
    bool gainReductionMeter = false;
    juce::String category;
    juce::StringArray presets;
};
std::optional<NativeFxEditorContents> describeNativeFxEditor (const juce::Component& editor);

// Prepares a fresh effect at `sampleRate` and plays `seconds` of a pulsing
// stereo test tone through it offline, calling `afterEachFrame` after every
// thirtieth of a second of audio (the editor's refresh), so an editor painted
// meanwhile fills its meters, scopes and histories as it would live.
void playPreviewTone (NativeFxProcessor& processor, double seconds, double sampleRate = 48000.0,
                      const std::function<void()>& afterEachFrame = {});
} // namespace velmora::fx
