/*
 * Plans a pad sampler kit from an .sfz file or a folder of samples without loading any audio: the
 * result is names, file paths, velocity ranges and sound settings in a DrumKitBuild. buildDrumKit
 * clears the plan and picks the route. A folder is grouped by file name into one pad per sound,
 * ordered by guessed drum type; an .sfz becomes one pad per key. Both routes fill kit.pads first
 * and finish in placeKitPads, which picks the layout and gives each pad a slot, so pads must not
 * be added or reordered after it. Problems worth telling the user are gathered in kit.messages.
 */
#include "import/DrumKitBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace velmora
{
namespace
{
    // One audio file with the numbers read from its name; -1 means the name had no such suffix.
    struct KitSampleFile
    {
        juce::String baseName;
        int velocityIndex = -1;
        int roundRobinIndex = -1;
        juce::File file;
    };

    // Files of one folder that share a base name; each group becomes one pad and its members
    // become that pad's layers.
    struct KitSampleGroup
    {
        juce::String baseName;
        juce::File folder;
        std::vector<KitSampleFile> members;
    };

    // Compares runs of digits as numbers and ignores case, so "Tom 2" sorts before "Tom 10".
    int naturalCompare (const juce::String& a, const juce::String& b)
    {
        return a.compareNatural (b, false);
    }

    bool isKitAudioFile (const juce::File& f)
    {
        // A leading dot rules a file out whatever its extension, which skips hidden files such as
        // the "._kick.wav" companions macOS writes.
        const auto ext = f.getFileExtension().toLowerCase();
        return ! f.getFileName().startsWith (".")
               && (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac" || ext == ".ogg" || ext == ".mp3");
    }

    // Tune in semitones: "tune" cents plus "transpose" semitones.
    float regionTuning (const SfzOpcodeMap& r)
    {
        // tune=50 with transpose=-2 gives 0.5 - 2 = -1.5 semitones.
        return getSfzFloat (r, "tune", 0.0f) / 100.0f + getSfzFloat (r, "transpose", 0.0f);
    }

    int regionOffBy (const SfzOpcodeMap& r)
    {
        // off_by wins over the offby spelling. 0 stands for "none", and the callers accept only 1
        // and up.
        return getSfzInt (r, "off_by", getSfzInt (r, "offby", 0));
    }
} // namespace

int getPadCountForLayout (int layout) noexcept
{
    // The layouts are not in order of size, and an unknown number counts as 16 pads. placeKitPads
    // relies on 0, 1 and 3 giving 8, 16 and 64.
    switch (layout)
    {
        case 0: return 8;
        case 3: return 64;
        case 4: return 25;
        default: return 16;
    }
}

bool isSfzFile (const juce::File& file)
{
    // A folder passes whatever its name, because buildDrumKit takes one as a kit too.
    return file.isDirectory() || (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".sfz"));
}

// Returns the number after a known prefix, or -1 unless the token is exactly prefix plus digits.
// The prefixes must be lower case, since only the token is lowered. A prefix that matches without
// digits behind it does not end the search: "v12" fails "vel" and goes on to "v".
int parseTrailingNumber (const juce::String& token, const juce::StringArray& prefixes)
{
    const auto lower = token.toLowerCase();
    for (const auto& prefix : prefixes)
    {
        if (! lower.startsWith (prefix))
            continue;
        const auto rest = lower.substring (prefix.length());
        // The 64-bit reading is compared first, so a long run of digits becomes 1000000000 instead
        // of being cut down to some other int.
        if (rest.isNotEmpty() && rest.containsOnly ("0123456789"))
            return rest.getLargeIntValue() > 1000000000 ? 1000000000 : rest.getIntValue();
    }
    return -1;
}

// Peels variant suffixes off the end of a name, at most one round-robin and one velocity number,
// in either order. "Snare-v3_rr2" splits into Snare, v3, rr2 and gives base name "Snare", velocity
// 3, round robin 2.
KitVariantName parseKitVariantSuffix (const juce::String& name)
{
    KitVariantName result;
    juce::StringArray pieces;
    pieces.addTokens (name.replaceCharacters ("-.", "__"), " _", "");
    pieces.removeEmptyStrings();

    // The last remaining piece is never peeled, so a file called just "v2" keeps "v2" as its base
    // name.
    while (pieces.size() > 1)
    {
        const auto& last = pieces[pieces.size() - 1];
        if (result.roundRobinIndex < 0)
            if (const auto rr = parseTrailingNumber (last, { "roundrobin", "rr", "var" }); rr >= 0)
            {
                result.roundRobinIndex = rr;
                pieces.remove (pieces.size() - 1);
                continue;
            }
        if (result.velocityIndex >= 0)
            break;
        if (const auto vel = parseTrailingNumber (last, { "velocity", "vel", "v" }); vel >= 0)
        {
            result.velocityIndex = vel;
            pieces.remove (pieces.size() - 1);
            continue;
        }
        break;
    }

    // Separators come back as spaces, so "Open-Hat_v1" and "open hat v2" share a base name apart
    // from case. A name made only of separators leaves no pieces and is used whole.
    result.baseName = pieces.joinIntoString (" ").trim();
    if (result.baseName.isEmpty())
        result.baseName = name;
    return result;
}

DrumCategory guessDrumCategory (const juce::String& name)
{
    // Separators become spaces and one is added at each end, so short words such as " bd " match
    // as whole words even at the start or end: "BD_01" is searched as " bd 01 ".
    const auto text = " " + name.toLowerCase().replaceCharacters ("_-.", "   ") + " ";
    const auto any = [&] (std::initializer_list<const char*> words) {
        for (auto* w : words)
            if (text.contains (w))
                return true;
        return false;
    };

    // The first match wins, so the order of these tests matters: open hats must be tried before
    // the plain "hat" test, which would take them as closed.
    if (any ({ "kick", " bd ", "bassdrum", "bass drum", " kik" }))
        return DrumCategory::Kick;
    if (any ({ "snare", " sd ", " snr", "rimshot", " rim " }))
        return DrumCategory::Snare;
    if (any ({ "clap", " clp", " cp " }))
        return DrumCategory::Clap;
    // Needs an open word and a hat word together. "Open Conga" has just the first and falls
    // through to Percussion.
    if (any ({ "open hat", "openhat", "open hh", " ohh", " oh ", "hat open", "hh open", "open" }) && any ({ "hat", "hh", " oh" }))
        return DrumCategory::OpenHat;
    if (any ({ "hat", " hh", "chh", " ch " }))
        return DrumCategory::ClosedHat;
    if (any ({ "tom", " tm " }))
        return DrumCategory::Tom;
    if (any ({ "crash", "ride", "cymbal", " cym", "china", "splash" }))
        return DrumCategory::Cymbal;
    if (any ({ "perc", "conga", "bongo", "shaker", "tamb", "cowbell", "clave", "block", "snap", "fx" }))
        return DrumCategory::Percussion;
    return DrumCategory::Other;
}

// Sets layout, base note and padSlots for the pads in their present order. Afterwards padSlots has
// one entry per pad, each within 0..63. With keepNotes the slots follow the pads' notes where a
// layout can hold them; otherwise pads are packed from slot 0.
void placeKitPads (DrumKitBuild& kit, bool keepNotes)
{
    if (kit.pads.size() > 64)
    {
        kit.messages.add (juce::String ((int) kit.pads.size() - 64) + " sound(s) did not fit on the 64 pads and were left out");
        // Pads are dropped from the end, so the caller's sorting decides what is lost; for a
        // folder, sounds of unknown type go first.
        kit.pads.resize (64);
    }

    const auto n = (int) kit.pads.size();
    // The smallest of the 8, 16 and 64 pad layouts that holds them all; the search by note below
    // may replace it with a larger one.
    kit.samplerPadLayout = n <= 8 ? 0 : (n <= 16 ? 1 : 3);
    kit.padSlots.assign ((size_t) n, 0);

    const auto allNoted = n >= 1 && std::all_of (kit.pads.begin(), kit.pads.end(), [] (const KitPad& p) { return p.note >= 0; });
    if (keepNotes && allNoted)
    {
        int lo = 127, hi = 0;
        for (const auto& p : kit.pads)
        {
            lo = juce::jmin (lo, p.note);
            hi = juce::jmax (hi, p.note);
        }
        // Tries the layouts from small to large. The 25-pad layout is never chosen.
        for (const auto layout : { 0, 1, 3 })
        {
            const auto c = getPadCountForLayout (layout);
            if (c < n)
                continue;
            // Note 36 is preferred as the base when all notes fit above it, else the lowest note
            // is used. Five pads on 36, 38, 42, 46 and 51 span 16 keys, so the 8-pad layout fails
            // and the 16-pad one gives slots 0, 2, 6, 10, 15. Notes 60 to 67 fit 8 pads from base
            // 60.
            const auto base = (lo >= 36 && hi - 36 < c) ? 36 : lo;
            // A base above 120 is refused in each layout, which leaves such a kit to the packing
            // below.
            if (hi - base < c && base <= 120)
            {
                kit.samplerPadLayout = layout;
                kit.samplerBaseNote = base;
                for (int i = 0; i < n; ++i)
                    kit.padSlots[(size_t) i] = kit.pads[(size_t) i].note - base;
                return;
            }
        }
        kit.messages.add ("The kit's notes span more than 64 keys: pads were packed from C1 (note 36) and play on new notes");
    }

    kit.samplerBaseNote = 36;
    for (int i = 0; i < n; ++i)
        kit.padSlots[(size_t) i] = i;
}

// Builds pads from the audio files in the folder and its direct subfolders; deeper levels are not
// searched. It adds to kit.pads without clearing them, so it expects a fresh kit. Returns false,
// with a message, when no audio file is found.
bool collectKitFolderSamples (const juce::File& folder, DrumKitBuild& kit)
{
    kit.name = folder.getFileName();

    std::vector<juce::File> files;
    const auto listFiles = [&] (const juce::File& dir) {
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFiles))
            if (isKitAudioFile (entry.getFile()))
                files.push_back (entry.getFile());
    };
    listFiles (folder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        listFiles (entry.getFile());

    if (files.empty())
    {
        kit.messages.add ("No audio files found in " + folder.getFullPathName());
        return false;
    }

    std::vector<KitSampleGroup> groups;
    for (const auto& f : files)
    {
        const auto variant = parseKitVariantSuffix (f.getFileNameWithoutExtension());
        const auto dir = f.getParentDirectory();
        // The folder is part of the match, so "Kicks/01.wav" and "Snares/01.wav" become two pads.
        auto it = std::find_if (groups.begin(), groups.end(), [&] (const KitSampleGroup& g) {
            return g.folder == dir && g.baseName.equalsIgnoreCase (variant.baseName);
        });
        if (it == groups.end())
        {
            groups.push_back ({ variant.baseName, dir, {} });
            // push_back may move the vector's storage, so the iterator is taken again before use.
            it = groups.end() - 1;
        }
        it->members.push_back ({ variant.baseName, variant.velocityIndex, variant.roundRobinIndex, f });
    }

    const auto category = [&] (const KitSampleGroup& g) {
        auto c = guessDrumCategory (g.baseName);
        // A name that says nothing borrows its subfolder's: "Hats/01.wav" counts as a closed hat.
        // The top folder is left out, since its name would otherwise label every unknown sound in
        // the kit.
        if (c == DrumCategory::Other && g.folder != folder)
            c = guessDrumCategory (g.folder.getFileName());
        return (int) c;
    };
    // The category's enum value is the sort key, so renumbering DrumCategory reorders the pads of
    // folder kits.
    std::stable_sort (groups.begin(), groups.end(), [&] (const KitSampleGroup& a, const KitSampleGroup& b) {
        const auto ca = category (a), cb = category (b);
        if (ca != cb)
            return ca < cb;
        return naturalCompare (a.baseName, b.baseName) < 0;
    });

    for (auto& group : groups)
    {
        KitPad pad;
        pad.name = group.baseName;
        const auto c = (DrumCategory) category (group);
        // Open and closed hats share choke group 1; other pads in a folder kit keep the default.
        if (c == DrumCategory::ClosedHat || c == DrumCategory::OpenHat)
            pad.params.chokeGroup = 1;

        // Layer order is playing priority, so the softest velocity number comes first and then the
        // lowest round robin. Files without a number carry -1 and sort ahead of numbered ones.
        std::stable_sort (group.members.begin(), group.members.end(), [] (const KitSampleFile& a, const KitSampleFile& b) {
            if (a.velocityIndex != b.velocityIndex)
                return a.velocityIndex < b.velocityIndex;
            if (a.roundRobinIndex != b.roundRobinIndex)
                return a.roundRobinIndex < b.roundRobinIndex;
            return naturalCompare (a.file.getFileName(), b.file.getFileName()) < 0;
        });

        // Counts different velocity numbers, not files, so round robins of one velocity share a
        // range. Files without a number form a step of their own. With a single step the layers
        // keep the full 1..127.
        std::set<int> velocities;
        for (const auto& m : group.members)
            velocities.insert (m.velocityIndex);
        const auto distinct = (int) velocities.size();

        for (const auto& m : group.members)
        {
            if (pad.layers.size() >= 64)
                break;
            KitLayer layer;
            layer.filePath = m.file.getFullPathName();
            if (distinct > 1)
            {
                // The rank among the numbers sets the range, not the number itself. For v10, v20
                // and v30 there are three steps: 1..42, 43..84 and 85..127.
                const auto rank = (int) std::distance (velocities.begin(), velocities.find (m.velocityIndex));
                layer.velLo = juce::jlimit (1, 127, rank * 127 / distinct + 1);
                layer.velHi = rank == distinct - 1 ? 127 : juce::jlimit (1, 127, (rank + 1) * 127 / distinct);
                // With more than 127 steps a share is narrower than one velocity. Of 200 steps,
                // rank 2 computes low 2 and high 1; this raises the high end to 2.
                layer.velHi = juce::jmax (layer.velHi, layer.velLo);
            }
            pad.layers.push_back (layer);
        }
        kit.pads.push_back (std::move (pad));
    }

    placeKitPads (kit, false);
    return true;
}

