/*
 * Holds the table of actions a MIDI control can trigger and converts controller profiles between
 * memory, JSON and files. Reading goes from file text to parsed JSON to a profile, with a bad
 * binding dropped on its own instead of failing the whole file; writing runs the same path
 * backwards. Both directions name actions by the table's text keys, while bindings in memory hold
 * the numeric ids. The JSON leaves out values that the reader restores as defaults, so a change to
 * a default on one side needs the same change on the other.
 */
#include "control/ControllerProfile.h"

#include "document/JsonText.h"

#include <cmath>

namespace velmora
{
namespace
{
    // Only the presence of this key is tested when reading; the value 1 that the writer stores is
    // not looked at.
    constexpr const char* kMarkerKey = "velmoraControllerProfile";
    constexpr const char* kNotAProfile = "That is not a Velmora controller profile (.json).";
    // Far beyond any profile; a bigger file is not read into memory at all.
    constexpr juce::int64 kMaxProfileFileBytes = 4 * 1024 * 1024;

    // Numbers of any JSON form clamp into range; NaN, text and the like give the default.
    int clampedInt (const juce::var& value, int fallback, int lo, int hi)
    {
        // A boolean or a number written as text, such as "12", takes the fallback too.
        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return fallback;
        const auto d = (double) value;
        if (std::isnan (d))
            return fallback;
        // Clamping happens while the value is still a double, so the cast to int stays in range:
        // 12.9 gives 12, and 1e30 gives hi.
        return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (d));
    }

    // Accepts true or a number other than zero. A missing key, null or the text "true" counts as
    // false.
    bool flagOf (const juce::var& object, const char* key)
    {
        const auto& v = object[key];
        return v.isBool() ? (bool) v : (v.isInt() || v.isInt64() || v.isDouble()) && (double) v != 0.0;
    }

    // Leaves out channel 0 and flags that are off, because readBinding gives the same values for
    // missing keys. The new object is reference-counted and belongs to the returned var.
    juce::var bindingToJson (const ControllerBinding& b)
    {
        auto* object = new juce::DynamicObject();
        const auto& action = mapperAction (b.action);
        // Any type other than controller and note is written as "pitchbend", so the caller has to
        // filter out bindings without a control, as profileToJson does.
        object->setProperty ("type", b.control.type == MidiControl::controller ? "cc"
                                     : b.control.type == MidiControl::note     ? "note"
                                                                               : "pitchbend");
        if (b.control.type == MidiControl::controller || b.control.type == MidiControl::note)
            object->setProperty ("number", b.control.number);
        if (b.control.channel > 0)
            object->setProperty ("channel", b.control.channel);
        object->setProperty ("action", action.key);
        // Files count strips and knobs from 1, memory from 0: index 0 is stored as 1, and
        // readBinding subtracts the 1 again.
        if (action.indexed)
            object->setProperty ("index", b.index + 1);
        if (b.relative)
            object->setProperty ("relative", true);
        if (b.invert)
            object->setProperty ("invert", true);
        return juce::var (object);
    }

    // Fills `out` even when it returns false, so the caller must drop the binding in that case.
    // The type is matched ignoring case, but the action key must match exactly.
    bool readBinding (const juce::var& object, ControllerBinding& out)
    {
        const auto type = object["type"].toString().toLowerCase();
        out.control.type = type == "cc" ? MidiControl::controller
                           : type == "note"      ? MidiControl::note
                           : type == "pitchbend" ? MidiControl::pitchBend
                                                 : MidiControl::none;
        out.control.number = clampedInt (object["number"], 0, 0, 127);
        out.control.channel = clampedInt (object["channel"], 0, 0, 16);
        out.action = mapperActionForKey (object["action"].toString());
        // A missing index counts as 1, the first strip. Both 0 and 1 in the file end up as index
        // 0, and an action that takes no index gets 0 whatever the file says.
        const auto index = clampedInt (object["index"], 1, 0, 1 << 20);
        out.index = mapperAction (out.action).indexed ? juce::jmax (0, index - 1) : 0;
        out.relative = flagOf (object, "relative");
        out.invert = flagOf (object, "invert");
        return out.control.type != MidiControl::none && out.action != mapperaction::none;
    }

    // Channel 0 makes the built-in bindings match every channel.
    ControllerBinding cc (int number, int action, int index = 0)
    {
        return { { MidiControl::controller, number, 0 }, action, index, false, false };
    }
} // namespace

