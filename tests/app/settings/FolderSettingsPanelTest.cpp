// The folders page: its rows as the harness reports them, the write-test
// errors, a custom folder that cannot be had, "Open" through a logging
// xdg-open stub, pages that follow changes made elsewhere, and its painting.
#include "app/settings/FolderSettingsPanel.h"
#include "app/MainComponent.h"
#include "app/MainMenu.h"
#include "ui/VelmoraLookAndFeel.h"
#include "support/ProcessOracles.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// The tests work in two ways: page() drives the harness and reads its JSON report, while the later
// ones build FolderSettingsPanel directly and need the GUI set up. The folder settings are
// process-wide, so whatever a direct test sets through FolderSettings::instance() has to be undone
// afterwards, which TearDown does for every kind.
class FoldersPageTest : public test::TempHomeTest
{
protected:
    void TearDown() override
    {
        // The process-wide settings outlive the test's home.
        for (int k = 0; k < FolderSettings::kNumKinds; ++k)
            FolderSettings::instance().setFolder ((FolderSettings::Kind) k, {}, nullptr);
    }

    // Runs "folders-page" with the given actions in order, such as "browse:presets=/some/dir" or
    // "reset:presets", and returns the parsed report. The choices persist in folders.json, so a
    // later call in the same test starts from what an earlier one stored. The exit code is checked
    // with EXPECT because gtest's ASSERT macros need a function returning void; after a failed run
    // the caller still gets a value, possibly an empty one.
    juce::var page (const juce::StringArray& actions)
    {
        juce::String out, err;
        juce::StringArray args ("folders-page");
        args.addArray (actions);
        const auto code = test::runVtool (args, &out, &err);
        EXPECT_EQ (code, 0) << err;
        return juce::JSON::parse (out);
    }

    // The kind doubles as the index into the report's rows: 0 is projects, 1 the pattern library,
    // 4 presets and 5 imports.
    static juce::var row (const juce::var& result, int kind) { return result["rows"][kind]; }

    static juce::File foldersJson() { return getSettingsFolder().getChildFile ("folders.json"); }

    // A folder path below this file cannot be created, whatever rights the test runs with, because
    // one of its parents is no directory. Calling it again rewrites the same file, so the paths
    // built on it stay valid.
    juce::File regularFile() const
    {
        const auto f = scratch().getChildFile ("a-file");
        f.replaceWithText ("x");
        return f;
    }
};

const char* const kMissing = "Custom folder unavailable - using the default";
} // namespace

TEST_F (FoldersPageTest, RowsShowEachKindWithItsStatusAndResetOnlyForACustomFolder)
{
    const auto fresh = page ({});
    ASSERT_EQ (fresh["rows"].size(), FolderSettings::kNumKinds);
    const char* const labels[] { "Projects", "Pattern Library", "Pattern Import / Export", "Unsaved Project Samples",
                                 "Presets", "Module / MIDI Imports" };
    // The labels stand in the order of the kinds, one for each, so a new or moved kind needs its
    // label at the same position here.
    for (int k = 0; k < FolderSettings::kNumKinds; ++k)
    {
        SCOPED_TRACE (labels[k]);
        const auto r = row (fresh, k);
        EXPECT_EQ (r["kind"], juce::var (FolderSettings::getKindInfo ((FolderSettings::Kind) k).fileKey));
        EXPECT_EQ (r["label"], juce::var (labels[k]));
        EXPECT_EQ (r["path"], juce::var (FolderSettings::getDefaultFolder ((FolderSettings::Kind) k).getFullPathName()));
        EXPECT_EQ (r["status"], juce::var ("Default"));
        EXPECT_EQ (r["resetEnabled"], juce::var (false));
    }

    // The folder does not exist yet. Browsing to it has to create it, which the isDirectory check
    // below confirms, as well as store its path under the kind's key.
    const auto chosen = scratch().getChildFile ("My Presets");
    const auto custom = page ({ "browse:presets=" + chosen.getFullPathName() });
    EXPECT_EQ (row (custom, 4)["path"], juce::var (chosen.getFullPathName()));
    EXPECT_EQ (row (custom, 4)["status"], juce::var ("Custom"));
    EXPECT_EQ (row (custom, 4)["resetEnabled"], juce::var (true));
    EXPECT_EQ (row (custom, 0)["status"], juce::var ("Default"));
    EXPECT_TRUE (chosen.isDirectory());
    EXPECT_EQ (juce::JSON::parse (foldersJson())["presets"], juce::var (chosen.getFullPathName()));
    EXPECT_EQ (custom["alerts"].size(), 0);

    // This run finds the custom folder stored by the one before. Reset has to remove the "presets"
    // key altogether, since a stored default path would still count as an entry in the file.
    const auto reset = page ({ "reset:presets" });
    EXPECT_EQ (row (reset, 4)["status"], juce::var ("Default"));
    EXPECT_EQ (row (reset, 4)["resetEnabled"], juce::var (false));
    EXPECT_EQ (row (reset, 4)["path"], juce::var (FolderSettings::getDefaultFolder (FolderSettings::presets).getFullPathName()));
    EXPECT_FALSE (juce::JSON::parse (foldersJson()).hasProperty ("presets"));
}

