#pragma once

#include "tools/vtool/Vtool.h"

#include <juce_core/juce_core.h>

#include <variant>
#include <vector>

// What `vtool kestrin|chirpel|ondrel` print of a plug-in's presets, banks and
// patch values; each command keeps its own operations and report fields.
namespace vtool
{
// The first `count` fields of a patch, keyed by parameter id in table order.
template <typename Specs, typename Params>
juce::var parameterValuesVar (const Specs& specs, int count, const Params& params)
{
    auto* values = new juce::DynamicObject();
    for (int i = 0; i < count; ++i)
        std::visit ([&] (auto field) { values->setProperty (specs[(size_t) i].id, params.*field); }, specs[(size_t) i].field);
    return juce::var (values);
}

// Each bank's name with its presets' names.
template <typename Bank>
juce::var bankNamesVar (const std::vector<Bank>& banks)
{
    juce::Array<juce::var> list;
    for (const auto& bank : banks)
    {
        juce::Array<juce::var> names;
        for (const auto& p : bank.presets)
            names.add (p.name);
        list.add (object ({ { "name", bank.name }, { "presets", names } }));
    }
    return list;
}

// `read FILE`: the file as a bank, else as a patch, with its presets as
// `presetsVar` shows them; `notWhat` names what it is not ("a Kestrin").
template <typename Library, typename Bank, typename Preset, typename PresetsVar>
int readPresetFile (const juce::File& file, const juce::String& notWhat, PresetsVar&& presetsVar)
{
    Bank bank;
    if (Library::readBankFile (file, bank))
        return printJson (object ({ { "kind", "bank" }, { "name", bank.name }, { "presets", presetsVar (bank.presets) } }));
    Preset preset;
    juce::String error; // the patch reader's reason, which names the file
    if (Library::readPatchFile (file, preset, &error))
        return printJson (object ({ { "kind", "patch" }, { "name", preset.name }, { "presets", presetsVar ({ preset }) } }));
    return fail ("not " + notWhat + " bank or patch. " + error);
}
} // namespace vtool
