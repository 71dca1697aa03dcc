#pragma once

#include "control/McpTool.h"
#include "document/Project.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::mcp
{
// How the tools describe song objects and find the pattern a call names.

// "id", "name", "beats", "steps_per_beat", "rows", "note_columns",
// "fx_columns" and "frozen", in that order.
juce::var patternSummaryJson (const Pattern& pattern);

// One {"id", "name", "manufacturer", "format"} per description. The id is the
// stored file-or-identifier field when `storedIdentifier` is set (built-in
// effects keep their effect id there), else the identifier string the plug-in
// host matches when it loads a plug-in.
juce::var pluginToJson (const std::vector<juce::PluginDescription>& descriptions, bool storedIdentifier);

// The pattern whose id the argument `key` gives; ToolError when the argument
// is missing or no pattern has that id.
const Pattern& requirePattern (const Project& project, const juce::var& arguments, const juce::String& key);
Pattern& requirePattern (Project& project, const juce::var& arguments, const juce::String& key);

// Runs an engine step that may refuse its edit; the refusal fails the call with its reason.
template <typename Step>
auto refusalIsToolError (Step&& step) -> decltype (step())
{
    try
    {
        return step();
    }
    catch (const EditRefused& e)
    {
        throw ToolError (juce::String::fromUTF8 (e.what()));
    }
}

// An edit that grows the song, made through the engine's checked entry: a
// song the save would refuse, or one out of ids, fails the call with the
// reason, and the song stays as it was.
void growSong (AudioEngine& engine, const std::function<void (Project&)>& edit);

// The pattern of "pattern_id", refused while it is frozen.
Pattern& requireEditablePattern (Project& project, const juce::var& arguments);
} // namespace velmora::mcp
