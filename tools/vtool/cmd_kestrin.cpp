// vtool kestrin: the Kestrin processor's preset and file operations, run in
// process on a real processor (its user banks under the current HOME).
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/Vtool.h"

#include "plugins/kestrin/KestrinAudioProcessor.h"

namespace
{
using kestrin::KestrinAudioProcessor;
using kestrin::KestrinPresetLibrary;

constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | export-bank OUT | "
                               "store BANK PATCH | import FILE | load-patch FILE";

juce::var paramsVar (const kestrin::KestrinPatchParams& params)
{
    auto* values = new juce::DynamicObject();
    for (int i = 0; i < kestrin::kNumParameters; ++i)
        std::visit ([&] (auto field) { values->setProperty (kestrin::parameterSpecs()[(size_t) i].id, params.*field); },
                    kestrin::parameterSpecs()[(size_t) i].field);
    return juce::var (values);
}

juce::var presetsVar (const std::vector<kestrin::KestrinPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
        list.add (vtool::object ({ { "name", p.name }, { "category", p.category }, { "params", paramsVar (p.params) } }));
    return list;
}

int read (const juce::File& file)
{
    kestrin::KestrinBank bank;
    if (KestrinPresetLibrary::readBankFile (file, bank))
        return vtool::printJson (vtool::object ({ { "kind", "bank" }, { "name", bank.name }, { "presets", presetsVar (bank.presets) } }));
    kestrin::KestrinPreset preset;
    if (KestrinPresetLibrary::readPatchFile (file, preset))
        return vtool::printJson (vtool::object ({ { "kind", "patch" }, { "name", preset.name }, { "presets", presetsVar ({ preset }) } }));
    return vtool::fail ("not a Kestrin bank or patch: " + file.getFullPathName());
}

int report (KestrinAudioProcessor& processor)
{
    juce::Array<juce::var> banks;
    for (const auto& bank : processor.copyBanks())
    {
        juce::Array<juce::var> names;
        for (const auto& p : bank.presets)
            names.add (p.name);
        banks.add (vtool::object ({ { "name", bank.name }, { "presets", names } }));
    }
    return vtool::printJson (vtool::object ({ { "ok", true },
                                              { "banks", banks },
                                              { "values", paramsVar (processor.captureCurrentPatch()) } }));
}

int run (const juce::StringArray& args)
{
    KestrinAudioProcessor processor;
    const int at = vtool::applyPluginOptions (processor, processor.getValueTreeState(), args, "Kestrin");
    if (at < 0)
        return 1;

    const auto op = args[at];
    const auto rest = vtool::operationArguments (args, at);
    auto fileAt = [&rest] (int i) { return vtool::fileArg (rest[i]); };
    bool ok = false;
    if (op == "read" && rest.size() == 1)
        return read (fileAt (0));
    if (op == "save-patch" && (rest.size() == 1 || rest.size() == 2))
        ok = processor.savePatchFile (fileAt (0), rest[1]);
    else if (op == "export-bank" && rest.size() == 1)
        ok = processor.exportBankFile (fileAt (0));
    else if (op == "store" && rest.size() == 2)
        ok = processor.storePatchToUserBank (rest[0], rest[1]);
    else if (op == "import" && rest.size() == 1)
        ok = processor.importBankFile (fileAt (0));
    else if (op == "load-patch" && rest.size() == 1)
        ok = processor.loadPatchFile (fileAt (0));
    else
        return vtool::fail (juce::String ("usage: kestrin ") + kUsage);

    if (! ok)
        return vtool::fail ("kestrin " + op + " failed");
    return report (processor);
}

vtool::Registrar kestrinCommand ("kestrin", kUsage, run);
} // namespace
