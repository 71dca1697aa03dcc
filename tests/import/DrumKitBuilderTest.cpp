/*
 * Checks how a folder of samples or an .sfz file becomes a plan for a drum kit: pads with names,
 * layers, velocity ranges and parameters, and the slots they take. The builder tests write
 * placeholder files into a temporary folder, run buildDrumKit() through build() and inspect the
 * returned DrumKitBuild, including the messages meant for the user. Other tests call the name
 * parsing, category guessing and pad placement directly, without files. Expected limits and
 * rounding are written out as numbers, so a change to a rule in the builder shows up here as a
 * changed value.
 */
#include "import/DrumKitBuilder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
class DrumKitBuilderTest : public test::TempHomeTest
{
protected:
    // The folder's name matters: a kit built from a folder takes it as its own name.
    juce::File kitFolder() const { return scratch().getChildFile ("Kit"); }

    void SetUp() override { kitFolder().createDirectory(); }

    // Sample files only need to exist: the builder never decodes them.
    void touch (const juce::String& relative) const
    {
        auto f = kitFolder().getChildFile (relative);
        // Creates subfolders on the way, so "Kicks/01.wav" works as a path.
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("RIFF");
    }

    // The default name makes the kit's name "drums". A second call with the same name replaces the
    // first file, so a test can build several kits in turn.
    juce::File writeSfz (const juce::String& text, const juce::String& name = "drums.sfz") const
    {
        auto f = kitFolder().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    // Returns the plan after a refusal too, so the caller can check the messages it carries. If
    // the result is not the expected one, those messages are printed with the failure.
    DrumKitBuild build (const juce::File& source, bool expected = true) const
    {
        DrumKitBuild kit;
        EXPECT_EQ (buildDrumKit (source, kit), expected) << kit.messages.joinIntoString (" | ");
        return kit;
    }

    // Names come in pad order, so one comparison covers both the names and the sorting.
    static juce::StringArray padNames (const DrumKitBuild& kit)
    {
        juce::StringArray names;
        for (const auto& p : kit.pads)
            names.add (p.name);
        return names;
    }
};
} // namespace

TEST (DrumKitNames, VariantSuffixes)
{
    struct Case
    {
        const char* name;
        const char* base;
        int velocity, roundRobin;
    };
    // -1 means the name has no such marker. Markers may come in either order and in any case, and
    // separators in what is left turn into spaces. "Tom 3" keeps its bare number, and "Vel2" stays
    // whole because nothing would be left as its name.
    const Case cases[] = {
        { "Kick_v2_rr1", "Kick", 2, 1 },
        { "Kick_rr1_v2", "Kick", 2, 1 },
        { "Snare-Hard.RR3", "Snare Hard", -1, 3 },
        { "Tom 3", "Tom 3", -1, -1 },
        { "Vel2", "Vel2", -1, -1 },
        { "Hat_velocity10", "Hat", 10, -1 },
        { "Hat_var4", "Hat", -1, 4 },
        { "Ride_v1_v2", "Ride v1", 2, -1 },     // one velocity marker only
        { "Clap__rr", "Clap rr", -1, -1 },      // a prefix without digits is no marker
        { "Perc_v99999999999", "Perc v99999999999", -1, -1 }, // too long to be a marker
    };
    for (const auto& c : cases)
    {
        const auto v = parseKitVariantSuffix (c.name);
        EXPECT_EQ (v.baseName, c.base) << c.name;
        EXPECT_EQ (v.velocityIndex, c.velocity) << c.name;
        EXPECT_EQ (v.roundRobinIndex, c.roundRobin) << c.name;
    }
    EXPECT_EQ (parseTrailingNumber ("RR12", { "rr" }), 12);
    // The digits have to run to the end of the text, so the "x" makes this no number at all.
    EXPECT_EQ (parseTrailingNumber ("rr1x", { "rr" }), -1);
}