TEST_F (FoldersPageTest, AFolderThatFailsTheWriteTestIsShownInAFoldersBoxAndChangesNothing)
{
    // Both cases start from this good folder, so that a refused choice has an earlier custom value
    // it could wrongly overwrite.
    const auto kept = scratch().getChildFile ("kept");
    const auto underFile = regularFile().getChildFile ("sub");
    struct Case
    {
        juce::File folder;
        juce::String text;
    };
    // Root writes anywhere a folder can be made, but neither under a file nor into /proc.
    const Case cases[] { { underFile, "The folder could not be created:\n" + underFile.getFullPathName() },
                         { juce::File ("/proc"), "Velmora cannot write to this folder:\n/proc" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Two choices in one run: the first must succeed without a box, the second must fail with
        // one, hence exactly one alert. Path, status and folders.json then all still have to name
        // the first folder.
        const auto result = page ({ "browse:projects=" + kept.getFullPathName(), "browse:projects=" + c.folder.getFullPathName() });
        ASSERT_EQ (result["alerts"].size(), 1);
        EXPECT_EQ (result["alerts"][0]["title"], juce::var ("Folders"));
        EXPECT_EQ (result["alerts"][0]["text"], juce::var (c.text));
        EXPECT_EQ (row (result, 0)["path"], juce::var (kept.getFullPathName()));
        EXPECT_EQ (row (result, 0)["status"], juce::var ("Custom"));
        EXPECT_EQ (juce::JSON::parse (foldersJson())["projects"], juce::var (kept.getFullPathName()));
    }
}

TEST_F (FoldersPageTest, ACustomFolderThatCannotBeHadShowsTheDefaultUnderAWarningBadge)
{
    // Two stored folders that are both absent: "gone" lies under a regular file and can't be made,
    // "deleted" lies in a writable folder and can. Only the first may fall back to the default.
    const auto gone = regularFile().getChildFile ("gone");
    const auto deleted = scratch().getChildFile ("deleted");
    // The settings file is written by hand because browsing to such a folder would be refused. The
    // object is reference-counted, and the var made from it below takes over its ownership.
    auto* json = new juce::DynamicObject();
    json->setProperty ("patternLibrary", gone.getFullPathName());
    json->setProperty ("imports", deleted.getFullPathName());
    ASSERT_TRUE (writeSettingsJson (foldersJson(), juce::var (json)));

    const auto result = page ({});
    const auto library = row (result, 1);
    EXPECT_EQ (library["status"], juce::var (kMissing));
    EXPECT_EQ (library["path"],
               juce::var (FolderSettings::getDefaultFolder (FolderSettings::patternLibrary).getFullPathName()));
    // Reset stays available although the default path is shown, because the custom entry is still
    // stored and this is how the user gets rid of it.
    EXPECT_EQ (library["resetEnabled"], juce::var (true));
    // A folder that was only deleted is made again, and is then what the row shows.
    EXPECT_EQ (row (result, 5)["status"], juce::var ("Custom"));
    EXPECT_EQ (row (result, 5)["path"], juce::var (deleted.getFullPathName()));
    EXPECT_TRUE (deleted.isDirectory());

    const auto reset = page ({ "reset:patternLibrary" });
    EXPECT_EQ (row (reset, 1)["status"], juce::var ("Default"));
    EXPECT_EQ (row (reset, 1)["resetEnabled"], juce::var (false));
}

TEST_F (FoldersPageTest, OpenHandsTheFolderToXdgOpenAsItsOneArgument)
{
    // A stub first on PATH logs each argument on a line of its own.
    const auto bin = scratch().getChildFile ("bin");
    const auto log = scratch().getChildFile ("xdg-open.log");
    ASSERT_TRUE (bin.createDirectory());
    const auto stub = bin.getChildFile ("xdg-open");
    // The explicit "\n" matters: JUCE writes "\r\n" by default, and a carriage return at the end
    // of the "#!/bin/sh" line would keep the stub from starting.
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                       + log.getFullPathName() + "'\necho end >> '" + log.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    // The original PATH stays behind the stub's folder so that the script still finds its tools.
    // It is put back right after the call and before the first ASSERT, so that a failure can't
    // leave the stub on PATH for later tests.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Nothing in the name may reach a shell.
    const auto folder = scratch().getChildFile ("my $(touch pwned) `touch pwned` 'q' \"dq\"; folder");
    const auto result = page ({ "browse:imports=" + folder.getFullPathName(), "open:imports" });
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_EQ (result["opened"].size(), 1);
    EXPECT_EQ (result["opened"][0]["path"], juce::var (folder.getFullPathName()));
    EXPECT_EQ (result["opened"][0]["started"], juce::var (true));
    // "started" says nothing about the stub having finished, so the test waits for the "end" line,
    // which is written after the arguments. A path split into several arguments would give several
    // lines, and a second launch a second "end"; the exact comparison rules out both.
    ASSERT_TRUE (test::waitFor ([&] { return log.loadFileAsString().contains ("end"); }));
    EXPECT_EQ (log.loadFileAsString(), folder.getFullPathName() + "\nend\n");
    EXPECT_FALSE (scratch().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    // The file manager outlives what the program had open, such as the OSC
    // socket: it must not hold that port once OSC stops.
    const auto fds = scratch().getChildFile ("fds.log");
    // The listing goes to a temporary name and is then moved into place, so once fds.log exists it
    // is complete. In such a listing of /proc, an open socket shows as a link to "socket:[...]".
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nls -l /proc/$$/fd > '" + fds.getFullPathName() + ".tmp'; mv '"
                                           + fds.getFullPathName() + ".tmp' '" + fds.getFullPathName() + "'\n",
                                       false, false, "\n"));
    // The rewritten stub is a new file put in place of the old one, so it needs its execute
    // permission again.
    ASSERT_TRUE (stub.setExecutePermission (true));
    // The socket has to be open in the very process that launches the stub, which is why the
    // function is called directly below and not through page(). Port 0 lets the system pick a free
    // port.
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    const bool started = openFolderInFileManager (folder);
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (started);
    ASSERT_TRUE (test::waitFor ([&] { return fds.existsAsFile(); }));
    EXPECT_FALSE (fds.loadFileAsString().contains ("socket:")) << fds.loadFileAsString();
}