// Turns the regions of a parsed .sfz into pads, one per key, and returns false if none gave a pad.
// A first pass sorts regions by key and collects choke targets; a second builds the pads. The
// passes cannot be merged, because a later region's off_by may name an earlier region's group.
bool sfzRegionsToKit (const SfzFile& sfz, DrumKitBuild& kit)
{
    kit.name = sfz.file.getFileNameWithoutExtension();
    kit.messages.addArray (sfz.messages);

    int releaseCount = 0, spanning = 0;
    std::map<int, std::vector<const SfzRegion*>> byKey;
    std::set<int> chokeTargets;
    for (const auto& region : sfz.regions)
    {
        const auto& r = region.opcodes;
        // Taken before the skips below, so a region that gives no pad can still make a group a
        // choke target.
        if (const auto off = regionOffBy (r); off >= 1)
            chokeTargets.insert (off);
        if (getSfzString (r, "trigger").trim().equalsIgnoreCase ("release"))
        {
            ++releaseCount;
            continue;
        }
        if (region.samplePath.isEmpty())
            continue;
        const auto lo = getSfzLoKey (r), hi = getSfzHiKey (r);
        auto key = lo;
        if (lo != hi)
        {
            ++spanning;
            const auto root = getSfzRootKey (r);
            // The range may be written backwards, hence the min and max. Keys 36..48 with root 40
            // go to 40, with root 60 to 48, and with no root (negative) to the low key.
            key = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), root < 0 ? lo : root);
        }
        // The map keeps keys ascending, which becomes the pad order. The pointers lead into
        // sfz.regions, which must stay unchanged until the pads are built.
        byKey[key].push_back (&region);
    }

    if (spanning > 0)
        kit.messages.add (juce::String (spanning)
                          + " region(s) cover several keys (a melodic instrument?): each was put on one pad at its root "
                            "key. Load the .sfz as an instrument to play it across the keyboard");
    if (releaseCount > 0)
        kit.messages.add (juce::String (releaseCount) + " release-trigger region(s) were skipped");

    std::map<int, int> chokeGroups;
    int withoutGroup = 0;
    for (auto& [key, regions] : byKey)
    {
        // Softest region first, then by sequence position, with file order kept on ties. The front
        // region becomes the pad's main one, so this order also decides whose settings the pad
        // takes.
        std::stable_sort (regions.begin(), regions.end(), [] (const SfzRegion* a, const SfzRegion* b) {
            const auto la = juce::jlimit (1, 127, getSfzInt (a->opcodes, "lovel", 1));
            const auto lb = juce::jlimit (1, 127, getSfzInt (b->opcodes, "lovel", 1));
            if (la != lb)
                return la < lb;
            return getSfzInt (a->opcodes, "seq_position", 1) < getSfzInt (b->opcodes, "seq_position", 1);
        });

        // The main region's settings go on the pad; the other regions add just layers, stored as
        // differences from it.
        const auto& main = regions.front()->opcodes;
        KitPad pad;
        pad.note = key;
        pad.name = parseKitVariantSuffix (juce::File (regions.front()->samplePath).getFileNameWithoutExtension()).baseName;
        auto& p = pad.params;
        const auto mainVolume = getSfzFloat (main, "volume", 0.0f);
        const auto mainTune = regionTuning (main);
        p.gainDb = juce::jlimit (-36.0f, 12.0f, mainVolume);
        // Truncating toward zero keeps both parts on the same side: -1.5 becomes -1 semitone and
        // -50 cents.
        p.tuneSemis = juce::jlimit (-24.0f, 24.0f, std::trunc (mainTune));
        p.fineCents = juce::jlimit (-100.0f, 100.0f, (mainTune - std::trunc (mainTune)) * 100.0f);
        p.pan = juce::jlimit (-1.0f, 1.0f, getSfzFloat (main, "pan", 0.0f) / 100.0f);
        p.velToVolume = juce::jlimit (0.0f, 1.0f, getSfzFloat (main, "amp_veltrack", 100.0f) / 100.0f);
        // One envelope opcode is enough to switch the envelope on; the missing ones take the
        // defaults given here, such as full sustain.
        if (hasSfzOpcode (main, "ampeg_attack") || hasSfzOpcode (main, "ampeg_hold") || hasSfzOpcode (main, "ampeg_decay")
            || hasSfzOpcode (main, "ampeg_sustain") || hasSfzOpcode (main, "ampeg_release"))
        {
            p.volEnvEnabled = true;
            p.volAttackSec = juce::jlimit (0.0f, 2.0f, getSfzFloat (main, "ampeg_attack", 0.001f));
            p.volHoldSec = juce::jlimit (0.0f, 2.0f, getSfzFloat (main, "ampeg_hold", 0.0f));
            p.volDecaySec = juce::jlimit (0.005f, 5.0f, getSfzFloat (main, "ampeg_decay", 5.0f));
            p.volSustain = juce::jlimit (0.0f, 1.0f, getSfzFloat (main, "ampeg_sustain", 100.0f) / 100.0f);
            p.volReleaseSec = juce::jlimit (0.002f, 8.0f, getSfzFloat (main, "ampeg_release", 0.035f));
        }
        auto type = getSfzString (main, "fil_type", getSfzString (main, "filtype", "lpf_2p")).toLowerCase();
        if (hasSfzOpcode (main, "cutoff"))
        {
            p.filterEnabled = true;
            // A high-pass cutoff becomes the low cut; any other filter type sets the high cut.
            if (type.startsWith ("hpf"))
                p.lowCutHz = juce::jlimit (20.0f, 4000.0f, getSfzFloat (main, "cutoff", 20.0f));
            else
                p.highCutHz = juce::jlimit (200.0f, 20000.0f, getSfzFloat (main, "cutoff", 20000.0f));
            p.filterReso = juce::jlimit (0.0f, 1.0f, getSfzFloat (main, "resonance", 0.0f) / 24.0f);
        }

        int chokeKey = 0;
        // A pad joins the group it is cut by, or else its own group if some region names that in
        // off_by. An open hat with off_by=1 and a closed hat with group=1 both get key 1 and so
        // choke each other's group.
        if (const auto off = regionOffBy (main); off >= 1)
            chokeKey = off;
        else if (const auto group = getSfzInt (main, "group", 0); group >= 1 && chokeTargets.count (group) > 0)
            chokeKey = group;
        if (chokeKey > 0)
        {
            auto it = chokeGroups.find (chokeKey);
            // SFZ group numbers are arbitrary, so they are renumbered 1 to 8 in order of first
            // use. Pads needing a ninth stay without a group and are counted for the message.
            if (it == chokeGroups.end() && chokeGroups.size() < 8)
                it = chokeGroups.emplace (chokeKey, (int) chokeGroups.size() + 1).first;
            if (it != chokeGroups.end())
                p.chokeGroup = it->second;
            else
                ++withoutGroup;
        }

        const auto loopMode = getSfzString (main, "loop_mode", getSfzString (main, "loopmode")).toLowerCase();
        if (loopMode == "loop_continuous" || loopMode == "loop_sustain")
        {
            // A looped pad gets the volume envelope even without ampeg opcodes; its times then
            // stay at the SampleSlotParams defaults.
            pad.isOneShot = false;
            p.volEnvEnabled = true;
        }

        bool random = false;
        for (const auto* region : regions)
        {
            const auto& r = region->opcodes;
            random = random || hasSfzOpcode (r, "lorand") || hasSfzOpcode (r, "hirand");
            // Skips rather than stops, so random opcodes on regions past the 64th still set the
            // pad's mode.
            if (pad.layers.size() >= 64)
                continue;
            KitLayer layer;
            layer.filePath = region->samplePath;
            layer.velLo = juce::jlimit (1, 127, getSfzInt (r, "lovel", 1));
            // The low end is the lower limit here, so a range is never backwards: lovel=100 with
            // hivel=50 gives 100..100.
            layer.velHi = juce::jlimit (layer.velLo, 127, getSfzInt (r, "hivel", 127));
            // Relative to the main region's volume before clamping: main at -6 dB and this one at
            // -3 dB gives +3, and the main layer itself gets 0.
            layer.gainDb = juce::jlimit (-48.0f, 24.0f, getSfzFloat (r, "volume", 0.0f) - mainVolume);
            layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, regionTuning (r) - mainTune);
            pad.layers.push_back (layer);
        }
        if (regions.size() > 64)
            kit.messages.add (pad.name + ": only the first 64 of " + juce::String ((int) regions.size()) + " samples were used");
        pad.rrMode = random ? 1 : 0;
        kit.pads.push_back (std::move (pad));
    }

    if (withoutGroup > 0)
        kit.messages.add ("More than 8 choke groups: " + juce::String (withoutGroup) + " pad(s) were left without one");

    placeKitPads (kit, true);
    return ! kit.pads.empty();
}

// Entry point for both kinds of source. Returns false with the reason in kit.messages.
bool buildDrumKit (const juce::File& source, DrumKitBuild& kit)
{
    // Starts afresh, so pads and messages of an earlier plan do not carry over.
    kit = DrumKitBuild {};
    if (source.isDirectory())
        return collectKitFolderSamples (source, kit);

    if (! source.getFileExtension().equalsIgnoreCase (".sfz"))
    {
        kit.messages.add ("Not a kit: pick an .sfz file or a folder of samples");
        return false;
    }

    SfzFile sfz;
    if (loadSfzFile (source, sfz))
    {
        if (sfzRegionsToKit (sfz, kit))
            return true;
    }
    else
        kit.messages.addArray (sfz.messages);

    // Put first so the summary comes before the details. When the file loaded but gave no pads,
    // sfzRegionsToKit has already copied the parser's messages, which is why just the failed load
    // copies them above.
    kit.messages.insert (0, "No playable regions found in " + source.getFileName());
    return false;
}
} // namespace velmora
