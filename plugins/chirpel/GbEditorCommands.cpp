// The store and file commands: each opens the store dialog or
// a chooser, hands the result to one processor operation and reports success
// in the status line; a cancelled or failed command changes nothing, and a
// failed one says what failed and why in the status line and an alert.
#include "plugins/chirpel/GbAudioProcessorEditor.h"

#include "plugins/chirpel/GbAudioProcessor.h"

namespace gameboy
{
// The dialog's answer comes back through the callback, and storeDialogFinished does the actual
// storing. The bank and patch fields start out as "User DMG" and the current preset's name.
void GbAudioProcessorEditor::handleStorePatch()
{
    // SafePointer turns null when the editor is deleted, so an answer that arrives after the
    // window has closed is dropped instead of reaching a dead object.
    juce::Component::SafePointer<GbAudioProcessorEditor> safe (this);
    openStoreDialog ("Store Chirpel Patch", "Save current Chirpel patch into a persistent User Bank:",
                     { "User DMG", processor.getCurrentPresetName() },
                     [safe] (int result, const juce::StringArray& texts)
                     {
                         // The texts come in the order of the two starting strings above: bank
                         // first, then patch.
                         if (safe != nullptr)
                             safe->storeDialogFinished (result, texts[0], texts[1]);
                     });
}

void GbAudioProcessorEditor::storeDialogFinished (int result, const juce::String& bankName,
                                                       const juce::String& patchName)
{
    // Any result other than 1 counts as a cancel and leaves both bank and status line untouched.
    if (result != 1)
        return;
    // The processor fills error only for this attempt; its scope ends with the if, so no old
    // message can leak into a later one.
    if (juce::String error; ! processor.storePatchToUserBank (bankName, patchName, &error))
    {
        setStatus ("STORE FAILED: " + error);
        openAlert ("Store Failed", "The patch was not stored. " + error);
        return;
    }
    refreshPresetDisplay();
    setStatus ("STORED TO USER DMG BANK");
}

// Shared by the save, load and export paths. A command of "Load" gives "LOAD FAILED: ..." in the
// status line and "Load Failed" as the alert's title.
void GbAudioProcessorEditor::commandFailed (const juce::String& command, const juce::String& error)
{
    setStatus (command.toUpperCase() + " FAILED: " + error);
    openAlert (command + " Failed", error);
}

void GbAudioProcessorEditor::handleSavePatch()
{
    // Patches start one level above the user bank folder, while the bank commands open that folder
    // itself.
    const auto folder = GbPresetLibrary::getUserBankFolder().getParentDirectory();
    openChooser ("Save Chirpel Patch",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".gbpatch"),
                 "*.gbpatch", true, resultHandler (&GbAudioProcessorEditor::savePatchChosen));
}

void GbAudioProcessorEditor::savePatchChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    // The extension test ignores case, so "LEAD.GBPATCH" is kept, while "lead" and "lead.txt" both
    // become "lead.gbpatch".
    const auto file = chosen.hasFileExtension (".gbpatch") ? chosen : chosen.withFileExtension (".gbpatch");
    // The patch is saved under the name typed in the chooser, not under the current preset's name.
    if (juce::String error; ! processor.savePatchFile (file, file.getFileNameWithoutExtension(), &error))
        commandFailed ("Save", error);
    else
        setStatus ("SAVED PATCH: " + file.getFileName());
}

void GbAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Chirpel Patch", GbPresetLibrary::getUserBankFolder().getParentDirectory(), "*.gbpatch",
                 false, resultHandler (&GbAudioProcessorEditor::loadPatchChosen));
}

void GbAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (file == juce::File())
        return;
    // A failure returns before the refresh, so the preset display is redrawn only after a
    // successful load.
    if (juce::String error; ! processor.loadPatchFile (file, &error))
    {
        commandFailed ("Load", error);
        return;
    }
    refreshPresetDisplay();
    setStatus ("LOADED PATCH: " + file.getFileNameWithoutExtension());
}

void GbAudioProcessorEditor::handleExportBank()
{
    const auto folder = GbPresetLibrary::getUserBankFolder();
    // Bank names may hold characters a file name can't, so createLegalFileName strips them before
    // the extension is added.
    openChooser ("Export Chirpel Bank",
                 folder.getChildFile (juce::File::createLegalFileName (processor.getCurrentBankName()) + ".gbbank"),
                 "*.gbbank", true, resultHandler (&GbAudioProcessorEditor::exportBankChosen));
}

void GbAudioProcessorEditor::exportBankChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".gbbank") ? chosen : chosen.withFileExtension (".gbbank");
    if (juce::String error; ! processor.exportBankFile (file, &error))
        commandFailed ("Export", error);
    else
        setStatus ("EXPORTED BANK: " + file.getFileName());
}

void GbAudioProcessorEditor::handleLoadBank()
{
    openChooser ("Load Chirpel Bank", GbPresetLibrary::getUserBankFolder(), "*.gbbank", false,
                 resultHandler (&GbAudioProcessorEditor::loadBankChosen));
}

void GbAudioProcessorEditor::loadBankChosen (const juce::File& file)
{
    if (file == juce::File())
        return;
    if (juce::String error; ! processor.importBankFile (file, &error))
    {
        commandFailed ("Load", error);
        return;
    }
    refreshPresetDisplay();
    // The name is read after the import, so the line shows the processor's current bank rather
    // than the file's name.
    setStatus ("LOADED BANK: " + processor.getCurrentBankName());
}
} // namespace gameboy
