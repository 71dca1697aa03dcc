#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// One control of a MIDI controller as a binding names it.
struct MidiControl
{
    enum Type : int
    {
        none = 0,
        controller = 1,
        note = 2,
        pitchBend = 3
    };

    int type = none;
    int number = 0;  // controller or note number 0..127; unused for pitch bend
    int channel = 0; // 1..16, 0 matches every channel

    bool operator== (const MidiControl&) const = default;
};

// What a mapped control does. Ids are the positions in the table and never change;
// `key` is the form profile files store.
struct MapperAction
{
    int id = 0;
    const char* key = "none";
    const char* label = "(not assigned)";
    bool continuous = false;
    bool indexed = false;
};

namespace mapperaction
{
    enum : int
    {
        none = 0,
        trackVolume,
        trackPan,
        masterVolume,
        instrumentParam,
        trackMute,
        trackSolo,
        play,
        stop,
        togglePlay,
        rewind,
        record,
        presetNext,
        presetPrev,
        bankNext,
        bankPrev,
        trackBankNext,
        trackBankPrev,
        paramPageNext,
        paramPagePrev,
        count
    };
}

const std::vector<MapperAction>& mapperActions();
// Entry 0 for an id outside the table.
const MapperAction& mapperAction (int id);
// Exact, case-sensitive; 0 for a key outside the table.
int mapperActionForKey (const juce::String& key);

struct ControllerBinding
{
    MidiControl control;
    int action = mapperaction::none;
    int index = 0; // 0-based strip or knob of indexed actions, else 0
    bool relative = false;
    bool invert = false;

    bool operator== (const ControllerBinding&) const = default;
};

struct ControllerProfile
{
    juce::String name;
    juce::StringArray deviceNames; // a port is served when its name contains one, ignoring case
    int strips = 8;
    int knobs = 8;
    juce::String notes;
    std::vector<ControllerBinding> bindings; // tried in order
    bool builtIn = false;                    // never stored

    // Binds `control` to the action: the control loses any earlier binding,
    // and so does the action (at that index). Action 0 only clears the control.
    void assign (const MidiControl& control, int action, int index);
    bool servesPort (const juce::String& portNameLowerCase) const;

    bool operator== (const ControllerProfile&) const = default;
};

// The file form, both ways. The reader fails only when the value is no
// object carrying the "velmoraControllerProfile" marker; everything else is
// defaulted, clamped or dropped.
bool readProfileJson (const juce::var& json, ControllerProfile& out);
juce::var profileToJson (const ControllerProfile& profile);
// The file text: indented, CR LF line ends.
juce::String profileFileText (const ControllerProfile& profile);

// Reads a profile file; false with a sentence for the user when it is none.
bool readProfileFile (const juce::File& file, ControllerProfile& out, juce::String& error);

// Where user profiles live, and the file a profile of that name is saved as:
// one legal file name, whatever the name holds.
juce::File controllerProfileFolder();
juce::String profileFileNameFor (const juce::String& profileName);

// The two profiles that ship with the program, the compact keyboard first.
std::vector<ControllerProfile> builtInControllerProfiles();
} // namespace velmora
