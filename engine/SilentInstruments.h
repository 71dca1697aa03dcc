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

// A stored effect whose plug-in could not be found or made: its slot keeps
// what the song stored, and the sound goes on without it.
struct MissingEffect
{
    juce::String slot; // "Master insert 1", "Bass insert 2", "Global FX 3"
    juce::String plugin;
    juce::String reason;
};

// Why the host made no instance, in words for the user.
juce::String silentInstrumentReason (const juce::String& hostError);

// One line each: "02 Lead - Kestrin: not found among the scanned plug-ins".
juce::StringArray describeSilentInstruments (const std::vector<SilentInstrument>& silent);

// One line each: "Bass insert 2 - Reverb: not found among the scanned plug-ins".
juce::StringArray describeMissingEffects (const std::vector<MissingEffect>& missing);
} // namespace velmora
