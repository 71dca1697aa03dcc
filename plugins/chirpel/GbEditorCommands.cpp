// The store and file commands: each opens the store dialog or
// a chooser, hands the result to one processor operation and reports success
// in the status line; a cancelled or failed command changes nothing.
#include "plugins/chirpel/GbAudioProcessorEditor.h"

#include "plugins/chirpel/GbAudioProcessor.h"

namespace gameboy
{
std::function<void (const juce::File&)>
    GbAudioProcessorEditor::resultHandler (void (GbAudioProcessorEditor::*handler) (const juce::File&))
{
    juce::Component::SafePointer<GbAudioProcessorEditor> safe (this);
    return [safe, handler] (const juce::File& file)
    {
        if (safe != nullptr)
            (safe.getComponent()->*handler) (file);
    };
}

void GbAudioProcessorEditor::openChooser (const juce::String& title, const juce::File& start,
                                               const juce::String& pattern, bool saving,
                                               std::function<void (const juce::File&)> onResult)
{
    // One chooser at a time: a new command replaces (and so closes) the last.
    fileChooser.reset();
    if (launchChooser)
    {
        launchChooser (title, start, pattern, saving, std::move (onResult));
        return;
    }
    fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    const int flags = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    fileChooser->launchAsync (flags, [onResult] (const juce::FileChooser& chooser) { onResult (chooser.getResult()); });
}

void GbAudioProcessorEditor::openStoreDialog (const juce::String& title, const juce::String& message,
                                                   const juce::StringArray& initialTexts,
                                                   std::function<void (int, const juce::StringArray&)> onResult)
{
    if (launchDialog)
    {
        launchDialog (title, message, initialTexts, std::move (onResult));
        return;
    }
    // The modal callback owns the window and deletes it once it has read the texts.
    auto window = std::make_shared<std::unique_ptr<juce::AlertWindow>> (
        std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon));
    auto& w = **window;
    w.addTextEditor ("bank", initialTexts[0], "Bank Name:");
    w.addTextEditor ("patch", initialTexts[1], "Patch Name:");
    w.addButton ("Store", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    w.enterModalState (true, juce::ModalCallbackFunction::create ([window, onResult] (int result)
                                                                  {
                                                                      const juce::StringArray texts {
                                                                          (*window)->getTextEditorContents ("bank"),
                                                                          (*window)->getTextEditorContents ("patch")
                                                                      };
                                                                      onResult (result, texts);
                                                                      window->reset();
                                                                  }),
                       false);
}

void GbAudioProcessorEditor::handleStorePatch()
{
    juce::Component::SafePointer<GbAudioProcessorEditor> safe (this);
    openStoreDialog ("Store Chirpel Patch", "Save current Chirpel patch into a persistent User Bank:",
                     { "User DMG", processor.getCurrentPresetName() },
                     [safe] (int result, const juce::StringArray& texts)
                     {
                         if (safe != nullptr)
                             safe->storeDialogFinished (result, texts[0], texts[1]);
                     });
}

void GbAudioProcessorEditor::storeDialogFinished (int result, const juce::String& bankName,
                                                       const juce::String& patchName)
{
    if (result != 1 || ! processor.storePatchToUserBank (bankName, patchName))
        return;
    refreshPresetDisplay();
    setStatus ("STORED TO USER DMG BANK");
}

void GbAudioProcessorEditor::handleSavePatch()
{
    const auto folder = GbPresetLibrary::getUserBankFolder().getParentDirectory();
    openChooser ("Save Chirpel Patch",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".gbpatch"),
                 "*.gbpatch", true, resultHandler (&GbAudioProcessorEditor::savePatchChosen));
}

void GbAudioProcessorEditor::savePatchChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".gbpatch") ? chosen : chosen.withFileExtension (".gbpatch");
    if (processor.savePatchFile (file, file.getFileNameWithoutExtension()))
        setStatus ("SAVED PATCH: " + file.getFileName());
}

void GbAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Chirpel Patch", GbPresetLibrary::getUserBankFolder().getParentDirectory(), "*.gbpatch",
                 false, resultHandler (&GbAudioProcessorEditor::loadPatchChosen));
}

void GbAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (! file.existsAsFile() || ! processor.loadPatchFile (file))
        return;
    refreshPresetDisplay();
    setStatus ("LOADED PATCH: " + file.getFileNameWithoutExtension());
}

void GbAudioProcessorEditor::handleExportBank()
{
    const auto folder = GbPresetLibrary::getUserBankFolder();
    openChooser ("Export Chirpel Bank",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentBankName()) + ".gbbank"),
                 "*.gbbank", true, resultHandler (&GbAudioProcessorEditor::exportBankChosen));
}

void GbAudioProcessorEditor::exportBankChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".gbbank") ? chosen : chosen.withFileExtension (".gbbank");
    if (processor.exportBankFile (file))
        setStatus ("EXPORTED BANK: " + file.getFileName());
}

void GbAudioProcessorEditor::handleLoadBank()
{
    openChooser ("Load Chirpel Bank", GbPresetLibrary::getUserBankFolder(), "*.gbbank", false,
                 resultHandler (&GbAudioProcessorEditor::loadBankChosen));
}

void GbAudioProcessorEditor::loadBankChosen (const juce::File& file)
{
    if (! file.existsAsFile() || ! processor.importBankFile (file))
        return;
    refreshPresetDisplay();
    setStatus ("LOADED BANK: " + processor.getCurrentBankName());
}
} // namespace gameboy
