#include "import/DrumKitBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace velmora
{
namespace
{
const juce::StringArray& roundRobinPrefixes()
{
    static const juce::StringArray prefixes { "roundrobin", "rr", "var" };
    return prefixes;
}

const juce::StringArray& velocityPrefixes()
{
    static const juce::StringArray prefixes { "velocity", "vel", "v" };
    return prefixes;
}

bool containsAny (const juce::String& text, std::initializer_list<const char*> keywords)
{
    for (const auto* keyword : keywords)
        if (text.contains (keyword))
            return true;
    return false;
}

bool isKitAudioFile (const juce::File& file)
{
    if (file.getFileName().startsWithChar ('.'))
        return false;
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"
           || extension == ".ogg" || extension == ".mp3";
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor)
{
    auto children = folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::noCycles);
    // The file system's own order differs between machines; a stable one
    // keeps the pads of equal rank where the user saw them last time.
    std::stable_sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return children;
}

int naturalCompare (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false); }

// The file name without folder and extension of a sample path as the SFZ
// parser resolved it.
juce::String sampleStem (const juce::String& path)
{
    const auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

int regionOffBy (const SfzOpcodeMap& region)
{
    return getSfzInt (region, "off_by", getSfzInt (region, "offby", 0));
}

// Tuning in semitones: tune (cents) plus transpose.
float regionTuning (const SfzOpcodeMap& region)
{
    return getSfzFloat (region, "tune", 0.0f) / 100.0f + getSfzFloat (region, "transpose", 0.0f);
}

juce::String firstPresent (const SfzOpcodeMap& region, std::initializer_list<const char*> names, const juce::String& fallback)
{
    for (const auto* name : names)
        if (hasSfzOpcode (region, name))
            return getSfzString (region, name);
    return fallback;
}

// Sets the pad's parameters from the main region of its key.
void applyMainRegion (KitPad& pad, const SfzOpcodeMap& region)
{
    auto& p = pad.params;
    p.gainDb = juce::jlimit (-36.0f, 12.0f, getSfzFloat (region, "volume", 0.0f));

    const auto tuning = regionTuning (region);
    const auto whole = std::trunc (tuning);
    p.tuneSemis = juce::jlimit (-24.0f, 24.0f, whole);
    p.fineCents = juce::jlimit (-100.0f, 100.0f, (tuning - whole) * 100.0f);
    p.pan = juce::jlimit (-1.0f, 1.0f, getSfzFloat (region, "pan", 0.0f) / 100.0f);
    p.velToVolume = juce::jlimit (0.0f, 1.0f, getSfzFloat (region, "amp_veltrack", 100.0f) / 100.0f);

    if (hasSfzOpcode (region, "ampeg_attack") || hasSfzOpcode (region, "ampeg_hold") || hasSfzOpcode (region, "ampeg_decay")
        || hasSfzOpcode (region, "ampeg_sustain") || hasSfzOpcode (region, "ampeg_release"))
    {
        p.volEnvEnabled = true;
        p.volAttackSec = juce::jlimit (0.0f, 2.0f, getSfzFloat (region, "ampeg_attack", 0.001f));
        p.volHoldSec = juce::jlimit (0.0f, 2.0f, getSfzFloat (region, "ampeg_hold", 0.0f));
        p.volDecaySec = juce::jlimit (0.005f, 5.0f, getSfzFloat (region, "ampeg_decay", 5.0f));
        p.volSustain = juce::jlimit (0.0f, 1.0f, getSfzFloat (region, "ampeg_sustain", 100.0f) / 100.0f);
        p.volReleaseSec = juce::jlimit (0.002f, 8.0f, getSfzFloat (region, "ampeg_release", 0.035f));
    }

    if (hasSfzOpcode (region, "cutoff"))
    {
        const auto type = firstPresent (region, { "fil_type", "filtype" }, "lpf_2p").toLowerCase();
        p.filterEnabled = true;
        if (type.startsWith ("hpf"))
            p.lowCutHz = juce::jlimit (20.0f, 4000.0f, getSfzFloat (region, "cutoff", 20.0f));
        else
            p.highCutHz = juce::jlimit (200.0f, 20000.0f, getSfzFloat (region, "cutoff", 20000.0f));
        p.filterReso = juce::jlimit (0.0f, 1.0f, getSfzFloat (region, "resonance", 0.0f) / 24.0f);
    }

    const auto loopMode = firstPresent (region, { "loop_mode", "loopmode" }, {}).toLowerCase();
    if (loopMode == "loop_continuous" || loopMode == "loop_sustain")
    {
        pad.isOneShot = false;
        p.volEnvEnabled = true;
    }
}
} // namespace

// --- names -----------------------------------------------------------------------

