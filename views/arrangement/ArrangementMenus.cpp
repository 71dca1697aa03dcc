// The arrangement's pop-up menus. Each reads what it shows from the song,
// and its handler looks everything up again: the song may have changed
// while the menu was open.
#include "views/arrangement/ArrangementView.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/export/MixdownDialogs.h"

#include <map>

namespace velmora::ui
{
using namespace timeline;

namespace
{
// The colour submenu uses ids 100 to 131, one for each of these entries, and handleTrackHeaderMenu
// accepts the same range. Both read this constant, so the menu and its handler stay in step.
constexpr int kColourItems = 32;
// Serves two places: the size of the "Params" submenus and the size of the CC groups, where 128
// controllers give four groups of 32.
constexpr int kChunk = 32;
// Target ids in the automation menu are list index + 1, counted up from 1. This one sits far above
// them, and the handler tests it before it treats a result as an index.
constexpr int kCustomControllerId = 900001;

// Walks the menu depth first and appends the selectable lines to out in display order. The path of
// a line is the chain of submenu titles above it, joined with "/". Titles may contain a slash
// themselves, as "MIDI Controllers (CC / Pitch / AT)" does, so a path can't be split back into its
// parts reliably.
void flattenInto (const juce::PopupMenu& menu, const juce::String& path, std::vector<PopupMenuLine>& out)
{
    // The iterator stays on one level by default; the recursion below goes down, because it has to
    // build the path on the way.
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        // The submenu test comes first because an item that opens a submenu usually has id 0 and
        // would otherwise be dropped by the next test. That test filters out separators and
        // section headers, which also have id 0.
        if (item.subMenu != nullptr)
            flattenInto (*item.subMenu, path.isEmpty() ? item.text : path + "/" + item.text, out);
        else if (item.itemID != 0)
            out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, path, item.colour });
    }
}

// Builds a target for a MIDI controller. Numbers 0 to 127 are CC numbers, while 128 stands for
// pitch bend and 129 for channel aftertouch. Controllers belong to no insert or instrument slot,
// hence the -1.
AutomationTarget controller (int number, const juce::String& name)
{
    AutomationTarget t;
    t.targetKind = 3;
    t.slotOrInstIdx = -1;
    t.paramIdx = number;
    t.name = name;
    // CC 64, the sustain pedal, is an on/off switch, so it gets two steps and counts as discrete.
    // The other numbers stay continuous with a step count of 0.
    t.stepCount = number == 64 ? 2 : 0;
    t.discrete = number == 64;
    return t;
}

// Submenus of at most 32 targets, "Params 1-32", "Params 33-64", ...; fewer
// go straight into the menu.
void addChunked (juce::PopupMenu& menu, const std::vector<int>& indices, const std::vector<AutomationTarget>& list)
{
    // The id is the index into the whole list plus 1, not the position inside the chunk, so the
    // handler can find the target without knowing which submenu it came from. The + 1 keeps index
    // 0 away from id 0, which means "dismissed".
    const auto item = [&list] (int index) { return juce::PopupMenu::Item (automationItemText (list[(size_t) index])).setID (index + 1); };
    if ((int) indices.size() <= kChunk)
    {
        for (const auto i : indices)
            menu.addItem (item (i));
        return;
    }
    // With 70 indices this gives "Params 1-32", "Params 33-64" and "Params 65-70". The titles
    // count positions within this group of parameters, starting at 1, and are unrelated to the
    // item ids.
    for (size_t first = 0; first < indices.size(); first += kChunk)
    {
        // jmin cuts the last chunk short. Since last is exclusive and zero-based, it is also the
        // right one-based number for the end of the title.
        const auto last = juce::jmin (indices.size(), first + kChunk);
        juce::PopupMenu chunk;
        for (auto k = first; k < last; ++k)
            chunk.addItem (item (indices[k]));
        menu.addSubMenu ("Params " + juce::String (first + 1) + "-" + juce::String (last), chunk);
    }
}
} // namespace

