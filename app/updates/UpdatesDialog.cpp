/*
 * Shows the updates window: it fetches a manifest, words what is newer than the installed copies,
 * and offers to download the app or install instruments. Each action goes through startWork, which
 * hands blocking work to the process-wide updater thread and greys the buttons. Results come back
 * as messages to a matching finish method, which clears busy and then redraws the texts and
 * buttons from the manifest. The wording and selection live in free functions that take the
 * manifest as an argument, so they work without a window.
 */
#include "app/updates/UpdatesDialog.h"

#include "app/updates/InstrumentInstaller.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
namespace
{
const juce::Colour textColour (0xffdfe3e8);
const juce::Colour quietColour (0xff8a919b);

// One decimal, with 1048576 bytes to the megabyte: 1572864 gives "1.5".
juce::String megabytes (std::int64_t bytes) { return juce::String ((double) bytes / 1048576.0, 1); }

// Members are touched on the message thread only. Worker lambdas carry copies plus a SafePointer,
// which is tested back on the message thread, so closing the window during a transfer just drops
// the result.
class UpdatesComponent : public juce::Component
{
public:
    UpdatesComponent (InstalledCallback onInstalledIn, UpdateServer serverIn)
        : onInstalled (std::move (onInstalledIn)), server (std::move (serverIn))
    {
        for (auto* label : { &appTitleLabel, &appStatusLabel, &instrumentsTitleLabel, &instrumentsStatusLabel, &statusLabel })
        {
            label->setJustificationType (juce::Justification::topLeft);
            label->setColour (juce::Label::textColourId, textColour);
            addAndMakeVisible (*label);
        }
        for (auto* title : { &appTitleLabel, &instrumentsTitleLabel })
            title->setFont (juce::Font (15.0f, juce::Font::bold));
        appTitleLabel.setText ("Velmora", juce::dontSendNotification);
        instrumentsTitleLabel.setText ("Full instruments", juce::dontSendNotification);
        // Must follow the loop above, which gives this label the normal text colour too.
        statusLabel.setColour (juce::Label::textColourId, quietColour);

        downloadButton.onClick = [this] { downloadApp(); };
        installButton.onClick = [this] { installInstruments(); };
        checkButton.onClick = [this] { check(); };

        // A missing setting counts as on. The state is set without notification, so opening the
        // dialog writes nothing to the settings.
        autoCheckToggle.setToggleState ((bool) readUpdateSettings().getProperty ("autoCheck", true), juce::dontSendNotification);
        autoCheckToggle.setColour (juce::ToggleButton::textColourId, textColour);
        autoCheckToggle.onClick = [this] { writeUpdateSettings ("autoCheck", autoCheckToggle.getToggleState()); };

        for (auto* button : std::initializer_list<juce::Button*> { &downloadButton, &installButton, &checkButton, &autoCheckToggle })
            addAndMakeVisible (*button);
        downloadButton.setEnabled (false);
        installButton.setEnabled (false);

        setSize (600, 520);
        // Comes last because the check writes to the labels and changes the buttons set up above.
        check();
    }

    void check()
    {
        if (busy)
            return;
        startWork ("Checking for updates...", [server = server, self = SafePointer<UpdatesComponent> (this)] {
            std::string error;
            auto result = fetchUpdateManifest (error, server);
            juce::MessageManager::callAsync ([self, result, error] {
                if (self != nullptr)
                    self->checkFinished (result, error);
            });
        });
    }

    void downloadApp()
    {
        if (busy || ! manifest || ! manifest->app)
            return;
        // Copied for the worker, since the manifest member belongs to the message thread and dies
        // with the window.
        const auto app = *manifest->app;
        startWork ({}, [app, server = server, self = SafePointer<UpdatesComponent> (this)] {
            juce::File saved;
            // The callback passes on a fraction, so 0.374 is shown as "37%". It captures no this,
            // as the component may be gone by then.
            const auto error = downloadAppPackage (app, server, [self] (double f) {
                postStatus (self, "Downloading Velmora... " + juce::String (juce::roundToInt (f * 100.0)) + "%");
            }, saved);
            juce::MessageManager::callAsync ([self, error, saved, app] {
                if (self != nullptr)
                    self->downloadFinished (error, saved, app);
            });
        });
    }

    void installInstruments()
    {
        if (busy || ! manifest)
            return;
        // Worked out afresh at the click, so an instrument brought up to date since the last
        // refresh is left out. With nothing selected, no work starts and busy stays false.
        const auto selected = instrumentsToInstall (*manifest);
        if (selected.empty())
            return;
        startWork ({}, [selected, server = server, self = SafePointer<UpdatesComponent> (this)] {
            auto result = runInstrumentInstalls (selected, server, [self] (const juce::String& text) { postStatus (self, text); });
            juce::MessageManager::callAsync ([self, result] {
                if (self != nullptr)
                    self->installFinished (result);
            });
        });
    }

