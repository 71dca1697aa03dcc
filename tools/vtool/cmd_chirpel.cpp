// vtool chirpel: the Chirpel processor's preset and file operations, run in
// process on a real processor (its user banks under the current HOME), and
// its editor driven and painted headless.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/PluginEditorCommand.h"
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/PluginPresetCommands.h"
#include "tools/vtool/Vtool.h"

#include "plugins/chirpel/GbAudioProcessor.h"
#include "plugins/chirpel/GbAudioProcessorEditor.h"

namespace
{
using gameboy::GbAudioProcessor;
using gameboy::GbPresetLibrary;

// One text for three uses: the command list, the usage error in run and the editor command. A new
// operation needs both a branch in run and a word here.
constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | export-bank OUT | "
                               "store BANK PATCH | import FILE | load-patch FILE | "
                               "editor OUT.png [--program N] [--set ID=VALUE]... [--do ACTION]... [--ticks N]  "
                               "(actions: click:TEXT choose:TEXT=PATH cancel:TEXT store:BANK:PATCH store-cancel "
                               "turn:ID=VALUE)";

// The count limits the output to the processor's own parameters, taken from the start of the
// specification table, so the order of that table matters here.
juce::var paramsVar (const gameboy::GbPatchParams& params)
{
    return vtool::parameterValuesVar (gameboy::parameterSpecs(), gameboy::kNumOwnParameters, params);
}

// The speaker part as the file carries it, but with the model as its index.
juce::var speakerVar (const gameboy::GbSpeakerSettings& speaker)
{
    auto value = GbPresetLibrary::speakerSettingsToVar (speaker);
    // The var holds a shared object, so setting the property changes value itself and replaces the
    // model the library wrote there. This relies on the library returning an object; any other
    // kind of var would give a null pointer.
    value.getDynamicObject()->setProperty ("model", speaker.model);
    return value;
}

juce::var presetsVar (const std::vector<gameboy::GbPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
    {
        auto record = vtool::object ({ { "name", p.name }, { "category", p.category }, { "params", paramsVar (p.params) } });
        // The key is left out when a preset has no speaker part, so a reader can tell "none
        // stored" from a speaker with default settings.
        if (p.hasSpeaker)
            record.getDynamicObject()->setProperty ("speaker", speakerVar (p.speaker));
        list.add (record);
    }
    return list;
}

// Prints what a file holds without loading it into the processor. The shared template does the
// reading; this call supplies the Chirpel types, the name for messages and the function that turns
// presets into JSON.
int read (const juce::File& file)
{
    return vtool::readPresetFile<GbPresetLibrary, gameboy::GbBank, gameboy::GbPreset> (file, "a Chirpel", presetsVar);
}

// The answer of each operation that changes or stores something. Values are captured after the
// operation, so load-patch shows the loaded sound and save-patch shows the one just written, with
// the --set options in it.
int report (GbAudioProcessor& processor)
{
    const auto banks = vtool::bankNamesVar (processor.copyBanks());
    return vtool::printJson (vtool::object ({ { "ok", true },
                                              { "banks", banks },
                                              { "values", paramsVar (processor.captureCurrentPatch()) },
                                              { "speaker", speakerVar (processor.captureCurrentSpeaker()) } }));
}

// The editor as a host would open it, the actions run in order, then N timer
// ticks and the painting.
int editorCommand (GbAudioProcessor& processor, const juce::StringArray& rest)
{
    // The first function names the component to paint, here the editor itself. The second builds
    // the answer from the editor that is shown, together with the prompts recorded while the
    // actions ran.
    return vtool::runPluginEditorCommand<gameboy::GbAudioProcessorEditor> (
        processor, rest, "Chirpel", kUsage, [] (gameboy::GbAudioProcessorEditor& e) -> juce::Component& { return e; },
        [] (gameboy::GbAudioProcessorEditor& shown, editorharness::PromptRecorder& prompts) {
            auto* editor = &shown;
            // Filled through the plain pointer first and owned by the juce::var made from it in
            // the answer, so it must not be deleted here.
            auto* bounds = new juce::DynamicObject();
            editorharness::addButtonBounds (*bounds, *editor);
            bounds->setProperty ("bankBox", editorharness::rectangleVar (editor->getBankBox().getBounds()));
            bounds->setProperty ("presetBox", editorharness::rectangleVar (editor->getPresetBox().getBounds()));
            const auto& names = gameboy::GbAudioProcessorEditor::areaNames();
            // Areas are matched to names by index alone: name i labels getArea (i), so both have
            // to keep the same order.
            for (size_t i = 0; i < names.size(); ++i)
                bounds->setProperty (names[i], editorharness::rectangleVar (editor->getArea ((int) i)));

            // The face's own controls; the speaker card's model box is the speaker module's.
            auto counts = editorharness::countBoundControls (*editor);
            // The first count takes in the speaker panel, as it sits inside the editor. Taking its
            // share off leaves the face: 20 knobs in all with 3 on the panel would print 17.
            const auto speakerCounts = editorharness::countBoundControls (editor->getSpeakerPanel());
            counts.knobs -= speakerCounts.knobs;
            counts.boxes -= speakerCounts.boxes;
            counts.toggles -= speakerCounts.toggles;
            counts.sliders -= speakerCounts.sliders;

            return vtool::printJson (vtool::object ({
                { "width", editor->getWidth() },
                { "height", editor->getHeight() },
                { "resizable", editor->isResizable() },
                { "status", editor->getStatusText() },
                { "bank", editor->getBankBox().getText() },
                { "preset", editor->getPresetBox().getText() },
                { "waveHex", gameboy::waveHexLine (editor->shownWave()) },
                { "speakerButton", editor->getSpeakerButton().getButtonText() },
                { "speakerPanel", editor->getSpeakerPanel().isVisible() },
                { "chooser", editorharness::chooserVar (prompts) },
                { "dialog", editorharness::dialogVar (prompts) },
                { "controls", editorharness::countsVar (counts) },
                { "bounds", juce::var (bounds) },
            }));
        });
}

// Applies the options, then runs one operation on a fresh processor. Because the options come
// first, save-patch and store work on the sound that --program and --set have made.
int run (const juce::StringArray& args)
{
    GbAudioProcessor processor;
    const int at = vtool::applyPluginOptions (processor, processor.getValueTreeState(), args, "Chirpel");
    // A negative result means that an option was refused. The command ends here with a failure
    // code and adds no message of its own.
    if (at < 0)
        return 1;

    const auto op = args[at];
    const auto rest = vtool::operationArguments (args, at);
    auto fileAt = [&rest] (int i) { return vtool::fileArg (rest[i]); };
    bool ok = false;
    juce::String error;
    if (op == "editor")
        return editorCommand (processor, rest);
    if (op == "read" && rest.size() == 1)
        return read (fileAt (0));
    // With one argument rest[1] is out of range, which a StringArray answers with an empty string,
    // so the processor gets an empty name. Each branch also checks the argument count, so a wrong
    // count falls through to the usage text.
    if (op == "save-patch" && (rest.size() == 1 || rest.size() == 2))
        ok = processor.savePatchFile (fileAt (0), rest[1], &error);
    else if (op == "export-bank" && rest.size() == 1)
        ok = processor.exportBankFile (fileAt (0), &error);
    else if (op == "store" && rest.size() == 2)
        ok = processor.storePatchToUserBank (rest[0], rest[1], &error);
    else if (op == "import" && rest.size() == 1)
        ok = processor.importBankFile (fileAt (0), &error);
    else if (op == "load-patch" && rest.size() == 1)
        ok = processor.loadPatchFile (fileAt (0), &error);
    else
        return vtool::fail (juce::String ("usage: chirpel ") + kUsage);

    if (! ok)
        return vtool::fail ("chirpel " + op + " failed. " + error);
    return report (processor);
}

vtool::Registrar chirpelCommand ("chirpel", kUsage, run);
} // namespace