// The order of the rows must follow the mapperaction enum, because mapperAction uses the id as a
// position in the table. A row added in the middle would shift the ids after it. The last two
// values in a row are `continuous` and `indexed`.
const std::vector<MapperAction>& mapperActions()
{
    using namespace mapperaction;
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid.
    static const std::vector<MapperAction> table {
        { none, "none", "(not assigned)", false, false },
        { trackVolume, "track-volume", "Track volume", true, true },
        { trackPan, "track-pan", "Track pan", true, true },
        { masterVolume, "master-volume", "Master volume", true, false },
        { instrumentParam, "instrument-param", "Instrument parameter (knob)", true, true },
        { trackMute, "track-mute", "Track mute", false, true },
        { trackSolo, "track-solo", "Track solo", false, true },
        { play, "play", "Play", false, false },
        { stop, "stop", "Stop", false, false },
        { togglePlay, "toggle-play", "Play / pause", false, false },
        { rewind, "rewind", "Rewind to start", false, false },
        { record, "record", "MIDI record on / off", false, false },
        { presetNext, "preset-next", "Next preset", false, false },
        { presetPrev, "preset-prev", "Previous preset", false, false },
        { bankNext, "bank-next", "Next bank", false, false },
        { bankPrev, "bank-prev", "Previous bank", false, false },
        { trackBankNext, "track-bank-next", "Faders: next tracks", false, false },
        { trackBankPrev, "track-bank-prev", "Faders: previous tracks", false, false },
        { paramPageNext, "param-page-next", "Knobs: next parameters", false, false },
        { paramPagePrev, "param-page-prev", "Knobs: previous parameters", false, false },
    };
    return table;
}

const MapperAction& mapperAction (int id)
{
    const auto& table = mapperActions();
    return id >= 0 && id < (int) table.size() ? table[(size_t) id] : table[0];
}

// The key "none" is a row of the table as well, so it gives the same 0 as an unknown key.
int mapperActionForKey (const juce::String& key)
{
    for (const auto& a : mapperActions())
        if (key == a.key)
            return a.id;
    return mapperaction::none;
}

void ControllerProfile::assign (const MidiControl& control, int action, int index)
{
    // Channel is compared as a plain number: a control on channel 0 and the same control on
    // channel 1 are two different controls here, and both bindings can stay.
    const auto sameControl = [&control] (const ControllerBinding& b) {
        return b.control.type == control.type && b.control.number == control.number && b.control.channel == control.channel;
    };
    // This runs before the test for action 0, which is how that action clears a control.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(), sameControl), bindings.end());
    if (action == mapperaction::none)
        return;

    const auto indexed = mapperAction (action).indexed;
    // An action without an index is stored with 0, and the comparison below also treats its old
    // bindings as 0, so one binding of it remains.
    const auto storedIndex = indexed ? juce::jmax (0, index) : 0;
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&] (const ControllerBinding& b) {
                                        return b.action == action && (indexed ? b.index : 0) == storedIndex;
                                    }),
                    bindings.end());
    // The new binding goes to the end of the list, with `relative` and `invert` off even if the
    // control had them set before.
    bindings.push_back ({ control, action, storedIndex, false, false });
}

// The port name must arrive in lower case; only the device names are converted here.
bool ControllerProfile::servesPort (const juce::String& portNameLowerCase) const
{
    // An empty device name is skipped because it would count as contained in every port name.
    for (const auto& device : deviceNames)
        if (device.isNotEmpty() && portNameLowerCase.contains (device.toLowerCase()))
            return true;
    return false;
}

bool readProfileJson (const juce::var& json, ControllerProfile& out)
{
    auto* object = json.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (kMarkerKey))
        return false;

    // Everything is collected in a local profile and moved to `out` at the end, so a failed read
    // leaves the caller's profile as it was. `builtIn` keeps its default of false.
    ControllerProfile p;
    p.name = json["name"].toString().trim();
    if (p.name.isEmpty())
        p.name = "Controller";
    // The device may be one string or a list of them; the writer uses the list form even for a
    // single name.
    const auto& device = json["device"];
    if (auto* names = device.getArray())
    {
        for (const auto& n : *names)
            p.deviceNames.add (n.toString());
    }
    else if (device.isString())
    {
        p.deviceNames.add (device.toString());
    }
    p.strips = clampedInt (json["strips"], 8, 1, 64);
    p.knobs = clampedInt (json["knobs"], 8, 1, 64);
    // A null is treated like a missing key.
    if (object->hasProperty ("notes") && ! json["notes"].isVoid())
        p.notes = json["notes"].toString();
    if (auto* list = json["bindings"].getArray())
    {
        // Bindings keep the order of the file, and duplicates are kept too, since they do not pass
        // through assign.
        for (const auto& element : *list)
        {
            ControllerBinding b;
            if (element.getDynamicObject() != nullptr && readBinding (element, b))
                p.bindings.push_back (b);
        }
    }
    out = std::move (p);
    return true;
}

