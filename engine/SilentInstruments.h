#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// A plug-in instrument of a loaded song that stays silent because its
// plug-in could not be found or made.
struct SilentInstrument
{
    int index = 0; // in the instrument pool
    juce::String name;
    juce::String plugin; // the plug-in's name as the song stores it
    juce::String reason;
};

// Why the host made no instance, in words for the user.
juce::String silentInstrumentReason (const juce::String& hostError);

// One line each: "02 Lead - Kestrin: not found among the scanned plug-ins".
juce::StringArray describeSilentInstruments (const std::vector<SilentInstrument>& silent);
} // namespace velmora
