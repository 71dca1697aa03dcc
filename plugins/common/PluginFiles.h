#pragma once

#include "plugins/common/PluginJson.h"

#include <juce_core/juce_core.h>

namespace plugincommon
{
// A bank of a hundred presets is some hundreds of kilobytes at the most;
// anything this large is not one.
inline constexpr juce::int64 kMaxPresetFileBytes = 64 * 1024 * 1024;

// The file's JSON. False when it is missing, too large, unreadable or not JSON,
// with what failed and why in `error` (when given).
bool readJsonFile (const juce::File& file, juce::var& value, json::HugeNumbers huge, juce::String* error = nullptr);

// Sets `error` (when given) to `Could not read "PATH": REASON.`; false.
bool readFailed (juce::String* error, const juce::File& file, const juce::String& reason);

// Writes the text into a hidden temporary beside the file and renames it over
// the file only once every byte is on the disk (each write taken whole, the
// sync done, the size on disk the size of the text), so a failed write keeps
// the old file and leaves no temporary. Sweeps the temporaries that killed
// writes of files of this extension left in the folder. Creates no folders.
// `error` (when given) says why it failed ("the disk is full").
bool replaceFileWithText (const juce::File& file, const juce::String& text, juce::String* error = nullptr);

// A temporary of a replace (".velmora-temp-1a2b3c4d-MyBank.kstbank"): scans
// skip them. A user's "Bass_temp202401.kstbank" is a bank like any other.
bool isReplaceTemporary (const juce::File& file);

// Removes the temporaries in the folder of files with this extension that
// were last written more than a few minutes ago.
void removeStaleTemporaries (const juce::File& folder, const juce::String& extension);

// <user application data>/<vendor>/<plugin>/Banks, created (as far as it can
// be) on every call.
juce::File userBankFolder (const char* vendor, const char* plugin);

// Every file directly in the folder that matches the pattern, by path ignoring
// case, so program numbers and saved indexes do not depend on the machine.
// Temporaries of a replace are never listed.
juce::Array<juce::File> bankFilesIn (const juce::File& folder, const juce::String& pattern);
} // namespace plugincommon
