#pragma once

#include "document/Project.h"
#include "engine/MidiRecordQueues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

// The tracker's MIDI recording without a window: its settings file, the MIDI
// button's text and menu, and where a recorded note lands in the song.
namespace velmora::ui::tracker
{
// ~/.config/Velmora/midi_record.xml
juce::File midiRecordFile();
// A missing or unreadable file gives the defaults; values are clamped.
midirec::Settings loadMidiRecordSettings();
bool saveMidiRecordSettings (const midirec::Settings& settings);

juce::String midiButtonText (const midirec::Settings& settings, bool learningSkip);
juce::String skipTriggerText (const midirec::Settings& settings);

// (name, identifier) of each MIDI input, as the engine lists them.
using MidiDeviceList = std::vector<std::pair<juce::String, juce::String>>;

juce::PopupMenu buildMidiRecordMenu (const midirec::Settings& settings, const MidiDeviceList& devices);

// What a menu choice asks for beyond the settings it changed.
enum class MidiMenuResult
{
    nothing,  // not an item that does anything
    changed,  // settings changed: apply them
    learnSkip // start learning the skip trigger
};
MidiMenuResult applyMidiRecordMenuChoice (midirec::Settings& settings, int itemId, const MidiDeviceList& devices);

// The row (and delay 256ths) of a pattern-relative position in beats.
struct RowAndDelay
{
    int row = 0;
    int delay = 0;
};
RowAndDelay liveRowAndDelay (double position, int beats, int linesPerBeat, int rows, bool quantizeRows);

// Who is being recorded into.
struct RecordTarget
{
    int clipId = -1;
    int patternId = -1;
    int track = 0;
};

// Where chord position `j` of a recorded chord goes: a column of the edited
// pattern, or of the pattern on the " Poly N" track that takes the notes
// beyond it (made, with its clip, when missing). Called inside an edit.
struct Placement
{
    Pattern* pattern = nullptr; // null: nothing may be written
    int column = 0;
    int track = 0;
    bool tracksChanged = false;
};
Placement placeChordNote (Project& song, const RecordTarget& target, int cursorNoteColumn, int j, int spread);
} // namespace velmora::ui::tracker
