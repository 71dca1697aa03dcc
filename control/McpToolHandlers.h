#pragma once

#include "control/McpTool.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::mcp
{
// The handler of every catalogue tool: the "arguments" object in, the reply
// value out, ToolError on failure. They run on the message thread and reach
// the song only through the engine, so each can be called without a server.

// Reading the song (McpReadTools.cpp).
juce::var toolGetProject (AudioEngine& engine, const juce::var& arguments);
juce::var toolGetPattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolListPlugins (AudioEngine& engine, const juce::var& arguments);

// Pattern editing (McpPatternTools.cpp).
juce::var toolCreatePattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolDeletePattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolResizePattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolFreezePattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolUnfreezePattern (AudioEngine& engine, const juce::var& arguments);
juce::var toolSetNotes (AudioEngine& engine, const juce::var& arguments);
juce::var toolAddFxColumn (AudioEngine& engine, const juce::var& arguments);
juce::var toolRemoveFxColumn (AudioEngine& engine, const juce::var& arguments);
juce::var toolSetFx (AudioEngine& engine, const juce::var& arguments);

// Instruments and effects (McpInstrumentTools.cpp).
juce::var toolAddInstrument (AudioEngine& engine, const juce::var& arguments);
juce::var toolSetInstrumentPreset (AudioEngine& engine, const juce::var& arguments);
juce::var toolRemoveInstrument (AudioEngine& engine, const juce::var& arguments);
juce::var toolSetGlobalFx (AudioEngine& engine, const juce::var& arguments);
juce::var toolTrackInsert (AudioEngine& engine, const juce::var& arguments);

// Tracks, clips, transport and export (McpArrangementTools.cpp).
juce::var toolTransport (AudioEngine& engine, const juce::var& arguments);
juce::var toolExportMixdown (AudioEngine& engine, const juce::var& arguments);
// The export as a long tool: the job is made here, on the message thread; the
// work it returns renders it, and a set cancel flag ends the render and
// removes the partial file.
ToolWork prepareExportMixdown (AudioEngine& engine, const juce::var& arguments);
juce::var toolAddTrack (AudioEngine& engine, const juce::var& arguments);
juce::var toolSetTrack (AudioEngine& engine, const juce::var& arguments);
juce::var toolRemoveTrack (AudioEngine& engine, const juce::var& arguments);
juce::var toolAddClip (AudioEngine& engine, const juce::var& arguments);
juce::var toolUpdateClip (AudioEngine& engine, const juce::var& arguments);
juce::var toolRemoveClip (AudioEngine& engine, const juce::var& arguments);
juce::var toolPlayPattern (AudioEngine& engine, const juce::var& arguments);

// The index in `names` that set_instrument_preset's text picks: a decimal
// index that fits the list, else the first name equal to the text ignoring
// case, else the first that contains it; "No such <word>: <text>" when none.
int matchListEntry (const std::vector<juce::String>& names, const juce::String& text, const juce::String& word);
} // namespace velmora::mcp
