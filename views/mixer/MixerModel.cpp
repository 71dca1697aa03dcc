/*
 * Holds the mixer's arithmetic, texts and menu contents as free functions that keep no state and
 * touch no component. Views pass in values or the song and get back positions, strings or item
 * lists. Items carry ids that the caller must translate back: sidechain and send ids are 100 plus
 * a track or slot number, while routing ids are 100 plus a position in routingCandidates(). The
 * height functions work as a chain, from content and available heights per strip to one height
 * shared through commonListHeight().
 */
#include "views/mixer/MixerModel.h"

#include "views/mixer/SearchableFxPicker.h"

namespace velmora::ui::mixer
{
double faderSkewFactor()
{
    // With the range -60..+12, -6 dB sits at 0.75 of the range, so that
    // proportion is what the skew maps to half travel.
    return std::log (0.5) / std::log (0.75);
}

AutomationTarget volumeTarget()
{
    return { 0, 0, 0, "Track Volume", 0, false };
}

AutomationTarget panTarget()
{
    return { 0, 0, 1, "Track Pan", 0, false };
}

AutomationTarget muteTarget()
{
    return { 0, 0, 4, "Track Mute", 2, true };
}

AutomationTarget sendTarget (int slot)
{
    // Send parameters follow one another from 16: slot 10 gives 26 and "Send A". hexDigit() clamps
    // the name but the number is not clamped, so slot must be 0 to 15.
    return { 0, 0, 16 + slot, "Send " + hexDigit (slot), 0, false };
}

float volumeTouchValue (float db)
{
    // Linear in decibels over -60 to +12, without the fader's skew: 0 dB gives 60 / 72, about
    // 0.833.
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 72.0f);
}

float panTouchValue (float pan)
{
    return juce::jlimit (0.0f, 1.0f, (pan + 1.0f) / 2.0f);
}

float peakDb (float linear)
{
    // The inner limit keeps silence out of the logarithm, and the outer one makes it read -100 dB
    // instead of -240.
    return juce::jmax (20.0f * std::log10 (juce::jmax (linear, 1.0e-12f)), -100.0f);
}

float clipReducedFader (float faderDb, float heldPeak)
{
    // Takes off the overshoot plus half a decibel, then rounds down to a tenth so that rounding
    // can't eat into that margin. With the fader at 0 and a held peak of 2.0 (6.02 dB), -6.52
    // becomes -6.6.
    const double reduced = std::floor (((double) faderDb - (double) peakDb (heldPeak) - 0.5) * 10.0) * 0.1;
    return juce::jlimit (kFaderMinDb, kFaderMaxDb, (float) reduced);
}

bool faderClearsClip (float faderDb, float faderAtClip, float heldPeak)
{
    // The fader has to come down by at least the overshoot, counted from where it stood at the
    // clip. A peak of 2.0 held at 0 dB clears at about -6.02 or lower; a held peak of 1.0 or less
    // gives false.
    return heldPeak > 1.0f && faderDb <= faderAtClip - peakDb (heldPeak);
}

bool startsClipHold (float peakL, float peakR)
{
    // Either channel is enough, and the threshold lies slightly under full scale, at about -0.09
    // dB.
    return peakL > 0.99f || peakR > 0.99f;
}

juce::String clipTooltip (bool clipped, float overDb)
{
    if (clipped)
        return "CLIPPED +" + juce::String (overDb, 1)
               + " dB \xe2\x80\x94 Click to reduce volume automatically, or lower fader below clip level";
    return "Clip Monitor \xe2\x80\x94 Lights up if channel exceeds 0.0 dBFS";
}

juce::String faderText (float db)
{
    return juce::String (db, 1) + " dB";
}

juce::String outputButtonText (const Project& project, const Track& track)
{
    // An id that no longer belongs to a track reads as the master, the same as no target;
    // routingMenuItems() ticks by the same rule.
    const int target = track.outputTargetId < 0 ? -1 : project.trackIndexById (track.outputTargetId);
    return target < 0 ? juce::String ("-> Master") : "-> " + project.tracks[(size_t) target].name;
}

