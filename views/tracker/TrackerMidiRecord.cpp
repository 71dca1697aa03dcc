/*
 * Keeps the MIDI recording settings in an XML file, turns them into button text and a popup menu,
 * and decides where an incoming note lands in the song. A menu choice comes back as an item id,
 * which changes the settings object in place; writing it to disk is a separate call. For a note,
 * one function turns a beat position into a row and delay, and another picks the pattern and
 * column, adding tracks, patterns and clips to the song when a chord needs them. The two menu
 * functions share their id numbers, so they must be changed together.
 */
#include "views/tracker/TrackerMidiRecord.h"

#include "document/AtomicFile.h"
#include "document/NoteText.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui::tracker
{
juce::File midiRecordFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora")
        .getChildFile ("midi_record.xml");
}

// A missing file, broken XML or a different root tag gives the default settings. Otherwise each
// number is clamped on its own, so one bad value does not spoil the rest; a mode of 9, for
// example, loads as 2.
midirec::Settings loadMidiRecordSettings()
{
    midirec::Settings s;
    const auto file = midiRecordFile();
    if (! file.existsAsFile())
        return s;
    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr || ! root->hasTagName ("MidiRecord"))
        return s;

    // JUCE's integer reading wraps on overflow; go through a double so that a
    // huge value clamps to the right end.
    const auto number = [&] (const char* name, int fallback, int low, int high) {
        if (! root->hasAttribute (name))
            return fallback;
        return (int) juce::jlimit ((double) low, (double) high, root->getDoubleAttribute (name, fallback));
    };
    s.mode = number ("mode", s.mode, 0, 2);
    const auto slowdown = number ("slowdown", 1, -1, 100);
    // Only 1, 2 and 4 have a menu item, so a stored 3 or 100 falls back to normal speed instead of
    // being rounded.
    s.slowdown = slowdown == 2 || slowdown == 4 ? slowdown : 1;
    s.metronome = number ("metronome", 0, 0, 1) != 0;
    s.deviceId = root->getStringAttribute ("deviceId");
    s.deviceName = root->getStringAttribute ("deviceName");
    s.channel = number ("channel", s.channel, 0, 16);
    s.skipKind = number ("skipKind", s.skipKind, 0, 3);
    s.skipNumber = number ("skipNumber", s.skipNumber, 0, 127);
    s.skipChannel = number ("skipChannel", s.skipChannel, 0, 16);
    s.spread = number ("spread", s.spread, 0, 2);
    s.quantizeRows = number ("quantizeRows", 1, 0, 1) != 0;
    return s;
}

bool saveMidiRecordSettings (const midirec::Settings& s)
{
    juce::XmlElement root ("MidiRecord");
    root.setAttribute ("mode", s.mode);
    root.setAttribute ("slowdown", s.slowdown);
    root.setAttribute ("metronome", s.metronome ? 1 : 0);
    root.setAttribute ("deviceId", s.deviceId);
    root.setAttribute ("deviceName", s.deviceName);
    root.setAttribute ("channel", s.channel);
    root.setAttribute ("skipKind", s.skipKind);
    root.setAttribute ("skipNumber", s.skipNumber);
    root.setAttribute ("skipChannel", s.skipChannel);
    root.setAttribute ("spread", s.spread);
    root.setAttribute ("quantizeRows", s.quantizeRows ? 1 : 0);

    // The folder may not exist on a first save, so it is created before the write; if that fails
    // nothing is written and the result is false.
    const auto file = midiRecordFile();
    if (! file.getParentDirectory().createDirectory())
        return false;
    return replaceFileAtomically (file, root.toString());
}

juce::String midiButtonText (const midirec::Settings& s, bool learningSkip)
{
    // Learning comes first, so the prompt hides the current mode until the key has been learned.
    if (learningSkip)
        return "Press skip key...";
    if (s.mode == 1)
        return s.slowdown > 1 ? "MIDI: Live /" + juce::String (s.slowdown) : juce::String ("MIDI: Live");
    if (s.mode == 2)
        return "MIDI: Step";
    return "MIDI";
}

juce::String skipTriggerText (const midirec::Settings& s)
{
    juce::String text;
    switch (s.skipKind)
    {
        case 1: text = "Note " + noteToText (s.skipNumber); break;
        case 2: text = "CC " + juce::String (s.skipNumber); break;
        case 3: text = "Program " + juce::String (s.skipNumber); break;
        // Returns at once, so a leftover channel number is not appended when no trigger is set.
        default: return "Not assigned (Space / Down arrow only)";
    }
    if (s.skipChannel > 0)
        text << " (ch " << s.skipChannel << ")";
    return text;
}