// Turns a nested menu into a flat list that can be inspected without showing it. Disabled items
// are included, with their state in the line.
std::vector<PopupMenuLine> flattenPopupMenu (const juce::PopupMenu& menu)
{
    std::vector<PopupMenuLine> out;
    flattenInto (menu, {}, out);
    return out;
}

// Appends to the name how the lane combines with the parameter. The tests run from specific to
// general: discrete targets first, then small step counts, then rules by target kind, and last a
// guess from the name.
juce::String automationItemText (const AutomationTarget& target)
{
    if (target.discrete)
        return target.name + " [Override / Discrete]";
    juce::String mode;
    // A parameter with 1 to 9 steps is treated as a switch or selector, where adding or scaling
    // makes little sense. A step count of 0 means continuous and falls through to the rules below.
    if (target.stepCount >= 1 && target.stepCount <= 9)
        mode = "Override";
    else if (target.targetKind == 0)
        mode = target.paramIdx == 1 ? "Add" : (target.paramIdx == 4 ? "Override" : "Multiply");
    else if (target.targetKind == 3)
        mode = target.paramIdx == 64 ? "Override" : ((target.paramIdx == 7 || target.paramIdx == 11) ? "Multiply" : "Add");
    else
    {
        // Inserts and instruments have no fixed numbering to go by, so the name decides. The words
        // match anywhere in it, ignoring case: "Dry/Wet" and "Volume" give Multiply, "Cutoff"
        // stays at Add.
        const auto lower = target.name.toLowerCase();
        mode = "Add";
        for (const auto* word : { "mix", "wet", "dry", "gain", "level", "vol", "send" })
            if (lower.contains (word))
                mode = "Multiply";
    }
    return target.name + " [" + mode + "]";
}

// The common way to open a menu at a point. It wraps the handler so that it runs only while the
// view exists and something was chosen, which is why callers here can capture a plain this and
// need not test for 0.
void ArrangementView::openMenuAt (juce::PopupMenu menu, juce::Point<int> screenPoint, std::function<void (int)> handler)
{
    // The menu is answered later, when the view may already be gone. SafePointer becomes null when
    // the component is deleted.
    juce::Component::SafePointer<ArrangementView> self (this);
    auto guarded = [self, handler = std::move (handler)] (int result) {
        if (self != nullptr && result != 0)
            handler (result);
    };
    // The point becomes a 1 x 1 rectangle because openMenu takes an area. With no openMenu set,
    // the call does nothing and the handler never runs.
    if (openMenu)
        openMenu (std::move (menu), { screenPoint.x, screenPoint.y, 1, 1 }, std::move (guarded));
}

// --- add track ----------------------------------------------------------------------------

void ArrangementView::showAddTrackMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Tracker track");
    menu.addItem (2, "Audio track");
    menu.addItem (3, "MIDI track");
    juce::Component::SafePointer<ArrangementView> self (this);
    // This menu opens against the button's bounds rather than a point, so it bypasses openMenuAt
    // and carries its own guard for a deleted view and a result of 0.
    auto handler = [self] (int result) {
        if (self != nullptr && result >= 1 && result <= 3)
            self->addTrackOfType ((TrackKind) (result - 1));
    };
    if (openMenu)
        openMenu (std::move (menu), addTrackButton.getScreenBounds(), std::move (handler));
}

// --- track header -------------------------------------------------------------------------

