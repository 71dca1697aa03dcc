#pragma once

#include <juce_core/juce_core.h>

// The drum machine's editor, pattern panel and speaker card over a song on a
// device-less engine (cmd_drumeditor.cpp).
namespace vtool::drumviews
{
int snapshotDrumEditor (const juce::StringArray& args);
int snapshotSpeakerCard (const juce::StringArray& args);
int windowDrumEditor (const juce::StringArray& args);
int runDrumEditor (const juce::StringArray& args);
} // namespace vtool::drumviews
