#pragma once

// One of our plug-ins' editors, headless, for its tests: made by its own
// processor, its timer stopped so a test ticks it one tick at a time, its
// choosers and dialogs answered by a recorder, and driven through the
// editor harness the way a user's clicks and turns would.
#include "tests/support/PaintedText.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestSupport.h"
#include "tools/editorharness/PluginEditorHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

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
        editor->launchAlert = prompts.alertLauncher();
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

    // Every text the editor paints reads against what is under it, on each
    // of its faces: an editor with a reverse face is flipped there by
    // SETTINGS and measured once the flip has run its course.
    void expectEveryPaintedTextReads()
    {
        expectPaintedTextsRead ("front");
        if constexpr (requires { editor->isFlipActive(); })
        {
            act ("click:SETTINGS");
            tick (18);
            ASSERT_FALSE (editor->isFlipActive());
            expectPaintedTextsRead ("reverse");
        }
    }

    // Stores "Live:Take" onto a disk with no room left for the bank, through
    // the editor's dialog and through `vtool PLUGIN editor`: nothing is
    // stored, the status line and an alert name the file that failed and the
    // writer's reason, and the command fails with them. Where no small disk
    // can be mounted, vtool's picture could not be written under the
    // file-size limit either, so a read-only folder stands in for it (which
    // only binds a user other than root).
    void expectAFailedStoreSaysWhy (const juce::String& plugin, const juce::String& extension)
    {
        const auto bankFolder = Base::bankFolder();
        const auto target = bankFolder.getChildFile ("Live" + extension);
        const auto png = Base::scratch().getChildFile ("store.png").getFullPathName();
        auto expectCommandFails = [&] (const juce::String& reason)
        {
            juce::String out, err;
            EXPECT_NE (runVtool ({ plugin, "editor", png, "--do", "store:Live:Take" }, &out, &err), 0);
            EXPECT_TRUE (err.contains ("Store Failed: The patch was not stored. " + reason)) << err;
        };
        onSmallDisks (
            Base::scratch().getChildFile ("store"), 512,
            [&] (const juce::File& folder)
            {
                ASSERT_TRUE (bankFolder.deleteRecursively());
                ASSERT_TRUE (folder.createSymbolicLink (bankFolder, true));
            },
            [&] (const SmallDisk& disk)
            {
                const auto why = writeError (target, disk.reason);
                const int banks = processor.getNumBanks();
                act ("click:STORE");
                act ("store:Live:Take");
                EXPECT_EQ (processor.getNumBanks(), banks) << disk.name;
                EXPECT_EQ (editor->getStatusText(), "STORE FAILED: " + why) << disk.name;
                ASSERT_TRUE (prompts.lastAlert().has_value()) << disk.name;
                EXPECT_EQ (prompts.lastAlert()->title, "Store Failed");
                EXPECT_EQ (prompts.lastAlert()->message, "The patch was not stored. " + why);
                EXPECT_FALSE (target.exists());
                if (disk.name == "a small tmpfs")
                    expectCommandFails (why);
            });
        bankFolder.deleteFile();
        if (::geteuid() != 0)
        {
            ASSERT_TRUE (bankFolder.createDirectory().wasOk());
            ASSERT_TRUE (bankFolder.setReadOnly (true));
            expectCommandFails ("Could not write \"" + target.getFullPathName() + "\": ");
            bankFolder.setReadOnly (false);
        }
    }

    // Each file command that fails, through `vtool PLUGIN` and through the
    // editor's chooser, names the file and the reason the system gave: a
    // folder that is a file, a missing file, text that is not JSON, JSON
    // that is no bank. The editor's file buttons must be showing; where it
    // has a status line, that says so too.
    void expectFailedFileCommandsSayWhy (const juce::String& plugin, const juce::String& patchExtension,
                                         const juce::String& bankExtension, bool exportsBanks)
    {
        const auto folder = Base::scratch().getChildFile ("failing");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto blocker = folder.getChildFile ("blocker");
        const auto notJson = folder.getChildFile ("text" + patchExtension);
        const auto noBank = folder.getChildFile ("object" + bankExtension);
        ASSERT_TRUE (blocker.replaceWithText ("not a folder") && notJson.replaceWithText ("not json")
                     && noBank.replaceWithText ("{}"));
        const auto savedPatch = blocker.getChildFile ("x" + patchExtension);
        const auto missing = folder.getChildFile ("missing" + patchExtension);
        auto readError = [] (const juce::File& file, const juce::String& reason)
        { return "Could not read \"" + file.getFullPathName() + "\": " + reason + "."; };

        struct Case
        {
            juce::String op;
            juce::File file;
            juce::String error;
        };
        std::vector<Case> cases {
            { "save-patch", savedPatch, writeError (savedPatch, "not a directory") },
            { "load-patch", missing, readError (missing, "no such file") },
            { "load-patch", notJson, readError (notJson, "it is not JSON") },
            { "import", noBank, readError (noBank, "it is not a bank") },
        };
        if (exportsBanks)
        {
            const auto exported = blocker.getChildFile ("x" + bankExtension);
            cases.push_back ({ "export-bank", exported, writeError (exported, "not a directory") });
        }
        for (const auto& c : cases)
        {
            juce::String out, err;
            EXPECT_NE (runVtool ({ plugin, c.op, c.file.getFullPathName() }, &out, &err), 0) << c.op;
            EXPECT_TRUE (err.contains (plugin + " " + c.op + " failed. " + c.error)) << err;
        }
        juce::String out, err;
        EXPECT_NE (runVtool ({ plugin, "read", missing.getFullPathName() }, &out, &err), 0);
        EXPECT_TRUE (err.contains ("bank or patch. " + cases[1].error)) << err;

        const std::pair<const char*, Case> chosen[] {
            { "choose:SAVE PATCH=", cases[0] },
            { "choose:LOAD PATCH=", cases[1] },
        };
        for (const auto& [action, c] : chosen)
        {
            const auto command = c.op == "save-patch" ? juce::String ("Save") : juce::String ("Load");
            act (action + c.file.getFullPathName());
            ASSERT_TRUE (prompts.lastAlert().has_value()) << action;
            EXPECT_EQ (prompts.lastAlert()->title, command + " Failed");
            EXPECT_EQ (prompts.lastAlert()->message, c.error);
            if constexpr (requires { editor->getStatusText(); })
            {
                EXPECT_EQ (editor->getStatusText(), command.toUpperCase() + " FAILED: " + c.error);
            }
        }
        EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    }

