/*
 * Puts up the file choosers, store dialog and alerts an editor asks for, each through its launcher
 * where one is set and through JUCE's own windows otherwise. JUCE's windows open without blocking,
 * so an answer arrives later through onResult. The open chooser lives in fileChooser, and
 * resetting that member closes it.
 */
#include "plugins/common/EditorFileCommands.h"

namespace plugincommon
{
void EditorFileCommands::openChooser (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                      bool saving, std::function<void (const juce::File&)> onResult)
{
    // One chooser at a time: a new command replaces (and so closes) the last.
    fileChooser.reset();
    // The previous chooser is already gone here, so fileChooser stays null while a launcher
    // handles the command.
    if (launchChooser)
    {
        launchChooser (title, start, pattern, saving, std::move (onResult));
        return;
    }
    fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, true);
    const int flags = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    // The chooser has to outlive this call, which is why a member holds it. Cancelling still calls
    // onResult, with an empty juce::File.
    fileChooser->launchAsync (flags, [onResult] (const juce::FileChooser& chooser) { onResult (chooser.getResult()); });
}

void EditorFileCommands::openStoreDialog (const juce::String& title, const juce::String& message,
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
    // The window sits in a shared_ptr because std::function needs copyable captures and a
    // unique_ptr is not copyable; all copies of the callback share one window.
    auto& w = **window;
    w.addTextEditor ("bank", initialTexts[0], "Bank Name:");
    w.addTextEditor ("patch", initialTexts[1], "Patch Name:");
    w.addButton ("Store", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Store or Return gives 1, Cancel or Escape 0, and onResult runs for both, so it must check
    // the number before using the texts. The final false keeps JUCE from deleting a window the
    // callback already deletes.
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

void EditorFileCommands::openAlert (const juce::String& title, const juce::String& message)
{
    if (launchAlert)
    {
        launchAlert (title, message);
        return;
    }
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}
} // namespace plugincommon