void ArrangementView::showTrackHeaderContextMenu (int track, juce::Point<int> screenPoint)
{
    int count = 0, colour = 0;
    juce::String name;
    bool canDuplicate = false, canSplit = false;
    // Copies what the menu needs into locals, so that the menu is built after the read callback
    // has returned. If the track is out of range the callback leaves early, and the same test
    // after it stops the menu from opening.
    engine.readProject ([&] (const Project& p) {
        count = (int) p.tracks.size();
        if (track < 0 || track >= count)
            return;
        const auto& t = p.tracks[(size_t) track];
        name = t.name;
        colour = t.colorIndex;
        canDuplicate = p.canAddTrack (t.trackType);
        canSplit = t.trackType == TrackType::TrackerTrack && ! t.isAudio;
    });
    if (track < 0 || track >= count)
        return;

    const auto& skin = skins.getCurrentSkin();
    juce::PopupMenu menu, colours;
    menu.addSectionHeader (name);
    menu.addItem (1, "Duplicate Track", canDuplicate);
    // Splitting needs a tracker track that isn't audio, and also room for another track of that
    // type, hence both flags.
    menu.addItem (2, "Split Track by Instrument...", canSplit && canDuplicate);
    menu.addSeparator();
    // Needs at least two tracks, so this menu can't remove the last one.
    menu.addItem (3, "Delete Track", count >= 2);
    menu.addSeparator();
    for (int i = 0; i < kColourItems; ++i)
    {
        // The palette repeats when it has fewer than 32 colours: with 12 entries, item "Color 14"
        // (i = 13) shows palette entry 1. An empty palette falls back to the accent colour, which
        // also avoids a modulo by zero.
        const auto c = skin.trackPalette.empty() ? skin.accentPrimary
                                                 : skin.trackPalette[(size_t) i % skin.trackPalette.size()];
        colours.addItem (juce::PopupMenu::Item ("Color " + juce::String (i + 1)).setID (100 + i).setColour (c).setTicked (i == colour));
    }
    // addSubMenu takes the submenu by value, so colours must be complete before this call; items
    // added later wouldn't appear.
    menu.addSubMenu ("Track & Clip Color", colours);
    openMenuAt (std::move (menu), screenPoint, [this, track] (int result) { handleTrackHeaderMenu (track, result); });
}

// Runs the chosen command. Results 1 and 3 share the notifications near the end, since they can
// change both tracks and patterns; a colour change notifies the track listener alone.
void ArrangementView::handleTrackHeaderMenu (int track, int result)
{
    // The dialog takes over from here, so there is nothing to notify or repaint yet.
    if (result == 2)
    {
        showSplitTrackDialog (track);
        return;
    }
    if (result == 1)
    {
        // A negative index means no track was added, and the selection then stays where it was.
        const auto index = engine.duplicateTrack (track);
        if (index >= 0)
            selectTrack (index);
    }
    else if (result == 3)
    {
        if (engine.removeTrack (track))
        {
            int n = 0;
            // The count is read again after the removal, because the old one would be too high by
            // now.
            engine.readProject ([&] (const Project& p) { n = (int) p.tracks.size(); });
            // The selected clips may have gone with the track, so both kinds of selection are
            // dropped rather than left pointing at missing ids.
            selectedClipId = -1;
            multiSelection.clear();
            // Selects the track above the deleted one, or the first if there was none above.
            // Deleting track 3 of five leaves n = 4 and selects 2; deleting track 0 selects 0.
            selectTrack (juce::jmin (n - 1, juce::jmax (0, track - 1)));
        }
    }
    else if (result >= 100 && result < 100 + kColourItems)
    {
        engine.mutateProject ([&] (Project& p) {
            // The index is checked again because tracks may have been removed since the menu
            // opened. The stored value is the raw index, 107 giving 7, and not the palette entry
            // it wraps to.
            if (track >= 0 && track < (int) p.tracks.size())
                p.tracks[(size_t) track].colorIndex = result - 100;
        });
        if (onTracksChanged)
            onTracksChanged();
    }
    if (result == 1 || result == 3)
    {
        if (onTracksChanged)
            onTracksChanged();
        if (onPatternsChanged)
            onPatternsChanged();
    }
    repaint();
}

// --- pattern clip -------------------------------------------------------------------------

