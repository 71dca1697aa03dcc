#pragma once

#include "document/Project.h"
#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

namespace velmora
{
// Module files and ZIP entries larger than this are refused before they are read.
inline constexpr juce::int64 kMaxModuleFileBytes = juce::int64 (256) << 20;

// The open-module chooser's file pattern.
juce::String getTrackerModuleWildcard();

// Loads a module file whole; false with the import's message when it is
// missing, shorter than 16 bytes, larger than a module may be or unreadable.
bool loadModuleFile (const juce::File& file, juce::MemoryBlock& content, juce::String& error);

// Reads the file whole and imports it; `project` is replaced only on success.
// An empty samples folder means the user's folder for samples of unsaved projects.
ModuleImportResult importTrackerModule (const juce::File& file, Project& project, const juce::File& samplesFolder,
                                        ModuleImportMode mode);

// Imports a module (or a ZIP archive holding one) from memory. The display
// name is what messages name and what the song is called when it has no title.
ModuleImportResult importTrackerModuleData (const void* data, size_t size, const juce::String& displayName,
                                            Project& project, const juce::File& samplesFolder, ModuleImportMode mode);

// Recognises the format by its magic bytes and runs its reader, without
// converting. False with the message the import would fail with.
bool readTrackerModule (const ModuleBytes& bytes, const juce::String& displayName, ImportedSong& song,
                        juce::String& error);

// Everything of importTrackerModuleData but the conversion: the ZIP archive's
// choice, the format's reader, and the name the song gets when it has no title.
bool readTrackerModuleData (const void* data, size_t size, const juce::String& displayName, ImportedSong& song,
                            juce::String& error, juce::String* songName = nullptr);
} // namespace velmora
