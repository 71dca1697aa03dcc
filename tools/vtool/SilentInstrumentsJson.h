#pragma once

#include "engine/SilentInstruments.h"
#include "tools/vtool/Vtool.h"

namespace vtool
{
// The instruments a load or a render leaves silent, and why.
inline juce::Array<juce::var> silentInstrumentsJson (const std::vector<velmora::SilentInstrument>& silent)
{
    juce::Array<juce::var> list;
    for (const auto& s : silent)
        list.add (object ({ { "instrument", s.index }, { "name", s.name }, { "plugin", s.plugin }, { "reason", s.reason } }));
    return list;
}
} // namespace vtool