int parseTrailingNumber (const juce::String& token, const juce::StringArray& prefixes)
{
    const auto lowered = token.toLowerCase();
    for (const auto& prefix : prefixes)
    {
        if (! lowered.startsWith (prefix))
            continue;
        const auto rest = lowered.substring (prefix.length());
        if (rest.isEmpty() || ! rest.containsOnly ("0123456789"))
            continue;
        // Long digit runs would overflow; no marker is that large.
        if (rest.length() > 9)
            return -1;
        return rest.getIntValue();
    }
    return -1;
}

KitVariantName parseKitVariantSuffix (const juce::String& name)
{
    const auto normalised = name.replaceCharacter ('-', '_').replaceCharacter ('.', '_');
    juce::StringArray pieces;
    pieces.addTokens (normalised, " _", "");
    pieces.removeEmptyStrings();

    KitVariantName result;
    while (pieces.size() > 1)
    {
        const auto& last = pieces[pieces.size() - 1];
        if (result.roundRobinIndex < 0)
        {
            const auto rr = parseTrailingNumber (last, roundRobinPrefixes());
            if (rr >= 0)
            {
                result.roundRobinIndex = rr;
                pieces.remove (pieces.size() - 1);
                continue;
            }
        }
        if (result.velocityIndex >= 0)
            break;
        const auto velocity = parseTrailingNumber (last, velocityPrefixes());
        if (velocity < 0)
            break;
        result.velocityIndex = velocity;
        pieces.remove (pieces.size() - 1);
    }

    result.baseName = pieces.joinIntoString (" ").trim();
    if (result.baseName.isEmpty())
        result.baseName = name;
    return result;
}

DrumCategory guessDrumCategory (const juce::String& name)
{
    const auto text = " " + name.toLowerCase().replaceCharacters ("_-.", "   ") + " ";

    if (containsAny (text, { "kick", " bd ", "bassdrum", "bass drum", " kik" }))
        return DrumCategory::Kick;
    if (containsAny (text, { "snare", " sd ", " snr", "rimshot", " rim " }))
        return DrumCategory::Snare;
    if (containsAny (text, { "clap", " clp", " cp " }))
        return DrumCategory::Clap;
    if (containsAny (text, { "open hat", "openhat", "open hh", " ohh", " oh ", "hat open", "hh open", "open" })
        && containsAny (text, { "hat", "hh", " oh" }))
        return DrumCategory::OpenHat;
    if (containsAny (text, { "hat", " hh", "chh", " ch " }))
        return DrumCategory::ClosedHat;
    if (containsAny (text, { "tom", " tm " }))
        return DrumCategory::Tom;
    if (containsAny (text, { "crash", "ride", "cymbal", " cym", "china", "splash" }))
        return DrumCategory::Cymbal;
    if (containsAny (text, { "perc", "conga", "bongo", "shaker", "tamb", "cowbell", "clave", "block", "snap", "fx" }))
        return DrumCategory::Percussion;
    return DrumCategory::Other;
}

DrumCategory guessDrumCategory (const KitPad& pad) { return guessDrumCategory (pad.name); }

bool isSfzFile (const juce::File& file)
{
    return file.isDirectory() || (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".sfz"));
}

int getPadCountForLayout (int layout) noexcept { return padCountForLayout (layout); }

// --- entry -----------------------------------------------------------------------

bool buildDrumKit (const juce::File& source, DrumKitBuild& kit)
{
    kit = DrumKitBuild {};
    if (source.isDirectory())
        return collectKitFolderSamples (source, kit);

    if (! source.getFileExtension().equalsIgnoreCase (".sfz"))
    {
        kit.messages.add ("Not a kit: pick an .sfz file or a folder of samples");
        return false;
    }

    SfzFile sfz;
    if (loadSfzFile (source, sfz) && sfzRegionsToKit (sfz, kit))
        return true;

    // Either the parser found nothing or every region was one a pad cannot
    // play (release triggers); the reason goes first.
    if (kit.messages.isEmpty())
        kit.messages.addArray (sfz.messages);
    kit.pads.clear();
    kit.padSlots.clear();
    kit.messages.insert (0, "No playable regions found in " + source.getFileName());
    return false;
}

// --- folder kits -------------------------------------------------------------------

