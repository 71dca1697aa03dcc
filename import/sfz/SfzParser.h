#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace velmora
{
// Opcode name (lower case) -> trimmed value text, ordered case-sensitively.
using SfzOpcodeMap = std::map<juce::String, juce::String>;
using SfzDefines = std::map<juce::String, juce::String>;

struct SfzRegion
{
    SfzOpcodeMap opcodes;   // merged over the group, master and global scopes
    juce::String samplePath; // full path, never empty
};

struct SfzFile
{
    juce::File file;
    std::vector<SfzRegion> regions;
    juce::StringArray messages;
};

// The most text one parse takes in, the top-level file and its includes
// together. Past it, the rest is left out with one message. The largest
// instruments in use hold a few megabytes of text; includes that fan out
// reach any amount from a few kilobytes, and the parse holds the text some
// ten times over.
inline constexpr size_t kMaxSfzTextBytes = 8u * 1024u * 1024u;
inline constexpr int kMaxSfzIncludeDepth = 8;
// The most opcodes all regions together may merge in from their scopes. A
// short text can repeat a long group under many regions; past this the parse
// stops with one message.
// An opcode of a region takes some 80 bytes.
inline constexpr size_t kMaxSfzRegionOpcodes = size_t { 1 } << 20;

// False when the file is missing or its text is empty (`out` untouched);
// otherwise the result of parseSfzText.
bool loadSfzFile (const juce::File& file, SfzFile& out);

// Clears `out`, parses `text` as the contents of `file`; true when at least
// one playable region came out.
bool parseSfzText (const juce::String& text, const juce::File& file, SfzFile& out);

// Comment removal, #define and #include. Includes resolve against
// `baseFolder`, the folder of the top-level file.
juce::String preprocessSfz (const juce::String& text, const juce::File& baseFolder, SfzDefines& defines,
                            juce::StringArray& messages, int depth);

juce::String normaliseSfzText (const juce::String& text);
void mergeSfzOpcodes (SfzOpcodeMap& destination, const SfzOpcodeMap& source);

// A MIDI note number from "60" or a name such as "c#4" (c4 = 60); -1 when none.
int parseSfzNoteName (const juce::String& text);

SfzOpcodeMap::const_iterator findSfzOpcode (const SfzOpcodeMap& map, const juce::String& name);
bool hasSfzOpcode (const SfzOpcodeMap& map, const juce::String& name);
int getSfzInt (const SfzOpcodeMap& map, const juce::String& name, int defaultValue);
float getSfzFloat (const SfzOpcodeMap& map, const juce::String& name, float defaultValue);
juce::String getSfzString (const SfzOpcodeMap& map, const juce::String& name, const juce::String& defaultValue = {});
int getSfzRootKey (const SfzOpcodeMap& map); // -1 for "sample": take the file's own root
int getSfzHiKey (const SfzOpcodeMap& map);
int getSfzLoKey (const SfzOpcodeMap& map);
} // namespace velmora
