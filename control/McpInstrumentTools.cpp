// Instrument and effect tools: the instrument pool, global effect slots and track inserts.
// Their handlers come with the editing tools; until then each answers a
// tool error that names it, and the catalogue already lists them.
#include "control/McpToolHandlers.h"

namespace velmora::mcp
{
juce::var toolAddInstrument (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("add_instrument");
}

juce::var toolSetInstrumentPreset (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("set_instrument_preset");
}

juce::var toolRemoveInstrument (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("remove_instrument");
}

juce::var toolSetGlobalFx (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("set_global_fx");
}

juce::var toolTrackInsert (AudioEngine&, const juce::var&)
{
    throwNotAvailableYet ("track_insert");
}

} // namespace velmora::mcp
