/*
 * Keeps the sync settings in a JSON object and parses typed port numbers. Reading starts from the
 * defaults and replaces just the fields whose values are usable, so a partial file still gives
 * complete settings. Reader and writer must use the same keys.
 */
#include "app/settings/SyncSettings.h"

#include "document/FolderSettings.h"

namespace velmora::ui
{
namespace
{
// A missing key or another type, such as the number 1, leaves the field as it was.
void readSwitch (const juce::var& root, const char* key, bool& field)
{
    const auto& value = root[key];
    if (value.isBool())
        field = (bool) value;
}

// Clamps numbers into the port range: 0 becomes 1 and 70000 becomes 65535. Text such as "9000" is
// ignored.
void readPort (const juce::var& root, const char* key, int& field)
{
    const auto& value = root[key];
    // Read as a double so that numbers past any integer type clamp instead of wrapping.
    if (value.isInt() || value.isInt64() || value.isDouble())
        field = (int) juce::jlimit ((double) SyncSettings::kMinPort, (double) SyncSettings::kMaxPort, (double) value);
}
} // namespace

sync::OscSettings SyncSettings::toOscSettings() const
{
    sync::OscSettings osc;
    osc.receivePort = oscReceivePort;
    osc.sendHost = oscSendHost;
    osc.sendPort = oscSendPort;
    osc.feedback = oscFeedback;
    return osc;
}

SyncSettings readSyncSettings (const juce::File& file)
{
    SyncSettings settings;
    const auto root = readSettingsJson (file);
    if (! root.isObject())
        return settings;

    readSwitch (root, "linkEnabled", settings.linkEnabled);
    readSwitch (root, "linkStartStopSync", settings.linkStartStopSync);
    readSwitch (root, "oscEnabled", settings.oscEnabled);
    readPort (root, "oscReceivePort", settings.oscReceivePort);
    // A blank host keeps the default.
    if (const auto& host = root["oscSendHost"]; host.isString() && host.toString().trim().isNotEmpty())
        settings.oscSendHost = host.toString().trim();
    readPort (root, "oscSendPort", settings.oscSendPort);
    readSwitch (root, "oscFeedback", settings.oscFeedback);
    return settings;
}

bool writeSyncSettings (const SyncSettings& settings, const juce::File& file)
{
    auto* object = new juce::DynamicObject();
    // Takes shared ownership of the object, so the raw pointer stays valid while root lives and
    // needs no delete.
    const juce::var root (object);
    object->setProperty ("linkEnabled", settings.linkEnabled);
    object->setProperty ("linkStartStopSync", settings.linkStartStopSync);
    object->setProperty ("oscEnabled", settings.oscEnabled);
    object->setProperty ("oscReceivePort", settings.oscReceivePort);
    object->setProperty ("oscSendHost", settings.oscSendHost);
    object->setProperty ("oscSendPort", settings.oscSendPort);
    object->setProperty ("oscFeedback", settings.oscFeedback);
    return writeSettingsJson (file, root);
}

// Reads leading digits only: "8000x" gives 8000, and "x" gives 0.
int parseTypedPort (const juce::String& text)
{
    int port = 0;
    for (auto c : text.trim())
    {
        if (c < '0' || c > '9')
            break;
        port = port * 10 + (int) (c - '0');
        // Stopping at the first value past the limit keeps long input from overflowing the int;
        // the result, 65536, fails the caller's range check.
        if (port > SyncSettings::kMaxPort)
            return SyncSettings::kMaxPort + 1;
    }
    return port;
}
} // namespace velmora::ui
