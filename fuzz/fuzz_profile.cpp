// Feeds arbitrary bytes to the controller profile reader: whatever it takes
// in stays inside the ranges the mapper relies on, and what it writes back
// reads as the same profile.
#include "control/ControllerProfile.h"
#include "document/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var parsed;
    juce::String error;
    velmora::ControllerProfile profile;
    if (! velmora::json::parse (velmora::json::textFromBytes (data, size), parsed, error)
        || ! velmora::readProfileJson (parsed, profile))
        return 0;

    if (profile.name.isEmpty() || profile.strips < 1 || profile.strips > 64 || profile.knobs < 1 || profile.knobs > 64)
        __builtin_trap();
    for (const auto& b : profile.bindings)
        if (b.control.type < 1 || b.control.type > 3 || b.action < 1 || b.action >= velmora::mapperaction::count
            || b.control.number < 0 || b.control.number > 127 || b.control.channel < 0 || b.control.channel > 16 || b.index < 0)
            __builtin_trap();

    juce::var written;
    velmora::ControllerProfile back;
    if (! velmora::json::parse (velmora::profileFileText (profile), written, error) || ! velmora::readProfileJson (written, back))
        __builtin_trap();
    // Pitch bend keeps no number and non-indexed actions no index in the file.
    for (auto* p : { &profile, &back })
        for (auto& b : p->bindings)
            if (b.control.type == velmora::MidiControl::pitchBend)
                b.control.number = 0;
    if (! (back == profile))
        __builtin_trap();
    return 0;
}
