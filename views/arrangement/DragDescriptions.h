#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
// The texts panels pass each other by drag and drop: an upper-case prefix
// ending in a colon, then fields. Prefixes compare case-sensitively.
namespace dragprefix
{
inline constexpr const char* block = "VELMORA_BLOCK:";
inline constexpr const char* patterns = "VELMORA_PATTERNS:";
inline constexpr const char* patternLibrary = "VELMORA_PATLIB:";
inline constexpr const char* plugin = "VELMORA_VSTI:";
inline constexpr const char* builtin = "VELMORA_BUILTIN:";
inline constexpr const char* instrumentSlot = "VELMORA_INST_SLOT:";
inline constexpr const char* file = "VELMORA_FILE:";
inline constexpr const char* effect = "VELMORA_FX:";
} // namespace dragprefix

// A pattern being dragged: a palette row (kind 0), a live-grid cell (1) or an
// arrangement clip (2).
struct BlockDragPayload
{
    int kind = 0;
    int patternId = -1;
    int row = -1;    // live-grid scene of a cell
    int column = -1; // live-grid track of a cell
    int clipId = -1;
    bool valid = false;

    juce::String toDescription() const;
};

// An instrument dragged from the browser: a plug-in (kind 1) or a built-in
// instrument (kind 0: builtinA 0 pad sampler, 1 synth with preset builtinB,
// anything else an external MIDI instrument).
struct InstrumentDragPayload
{
    int kind = 0;
    juce::String pluginPath;
    juce::String name;
    int builtinA = 0;
    int builtinB = 0;
};

// Splits at every separator and keeps empty pieces, a trailing one too
// (JUCE's tokeniser drops them, which would change what a text means).
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator);

BlockDragPayload parseBlockDragDescription (const juce::String& description);
BlockDragPayload parseBlockDragDescription (const juce::DragAndDropTarget::SourceDetails& details);

std::optional<InstrumentDragPayload> parseInstrumentDragDescription (const juce::String& description);
std::optional<InstrumentDragPayload> parseInstrumentDragDescription (const juce::DragAndDropTarget::SourceDetails& details);

// A bar in the name is written as "_", so the first bar always separates the fields.
juce::String pluginInstrumentDragDescription (const juce::String& name, const juce::String& pluginPath);
juce::String builtinInstrumentDragDescription (int builtinA, int builtinB, const juce::String& name);

// Throws `EditRefused` with the save's reason, before anything is made, when
// the song could not hold the instrument a drop of `payload` adds.
void requireRoomForDroppedInstrument (const AudioEngine& engine, const InstrumentDragPayload& payload);

juce::String instrumentSlotDragDescription (int instrumentIndex);
// The sample file of a dragged rack slot that plays one supported audio
// file, else an empty File.
juce::File parseInstrumentSlotDragDescription (AudioEngine& engine, const juce::String& description);
juce::File parseInstrumentSlotDragDescription (AudioEngine& engine, const juce::DragAndDropTarget::SourceDetails& details);

juce::String fileDragDescription (const juce::File& file);
// The path after the file prefix; empty when the text holds none.
juce::String filePathOfDragDescription (const juce::String& description);
// A file description, or a rack slot that stands for its sample file. The
// extension is left to the drop.
bool isFileDragDescription (AudioEngine& engine, const juce::String& description);
bool isFileDragDescription (AudioEngine& engine, const juce::DragAndDropTarget::SourceDetails& details);

// The pattern palette's selection: one id as a palette block, two or more as
// a pattern list, none as no drag (empty).
juce::String paletteSelectionDescription (const std::vector<int>& patternIdsInRowOrder);
// The pattern library's selection; empty (no drag) without paths.
juce::String patternLibraryDescription (const juce::StringArray& paths);
juce::Array<juce::File> patternLibraryFilesOfDescription (const juce::String& description);
// The pattern ids a drag carries: a pattern list or a palette block.
std::vector<int> patternIdsOfDragDescription (const juce::String& description);

bool isPatternBundleFile (const juce::File& file);
} // namespace velmora::ui