private:
    void expectPaintedTextsRead (const char* face)
    {
        int measured = 0;
        const auto faults = unreadablePaintedTexts (*editor, measured);
        EXPECT_TRUE (faults.isEmpty()) << face << ":\n" << faults.joinIntoString ("\n");
        EXPECT_GT (measured, 10) << face << ": the editor paints its texts where they can be found";
    }

protected:
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created;
    Editor* editor = nullptr;
    editorharness::PromptRecorder prompts;
    std::unique_ptr<editorharness::EditorDriver> driver;
};

// Why a built bundle's editor cannot be shown in our host's window here
// (an X tool missing, or a sanitizer build), or empty when it can.
inline juce::String whyNoHostWindow (bool underWindowManager)
{
    for (const auto* tool : { "xvfb-run", "xdotool", "import", underWindowManager ? "twm" : "xvfb-run" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return juce::String (tool) + " is missing (scripts/install-deps.sh installs it)";
#if defined(__SANITIZE_ADDRESS__)
    return "a sanitizer build's bundle cannot load into vtool's host";
#else
    return {};
#endif
}

struct HostWindowRun
{
    int exitCode = -1;
    juce::String log;
};

// Shows `bundle`'s editor through `vtool vst3 window` on an X server of its
// own (under twm when asked) and runs the shell `steps` against it: they see
// `wait_for TITLE` (prints the window id, or fails), `$host` and `$3`, the
// folder `out`, which also receives the host's window.json. Each wait polls
// for a minute before it gives up:
//   `shot_once_painted ID FILE` takes the window's picture into FILE once it
//   shows more than one colour (JUCE has painted it),
//   `shot_once_pixel ID FILE X Y RRGGBB` once that pixel has that colour,
//   `wait_until COMMAND...` until the command succeeds.
// An exit of 3 or more from the steps fails the run; the host is closed
// after them.
inline HostWindowRun runInHostWindow (const juce::String& bundlePath, const juce::File& out, const juce::String& steps,
                                      bool underWindowManager)
{
    HostWindowRun run;
    const auto script = out.getChildFile ("drive.sh");
    if (! out.createDirectory()
        || ! script.replaceWithText ("set -u\n"
                                     "\"$1\" vst3 window \"$2\" --seconds 300 > \"$3/window.json\" &\n"
                                     "host=$!\n"
                                     "wait_until () { for i in $(seq 1 600); do \"$@\" && return 0; sleep 0.1; done; return 1; }\n"
                                     "found () { w=$(xdotool search --name \"$1\" 2>/dev/null | head -1); [ -n \"$w\" ] && echo \"$w\"; }\n"
                                     "wait_for () { wait_until found \"$1\"; }\n"
                                     "painted () { import -window \"$1\" \"$2\" 2>/dev/null "
                                     "&& [ \"$(convert \"$2\" -format %k info: 2>/dev/null)\" -gt 1 ] 2>/dev/null; }\n"
                                     "pixel_is () { import -window \"$1\" \"$2\" 2>/dev/null "
                                     "&& [ \"$(convert \"$2\" -format \"%[hex:p{$3,$4}]\" info: 2>/dev/null | cut -c1-6)\" = \"$5\" ]; }\n"
                                     "shot_once_painted () { wait_until painted \"$1\" \"$2\"; }\n"
                                     "shot_once_pixel () { wait_until pixel_is \"$1\" \"$2\" \"$3\" \"$4\" \"$5\"; }\n"
                                         + steps
                                         + "\nkill $host\nwait $host\nexit 0\n",
                                     false, false, "\n"))
    {
        run.log = "could not write " + script.getFullPathName();
        return run;
    }
    juce::StringArray command { "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24" };
    if (underWindowManager)
        command.addArray ({ testDataDir().getSiblingFile ("support").getChildFile ("with-twm.sh").getFullPathName(), "/usr/bin/twm" });
    command.addArray ({ "/bin/sh", script.getFullPathName(), VELMORA_VTOOL_PATH, bundlePath, out.getFullPathName() });
    juce::ChildProcess process;
    if (! process.start (command))
    {
        run.log = "could not start xvfb-run";
        return run;
    }
    run.log = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (300000))
        run.exitCode = (int) process.getExitCode();
    return run;
}
// `vtool <plug-in> editor` refuses each command line with its reason: a
// non-zero exit, the reason in the error text (ending in a newline) and no
// picture at `png`.
inline void expectEditorCommandsRefused (std::initializer_list<std::pair<juce::StringArray, const char*>> cases,
                                         const juce::String& png)
{
    for (const auto& [args, reason] : cases)
    {
        juce::String out, err;
        EXPECT_NE (runVtool (args, &out, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.contains (reason)) << err;
        EXPECT_TRUE (err.endsWith ("\n"));
    }
    EXPECT_FALSE (juce::File (png).exists());
}
} // namespace velmora::test