    void checkFinished (const std::optional<UpdateManifest>& result, const std::string& error)
    {
        busy = false;
        checkButton.setEnabled (true);
        // A failed check also replaces the earlier manifest with none, which leaves both action
        // buttons disabled after the refresh below.
        manifest = result;
        if (manifest)
        {
            // Stamped on success only, so a failed check does not count as done for the start-up
            // check.
            writeUpdateSettings ("lastCheck", checkStamp());
            statusLabel.setText ({}, juce::dontSendNotification);
        }
        else
        {
            statusLabel.setText (juce::String::fromUTF8 (error.c_str()), juce::dontSendNotification);
        }
        // Needs the new manifest and the cleared busy flag, because both decide which buttons come
        // back on.
        refreshStatus();
    }

    void downloadFinished (const juce::String& error, const juce::File& saved, const UpdateItem& app)
    {
        busy = false;
        checkButton.setEnabled (true);
        refreshStatus();
        if (error.isNotEmpty())
        {
            statusLabel.setText (error, juce::dontSendNotification);
            return;
        }
        statusLabel.setText ("Saved " + saved.getFullPathName(), juce::dontSendNotification);
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::InfoIcon)
                           .withTitle ("Velmora " + juce::String (app.version))
                           .withMessage ("The update is downloaded and checked:\n" + saved.getFullPathName()
                                         + "\n\nOpen it now? Save your song first: Velmora closes so the update can be installed.")
                           .withButton ("Open and quit")
                           .withButton ("Later");
        // The first button returns 1. Any other result, dismissal included, counts as "Later" and
        // shows the file in its folder.
        juce::AlertWindow::showAsync (options, [saved] (int result) {
            if (result == 1)
            {
                // Opened by the desktop's file handler; the package is never run here.
                juce::ChildProcess opener;
                // The path is its own argument, so spaces in it need no quoting. Flags of 0
                // capture no output, and destroying the ChildProcess object does not end the
                // started process.
                opener.start (juce::StringArray { "xdg-open", saved.getFullPathName() }, 0);
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            }
            else
            {
                saved.revealToUser();
            }
        });
    }

    void installFinished (const InstallRunResult& result)
    {
        busy = false;
        checkButton.setEnabled (true);
        // Runs for a partly failed install too, as bundles that did succeed still need to be
        // announced. The callback may be empty, and calling an empty std::function would throw.
        if (! result.installedBundles.isEmpty() && onInstalled)
            onInstalled (result.installedBundles);
        statusLabel.setText (installSummary (result), juce::dontSendNotification);
        refreshStatus();
    }

    void refreshStatus()
    {
        const auto status = describeUpdates (manifest, runningVersion(), busy);
        appStatusLabel.setText (status.appText, juce::dontSendNotification);
        instrumentsStatusLabel.setText (status.instrumentsText, juce::dontSendNotification);
        downloadButton.setEnabled (status.downloadEnabled);
        installButton.setEnabled (status.installEnabled);
    }

    // Slices fixed strips off the top and bottom and gives the instrument list the rest, so only
    // the list grows with the window. At 600 x 520 the margins leave 568 x 488; the top strips
    // take 166 and the bottom ones 106, so the list gets 216. The order of the calls is the
    // layout.
    void resized() override
    {
        auto area = getLocalBounds().reduced (16);
        appTitleLabel.setBounds (area.removeFromTop (22));
        appStatusLabel.setBounds (area.removeFromTop (78));
        downloadButton.setBounds (area.removeFromTop (28).removeFromLeft (180));
        area.removeFromTop (16);
        instrumentsTitleLabel.setBounds (area.removeFromTop (22));
        auto bottom = area.removeFromBottom (26);
        autoCheckToggle.setBounds (bottom.removeFromLeft (320));
        checkButton.setBounds (bottom.removeFromRight (120));
        area.removeFromBottom (6);
        statusLabel.setBounds (area.removeFromBottom (40));
        installButton.setBounds (area.removeFromBottom (28).removeFromLeft (240));
        area.removeFromBottom (6);
        instrumentsStatusLabel.setBounds (area);
    }

    InstalledCallback onInstalled;
    UpdateServer server;
    // Empty until a check succeeds, and again after one fails.
    std::optional<UpdateManifest> manifest;
    juce::Label appTitleLabel, appStatusLabel, instrumentsTitleLabel, instrumentsStatusLabel, statusLabel;
    juce::TextButton downloadButton { "Download update" }, installButton { "Install / update instruments" },
        checkButton { "Check again" };
    juce::ToggleButton autoCheckToggle { "Check for updates when Velmora starts" };
    // Covers this component only; UpdaterThreads::launch guards against work started elsewhere in
    // the process.
    bool busy = false;

private:
    // Called from the worker. Static, so that it cannot reach the component except through the
    // pointer tested in the message.
    static void postStatus (SafePointer<UpdatesComponent> self, const juce::String& text)
    {
        juce::MessageManager::callAsync ([self, text] {
            if (self != nullptr)
                self->statusLabel.setText (text, juce::dontSendNotification);
        });
    }