TEST_F (FoldersPageTest, EveryOpenPageFollowsAChangeMadeElsewhere)
{
    // Declared first so that it is destroyed last: the panels need JUCE's GUI state until they are
    // gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    FolderSettingsPanel first (skins);
    auto second = std::make_unique<FolderSettingsPanel> (skins);

    const auto chosen = scratch().getChildFile ("bundles");
    // No message loop runs between this change and the checks, so both pages must be up to date by
    // the time setFolder returns.
    ASSERT_TRUE (FolderSettings::instance().setFolder (FolderSettings::patternExchange, chosen, nullptr));
    for (auto* p : { &first, second.get() })
    {
        auto& exchange = p->getRow (FolderSettings::patternExchange);
        EXPECT_EQ (exchange.getPathText(), chosen.getFullPathName());
        EXPECT_EQ (exchange.getStatusText(), "Custom");
        EXPECT_TRUE (exchange.isResetEnabled());
    }

    // A page that went stops listening; one change from a page reaches the other.
    second.reset();
    // With the second page already destroyed, this change would reach a dead object if its
    // listener were still registered.
    first.getRow (FolderSettings::patternExchange).reset();
    EXPECT_EQ (first.getRow (FolderSettings::patternExchange).getStatusText(), "Default");
    EXPECT_FALSE (first.getRow (FolderSettings::patternExchange).isResetEnabled());
}

