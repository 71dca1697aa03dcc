// Pattern editing tools: create, delete, resize, freeze and fill patterns.
// Their handlers come with the editing tools; until then each answers a
// tool error that names it, and the catalogue already lists them.
#include "control/McpToolHandlers.h"

namespace velmora::mcp
{
juce::var toolCreatePattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("create_pattern");
}

juce::var toolDeletePattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("delete_pattern");
}

juce::var toolResizePattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("resize_pattern");
}

juce::var toolFreezePattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("freeze_pattern");
}

juce::var toolUnfreezePattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("unfreeze_pattern");
}

juce::var toolSetNotes (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("set_notes");
}

juce::var toolAddFxColumn (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("add_fx_column");
}

juce::var toolRemoveFxColumn (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("remove_fx_column");
}

juce::var toolSetFx (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("set_fx");
}

} // namespace velmora::mcp
