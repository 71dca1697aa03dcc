/*
 * Drives the update code end to end: parsing and verifying signed manifests, downloading over
 * HTTPS, installing bundles, the start-up prompt, the command-line harness and the dialog. The
 * fixture starts a local Python server, and a test sets up its replies by writing files into the
 * site folder, then reads the request log to see what was asked for. A fresh key pair signs the
 * manifests, and its public half goes into the endpoint handed to the code under test. Item sizes
 * and checksums must be computed from the same bytes that are served, or an install is refused
 * before the step a test is aimed at.
 */
#include "app/updates/InstrumentInstaller.h"
#include "app/updates/UpdatesDialog.h"
#include "app/updates/UpdateCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <sys/stat.h>

using namespace velmora::ui;

namespace
{
// sodium_bin2hex also writes a terminating zero, so the buffer needs one byte more than the
// digits; pop_back then drops it. A 32-byte key takes 65 bytes here and comes back as 64
// characters.
std::string hexOf (const unsigned char* data, size_t size)
{
    std::string out (size * 2 + 1, '\0');
    sodium_bin2hex (out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

// Test-only key pair, made fresh for every fixture; nothing else trusts it.
struct TestKey
{
    TestKey() { crypto_sign_keypair (pk, sk); }

    std::string publicHex() const { return hexOf (pk, sizeof pk); }

    // Builds a complete manifest text. The signature covers just the given lines, with a line feed
    // after each one including the last, and not the BEGIN and END markers. Anything changed in
    // those lines afterwards makes verification fail, which the tampering tests rely on.
    std::string sign (const std::vector<std::string>& lines) const
    {
        std::string signedText;
        for (const auto& line : lines)
            signedText += line + "\n";
        unsigned char sig[64];
        crypto_sign_detached (sig, nullptr, reinterpret_cast<const unsigned char*> (signedText.data()), signedText.size(), sk);
        // A 64-byte signature becomes 88 Base64 characters plus a terminating zero, so 100 bytes
        // are enough.
        char b64[100];
        sodium_bin2base64 (b64, sizeof b64, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
        return "-----BEGIN VELMORA MANIFEST-----\n" + signedText + "-----BEGIN SIGNATURE-----\n" + b64
               + "\n-----END VELMORA MANIFEST-----\n";
    }

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

// Has the length and digits of a SHA-512 in hex, so it passes the format rule where no download
// takes place, and serves as a mismatch where one does.
const std::string zeroSum (128, '0');

// Joins fields with bars. The bar depends on whether there is any text yet, so an empty first
// field would lose its bar; an empty field further on is kept, as in "7||C".
std::string record (std::initializer_list<std::string> fields)
{
    std::string out;
    for (const auto& f : fields)
        out += (out.empty() ? "" : "|") + f;
    return out;
}

// The command goes through the shell, so paths with blanks need quotes. Compare the result with 0
// only: other values are a raw wait status, not the exit code.
int run (const juce::String& command) { return std::system (command.toRawUTF8()); }

class UpdaterTest : public velmora::test::TempHomeTest
{
protected:
    // The order matters: the server needs the site folder and the certificate files when it
    // starts, and the endpoint can be filled in only once the server has printed its port.
    void SetUp() override
    {
        site = scratch().getChildFile ("site");
        ASSERT_TRUE (site.createDirectory());
        cert = scratch().getChildFile ("cert.pem");
        const auto keyFile = scratch().getChildFile ("key.pem");
        // The client connects to an IP address, so the certificate must list that address as a
        // subject alternative name. Being self-signed, it also acts as its own authority, which is
        // why the same file becomes caFile below.
        ASSERT_EQ (run ("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '"
                        + keyFile.getFullPathName() + "' -out '" + cert.getFullPathName() + "' 2>/dev/null"),
                   0);
        const auto script = juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("updates/update_server.py");
        juce::StringArray command;
        command.add ("python3");
        for (const auto& f : { script, site, cert, keyFile })
            command.add (f.getFullPathName());
        ASSERT_TRUE (server.start (command, juce::ChildProcess::wantStdOut));
        // The server prints its port as the first line. Reading single bytes stops exactly at the
        // newline, while a larger read could block waiting for more output. If the server exits
        // early, the loop ends with an empty port and the assertion below reports it.
        std::string port;
        char c = 0;
        while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
            port += c;
        ASSERT_FALSE (port.empty());
        endpoint.baseUrl = "https://127.0.0.1:" + port;
        endpoint.publicKeyHex = key.publicHex();
        endpoint.caFile = cert.getFullPathName().toStdString();
    }

    // GoogleTest also calls this when SetUp stopped at a failed assertion, so the server process
    // does not outlive a half-finished fixture.
    void TearDown() override { server.kill(); }

    // Sets what the server answers. The tests use "manifest.txt" and "item-7" for bodies, and the
    // endings ".status", ".redirect" and ".disposition" to change the reply. A failed write ends
    // this helper but not the test that called it.
    void put (const juce::String& name, const std::string& bytes)
    {
        ASSERT_TRUE (site.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
    }

    // Returns one line per request: method, path, item number and platform, with an absent value
    // left empty. That is why a manifest request shows two blanks before "linux" and a download
    // line ends in a blank. Dropping empty lines makes size() a true count of requests.
    juce::StringArray requests() const
    {
        juce::StringArray lines;
        lines.addLines (site.getChildFile ("requests.log").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // A ZIP made by Python's zipfile, so hostile entries (symlinks, "..")
    // can be written as a real archive would hold them.
    std::string makeZip (const juce::String& entriesPython)
    {
        const auto out = scratch().getChildFile ("made.zip");
        // The same file name is used on each call, so an old archive is removed first; otherwise a
        // failed script could hand back the previous one. Callers get the bytes, so archives made
        // earlier stay valid.
        out.deleteFile();
        const auto code = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n" + entriesPython + "\nz.close()\n";
        const auto codeFile = scratch().getChildFile ("makezip.py");
        codeFile.replaceWithText (code);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ (run ("python3 '" + codeFile.getFullPathName() + "' '" + out.getFullPathName() + "'"), 0);
        juce::MemoryBlock data;
        out.loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    // Describes a download that matches the given body: size and checksum are taken from it. Tests
    // that want a refusal change one field afterwards. The name stays "Chirpel" whatever the id,
    // so error texts are predictable.
    UpdateItem itemFor (const std::string& body, int number, const std::string& id = "chirpel",
                        const std::string& bundle = "Chirpel.vst3", const std::string& version = "1.1.0")
    {
        UpdateItem item;
        item.item = number;
        item.id = id;
        item.name = "Chirpel";
        item.version = version;
        item.bundle = bundle;
        item.size = (std::int64_t) body.size();
        item.sha512 = sha512Hex (body);
        return item;
    }

    juce::File site, cert;
    juce::ChildProcess server;
    TestKey key;
    // Tests that need a broken connection copy this and spoil one field, leaving the original
    // usable.
    UpdateServer endpoint;
};

// Python statements for makeZip. README.txt lies outside the bundle on purpose, to show that an
// install copies the bundle folder and nothing beside it.
const char* bundleZip = "z.writestr('Chirpel.vst3/Contents/x86_64-linux/Chirpel.so','plugin')\n"
                        "z.writestr('Chirpel.vst3/Contents/Resources/moduleinfo.json','{}')\n"
                        "z.writestr('README.txt','extra')\n";
} // namespace

// One bad record must not cost the user the others, while a wrong format, platform or signature
// rejects the whole manifest.
TEST (UpdateManifest, RecordsThatBreakARuleAreSkippedAndTheRestSurvive)
{
    TestKey key;
    std::array<std::uint8_t, 32> pk {};
    std::copy (std::begin (key.pk), std::end (key.pk), pk.begin());
    const std::string good = record ({ "7", "chirpel", "Chirpel", "1.2.0", "Chirpel.vst3", "100", zeroSum });

    // Each refused case departs from an acceptable record in one way, so a failure points to one
    // rule. The item number 4294967303 is 2^32 + 7: cut down to 32 bits it would turn into 7 and
    // look valid, so the parser has to check the range before narrowing.
    const struct { const char* name; std::string value; bool kept; } cases[] = {
        { "valid", good, true },
        { "six fields", record ({ "7", "chirpel", "Chirpel", "1.2.0", "Chirpel.vst3", "100" }), false },
        { "eight fields", good + "|x", false },
        { "upper-case extension", record ({ "7", "c", "C", "1.0", "Chirpel.VST3", "100", zeroSum }), false },
        { "slash in bundle", record ({ "7", "c", "C", "1.0", "a/Chirpel.vst3", "100", zeroSum }), false },
        { "dots in bundle", record ({ "7", "c", "C", "1.0", "..Chirpel.vst3", "100", zeroSum }), false },
        { "signed size", record ({ "7", "c", "C", "1.0", "Chirpel.vst3", "+100", zeroSum }), false },
        { "blank around a bar", record ({ "7", "c", "C", "1.0", "Chirpel.vst3", "100 ", zeroSum }), false },
        { "upper-case checksum", record ({ "7", "c", "C", "1.0", "Chirpel.vst3", "100", std::string (128, 'A') }), false },
        { "item beyond 32 bits", record ({ "4294967303", "c", "C", "1.0", "Chirpel.vst3", "100", zeroSum }), false },
        { "id climbing out", record ({ "7", "../..", "C", "1.0", "Chirpel.vst3", "100", zeroSum }), false },
        { "hidden id", record ({ "7", ".cache", "C", "1.0", "Chirpel.vst3", "100", zeroSum }), false },
        { "empty id", record ({ "7", "", "C", "1.0", "Chirpel.vst3", "100", zeroSum }), false },
        { "version not a folder name", record ({ "7", "c", "C", "1.0+b/x", "Chirpel.vst3", "100", zeroSum }), false },
        { "version not a version", record ({ "7", "c", "C", "one", "Chirpel.vst3", "100", zeroSum }), false },
    };
    for (const auto& c : cases)
    {
        std::string error;
        // The case under test comes before the good record, so the parser has to carry on past a
        // bad line. The count is then 1 for a refused record and 2 for a kept one; in the "valid"
        // case the same record appears twice and both copies stay. Blanks after the colon are
        // accepted here.
        const auto manifest = parseUpdateManifest (
            key.sign ({ "format: 1", "platform: linux", "instrument: " + c.value, "instrument: " + good }), pk, "linux", error);
        ASSERT_TRUE (manifest.has_value()) << c.name << ": " << error;
        EXPECT_EQ (manifest->instruments.size(), c.kept ? 2u : 1u) << c.name;
        // The last entry is the good record in either case, so these values show that a skipped
        // line did not disturb the one after it.
        EXPECT_EQ (manifest->instruments.back().size, 100);
        EXPECT_EQ (manifest->instruments.back().item, 7);
    }

    std::string error;
    // An app record has no id, name or bundle: it holds item, version, size, checksum and optional
    // notes. Notes run to the end of the line, so bars inside them survive, and the name is filled
    // in by the parser. The second record has an unusable version and must not replace the first.
    const auto apps = parseUpdateManifest (key.sign ({ "format:1", "platform:linux",
                                                       "app:" + record ({ "1", "2.0.0", "10", zeroSum, "Notes", "with | bar" }),
                                                       "app:" + record ({ "2", "bad", "10", zeroSum }) }),
                                           pk, "linux", error);
    ASSERT_TRUE (apps.has_value());
    ASSERT_TRUE (apps->app.has_value());
    EXPECT_EQ (apps->app->item, 1);
    EXPECT_EQ (apps->app->notes, "Notes|with | bar");
    EXPECT_EQ (apps->app->name, "Velmora");

    // A missing format line counts as a newer format and a missing platform line as another
    // platform. With no lines at all the format message wins, so format is checked before
    // platform. A later "format:2" rejects the manifest even after "format:1".
    const struct { std::vector<std::string> lines; const char* message; } failures[] = {
        { { "format:1", "format:2", "platform:linux" }, "The update information is in a newer format. Download the latest Velmora from the website." },
        { {}, "The update information is in a newer format. Download the latest Velmora from the website." },
        { { "format:1", "platform:windows" }, "The update information is for another platform." },
        { { "format:1" }, "The update information is for another platform." },
    };
    for (const auto& f : failures)
    {
        EXPECT_FALSE (parseUpdateManifest (key.sign (f.lines), pk, "linux", error).has_value());
        EXPECT_EQ (error, f.message);
    }
    EXPECT_FALSE (parseUpdateManifest ("garbage", pk, "linux", error).has_value());
    EXPECT_EQ (error, "The update information could not be read.");
    // Changed after signing, with the length kept. The altered platform would also be wrong, yet
    // the signature message is expected, so the signature must be checked before the contents are
    // judged.
    auto tampered = key.sign ({ "format:1", "platform:linux" });
    tampered.replace (tampered.find ("linux"), 5, "linuX");
    EXPECT_FALSE (parseUpdateManifest (tampered, pk, "linux", error).has_value());
    EXPECT_EQ (error, "The update information is not signed by Velmora.");
}

TEST_F (UpdaterTest, FetchesTheManifestOverHttpsAndReportsEachFailure)
{
    put ("manifest.txt", key.sign ({ "format:1", "platform:linux", "app:" + record ({ "1", "9.0.0", "10", zeroSum }) }));
    std::string error;
    auto manifest = fetchUpdateManifest (error, endpoint);
    ASSERT_TRUE (manifest.has_value()) << error;
    EXPECT_EQ (manifest->app->version, "9.0.0");
    EXPECT_EQ (requests()[0], "GET /licence/api/manifest.php  linux");

    // Format 2 would normally ask the user to get a newer program. Unsigned text must not be able
    // to bring up that advice, so the signature error has to come first here as well.
    auto tampered = key.sign ({ "format:1", "platform:linux" });
    tampered.replace (tampered.find ("format:1"), 8, "format:2");
    put ("manifest.txt", tampered);
    EXPECT_FALSE (fetchUpdateManifest (error, endpoint));
    EXPECT_EQ (error, "The update information is not signed by Velmora.");

    // On an HTTP error the server's own text is shown, cut to 300 bytes and then stripped of
    // control characters. The first part is 23 bytes long, counting the bell, carriage return and
    // line feed, so 277 x's fit; removing those three characters leaves 297.
    put ("manifest.status", "503");
    put ("manifest.txt", "Down for\x07 maintenance\r\n" + std::string (400, 'x'));
    EXPECT_FALSE (fetchUpdateManifest (error, endpoint));
    EXPECT_EQ (error, "Down for maintenance" + std::string (300 - 23, 'x'));
    // The override must go, or the following steps would still get status 503.
    site.getChildFile ("manifest.status").deleteFile();

    put ("manifest.txt", std::string (maxManifestBytes + 10, 'x'));
    EXPECT_FALSE (fetchUpdateManifest (error, endpoint));
    EXPECT_EQ (error, "The update information could not be read.");

    // A redirect off HTTPS is not followed; neither is a server whose
    // certificate nothing vouches for.
    put ("manifest.redirect", "http://127.0.0.1:1/licence/api/manifest.php");
    EXPECT_FALSE (fetchUpdateManifest (error, endpoint));
    EXPECT_EQ (error, "Could not reach the update server. Check the internet connection.");
    site.getChildFile ("manifest.redirect").deleteFile();
    auto untrusted = endpoint;
    // Without caFile the self-signed certificate has no authority behind it, so the connection
    // fails although the server is the same.
    untrusted.caFile.clear();
    EXPECT_FALSE (fetchUpdateManifest (error, untrusted));
    EXPECT_EQ (error, "Could not reach the update server. Check the internet connection.");

    const int before = requests().size();
    auto keyless = endpoint;
    // The right length, 64 characters, but the last is not a hex digit. A key that cannot be used
    // has to stop the check before any connection, which the unchanged request count proves.
    keyless.publicKeyHex = std::string (63, 'a') + "g";
    EXPECT_FALSE (fetchUpdateManifest (error, keyless));
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (requests().size(), before);
}

TEST_F (UpdaterTest, InstallsAnInstrumentOnlyFromACheckedArchive)
{
    const auto body = makeZip (bundleZip);
    put ("item-7", body);
    juce::Array<juce::File> installed;
    bool inUse = false;
    // An empty string means success; any other value is the message for the user. Installed
    // bundles and the in-use flag come back through the last two arguments.
    ASSERT_EQ (installInstrument (itemFor (body, 7), endpoint, {}, installed, inUse), juce::String());

    const auto dest = tempHome.home().getChildFile (".vst3/Chirpel.vst3");
    EXPECT_EQ (installed, juce::Array<juce::File> { dest });
    EXPECT_FALSE (inUse);
    EXPECT_EQ (dest.getChildFile ("Contents/x86_64-linux/Chirpel.so").loadFileAsString(), "plugin");
    EXPECT_FALSE (tempHome.home().getChildFile (".vst3/README.txt").exists());
    // The staging folder for this id is removed once the bundle is in place, otherwise the next
    // start would install it again.
    EXPECT_FALSE (pendingInstrumentsFolder().getChildFile ("chirpel").exists());
    EXPECT_TRUE (requests().contains ("POST /licence/api/download.php 7 "));
    EXPECT_EQ (installedInstrumentVersion ("chirpel"), "1.1.0");
    EXPECT_EQ (getInstalledInstrumentsFile()["chirpel"]["bundle"].toString(), dest.getFullPathName());
    EXPECT_TRUE (installedInstrumentsFile().loadFileAsString().contains ("\r\n"));

    // Every refusal leaves the installed bundle and the disk as they were.
    auto wrongSum = itemFor (body, 7);
    wrongSum.sha512 = zeroSum;
    auto longer = itemFor (body, 7);
    // The checksum still fits the served body, but the item now promises one byte less, so it is
    // the size limit that refuses this download.
    longer.size -= 1;
    // An empty item means that the loop makes a matching one for the archive, so size and checksum
    // pass and the zip checks themselves are reached. In the symlink case the upper 16 bits of
    // external_attr hold the Unix file mode, which marks the entry as a link.
    const struct { const char* name; std::string zip; UpdateItem item; juce::String error; } cases[] = {
        { "checksum", body, wrongSum, "The download of Chirpel was damaged or changed (checksum mismatch). Nothing was installed." },
        { "one byte more than promised", body, longer, "The download of Chirpel was damaged or changed (checksum mismatch). Nothing was installed." },
        { "not a zip", "plain text", itemFor ("plain text", 8), "The download of Chirpel is not a zip file." },
        { "dot dot", makeZip ("z.writestr('Chirpel.vst3/../../evil','x')"), {}, "The zip of Chirpel has unsafe paths." },
        { "dots inside a name", makeZip ("z.writestr('Chirpel.vst3/a..b','x')"), {}, "The zip of Chirpel has unsafe paths." },
        { "absolute", makeZip ("z.writestr('/tmp/evil','x')"), {}, "The zip of Chirpel has unsafe paths." },
        { "symlink", makeZip ("i=zipfile.ZipInfo('Chirpel.vst3/link')\ni.create_system=3\ni.external_attr=(0o120777<<16)\nz.writestr(i,'/etc')"),
          {}, "The zip of Chirpel has unsafe paths." },
        { "bundle one level down", makeZip ("z.writestr('top/Chirpel.vst3/x','x')"), {}, "The zip of Chirpel does not contain Chirpel.vst3." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first three cases bring their own items, 7 and 8. The others have zero for size and
        // number and are served as item 9, overwritten on each round.
        const auto item = c.item.size > 0 || c.item.item > 0 ? c.item : itemFor (c.zip, 9);
        put ("item-" + juce::String (item.item), c.zip);
        // Cleared so that the check for an empty list is about this call and not an earlier one.
        installed.clear();
        EXPECT_EQ (installInstrument (item, endpoint, {}, installed, inUse), c.error);
        EXPECT_TRUE (installed.isEmpty());
        EXPECT_EQ (dest.getChildFile ("Contents/x86_64-linux/Chirpel.so").loadFileAsString(), "plugin");
        EXPECT_FALSE (scratch().getSiblingFile ("evil").exists());
        EXPECT_FALSE (juce::File ("/tmp/evil").exists());
    }

    // A refusal by the server is passed on as its own text, without the trailing newline.
    put ("item-11.status", "404");
    put ("item-11", "No such item\n");
    EXPECT_EQ (installInstrument (itemFor ("x", 11), endpoint, {}, installed, inUse), "No such item");
}

TEST_F (UpdaterTest, TheProgramPackageIsSavedUnderItsOwnNameAndNeverExecutable)
{
    const std::string body = "PK package bytes";
    put ("item-3", body);
    // The server suggests a script name. The saved name must come from the version and platform
    // instead, so a reply cannot choose what the file is called.
    put ("item-3.disposition", "attachment; filename=\"run-me.sh\"");
    auto app = itemFor (body, 3);
    app.version = "2.0.0";

    juce::File first, second;
    ASSERT_EQ (downloadAppPackage (app, endpoint, {}, first), juce::String());
    // A second download of the same version does not overwrite the first: it gets the next free
    // name, ending in "linux2.zip".
    ASSERT_EQ (downloadAppPackage (app, endpoint, {}, second), juce::String());
    const auto downloads = tempHome.home().getChildFile ("Downloads");
    EXPECT_EQ (first, downloads.getChildFile ("Velmora-2.0.0-linux.zip"));
    EXPECT_EQ (second, downloads.getChildFile ("Velmora-2.0.0-linux2.zip"));
    EXPECT_EQ (first.loadFileAsString(), juce::String (body));
    struct stat info {};
    ASSERT_EQ (::stat (first.getFullPathName().toRawUTF8(), &info), 0);
    // The mask 0111 picks the execute bits for owner, group and others; none may be set.
    EXPECT_EQ (info.st_mode & 0111, 0u);
    EXPECT_TRUE (requests().contains ("GET /licence/api/download.php 3 "));

    auto changed = app;
    // The bytes arrive intact but do not fit this checksum. The count of two files below shows
    // that the rejected download leaves nothing behind, not even a partial file.
    changed.sha512 = sha512Hex ("other");
    juce::File none;
    EXPECT_EQ (downloadAppPackage (changed, endpoint, {}, none),
               "The download was damaged or changed (checksum mismatch), so it was deleted. Try again.");
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (UpdaterTest, StagedInstrumentsAreInstalledAtStartUp)
{
    const auto pending = pendingInstrumentsFolder();
    const auto write = [] (const juce::File& f, const juce::String& text) {
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText (text));
    };
    // The four ids cover different cases: "ondrel" replaces an older bundle and has blanks around
    // its name to be trimmed, "kestrin" has no name.txt and takes its name from the bundle,
    // "twice" has two bundles and "empty" has none, so neither of those can be installed.
    write (pending.getChildFile ("ondrel/1.4.0/Ondrel.vst3/Contents/x"), "new");
    write (pending.getChildFile ("ondrel/1.4.0/name.txt"), "  Ondrel \n");
    write (pending.getChildFile ("kestrin/2.0/Kestrin.vst3/Contents/x"), "k");
    write (pending.getChildFile ("twice/1.0/A.vst3/x"), "a");
    write (pending.getChildFile ("twice/1.0/B.vst3/x"), "b");
    write (pending.getChildFile ("empty/1.0/name.txt"), "Empty");
    write (userVst3Folder().getChildFile ("Ondrel.vst3/Contents/x"), "old");

    installPendingInstruments();

    EXPECT_EQ (userVst3Folder().getChildFile ("Ondrel.vst3/Contents/x").loadFileAsString(), "new");
    EXPECT_TRUE (userVst3Folder().getChildFile ("Kestrin.vst3/Contents/x").existsAsFile());
    EXPECT_FALSE (userVst3Folder().getChildFile ("A.vst3").exists());
    // Refused entries are removed too, so they are not tried again at each start.
    EXPECT_EQ (pending.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto record = getInstalledInstrumentsFile();
    EXPECT_EQ (record["ondrel"]["name"].toString(), "Ondrel");
    EXPECT_EQ (record["ondrel"]["version"].toString(), "1.4.0");
    EXPECT_EQ (record["kestrin"]["name"].toString(), "Kestrin");
    EXPECT_FALSE (record.hasProperty ("twice"));
    EXPECT_FALSE (record.hasProperty ("empty"));
}

TEST_F (UpdaterTest, TheStartUpPromptCountsWhatIsNewAndMissing)
{
    UpdateManifest manifest;
    // The prompt compares versions and looks at what is installed, so an empty body is enough for
    // these items.
    manifest.app = itemFor ("", 1);
    manifest.app->version = "2.0.0";
    auto installedOne = itemFor ("", 2, "ondrel", "Ondrel.vst3", "1.5.0");
    auto missing = itemFor ("", 3, "kestrin", "Kestrin.vst3", "1.0.0");
    auto removedByHand = itemFor ("", 4, "chirpel", "Chirpel.vst3", "1.0.0");
    manifest.instruments = { installedOne, missing, removedByHand };
    const auto ondrel = userVst3Folder().getChildFile ("Ondrel.vst3");
    ASSERT_TRUE (ondrel.createDirectory());
    // "ondrel" has both a record and a folder, so 1.4.0 against 1.5.0 counts as an update.
    // "chirpel" is recorded at the current version but its folder does not exist; together with
    // "kestrin", which was never recorded, that makes two ready to download.
    writeInstalledInstruments ("ondrel", "Ondrel", "1.4.0", ondrel);
    writeInstalledInstruments ("chirpel", "Chirpel", "1.0.0", userVst3Folder().getChildFile ("Chirpel.vst3"));

    auto prompt = buildBackgroundPrompt (manifest, "1.0.0");
    EXPECT_EQ (prompt.lines, juce::StringArray ({ "Velmora 2.0.0 is available.", "1 instrument has an update.",
                                                  "2 full instruments are ready to download." }));
    EXPECT_EQ (prompt.buttons, juce::StringArray ({ "Show me", "Later", "Skip this version" }));

    // Skipping a program version hides just the program's line; instrument news is still shown.
    writeUpdateSettings ("skipVersion", "2.0.0");
    prompt = buildBackgroundPrompt (manifest, "1.0.0");
    EXPECT_EQ (prompt.lines[0], "1 instrument has an update.");
    // With no program version on offer there is nothing to skip, so the third button becomes "Not
    // now".
    manifest.app.reset();
    EXPECT_EQ (buildBackgroundPrompt (manifest, "1.0.0").buttons[2], "Not now");
    manifest.instruments.clear();
    EXPECT_TRUE (buildBackgroundPrompt (manifest, "1.0.0").lines.isEmpty());

    EXPECT_TRUE (backgroundCheckDue());
    EXPECT_EQ (checkStamp().length(), 10);
    writeUpdateSettings ("lastCheck", checkStamp());
    EXPECT_FALSE (backgroundCheckDue());
    // The stored stamp no longer equals the current one, so the switched-off autoCheck is what
    // keeps the check from being due.
    writeUpdateSettings ("lastCheck", "x");
    writeUpdateSettings ("autoCheck", false);
    EXPECT_FALSE (backgroundCheckDue());
    // Writing other keys must leave earlier settings in place.
    const auto settings = readUpdateSettings();
    EXPECT_EQ (settings["skipVersion"].toString(), "2.0.0");
}

TEST_F (UpdaterTest, TheHarnessChecksAndInstallsThroughTheSameSteps)
{
    const auto body = makeZip (bundleZip);
    put ("item-7", body);
    const auto chirpel = itemFor (body, 7);
    put ("manifest.txt", key.sign ({ "format:1", "platform:linux", "app:" + record ({ "1", "0.0.1", "10", zeroSum }),
                                     "instrument:" + record ({ "7", "chirpel", "Chirpel", "1.1.0", "Chirpel.vst3",
                                                               std::to_string (chirpel.size), chirpel.sha512 }) }));
    // These arguments point the harness at the fixture's server, key and certificate. The local
    // name hides the fixture's child process of the same name for the rest of this test.
    const juce::StringArray server { "--base-url", endpoint.baseUrl, "--key", endpoint.publicKeyHex, "--ca", cert.getFullPathName() };

    juce::String out, err;
    auto args = juce::StringArray { "updates", "check" };
    args.addArray (server);
    ASSERT_EQ (velmora::test::runVtool (args, &out, &err), 0) << err;
    auto result = juce::JSON::parse (out);
    EXPECT_TRUE ((bool) result["installEnabled"]);
    // The archive is so small that its size rounds to 0.0 MB.
    EXPECT_TRUE (result["instrumentsText"].toString().startsWith ("Chirpel  -  not installed (0.0 MB)\n"));

    args = juce::StringArray { "updates", "install" };
    args.addArray (server);
    ASSERT_EQ (velmora::test::runVtool (args, &out, &err), 0) << err;
    result = juce::JSON::parse (out);
    EXPECT_EQ (result["status"].toString(), "Installed 1 instrument.");
    EXPECT_EQ (installedInstrumentVersion ("chirpel"), "1.1.0");

    const int before = requests().size();
    args = juce::StringArray { "updates", "check", "--base-url", endpoint.baseUrl, "--key", "nothex" };
    ASSERT_NE (velmora::test::runVtool (args, &out, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_EQ (requests().size(), before); // the bad key made no request
}

namespace
{
// Finds the first label directly inside the parent whose text begins this way; nested components
// are not searched. An empty result means that no label matched.
juce::String labelText (juce::Component& parent, const juce::String& start)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith (start))
            return label->getText();
    return {};
}

// Matches the whole button text among direct children and gives null otherwise. The dialog test
// uses the result straight away, so the text passed must be exact.
juce::Button* button (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}
} // namespace

TEST_F (UpdaterTest, TheDialogChecksInstallsAndShowsWhatIsUpToDate)
{
    // Must come before the dialog: components need JUCE's message manager, and since locals are
    // destroyed in reverse order it is still there when the dialog goes.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto body = makeZip (bundleZip);
    put ("item-7", body);
    const auto chirpel = itemFor (body, 7);
    put ("manifest.txt", key.sign ({ "format:1", "platform:linux",
                                     "app:" + record ({ "1", "99.0", "1048576", zeroSum, "Faster export" }),
                                     "instrument:" + record ({ "7", "chirpel", "Chirpel", "1.1.0", "Chirpel.vst3",
                                                               std::to_string (chirpel.size), chirpel.sha512 }) }));
    juce::Array<juce::File> reported;
    auto dialog = createUpdatesComponent ([&] (const juce::Array<juce::File>& b) { reported = b; }, endpoint);
    // Waits until the button is enabled again, which marks the end of an operation, and keeps
    // dispatching messages meanwhile so that the dialog can take in the result. It gives up
    // quietly after 200 rounds of 20 ms, about 4 seconds, and leaves the failure to the checks
    // that follow.
    const auto settle = [&] (const juce::String& buttonText) {
        for (int i = 0; i < 200 && ! button (*dialog, buttonText)->isEnabled(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };
    // Nothing was clicked: the dialog starts a check by itself when it is created.
    settle ("Check again");

    // The offered size of 1048576 bytes is 1024 * 1024 and is therefore shown as 1.0 MB.
    EXPECT_EQ (labelText (*dialog, "You have"), "You have version 0.0.0.\nVersion 99.0 is available (1.0 MB).\nFaster export");
    EXPECT_TRUE (labelText (*dialog, "Chirpel").startsWith ("Chirpel  -  not installed (0.0 MB)\n"));
    EXPECT_TRUE (button (*dialog, "Download update")->isEnabled());
    ASSERT_TRUE (button (*dialog, "Install / update instruments")->isEnabled());
    EXPECT_EQ (readUpdateSettings()["lastCheck"].toString(), checkStamp());

    // As the window shows it: on the window's own background.
    juce::Image snapshot (juce::Image::ARGB, dialog->getWidth(), dialog->getHeight(), true);
    {
        juce::Graphics g (snapshot);
        g.fillAll (juce::Colour (0xff17191d));
        dialog->paintEntireComponent (g, false);
        // The stream closes at the end of this block, so the picture is complete on disk before it
        // may be copied at the end of the test.
        juce::FileOutputStream png (scratch().getChildFile ("updates-dialog.png"));
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, png));
    }

    // Calling the handler directly runs it at once, without a message round trip, so the next line
    // can already see the disabled button.
    button (*dialog, "Install / update instruments")->onClick();
    EXPECT_FALSE (button (*dialog, "Check again")->isEnabled()); // one operation at a time
    settle ("Check again");
    EXPECT_EQ (labelText (*dialog, "Installed"), "Installed 1 instrument.");
    EXPECT_EQ (labelText (*dialog, "Chirpel"), "Chirpel  -  1.1.0, up to date\n\nThey are installed in "
                                                  + userVst3Folder().getFullPathName() + ", so your other DAWs can use them too.");
    EXPECT_FALSE (button (*dialog, "Install / update instruments")->isEnabled());
    EXPECT_EQ (reported.size(), 1);
    // Set this variable to a file path to keep the rendered picture after the scratch folder is
    // gone.
    if (const char* keep = std::getenv ("VELMORA_KEEP_SNAPSHOT"))
        scratch().getChildFile ("updates-dialog.png").copyFileTo (juce::File (keep));
}

TEST (UpdatesStatus, TextsAndSummaries)
{
    UpdateManifest manifest;
    EXPECT_EQ (describeUpdates (manifest, "1.0", false).instrumentsText.upToFirstOccurrenceOf ("\n", false, false),
               "No instruments are available for download yet.");
    manifest.app = UpdateItem {};
    // "1.0" and "1.0.0" count as the same version, so no update is offered.
    manifest.app->version = "1.0.0";
    const auto latest = describeUpdates (manifest, "1.0", false);
    EXPECT_EQ (latest.appText, "You have version 1.0. This is the latest version.");
    EXPECT_FALSE (latest.downloadEnabled);
    // With no manifest yet, the text is limited to the version the user has.
    EXPECT_EQ (describeUpdates (std::nullopt, "1.0", false).appText, "You have version 1.0.");

    InstallRunResult inUseOnly;
    inUseOnly.someInUse = true;
    EXPECT_EQ (installSummary (inUseOnly), "Some instruments were in use: restart Velmora to finish updating them.");
    // The count comes first, then the error texts in their order, joined by blanks, so a partial
    // success is reported together with its failures.
    InstallRunResult mixed;
    mixed.installedBundles.add (juce::File ("/a.vst3"));
    mixed.installedBundles.add (juce::File ("/b.vst3"));
    mixed.errors = { "One failed.", "Two failed." };
    EXPECT_EQ (installSummary (mixed), "Installed 2 instruments. One failed. Two failed.");
}

TEST_F (UpdaterTest, AManifestSignedByAnotherEd25519SignerVerifies)
{
    // openssl signs here, so the check does not only agree with itself.
    const auto dir = scratch();
    const auto q = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
    const auto pem = dir.getChildFile ("signer.pem"), der = dir.getChildFile ("signer.der");
    const auto message = dir.getChildFile ("signed.txt"), sig = dir.getChildFile ("sig.bin");
    ASSERT_EQ (run ("openssl genpkey -algorithm ed25519 -out " + q (pem)), 0);
    ASSERT_EQ (run ("openssl pkey -in " + q (pem) + " -pubout -outform DER -out " + q (der)), 0);
    const std::string signedText = "format:1\nplatform:linux\n";
    message.replaceWithData (signedText.data(), signedText.size());
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
    ASSERT_EQ (run ("openssl pkeyutl -sign -rawin -inkey " + q (pem) + " -in " + q (message) + " -out " + q (sig)), 0);

    juce::MemoryBlock keyDer, sigBytes;
    der.loadFileAsData (keyDer);
    sig.loadFileAsData (sigBytes);
    ASSERT_EQ (sigBytes.getSize(), 64u);
    ASSERT_GE (keyDer.getSize(), 32u);
    std::array<std::uint8_t, 32> pk {};
    // The DER form of an Ed25519 public key puts a fixed header before the raw key, so the last 32
    // bytes are the key.
    std::memcpy (pk.data(), static_cast<const char*> (keyDer.getData()) + keyDer.getSize() - 32, 32);

    // JUCE's own Base64 is not the standard alphabet: encode with openssl.
    ASSERT_EQ (run ("openssl base64 -A -in " + q (sig) + " -out " + q (dir.getChildFile ("sig.b64"))), 0);
    const auto standard = dir.getChildFile ("sig.b64").loadFileAsString().trim().toStdString();
    // The signature was made over plain lines ending in line feeds, but this text has CRLF endings
    // and blanks before "format". It must still verify, so the parser has to trim each line and
    // restore the line feeds before checking.
    const auto text = "-----BEGIN VELMORA MANIFEST-----\r\n  format:1\r\nplatform:linux\r\n-----BEGIN SIGNATURE-----\r\n"
                      + standard + "\r\n-----END VELMORA MANIFEST-----\r\n";
    std::string error;
    EXPECT_TRUE (parseUpdateManifest (text, pk, "linux", error).has_value()) << error;

    // And the download checksum agrees with sha512sum.
    ASSERT_EQ (run ("sha512sum " + q (message) + " | cut -c1-128 > " + q (dir.getChildFile ("sum.txt"))), 0);
    EXPECT_EQ (dir.getChildFile ("sum.txt").loadFileAsString().trim().toStdString(), sha512Hex (signedText));
}

TEST_F (UpdaterTest, ABundleInUseStaysStagedAndIsInstalledAtTheNextStart)
{
    const auto body = makeZip (bundleZip);
    put ("item-7", body);
    juce::Array<juce::File> installed;
    bool inUse = false;
    ASSERT_EQ (installInstrument (itemFor (body, 7), endpoint, {}, installed, inUse), juce::String());
    const auto dest = userVst3Folder().getChildFile ("Chirpel.vst3");

    // An immutable folder stands in for a bundle a running host holds: it can
    // be neither moved nor deleted, even by root.
    const auto held = "'" + dest.getFullPathName() + "'";
    // Setting this flag needs privileges and a file system that supports it, so the test is
    // skipped where the command fails.
    if (run ("chattr +i " + held + " 2>/dev/null") != 0)
        GTEST_SKIP() << "chattr is not available here";
    // Clears the flag even when an assertion leaves the test early; otherwise the temporary home
    // could not be deleted.
    struct Release { juce::String path; ~Release() { run ("chattr -i " + path); } } release { held };

    const auto newer = makeZip ("z.writestr('Chirpel.vst3/Contents/x86_64-linux/Chirpel.so','newer')");
    put ("item-8", newer);
    installed.clear();
    // A bundle in use is not an error: the message stays empty and inUse reports it. The checked
    // download waits in the pending folder, while the old bundle and its recorded version stay as
    // they were.
    EXPECT_EQ (installInstrument (itemFor (newer, 8, "chirpel", "Chirpel.vst3", "1.2.0"), endpoint, {}, installed, inUse),
               juce::String());
    EXPECT_TRUE (inUse);
    EXPECT_TRUE (installed.isEmpty());
    EXPECT_EQ (dest.getChildFile ("Contents/x86_64-linux/Chirpel.so").loadFileAsString(), "plugin");
    EXPECT_EQ (installedInstrumentVersion ("chirpel"), "1.1.0");
    EXPECT_TRUE (pendingInstrumentsFolder().getChildFile ("chirpel/1.2.0/Chirpel.vst3").isDirectory());
    // The hidden folder used while swapping bundles must not be left among the plug-ins after a
    // failed swap.
    EXPECT_FALSE (dest.getSiblingFile (".Chirpel.vst3.incoming").exists());

    installPendingInstruments(); // still held: kept for another start
    EXPECT_TRUE (pendingInstrumentsFolder().getChildFile ("chirpel/1.2.0").isDirectory());

    run ("chattr -i " + held);
    // The same call that kept the bundle waiting now succeeds, with no new download; the record
    // moves to 1.2.0 and the staging folder goes away.
    installPendingInstruments();
    EXPECT_EQ (dest.getChildFile ("Contents/x86_64-linux/Chirpel.so").loadFileAsString(), "newer");
    EXPECT_EQ (installedInstrumentVersion ("chirpel"), "1.2.0");
    EXPECT_EQ (getInstalledInstrumentsFile()["chirpel"]["name"].toString(), "Chirpel");
    EXPECT_FALSE (pendingInstrumentsFolder().getChildFile ("chirpel").exists());
}
