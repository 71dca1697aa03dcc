// The reverse face's store and file commands: each opens the store dialog or
// a chooser, hands the result to one processor operation and reports success
// in the status line; a cancelled or failed command changes nothing, and a
// failed one says what failed and why in the status line and an alert.
#include "plugins/kestrin/KestrinAudioProcessorEditor.h"

#include "plugins/kestrin/KestrinAudioProcessor.h"

namespace kestrin
{
void KestrinAudioProcessorEditor::handleStorePatch()
{
    // The dialog answers later, when the editor may already be closed; the safe pointer is then
    // null and the answer is dropped.
    juce::Component::SafePointer<KestrinAudioProcessorEditor> safe (this);
    openStoreDialog ("Store Kestrin Patch", "Save current industrial patch into a persistent User Bank:",
                     { "User Kestrin", processor.getCurrentPresetName() },
                     [safe] (int result, const juce::StringArray& texts)
                     {
                         if (safe != nullptr)
                             safe->storeDialogFinished (result, texts[0], texts[1]);
                     });
}

// The texts arrive in the order the dialog was given its defaults, bank first and patch second.
void KestrinAudioProcessorEditor::storeDialogFinished (int result, const juce::String& bankName,
                                                       const juce::String& patchName)
{
    // Any result other than 1 counts as a cancel and leaves both bank and status line untouched.
    if (result != 1)
        return;
    if (juce::String error; ! processor.storePatchToUserBank (bankName, patchName, &error))
    {
        setStatus ("STORE FAILED: " + error);
        openAlert ("Store Failed", "The patch was not stored. " + error);
        return;
    }
    // Refreshed only after a successful store, so the display does not show a change that did not
    // happen.
    refreshPresetDisplay();
    setStatus ("STORED TO USER KESTRIN BANK");
}

// Shared by the file commands; storing words its own messages instead. Only the command is put in
// capitals, so the error text stays as reported.
void KestrinAudioProcessorEditor::commandFailed (const juce::String& command, const juce::String& error)
{
    setStatus (command.toUpperCase() + " FAILED: " + error);
    openAlert (command + " Failed", error);
}

// Suggests the current preset's name, cleaned of characters a file name cannot hold, in the folder
// above the user banks.
void KestrinAudioProcessorEditor::handleSavePatch()
{
    const auto folder = KestrinPresetLibrary::getUserBankFolder().getParentDirectory();
    openChooser ("Save Kestrin Patch",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".kstpatch"),
                 "*.kstpatch", true, resultHandler (&KestrinAudioProcessorEditor::savePatchChosen));
}

void KestrinAudioProcessorEditor::savePatchChosen (const juce::File& chosen)
{
    // An empty file is the chooser's way of saying it was cancelled.
    if (chosen == juce::File())
        return;
    // Adds the extension if it is missing and replaces a different one, so lead.txt becomes
    // lead.kstpatch.
    const auto file = chosen.hasFileExtension (".kstpatch") ? chosen : chosen.withFileExtension (".kstpatch");
    // The name passed along comes from the final file, so renaming in the chooser also changes the
    // name handed to the processor.
    if (juce::String error; ! processor.savePatchFile (file, file.getFileNameWithoutExtension(), &error))
        commandFailed ("Save", error);
    else
        setStatus ("SAVED PATCH: " + file.getFileName().toUpperCase());
}

void KestrinAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Kestrin Patch", KestrinPresetLibrary::getUserBankFolder().getParentDirectory(), "*.kstpatch",
                 false, resultHandler (&KestrinAudioProcessorEditor::loadPatchChosen));
}

// On failure it returns before the display is refreshed, leaving the shown preset as it was.
void KestrinAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (file == juce::File())
        return;
    if (juce::String error; ! processor.loadPatchFile (file, &error))
    {
        commandFailed ("Load", error);
        return;
    }
    refreshPresetDisplay();
    setStatus ("LOADED: " + file.getFileNameWithoutExtension().toUpperCase());
}

// Works like saving a patch, but suggests the current bank's name and starts in the user bank
// folder itself.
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
    // The status shows the name with its corrected extension, which can differ from what was
    // typed. Exporting needs no display refresh.
    if (juce::String error; ! processor.exportBankFile (file, &error))
        commandFailed ("Export", error);
    else
        setStatus ("EXPORTED BANK: " + file.getFileName().toUpperCase());
}

void KestrinAudioProcessorEditor::handleLoadBank()
{
    openChooser ("Load Kestrin Bank", KestrinPresetLibrary::getUserBankFolder(), "*.kstbank", false,
                 resultHandler (&KestrinAudioProcessorEditor::loadBankChosen));
}

// Follows the same path as loading a patch, including the word Load in its failure messages.
void KestrinAudioProcessorEditor::loadBankChosen (const juce::File& file)
{
    if (file == juce::File())
        return;
    if (juce::String error; ! processor.importBankFile (file, &error))
    {
        commandFailed ("Load", error);
        return;
    }
    refreshPresetDisplay();
    // The name is asked of the processor after the import, so it is the bank now current rather
    // than the file's name.
    setStatus ("LOADED BANK: " + processor.getCurrentBankName().toUpperCase());
}
} // namespace kestrin
