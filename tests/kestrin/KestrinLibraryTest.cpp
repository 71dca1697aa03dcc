// The factory table and the user bank folder scan.
#include "tests/kestrin/KestrinTestSupport.h"

#include <set>

namespace kestrin::test
{
namespace
{
// Values go in by position, so a row must list them in the order of the parameter indexes. In the
// first row below, the sixteenth value, index 15, is the filter cutoff of 620.
KestrinPatchParams rowOf (std::initializer_list<float> values)
{
    KestrinPatchParams p;
    int i = 0;
    for (const float v : values)
        setPatchValue (p, i++, v);
    // A row that is too short would leave its last fields at the record's defaults, so the count
    // is checked. This is an EXPECT because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ (i, kNumParameters);
    return p;
}

TEST (KestrinFactoryBanks, HoldTheGivenRowsAndTheCategoriesOfEachBank)
{
    const auto banks = KestrinPresetLibrary::createFactoryBanks();
    // The code below indexes banks up to 7 and pairs each bank with a line of the expected table,
    // so any other count ends the test here.
    ASSERT_EQ (banks.size(), 8u);

    // A spot check: the first preset of the bank at this index must match the category and the
    // whole row of values.
    struct Given
    {
        int bank;
        const char* category;
        KestrinPatchParams params;
    };
    const Given given[] = {
        { 0, "Bass", rowOf ({ 0, 0.42f, 0.45f, 1.0f, 0.0f, 0.22f, 0.42f, 0, 16.0f, 0.08f, 0.78f, -1, 0, 1, 0, 620.0f, 0.46f, 0.72f, 0.68f, 0.25f, 0.42f, 0.62f, 0.12f, 0.0f, 0.92f, 0.003f, 0.28f, 0.8f, 0.12f, 0.003f, 0.2f, 0.22f, 0.14f, 0, 3.2f, 0.1f, 0.0f, 0.12f, 0.14f, 28.0f, 0.35f, 1, 22.0f, 0.35f, 0.82f, 0, 2, 2, 0.6f, 0, 0.9f, 0.18f, 0.45f, 134.0f }) },
        { 3, "Gate", rowOf ({ 0, 0.45f, 0.36f, 1.0f, 0.0f, 0.18f, 0.55f, 0, 22.0f, 0.05f, 0.65f, -1, 0, 1, 0, 2400.0f, 0.38f, 0.65f, 0.45f, 0.4f, 0.38f, 0.56f, 0.05f, 0.0f, 0.9f, 0.004f, 0.4f, 0.92f, 0.35f, 0.004f, 0.3f, 0.35f, 0.25f, 0, 2.2f, 0.12f, 0.0f, 0.1f, 0.28f, 112.0f, 0.48f, 0, 0.0f, 0.72f, 0.8f, 0, 2, 2, 0.6f, 4, 0.96f, 0.14f, 0.72f, 138.0f }) },
        { 7, "Arp", rowOf ({ 0, 0.44f, 0.3f, 1.0f, 0.0f, 0.14f, 0.28f, 0, 8.0f, 0.0f, 0.88f, -1, 0, 1, 0, 380.0f, 0.42f, 0.68f, 0.86f, 0.25f, 0.3f, 0.56f, 0.04f, 0.0f, 0.88f, 0.002f, 0.15f, 0.1f, 0.06f, 0.002f, 0.1f, 0.02f, 0.06f, 0, 1.5f, 0.05f, 0.0f, 0.06f, 0.12f, 48.0f, 0.3f, 1, 0.0f, 0.32f, 0.84f, 1, 2, 1, 0.5f, 0, 0.9f, 0.14f, 0.35f, 142.0f }) },
    };
    for (const auto& g : given)
    {
        const auto& first = banks[(size_t) g.bank].presets.front();
        EXPECT_EQ (first.category, g.category);
        EXPECT_TRUE (first.params == g.params) << banks[(size_t) g.bank].name;
    }

    // The order of the banks counts here, the order of the categories does not. The counts of each
    // line add up to the 12 presets of a bank, as 3 + 2 + 2 and five single ones do in the first.
    const std::vector<std::pair<const char*, std::map<juce::String, int>>> expected = {
        { "Industrial Assault", { { "Lead", 3 }, { "Bass", 2 }, { "Stab", 2 }, { "Acid", 1 }, { "Pad", 1 }, { "Drone", 1 }, { "Keys", 1 }, { "Drum", 1 } } },
        { "Toxic Bass & Grit", { { "Bass", 9 }, { "Pluck", 1 }, { "Acid", 1 }, { "Drone", 1 } } },
        { "Chaos & Noise FX", { { "FX", 5 }, { "Lead", 2 }, { "Pad", 2 }, { "Perc", 1 }, { "Bass", 1 }, { "Brass", 1 } } },
        { "Dark Gates & Arps", { { "Gate", 6 }, { "Arp", 5 }, { "Arp+Gate", 1 } } },
        { "Cyberpunk Leads & Screamers", { { "Lead", 11 }, { "Brass", 1 } } },
        { "Dystopian Pads & Drones", { { "Pad", 7 }, { "Drone", 3 }, { "Atmosphere", 2 } } },
        { "Mechanical Perc & Plucks", { { "Pluck", 4 }, { "Perc", 3 }, { "Stab", 2 }, { "Bass", 2 }, { "Bell", 1 } } },
        { "EBM Sequences & Rave Gates", { { "Arp", 6 }, { "Gate", 5 }, { "Arp+Gate", 1 } } },
    };
    const KestrinPatchParams defaults;
    // Lives outside the bank loop, so a name has to be unique among the presets of all banks and
    // not just within its own.
    std::set<juce::String> names;
    for (size_t b = 0; b < banks.size(); ++b)
    {
        SCOPED_TRACE (banks[b].name);
        EXPECT_EQ (banks[b].name, expected[b].first);
        EXPECT_TRUE (banks[b].isFactory);
        ASSERT_EQ (banks[b].presets.size(), 12u);
        std::map<juce::String, int> categories;
        for (const auto& preset : banks[b].presets)
        {
            ++categories[preset.category];
            EXPECT_TRUE (names.insert (preset.name).second) << "two presets named " << preset.name;
            const auto& p = preset.params;
            // Indexes of the two banks whose expected categories are Gate, Arp and Arp+Gate. In
            // the others the arpeggiator mode, the gate pattern and the internal tempo must stay
            // at the record's defaults.
            const bool arpGateBank = b == 3 || b == 7;
            if (! arpGateBank)
            {
                EXPECT_EQ (p.arpMode, defaults.arpMode);
                EXPECT_EQ (p.gatePattern, defaults.gatePattern);
                EXPECT_EQ (p.internalBpm, defaults.internalBpm);
            }
            // What the category promises is what the preset plays.
            if (preset.category == "Gate")
            {
                EXPECT_TRUE (p.arpMode == 0 && p.gatePattern > 0) << preset.name;
            }
            if (preset.category == "Arp")
            {
                EXPECT_TRUE (p.arpMode > 0 && p.gatePattern == 0) << preset.name;
            }
            if (preset.category == "Arp+Gate")
            {
                EXPECT_TRUE (p.arpMode > 0 && p.gatePattern > 0) << preset.name;
            }
            // Stored values survive the reader's clamps.
            for (int i = 0; i < kNumParameters; ++i)
            {
                const auto& spec = parameterSpecs()[(size_t) i];
                EXPECT_GE (getPatchValue (p, i), spec.minimum) << preset.name << " " << spec.id;
                EXPECT_LE (getPatchValue (p, i), spec.maximum) << preset.name << " " << spec.id;
            }
        }
        // Comparing the whole maps also fails on a category that is not in the table, such as a
        // misspelt one.
        EXPECT_EQ (categories, expected[b].second);
    }
}

// Whether a value of the patch is heard: a stage's settings count only where
// the stage plays (the second oscillator mixed or ringing, the sub sounding,
// the destruction chain mixed in, the delay mixed in, the LFO sent somewhere,
// the arpeggiator or the gate on, the stereo spread of polyphonic voices).
bool isHeard (const KestrinPatchParams& p, const juce::String& id)
{
    const bool osc2 = p.osc2Mix > 0.001f || p.ringMod > 0.001f;
    const bool destruction = p.destMix > 0.0005f;
    // The send to the fold needs the destruction chain as well: with lfoToFold at 0.5, destMix at
    // 0 and the other two sends at 0, the LFO's shape and rate count as unheard.
    const bool lfo = p.lfoToFilter > 0.0f || p.lfoToPitch > 0.0f || (destruction && p.lfoToFold > 0.0f);
    if (id == "osc2Semi" || id == "osc2Detune") return osc2;
    if (id == "subOctave" || id == "subShape") return p.subLevel > 0.0f;
    if (id == "foldAmt" || id == "asymClip" || id == "slewAmt" || id == "crushAmt" || id == "lfoToFold") return destruction;
    if (id == "grimeTimeMs" || id == "grimeFb") return p.grimeMix > 0.001f;
    if (id == "lfoShape" || id == "lfoRateHz") return lfo;
    if (id == "arpRate" || id == "arpOctaves" || id == "arpGateLen") return p.arpMode > 0;
    if (id == "gateDepth" || id == "gateSmooth" || id == "gatePan") return p.gatePattern > 0;
    // Both the arpeggiator and the gate run at this tempo, so either one being on makes it count.
    if (id == "internalBpm") return p.arpMode > 0 || p.gatePattern > 0;
    if (id == "stereoWidth") return ! p.monoMode;
    // Whatever is not listed above counts in every patch. That includes the mix levels and modes
    // that switch a stage on, so turning a stage on is itself a difference.
    return true;
}

// The values in which two patches differ audibly: by a step of an integer,
// choice or switch, or by at least 2 % of a float's travel.
int heardDifferences (const KestrinPatchParams& a, const KestrinPatchParams& b)
{
    int count = 0;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = parameterSpecs()[(size_t) i];
        // A value is skipped only if neither patch lets it be heard. With the gate on in one patch
        // and off in the other, a differing gateDepth still counts, on top of the differing
        // gatePattern.
        if (! isHeard (a, spec.id) && ! isHeard (b, spec.id))
            continue;
        const float x = getPatchValue (a, i), y = getPatchValue (b, i);
        // Any change of a stepped value counts as one difference, however large: a second
        // oscillator at 7 semitones against 12 adds 1, not 5.
        if (spec.kind != ParameterKind::Float)
        {
            count += x != y ? 1 : 0;
            continue;
        }
        // Floats are compared as positions between 0 and 1 along the skewed travel, not as raw
        // values. On an unskewed range from 0 to 1, 0.50 against 0.53 counts and 0.50 against 0.51
        // does not.
        const juce::NormalisableRange<float> range (spec.minimum, spec.maximum, 0.0f, spec.skew);
        count += std::abs (range.convertTo0to1 (x) - range.convertTo0to1 (y)) >= 0.02f ? 1 : 0;
    }
    return count;
}

TEST (KestrinFactoryBanks, EveryPresetIsASoundOfItsOwn)
{
    std::vector<KestrinPreset> presets;
    for (const auto& bank : KestrinPresetLibrary::createFactoryBanks())
        presets.insert (presets.end(), bank.presets.begin(), bank.presets.end());
    ASSERT_EQ (presets.size(), 96u);
    // Starting j at i + 1 takes each pair once and no preset against itself: 96 * 95 / 2 = 4560
    // comparisons.
    for (size_t i = 0; i < presets.size(); ++i)
        for (size_t j = i + 1; j < presets.size(); ++j)
            EXPECT_GE (heardDifferences (presets[i].params, presets[j].params), 3)
                << "\"" << presets[i].name << "\" and \"" << presets[j].name << "\"";
}

class KestrinUserBanks : public KestrinTest
{
};

TEST_F (KestrinUserBanks, ScanReadsGoodFilesInPathOrderIgnoringCaseAndSkipsTheRest)
{
    // This scan has to come before the first file is written: it covers the empty result, and the
    // folder must exist once it has run.
    EXPECT_TRUE (KestrinPresetLibrary::scanUserBanks().empty());
    EXPECT_TRUE (bankFolder().isDirectory());
    EXPECT_TRUE (bankFolder().getFullPathName().endsWith (".config/Velmora/Kestrin/Banks"));

    // Puts the name into the JSON text without escaping, so it must hold no quotes or backslashes.
    // The only preset has no name, just the oscWave key.
    const auto bank = [] (const char* name) { return juce::String (R"({"name": ")") + name + R"(", "presets": [{"oscWave": 1}]})"; };
    writeText (bankFolder().getChildFile ("b.kstbank"), bank ("Bee"));
    writeText (bankFolder().getChildFile ("A.kstbank"), bank ("Same"));
    writeText (bankFolder().getChildFile ("c.kstbank"), bank ("Same"));
    // Valid JSON that is not an object, next to text that is not JSON at all; neither may stop the
    // scan from reading the other files.
    writeText (bankFolder().getChildFile ("array.kstbank"), "[]");
    writeText (bankFolder().getChildFile ("broken.kstbank"), "{not json");
    // A well-formed bank whose only preset lacks oscWave is skipped too.
    writeText (bankFolder().getChildFile ("nowave.kstbank"), R"({"name": "N", "presets": [{"name": "X"}]})");
    writeText (bankFolder().getChildFile ("notes.txt"), bank ("Text"));
    // A good bank one folder down must not be found, nor may the directory with the bank extension
    // be taken for a file.
    writeText (bankFolder().getChildFile ("sub/d.kstbank"), bank ("Nested"));
    bankFolder().getChildFile ("folder.kstbank").createDirectory();

    const auto banks = KestrinPresetLibrary::scanUserBanks();
    ASSERT_EQ (banks.size(), 3u);
    // The order follows the files A, b and c and not the bank names, by which Bee would come
    // first. Two files holding a bank of the same name both stay in the list.
    EXPECT_EQ (banks[0].name, "Same");
    EXPECT_EQ (banks[0].file.getFileName(), "A.kstbank");
    EXPECT_EQ (banks[1].name, "Bee");
    EXPECT_EQ (banks[2].name, "Same");
    EXPECT_EQ (banks[2].file.getFileName(), "c.kstbank");
}
} // namespace
} // namespace kestrin::test