bool collectKitFolderSamples (const juce::File& folder, DrumKitBuild& kit)
{
    kit.name = folder.getFileName();

    juce::Array<juce::File> files;
    for (const auto& file : sortedChildren (folder, juce::File::findFiles))
        if (isKitAudioFile (file))
            files.add (file);
    for (const auto& sub : sortedChildren (folder, juce::File::findDirectories))
        for (const auto& file : sortedChildren (sub, juce::File::findFiles))
            if (isKitAudioFile (file))
                files.add (file);

    if (files.isEmpty())
    {
        kit.messages.add ("No audio files found in " + folder.getFullPathName());
        return false;
    }

    std::vector<KitSampleGroup> groups;
    for (const auto& file : files)
    {
        const auto variant = parseKitVariantSuffix (file.getFileNameWithoutExtension());
        const auto parent = file.getParentDirectory();
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const KitSampleGroup& g) {
            return g.folder == parent && g.baseName.equalsIgnoreCase (variant.baseName);
        });
        if (group == groups.end())
        {
            groups.push_back ({ variant.baseName, parent, {} });
            group = groups.end() - 1;
        }
        group->members.push_back ({ variant.baseName, variant.velocityIndex, variant.roundRobinIndex, file });
    }

    const auto categoryOf = [&] (const KitSampleGroup& group) {
        auto category = guessDrumCategory (group.baseName);
        if (category == DrumCategory::Other && group.folder != folder)
            category = guessDrumCategory (group.folder.getFileName());
        return category;
    };

    std::vector<std::pair<DrumCategory, const KitSampleGroup*>> ordered;
    for (const auto& group : groups)
        ordered.emplace_back (categoryOf (group), &group);
    std::stable_sort (ordered.begin(), ordered.end(), [] (const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return naturalCompare (a.second->baseName, b.second->baseName) < 0;
    });

    for (const auto& [category, groupPointer] : ordered)
    {
        auto members = groupPointer->members;
        std::stable_sort (members.begin(), members.end(), [] (const KitSampleFile& a, const KitSampleFile& b) {
            if (a.velocityIndex != b.velocityIndex)
                return a.velocityIndex < b.velocityIndex;
            if (a.roundRobinIndex != b.roundRobinIndex)
                return a.roundRobinIndex < b.roundRobinIndex;
            return naturalCompare (a.file.getFileName(), b.file.getFileName()) < 0;
        });

        std::vector<int> velocities;
        for (const auto& m : members)
            if (std::find (velocities.begin(), velocities.end(), m.velocityIndex) == velocities.end())
                velocities.push_back (m.velocityIndex);
        std::sort (velocities.begin(), velocities.end());
        const auto n = (int) velocities.size();

        KitPad pad;
        pad.name = groupPointer->baseName;
        if (category == DrumCategory::ClosedHat || category == DrumCategory::OpenHat)
            pad.params.chokeGroup = 1;

        for (const auto& m : members)
        {
            if ((int) pad.layers.size() >= kMaxKitLayers)
                break;
            KitLayer layer;
            layer.filePath = m.file.getFullPathName();
            if (n > 1)
            {
                const auto rank = (int) (std::find (velocities.begin(), velocities.end(), m.velocityIndex) - velocities.begin());
                const auto lo = rank * 127 / n + 1;
                const auto hi = rank == n - 1 ? 127 : (rank + 1) * 127 / n;
                layer.velLo = juce::jlimit (1, 127, lo);
                layer.velHi = juce::jlimit (layer.velLo, 127, hi);
            }
            pad.layers.push_back (layer);
        }
        kit.pads.push_back (std::move (pad));
    }

    placeKitPads (kit, false);
    return true;
}

// --- SFZ kits ------------------------------------------------------------------------

