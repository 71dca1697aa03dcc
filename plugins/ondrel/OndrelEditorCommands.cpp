// The reverse face's patch commands: each opens a chooser and hands the
// result to one processor operation. They show no message: a cancelled or
// failed command changes nothing, and a success shows through the processor's
// preset-change counter at the next tick.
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
    processor.savePatchFile (file, file.getFileNameWithoutExtension());
}

void OndrelAudioProcessorEditor::handleLoadPatch()
{
    openChooser ("Load Ondrel Patch or Bank", OndrelPresetLibrary::getUserBankFolder(), "*.ondrelpatch;*.ondrelbank",
                 false, resultHandler (&OndrelAudioProcessorEditor::loadPatchChosen));
}

void OndrelAudioProcessorEditor::loadPatchChosen (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    if (file.hasFileExtension (".ondrelbank"))
        processor.importBankFile (file);
    else
        processor.loadPatchFile (file);
}
} // namespace ondrel
