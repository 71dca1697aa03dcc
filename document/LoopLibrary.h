#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
enum LoopCategory : int
{
    Bass = 0,
    Lead = 1,
    Chords = 2,
    Drums = 3
};

struct LoopNote
{
    int32_t step = 0; // from the loop start
    int32_t col = 0;  // note column
    int32_t len = 1;  // in steps, at least 1
    int32_t n = 0;    // melodic: semitones above root; drums: lane 0..15
    int32_t vel = 100;
    int32_t tier = 1; // 1 main, 2 secondary, 3 fine detail

    bool operator== (const LoopNote&) const = default;
};

struct LoopDefinition
{
    juce::String id;
    juce::String name;
    int32_t category = LoopCategory::Bass;
    juce::StringArray style;
    int32_t bpmLow = 90;
    int32_t bpmHigh = 130;
    int32_t beats = 4;
    int32_t stepsPerBeat = 4;
    int32_t root = 48;
    int32_t columns = 1;
    int32_t swing = 0;
    bool builtIn = false; // never stored in a file
    std::vector<LoopNote> notes;

    bool operator== (const LoopDefinition&) const = default;
};

inline constexpr int kNumDrumLanes = 16;
inline constexpr const char* kLoopFileExtension = ".velmoraloop";

// The factory loops, built once on first use from any thread and never changed.
const std::vector<LoopDefinition>& getFactoryLoops();
std::vector<LoopDefinition> buildFactoryLoops();

// "Bass", "Lead", "Chords", "Drums"; empty outside 0..3.
juce::String getLoopCategoryName (int category);
// "bass", "lead", "chords", "drums"; empty outside 0..3.
juce::String getLoopCategoryFileName (int category);

// The lane clamped into 0..15 first.
juce::String getDrumLaneName (int lane);
int getDrumLaneIndex (const juce::String& name);
// The General MIDI note of a lane (clamped into 0..15).
int getDrumLaneGmNote (int lane);

// Parses the compact note texts of the factory tables into notes and the
// number of columns they use.
void parseMelodicNoteText (const juce::String& text, std::vector<LoopNote>& notes, int32_t& columns);
void parseDrumNoteText (const juce::String& text, std::vector<LoopNote>& notes, int32_t& columns);

// The id a user loop gets from its name: "user." and the legal file name in
// lower case, spaces as "-".
juce::String makeUserLoopId (const juce::String& name);

// Reads one loop file's JSON; false (and `out` untouched) when it is refused.
bool loopFromJson (const juce::var& value, LoopDefinition& out);
juce::var loopToJson (const LoopDefinition& loop);

// Replaces the file whole with the loop as multi-line JSON with CRLF line ends.
bool saveUserLoop (const LoopDefinition& loop, const juce::File& file);

// A file for a new loop of that name that does not exist yet ("Loop 2", ...).
juce::File getUserLoopFile (const juce::File& folder, const juce::String& loopName);

// The readable loop files of the folder (not its sub-folders), by path.
std::vector<LoopDefinition> scanUserLoops (const juce::File& folder);

// Where user loops live: "Loops" in the pattern library folder.
juce::File getUserLoopFolder();
} // namespace velmora
