// The alert after an export and its "Show in Folder", with the desktop's
// opener stood in for by scripts on PATH.
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/export/MixdownDialogs.h"

#include <cstdlib>
#include <optional>

using namespace velmora;
using velmora::ui::installXErrorHandlers;

namespace
{
juce::TextButton* buttonCalled (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

class ShowInFolder : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        installXErrorHandlers();
        if (const auto* path = std::getenv ("PATH"))
            savedPath = path;
        ASSERT_TRUE (bin().createDirectory());
        setenv ("PATH", bin().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (savedPath)
            setenv ("PATH", savedPath->c_str(), 1);
    }

    juce::File bin() const { return scratch().getChildFile ("bin"); }

    // What showInFolder reported, once it did.
    std::optional<juce::String> reported (const juce::File& file)
    {
        std::optional<juce::String> failure;
        showInFolder (file, [&failure] (const juce::String& why) { failure = why; });
        test::pumpUntil ([&failure] { return failure.has_value(); });
        return failure;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::optional<std::string> savedPath;
};
} // namespace

TEST (ExportedAlert, EnterAndEscapePressOkAndTheFileManagerIsAskedForByName)
{
    juce::ScopedJuceInitialiser_GUI gui;
    installXErrorHandlers();
    const auto alert = createExportedAlert (exportedMessage (65.0, 0.5f, juce::File ("/songs/Neon Pulse.wav")));
    auto* ok = buttonCalled (*alert, "OK");
    auto* show = buttonCalled (*alert, "Show in Folder");
    ASSERT_NE (ok, nullptr);
    ASSERT_NE (show, nullptr);
    EXPECT_TRUE (ok->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (ok->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (show->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
}

// On screen, as the export shows it, with the keys sent through the X server:
// the button holding the focus clicks itself as Return goes down, where a
// shortcut clicks only as its key comes up.
TEST (ExportedAlertWindow, OnScreenEnterAndEscapePressOk)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs a display and xdotool";
    juce::ScopedJuceInitialiser_GUI gui;
    installXErrorHandlers();
    const auto xdotool = [] (const juce::StringArray& args) {
        juce::ChildProcess tool;
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        if (! tool.start (command, juce::ChildProcess::wantStdOut))
            return juce::String();
        const auto out = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        return out.trim();
    };
    for (const auto* key : { "Return", "Escape" })
    {
        const juce::String at (key);
        std::optional<int> result;
        auto* alert = createExportedAlert (exportedMessage (11.0, 0.5f, juce::File ("/songs/Neon Pulse.wav"))).release();
        alert->enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), true);
        juce::String window;
        ASSERT_TRUE (test::pumpUntil ([&] {
            window = xdotool ({ "search", "--onlyvisible", "--name", "^Export Mixdown$" }).upToFirstOccurrenceOf ("\n", false, false);
            return window.isNotEmpty() && alert->hasKeyboardFocus (true);
        })) << at << ": the alert is on screen with the focus";
        // Held down as a finger holds it, for a tenth of a second.
        xdotool ({ "windowfocus", window });
        xdotool ({ "keydown", key });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        xdotool ({ "keyup", key });
        ASSERT_TRUE (test::pumpUntil ([&result] { return result.has_value(); })) << at << ": the alert closes";
        EXPECT_EQ (*result, 0) << at << " presses OK, not Show in Folder";
    }
}

TEST_F (ShowInFolder, AnOpenerThatFailsOrIsMissingIsReported)
{
    const auto song = scratch().getChildFile ("mix.wav");
    ASSERT_TRUE (song.replaceWithText ("x"));

    auto failure = reported (song);
    ASSERT_TRUE (failure.has_value());
    EXPECT_TRUE (failure->contains ("not installed")) << *failure;

    // The opener is there but finds no file manager, as xdg-open says with code 3.
    const auto opener = bin().getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nexit 3\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    failure = reported (song);
    ASSERT_TRUE (failure.has_value());
    EXPECT_TRUE (failure->contains ("code 3")) << *failure;

    // One that opens the folder: asked with the folder, nothing to report.
    const auto asked = scratch().getChildFile ("asked.txt");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.getFullPathName() + "'\nexit 0\n", false,
                                         false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    failure = reported (song);
    ASSERT_TRUE (failure.has_value());
    EXPECT_TRUE (failure->isEmpty()) << *failure;
    EXPECT_EQ (asked.loadFileAsString(), scratch().getFullPathName());
}
