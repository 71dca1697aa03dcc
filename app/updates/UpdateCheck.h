#pragma once

#include "app/updates/SignedDocument.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::ui
{
// The one platform name the update service knows this build by: it is the
// manifest's query, its "platform" check and part of the package name.
inline constexpr const char* updatePlatform = "linux";
inline constexpr const char* manifestKind = "VELMORA MANIFEST";
inline constexpr std::int64_t maxManifestBytes = 1024 * 1024;

struct UpdateItem
{
    std::int32_t item = 0;
    std::string id, name, version, bundle;
    std::int64_t size = 0;
    std::string sha512, notes;
};

struct UpdateManifest
{
    std::string platform, generated;
    std::optional<UpdateItem> app;
    std::vector<UpdateItem> instruments;
};

// Where the update service lives and how it is trusted. The defaults are the
// build settings; tests and the harness name a local server and a test key.
struct UpdateServer
{
    std::string baseUrl;
    std::string publicKeyHex;
    std::string caFile; // empty: the system's certificate store

    static UpdateServer builtIn();
    std::string manifestUrl() const { return baseUrl + "/licence/api/manifest.php"; }
    std::string downloadUrl() const { return baseUrl + "/licence/api/download.php"; }
};

struct HttpResponse
{
    int status = 0;
    std::string body;
    std::string fileName;
    bool truncated = false; // the server sent more than the request allowed
};

struct HttpRequest
{
    std::string url;
    std::vector<std::pair<std::string, std::string>> parameters;
    bool parametersAsFormData = false;
    std::function<void (double)> progress;
    // The body is read into memory up to this many bytes, never more.
    std::int64_t maxBodyBytes = maxManifestBytes;
    std::string caFile;
};

// The one updater of the process: one check, download or install at a time,
// whichever dialog or prompt starts it. At exit the running transfer is
// cancelled and its thread joined.
class UpdaterThreads
{
public:
    static UpdaterThreads& instance();
    ~UpdaterThreads();

    // Starts work on the updater's thread; false while other work runs.
    bool launch (std::function<void()> work);
    bool isBusy() const { return running.load(); }
    bool isCancelling() const { return cancelling.load(); }
    void cancelAndJoin();

private:
    std::mutex lock;
    std::thread worker;
    std::atomic<bool> running { false }, cancelling { false };
};

// One HTTPS request (redirects followed up to 5 times, never off HTTPS).
// Blocks: worker threads only.
HttpResponse httpRequest (const HttpRequest& request);

std::optional<UpdateManifest> parseUpdateManifest (std::string_view text, const std::array<std::uint8_t, 32>& publicKey,
                                                   std::string_view expectedPlatform, std::string& error);
std::optional<UpdateManifest> fetchUpdateManifest (std::string& error, const UpdateServer& server = UpdateServer::builtIn());

// Text a server sent, fit to be shown: valid UTF-8, no control characters,
// at most maxChars characters.
juce::String serverTextForDisplay (const std::string& body, int maxChars = 300);

// A JUCE-style legal file name (the server's Content-Disposition name).
juce::String legalFileName (const juce::String& name);
// Id and version texts become folder names that are deleted whole, so they
// are only taken when they are plain names.
bool isSafeFolderName (std::string_view name);

juce::File updateSettingsFolder();
juce::var readUpdateSettings();
bool writeUpdateSettings (const juce::Identifier& key, const juce::var& value);
juce::String checkStamp();
juce::String installedInstrumentVersion (const juce::String& id);
juce::String runningVersion();

// What the start-up prompt says about a manifest; no lines means no prompt.
struct UpdatePrompt
{
    juce::StringArray lines;
    juce::StringArray buttons;
};
UpdatePrompt buildBackgroundPrompt (const UpdateManifest& manifest, const juce::String& versionRunning);
// True when settings ask for a check now ("autoCheck" on, no check this stamp).
bool backgroundCheckDue();

using InstalledCallback = std::function<void (const juce::Array<juce::File>&)>;
// Called once while the main component is built. Silent on every failure.
void checkForUpdatesInBackground (InstalledCallback onInstalled);
void showBackgroundUpdatePrompt (const UpdateManifest& manifest, InstalledCallback onInstalled);
// The prompt's first step: stamps the check and says what the prompt shows.
UpdatePrompt prepareBackgroundPrompt (const UpdateManifest& manifest);
} // namespace velmora::ui
