// The reverse face's patch commands: each opens a chooser and hands the
// result to one processor operation. A cancelled or failed command changes
// nothing, a failed one says what failed and why in an alert, and a success
// shows through the processor's preset-change counter at the next tick.
#include "plugins/ondrel/OndrelAudioProcessorEditor.h"

#include "plugins/ondrel/OndrelAudioProcessor.h"

namespace ondrel
{
void OndrelAudioProcessorEditor::handleSavePatch()
{
    openChooser ("Save Ondrel Patch", OndrelPresetLibrary::getUserBankFolder(), "*.ondrelpatch", true,
                 resultHandler (&OndrelAudioProcessorEditor::savePatchChosen));
}

void OndrelAudioProcessorEditor::savePatchChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto file = chosen.hasFileExtension (".ondrelpatch") ? chosen : chosen.withFileExtension (".ondrelpatch");
    if (juce::String error; ! processor.savePatchFile (file, file.getFileNameWithoutExtension(), &error))
        openAlert ("Save Failed", error);
}

void OndrelAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Ondrel Patch or Bank", OndrelPresetLibrary::getUserBankFolder(), "*.ondrelpatch;*.ondrelbank",
                 false, resultHandler (&OndrelAudioProcessorEditor::loadPatchChosen));
}

void OndrelAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (file == juce::File())
        return;
    juce::String error;
    const bool loaded = file.hasFileExtension (".ondrelbank") ? processor.importBankFile (file, &error)
                                                               : processor.loadPatchFile (file, &error);
    if (! loaded)
        openAlert ("Load Failed", error);
}
} // namespace ondrel