bool sfzRegionsToKit (const SfzFile& sfz, DrumKitBuild& kit)
{
    kit.name = sfz.file.getFileNameWithoutExtension();
    kit.messages.addArray (sfz.messages);

    int releaseRegions = 0, multiKeyRegions = 0;
    std::map<int, std::vector<const SfzRegion*>> regionsByKey;
    std::set<int> chokeTargets;

    for (const auto& region : sfz.regions)
    {
        const auto offBy = regionOffBy (region.opcodes);
        if (offBy >= 1)
            chokeTargets.insert (offBy);

        if (getSfzString (region.opcodes, "trigger").trim().equalsIgnoreCase ("release"))
        {
            ++releaseRegions;
            continue;
        }
        if (region.samplePath.isEmpty())
            continue;

        const auto lo = getSfzLoKey (region.opcodes);
        const auto hi = getSfzHiKey (region.opcodes);
        int key = lo;
        if (lo != hi)
        {
            ++multiKeyRegions;
            const auto root = getSfzRootKey (region.opcodes);
            key = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), root < 0 ? lo : root);
        }
        regionsByKey[key].push_back (&region);
    }

    if (multiKeyRegions > 0)
        kit.messages.add (juce::String (multiKeyRegions)
                          + " region(s) cover several keys (a melodic instrument?): each was put on one pad at its root key. "
                            "Load the .sfz as an instrument to play it across the keyboard");
    if (releaseRegions > 0)
        kit.messages.add (juce::String (releaseRegions) + " release-trigger region(s) were skipped");

    std::map<int, int> chokeGroups; // choke key -> group 1..8
    int padsWithoutGroup = 0;

    for (auto& [key, regions] : regionsByKey)
    {
        std::stable_sort (regions.begin(), regions.end(), [] (const SfzRegion* a, const SfzRegion* b) {
            const auto velA = juce::jlimit (1, 127, getSfzInt (a->opcodes, "lovel", 1));
            const auto velB = juce::jlimit (1, 127, getSfzInt (b->opcodes, "lovel", 1));
            if (velA != velB)
                return velA < velB;
            return getSfzInt (a->opcodes, "seq_position", 1) < getSfzInt (b->opcodes, "seq_position", 1);
        });

        const auto& main = regions.front()->opcodes;
        KitPad pad;
        pad.note = key;
        pad.name = parseKitVariantSuffix (sampleStem (regions.front()->samplePath)).baseName;
        applyMainRegion (pad, main);

        int chokeKey = 0;
        if (const auto offBy = regionOffBy (main); offBy >= 1)
            chokeKey = offBy;
        else if (const auto group = getSfzInt (main, "group", 0); group >= 1 && chokeTargets.count (group) > 0)
            chokeKey = group;
        if (chokeKey > 0)
        {
            auto found = chokeGroups.find (chokeKey);
            if (found == chokeGroups.end() && chokeGroups.size() < 8)
                found = chokeGroups.emplace (chokeKey, (int) chokeGroups.size() + 1).first;
            if (found != chokeGroups.end())
                pad.params.chokeGroup = found->second;
            else
                ++padsWithoutGroup;
        }

        const auto mainVolume = getSfzFloat (main, "volume", 0.0f);
        const auto mainTuning = regionTuning (main);
        for (const auto* region : regions)
        {
            const auto& r = region->opcodes;
            if (hasSfzOpcode (r, "lorand") || hasSfzOpcode (r, "hirand"))
                pad.rrMode = 1;
            if ((int) pad.layers.size() >= kMaxKitLayers)
                continue;
            KitLayer layer;
            layer.filePath = region->samplePath;
            layer.velLo = juce::jlimit (1, 127, getSfzInt (r, "lovel", 1));
            layer.velHi = juce::jlimit (layer.velLo, 127, juce::jlimit (1, 127, getSfzInt (r, "hivel", 127)));
            layer.gainDb = juce::jlimit (-48.0f, 24.0f, getSfzFloat (r, "volume", 0.0f) - mainVolume);
            layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, regionTuning (r) - mainTuning);
            pad.layers.push_back (layer);
        }
        if (regions.size() > (size_t) kMaxKitLayers)
            kit.messages.add (pad.name + ": only the first 64 of " + juce::String ((int) regions.size()) + " samples were used");

        kit.pads.push_back (std::move (pad));
    }

    if (padsWithoutGroup > 0)
        kit.messages.add ("More than 8 choke groups: " + juce::String (padsWithoutGroup) + " pad(s) were left without one");

    placeKitPads (kit, true);
    return ! kit.pads.empty();
}

// --- placement -------------------------------------------------------------------------

void placeKitPads (DrumKitBuild& kit, bool keepNotes)
{
    if (kit.pads.size() > (size_t) kMaxKitPads)
    {
        kit.messages.add (juce::String ((int) kit.pads.size() - kMaxKitPads)
                          + " sound(s) did not fit on the 64 pads and were left out");
        kit.pads.resize ((size_t) kMaxKitPads);
    }

    const auto n = (int) kit.pads.size();
    kit.samplerPadLayout = n <= 8 ? 0 : (n <= 16 ? 1 : 3);
    kit.padSlots.assign ((size_t) n, 0);

    const bool everyPadHasNote = std::all_of (kit.pads.begin(), kit.pads.end(), [] (const KitPad& p) { return p.note >= 0; });
    if (keepNotes && n >= 1 && everyPadHasNote)
    {
        int lowest = 127, highest = 0;
        for (const auto& pad : kit.pads)
        {
            lowest = juce::jmin (lowest, pad.note);
            highest = juce::jmax (highest, pad.note);
        }

        for (const auto layout : { 0, 1, 3 })
        {
            const auto count = getPadCountForLayout (layout);
            if (count < n)
                continue;
            const auto base = (lowest >= 36 && highest - 36 < count) ? 36 : lowest;
            if (highest - base >= count || base > 120)
                continue;
            kit.samplerPadLayout = layout;
            kit.samplerBaseNote = base;
            for (int i = 0; i < n; ++i)
                kit.padSlots[(size_t) i] = kit.pads[(size_t) i].note - base;
            return;
        }
        kit.messages.add ("The kit's notes span more than 64 keys: pads were packed from C1 (note 36) and play on new notes");
    }

    kit.samplerBaseNote = 36;
    for (int i = 0; i < n; ++i)
        kit.padSlots[(size_t) i] = i;
}
} // namespace velmora