juce::var profileToJson (const ControllerProfile& profile)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (kMarkerKey, 1);
    object->setProperty ("name", profile.name);
    juce::Array<juce::var> devices;
    for (const auto& d : profile.deviceNames)
        devices.add (d);
    object->setProperty ("device", devices);
    object->setProperty ("strips", profile.strips);
    object->setProperty ("knobs", profile.knobs);
    if (profile.notes.isNotEmpty())
        object->setProperty ("notes", profile.notes);
    juce::Array<juce::var> bindings;
    // Skips the bindings that readBinding would refuse, so what is written can be read back.
    for (const auto& b : profile.bindings)
        if (b.control.type != MidiControl::none && b.action != mapperaction::none)
            bindings.add (bindingToJson (b));
    object->setProperty ("bindings", bindings);
    return juce::var (object);
}

juce::String profileFileText (const ControllerProfile& profile)
{
    json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\r\n";
    return json::toString (profileToJson (profile), options);
}

bool readProfileFile (const juce::File& file, ControllerProfile& out, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "File not found.";
        return false;
    }
    juce::var parsed;
    juce::String parseError;
    // The order matters: the size is tested before the text is loaded, and the marker only after
    // the text has parsed. `out` is written by the last step alone, so it is unchanged after any
    // failure.
    if (file.getSize() > kMaxProfileFileBytes || ! json::parse (json::readTextFile (file), parsed, parseError)
        || ! readProfileJson (parsed, out))
    {
        error = kNotAProfile;
        return false;
    }
    return true;
}

juce::File controllerProfileFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora")
        .getChildFile ("controllers");
}

// "A/B: Live" becomes "AB Live.json". Names that differ only in removed characters share a file,
// so "A/B" and "AB" both give "AB.json".
juce::String profileFileNameFor (const juce::String& profileName)
{
    // The name comes from files anyone can hand over; whatever it holds, it
    // must stay one file inside the folder it is joined to. Without a slash
    // no part of it climbs out, and a leading tilde would make JUCE read the
    // whole name as a path from a home folder.
    auto stem = profileName.removeCharacters ("\\/:*?\"<>|#@,;^").trimCharactersAtStart ("~").substring (0, 128);
    // File systems take 255 bytes for a name, and characters can take four.
    while (stem.getNumBytesAsUTF8() > 250)
        stem = stem.dropLastCharacters (1);
    // The ending adds five bytes, which is why the loop stops at 250. With 128 characters of four
    // bytes each, 62 are left: 248 bytes, or 253 with the ending.
    return stem + ".json";
}

std::vector<ControllerProfile> builtInControllerProfiles()
{
    using namespace mapperaction;
    ControllerProfile compact;
    compact.name = "Compact Keyboard (built-in)";
    // Both spellings are needed because the port match does not ignore spaces.
    compact.deviceNames = { "MiniLab3", "MiniLab 3" };
    compact.strips = 4;
    compact.knobs = 8;
    compact.notes = "Faders = track volumes 1-4, knobs = instrument parameters. Numbers from a community MIDI map, "
                    "not confirmed on hardware.";
    compact.builtIn = true;
    int knob = 0;
    // The position in this list is the knob's index: controller 74 drives parameter 0 and
    // controller 16 parameter 7.
    for (auto number : { 74, 71, 76, 77, 93, 18, 19, 16 })
        compact.bindings.push_back (cc (number, instrumentParam, knob++));
    int fader = 0;
    for (auto number : { 82, 83, 85, 17 })
        compact.bindings.push_back (cc (number, trackVolume, fader++));

    ControllerProfile keys49;
    keys49.name = "49-Key Keyboard (built-in)";
    keys49.deviceNames = { "Oxygen Pro" };
    keys49.strips = 8;
    keys49.knobs = 8;
    keys49.notes = "Starting point, not yet confirmed on hardware: if a control does nothing, use MIDI learn to rebind it.";
    keys49.builtIn = true;
    // Controllers 33 to 40 drive the volumes of strips 0 to 7; in the loop further down, 17 to 24
    // drive parameters 0 to 7.
    for (int i = 0; i < 8; ++i)
        keys49.bindings.push_back (cc (33 + i, trackVolume, i));
    keys49.bindings.push_back (cc (32, masterVolume));
    for (int i = 0; i < 8; ++i)
        keys49.bindings.push_back (cc (17 + i, instrumentParam, i));
    keys49.bindings.push_back (cc (110, presetPrev));
    keys49.bindings.push_back (cc (111, presetNext));
    keys49.bindings.push_back (cc (114, rewind));
    keys49.bindings.push_back (cc (116, stop));
    keys49.bindings.push_back (cc (117, play));
    keys49.bindings.push_back (cc (118, record));

    return { compact, keys49 };
}
} // namespace velmora
