#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace plugincommon
{
// One program as hosts list it: a bank's preset, named "PRESET [BANK]".
struct ProgramEntry
{
    int bank, preset;
    juce::String name;
};

// Every preset of every bank, banks in order.
template <typename Bank>
std::vector<ProgramEntry> listPrograms (const std::vector<Bank>& banks)
{
    std::vector<ProgramEntry> programs;
    for (int b = 0; b < (int) banks.size(); ++b)
        for (int p = 0; p < (int) banks[(size_t) b].presets.size(); ++p)
            programs.push_back ({ b, p, banks[(size_t) b].presets[(size_t) p].name + " [" + banks[(size_t) b].name + "]" });
    return programs;
}

// The program of the bank's preset; `notFound` where there is none.
inline int programIndexOf (const std::vector<ProgramEntry>& programs, int bank, int preset, int notFound)
{
    for (int i = 0; i < (int) programs.size(); ++i)
        if (programs[(size_t) i].bank == bank && programs[(size_t) i].preset == preset)
            return i;
    return notFound;
}

// The program `delta` steps on from `current` among `count`, round the end
// either way.
inline int steppedProgram (int current, int delta, int count)
{
    if (count <= 0)
        return current;
    const int next = (current + delta) % count;
    return next < 0 ? next + count : next;
}
} // namespace plugincommon
