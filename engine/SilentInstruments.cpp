/*
 * Words the failures to load a song's plug-ins as text for the user, one line per entry, in the
 * order given.
 */
#include "engine/SilentInstruments.h"

namespace velmora
{
juce::String silentInstrumentReason (const juce::String& hostError)
{
    // Only the prefix is matched, so anything the host appends to this message is dropped.
    if (hostError.startsWith ("Plugin not found in scanned library"))
        return "not found among the scanned plug-ins";
    return hostError.isNotEmpty() ? hostError : juce::String ("the plug-in could not be made");
}

juce::StringArray describeSilentInstruments (const std::vector<SilentInstrument>& silent)
{
    juce::StringArray lines;
    for (const auto& s : silent)
    {
        // Just the low eight bits are shown, as two hex digits: 10 gives 0A and 256 gives 00.
        auto line = juce::String::toHexString (s.index & 0xff).toUpperCase().paddedLeft ('0', 2) + " "
                    + (s.name.isNotEmpty() ? s.name : juce::String ("(unnamed)"));
        if (s.plugin.isNotEmpty() && s.plugin != s.name)
            line << " - " << s.plugin;
        lines.add (line + ": " + s.reason);
    }
    return lines;
}
juce::StringArray describeMissingEffects (const std::vector<MissingEffect>& missing)
{
    juce::StringArray lines;
    for (const auto& m : missing)
        lines.add (m.slot + (m.plugin.isNotEmpty() ? " - " + m.plugin : juce::String()) + ": " + m.reason);
    return lines;
}
} // namespace velmora