void ArrangementView::showClipContextMenu (int clipId, juce::Point<int> screenPoint)
{
    // Stays -1 if the clip isn't found. The pattern search below depends on it, so the clip loop
    // must run first.
    int pattern = -1;
    bool patternExists = false, splittable = false;
    engine.readProject ([&] (const Project& p) {
        for (const auto& c : p.clips)
            if (c.id == clipId)
            {
                pattern = c.patternId;
                if (c.trackIndex >= 0 && c.trackIndex < (int) p.tracks.size())
                {
                    const auto& t = p.tracks[(size_t) c.trackIndex];
                    splittable = t.trackType == TrackType::TrackerTrack && ! t.isAudio && p.canAddTrack (0);
                }
            }
        for (const auto& pat : p.patterns)
            patternExists = patternExists || pat.id == pattern;
    });

    juce::PopupMenu menu;
    menu.addItem (1, "Edit Clip in Tracker");
    menu.addItem (2, "Duplicate Clip (+8 Beats)");
    menu.addItem (3, "Make Pattern Unique");
    menu.addItem (5, "Split Pattern by Instrument...", splittable);
    // Freezing works on the pattern, not the clip, so both entries are left out when the clip
    // refers to no existing pattern. Otherwise just one of the two appears, according to the
    // current state.
    if (patternExists)
    {
        menu.addSeparator();
        if (engine.isPatternFrozen (pattern))
            menu.addItem (7, "Unfreeze Pattern (back to editable notes)");
        else
            menu.addItem (6, "Freeze Pattern (render to audio)");
    }
    menu.addSeparator();
    const auto selected = (int) multiSelection.size();
    // The label follows the multi-selection, as does the handler: from two selected clips on, the
    // command applies to the whole selection.
    menu.addItem (4, selected >= 2 ? "Delete " + juce::String (selected) + " Selected Clips" : juce::String ("Delete Clip"));
    openMenuAt (std::move (menu), screenPoint, [this, clipId] (int result) { handleClipMenu (clipId, result); });
}

void ArrangementView::handleClipMenu (int clipId, int result)
{
    // If the clip has vanished meanwhile, track falls back to the selected one and pattern stays
    // -1.
    int track = selectedTrack, pattern = -1;
    engine.readProject ([&] (const Project& p) {
        for (const auto& c : p.clips)
            if (c.id == clipId)
            {
                track = c.trackIndex;
                pattern = c.patternId;
            }
    });
    switch (result)
    {
        case 1:
            if (onEditClipInTracker)
                onEditClipInTracker (clipId, track);
            return;
        case 2:
        {
            int copyId = -1;
            engine.mutateProjectChecked ([&] (Project& p) {
                for (const auto& c : p.clips)
                    if (c.id == clipId)
                    {
                        auto copy = c;
                        // The copy needs an id of its own, because clips are looked up by id
                        // throughout these menus.
                        copy.id = p.takeNextId();
                        copy.startBeat = c.startBeat + c.lengthBeats;
                        p.clips.push_back (copy);
                        copyId = copy.id;
                        // Leaving the loop here is required: push_back may reallocate p.clips,
                        // which would invalidate both c and the loop's iterators.
                        break;
                    }
            });
            // Still -1 if no clip matched, in which case the selection isn't touched.
            if (copyId >= 0)
            {
                selectedClipId = copyId;
                multiSelection.clear();
                if (onClipSelected)
                    onClipSelected (copyId, track);
            }
            break;
        }
        case 3:
            engine.mutateProject ([&] (Project& p) {
                for (auto& c : p.clips)
                    if (c.id == clipId)
                        if (const auto* clone = clonePattern (p, c.patternId))
                        {
                            c.patternId = clone->id;
                            c.label = clone->name;
                        }
            });
            if (onPatternsChanged)
                onPatternsChanged();
            if (onClipSelected)
                onClipSelected (clipId, selectedTrack);
            break;
        case 4:
            if (multiSelection.size() >= 2)
            {
                deleteSelectedClips();
                return;
            }
            engine.mutateProject ([&] (Project& p) { std::erase_if (p.clips, [clipId] (const Clip& c) { return c.id == clipId; }); });
            if (selectedClipId == clipId)
                selectedClipId = -1;
            break;
        case 5: showSplitClipDialog (clipId); return;
        case 6:
        {
            // The dialog reports back through a callback that may come after the view is deleted,
            // so it captures a SafePointer instead of this.
            juce::Component::SafePointer<ArrangementView> self (this);
            showFreezePatternDialog (engine, pattern, track, [self] (bool) {
                if (self == nullptr)
                    return;
                if (self->onPatternsChanged)
                    self->onPatternsChanged();
                self->repaint();
            });
            return;
        }
        case 7:
            engine.unfreezePattern (pattern);
            if (onPatternsChanged)
                onPatternsChanged();
            break;
        default: return;
    }
    // Reached by the cases that end in break; those that return leave the redraw to the dialog,
    // callback or function they called.
    repaint();
}

