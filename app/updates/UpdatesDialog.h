#pragma once

#include "app/updates/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
// Opens the "Updates & instruments" window and returns at once. The main
// menu's updates item calls this with a function that rescans the installed
// bundles as plug-ins.
void showUpdatesDialog (InstalledCallback onInstalled);

// The dialog's two status texts and the state of its action buttons for a
// manifest (none before a successful check).
struct UpdatesStatus
{
    juce::String appText, instrumentsText;
    bool downloadEnabled = false, installEnabled = false;
};
UpdatesStatus describeUpdates (const std::optional<UpdateManifest>& manifest, const juce::String& versionRunning, bool busy);

// The instruments that are missing or older than the manifest's, in its order.
std::vector<UpdateItem> instrumentsToInstall (const UpdateManifest& manifest);

// The dialog's content, checking against the given server as soon as it is
// made; showUpdatesDialog puts one on screen with the build's own server.
std::unique_ptr<juce::Component> createUpdatesComponent (InstalledCallback onInstalled, const UpdateServer& server);

struct InstallRunResult;
// The status line after an install run.
juce::String installSummary (const InstallRunResult& result);
} // namespace velmora::ui
