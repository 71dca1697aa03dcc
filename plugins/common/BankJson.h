#pragma once

#include "plugins/common/PluginFiles.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace plugincommon
{
// The member's text, or `fallback` where it is absent or empty.
inline juce::String textOrFallback (const juce::var& object, const char* member, const juce::String& fallback)
{
    const auto text = object.getProperty (member, juce::var()).toString();
    return text.isEmpty() ? fallback : text;
}

// A user bank from its JSON object: named by `nameOf (value)`, holding every
// element of its "presets" array that `presetFromVar (element, preset)`
// accepts, in order. False, with `bank` untouched, when the value is not an
// object or has no presets array or an empty one; false too when no element
// was a preset.
template <typename Bank, typename NameOf, typename PresetFromVar>
bool bankFromVar (const juce::var& value, Bank& bank, NameOf&& nameOf, PresetFromVar&& presetFromVar)
{
    using Preset = typename decltype (Bank::presets)::value_type;
    if (! value.isObject())
        return false;
    const auto* presets = value.getProperty ("presets", juce::var()).getArray();
    if (presets == nullptr || presets->isEmpty())
        return false;

    bank.name = nameOf (value);
    bank.isFactory = false;
    bank.presets.clear();
    for (const auto& element : *presets)
    {
        Preset preset;
        if (presetFromVar (element, preset))
            bank.presets.push_back (std::move (preset));
    }
    return ! bank.presets.empty();
}

// Reads a patch or bank file as JSON and hands the result (void where the
// text is not JSON) to `fromVar (value, record)`; false when there is no
// such file or `fromVar` takes nothing from it, with why in `error` (when
// given): the reader's reason, or that the file is not `what` ("a patch").
template <typename Record, typename FromVar>
bool readJsonRecord (const juce::File& file, Record& record, json::HugeNumbers huge, FromVar&& fromVar,
                     const juce::String& what, juce::String* error)
{
    juce::var value;
    if (! file.existsAsFile())
        return readJsonFile (file, value, huge, error);
    juce::String readError;
    readJsonFile (file, value, huge, &readError);
    if (fromVar (value, record))
        return true;
    if (readError.isEmpty())
        return readFailed (error, file, "it is not " + what);
    if (error != nullptr)
        *error = readError;
    return false;
}
} // namespace plugincommon
