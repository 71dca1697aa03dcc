// Bank and patch files: what the reader makes of hand-written and hostile
// text, and what the writer puts on disk.
#include "plugins/kestrin/KestrinJson.h"
#include "support/BankFileChecks.h"
#include "tests/kestrin/KestrinTestSupport.h"

namespace kestrin::test
{
namespace
{
// The result of parse is not looked at, so text that fails to parse still goes on to patchFromVar,
// which has to refuse whatever value then holds. The refusal cases below depend on both steps
// together.
std::optional<KestrinPreset> readPatchText (const juce::String& text)
{
    juce::var value;
    json::parse (text, value);
    KestrinPreset preset;
    if (! KestrinPresetLibrary::patchFromVar (value, preset))
        return std::nullopt;
    return preset;
}

TEST (KestrinPatchReader, MissingKeysTakeTheRecordDefaultsAndPresentOnesAreClamped)
{
    const KestrinPatchParams defaults;
    struct Case
    {
        const char* text;
        std::function<void (KestrinPatchParams&)> expect; // applied to the defaults
    };
    // Every case carries a usable oscWave, since a patch without one is refused instead of filled
    // from the defaults. Fractions are cut toward zero: -7.9 becomes -7, where rounding down would
    // give -8. 4294967297 is 2^32 + 1, so wrapping to 32 bits would yield 1; saturating first and
    // then clamping yields 3.
    const Case cases[] = {
        { R"({"oscWave": 7})", [] (auto& p) { p.oscWave = 3; } },
        { R"({"oscWave": 1, "filterCutoff": 5})", [] (auto& p) { p.oscWave = 1; p.filterCutoff = 30.0f; } },
        { R"({"oscWave": 0, "grimeFb": 2, "subOctave": 0, "arpOctaves": 0})",
          [] (auto& p) { p.grimeFb = 0.85f; p.subOctave = -1; p.arpOctaves = 1; } },
        { R"({"oscWave": 0, "osc2Semi": 7.9})", [] (auto& p) { p.osc2Semi = 7; } },
        { R"({"oscWave": 0, "osc2Semi": -7.9})", [] (auto& p) { p.osc2Semi = -7; } },
        // Numeric text converts; true/false and numbers give the flags their truth.
        { R"({"oscWave": "2", "filterCutoff": "900.5", "monoMode": false, "subBypass": 0})",
          [] (auto& p) { p.oscWave = 2; p.filterCutoff = 900.5f; p.monoMode = false; p.subBypass = false; } },
        // null is absent.
        { R"({"oscWave": 1, "filterCutoff": null, "monoMode": null})", [] (auto& p) { p.oscWave = 1; } },
        // Not finite counts as absent: a literal too large for a double, numeric text "inf" or "nan".
        { R"({"oscWave": 1, "filterCutoff": 1e999, "glideMs": "inf", "oscShape": "nan", "syncRatio": -1e999})",
          [] (auto& p) { p.oscWave = 1; } },
        // Integers saturate before the clamp rather than wrapping around.
        { R"({"oscWave": 4294967297, "osc2Semi": -99999999999999999999, "arpRate": 1e300})",
          [] (auto& p) { p.oscWave = 3; p.osc2Semi = -24; p.arpRate = 4; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto preset = readPatchText (c.text);
        ASSERT_TRUE (preset.has_value());
        auto expected = defaults;
        c.expect (expected);
        // Comparing all parameters, not just those named in the text, also proves that absent keys
        // kept their defaults and that no key spilled into another field.
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_EQ (getPatchValue (preset->params, i), getPatchValue (expected, i)) << parameterSpecs()[(size_t) i].id;
    }

    // Name and category sit outside params, so the loop above cannot see them; the reader supplies
    // its own fallbacks for both.
    const auto untitled = readPatchText (R"({"oscWave": 0})");
    EXPECT_EQ (untitled->name, "Untitled Kestrin");
    EXPECT_EQ (untitled->category, "User");
}

TEST (KestrinPatchReader, RefusesWhatIsNotAPatch)
{
    // The first two are valid JSON objects refused for want of oscWave, as null counts as absent.
    // The last two hold a usable oscWave or look close to it, but trailing text and a bare NaN are
    // not JSON.
    for (const auto* text : { R"({"name": "X"})", R"({"oscWave": null})", "[1, 2]", "not json", "",
                              R"({"oscWave": 1} trailing)", R"({"oscWave": NaN})" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (readPatchText (text).has_value());
    }

    // Bytes that are not UTF-8 are not JSON text.
    const char invalid[] = "{\"oscWave\": 1, \"name\": \"\xff\"}";
    juce::var value;
    // The explicit length leaves out the terminator the compiler adds to the array, so a refusal
    // can only come from the bytes of the text itself.
    EXPECT_FALSE (json::parse (invalid, sizeof (invalid) - 1, value));
    const char nulInside[] = "{\"oscWave\": 1}\0 {";
    // A reader that stopped at the embedded NUL would see a complete, valid object and accept it.
    // Passing the length makes the bytes after the NUL count.
    EXPECT_FALSE (json::parse (nulInside, sizeof (nulInside) - 1, value));

    // JUCE's recursive parser would exhaust the stack on deep nesting; ours refuses it.
    const auto deep = "{\"oscWave\": 1, \"x\": " + juce::String::repeatedString ("[", 200000);
    EXPECT_FALSE (json::parse (deep, value));
    // Both texts are balanced, so depth alone separates them: 64 nested arrays are accepted and 65
    // are refused.
    EXPECT_FALSE (json::parse (juce::String::repeatedString ("[", 65) + juce::String::repeatedString ("]", 65), value));
    EXPECT_TRUE (json::parse (juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64), value));
}

class KestrinBankFiles : public KestrinTest
{
};

TEST_F (KestrinBankFiles, BankReaderSkipsUnusablePresetsAndIgnoresFormatAndVersion)
{
    struct Case
    {
        const char* text;
        bool accepted;
        // Name and preset count are compared only for accepted banks; the refused rows just fill
        // these fields.
        const char* name;
        int presets;
    };
    // In the first row only one of three entries survives: the second has no oscWave and the third
    // is not an object. An empty bank name falls back to a default, while a bank left with no
    // usable preset is refused as a whole.
    const Case cases[] = {
        { R"({"format": "Anything", "version": 99, "name": "B", "presets": [{"oscWave": 1}, {"name": "X"}, 5]})", true, "B", 1 },
        { R"({"name": "", "presets": [{"oscWave": 1}, {"oscWave": 2}]})", true, "User Kestrin Bank", 2 },
        { R"({"name": "B", "presets": []})", false, "", 0 },
        { R"({"name": "B", "presets": [{"name": "X"}, {"name": "Y"}]})", false, "", 0 },
        { R"({"name": "B", "presets": {"oscWave": 1}})", false, "", 0 },
        { R"({"name": "B"})", false, "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto file = scratch().getChildFile ("case.kstbank");
        writeText (file, c.text);
        KestrinBank bank;
        ASSERT_EQ (KestrinPresetLibrary::readBankFile (file, bank), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (bank.name, c.name);
            EXPECT_EQ ((int) bank.presets.size(), c.presets);
            EXPECT_FALSE (bank.isFactory);
        }
    }
    KestrinBank bank;
    EXPECT_FALSE (KestrinPresetLibrary::readBankFile (scratch().getChildFile ("missing.kstbank"), bank));
}

TEST_F (KestrinBankFiles, AWrittenBankIsOneLineOfStrictJsonAndReadsBackAsStored)
{
    KestrinBank bank;
    // The space after \x07 ends the escape; without it the b and e of "bell" would be read as
    // further hex digits.
    bank.name = "Quotes \" and \\ and \x07 bell and Grüße";
    // The edits below index presets 0 and 1, so the factory bank chosen here must hold at least
    // two.
    bank.presets = KestrinPresetLibrary::createFactoryBanks()[3].presets;
    // 0.42 has no exact binary form, and the params are compared with == after reading back, so
    // the writer must print enough digits to restore the identical float.
    bank.presets[0].params.filterCutoff = 0.42f * 1000.0f;
    bank.presets[1].params.oscShape = 0.42f;
    bank.presets[1].category = "Tab\there";

    // Nothing in this test creates "sub", so the writer has to make the parent folder itself.
    const auto file = scratch().getChildFile ("sub/written.kstbank");
    ASSERT_TRUE (KestrinPresetLibrary::writeBankFile (bank, file));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith (R"({"format": "VelmoraKestrinBank", "version": 1, "name": )"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    juce::String reason;
    EXPECT_TRUE (velmora::test::isStrictJson (text, &reason)) << reason;
    // Patch keys in field order after the four header keys.
    const auto first = text.fromFirstOccurrenceOf (R"("presets": [)", false, false);
    EXPECT_TRUE (first.startsWith (R"({"format": "VelmoraKestrinPatch", "version": 1, "name": )"));
    // The search starts from the last header key, and each id must lie beyond the one before. A
    // missing id gives -1 and fails the same comparison. The quotes keep an id from matching
    // inside a longer one.
    int last = first.indexOf ("\"category\"");
    for (const auto& spec : parameterSpecs())
    {
        const int at = first.indexOf ("\"" + juce::String (spec.id) + "\"");
        EXPECT_GT (at, last) << spec.id;
        last = at;
    }

    KestrinBank read;
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (file, read));
    EXPECT_EQ (read.name, bank.name);
    // This has to stop the test on a mismatch, because the loop indexes both lists by the size of
    // the original.
    ASSERT_EQ (read.presets.size(), bank.presets.size());
    for (size_t i = 0; i < bank.presets.size(); ++i)
    {
        EXPECT_EQ (read.presets[i].name, bank.presets[i].name);
        EXPECT_EQ (read.presets[i].category, bank.presets[i].category);
        EXPECT_TRUE (read.presets[i].params == bank.presets[i].params) << i;
    }
}

TEST_F (KestrinBankFiles, AWriteThatCannotHappenReportsFailure)
{
    // An ordinary file stands where the parent folder should be, so neither writer can create its
    // target. The last check proves that the blocking file was not replaced along the way.
    const auto notAFolder = scratch().getChildFile ("plain-file");
    writeText (notAFolder, "x");
    KestrinPreset preset;
    EXPECT_FALSE (KestrinPresetLibrary::writePatchFile (preset, notAFolder.getChildFile ("p.kstpatch")));
    EXPECT_FALSE (KestrinPresetLibrary::writeBankFile ({ "B", false, { preset }, {} }, notAFolder.getChildFile ("b.kstbank")));
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");
}

// Kestrin's bank files, checked as Chirpel's are.
const velmora::test::BankFileKind<KestrinAudioProcessor, KestrinPreset, KestrinBank, KestrinPresetLibrary> kBankFiles { "kstbank", R"("oscWave": 1)" };

TEST_F (KestrinBankFiles, OnADiskTooSmallEveryBankAndPatchWriterKeepsTheOldFile)
{
    kBankFiles.expectEveryWriterKeepsTheOldFileOnASmallDisk (scratch(), bankFolder());
}

TEST_F (KestrinBankFiles, BankScansNeverListTemporariesAndAStoreSweepsTheStaleOnes)
{
    kBankFiles.expectScansSkipTemporariesAndAStoreSweepsTheStaleOnes (bankFolder());
}
} // namespace
} // namespace kestrin::test