// Many ids carry their value: mode + 1, slowdown + 10, spread + 40, channel + 200 and device index
// + 101. applyMidiRecordMenuChoice subtracts the same bases.
juce::PopupMenu buildMidiRecordMenu (const midirec::Settings& s, const MidiDeviceList& devices)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Record mode");
    menu.addItem (1, "Off", true, s.mode == 0);
    menu.addItem (2, "Real-time (play the pattern and record)", true, s.mode == 1);
    menu.addItem (3, "Step input (advance by Step on release)", true, s.mode == 2);
    menu.addSectionHeader ("Real-time speed");
    menu.addItem (11, "Normal speed", true, s.slowdown == 1);
    menu.addItem (12, "2x slower", true, s.slowdown == 2);
    menu.addItem (14, "4x slower", true, s.slowdown == 4);
    menu.addSeparator();
    menu.addItem (20, "Metronome", true, s.metronome);
    menu.addItem (21, "Quantize to rows (off = exact timing via delay column)", true, s.quantizeRows);

    juce::PopupMenu inputs;
    inputs.addItem (100, "All devices", true, s.deviceId.isEmpty());
    bool storedPresent = s.deviceId.isEmpty();
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const bool current = s.deviceId.isNotEmpty() && devices[i].second == s.deviceId;
        storedPresent = storedPresent || current;
        inputs.addItem (101 + (int) i, devices[i].first, true, current);
    }
    // A stored device that is absent from the list stays visible as a ticked, disabled entry, so
    // the menu does not look as if no input were chosen.
    if (! storedPresent)
        inputs.addItem (99, s.deviceName + " (not connected)", false, true);
    menu.addSubMenu ("Input device", inputs);

    juce::PopupMenu channels;
    channels.addItem (200, "All channels (omni)", true, s.channel == 0);
    for (int n = 1; n <= 16; ++n)
        channels.addItem (200 + n, "Channel " + juce::String (n), true, s.channel == n);
    menu.addSubMenu ("Input channel", channels);

    juce::PopupMenu polyphony;
    polyphony.addItem (40, "Auto (chords across columns from the cursor)", true, s.spread == 0);
    polyphony.addItem (41, "Chords spread across tracks", true, s.spread == 1);
    polyphony.addItem (42, "Chords spread across columns (same as Auto)", true, s.spread == 2);
    menu.addSubMenu ("Polyphony", polyphony);

    menu.addSectionHeader ("Step input skip button");
    menu.addItem (50, "Assign: " + skipTriggerText (s) + "  (click, then press a key / pad / button)");
    menu.addItem (51, "Reset skip to Space / Down arrow only", s.skipKind != 0);
    return menu;
}

// `devices` must be the list the menu was built from, in the same order, because a device id is
// only an index into it. Ids that match nothing, such as the 0 JUCE gives for a dismissed menu,
// leave the settings alone.
MidiMenuResult applyMidiRecordMenuChoice (midirec::Settings& s, int id, const MidiDeviceList& devices)
{
    switch (id)
    {
        case 1: case 2: case 3: s.mode = id - 1; return MidiMenuResult::changed;
        case 11: case 12: case 14: s.slowdown = id - 10; return MidiMenuResult::changed;
        case 20: s.metronome = ! s.metronome; return MidiMenuResult::changed;
        case 21: s.quantizeRows = ! s.quantizeRows; return MidiMenuResult::changed;
        case 100: s.deviceId = {}; s.deviceName = {}; return MidiMenuResult::changed;
        case 40: case 41: case 42: s.spread = id - 40; return MidiMenuResult::changed;
        case 50: return MidiMenuResult::learnSkip;
        case 51:
            if (s.skipKind == 0)
                return MidiMenuResult::nothing;
            s.skipKind = s.skipNumber = s.skipChannel = 0;
            return MidiMenuResult::changed;
        default: break;
    }
    if (id >= 101 && id - 101 < (int) devices.size())
    {
        s.deviceName = devices[(size_t) (id - 101)].first;
        s.deviceId = devices[(size_t) (id - 101)].second;
        return MidiMenuResult::changed;
    }
    if (id >= 200 && id <= 216)
    {
        s.channel = id - 200;
        return MidiMenuResult::changed;
    }
    return MidiMenuResult::nothing;
}

// Wraps a position in beats into the pattern, then scales it to rows. With 4 beats and 4 lines per
// beat, position 5.4375 wraps to 1.4375 and gives 5.75: quantized that is row 6 with delay 0,
// otherwise row 5 with delay 192.
RowAndDelay liveRowAndDelay (double position, int beats, int linesPerBeat, int rows, bool quantizeRows)
{
    const auto length = (double) std::max (beats, 1);
    auto wrapped = std::fmod (position, length);
    // fmod keeps the sign of the position, so -0.5 in a 4 beat pattern must be moved up to 3.5.
    if (wrapped < 0.0)
        wrapped += length;
    const auto a = wrapped * std::max (linesPerBeat, 1);
    rows = std::max (rows, 1);
    if (quantizeRows)
    {
        // A note just before the loop end rounds up past the last row and belongs to the first: in
        // 16 rows, 15.6 becomes 16 and then row 0.
        const auto row = (int) std::lround (a);
        return { row >= rows ? 0 : row, 0 };
    }
    const auto row = std::min ((int) std::floor (a), rows - 1);
    // The delay counts 1/256ths of a row. A fraction such as 0.999 rounds to 256, hence the clamp
    // to 255.
    return { row, std::clamp ((int) std::lround ((a - std::floor (a)) * 256.0), 0, 255) };
}

