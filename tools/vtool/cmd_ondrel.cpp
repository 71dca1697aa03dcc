// vtool ondrel: the Ondrel processor's patch and bank operations, run in
// process on a real processor (its user banks under the current HOME).
#include "tools/vtool/PluginEditorCommand.h"
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/PluginPresetCommands.h"
#include "tools/vtool/Vtool.h"

#include "plugins/ondrel/OndrelAudioProcessor.h"
#include "plugins/ondrel/OndrelAudioProcessorEditor.h"
#include "tools/editorharness/PluginEditorHarness.h"

namespace
{
using ondrel::OndrelAudioProcessor;
using ondrel::OndrelPresetLibrary;

// Reads one operation name from the command line and carries it out on a processor that exists for
// this run alone. The options before that name are applied first, so each later step works on the
// program and values they left. The read and editor operations return their own output, while the
// three file operations set a shared result and end in the same state report. The registrar at the
// end binds all this to the command name, with the text below as its help.
constexpr const char* kUsage = "[--program N] [--set ID=VALUE]... read FILE | save-patch OUT [NAME] | import FILE | "
                               "load-patch FILE | editor OUT.png [--program N] [--set ID=VALUE]... [--do ACTION]... [--ticks N]";

// Keeps the order of the presets. The params go through the same conversion as the values in
// report, so both outputs use one format.
juce::var presetsVar (const std::vector<ondrel::OndrelPreset>& presets)
{
    juce::Array<juce::var> list;
    for (const auto& p : presets)
        list.add (vtool::object ({ { "name", p.name },
                                   { "category", p.category },
                                   { "params", OndrelPresetLibrary::patchParamsToVar (p.params) } }));
    return list;
}

// Never touches the processor, but run has already applied the options by then, so a bad option
// stops a read too.
int read (const juce::File& file)
{
    return vtool::readPresetFile<OndrelPresetLibrary, ondrel::OndrelBank, ondrel::OndrelPreset> (file, "an Ondrel", presetsVar);
}

// Everything is asked of the processor after the operation, so the output shows what it now holds
// and not what the arguments requested.
int report (OndrelAudioProcessor& processor)
{
    const auto banks = vtool::bankNamesVar (processor.copyBanks());
    return vtool::printJson (vtool::object ({ { "ok", true },
                                              { "program", processor.getCurrentProgram() },
                                              { "preset", processor.getCurrentPresetName() },
                                              { "banks", banks },
                                              { "values", OndrelPresetLibrary::patchParamsToVar (processor.captureCurrentPatch()) } }));
}

// The editor as a host would open it, the actions run in order, then N timer
// ticks and the painting.
int editorCommand (OndrelAudioProcessor& processor, const juce::StringArray& rest)
{
    return vtool::runPluginEditorCommand<ondrel::OndrelAudioProcessorEditor> (
        processor, rest, "Ondrel", kUsage, [] (ondrel::OndrelAudioProcessorEditor& e) -> juce::Component& { return e.getReverseFace(); },
        [] (ondrel::OndrelAudioProcessorEditor& shown, editorharness::PromptRecorder& prompts) {
            auto* editor = &shown;
            // Both objects are reference counted and have no owner until juce::var wraps them in
            // the printed result, so an early return in between would leak them.
            auto* labels = new juce::DynamicObject();
            auto* bounds = new juce::DynamicObject();
            editorharness::addButtonBounds (*bounds, *editor);
            bounds->setProperty ("bankBox", editorharness::rectangleVar (editor->getBankBox().getBounds()));
            bounds->setProperty ("presetBox", editorharness::rectangleVar (editor->getPresetBox().getBounds()));
            for (int i = 0; i < ondrel::OndrelAudioProcessorEditor::numHeroKnobs; ++i)
            {
                auto& slider = editor->getHeroSlider (i);
                const auto caption = editor->getHeroCaption (i).getText();
                // The caption is the key in both objects. Two knobs with the same caption would
                // share one entry, the later replacing the earlier.
                labels->setProperty (caption, editor->getHeroValueLabel (i).getText());
                // A slider's bounds are relative to its parent, so they are converted to the
                // editor's coordinates.
                bounds->setProperty (caption, editorharness::rectangleVar (editor->getLocalArea (slider.getParentComponent(), slider.getBounds())));
            }
            // Section and display bounds are shifted by the face's position. With the face at (10,
            // 40), a section at (5, 5) is reported at (15, 45).
            const auto face = editor->getFaceArea().getPosition();
            for (int i = 0; i < 5; ++i)
                bounds->setProperty ("card" + juce::String (i + 1), editorharness::rectangleVar (editor->getSectionBounds (i) + face));
            bounds->setProperty ("display", editorharness::rectangleVar (editor->getDisplayBounds() + face));

            // Counted on the reverse face whichever face is showing.
            const auto counts = editorharness::countBoundControls (editor->getReverseFace());
            return vtool::printJson (vtool::object ({
                { "width", editor->getWidth() },
                { "height", editor->getHeight() },
                { "resizable", editor->isResizable() },
                { "face", editor->isFlipActive() ? "flip" : editor->isReverseShown() ? "reverse" : "front" },
                { "settingsText", editor->getSettingsText() },
                { "bank", editor->getBankBox().getText() },
                { "preset", editor->getPresetBox().getText() },
                { "chooser", editorharness::chooserVar (prompts) },
                { "labels", juce::var (labels) },
                { "controls", vtool::object ({ { "knobs", counts.knobs }, { "boxes", counts.boxes } }) },
                { "bounds", juce::var (bounds) },
            }));
        });
}

int run (const juce::StringArray& args)
{
    OndrelAudioProcessor processor;
    const int at = vtool::applyPluginOptions (processor, processor.getValueTreeState(), args, "Ondrel");
    // A negative index means the options were refused; otherwise it is the position of the
    // operation name.
    if (at < 0)
        return 1;

    // StringArray gives an empty string for an index past the end, so options with no operation
    // after them end in the usage message.
    const auto op = args[at];
    const auto rest = vtool::operationArguments (args, at);
    auto fileAt = [&rest] (int i) { return vtool::fileArg (rest[i]); };
    bool ok = false;
    juce::String error;
    if (op == "read" && rest.size() == 1)
        return read (fileAt (0));
    if (op == "editor")
        return editorCommand (processor, rest);
    // Without NAME, rest[1] is out of range and passes an empty string as the name.
    if (op == "save-patch" && (rest.size() == 1 || rest.size() == 2))
        ok = processor.savePatchFile (fileAt (0), rest[1], &error);
    else if (op == "import" && rest.size() == 1)
        ok = processor.importBankFile (fileAt (0), &error);
    else if (op == "load-patch" && rest.size() == 1)
        ok = processor.loadPatchFile (fileAt (0), &error);
    else
        return vtool::fail (juce::String ("usage: ondrel ") + kUsage);

    if (! ok)
        return vtool::fail ("ondrel " + op + " failed. " + error);
    return report (processor);
}

// A static object, so its constructor registers the command before main starts.
vtool::Registrar ondrelCommand ("ondrel", kUsage, run);
} // namespace
