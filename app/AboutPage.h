#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{
// The About window's content: name and version, a short description with
// the credits, and the notices and licence texts of the linked libraries.
std::unique_ptr<juce::Component> createAboutComponent (const juce::String& version);

// Opens "About Velmora" as a resizable dialog that owns its content and
// closes on Escape.
void showAboutWindow (const juce::String& version);

// The notices text (generated from the libraries' licence files).
const char* aboutNoticesText();
} // namespace velmora