// Finds the place for note j of a chord, where j = 0 stays in the edited pattern. `out` is
// returned as constructed when the pattern or clip is missing, the track index is out of range, or
// no track can be added.
Placement placeChordNote (Project& song, const RecordTarget& target, int c, int j, int spread)
{
    Placement out;
    auto* edited = song.findPattern (target.patternId);
    if (edited == nullptr)
        return out;

    // Auto and across-columns fill the columns from the cursor and carry what
    // passes column 15 on to the next " Poly" track, so no note is lost.
    const auto position = spread == 1 ? j : std::clamp (c, 0, 15) + j;
    // With c = 14 and j = 3 the position is 17, which means one track further and column 1. With
    // spread 1, each j has its own track instead.
    const auto trackOffset = spread == 1 ? j : position / 16;
    const auto columnOffset = spread == 1 ? 0 : position % 16;

    // Only ever adds note columns; length and effect columns are passed on as they are.
    const auto widen = [] (Pattern& p, int column) {
        if (p.noteColumns < column + 1)
            p.reshape (p.beats, p.stepsPerBeat, column + 1, p.effectColumns);
    };

    // Without a clip there is no start beat to line up another track with, so everything stays in
    // this pattern; a note meant for another track then uses j, at most 15, as its column.
    if (trackOffset == 0 || target.clipId < 0)
    {
        out.column = trackOffset == 0 ? std::clamp (spread == 1 ? c : columnOffset, 0, 15) : std::min (j, 15);
        widen (*edited, out.column);
        out.pattern = edited;
        out.track = target.track;
        return out;
    }

    const Clip* editedClip = nullptr;
    for (const auto& clip : song.clips)
        if (clip.id == target.clipId)
            editedClip = &clip;
    if (editedClip == nullptr || ! juce::isPositiveAndBelow (target.track, (int) song.tracks.size()))
        return out;

    // The number is the offset plus one, so the first extra track of "Lead" is "Lead Poly 2".
    // Later notes find the track again by this name.
    const auto polyName = song.tracks[(size_t) target.track].name + " Poly " + juce::String (trackOffset + 1);
    int polyTrack = -1;
    for (int t = 0; t < (int) song.tracks.size(); ++t)
        if (const auto& track = song.tracks[(size_t) t]; track.name == polyName && ! track.isAudio
                                                            && track.trackType != TrackType::AudioTrack)
        {
            if (track.trackType == TrackType::TrackerTrack || track.trackType == TrackType::MidiTrack)
                polyTrack = t;
            break;
        }

    // editedClip points into song.clips, and the push_back below may move its elements, so the
    // clip is copied before the song changes.
    const auto clipCopy = *editedClip;
    if (polyTrack < 0)
    {
        if (! song.canAddTrack (TrackType::TrackerTrack))
            return out;
        Track copy;
        makeTrackCopy (copy, song, song.tracks[(size_t) target.track], " Poly " + juce::String (trackOffset + 1));
        song.tracks.push_back (std::move (copy));
        song.ensureLiveScenes ((int) song.liveSceneNames.size());
        polyTrack = (int) song.tracks.size() - 1;
        out.tracksChanged = true;
    }

    // A clip on the poly track that starts at the same beat is reused, so further notes go into
    // one pattern. The small tolerance absorbs floating point differences.
    int patternId = -1;
    for (const auto& clip : song.clips)
        if (clip.trackIndex == polyTrack && std::abs (clip.startBeat - clipCopy.startBeat) <= 0.000001
            && song.findPattern (clip.patternId) != nullptr)
        {
            patternId = clip.patternId;
            break;
        }
    if (patternId < 0)
    {
        // Taken by value, so the shape does not depend on what addPattern does to the song's
        // patterns. The new pattern matches the edited one in length and effect columns but starts
        // with one note column.
        const auto shape = *song.findPattern (target.patternId);
        auto* made = song.addPattern (song.tracks[(size_t) polyTrack].name + " Pat", shape.beats, shape.stepsPerBeat, 1,
                                      shape.effectColumns);
        patternId = made->id;
        // The copy keeps the edited clip's start and its other fields; only the id, track, pattern
        // and label are replaced.
        auto clip = clipCopy;
        clip.id = song.takeNextId();
        clip.trackIndex = polyTrack;
        clip.patternId = patternId;
        clip.label = made->name;
        song.clips.push_back (clip);
    }

    // Looked up by id only after the song has stopped growing, so the returned pointer is current.
    // It points into the song, which still owns the pattern.
    out.pattern = song.findPattern (patternId);
    out.column = std::clamp (columnOffset, 0, 15);
    out.track = polyTrack;
    widen (*out.pattern, out.column);
    return out;
}
} // namespace velmora::ui::tracker