std::vector<int> routingCandidates (const Project& project, int track)
{
    std::vector<int> result;
    if (track < 0 || track >= (int) project.tracks.size())
        return result;
    const int selfId = project.tracks[(size_t) track].id;
    for (int i = 0; i < (int) project.tracks.size(); ++i)
    {
        const auto& group = project.tracks[(size_t) i];
        if (i == track || group.trackType != TrackType::GroupTrack)
            continue;
        // Follows the group's outputs towards the master. If they pass through this track, sending
        // it there would close a loop: when group B already feeds group A, A is not offered B.
        bool reaches = false;
        int id = group.outputTargetId;
        // The step limit ends the walk even if the stored outputs already form a ring that does
        // not contain this track.
        for (size_t step = 0; step < project.tracks.size() && id >= 0; ++step)
        {
            if (id == selfId)
            {
                reaches = true;
                break;
            }
            const int next = project.trackIndexById (id);
            if (next < 0)
                break;
            id = project.tracks[(size_t) next].outputTargetId;
        }
        if (! reaches)
            result.push_back (i);
    }
    return result;
}

float panForPosition (float x, int width)
{
    // Leaves 12 pixels at each side, and the minimum keeps the division valid for very narrow
    // controls.
    const float usable = (float) juce::jmax (width - 24, 8);
    const float pan = juce::jlimit (0.0f, 1.0f, (x - 12.0f) / usable) * 2.0f - 1.0f;
    // Snaps to the centre. At width 124, x 63 would give 0.02 and becomes 0, while x 87 gives 0.5.
    return std::abs (pan) < 0.04f ? 0.0f : pan;
}

juce::String insertDragDescription (int track, int slot)
{
    return "VELMORA_FX:" + juce::String (track) + ":" + juce::String (slot);
}

// Reads back what insertDragDescription() writes: "VELMORA_FX:2:5" gives track 2 and slot 5.
// Negative numbers are accepted, and track and slot are set only on success. Whether they exist in
// the song is for the caller to check.
bool parseInsertDragDescription (const juce::String& text, int& track, int& slot)
{
    const juce::String prefix { "VELMORA_FX:" };
    if (! text.startsWith (prefix))
        return false;
    juce::StringArray fields;
    fields.addTokens (text.substring (prefix.length()), ":", "");
    const auto isInteger = [] (const juce::String& s) {
        return s.isNotEmpty() && s.trimCharactersAtStart ("-").isNotEmpty() && s.trimCharactersAtStart ("-").containsOnly ("0123456789");
    };
    if (fields.size() != 2 || ! isInteger (fields[0]) || ! isInteger (fields[1]))
        return false;
    track = fields[0].getIntValue();
    slot = fields[1].getIntValue();
    return true;
}

int insertDropIndex (int scrollY, int pointerY, int listTop, int rows)
{
    const int offset = scrollY + pointerY - listTop;
    const int index = offset >= 0 ? offset / kRowPitch : -1;
    // The result may equal rows, meaning after the last one; a pointer above the list gives 0.
    return juce::jlimit (0, rows, index);
}

int trackListContentHeight (int inserts, int sends)
{
    return (inserts + sends) * kRowPitch + 62;
}

int trackListAvailableHeight (int stripHeight)
{
    // The other parts of the strip take 298 pixels. A strip 500 high leaves 202, and below 360 the
    // height of an empty list is kept.
    return juce::jmax (stripHeight - 298, trackListContentHeight (0, 0));
}

int masterListContentHeight (int inserts)
{
    return inserts * kRowPitch + 24;
}

int masterListAvailableHeight (int stripHeight)
{
    // The master has no output button, pan, mute or solo: 63 pixels more.
    return juce::jmax (stripHeight + 63 - 298, 48);
}

int commonListHeight (const std::vector<int>& contentHeights, const std::vector<int>& availableHeights)
{
    // Guards the two searches below, which have no element to point at in an empty list.
    if (contentHeights.empty() || availableHeights.empty())
        return 0;
    const int smallestAvailable = *std::min_element (availableHeights.begin(), availableHeights.end());
    const int largestContent = *std::max_element (contentHeights.begin(), contentHeights.end());
    // The longest list sets the height unless the tightest strip has less room: contents of 100
    // and 250 with 200 and 220 available give 200.
    return juce::jmin (smallestAvailable, largestContent);
}

int stripX (int index)
{
    return kStripPitch * index;
}

juce::Point<int> contentSize (int viewportWidth, int remainingHeight, int strips)
{
    // Grows with the strips but never falls below the viewport's width, so few strips still fill
    // it.
    return { juce::jmax (viewportWidth, kStripPitch * strips), juce::jmax (remainingHeight - 12, kMinimumStripHeight) };
}

