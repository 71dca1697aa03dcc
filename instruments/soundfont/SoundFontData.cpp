/*
 * Names banks and sorts a flat list of presets into them for display and selection. The map
 * supplies the ascending bank order.
 */
#include "instruments/soundfont/SoundFontData.h"

#include <algorithm>
#include <map>

namespace velmora
{
juce::String soundFontBankName (int bankNumber)
{
    if (bankNumber == 0)
        return "Bank 000 (GM)";
    if (bankNumber == 128)
        return "Bank 128 (Drums)";
    return "Bank " + juce::String (bankNumber).paddedLeft ('0', 3);
}

// Takes the list by value so that presets and their zones are moved into the banks, not copied. A
// bank whose presets are all empty never gets a map entry, so it doesn't appear.
std::vector<SoundFontBank> groupPresetsIntoBanks (std::vector<SoundFontPreset> presets)
{
    std::map<int, std::vector<SoundFontPreset>> byBank;
    for (auto& preset : presets)
        if (! preset.zones.empty())
            byBank[preset.bank].push_back (std::move (preset));

    std::vector<SoundFontBank> banks;
    banks.reserve (byBank.size());
    for (auto& [number, bankPresets] : byBank)
    {
        // Stable, so presets sharing a number keep their file order.
        std::stable_sort (bankPresets.begin(), bankPresets.end(),
                          [] (const SoundFontPreset& a, const SoundFontPreset& b) { return a.number < b.number; });
        banks.push_back ({ number, soundFontBankName (number), std::move (bankPresets) });
    }
    return banks;
}
} // namespace velmora
