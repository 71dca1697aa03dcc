#pragma once

// One of our plug-ins' editors, headless, for its tests: made by its own
// processor, its timer stopped so a test ticks it one tick at a time, its
// choosers and dialogs answered by a recorder, and driven through the
// editor harness the way a user's clicks and turns would.
#include "tools/editorharness/PluginEditorHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test
{
template <typename Base, typename Processor, typename Editor>
class PluginEditorFixture : public Base
{
protected:
    using ControlsRoot = juce::Component& (*) (Editor&);

    // `controlsRoot` is where the parameter-bound controls live: the editor
    // itself, or a face of it.
    explicit PluginEditorFixture (ControlsRoot controlsRoot = [] (Editor& e) -> juce::Component& { return e; })
    {
        processor.prepareToPlay (48000.0, 512);
        created.reset (processor.createEditor());
        editor = dynamic_cast<Editor*> (created.get());
        if (editor == nullptr)
            return;
        editor->stopTimer();
        editor->launchChooser = prompts.chooserLauncher();
        editor->launchDialog = prompts.dialogLauncher();
        driver = std::make_unique<editorharness::EditorDriver> (*editor, controlsRoot (*editor), prompts);
    }

    void SetUp() override
    {
        Base::SetUp();
        ASSERT_NE (editor, nullptr);
    }

    void act (const juce::String& text)
    {
        editorharness::Action action;
        juce::String error;
        ASSERT_TRUE (editorharness::parseAction (text, action, error)) << error;
        ASSERT_TRUE (driver->perform (action, error)) << text << ": " << error;
    }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created;
    Editor* editor = nullptr;
    editorharness::PromptRecorder prompts;
    std::unique_ptr<editorharness::EditorDriver> driver;
};
} // namespace velmora::test
