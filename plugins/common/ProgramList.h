#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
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

    // A copy of the bank at `index` (clamped to the banks) to write to
    // `file`; nothing where there are no banks, with why in `error` (when given).
    std::optional<Bank> bankToExport (int index, const juce::File& file, juce::String* error = nullptr) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (banks.empty())
        {
            if (error != nullptr)
                *error = "Could not write \"" + file.getFullPathName() + "\": there is no bank to export.";
            return std::nullopt;
        }
        return banks[(size_t) juce::jlimit (0, (int) banks.size() - 1, index)];
    }

    // A file in `folder` for a new bank of this name (its legal file name, or
    // `fallback` where none is left, numbered on from 2 until it is free) that
    // no file and no bank holds yet. Caller holds `mutex`.
    juce::File newBankFile (const juce::File& folder, const juce::String& bankName, const juce::String& fallback,
                            const juce::String& extension) const
    {
        auto legal = juce::File::createLegalFileName (bankName).trim();
        if (legal.isEmpty())
            legal = fallback;
        auto taken = [this] (const juce::File& file)
        {
            return file.exists()
                   || std::any_of (banks.begin(), banks.end(), [&file] (const Bank& bank) { return bank.file == file; });
        };
        auto candidate = folder.getChildFile (legal + extension);
        for (int n = 2; taken (candidate); ++n)
            candidate = folder.getChildFile (legal + " " + juce::String (n) + extension);
        return candidate;
    }

    // Stores the preset into the user bank of this name, over its preset of
    // the same name or after its presets, or into a new user bank in the file
    // `newFile (bankName)` gives. The bank is written whole with
    // `write (bank, file, error)` and the list changes only once it is safely
    // on disk. The bank and preset it went to; nothing where the write failed,
    // with the writer's reason in `error` (when given).
    template <typename NewFile, typename Write>
    std::optional<std::pair<int, int>> storePreset (const juce::String& bankName, const Preset& preset, NewFile&& newFile,
                                                    Write&& write, juce::String* error = nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const int same = userBankNamed (bankName);
        int presetIndex = 0;
        Bank updated;
        if (same >= 0)
        {
            updated = banks[(size_t) same];
            auto& presets = updated.presets;
            const auto at = std::find_if (presets.begin(), presets.end(),
                                          [&] (const Preset& p) { return p.name == preset.name; });
            presetIndex = (int) std::distance (presets.begin(), at);
            if (at != presets.end())
                *at = preset;
            else
                presets.push_back (preset);
        }
        else
        {
            updated.name = bankName;
            updated.presets = { preset };
        }
        if (updated.file == juce::File())
            updated.file = newFile (bankName);
        const auto file = updated.file;
        if (! write (updated, file, error))
            return std::nullopt;
        return std::pair<int, int> { keep (std::move (updated), same), presetIndex };
    }

    // Adds a bank read from a file, written first into its own file in the
    // user bank folder: over the user bank of the same name (keeping its
    // file) where `overSameName`, else as a bank of its own. Its index;
    // nothing where the write failed, with the writer's reason in `error`.
    template <typename NewFile, typename Write>
    std::optional<int> importBank (Bank bank, bool overSameName, NewFile&& newFile, Write&& write,
                                   juce::String* error = nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const int same = overSameName ? userBankNamed (bank.name) : -1;
        bank.file = same >= 0 && banks[(size_t) same].file != juce::File() ? banks[(size_t) same].file : newFile (bank.name);
        const auto file = bank.file;
        if (! write (bank, file, error))
            return std::nullopt;
        return keep (std::move (bank), same);
    }

private:
    // The user bank of this name; -1 where there is none. Caller holds `mutex`.
    int userBankNamed (const juce::String& name) const
    {
        for (int b = 0; b < (int) banks.size(); ++b)
            if (! banks[(size_t) b].isFactory && banks[(size_t) b].name == name)
                return b;
        return -1;
    }

    // Puts the bank in place of bank `at`, or after the others where `at` is
    // -1, and lists the programs again; its index. Caller holds `mutex`.
    int keep (Bank bank, int at)
    {
        if (at < 0)
        {
            at = (int) banks.size();
            banks.push_back (std::move (bank));
        }
        else
        {
            banks[(size_t) at] = std::move (bank);
        }
        rebuildPrograms();
        return at;
    }
};
} // namespace plugincommon