// --- audio clip ---------------------------------------------------------------------------

void ArrangementView::showAudioClipContextMenu (int audioClipId, juce::Point<int> screenPoint)
{
    bool sync = true, loop = false;
    int stretch = 1;
    double bpm = 120.0;
    engine.readProject ([&] (const Project& p) {
        for (const auto& c : p.audioClips)
            if (c.id == audioClipId)
            {
                sync = c.syncToProjectBPM;
                loop = c.loopEnabled;
                stretch = c.stretchMode;
                bpm = c.sourceBPM;
            }
    });
    juce::PopupMenu menu;
    menu.addItem (1, "Sync to Project BPM (" + juce::String (bpm, 1) + " src)", true, sync);
    menu.addItem (2, "Loop Clip", true, loop);
    menu.addSeparator();
    // The three modes use ids 10 to 12, that is 10 + stretchMode, and the handler subtracts 10
    // again: "Beats" has id 12 and stores 2.
    menu.addItem (10, "Stretch Mode: Repitch (Varispeed)", true, stretch == 0);
    menu.addItem (11, "Stretch Mode: Tonal (Rubber Band)", true, stretch == 1);
    menu.addItem (12, "Stretch Mode: Beats (Rubber Band)", true, stretch == 2);
    menu.addSeparator();
    menu.addItem (3, "Reset Gain & Fades (0 dB)");
    menu.addItem (4, "Duplicate Audio Clip");
    menu.addItem (5, "Delete Audio Clip");
    openMenuAt (std::move (menu), screenPoint, [this, audioClipId] (int result) { handleAudioClipMenu (audioClipId, result); });
}

// Applies the command inside one mutation and notes the outcome in two locals, from which the
// selection is updated once the mutation is over.
void ArrangementView::handleAudioClipMenu (int audioClipId, int result)
{
    int copyId = -1;
    bool removed = false;
    engine.mutateProjectChecked ([&] (Project& p) {
        auto it = std::find_if (p.audioClips.begin(), p.audioClips.end(), [audioClipId] (const AudioClip& c) { return c.id == audioClipId; });
        // The clip may have been deleted while the menu was open; then nothing changes and both
        // locals keep their initial values.
        if (it == p.audioClips.end())
            return;
        switch (result)
        {
            case 1: it->syncToProjectBPM = ! it->syncToProjectBPM; break;
            case 2: it->loopEnabled = ! it->loopEnabled; break;
            case 10:
            case 11:
            case 12: it->stretchMode = result - 10; break;
            case 3:
                it->gainDb = 0.0f;
                it->fadeInBeats = it->fadeOutBeats = 0.0;
                break;
            case 4:
            {
                auto copy = *it;
                copy.id = p.takeNextId();
                copy.startBeat = it->startBeat + it->lengthBeats;
                // push_back may invalidate it, so everything taken from the original is read
                // before this line and the iterator isn't used afterwards.
                p.audioClips.push_back (copy);
                copyId = copy.id;
                break;
            }
            case 5:
                p.audioClips.erase (it);
                removed = true;
                break;
            default: break;
        }
    });
    if (copyId >= 0)
        selectedClipId = copyId;
    // Clears the selection only if the clip was really erased and was the selected one; another
    // selected clip stays selected.
    if (removed && selectedClipId == audioClipId)
        selectedClipId = -1;
    repaint();
}