std::vector<MenuItem> insertMenuItems (bool holdsPlugin, bool bypassed)
{
    std::vector<MenuItem> items;
    if (holdsPlugin)
    {
        items.push_back ({ 1, "Open VST3 Editor Window" });
        items.push_back ({ 2, bypassed ? "Enable Plugin" : "Bypass Plugin" });
        // Ids name actions, not positions: "Remove Plugin" is 3 yet stands after 4 and 5.
        items.push_back ({ 4, "Move Up" });
        items.push_back ({ 5, "Move Down" });
        items.push_back ({ 3, "Remove Plugin" });
        items.push_back ({});
    }
    items.push_back ({ 6, "Replace with VST3 Effect..." });
    return items;
}

std::vector<MenuItem> sidechainMenuItems (const Project& project, int track, int source)
{
    std::vector<MenuItem> items;
    items.push_back ({ 0, "Sidechain input", false, false, true });
    items.push_back ({ 1, "No sidechain", true, source < 0 });
    for (int i = 0; i < (int) project.tracks.size(); ++i)
    {
        if (i == track)
            continue;
        // Master inserts add no routing edge, so nothing they read can loop.
        const bool loops = track >= 0 && project.sidechainWouldLoop (track, project.tracks[(size_t) i].id);
        // The id holds the track's index, so skipping the track itself leaves no shift. A source
        // that would loop is listed with a note rather than left out.
        items.push_back ({ 100 + i, project.tracks[(size_t) i].name + (loops ? "  (would loop)" : ""), ! loops, i == source });
    }
    return items;
}

std::vector<juce::String> globalSlotNames (const Project& project)
{
    std::vector<juce::String> names ((size_t) kNumGlobalFxSlots);
    // Both limits matter: a song with fewer records leaves the remaining names empty, and surplus
    // records are ignored. Callers can index the result by slot.
    for (size_t i = 0; i < project.globalFx.size() && i < names.size(); ++i)
        names[i] = stripVelmoraPrefix (project.globalFx[i].pluginName);
    return names;
}

std::vector<MenuItem> addSendMenuItems (const Project& project, const Track& track)
{
    std::vector<MenuItem> items;
    items.push_back ({ 0, "Send to Global FX", false, false, true });
    const auto names = globalSlotNames (project);
    bool any = false;
    for (int slot = 0; slot < kNumGlobalFxSlots; ++slot)
    {
        // A slot the track already sends to is left out, so the menu can't offer a second send to
        // it. Empty slots are still offered.
        const bool sends = std::any_of (track.sends.begin(), track.sends.end(), [slot] (const TrackSend& s) { return s.slot == slot; });
        if (sends)
            continue;
        const auto& name = names[(size_t) slot];
        items.push_back ({ 100 + slot, hexDigit (slot) + "  " + (name.isEmpty() ? juce::String ("(empty slot)") : name) });
        any = true;
    }
    if (! any)
        items.push_back ({ 1, "All available slots already have a send", false });
    return items;
}

std::vector<MenuItem> routingMenuItems (const Project& project, int track)
{
    std::vector<MenuItem> items;
    const int current = track >= 0 && track < (int) project.tracks.size() ? project.tracks[(size_t) track].outputTargetId : -1;
    items.push_back ({ 1, "Master Bus", true, current < 0 || project.trackIndexById (current) < 0 });
    const auto candidates = routingCandidates (project, track);
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& group = project.tracks[(size_t) candidates[i]];
        // The id counts candidates, not tracks: with candidates {2, 5}, id 101 means track 5. The
        // choice must be looked up in a list built from the same state of the song.
        items.push_back ({ 100 + (int) i, "Group: " + group.name, true, group.id == current });
    }
    return items;
}

juce::String hexDigit (int slot)
{
    // Out-of-range slots are clamped, so the result is one character: 10 gives "A" and 20 gives
    // "F".
    return juce::String::toHexString (juce::jlimit (0, 15, slot)).toUpperCase();
}

juce::String insertRowName (const InsertSlotConfig& config)
{
    const auto name = stripVelmoraPrefix (config.pluginName);
    return name.isEmpty() ? juce::String ("FX") : name;
}

juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}
} // namespace velmora::ui::mixer
