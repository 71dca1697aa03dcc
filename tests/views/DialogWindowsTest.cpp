/*
 * Opens the export and freeze dialogs through the functions that show them, runs the message loop
 * until a window of the expected class and title appears, then presses its buttons and waits for
 * it to go. The message loop runs on the test's own thread, so nothing on screen advances unless
 * the test pumps it. The fixture gives every test its own GUI session and an offline engine with a
 * short song loaded.
 */
#include "ui/XErrorHandlers.h"
#include "views/export/MixdownDialogs.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "../engine/ExportTestSongs.h"

#include <gtest/gtest.h>

using namespace velmora;

// The export dialogs in real windows, as the user meets them. The build runs
// these under a bare X server, and again under a small window manager
// (tests/CMakeLists.txt), since each answers JUCE's window calls differently.
class DialogWindows : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp here, with both pointers still null; TearDown runs all the same,
        // and resetting a null pointer does nothing.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display";
        // Comes before JUCE starts, so the handlers are in place when the first windows are made.
        ui::installXErrorHandlers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // These settings outlive a single test, so they are put back to their defaults here.
        lastMixdownSettings() = MixdownSettings {};
        engine = std::make_unique<AudioEngine> (AudioEngine::Role::offline);
        engine->loadProject (velmora::test::exportSong (1, 120.0, 8.0));
    }

    void TearDown() override
    {
        // The engine goes first, while JUCE's message manager still exists.
        engine.reset();
        gui.reset();
    }

    // The top-level window of the given class and title once it is showing.
    template <typename Window>
    static Window* waitForWindow (const juce::String& title, int timeoutMs = 20000)
    {
        Window* found = nullptr;
        pumpUntil ([&] {
            found = findWindow<Window> (title);
            return found != nullptr && found->isShowing();
        }, timeoutMs);
        return found;
    }

    // Walks the desktop anew on every call, so no pointer to a closed window is kept. The class
    // matters as well as the title: the options dialog and the result alert are both called
    // "Export Mixdown".
    template <typename Window>
    static Window* findWindow (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)))
                if (window->getName() == title)
                    return window;
        return nullptr;
    }

    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // Short slices of 10 ms let timers, repaints and delayed deletions run between two
            // looks at the condition.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<AudioEngine> engine;
};

TEST_F (DialogWindows, MixdownDialogOpensAndCancelCloses)
{
    showMixdownDialog (*engine, nullptr);
    auto* dialog = waitForWindow<juce::DialogWindow> ("Export Mixdown");
    ASSERT_NE (dialog, nullptr);
    auto* options = dynamic_cast<ui::MixdownOptions*> (dialog->getContentComponent());
    ASSERT_NE (options, nullptr);
    EXPECT_TRUE (options->exportButton.isShowing());

    // The synchronous notification updates the label before the next line reads it.
    options->formatBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (options->optionLabel.getText(), "Bit rate");

    options->cancelButton.triggerClick();
    // triggerClick only posts the click, so the window closes during the pumping and not in the
    // call.
    EXPECT_TRUE (pumpUntil ([] { return findWindow<juce::DialogWindow> ("Export Mixdown") == nullptr; }));
}

TEST_F (DialogWindows, ExportShowsProgressThenTheResult)
{
    const auto target = scratch().getChildFile ("out/mix.wav");
    target.getParentDirectory().createDirectory();
    startMixdownTask (*engine, lastMixdownSettings(), target);

    // Waits up to a minute, because the alert appears once the whole song has been rendered.
    auto* done = waitForWindow<juce::AlertWindow> ("Export Mixdown", 60000);
    ASSERT_NE (done, nullptr);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (done->getNumButtons(), 2);
    done->triggerButtonClick ("OK");
    EXPECT_TRUE (pumpUntil ([] { return findWindow<juce::AlertWindow> ("Export Mixdown") == nullptr; }));
}

TEST_F (DialogWindows, FreezeShowsProgressAndAnAlertWhenItCannot)
{
    engine->mutateProject ([&] (Project& p) { p.filePath = scratch().getChildFile ("song.velmora").getFullPathName(); });
    int calls = 0;
    bool frozen = false;
    // Captures locals by reference, so the test waits for the calls it expects before it returns.
    const auto done = [&] (bool ok) { ++calls; frozen = ok; };

    showFreezePatternDialog (*engine, velmora::test::firstPatternId (engine->copyProject()), -1, done);
    ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 60000));
    EXPECT_TRUE (frozen);

    showFreezePatternDialog (*engine, 9999, -1, done);
    auto* alert = waitForWindow<juce::AlertWindow> ("Freeze Pattern");
    ASSERT_NE (alert, nullptr);
    // By the time the alert shows, the callback has already reported the failure; frozen was true
    // before, so false comes from this second call.
    EXPECT_EQ (calls, 2);
    EXPECT_FALSE (frozen);
    alert->triggerButtonClick ("OK");
    EXPECT_TRUE (pumpUntil ([] { return findWindow<juce::AlertWindow> ("Freeze Pattern") == nullptr; }));
}
