#pragma once

#include "control/OscController.h"

#include <juce_core/juce_core.h>

namespace velmora::ui
{
// The tempo-sync switches and the OSC settings the main component keeps in
// sync.json. Tempo sync is never available in this program, so its two
// switches are remembered but change nothing that can be heard.
struct SyncSettings
{
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;

    bool linkEnabled = false;
    bool linkStartStopSync = false;
    bool oscEnabled = false;
    int oscReceivePort = 9000;
    juce::String oscSendHost { "127.0.0.1" };
    int oscSendPort = 9001;
    bool oscFeedback = true;

    sync::OscSettings toOscSettings() const;
};

// Missing files, text that is no JSON object and keys that are absent or of
// the wrong type keep the defaults; ports are clamped into 1..65535 and a
// blank host keeps the default one.
SyncSettings readSyncSettings (const juce::File& file);

// Rewrites the file whole with the seven keys in their fixed order.
bool writeSyncSettings (const SyncSettings& settings, const juce::File& file);

// A port typed into the OSC dialog: the leading digits of the trimmed text,
// 0 when there are none, and kMaxPort + 1 for anything longer than a port.
int parseTypedPort (const juce::String& text);
} // namespace velmora::ui
