// vtool ondrel: the Ondrel processor's patch and bank operations, run in
// process on a real processor (its user banks under the current HOME).
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/Vtool.h"

#include "plugins/ondrel/OndrelAudioProcessor.h"

namespace
{
using ondrel::OndrelAudioProcessor;
using ondrel::OndrelPresetLibrary;

constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | import FILE | "
                               "load-patch FILE";

juce::var presetsVar (const std::vector<ondrel::OndrelPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
        list.add (vtool::object ({ { "name", p.name },
                                   { "category", p.category },
                                   { "params", OndrelPresetLibrary::patchParamsToVar (p.params) } }));
    return list;
}

int read (const juce::File& file)
{
    ondrel::OndrelBank bank;
    if (OndrelPresetLibrary::readBankFile (file, bank))
        return vtool::printJson (vtool::object ({ { "kind", "bank" }, { "name", bank.name }, { "presets", presetsVar (bank.presets) } }));
    ondrel::OndrelPreset preset;
    if (OndrelPresetLibrary::readPatchFile (file, preset))
        return vtool::printJson (vtool::object ({ { "kind", "patch" }, { "name", preset.name }, { "presets", presetsVar ({ preset }) } }));
    return vtool::fail ("not an Ondrel bank or patch: " + file.getFullPathName());
}

int report (OndrelAudioProcessor& processor)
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
                                              { "program", processor.getCurrentProgram() },
                                              { "preset", processor.getCurrentPresetName() },
                                              { "banks", banks },
                                              { "values", OndrelPresetLibrary::patchParamsToVar (processor.captureCurrentPatch()) } }));
}

int run (const juce::StringArray& args)
{
    OndrelAudioProcessor processor;
    const int at = vtool::applyPluginOptions (processor, processor.getValueTreeState(), args, "Ondrel");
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
    else if (op == "import" && rest.size() == 1)
        ok = processor.importBankFile (fileAt (0));
    else if (op == "load-patch" && rest.size() == 1)
        ok = processor.loadPatchFile (fileAt (0));
    else
        return vtool::fail (juce::String ("usage: ondrel ") + kUsage);

    if (! ok)
        return vtool::fail ("ondrel " + op + " failed");
    return report (processor);
}

vtool::Registrar ondrelCommand ("ondrel", kUsage, run);
} // namespace
