// Track, clip, transport and export tools.
// Their handlers come with the editing tools; until then each answers a
// tool error that names it, and the catalogue already lists them.
#include "control/McpToolHandlers.h"

namespace velmora::mcp
{
juce::var toolTransport (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("transport");
}

juce::var toolExportMixdown (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("export_mixdown");
}

juce::var toolAddTrack (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("add_track");
}

juce::var toolSetTrack (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("set_track");
}

juce::var toolRemoveTrack (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("remove_track");
}

juce::var toolAddClip (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("add_clip");
}

juce::var toolUpdateClip (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("update_clip");
}

juce::var toolRemoveClip (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("remove_clip");
}

juce::var toolPlayPattern (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("play_pattern");
}

} // namespace velmora::mcp