// --- audio input and MIDI route -----------------------------------------------------------

void ArrangementView::showAudioInputMenu (int track, juce::Point<int> screenPoint)
{
    const auto options = engine.audioInputOptions();
    int channel = -1;
    bool stereo = false;
    engine.readProject ([&] (const Project& p) {
        if (track >= 0 && track < (int) p.tracks.size())
        {
            channel = p.tracks[(size_t) track].audioInputChannel;
            stereo = p.tracks[(size_t) track].audioInputStereo;
        }
    });
    juce::PopupMenu menu;
    menu.addSectionHeader ("Audio input");
    // A negative channel stands for no input. Ids from 10 up belong to the options, leaving 1 for
    // "None" and 2 for the disabled notice.
    menu.addItem (1, "None", true, channel < 0);
    if (options.empty())
        menu.addItem (2, "No audio input device available", false);
    // The stereo flag is part of the comparison because a mono and a stereo option can start at
    // the same channel; without it both would be ticked.
    for (size_t k = 0; k < options.size(); ++k)
        menu.addItem (10 + (int) k, options[k].label, true,
                      channel >= 0 && channel == options[k].firstChannel && stereo == options[k].stereo);
    // Captures the options by value, so a result is matched against the list that was shown, even
    // if the devices have changed since.
    openMenuAt (std::move (menu), screenPoint, [this, track, options] (int result) {
        if (result == 1)
        {
            // Disarms the track before its input is taken away, so it isn't left armed with
            // nothing to record.
            engine.setTrackRecordArm (track, false);
            engine.setTrackAudioInput (track, -1, false);
        }
        else if (result >= 10 && result - 10 < (int) options.size())
        {
            const auto& o = options[(size_t) (result - 10)];
            engine.setTrackAudioInput (track, o.firstChannel, o.stereo);
        }
        repaint();
    });
}

void ArrangementView::showMidiRouteMenu (int track, juce::Point<int> screenPoint)
{
    std::vector<juce::String> instruments;
    int instrument = -1, channel = 1;
    juce::String deviceId;
    engine.readProject ([&] (const Project& p) {
        for (const auto& i : p.instruments)
            instruments.push_back (i.name);
        if (track >= 0 && track < (int) p.tracks.size())
        {
            const auto& t = p.tracks[(size_t) track];
            instrument = t.midiInstrument;
            channel = t.midiChannel;
            deviceId = t.midiDeviceId;
        }
    });
    const auto devices = engine.getMidiOutputDevices();

    juce::PopupMenu menu, rack, outputs, channels;
    // The ids fall into separate ranges that the handler relies on: 1000 + index for instruments,
    // 2000 for the default output, 2001 + index for devices and 3001 to 3016 for channels. The
    // notice's 900 is outside all of them, and is disabled.
    if (instruments.empty())
        rack.addItem (900, "No instruments in the rack", false);
    for (size_t i = 0; i < instruments.size(); ++i)
        rack.addItem (1000 + (int) i, juce::String::formatted ("%02X", (int) i) + "  " + instruments[i], true,
                      (int) i == instrument);
    // A rack instrument takes precedence over a device, so no output is ticked while one is set,
    // and the channels below are disabled.
    outputs.addItem (2000, "Default MIDI output", true, instrument < 0 && deviceId.isEmpty());
    for (size_t k = 0; k < devices.size(); ++k)
        outputs.addItem (2001 + (int) k, devices[k].first, true, instrument < 0 && devices[k].second == deviceId);
    for (int c = 1; c <= 16; ++c)
        channels.addItem (3000 + c, "Channel " + juce::String (c), instrument < 0, c == channel);
    menu.addSubMenu ("Instrument (from rack)", rack);
    menu.addSubMenu ("MIDI device", outputs);
    menu.addSubMenu ("MIDI channel (device output)", channels);

    openMenuAt (std::move (menu), screenPoint, [this, track, devices] (int result) {
        engine.mutateProject ([&] (Project& p) {
            if (track < 0 || track >= (int) p.tracks.size())
                return;
            auto& t = p.tracks[(size_t) track];
            if (result >= 1000 && result <= 1999)
                t.midiInstrument = result - 1000;
            else if (result == 2000)
            {
                t.midiInstrument = -1;
                t.midiDeviceId.clear();
                t.midiDeviceName.clear();
            }
            else if (result > 2000 && result - 2001 < (int) devices.size())
            {
                // Must be reset along with the device change, since an instrument index of 0 or
                // more would still win over the device.
                t.midiInstrument = -1;
                t.midiDeviceName = devices[(size_t) (result - 2001)].first;
                t.midiDeviceId = devices[(size_t) (result - 2001)].second;
            }
            else if (result >= 3001 && result <= 3016)
                t.midiChannel = result - 3000;
        });
        if (onTracksChanged)
            onTracksChanged();
        repaint();
    });
}

