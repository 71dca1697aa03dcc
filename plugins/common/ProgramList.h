#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>
#include <optional>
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

namespace plugincommon
{
// A processor's banks and the flat program list hosts see, behind the one
// lock that guards both. Each processor keeps its own indexes (atomics the
// editor polls), applies the presets to its own parameters and says what an
// out-of-range request shows; the bookkeeping itself is the same for every
// preset type. Members that say "caller holds `mutex`" take no lock.
template <typename Bank>
class ProgramLibrary
{
public:
    using Preset = typename decltype (Bank::presets)::value_type;

    mutable std::mutex mutex;
    std::vector<Bank> banks;
    std::vector<ProgramEntry> programs;

    // Caller holds `mutex`.
    void rebuildPrograms() { programs = listPrograms (banks); }

    // Caller holds `mutex`.
    int programOf (int bank, int preset, int notFound) const { return programIndexOf (programs, bank, preset, notFound); }

    // Hosts are never told of fewer than one program.
    int numPrograms() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::max (1, (int) programs.size());
    }

    // The program's "PRESET [BANK]"; out of range whatever `outOfRange (banks)` gives.
    template <typename OutOfRange>
    juce::String programName (int index, OutOfRange&& outOfRange) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (juce::isPositiveAndBelow (index, (int) programs.size()))
            return programs[(size_t) index].name;
        return outOfRange (banks);
    }

    // Renames the program's preset, in memory only; nothing out of range.
    void renameProgram (int index, const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! juce::isPositiveAndBelow (index, (int) programs.size()))
            return;
        const auto& entry = programs[(size_t) index];
        banks[(size_t) entry.bank].presets[(size_t) entry.preset].name = name;
        rebuildPrograms();
    }

    // The program at `index` clamped to the list (past the end the last, below
    // it the first); nothing when there are no programs.
    std::optional<ProgramEntry> programAt (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (programs.empty())
            return std::nullopt;
        return programs[(size_t) juce::jlimit (0, (int) programs.size() - 1, index)];
    }

    // Under the lock, with the bank index clamped to the banks and the preset
    // index to that bank's presets, calls `chosen (bank, preset, thePreset)`;
    // returns false, calling nothing, when there is no such bank or it is empty.
    template <typename Chosen>
    bool choosePreset (int bank, int preset, Chosen&& chosen)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (banks.empty())
            return false;
        const int b = juce::jlimit (0, (int) banks.size() - 1, bank);
        const auto& presets = banks[(size_t) b].presets;
        if (presets.empty())
            return false;
        const int p = juce::jlimit (0, (int) presets.size() - 1, preset);
        chosen (b, p, presets[(size_t) p]);
        return true;
    }

    juce::String bankName (int index, const juce::String& outOfRange) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return juce::isPositiveAndBelow (index, (int) banks.size()) ? banks[(size_t) index].name : outOfRange;
    }

    int numBanks() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) banks.size();
    }

    // The names of the bank's presets; none for an index out of range.
    juce::StringArray presetNames (int bank) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        juce::StringArray names;
        if (juce::isPositiveAndBelow (bank, (int) banks.size()))
            for (const auto& preset : banks[(size_t) bank].presets)
                names.add (preset.name);
        return names;
    }

    std::vector<Bank> copyBanks() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return banks;
    }
};
} // namespace plugincommon
