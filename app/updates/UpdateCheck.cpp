/*
 * Finds out which updates exist and tells the user. A background check runs on the one worker
 * thread, where it fetches the manifest over HTTPS, verifies its signature and parses its records;
 * the result then goes to the message thread, which compares it with what is installed and shows
 * the prompt. The same HTTP function serves the installer's downloads, and the checks made on the
 * records let ids, versions and bundle names be used there as folder and file names. Settings are
 * read from updates.json afresh at each use.
 */
#include "app/updates/UpdateCheck.h"

#include "app/updates/InstrumentInstaller.h"
#include "app/updates/UpdatesDialog.h"
#include "document/AtomicFile.h"
#include "document/JsonText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <curl/curl.h>

#ifndef VELMORA_UPDATE_BASE_URL
#define VELMORA_UPDATE_BASE_URL ""
#endif

namespace velmora::ui
{
namespace
{
// The static instance in httpRequest runs libcurl's global start once, before the first handle is
// made.
struct CurlGlobal
{
    CurlGlobal() { curl_global_init (CURL_GLOBAL_DEFAULT); }
};

// The state of one request. libcurl hands its address to onBody and onHeader, so it has to outlive
// curl_easy_perform; it lives on the stack of httpRequest.
struct Transfer
{
    const HttpRequest* request = nullptr;
    CURL* curl = nullptr;
    HttpResponse response;
};

// Collects the body up to the cap and reports progress. Returning any number other than the bytes
// received makes libcurl stop with CURLE_WRITE_ERROR.
size_t onBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t bytes = size * count;
    // An error answer may say why in up to 300 characters, whatever the cap.
    long status = 0;
    curl_easy_getinfo (t.curl, CURLINFO_RESPONSE_CODE, &status);
    const auto cap = status == 200 ? t.request->maxBodyBytes : std::max<std::int64_t> (t.request->maxBodyBytes, 4096);
    // With a cap of 1001 and 900 bytes held there is room for 101; a block of 200 is then cut to
    // 101 and ends the transfer.
    const auto room = (size_t) std::max<std::int64_t> (0, cap - (std::int64_t) t.response.body.size());
    if (bytes > room)
    {
        t.response.body.append (data, room);
        t.response.truncated = true;
        return 0; // ends the transfer: nothing beyond the cap is held
    }
    t.response.body.append (data, bytes);

    if (t.request->progress)
    {
        curl_off_t total = -1;
        // Without a Content-Length there is no total to divide by, so no progress is reported.
        if (curl_easy_getinfo (t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total > 0)
            t.request->progress ((double) t.response.body.size() / (double) total);
    }
    return bytes;
}

// libcurl calls this once per header line, line end included, which trim removes. Returning less
// than bytes would end the transfer.
size_t onHeader (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t bytes = size * count;
    const juce::String line = juce::String::fromUTF8 (data, (int) bytes).trim();
    // A status line opens the headers of each answer in a redirect chain.
    if (line.startsWithIgnoreCase ("HTTP/"))
        t.response.fileName.clear(); // a redirect's headers do not carry over
    else if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Content-Disposition"))
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false);
        const int at = value.indexOfIgnoreCase ("filename=");
        if (at >= 0)
        {
            // Skips the 9 characters of "filename=". From attachment; filename="a.zip" this leaves
            // "a.zip" in quotes, which the next two steps take off.
            auto name = value.substring (at + 9);
            if (name.startsWithChar ('"') || name.startsWithChar ('\''))
                name = name.substring (1);
            if (name.endsWithChar ('"') || name.endsWithChar ('\''))
                name = name.dropLastCharacters (1);
            // The name comes from the server, so characters that a file name must not contain,
            // such as path separators, are removed.
            t.response.fileName = legalFileName (name.trim()).toStdString();
        }
    }
    return bytes;
}

// Builds "key=value" pairs joined by "&", with both sides percent-encoded: a value "a b" becomes
// "a%20b". The result serves as a query string or as a form body.
std::string formEncode (CURL* curl, const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::string out;
    for (const auto& [key, value] : parameters)
    {
        char* k = curl_easy_escape (curl, key.c_str(), (int) key.size());
        char* v = curl_easy_escape (curl, value.c_str(), (int) value.size());
        if (! out.empty())
            out += '&';
        out += std::string (k ? k : "") + "=" + (v ? v : "");
        // The escaped strings belong to libcurl and must be released with curl_free, which accepts
        // null as well.
        curl_free (k);
        curl_free (v);
    }
    return out;
}

