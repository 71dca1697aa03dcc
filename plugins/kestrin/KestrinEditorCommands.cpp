// The reverse face's store and file commands: each opens the store dialog or
// a chooser, hands the result to one processor operation and reports success
// in the status line; a cancelled or failed command changes nothing.
#include "plugins/kestrin/KestrinAudioProcessorEditor.h"

#include "plugins/kestrin/KestrinAudioProcessor.h"

namespace kestrin
{
std::function<void (const juce::File&)>
    KestrinAudioProcessorEditor::resultHandler (void (KestrinAudioProcessorEditor::*handler) (const juce::File&))
{
    juce::Component::SafePointer<KestrinAudioProcessorEditor> safe (this);
    return [safe, handler] (const juce::File& file)
    {
        if (safe != nullptr)
            (safe.getComponent()->*handler) (file);
    };
}

void KestrinAudioProcessorEditor::openChooser (const juce::String& title, const juce::File& start,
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

void KestrinAudioProcessorEditor::openStoreDialog (const juce::String& title, const juce::String& message,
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

void KestrinAudioProcessorEditor::handleStorePatch()
{
    juce::Component::SafePointer<KestrinAudioProcessorEditor> safe (this);
    openStoreDialog ("Store Kestrin Patch", "Save current industrial patch into a persistent User Bank:",
                     { "User Kestrin", processor.getCurrentPresetName() },
                     [safe] (int result, const juce::StringArray& texts)
                     {
                         if (safe != nullptr)
                             safe->storeDialogFinished (result, texts[0], texts[1]);
                     });
}

void KestrinAudioProcessorEditor::storeDialogFinished (int result, const juce::String& bankName,
                                                       const juce::String& patchName)
{
    if (result != 1 || ! processor.storePatchToUserBank (bankName, patchName))
        return;
    refreshPresetDisplay();
    setStatus ("STORED TO USER KESTRIN BANK");
}

void KestrinAudioProcessorEditor::handleSavePatch()
{
    const auto folder = KestrinPresetLibrary::getUserBankFolder().getParentDirectory();
    openChooser ("Save Kestrin Patch",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".kstpatch"),
                 "*.kstpatch", true, resultHandler (&KestrinAudioProcessorEditor::savePatchChosen));
}

void KestrinAudioProcessorEditor::savePatchChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".kstpatch") ? chosen : chosen.withFileExtension (".kstpatch");
    if (processor.savePatchFile (file, file.getFileNameWithoutExtension()))
        setStatus ("SAVED PATCH: " + file.getFileName().toUpperCase());
}

void KestrinAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Kestrin Patch", KestrinPresetLibrary::getUserBankFolder().getParentDirectory(), "*.kstpatch",
                 false, resultHandler (&KestrinAudioProcessorEditor::loadPatchChosen));
}

void KestrinAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (! file.existsAsFile() || ! processor.loadPatchFile (file))
        return;
    refreshPresetDisplay();
    setStatus ("LOADED: " + file.getFileNameWithoutExtension().toUpperCase());
}

void KestrinAudioProcessorEditor::handleExportBank()
{
    const auto folder = KestrinPresetLibrary::getUserBankFolder();
    openChooser ("Export Kestrin Bank",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentBankName()) + ".kstbank"),
                 "*.kstbank", true, resultHandler (&KestrinAudioProcessorEditor::exportBankChosen));
}

void KestrinAudioProcessorEditor::exportBankChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".kstbank") ? chosen : chosen.withFileExtension (".kstbank");
    if (processor.exportBankFile (file))
        setStatus ("EXPORTED BANK: " + file.getFileName().toUpperCase());
}

void KestrinAudioProcessorEditor::handleLoadBank()
{
    openChooser ("Load Kestrin Bank", KestrinPresetLibrary::getUserBankFolder(), "*.kstbank", false,
                 resultHandler (&KestrinAudioProcessorEditor::loadBankChosen));
}

void KestrinAudioProcessorEditor::loadBankChosen (const juce::File& file)
{
    if (! file.existsAsFile() || ! processor.importBankFile (file))
        return;
    refreshPresetDisplay();
    setStatus ("LOADED BANK: " + processor.getCurrentBankName().toUpperCase());
}
} // namespace kestrin
