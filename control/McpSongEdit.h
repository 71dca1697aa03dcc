#pragma once

#include "control/McpTool.h"
#include "engine/AudioEngine.h"

#include <optional>

namespace velmora::mcp
{
// Runs a tool's edit of the song under the exclusive lock. The edit receives
// the song and a flag it raises as soon as it has changed something. A
// ToolError thrown before that leaves the song untouched and uncommitted; one
// thrown after it lets the engine commit what was changed (edit counter,
// render plan) and reaches the caller as ToolErrorAfterEdit.
template <typename Edit>
void editSong (AudioEngine& engine, Edit&& edit)
{
    std::optional<juce::String> failure;
    engine.mutateProject ([&] (Project& project) {
        bool changed = false;
        try
        {
            edit (project, changed);
        }
        catch (const ToolError& e)
        {
            if (! changed)
                throw;
            failure = juce::String::fromUTF8 (e.what());
        }
    });
    if (failure)
        throw ToolErrorAfterEdit (*failure);
}
} // namespace velmora::mcp
