#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace plugincommon
{
// What a plug-in editor's file commands open: one file chooser at a time and
// the store dialog (bank and patch name). Each editor derives from it and
// keeps its own commands, titles, extensions and status texts.
class EditorFileCommands
{
public:
    // Where the commands' choosers and the store dialog open. The defaults open
    // an asynchronous juce::FileChooser and a juce::AlertWindow; a harness puts
    // recorders here and answers through the editor's result handlers.
    using ChooserLauncher = std::function<void (const juce::String& title, const juce::File& start,
                                                const juce::String& pattern, bool saving,
                                                std::function<void (const juce::File&)> onResult)>;
    using DialogLauncher = std::function<void (const juce::String& title, const juce::String& message,
                                               const juce::StringArray& initialTexts,
                                               std::function<void (int result, const juce::StringArray& texts)> onResult)>;
    // Where a failed command says what failed and why; the default opens an
    // asynchronous juce::AlertWindow.
    using AlertLauncher = std::function<void (const juce::String& title, const juce::String& message)>;
    ChooserLauncher launchChooser;
    DialogLauncher launchDialog;
    AlertLauncher launchAlert;

protected:
    EditorFileCommands() = default;
    ~EditorFileCommands() = default;

    // The editor closes an open chooser in its destructor, while its own
    // members are still there.
    void closeChooser() { fileChooser.reset(); }

    void openChooser (const juce::String& title, const juce::File& start, const juce::String& pattern, bool saving,
                      std::function<void (const juce::File&)> onResult);
    // initialTexts: the bank name and the patch name the dialog starts with.
    void openStoreDialog (const juce::String& title, const juce::String& message, const juce::StringArray& initialTexts,
                          std::function<void (int, const juce::StringArray&)> onResult);

    void openAlert (const juce::String& title, const juce::String& message);

    // A chooser's result handed to one of the editor's handlers, unless the
    // editor has gone by then.
    template <typename Editor>
    std::function<void (const juce::File&)> resultHandler (void (Editor::*handler) (const juce::File&))
    {
        juce::Component::SafePointer<Editor> safe (static_cast<Editor*> (this));
        return [safe, handler] (const juce::File& file)
        {
            if (safe != nullptr)
                (safe.getComponent()->*handler) (file);
        };
    }

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
};
} // namespace plugincommon