TEST (DrumKitNames, Categories)
{
    // Short codes count only as whole words: "BD_01" is a kick but "Bdx" is not. "Open" alone does
    // not decide: a snare or tom named beside it wins.
    const std::pair<const char*, DrumCategory> cases[] = {
        { "BD_01", DrumCategory::Kick },       { "Bdx", DrumCategory::Other },
        { "Kick Deep", DrumCategory::Kick },   { "Rimshot", DrumCategory::Snare },
        { "CP 1", DrumCategory::Clap },        { "OH 02", DrumCategory::OpenHat },
        { "Open Hat", DrumCategory::OpenHat }, { "Open Snare", DrumCategory::Snare },
        { "Open Tom", DrumCategory::Tom },     { "Closed_HH", DrumCategory::ClosedHat },
        { "CH", DrumCategory::ClosedHat },     { "Splash", DrumCategory::Cymbal },
        { "Cowbell", DrumCategory::Percussion }, { "Vox", DrumCategory::Other },
    };
    for (const auto& [name, category] : cases)
        EXPECT_EQ (guessDrumCategory (juce::String (name)), category) << name;

    // This pad has no layers, so its name is all there is to judge by.
    KitPad pad;
    pad.name = "Tom Low";
    EXPECT_EQ (guessDrumCategory (pad), DrumCategory::Tom);
}

TEST_F (DrumKitBuilderTest, FolderKitOrdersByCategoryAndSplitsVelocities)
{
    // The text file and the hidden .wav must both be left out of the kit.
    for (const auto* f : { "Kick.wav", "Snare_v1.wav", "Snare_v2.wav", "Closed_HH.wav", "Open Hat.wav", "notes.txt",
                           ".DS_Store.wav" })
        touch (f);

    const auto kit = build (kitFolder());
    EXPECT_EQ (kit.name, "Kit");
    // The order is by category, not by alphabet, which would put "Closed HH" first.
    EXPECT_EQ (padNames (kit), juce::StringArray ({ "Kick", "Snare", "Closed HH", "Open Hat" }));
    EXPECT_EQ (kit.padSlots, (std::vector<int> { 0, 1, 2, 3 }));
    // Layout 0 has eight pads, enough for these four.
    EXPECT_EQ (kit.samplerPadLayout, 0);
    EXPECT_EQ (kit.samplerBaseNote, 36);

    const auto& snare = kit.pads[1];
    ASSERT_EQ (snare.layers.size(), 2u);
    EXPECT_EQ (snare.layers[0].velLo, 1);
    // Two velocity numbers split 1 to 127 in half: 127 / 2 gives 63 as the top of the first range.
    EXPECT_EQ (snare.layers[0].velHi, 63);
    EXPECT_EQ (snare.layers[1].velLo, 64);
    EXPECT_EQ (snare.layers[1].velHi, 127);
    EXPECT_TRUE (snare.layers[0].filePath.endsWith ("Snare_v1.wav"));
    EXPECT_EQ (kit.pads[0].params.chokeGroup, 0);
    // Closed and open hats share group 1 so that one cuts off the other; 0 means no group.
    EXPECT_EQ (kit.pads[2].params.chokeGroup, 1);
    EXPECT_EQ (kit.pads[3].params.chokeGroup, 1);
    for (const auto& pad : kit.pads)
        EXPECT_EQ (pad.note, -1);
}

