#pragma once

#include <juce_core/juce_core.h>

// `snapshot arpgate ...` and `snapshot sf2-editor ...`, reached from the
// snapshot command's dispatch (cmd_arpgate.cpp, cmd_sf2editor.cpp).
namespace vtool::instrumenteditors
{
int snapshotArpGate (const juce::StringArray& args);
int snapshotSf2Editor (const juce::StringArray& args);
int snapshotBrowser (const juce::StringArray& args); // cmd_browser.cpp
} // namespace vtool::instrumenteditors