// --- automation targets -------------------------------------------------------------------

void ArrangementView::showAddAutomationMenu (int track, juce::Point<int> screenPoint)
{
    // Holds the targets in the order they are added, so that an item id leads back to its target.
    // It is shared because the handler needs it after this function has returned.
    auto list = std::make_shared<std::vector<AutomationTarget>>();
    const auto targets = engine.listAutomationTargets (track);
    // Returns the index of the new entry. Callers that build an item directly add 1 to get its id;
    // addChunked takes the plain index and adds the 1 itself.
    const auto add = [&list] (const AutomationTarget& t) {
        list->push_back (t);
        return (int) list->size() - 1;
    };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Track Parameters");
    for (const auto& t : targets)
        if (t.targetKind == 0)
            menu.addItem (add (t) + 1, automationItemText (t));
    menu.addSeparator();

    juce::PopupMenu midi, all;
    midi.addSectionHeader ("Common Controllers");
    for (const auto& [number, name] : std::initializer_list<std::pair<int, const char*>> {
             { 1, "CC 1: Modulation Wheel" }, { 7, "CC 7: Channel Volume" }, { 10, "CC 10: Pan" },
             { 11, "CC 11: Expression" }, { 64, "CC 64: Sustain Pedal" }, { 71, "CC 71: Resonance / Timbre" },
             { 74, "CC 74: Filter Cutoff" }, { 128, "Pitch Bend (14-bit)" }, { 129, "Channel Aftertouch" } })
    {
        const auto t = controller (number, name);
        midi.addItem (add (t) + 1, automationItemText (t));
    }
    midi.addSeparator();
    // Goes through 0 to 127 in groups titled "CC 0 - 31", "CC 32 - 63" and so on. The common
    // controllers appear here again as separate list entries under their plain numbers.
    for (int first = 0; first < 128; first += kChunk)
    {
        juce::PopupMenu chunk;
        for (int n = first; n < first + kChunk; ++n)
        {
            auto t = controller (n, "CC " + juce::String (n));
            // Clears the special treatment that controller() gives CC 64, so the numbered list
            // offers it as a continuous lane.
            t.stepCount = 0;
            t.discrete = false;
            chunk.addItem (add (t) + 1, automationItemText (t));
        }
        all.addSubMenu ("CC " + juce::String (first) + " - " + juce::String (first + kChunk - 1), chunk);
    }
    midi.addSubMenu ("All MIDI CCs (0..127)", all);
    midi.addItem (kCustomControllerId, "Custom Controller (Enter CC #)...");
    menu.addSubMenu ("MIDI Controllers (CC / Pitch / AT)", midi);

    // Inserts and instruments, grouped by slot in order of first appearance.
    for (const auto kind : { 1, 2 })
    {
        // The maps sort by slot number, so order keeps the sequence separately: targets from slots
        // 3, 0, 3 give the submenus 3, then 0.
        std::vector<int> order;
        std::map<int, std::vector<int>> bySlot;
        std::map<int, juce::String> titles;
        for (const auto& t : targets)
        {
            if (t.targetKind != kind)
                continue;
            if (bySlot.count (t.slotOrInstIdx) == 0)
                order.push_back (t.slotOrInstIdx);
            bySlot[t.slotOrInstIdx].push_back (add (t));
            // A name such as "Bass: Cutoff" supplies the title "Bass". If several names in a slot
            // have a prefix, the last one is kept. The titles are used for instruments, while
            // inserts are numbered from 1.
            if (t.name.contains (":"))
                titles[t.slotOrInstIdx] = t.name.upToFirstOccurrenceOf (":", false, false);
        }
        if (order.empty())
            continue;
        menu.addSeparator();
        menu.addSectionHeader (kind == 1 ? "Track Insert FX" : "Instrument Parameters");
        for (const auto slot : order)
        {
            juce::PopupMenu sub;
            addChunked (sub, bySlot[slot], *list);
            // An instrument without a prefixed name gets a two-digit number, so slot 3 becomes
            // "Inst 03".
            const auto title = kind == 1 ? "FX Slot " + juce::String (slot + 1)
                                         : (titles.count (slot) != 0 ? titles[slot]
                                                                     : "Inst " + juce::String (slot).paddedLeft ('0', 2));
            menu.addSubMenu (title, sub);
        }
    }

    openMenuAt (std::move (menu), screenPoint, [this, track, list] (int result) {
        // Tested before the range check, which would otherwise reject this id as lying beyond the
        // end of the list.
        if (result == kCustomControllerId)
        {
            if (askCustomController)
                askCustomController (track);
            return;
        }
        if (result < 1 || result > (int) list->size())
            return;
        engine.addOrRevealAutomationLane (track, (*list)[(size_t) (result - 1)], 0.5f);
        if (onTracksChanged)
            onTracksChanged();
        repaint();
    });
}

