// vtool kestrin: the Kestrin processor's preset and file operations, run in
// process on a real processor (its user banks under the current HOME), and
// its editor driven and painted headless.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/PluginEditorCommand.h"
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/PluginPresetCommands.h"
#include "tools/vtool/Vtool.h"

#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "plugins/kestrin/KestrinAudioProcessorEditor.h"

namespace
{
using kestrin::KestrinAudioProcessor;
using kestrin::KestrinPresetLibrary;

// The registered help, the usage error in run and the editor command share this text, so a new
// operation has to be added both here and in run.
constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | export-bank OUT | "
                               "store BANK PATCH | import FILE | load-patch FILE | "
                               "editor OUT.png [--program N] [--set ID=VALUE]... [--do ACTION]... [--ticks N]  "
                               "(actions: click:TEXT choose:TEXT=PATH cancel:TEXT store:BANK:PATCH store-cancel "
                               "turn:ID=VALUE)";

// Specs, count and values are passed on together, so presets from a file and the processor's
// current patch come out in the same JSON form.
juce::var paramsVar (const kestrin::KestrinPatchParams& params)
{
    return vtool::parameterValuesVar (kestrin::parameterSpecs(), kestrin::kNumParameters, params);
}

// Serves as the conversion step that read hands to the shared preset reader. The list keeps the
// order of the vector, and an empty vector gives an empty array.
juce::var presetsVar (const std::vector<kestrin::KestrinPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
        list.add (vtool::object ({ { "name", p.name }, { "category", p.category }, { "params", paramsVar (p.params) } }));
    return list;
}

// Works from the file alone: the processor that run has set up is not passed in, so --set does not
// change what is printed.
int read (const juce::File& file)
{
    return vtool::readPresetFile<KestrinPresetLibrary, kestrin::KestrinBank, kestrin::KestrinPreset> (file, "a Kestrin", presetsVar);
}

// Called after an operation has succeeded, so the banks and values show the state it left behind,
// such as the patch in place after load-patch.
int report (KestrinAudioProcessor& processor)
{
    const auto banks = vtool::bankNamesVar (processor.copyBanks());
    return vtool::printJson (vtool::object ({ { "ok", true },
                                              { "banks", banks },
                                              { "values", paramsVar (processor.captureCurrentPatch()) } }));
}

// The editor as a host would open it, the actions run in order, then N timer
// ticks and the painting.
int editorCommand (KestrinAudioProcessor& processor, const juce::StringArray& rest)
{
    // The two callbacks supply what the shared command needs from this editor: the first hands
    // over its reverse face, the second builds the report from the editor and the recorded
    // prompts.
    return vtool::runPluginEditorCommand<kestrin::KestrinAudioProcessorEditor> (
        processor, rest, "Kestrin", kUsage, [] (kestrin::KestrinAudioProcessorEditor& e) -> juce::Component& { return e.getReverseFace(); },
        [] (kestrin::KestrinAudioProcessorEditor& shown, editorharness::PromptRecorder& prompts) {
            auto* editor = &shown;
            // DynamicObject is reference counted, and the juce::var made from each pointer in the
            // report takes it over. A return added before that point would leak both objects.
            auto* labels = new juce::DynamicObject();
            auto* bounds = new juce::DynamicObject();
            editorharness::addButtonBounds (*bounds, *editor);
            bounds->setProperty ("bankBox", editorharness::rectangleVar (editor->getBankBox().getBounds()));
            bounds->setProperty ("presetBox", editorharness::rectangleVar (editor->getPresetBox().getBounds()));
            for (int i = 0; i < kestrin::KestrinAudioProcessorEditor::numHeroKnobs; ++i)
            {
                auto& slider = editor->getHeroSlider (i);
                // The caption is the property key, so two knobs with the same caption would leave
                // only the later one in the report.
                labels->setProperty (editor->getHeroCaption (i), editor->getHeroValueText (i));
                // A slider's bounds are relative to its parent, so they are converted to the
                // editor's coordinates. A slider at x 10 in a parent at x 200 is reported at x
                // 210.
                bounds->setProperty (editor->getHeroCaption (i),
                                     editorharness::rectangleVar (editor->getLocalArea (slider.getParentComponent(), slider.getBounds())));
            }
            // The index starts at 0 but the names start at 1, so panel1 to panel7 stand for the
            // bounds of panels 0 to 6.
            for (int i = 0; i < 7; ++i)
                bounds->setProperty ("panel" + juce::String (i + 1), editorharness::rectangleVar (editor->getPanelBounds (i)));

            // The flip is tested first, so while it is active the face reads "flip" whichever side
            // is shown.
            return vtool::printJson (vtool::object ({
                { "width", editor->getWidth() },
                { "height", editor->getHeight() },
                { "resizable", editor->isResizable() },
                { "face", editor->isFlipActive() ? "flip" : editor->isReverseShown() ? "reverse" : "front" },
                { "settingsText", editor->getSettingsText() },
                { "status", editor->getStatusText() },
                { "bank", editor->getBankBox().getText() },
                { "preset", editor->getPresetBox().getText() },
                { "chooser", editorharness::chooserVar (prompts) },
                { "dialog", editorharness::dialogVar (prompts) },
                { "labels", juce::var (labels) },
                { "controls", editorharness::countsVar (editorharness::countBoundControls (editor->getReverseFace())) },
                { "bounds", juce::var (bounds) },
            }));
        });
}

int run (const juce::StringArray& args)
{
    KestrinAudioProcessor processor;
    // The result is the position of the operation word in args. The options act on the processor
    // before the operation runs, so save-patch works on the patch they have set. A negative result
    // ends the command with status 1 and adds no message here.
    const int at = vtool::applyPluginOptions (processor, processor.getValueTreeState(), args, "Kestrin");
    if (at < 0)
        return 1;

    const auto op = args[at];
    const auto rest = vtool::operationArguments (args, at);
    auto fileAt = [&rest] (int i) { return vtool::fileArg (rest[i]); };
    bool ok = false;
    juce::String error;
    // The read and editor operations print their own JSON and return at once. The ones below only
    // set ok and error and share the ending of this function. A known word with the wrong number
    // of arguments falls through to the usage text, just like an unknown word.
    if (op == "read" && rest.size() == 1)
        return read (fileAt (0));
    if (op == "editor")
        return editorCommand (processor, rest);
    // NAME is optional: with one argument rest[1] lies past the end, where StringArray gives an
    // empty string.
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
        return vtool::fail (juce::String ("usage: kestrin ") + kUsage);

    if (! ok)
        return vtool::fail ("kestrin " + op + " failed. " + error);
    return report (processor);
}

vtool::Registrar kestrinCommand ("kestrin", kUsage, run);
} // namespace
