#pragma once

#include "plugins/common/PluginJson.h"

#include <juce_core/juce_core.h>

namespace plugincommon
{
// A bank of a hundred presets is some hundreds of kilobytes at the most;
// anything this large is not one.
inline constexpr juce::int64 kMaxPresetFileBytes = 64 * 1024 * 1024;

// The file's JSON. False when it is missing, too large, unreadable or not JSON.
bool readJsonFile (const juce::File& file, juce::var& value, json::HugeNumbers huge);

// Writes the text beside the file and renames it over the file, so a failed
// write keeps the old one. Creates no folders.
bool replaceFileWithText (const juce::File& file, const juce::String& text);

// <user application data>/<vendor>/<plugin>/Banks, created (as far as it can
// be) on every call.
juce::File userBankFolder (const char* vendor, const char* plugin);

// Every file directly in the folder that matches the pattern, by path ignoring
// case, so program numbers and saved indexes do not depend on the machine.
juce::Array<juce::File> bankFilesIn (const juce::File& folder, const juce::String& pattern);
} // namespace plugincommon