bool isDecimalField (std::string_view s)
{
    // Fifteen digits at most keep decimalValue far below the limit of 64 bits, so it needs no
    // overflow test.
    if (s.empty() || s.size() > 15)
        return false;
    return std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// Expects text that passed isDecimalField; it does not check the characters itself.
std::int64_t decimalValue (std::string_view s)
{
    std::int64_t v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// Lower case only, because downloadMatches compares the text with the output of sha512Hex, which
// is lower case.
bool isChecksumField (std::string_view s)
{
    return s.size() == 128
           && std::all_of (s.begin(), s.end(), [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Empty fields are kept, so positions do not shift: "a||b" gives "a", "" and "b". An empty value
// gives one empty field.
std::vector<std::string> splitFields (const std::string& value)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true)
    {
        const auto bar = value.find ('|', start);
        fields.push_back (value.substr (start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}

// Item, version, size and checksum are read alike in both kinds of record.
bool readCommonFields (const std::string& item, const std::string& version, const std::string& size,
                       const std::string& checksum, UpdateItem& out)
{
    if (! isDecimalField (item) || ! isDecimalField (size) || ! isChecksumField (checksum))
        return false;
    const auto itemNumber = decimalValue (item);
    // A field of up to 15 digits can exceed the 32-bit item number, so the range is tested before
    // the cast below.
    if (itemNumber > std::numeric_limits<std::int32_t>::max())
        return false;
    // The version is compared and also becomes a folder name, so it must pass both tests.
    // "1.2.0+5" is a version, but its "+" is not allowed in a folder name.
    if (! parseVersion (version) || ! isSafeFolderName (version))
        return false;
    out.item = (std::int32_t) itemNumber;
    out.version = version;
    out.size = decimalValue (size);
    out.sha512 = checksum;
    return true;
}

// Field order: item, version, size, checksum, then the notes.
std::optional<UpdateItem> parseAppRecord (const std::string& value)
{
    const auto f = splitFields (value);
    UpdateItem item;
    if (f.size() < 4 || ! readCommonFields (f[0], f[1], f[2], f[3], item))
        return std::nullopt;
    item.name = "Velmora";
    // Notes may contain "|" themselves, so the remaining fields are joined again: "a" and "b"
    // become "a|b".
    for (size_t i = 4; i < f.size(); ++i)
        item.notes += (i > 4 ? "|" : "") + f[i];
    return item;
}

// Field order: item, id, name, version, bundle, size, checksum. The count must be exactly 7, so a
// name containing "|" makes the record invalid.
std::optional<UpdateItem> parseInstrumentRecord (const std::string& value)
{
    const auto f = splitFields (value);
    UpdateItem item;
    if (f.size() != 7 || ! readCommonFields (f[0], f[3], f[5], f[6], item))
        return std::nullopt;
    const auto& bundle = f[4];
    // Six characters are the least that leave something before ".vst3". Separators and ".." are
    // refused because the bundle name is appended to the staging folder and the VST3 folder.
    if (bundle.size() < 6 || ! bundle.ends_with (".vst3") || bundle.find_first_of ("/\\") != std::string::npos
        || bundle.find ("..") != std::string::npos)
        return std::nullopt;
    if (! isSafeFolderName (f[1]))
        return std::nullopt;
    item.id = f[1];
    item.name = f[2];
    item.bundle = bundle;
    return item;
}

// A value other than 0 makes libcurl abort, and httpRequest then returns its empty response. This
// is how cancelAndJoin ends a running download.
int onTransferProgress (void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return UpdaterThreads::instance().isCancelling() ? 1 : 0;
}

juce::File updatesJsonFile() { return updateSettingsFolder().getChildFile ("updates.json"); }
} // namespace

UpdateServer UpdateServer::builtIn()
{
    return { VELMORA_UPDATE_BASE_URL, std::string (builtInUpdatePublicKey()), {} };
}

UpdaterThreads& UpdaterThreads::instance()
{
    static UpdaterThreads threads;
    return threads;
}

UpdaterThreads::~UpdaterThreads() { cancelAndJoin(); }

// Starts work if the worker is free; false means that it is busy or being cancelled and that work
// was dropped. Work must not call cancelAndJoin, as a thread cannot join itself, nor launch, which
// would wait for the lock that cancelAndJoin holds while it waits for the work.
bool UpdaterThreads::launch (std::function<void()> work)
{
    std::lock_guard<std::mutex> guard (lock);
    if (running.load() || cancelling.load())
        return false;
    if (worker.joinable())
        worker.join(); // finished already: running is cleared as its last step
    // Set before the thread starts, so a second launch right after this one is refused.
    running = true;
    worker = std::thread ([this, work = std::move (work)] {
        work();
        running = false;
    });
    return true;
}

// Blocks until the work has returned. The work has to notice isCancelling() by itself, as
// onTransferProgress and runInstrumentInstalls do.
void UpdaterThreads::cancelAndJoin()
{
    std::lock_guard<std::mutex> guard (lock);
    cancelling = true;
    if (worker.joinable())
        worker.join();
    // Cleared only after the join, so the old work cannot miss it and later launches are accepted
    // again.
    cancelling = false;
}

HttpResponse httpRequest (const HttpRequest& request)
{
    static CurlGlobal global;
    Transfer t;
    t.request = &request;
    t.curl = curl_easy_init();
    if (t.curl == nullptr)
        return {};

    std::string url = request.url;
    const std::string encoded = formEncode (t.curl, request.parameters);
    if (request.parametersAsFormData)
    {
        curl_easy_setopt (t.curl, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer to the form data, so encoded must stay alive and
        // unchanged until the transfer has ended.
        curl_easy_setopt (t.curl, CURLOPT_POSTFIELDS, encoded.c_str());
        curl_easy_setopt (t.curl, CURLOPT_POSTFIELDSIZE, (long) encoded.size());
    }
    else if (! encoded.empty())
    {
        // Parameters are appended to a query already in the URL: "?platform=linux" becomes
        // "&platform=linux" if there is a "?".
        url += (url.find ('?') == std::string::npos ? "?" : "&") + encoded;
    }

    curl_easy_setopt (t.curl, CURLOPT_URL, url.c_str());
    // Limits the first request and, with the next line, redirects to HTTPS, so a redirect cannot
    // lead to plain HTTP.
    curl_easy_setopt (t.curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt (t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (t.curl, CURLOPT_MAXREDIRS, 5L);
    // Only connecting is limited, to 20 seconds. A transfer under way has no time limit here and
    // can be ended through onTransferProgress.
    curl_easy_setopt (t.curl, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
    // Keeps libcurl from using signals for its timeouts, which do not go together with requests
    // made on a worker thread.
    curl_easy_setopt (t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (t.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host that was asked for.
    curl_easy_setopt (t.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (! request.caFile.empty())
        curl_easy_setopt (t.curl, CURLOPT_CAINFO, request.caFile.c_str());
    // libcurl calls the progress function only when NOPROGRESS is switched off.
    curl_easy_setopt (t.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (t.curl, CURLOPT_XFERINFOFUNCTION, onTransferProgress);
    curl_easy_setopt (t.curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (t.curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt (t.curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (t.curl, CURLOPT_HEADERDATA, &t);

    const CURLcode result = curl_easy_perform (t.curl);
    long status = 0;
    // Must be read before the clean-up, which destroys the handle.
    curl_easy_getinfo (t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup (t.curl);

    // A body cut at the cap by onBody still counts as an answer, marked truncated. Any other
    // failure gives an empty response, which callers recognise by status 0.
    if (result != CURLE_OK && ! (result == CURLE_WRITE_ERROR && t.response.truncated))
        return {};
    t.response.status = (int) status;
    return t.response;
}

std::optional<UpdateManifest> parseUpdateManifest (std::string_view text, const std::array<std::uint8_t, 32>& publicKey,
                                                   std::string_view expectedPlatform, std::string& error)
{
    const auto doc = parseArmoredDocument (text, manifestKind);
    if (! doc)
    {
        error = "The update information could not be read.";
        return std::nullopt;
    }
    // Comes before any header is looked at, so nothing below works on unsigned values.
    if (! verifyEd25519 (publicKey, doc->signedText, doc->signature))
    {
        error = "The update information is not signed by Velmora.";
        return std::nullopt;
    }

    UpdateManifest manifest;
    bool formatAccepted = false;
    // Unknown keys are ignored. If format, platform or generated is repeated, the last one counts.
    // A record that does not parse is dropped and the others stay.
    for (const auto& [key, value] : doc->headers)
    {
        if (key == "format")
            formatAccepted = value == "1";
        else if (key == "platform")
            manifest.platform = value;
        else if (key == "generated")
            manifest.generated = value;
        else if (key == "app")
        {
            if (auto app = parseAppRecord (value))
                manifest.app = std::move (app);
        }
        else if (key == "instrument")
        {
            if (auto instrument = parseInstrumentRecord (value))
                manifest.instruments.push_back (std::move (*instrument));
        }
    }

    // Also refuses a manifest without a format line.
    if (! formatAccepted)
    {
        error = "The update information is in a newer format. Download the latest Velmora from the website.";
        return std::nullopt;
    }
    // A manifest for another platform can carry a valid signature too, so the platform has to be
    // compared separately.
    if (manifest.platform != expectedPlatform)
    {
        error = "The update information is for another platform.";
        return std::nullopt;
    }
    error.clear();
    return manifest;
}

std::optional<UpdateManifest> fetchUpdateManifest (std::string& error, const UpdateServer& server)
{
    const DocumentVerifier verifier (server.publicKeyHex);
    // Tested before any network access.
    if (! verifier.keyValid || server.baseUrl.empty())
    {
        error = "Updates are not set up in this build of Velmora.";
        return std::nullopt;
    }

    HttpRequest request;
    request.url = server.manifestUrl();
    request.parameters = { { "platform", updatePlatform } };
    request.caFile = server.caFile;
    request.maxBodyBytes = maxManifestBytes;
    const auto response = httpRequest (request);

    if (response.status == 0)
    {
        error = "Could not reach the update server. Check the internet connection.";
        return std::nullopt;
    }
    if (response.status != 200)
    {
        error = serverTextForDisplay (response.body).toStdString();
        return std::nullopt;
    }
    // The manifest was longer than maxManifestBytes. An incomplete one could not pass the parser
    // anyway.
    if (response.truncated)
    {
        error = "The update information could not be read.";
        return std::nullopt;
    }
    return parseUpdateManifest (response.body, verifier.publicKey, updatePlatform, error);
}

// Cuts to maxChars first and then drops control characters, so the result can be shorter: "a", a
// line feed and "b" give "ab". Besides those below 0x20 it drops 0x7f and the range 0x80 to 0x9f.
juce::String serverTextForDisplay (const std::string& body, int maxChars)
{
    const auto text = json::textFromBytes (body.data(), body.size()).substring (0, maxChars);
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
            out += juce::String::charToString (c);
    }
    return out;
}

juce::String legalFileName (const juce::String& name)
{
    return juce::File::createLegalFileName (name);
}

// Accepts 1 to 128 letters, digits, ".", "_" and "-", without a leading dot. "1.2.0" passes; ".."
// fails by its first character and "a/b" by its separator.
bool isSafeFolderName (std::string_view name)
{
    if (name.empty() || name.front() == '.' || name.size() > 128)
        return false;
    return std::all_of (name.begin(), name.end(), [] (char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
               || c == '-';
    });
}

juce::File updateSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Velmora");
}

juce::var readUpdateSettings()
{
    juce::var parsed;
    juce::String error;
    const auto file = updatesJsonFile();
    if (file.existsAsFile() && json::parse (json::readTextFile (file), parsed, error) && parsed.isObject())
        return parsed;
    return juce::var (new juce::DynamicObject());
}

bool writeUpdateSettings (const juce::Identifier& key, const juce::var& value)
{
    // Reads the whole object first, so that the other keys survive the rewrite.
    auto settings = readUpdateSettings();
    settings.getDynamicObject()->setProperty (key, value);
    if (! updateSettingsFolder().createDirectory())
        return false;
    json::WriteOptions options;
    options.multiLine = true;
    return replaceFileAtomically (updatesJsonFile(), json::toString (settings, options));
}

juce::String checkStamp()
{
    return juce::Time::getCurrentTime().toISO8601 (false).substring (0, 10);
}

// Gives an empty text unless the record has an entry whose bundle still exists on disk, so an
// instrument deleted by hand counts as not installed.
juce::String installedInstrumentVersion (const juce::String& id)
{
    const auto record = getInstalledInstrumentsFile();
    // A juce::Identifier must not be empty, so an empty id is looked up as "_".
    const auto entry = record.getProperty (juce::Identifier (id.isEmpty() ? juce::String ("_") : id), {});
    if (! entry.isObject())
        return {};
    const auto bundle = entry.getProperty ("bundle", {}).toString();
    // Tests for an absolute path first, because juce::File expects one.
    if (bundle.isEmpty() || ! juce::File::isAbsolutePath (bundle) || ! juce::File (bundle).exists())
        return {};
    return entry.getProperty ("version", {}).toString();
}

juce::String runningVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return "0.0.0";
}

UpdatePrompt buildBackgroundPrompt (const UpdateManifest& manifest, const juce::String& versionRunning)
{
    UpdatePrompt prompt;
    // A skipped version hides the program's own line only; instruments are still counted.
    const auto skip = readUpdateSettings().getProperty ("skipVersion", {}).toString();
    if (manifest.app && isNewerVersion (manifest.app->version, versionRunning.toStdString())
        && skip != juce::String (manifest.app->version))
        prompt.lines.add ("Velmora " + juce::String (manifest.app->version) + " is available.");

    int updates = 0, missing = 0;
    for (const auto& instrument : manifest.instruments)
    {
        const auto installed = installedInstrumentVersion (instrument.id);
        // An instrument counts as missing or as an update, never both, and one that is up to date
        // counts as neither. With one update and two missing the lines read "1 instrument has an
        // update." and "2 full instruments are ready to download."
        if (installed.isEmpty())
            ++missing;
        else if (isNewerVersion (instrument.version, installed.toStdString()))
            ++updates;
    }
    if (updates > 0)
        prompt.lines.add (juce::String (updates) + (updates == 1 ? " instrument has an update." : " instruments have updates."));
    if (missing > 0)
        prompt.lines.add (juce::String (missing) + (missing == 1 ? " full instrument is" : " full instruments are")
                          + " ready to download.");
    if (! prompt.lines.isEmpty())
        prompt.buttons = { "Show me", "Later", manifest.app ? "Skip this version" : "Not now" };
    return prompt;
}

bool backgroundCheckDue()
{
    const auto settings = readUpdateSettings();
    // A missing setting counts as switched on.
    if (! (bool) settings.getProperty ("autoCheck", true))
        return false;
    return settings.getProperty ("lastCheck", {}).toString() != checkStamp();
}

void checkForUpdatesInBackground (InstalledCallback onInstalled)
{
    if (! backgroundCheckDue())
        return;
    // The result is ignored: if the worker is busy, this check is left out. lastCheck is not
    // written then, nor after a failed fetch, so the check stays due.
    UpdaterThreads::instance().launch ([onInstalled = std::move (onInstalled)] {
        std::string error;
        auto manifest = fetchUpdateManifest (error);
        if (! manifest)
            return;
        // Windows belong to the message thread. The manifest moves into the callback because the
        // worker's own copy may be gone before the callback runs.
        juce::MessageManager::callAsync ([manifest = std::move (*manifest), onInstalled] {
            showBackgroundUpdatePrompt (manifest, onInstalled);
        });
    });
}

UpdatePrompt prepareBackgroundPrompt (const UpdateManifest& manifest)
{
    // Written even if there turns out to be nothing to show, as the manifest did arrive.
    writeUpdateSettings ("lastCheck", checkStamp());
    return buildBackgroundPrompt (manifest, runningVersion());
}

void showBackgroundUpdatePrompt (const UpdateManifest& manifest, InstalledCallback onInstalled)
{
    const auto prompt = prepareBackgroundPrompt (manifest);
    if (prompt.lines.isEmpty())
        return;

    // showAsync returns at once and the answer comes later, so the callback gets its own copy of
    // the version instead of a reference to manifest.
    const auto appVersion = manifest.app ? juce::String (manifest.app->version) : juce::String();
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle ("Updates")
                       .withMessage (prompt.lines.joinIntoString ("\n"))
                       .withButton (prompt.buttons[0])
                       .withButton (prompt.buttons[1])
                       .withButton (prompt.buttons[2]);
    juce::AlertWindow::showAsync (options, [appVersion, onInstalled] (int result) {
        // Buttons map to 1, 2 and 0; Escape gives 0 as well, so it skips too.
        if (result == 1)
            showUpdatesDialog (onInstalled);
        else if (result == 0 && appVersion.isNotEmpty())
            writeUpdateSettings ("skipVersion", appVersion);
    });
}
} // namespace velmora::ui