TEST_F (DrumKitBuilderTest, FolderKitLayersShareRangesByVelocityNumber)
{
    for (const auto* f : { "Snare_rr2.wav", "Snare_rr1.wav", "Snare_rr3.wav", "Tom_v1.wav", "Tom_v2.wav", "Tom_v3.wav",
                           "Tom_v2_rr2.wav" })
        touch (f);
    const auto kit = build (kitFolder());
    ASSERT_EQ (kit.pads.size(), 2u);

    const auto& snare = kit.pads[0];
    ASSERT_EQ (snare.layers.size(), 3u);
    EXPECT_EQ (snare.rrMode, 0);
    for (int i = 0; i < 3; ++i)
    {
        // The files were made in the order 2, 1, 3; the layers follow the round-robin number.
        EXPECT_TRUE (snare.layers[(size_t) i].filePath.endsWith ("Snare_rr" + juce::String (i + 1) + ".wav"));
        // Without velocity numbers nothing is split, so all three layers answer to the full range.
        EXPECT_EQ (snare.layers[(size_t) i].velLo, 1);
        EXPECT_EQ (snare.layers[(size_t) i].velHi, 127);
    }

    const auto& tom = kit.pads[1];
    ASSERT_EQ (tom.layers.size(), 4u);
    // The range is divided by the three different velocity numbers, not by the four files: the
    // tops are 127 / 3 = 42, 254 / 3 = 84 and 127. Both v2 files share the middle range.
    const std::pair<int, int> ranges[] = { { 1, 42 }, { 43, 84 }, { 43, 84 }, { 85, 127 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (tom.layers[i].velLo, ranges[i].first) << i;
        EXPECT_EQ (tom.layers[i].velHi, ranges[i].second) << i;
    }
}

TEST_F (DrumKitBuilderTest, SubfolderNamesGiveTheCategoryAndNaturalOrderSortsNumbers)
{
    // "01" and "02" say nothing about the sound, so the folder name has to make them kicks and put
    // them before the toms.
    touch ("Kicks/01.wav");
    touch ("Kicks/02.wav");
    touch ("Tom 10.wav");
    touch ("Tom 2.wav");
    touch ("Kicks/deeper/03.wav"); // more than one level down is not scanned

    const auto kit = build (kitFolder());
    // Plain text order would put "Tom 10" before "Tom 2".
    EXPECT_EQ (padNames (kit), juce::StringArray ({ "01", "02", "Tom 2", "Tom 10" }));
}

TEST_F (DrumKitBuilderTest, FolderWithoutAudioFails)
{
    touch ("readme.txt");
    // A hidden audio file does not count, so the folder is as good as empty.
    touch (".hidden.wav");
    const auto kit = build (kitFolder(), false);
    ASSERT_EQ (kit.messages.size(), 1);
    EXPECT_EQ (kit.messages[0], "No audio files found in " + kitFolder().getFullPathName());
    EXPECT_TRUE (kit.pads.empty());
}

TEST_F (DrumKitBuilderTest, SeventyGroupsKeepSixtyFourPads)
{
    for (int i = 0; i < 70; ++i)
        touch ("Hit " + juce::String (i) + ".wav");
    const auto kit = build (kitFolder());
    EXPECT_EQ (kit.pads.size(), 64u);
    EXPECT_EQ (kit.padSlots.size(), 64u);
    EXPECT_EQ (kit.padSlots.back(), 63);
    // Layout 3 is the one with 64 pads. The six sounds beyond it are dropped but reported.
    EXPECT_EQ (kit.samplerPadLayout, 3);
    EXPECT_TRUE (kit.messages.contains ("6 sound(s) did not fit on the 64 pads and were left out"));
}

TEST_F (DrumKitBuilderTest, OtherSourcesAreRefused)
{
    const auto wav = kitFolder().getChildFile ("one.wav");
    wav.replaceWithText ("RIFF");
    auto kit = build (wav, false);
    EXPECT_EQ (kit.messages, juce::StringArray ("Not a kit: pick an .sfz file or a folder of samples"));

    // A second build starts from the defaults, whatever the plan held.
    kit.samplerBaseNote = 12;
    kit.pads.resize (3);
    EXPECT_FALSE (buildDrumKit (kitFolder().getChildFile ("missing.sfz"), kit));
    EXPECT_TRUE (kit.pads.empty());
    EXPECT_EQ (kit.samplerBaseNote, 36);
    // A missing file gives the same message as one without regions.
    EXPECT_EQ (kit.messages[0], "No playable regions found in missing.sfz");

    writeSfz ("// nothing here\n<control> default_path=x/\n", "empty.sfz");
    kit = build (kitFolder().getChildFile ("empty.sfz"), false);
    EXPECT_EQ (kit.messages[0], "No playable regions found in empty.sfz");

    // Release triggers alone give no pad either.
    writeSfz ("<region> sample=a.wav key=36 trigger=release\n", "release.SFZ");
    kit = build (kitFolder().getChildFile ("release.SFZ"), false);
    EXPECT_EQ (kit.messages[0], "No playable regions found in release.SFZ");
    EXPECT_TRUE (kit.pads.empty());

    // The folder passes as well, at a point where it holds .sfz files. The last check shows that a
    // fitting name is not enough when the file does not exist.
    EXPECT_TRUE (isSfzFile (kitFolder()));
    EXPECT_TRUE (isSfzFile (kitFolder().getChildFile ("release.SFZ")));
    EXPECT_FALSE (isSfzFile (wav));
    EXPECT_FALSE (isSfzFile (kitFolder().getChildFile ("missing.sfz")));
}

TEST_F (DrumKitBuilderTest, SfzPadsKeepTheirNotesWhenALayoutHoldsThem)
{
    struct Case
    {
        std::vector<int> notes;
        int layout, base;
        std::vector<int> slots;
        bool packed;
    };
    std::vector<int> sixteen;
    std::vector<int> sixteenSlots;
    for (int n = 60; n <= 75; ++n)
    {
        sixteen.push_back (n);
        sixteenSlots.push_back (n - 60);
    }
    // A slot is the note minus the base. 36 to 42 fit the eight pads from 36, and 30 to 40 span 11
    // keys and need the 16-pad layout. 20 to 100 span 81 keys, more than 64, so those pads are
    // packed from slot 0 at base 36.
    const Case cases[] = {
        { { 36, 38, 42 }, 0, 36, { 0, 2, 6 }, false },
        { sixteen, 1, 60, sixteenSlots, false },
        { { 30, 40 }, 1, 30, { 0, 10 }, false },
        { { 20, 100 }, 0, 36, { 0, 1 }, true },
        { { 121, 122 }, 0, 36, { 0, 1 }, true }, // a base above 120 would leave no room
    };
    for (const auto& c : cases)
    {
        juce::String text;
        for (auto n : c.notes)
            text << "<region> sample=s" << n << ".wav key=" << n << "\n";
        const auto kit = build (writeSfz (text));
        EXPECT_EQ (kit.name, "drums");
        EXPECT_EQ (kit.samplerPadLayout, c.layout) << text;
        EXPECT_EQ (kit.samplerBaseNote, c.base) << text;
        EXPECT_EQ (kit.padSlots, c.slots) << text;
        EXPECT_EQ (kit.messages.contains (
                       "The kit's notes span more than 64 keys: pads were packed from C1 (note 36) and play on new notes"),
                   c.packed)
            << text;
    }
}

TEST_F (DrumKitBuilderTest, SfzRegionsAcrossKeysGoToTheirRoot)
{
    auto kit = build (writeSfz ("<region> sample=piano.wav lokey=48 hikey=72 pitch_keycenter=60\n"
                                "<region> sample=low.wav lokey=50 hikey=40 pitch_keycenter=20\n"));
    ASSERT_EQ (kit.pads.size(), 2u);
    // The range 50 to 40 is read as 40 to 50, and the root 20 moves up to 40. The pad comes first
    // because pads are sorted by note, not by their place in the file.
    EXPECT_EQ (kit.pads[0].note, 40); // root clamped into the (reversed) range
    EXPECT_EQ (kit.pads[1].note, 60);
    EXPECT_EQ (kit.messages[0], "2 region(s) cover several keys (a melodic instrument?): each was put on one pad at its "
                                "root key. Load the .sfz as an instrument to play it across the keyboard");

    // A root that is not a number is no root, so the pad goes to the lowest key of the range.
    kit = build (writeSfz ("<region> sample=piano.wav lokey=48 hikey=72 pitch_keycenter=sample\n"));
    ASSERT_EQ (kit.pads.size(), 1u);
    EXPECT_EQ (kit.pads[0].note, 48);
}

TEST_F (DrumKitBuilderTest, SfzVelocityLayersAreRelativeToTheMainRegion)
{
    // The key comes from the group, which puts all three regions on one pad.
    const auto kit = build (writeSfz ("<group> key=38\n"
                                      "<region> sample=Snare_hard_v2.wav lovel=64 hivel=127 volume=0 tune=50\n"
                                      "<region> sample=Snare_soft_v1.wav lovel=1 hivel=63 volume=-6 transpose=1 tune=-30\n"
                                      "<region> sample=Snare_odd.wav lovel=200 hivel=3 volume=-60\n"));
    ASSERT_EQ (kit.pads.size(), 1u);
    const auto& pad = kit.pads[0];
    // The region with the lowest velocity is the main one, although it is second in the file. It
    // gives the pad its name, without the marker, and its base values.
    EXPECT_EQ (pad.name, "Snare soft");
    EXPECT_FLOAT_EQ (pad.params.gainDb, -6.0f);
    EXPECT_FLOAT_EQ (pad.params.tuneSemis, 0.0f);
    // One semitone up and 30 cents down make 70 cents, less than a whole semitone, so all of it
    // goes into the fine tuning.
    EXPECT_NEAR (pad.params.fineCents, 70.0f, 0.01f);
    EXPECT_EQ (pad.rrMode, 0);
    EXPECT_TRUE (pad.isOneShot);

    ASSERT_EQ (pad.layers.size(), 3u);
    EXPECT_TRUE (pad.layers[0].filePath.endsWith ("Snare_soft_v1.wav"));
    EXPECT_EQ (pad.layers[0].velLo, 1);
    EXPECT_EQ (pad.layers[0].velHi, 63);
    // The pad already carries the main region's -6 dB, so its own layer adds nothing.
    EXPECT_FLOAT_EQ (pad.layers[0].gainDb, 0.0f);
    EXPECT_EQ (pad.layers[1].velLo, 64);
    EXPECT_EQ (pad.layers[1].velHi, 127);
    // 0 dB is 6 dB above the pad's -6.
    EXPECT_FLOAT_EQ (pad.layers[1].gainDb, 6.0f);
    // 50 cents against the pad's 70 leave -20 cents, or -0.2 semitones.
    EXPECT_NEAR (pad.layers[1].tuneSemis, -0.2f, 0.001f);
    EXPECT_EQ (pad.layers[2].velLo, 127); // lovel limited to 127, hivel raised to it
    EXPECT_EQ (pad.layers[2].velHi, 127);
    // -60 against -6 would be -54, so the layer's lower limit of -48 applies.
    EXPECT_FLOAT_EQ (pad.layers[2].gainDb, -48.0f);
}

TEST_F (DrumKitBuilderTest, SfzMainRegionSetsThePadParameters)
{
    const auto kit = build (writeSfz ("<region> sample=a.wav key=36 volume=30 tune=-250 pan=-150 amp_veltrack=40 "
                                      "ampeg_release=20 cutoff=100 fil_type=hpf_2p resonance=12 lorand=0 hirand=0.5\n"
                                      "<region> sample=b.wav key=37 cutoff=50 loop_mode=loop_continuous transpose=30\n"
                                      "<region> sample=c.wav key=38 ampeg_attack=0.2\n"));
    ASSERT_EQ (kit.pads.size(), 3u);

    const auto& a = kit.pads[0].params;
    // 30 dB is cut to the upper limit of 12.
    EXPECT_FLOAT_EQ (a.gainDb, 12.0f);
    // -250 cents split into -2 semitones and -50 cents, both keeping the sign.
    EXPECT_FLOAT_EQ (a.tuneSemis, -2.0f);
    EXPECT_NEAR (a.fineCents, -50.0f, 0.01f);
    EXPECT_FLOAT_EQ (a.pan, -1.0f);
    EXPECT_FLOAT_EQ (a.velToVolume, 0.4f);
    // Any envelope value in the region switches the envelope on; here only the release is given.
    // Its 20 seconds are limited to 8, and the other stages get defaults.
    EXPECT_TRUE (a.volEnvEnabled);
    EXPECT_FLOAT_EQ (a.volReleaseSec, 8.0f);
    EXPECT_FLOAT_EQ (a.volAttackSec, 0.001f);
    EXPECT_FLOAT_EQ (a.volDecaySec, 5.0f);
    EXPECT_FLOAT_EQ (a.volSustain, 1.0f);
    EXPECT_TRUE (a.filterEnabled);
    // A high-pass cutoff becomes the low cut, and the high cut stays fully open at 20 kHz.
    EXPECT_FLOAT_EQ (a.lowCutHz, 100.0f);
    EXPECT_FLOAT_EQ (a.highCutHz, 20000.0f);
    EXPECT_FLOAT_EQ (a.filterReso, 0.5f);
    // A region with a random range switches the pad from mode 0, seen in the other kits, to mode
    // 1.
    EXPECT_EQ (kit.pads[0].rrMode, 1);

    const auto& b = kit.pads[1];
    // Without fil_type the cutoff acts as a low-pass and sets the high cut, whose lowest value is
    // 200 Hz.
    EXPECT_FLOAT_EQ (b.params.highCutHz, 200.0f);
    // A looped region has to end with the key, so the pad is no one-shot and its envelope is on
    // without any envelope value in the file.
    EXPECT_FALSE (b.isOneShot);
    EXPECT_TRUE (b.params.volEnvEnabled);
    // A transpose of 30 is limited to 24 semitones.
    EXPECT_FLOAT_EQ (b.params.tuneSemis, 24.0f);

    const auto& c = kit.pads[2].params;
    EXPECT_FALSE (c.filterEnabled);
    EXPECT_TRUE (c.volEnvEnabled);
    EXPECT_FLOAT_EQ (c.volAttackSec, 0.2f);
    EXPECT_FLOAT_EQ (c.volHoldSec, 0.0f);
}

TEST_F (DrumKitBuilderTest, SfzChokeGroups)
{
    // The open hat (group 2) is turned off by group 1; both land in one group.
    auto kit = build (writeSfz ("<region> sample=ohh.wav key=46 group=2 off_by=1\n"
                                "<region> sample=chh.wav key=42 group=1\n"
                                "<region> sample=tom.wav key=45 group=3\n"
                                "<region> sample=rel.wav key=50 trigger=release offby=3\n"));
    // The release region makes no pad of its own, so four regions leave three pads, sorted by
    // note: 42, 45, 46.
    ASSERT_EQ (kit.pads.size(), 3u);
    EXPECT_EQ (kit.pads[0].note, 42);
    EXPECT_EQ (kit.pads[0].params.chokeGroup, 1);
    EXPECT_EQ (kit.pads[2].note, 46);
    EXPECT_EQ (kit.pads[2].params.chokeGroup, 1);
    // Group 3 is the target of a release region only, which still counts.
    EXPECT_EQ (kit.pads[1].params.chokeGroup, 2);
    EXPECT_TRUE (kit.messages.contains ("1 release-trigger region(s) were skipped"));

    kit = build (writeSfz ("<region> sample=t.wav key=45 group=3\n<region> sample=u.wav key=47 group=4 offby=9 off_by=5\n"));
    EXPECT_EQ (kit.pads[0].params.chokeGroup, 0); // nothing turns group 3 off
    EXPECT_EQ (kit.pads[1].params.chokeGroup, 1); // off_by wins over offby

    juce::String nine;
    for (int i = 0; i < 10; ++i)
        nine << "<region> sample=s" << i << ".wav key=" << (36 + i) << " off_by=" << (i + 1) << "\n";
    kit = build (writeSfz (nine));
    EXPECT_EQ (kit.pads[7].params.chokeGroup, 8);
    EXPECT_EQ (kit.pads[8].params.chokeGroup, 0);
    EXPECT_EQ (kit.pads[9].params.chokeGroup, 0);
    EXPECT_TRUE (kit.messages.contains ("More than 8 choke groups: 2 pad(s) were left without one"));
}

TEST_F (DrumKitBuilderTest, SfzPadsKeepAtMostSixtyFourLayers)
{
    juce::String text ("<group> key=36\n");
    for (int i = 0; i < 70; ++i)
        text << "<region> sample=Kick_rr" << i << ".wav seq_position=" << (70 - i) << "\n";
    const auto kit = build (writeSfz (text));
    ASSERT_EQ (kit.pads.size(), 1u);
    EXPECT_EQ (kit.pads[0].layers.size(), 64u);
    // seq_position orders regions of equal velocity.
    EXPECT_TRUE (kit.pads[0].layers[0].filePath.endsWith ("Kick_rr69.wav"));
    EXPECT_EQ (kit.pads[0].name, "Kick");
    EXPECT_TRUE (kit.messages.contains ("Kick: only the first 64 of 70 samples were used"));
}

TEST (DrumKitPlacement, PadCounts)
{
    EXPECT_EQ (getPadCountForLayout (0), 8);
    EXPECT_EQ (getPadCountForLayout (1), 16);
    EXPECT_EQ (getPadCountForLayout (3), 64);
    EXPECT_EQ (getPadCountForLayout (4), 25);
    // Layout numbers do not grow with the size: 7 has 16 pads again, like 1.
    EXPECT_EQ (getPadCountForLayout (7), 16);

    // A pad without a note makes the whole kit pack from slot 0.
    DrumKitBuild kit;
    kit.pads.resize (3);
    // Notes 40 and 41 would fit a layout by themselves; the pad between them, with no note, is
    // what forces the packing.
    kit.pads[0].note = 40;
    kit.pads[2].note = 41;
    placeKitPads (kit, true);
    EXPECT_EQ (kit.padSlots, (std::vector<int> { 0, 1, 2 }));
    // The message about notes spanning too many keys belongs to kits whose pads all have notes, so
    // none is expected here.
    EXPECT_TRUE (kit.messages.isEmpty());
}
