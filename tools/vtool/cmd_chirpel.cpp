// vtool chirpel: the Chirpel processor's preset and file operations, run in
// process on a real processor (its user banks under the current HOME).
#include "tools/vtool/Vtool.h"

#include "plugins/chirpel/GbAudioProcessor.h"

namespace
{
using gameboy::GbAudioProcessor;
using gameboy::GbPresetLibrary;

constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | export-bank OUT | "
                               "store BANK PATCH | import FILE | load-patch FILE";

juce::var paramsVar (const gameboy::GbPatchParams& params)
{
    auto* values = new juce::DynamicObject();
    for (int i = 0; i < gameboy::kNumOwnParameters; ++i)
        std::visit ([&] (auto field) { values->setProperty (gameboy::parameterSpecs()[(size_t) i].id, params.*field); },
                    gameboy::parameterSpecs()[(size_t) i].field);
    return juce::var (values);
}

// The speaker part as the file carries it, but with the model as its index.
juce::var speakerVar (const gameboy::GbSpeakerSettings& speaker)
{
    auto value = GbPresetLibrary::speakerSettingsToVar (speaker);
    value.getDynamicObject()->setProperty ("model", speaker.model);
    return value;
}

juce::var presetsVar (const std::vector<gameboy::GbPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
    {
        auto record = vtool::object ({ { "name", p.name }, { "category", p.category }, { "params", paramsVar (p.params) } });
        if (p.hasSpeaker)
            record.getDynamicObject()->setProperty ("speaker", speakerVar (p.speaker));
        list.add (record);
    }
    return list;
}

int read (const juce::File& file)
{
    gameboy::GbBank bank;
    if (GbPresetLibrary::readBankFile (file, bank))
        return vtool::printJson (vtool::object ({ { "kind", "bank" }, { "name", bank.name }, { "presets", presetsVar (bank.presets) } }));
    gameboy::GbPreset preset;
    if (GbPresetLibrary::readPatchFile (file, preset))
        return vtool::printJson (vtool::object ({ { "kind", "patch" }, { "name", preset.name }, { "presets", presetsVar ({ preset }) } }));
    return vtool::fail ("not a Chirpel bank or patch: " + file.getFullPathName());
}

int report (GbAudioProcessor& processor)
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
                                              { "values", paramsVar (processor.captureCurrentPatch()) },
                                              { "speaker", speakerVar (processor.captureCurrentSpeaker()) } }));
}

int run (const juce::StringArray& args)
{
    GbAudioProcessor processor;
    int at = 0;
    for (; at < args.size() && args[at].startsWith ("--"); at += 2)
    {
        if (at + 1 >= args.size())
            return vtool::fail (args[at] + " needs a value");
        const auto value = args[at + 1];
        if (args[at] == "--program")
        {
            if (value.getIntValue() < 0 || value.getIntValue() >= processor.getNumPrograms())
                return vtool::fail ("no program " + value);
            processor.setCurrentProgram (value.getIntValue());
        }
        else if (args[at] == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false);
            auto* parameter = processor.getValueTreeState().getParameter (id);
            if (parameter == nullptr || ! value.contains ("="))
                return vtool::fail ("--set takes ID=VALUE with a Chirpel parameter id, not \"" + value + "\"");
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
    else if (op == "export-bank" && rest.size() == 1)
        ok = processor.exportBankFile (fileAt (0));
    else if (op == "store" && rest.size() == 2)
        ok = processor.storePatchToUserBank (rest[0], rest[1]);
    else if (op == "import" && rest.size() == 1)
        ok = processor.importBankFile (fileAt (0));
    else if (op == "load-patch" && rest.size() == 1)
        ok = processor.loadPatchFile (fileAt (0));
    else
        return vtool::fail (juce::String ("usage: chirpel ") + kUsage);

    if (! ok)
        return vtool::fail ("chirpel " + op + " failed");
    return report (processor);
}

vtool::Registrar chirpelCommand ("chirpel", kUsage, run);
} // namespace
