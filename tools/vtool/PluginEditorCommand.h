#pragma once

#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/PluginOptions.h"
#include "tools/vtool/Vtool.h"

#include <memory>

namespace vtool
{
// `vtool <plug-in> editor OUT.png ...`: the plug-in's editor as a host would
// open it, the actions run in order, then the timer ticks and the painting;
// `report` then prints what that editor shows (its own fields, with the
// recorded chooser and dialog). `controlsRoot` is where its parameter-bound
// controls live. A command that raised an alert (a store that failed) fails
// the run with the alert's text, after the report.
template <typename Editor, typename Processor, typename Report>
int runPluginEditorCommand (Processor& processor, const juce::StringArray& rest, const juce::String& pluginName,
                            const juce::String& usage, juce::Component& (*controlsRoot) (Editor&), Report&& report)
{
    editorharness::EditorCommandLine line;
    if (juce::String error; ! editorharness::parseEditorCommandLine (rest, line, error))
        return fail (error + "\nusage: " + pluginName.toLowerCase() + " " + usage);
    if (applyPluginOptions (processor, processor.getValueTreeState(), line.pluginOptions, pluginName) < 0)
        return 1;

    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<Editor*> (created.get());
    if (editor == nullptr)
        return fail ("the " + pluginName + " processor made no " + pluginName + " editor");

    editorharness::PromptRecorder prompts;
    editor->launchChooser = prompts.chooserLauncher();
    editor->launchDialog = prompts.dialogLauncher();
    editor->launchAlert = prompts.alertLauncher();
    editorharness::EditorDriver driver (*editor, controlsRoot (*editor), prompts);
    if (juce::String error; ! editorharness::runEditorCommandLine (*editor, *editor, driver, line, fileArg (line.outPath), error))
        return fail (error);
    const int code = report (*editor, prompts);
    if (const auto& alert = prompts.lastAlert())
        return fail (alert->title + ": " + alert->message);
    return code;
}
} // namespace vtool