    // Returns with busy unchanged when the updater refuses the work, so the user can simply try
    // again. An empty statusText keeps the current status line until the work posts its own.
    void startWork (const juce::String& statusText, std::function<void()> work)
    {
        if (! UpdaterThreads::instance().launch (std::move (work)))
        {
            statusLabel.setText ("Another update task is still running. Try again in a moment.", juce::dontSendNotification);
            return;
        }
        // Setting this after launch is still in time: the finish message cannot run until this
        // call has returned to the message loop.
        busy = true;
        downloadButton.setEnabled (false);
        installButton.setEnabled (false);
        checkButton.setEnabled (false);
        if (statusText.isNotEmpty())
            statusLabel.setText (statusText, juce::dontSendNotification);
    }
};

// Owns itself: it is created with a bare new and deleted on close, so no one else may keep or
// delete a pointer to it.
class UpdatesWindow : public juce::DocumentWindow
{
public:
    explicit UpdatesWindow (InstalledCallback onInstalled)
        : juce::DocumentWindow ("Updates & instruments", juce::Colour (0xff17191d), juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (true);
        // The window owns the content and takes its size from it, which the centring below relies
        // on.
        setContentOwned (new UpdatesComponent (std::move (onInstalled), UpdateServer::builtIn()), true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { delete this; }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::escapeKey)
        {
            closeButtonPressed();
            // The window is already deleted here, so nothing may touch a member after the close
            // call.
            return true;
        }
        return juce::DocumentWindow::keyPressed (key);
    }
};
} // namespace

// Without a manifest the result is just the running version and the install folder, with both
// buttons off. While busy the texts stay complete and only the buttons are held off.
UpdatesStatus describeUpdates (const std::optional<UpdateManifest>& manifest, const juce::String& versionRunning, bool busy)
{
    UpdatesStatus status;
    status.appText = "You have version " + versionRunning + ".";
    if (manifest && manifest->app)
    {
        const auto& app = *manifest->app;
        if (isNewerVersion (app.version, versionRunning.toStdString()))
        {
            // A size of 52428800 bytes reads "(50.0 MB)".
            status.appText << "\nVersion " << juce::String (app.version) << " is available (" << megabytes (app.size) << " MB).";
            // Release notes get a limit of 4000 characters in place of the default 300.
            if (! app.notes.empty())
                status.appText << "\n" << serverTextForDisplay (app.notes, 4000);
            status.downloadEnabled = ! busy;
        }
        else
        {
            status.appText << " This is the latest version.";
        }
    }

    auto& list = status.instrumentsText;
    bool anyToInstall = false;
    if (manifest && manifest->instruments.empty())
        list << "No instruments are available for download yet.";
    if (manifest)
        for (const auto& instrument : manifest->instruments)
        {
            list << serverTextForDisplay (instrument.name) << "  -  ";
            const auto installed = installedInstrumentVersion (instrument.id);
            if (installed.isNotEmpty())
            {
                const bool newer = isNewerVersion (instrument.version, installed.toStdString());
                list << installed << (newer ? ", update to " + juce::String (instrument.version) : juce::String (", up to date"));
                // One missing or outdated instrument is enough to enable the button. With 1.0
                // installed and a newer 1.1 offered, the line ends "1.0, update to 1.1".
                anyToInstall = anyToInstall || newer;
            }
            else
            {
                list << "not installed (" << megabytes (instrument.size) << " MB)";
                anyToInstall = true;
            }
            list << "\n";
        }
    list << "\nThey are installed in " << userVst3Folder().getFullPathName() << ", so your other DAWs can use them too.";
    status.installEnabled = anyToInstall && ! busy;
    return status;
}

// Uses the same test as describeUpdates. Keep the two in step, or the install button could be
// enabled with nothing to install.
std::vector<UpdateItem> instrumentsToInstall (const UpdateManifest& manifest)
{
    std::vector<UpdateItem> selected;
    for (const auto& instrument : manifest.instruments)
    {
        const auto installed = installedInstrumentVersion (instrument.id);
        if (installed.isEmpty() || isNewerVersion (instrument.version, installed.toStdString()))
            selected.push_back (instrument);
    }
    return selected;
}

juce::String installSummary (const InstallRunResult& result)
{
    juce::String text;
    const int n = result.installedBundles.size();
    if (n > 0)
        text << "Installed " << n << (n == 1 ? " instrument." : " instruments.");
    if (result.someInUse)
        text << " Some instruments were in use: restart Velmora to finish updating them.";
    if (! result.errors.isEmpty())
        text << " " << result.errors.joinIntoString (" ");
    // Later parts start with a space, so the trim matters when nothing was installed. A result
    // with nothing to report gives an empty text, which clears the status line.
    return text.trim();
}

std::unique_ptr<juce::Component> createUpdatesComponent (InstalledCallback onInstalled, const UpdateServer& server)
{
    return std::make_unique<UpdatesComponent> (std::move (onInstalled), server);
}

void showUpdatesDialog (InstalledCallback onInstalled)
{
    // The window is made on a later pass of the message loop, which is why the caller gets control
    // back first.
    juce::MessageManager::callAsync ([onInstalled = std::move (onInstalled)] { new UpdatesWindow (onInstalled); });
}
} // namespace velmora::ui
