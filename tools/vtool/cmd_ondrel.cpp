// vtool ondrel: the Ondrel processor's patch and bank operations, run in
// process on a real processor (its user banks under the current HOME).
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
    int at = 0;
    for (; at < args.size() && args[at].startsWith ("--"); at += 2)
    {
        if (at + 1 >= args.size())
            return vtool::fail (args[at] + " needs a value");
        const auto value = args[at + 1];
        if (args[at] == "--program")
        {
            if (! value.containsOnly ("0123456789") || value.getIntValue() >= processor.getNumPrograms())
                return vtool::fail ("no program " + value);
            processor.setCurrentProgram (value.getIntValue());
        }
        else if (args[at] == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false);
            auto* parameter = processor.getValueTreeState().getParameter (id);
            if (parameter == nullptr || ! value.contains ("="))
                return vtool::fail ("--set takes ID=VALUE with an Ondrel parameter id, not \"" + value + "\"");
            const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
            if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
                return vtool::fail ("--set " + id + " takes a number in parameter units (a choice as its index), not \"" + text + "\"");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (text.getFloatValue()));
        }
        else
        {
            return vtool::fail ("unknown option " + args[at]);
        }
    }

    const auto op = args[at];
    const auto rest = juce::StringArray (args.strings.begin() + std::min (at + 1, args.size()), std::max (0, args.size() - at - 1));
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
