#pragma once

#include "app/settings/SyncSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::ui
{
// The "OSC Settings" alert window over the current settings: three text
// fields ("in", "host", "out"), the feedback choice ("fb"), OK (1) and Cancel (0).
std::unique_ptr<juce::AlertWindow> createOscSettingsDialog (const SyncSettings& settings);

// What the user typed and chose, as the dialog holds it.
struct OscDialogAnswer
{
    juce::String receivePort, sendHost, sendPort;
    bool feedback = true;
};

OscDialogAnswer readOscSettingsDialog (juce::AlertWindow& dialog);

inline constexpr const char* kOscDialogInvalidText = "Ports must be numbers from 1 to 65535 and the host cannot be empty.";

// Stores the answer's ports, host and feedback choice when both ports are
// 1..65535 and the host is not blank; otherwise false, with `settings` untouched.
bool storeOscDialogAnswer (const OscDialogAnswer& answer, SyncSettings& settings);
} // namespace velmora::ui