void ArrangementView::addCustomControllerLane (int track, const juce::String& ccText, const juce::String& label)
{
    // getIntValue gives 0 for text that doesn't start with a number, and jlimit pulls the rest
    // into range: "200" becomes 127 and "abc" becomes 0. Bad input therefore still adds a lane.
    const auto cc = juce::jlimit (0, 127, ccText.getIntValue());
    // With CC 74 and the label " Cutoff " the name is "CC 74: Cutoff"; a label of blanks counts as
    // none and gives "CC 74".
    const auto name = label.trim().isEmpty() ? "CC " + juce::String (cc) : "CC " + juce::String (cc) + ": " + label.trim();
    engine.addOrRevealAutomationLane (track, controller (cc, name), 0.5f);
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

void ArrangementView::showCustomControllerDialog (int track)
{
    auto* window = new juce::AlertWindow ("Add Custom Controller Lane", "Enter MIDI CC number (0..127) and optional label:",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("cc", "74", "MIDI CC # (0..127):");
    window->addTextEditor ("name", {}, "Label (optional):");
    window->addButton ("Add Lane", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<ArrangementView> self (this);
    // The final true makes the window delete itself once dismissed. The callback runs before that,
    // so it can still read the text editors through the raw pointer. The view has no such
    // guarantee, hence the SafePointer.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window, track] (int result) {
                                 if (result == 1 && self != nullptr)
                                     self->addCustomControllerLane (track, window->getTextEditorContents ("cc"),
                                                                    window->getTextEditorContents ("name"));
                             }),
                             true);
}
} // namespace velmora::ui