TEST_F (FoldersPageTest, RowsKeepTheirLayoutAndPaintTheBadgeInItsStatusColour)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    ASSERT_TRUE (FolderSettings::instance().setFolder (FolderSettings::presets, scratch().getChildFile ("p"), nullptr));
    FolderSettingsPanel panel (skins);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 700, 554));

    // Rows are 75 high with a gap of 6, hence the step of 81. The last one, k = 5, starts at 455
    // and ends at 530, inside the panel's 554. The width of 676 is 700 less 12 on either side.
    for (int k = 0; k < panel.getNumRows(); ++k)
        EXPECT_EQ (panel.getRow (k).getBounds(), juce::Rectangle<int> (12, 50 + 81 * k, 676, 75)) << k;
    auto& row = panel.getRow (FolderSettings::presets);
    // These bounds are relative to the row. Badge, description and "Open" all end at 666, 10 short
    // of the row's 676; the buttons stand 4 apart, and the path label ends at 468, 6 before
    // "Browse".
    EXPECT_EQ (row.getBadgeBounds(), juce::Rectangle<int> (406, 7, 260, 18));
    EXPECT_EQ (row.getDescriptionLabel().getBounds(), juce::Rectangle<int> (10, 25, 656, 16));
    EXPECT_EQ (row.getOpenButton().getBounds(), juce::Rectangle<int> (610, 46, 56, 22));
    EXPECT_EQ (row.getResetButton().getBounds(), juce::Rectangle<int> (550, 46, 56, 22));
    EXPECT_EQ (row.getBrowseButton().getBounds(), juce::Rectangle<int> (474, 46, 72, 22));
    EXPECT_EQ (row.getPathLabel().getBounds(), juce::Rectangle<int> (10, 46, 458, 22));

    // The buttons' text is as large as on the other settings pages, whose
    // buttons are 28 px high (it was about 6 px on 11 px buttons).
    VelmoraLookAndFeel lookAndFeel (skins);
    for (auto* button : { &row.getOpenButton(), &row.getResetButton(), &row.getBrowseButton() })
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (*button, button->getHeight()).getHeight(),
                         lookAndFeel.getTextButtonFont (*button, 28).getHeight());

    const auto& skin = skins.getCurrentSkin();
    // At scale 1 a pixel of the image has the same coordinates as a point of the panel, so
    // component bounds can be used to look up pixels.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (3, 3), skin.bgSurface);

    // The badge text's strongest pixels are its colour.
    const auto badgeHas = [&] (int kind, juce::Colour colour) {
        // The badge's bounds are moved by its row's position to get panel coordinates. For
        // presets, k = 4, the row starts at (12, 374), so the search covers x 418 to 677 and y 381
        // to 398. Antialiased edges blend with the background, which is why one near match within
        // a summed difference of 12 is enough.
        const auto area = panel.getRow (kind).getBadgeBounds() + panel.getRow (kind).getPosition();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue())
                    < 12)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE (badgeHas (FolderSettings::presets, skin.accentSuccess));
    EXPECT_FALSE (badgeHas (FolderSettings::presets, skin.textMuted));
    EXPECT_TRUE (badgeHas (FolderSettings::projects, skin.textMuted));
    EXPECT_EQ (panel.getRow (FolderSettings::projects).badgeColour(), skin.textMuted);
}

TEST_F (FoldersPageTest, TheFoldersMenuItemHostsThePageInItsDialog)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    installXErrorHandlers();
    MainComponent main (MainComponent::AudioDevice::none, juce::File());
    // Without a display no window can be opened, so the dialog is kept off screen and the test
    // settles for the page having been created.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        main.keepDialogsOffScreen();
        main.getTransportBar().handleMenuResult (MenuCommand::folderSettings);
        EXPECT_NE (main.getFolderSettingsPage(), nullptr);
        return;
    }

    main.getTransportBar().handleMenuResult (MenuCommand::folderSettings);
    juce::DialogWindow* window = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (w->getName() == "Velmora - Folders")
                window = w;
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<FolderSettingsPanel*> (window->getContentComponent()), nullptr);
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), main.getSkinManager().getCurrentSkin().bgSurface);
    // The dialog is destroyed here by hand, while the main component and the GUI state it was
    // opened under still exist.
    delete window;
}
