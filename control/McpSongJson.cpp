/*
 * Builds the JSON that describes patterns and plug-ins, and finds the pattern a tool call names.
 * The pattern lookups are layered: the editable one adds the frozen check to the mutable one,
 * which reuses the const one, so a bad id gets the same ToolError from all of them.
 */
#include "control/McpSongJson.h"

#include "control/McpTool.h"
#include "engine/AudioEngine.h"
#include "engine/Sequencer.h"

namespace velmora::mcp
{
juce::var patternSummaryJson (const Pattern& pattern)
{
    juce::Array<juce::var> fxColumns;
    // The smaller count wins, so the index stays inside fxDefs: 4 effect columns with 2
    // definitions list 2 entries.
    const auto columns = juce::jmin (pattern.effectColumns, (int32_t) pattern.fxDefs.size());
    for (int32_t i = 0; i < columns; ++i)
    {
        const auto& def = pattern.fxDefs[(size_t) i];
        fxColumns.add (makeJsonObject ({ { "index", i },
                                         { "owner_note_column", def.noteColumn },
                                         { "kind", def.isSend ? "send" : "fx" } }));
    }

    // Widened before multiplying so that a large product does not overflow int. 4 beats of 4 steps
    // give 16 rows, and 0 beats still report 1.
    const auto rows = juce::jmax<juce::int64> (1, (juce::int64) pattern.beats * pattern.stepsPerBeat);
    return makeJsonObject ({ { "id", pattern.id },
                             { "name", pattern.name },
                             { "beats", pattern.beats },
                             { "steps_per_beat", pattern.stepsPerBeat },
                             { "rows", rows },
                             { "note_columns", pattern.noteColumns },
                             { "fx_columns", fxColumns },
                             { "frozen", SequencerState::isFrozen (pattern) } });
}

juce::var pluginToJson (const std::vector<juce::PluginDescription>& descriptions, bool storedIdentifier)
{
    juce::Array<juce::var> list;
    for (const auto& d : descriptions)
        list.add (makeJsonObject ({ { "id", storedIdentifier ? d.fileOrIdentifier : d.createIdentifierString() },
                                    { "name", d.name },
                                    { "manufacturer", d.manufacturerName },
                                    { "format", d.pluginFormatName } }));
    return list;
}

const Pattern& requirePattern (const Project& project, const juce::var& arguments, const juce::String& key)
{
    // A missing or non-integer id throws here, before the song is searched.
    const auto id = requireIntArgument (arguments, key);
    const auto* pattern = project.findPattern (id);
    if (pattern == nullptr)
        throw ToolError ("No such pattern");
    return *pattern;
}

Pattern& requirePattern (Project& project, const juce::var& arguments, const juce::String& key)
{
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<Pattern&> (requirePattern (std::as_const (project), arguments, key));
}

Pattern& requireEditablePattern (Project& project, const juce::var& arguments)
{
    auto& pattern = requirePattern (project, arguments, "pattern_id");
    // Checked after the lookup, so an unknown id is reported as such. Inside editSong, call this
    // before raising the changed flag, so that a refusal commits nothing.
    if (SequencerState::isFrozen (pattern))
        throw ToolError ("Pattern " + juce::String (pattern.id) + " is frozen; call unfreeze_pattern before editing it");
    return pattern;
}
void growSong (AudioEngine& engine, const std::function<void (Project&)>& edit)
{
    refusalIsToolError ([&] { engine.mutateProjectChecked (edit); });
}
} // namespace velmora::mcp
