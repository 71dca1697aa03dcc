// vtool updates: the updater's steps against a given server and key (by
// default the build's own): version comparison, manifest reading, the check,
// downloads, installs, the start-up prompt and the start-up install.
#include "tools/vtool/Vtool.h"

#include "app/updates/InstrumentInstaller.h"
#include "app/updates/UpdateCheck.h"
#include "app/updates/UpdatesDialog.h"

using namespace velmora::ui;

namespace
{
// The length is passed along, so the bytes need no terminator, and they are read as UTF-8 rather
// than as plain ASCII.
juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// A text that parseVersion refuses still gives an object, with "ok" false and an empty "parts"
// list. Otherwise the first partCount entries are listed and the rest of the parts array is left
// out.
juce::var describeVersion (const juce::String& version)
{
    const auto parsed = parseVersion (version.toStdString());
    juce::Array<juce::var> parts;
    if (parsed)
        for (int i = 0; i < parsed->partCount; ++i)
            parts.add (parsed->parts[(size_t) i]);
    return vtool::object ({ { "ok", parsed.has_value() }, { "parts", parts } });
}

// The size is cast because juce::var has a constructor for signed 64-bit integers but none for
// unsigned ones.
juce::var describeItem (const UpdateItem& item)
{
    return vtool::object ({ { "item", item.item }, { "id", text (item.id) }, { "name", text (item.name) },
                            { "version", text (item.version) }, { "bundle", text (item.bundle) },
                            { "size", (juce::int64) item.size }, { "sha512", text (item.sha512) }, { "notes", text (item.notes) } });
}

// The keys are the same whether reading worked or not: without a manifest "platform" is empty,
// "app" is null and "instruments" is an empty list. "app" is also null for a valid manifest that
// has no program package, so "ok" is what tells the two apart.
juce::var describeManifest (const std::optional<UpdateManifest>& manifest, const std::string& error)
{
    juce::Array<juce::var> instruments;
    if (manifest)
        for (const auto& instrument : manifest->instruments)
            instruments.add (describeItem (instrument));
    return vtool::object ({ { "ok", manifest.has_value() },
                            { "error", text (error) },
                            { "platform", manifest ? text (manifest->platform) : juce::String() },
                            { "app", manifest && manifest->app ? describeItem (*manifest->app) : juce::var() },
                            { "instruments", instruments } });
}

// Starts from the built-in server and hands its own values over as fallbacks, so --key can be
// given without --base-url and the reverse. The --ca file is resolved to a full path first;
// without that option caFile keeps its built-in value.
UpdateServer serverFrom (const juce::StringArray& args)
{
    auto server = UpdateServer::builtIn();
    server.baseUrl = vtool::optionValue (args, "--base-url", text (server.baseUrl)).toStdString();
    server.publicKeyHex = vtool::optionValue (args, "--key", text (server.publicKeyHex)).toStdString();
    const auto ca = vtool::optionValue (args, "--ca");
    if (ca.isNotEmpty())
        server.caFile = vtool::fileArg (ca).getFullPathName().toStdString();
    return server;
}

// Positional arguments after the subcommand, options and their values left out.
juce::StringArray positional (const juce::StringArray& args)
{
    juce::StringArray out;
    for (int i = 1; i < args.size(); ++i)
    {
        // Skipping one more index drops the option's value too: "install a --key K b" gives "a"
        // and "b". Other words starting with "--" stay in the list, so "check --x" fails the
        // isEmpty test below and ends at the usage message.
        if (args[i] == "--base-url" || args[i] == "--key" || args[i] == "--ca")
            ++i;
        else
            out.add (args[i]);
    }
    return out;
}

juce::Array<juce::var> paths (const juce::Array<juce::File>& files)
{
    juce::Array<juce::var> out;
    for (const auto& f : files)
        out.add (f.getFullPathName());
    return out;
}

const char* usage = "version A B | manifest FILE | check | download-app | install [ID...] | background | pending"
                    " [--base-url URL --key HEX --ca FILE]";

// Each branch tests the subcommand together with its number of positional arguments, so a known
// name with the wrong count falls through to the usage message at the end. The value returned is
// the command's result, 0 for success.
vtool::Registrar updates ("updates", usage, [] (const juce::StringArray& args) {
    const auto sub = args.isEmpty() ? juce::String() : args[0];
    const auto rest = positional (args);
    const auto server = serverFrom (args);

    if (sub == "version" && rest.size() == 2)
        return vtool::printJson (vtool::object ({ { "a", describeVersion (rest[0]) },
                                                  { "b", describeVersion (rest[1]) },
                                                  { "newer", isNewerVersion (rest[0].toStdString(), rest[1].toStdString()) } }));

    if (sub == "manifest" && rest.size() == 1)
    {
        juce::MemoryBlock data;
        if (! vtool::fileArg (rest[0]).loadFileAsData (data))
            return vtool::fail ("cannot read " + rest[0]);
        const DocumentVerifier verifier (server.publicKeyHex);
        // Checked before the key is used, so that a mistyped key is reported as such and not as a
        // fault in the manifest.
        if (! verifier.keyValid)
            return vtool::fail ("the key is not 64 hex digits");
        std::string error;
        // The view points into data without copying it and carries the size, since a file's bytes
        // have no terminator.
        const auto manifest = parseUpdateManifest (std::string_view (static_cast<const char*> (data.getData()), data.getSize()),
                                                   verifier.publicKey, updatePlatform, error);
        // The report is printed in both cases; the error then decides the result.
        vtool::printJson (describeManifest (manifest, error));
        return manifest ? 0 : vtool::fail (text (error));
    }

    if (sub == "check" && rest.isEmpty())
    {
        std::string error;
        const auto manifest = fetchUpdateManifest (error, server);
        // Takes the optional itself, so the status texts are also built and printed when the fetch
        // failed.
        const auto status = describeUpdates (manifest, runningVersion(), false);
        vtool::printJson (vtool::object ({ { "ok", manifest.has_value() }, { "error", text (error) },
                                           { "appText", status.appText }, { "instrumentsText", status.instrumentsText },
                                           { "downloadEnabled", status.downloadEnabled },
                                           { "installEnabled", status.installEnabled } }));
        return manifest ? 0 : vtool::fail (text (error));
    }

    if (sub == "download-app" && rest.isEmpty())
    {
        std::string error;
        const auto manifest = fetchUpdateManifest (error, server);
        if (! manifest)
            return vtool::fail (text (error));
        if (! manifest->app)
            return vtool::fail ("the manifest offers no program package");
        juce::File saved;
        // An empty text means success, and saved is reported in that case alone.
        const auto failure = downloadAppPackage (*manifest->app, server, {}, saved);
        vtool::printJson (vtool::object ({ { "error", failure }, { "file", failure.isEmpty() ? saved.getFullPathName() : juce::String() } }));
        return failure.isEmpty() ? 0 : vtool::fail (failure);
    }

    if (sub == "install")
    {
        std::string error;
        const auto manifest = fetchUpdateManifest (error, server);
        if (! manifest)
            return vtool::fail (text (error));
        auto selected = instrumentsToInstall (*manifest);
        // IDs can narrow the list but not extend it: one that instrumentsToInstall did not return
        // adds nothing. Without IDs the whole list is installed.
        if (! rest.isEmpty())
            selected.erase (std::remove_if (selected.begin(), selected.end(),
                                            [&] (const UpdateItem& i) { return ! rest.contains (text (i.id)); }),
                            selected.end());
        const auto result = runInstrumentInstalls (selected, server, {});
        vtool::printJson (vtool::object ({ { "installed", paths (result.installedBundles) },
                                           { "errors", result.errors },
                                           { "someInUse", result.someInUse },
                                           { "status", installSummary (result) } }));
        // One run can both install bundles and collect errors, so the report above lists both. Any
        // error makes the command fail; someInUse by itself does not.
        return result.errors.isEmpty() ? 0 : vtool::fail (result.errors.joinIntoString (" "));
    }

    if (sub == "background" && rest.isEmpty())
    {
        // The server is asked only when a check is due. A failed fetch is not reported here: the
        // prompt just stays empty, so "requested" can be true with no lines.
        const bool requested = backgroundCheckDue();
        UpdatePrompt prompt;
        if (requested)
        {
            std::string error;
            if (const auto manifest = fetchUpdateManifest (error, server))
                prompt = prepareBackgroundPrompt (*manifest);
        }
        return vtool::printJson (vtool::object ({ { "requested", requested }, { "lines", prompt.lines }, { "buttons", prompt.buttons } }));
    }

    if (sub == "pending" && rest.isEmpty())
    {
        // Runs before the record is looked up for the report. The server is not passed on, so
        // --base-url, --key and --ca have no effect on this subcommand.
        installPendingInstruments();
        return vtool::printJson (vtool::object ({ { "record", getInstalledInstrumentsFile() } }));
    }

    return vtool::fail (juce::String ("usage: updates ") + usage);
});
} // namespace
