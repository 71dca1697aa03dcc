// The patch record's own defaults and the factory banks' rules and bounds.
#include "tests/ondrel/OndrelTestSupport.h"

#include <set>

namespace ondrel::test
{
namespace
{
// Checks the library's data: the values a new patch record holds, the factory banks that
// createFactoryBanks builds, and the user banks that scanUserBanks finds on disk. The tests that
// look at banks fetch their own, and valueOf turns a parameter id into a value through the index
// that parameterSpecs and getPatchValue share. Bank and preset positions count from 0.
class OndrelLibrary : public OndrelTest
{
};

// Walks the specs until the id matches and reads the value at that index. An unknown id records a
// failure and returns 0 so the caller's loop can go on, which makes a misspelt id visible even
// where 0 is expected.
float valueOf (const OndrelPatchParams& p, const char* id)
{
    for (int i = 0; i < kNumParameters; ++i)
        if (juce::String (parameterSpecs()[(size_t) i].id) == id)
            return getPatchValue (p, i);
    ADD_FAILURE() << id;
    return 0.0f;
}

TEST_F (OndrelLibrary, TheRecordDefaultsAreTheirOwnTable)
{
    // Listed in the order of parameterSpecs, so index 10 is filterCutoff at 4200. A parameter
    // added or moved there has to be added or moved here too.
    const float expected[kNumParameters] = { 0, 5, 0.34f, 0.85f, 3, 12, 0.35f, 0.08f, 0.25f, 0, 4200, 0.16f, 0.32f, 0.45f,
                                             0.55f, 1.2f, 0.82f, 1.85f, 0.7f, 1.4f, 0.4f, 1.6f, 0.45f, 0.18f, 0, 0, 2, 2,
                                             0.65f, 0, 0.75f, 0.42f, 0.5f, 0.45f, 0.28f, 0.42f, 1, 0.52f, 0.78f, 0.5f,
                                             0.82f, 0, 0.04f, 124, 0.85f };
    const OndrelPatchParams record;
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (getPatchValue (record, i), expected[i]) << parameterSpecs()[(size_t) i].id;
}

TEST_F (OndrelLibrary, FactoryBanksAreEightOfTwelveInTableOrderAndRepeatable)
{
    const auto banks = OndrelPresetLibrary::createFactoryBanks();
    // Fatal on a mismatch, since fixed indexes follow and names has eight entries.
    ASSERT_EQ (banks.size(), 8u);
    const char* names[] = { "Heavenly Pads & Choirs", "Soft Leads & Bells", "Airy Gates & Arps", "Celestial Keys & Harps",
                            "Euphoric Trance & Supersaws", "Sacred Choirs & Ethereal Strings",
                            "Ambient Shimmers & Soundscapes", "Sparkling Arps & Cloud Gates" };
    for (size_t b = 0; b < banks.size(); ++b)
    {
        EXPECT_EQ (banks[b].name, names[b]);
        EXPECT_TRUE (banks[b].isFactory);
        EXPECT_EQ (banks[b].presets.size(), 12u);
    }
    EXPECT_EQ (banks[2].presets[4].category, "Arp");
    EXPECT_EQ (banks[6].presets[9].category, "Atmosphere");
    // Built a second time and compared whole, so nothing random or left over from the first call
    // may enter the banks.
    EXPECT_TRUE (banks == OndrelPresetLibrary::createFactoryBanks());
}

TEST_F (OndrelLibrary, TheFourGivenRowsHoldExactlyTheirValues)
{
    const auto banks = OndrelPresetLibrary::createFactoryBanks();
    struct Row
    {
        int bank, preset;
        // Just the listed ids are compared; a row says nothing about the preset's other values.
        std::vector<std::pair<const char*, float>> values;
    };
    const Row rows[] = {
        { 0, 0, { { "unisonDetune", 0.36f }, { "stereoSpread", 0.92f }, { "osc2Mix", 0.4f }, { "bellFm", 0.06f },
                  { "airLevel", 0.32f }, { "filterCutoff", 3800 }, { "ampAttack", 0.85f }, { "ampRelease", 2.6f },
                  { "modRelease", 2.4f }, { "lfoRate", 0.32f }, { "reverbMix", 0.62f }, { "gateDepth", 0.75f },
                  { "glide", 0.04f }, { "polyMode", 0 } } },
        { 1, 0, { { "osc1Wave", 4 }, { "unisonCount", 2 }, { "osc2Wave", 1 }, { "lfoRate", 5.4f }, { "lfoTarget", 1 },
                  { "polyMode", 1 }, { "glide", 0.09f }, { "modAttack", 0.7f } } },
        { 2, 0, { { "gatePattern", 4 }, { "gateDepth", 0.88f }, { "gateSmooth", 0.36f }, { "gatePan", 0.72f },
                  { "internalBpm", 132 }, { "bellFm", 0.08f }, { "arpMode", 0 } } },
        { 2, 1, { { "osc1Wave", 3 }, { "ampAttack", 0.003f }, { "modSustain", 0.06f }, { "modRelease", 1.6f },
                  { "arpMode", 1 }, { "arpGateLen", 0.62f }, { "internalBpm", 124 }, { "lfoDepth", 0.18f } } },
    };
    for (const auto& row : rows)
        for (const auto& [id, value] : row.values)
            EXPECT_EQ (valueOf (banks[(size_t) row.bank].presets[(size_t) row.preset].params, id), value)
                << row.bank << "/" << row.preset << " " << id;
}

TEST_F (OndrelLibrary, EveryFactoryPresetKeepsTheAssignmentRulesAndBounds)
{
    const auto banks = OndrelPresetLibrary::createFactoryBanks();
    std::set<juce::String> names;
    int semitone12 = 0;
    for (size_t b = 0; b < banks.size(); ++b)
        for (size_t i = 0; i < banks[b].presets.size(); ++i)
        {
            const auto& preset = banks[b].presets[i];
            const auto& p = preset.params;
            SCOPED_TRACE (preset.name);
            // insert reports false for a name already seen, so names must be unique across the
            // banks and not just inside one.
            EXPECT_TRUE (names.insert (preset.name).second);
            const int words = juce::StringArray::fromTokens (preset.name, " ", "").size();
            EXPECT_TRUE (words >= 2 && words <= 4);
            EXPECT_EQ (p.filterKeyTrk, 0.45f);
            EXPECT_EQ (p.outputGain, 0.85f);

            // A Lead preset in another bank must stay polyphonic: the category alone does not
            // decide.
            const bool lead = preset.category == "Lead" && (b == 1 || b == 4);
            EXPECT_EQ (p.polyMode, lead ? 1 : 0);
            if (lead)
            {
                EXPECT_TRUE (p.glide >= 0.06f && p.glide <= 0.14f);
            }
            // Two presets are picked by position, whatever their category: bank 6, preset 2 must
            // run the arpeggiator and bank 7, preset 11 the gate. A preset may use both.
            const bool arp = preset.category == "Arp" || (b == 6 && i == 2);
            const bool gated = preset.category == "Gate" || (b == 7 && i == 11);
            // Compared with the flag, so it works both ways: a preset without an arpeggio must
            // have a mode outside 1 to 5, such as 0.
            EXPECT_EQ (p.arpMode >= 1 && p.arpMode <= 5, arp);
            EXPECT_EQ (p.gatePattern >= 1 && p.gatePattern <= 7, gated);
            // A preset with neither must keep the tempo of the record's defaults, 124.
            if (arp || gated)
                EXPECT_TRUE (p.internalBpm >= 92.0f && p.internalBpm <= 138.0f);
            else
                EXPECT_EQ (p.internalBpm, 124.0f);

            EXPECT_TRUE (p.unisonDetune >= 0.0f && p.unisonDetune <= 0.56f);
            EXPECT_TRUE (p.stereoSpread >= 0.55f && p.stereoSpread <= 0.98f);
            // A fixed set of intervals, not a range: 5 would fail though it lies between 0 and 7.
            EXPECT_TRUE (std::set<float> ({ -12, 0, 7, 12, 19, 24 }).count (p.osc2Semi) == 1);
            semitone12 += p.osc2Semi == 12.0f ? 1 : 0;
            EXPECT_TRUE (p.filterCutoff >= 1100.0f && p.filterCutoff <= 8400.0f);
            EXPECT_TRUE (p.filterReso >= 0.08f && p.filterReso <= 0.32f);
            EXPECT_TRUE (p.ampAttack >= 0.002f && p.ampAttack <= 2.5f);
            EXPECT_TRUE (p.ampSustain >= 0.02f && p.ampSustain <= 0.94f);
            EXPECT_TRUE (p.ampRelease >= 0.65f && p.ampRelease <= 5.4f);
            EXPECT_TRUE (p.delayFeedback >= 0.4f && p.delayFeedback <= 0.62f);
            EXPECT_TRUE (p.reverbSize >= 0.74f && p.reverbSize <= 0.98f);
            EXPECT_TRUE (p.stereoWidth >= 0.78f && p.stereoWidth <= 0.98f);
        }
    EXPECT_EQ (names.size(), 96u);
    // Moving one preset's osc2Semi to or from 12 breaks this total even when the new value is in
    // the set above.
    EXPECT_EQ (semitone12, 57);
}

TEST_F (OndrelLibrary, TheUserBankScanReadsReadableFilesDirectlyInTheFolderByPathIgnoringCase)
{
    // Nothing has been written yet, and a scan with no banks to find gives an empty list.
    EXPECT_TRUE (OndrelPresetLibrary::scanUserBanks().empty());
    const auto folder = bankFolder();
    EXPECT_TRUE (folder.getFullPathName().endsWith ("VelmoraAudio/Ondrel/Banks"));
    // Written before A, so the order checked below cannot be the order of writing.
    writeText (folder.getChildFile ("b.ondrelbank"), R"({"name": "Second", "presets": [{}]})");
    writeText (folder.getChildFile ("A.ondrelbank"), R"({"name": "First", "presets": [{"name": "One"}]})");
    writeText (folder.getChildFile ("c.ondrelbank"), "not json");
    // Valid bank text, passed over for its extension; the file in the subfolder is passed over for
    // its place.
    writeText (folder.getChildFile ("notes.txt"), R"({"presets": [{}]})");
    writeText (folder.getChildFile ("deeper").getChildFile ("d.ondrelbank"), R"({"presets": [{}]})");
    const auto banks = OndrelPresetLibrary::scanUserBanks();
    ASSERT_EQ (banks.size(), 2u);
    EXPECT_EQ (banks[0].name, "First");
    EXPECT_EQ (banks[1].name, "Second");
    EXPECT_FALSE (banks[0].isFactory);
}
} // namespace
} // namespace ondrel::test
