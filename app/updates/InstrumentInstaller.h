#pragma once

#include "app/updates/UpdateCheck.h"

#include <juce_core/juce_core.h>

namespace velmora::ui
{
// installed_instruments.json as an object keyed by instrument id (empty when
// missing or not an object). Writes nothing.
juce::var getInstalledInstrumentsFile();
juce::File installedInstrumentsFile();
// Records one installation; the file keeps its key order, a new id is appended.
bool writeInstalledInstruments (const juce::String& id, const juce::String& name, const juce::String& version,
                                const juce::File& bundleFolder);

juce::File userVst3Folder();
juce::File pendingInstrumentsFolder();
juce::File downloadsFolder();

bool downloadMatches (const std::string& body, const UpdateItem& item);

using ProgressFunction = std::function<void (double)>;

// Fetches the program package, checks it against the manifest and saves it to
// Downloads as "Velmora-<version>-linux.zip" (never executable). Returns an
// error text, empty on success, with the saved file in savedFile.
juce::String downloadAppPackage (const UpdateItem& app, const UpdateServer& server, const ProgressFunction& progress,
                                 juce::File& savedFile);

// Downloads, checks, unpacks and installs one instrument. Returns an error
// text, empty when installed or left staged (then someInUse is set).
juce::String installInstrument (const UpdateItem& item, const UpdateServer& server, const ProgressFunction& progress,
                                juce::Array<juce::File>& installedBundles, bool& someInUse);

struct InstallRunResult
{
    juce::Array<juce::File> installedBundles;
    juce::StringArray errors;
    bool someInUse = false;
};
// Installs the items one after the other; status gets "Downloading ..." texts.
InstallRunResult runInstrumentInstalls (const std::vector<UpdateItem>& items, const UpdateServer& server,
                                        const std::function<void (const juce::String&)>& status);

// Completes the instrument installs that the updater had to leave staged.
// First thing at start-up, before any window exists.
void installPendingInstruments();
} // namespace velmora::ui
