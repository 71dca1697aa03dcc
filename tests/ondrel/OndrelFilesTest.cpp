// Patch files written and read, bank files read, from hostile text too.
#include "tests/ondrel/OndrelTestSupport.h"

namespace ondrel::test
{
namespace
{
// Pushes hand-made text and records through OndrelPresetLibrary's patch and bank functions, then
// checks both the returned flag and what is left in the caller's record or on disk. Paths come
// from file() under the fixture's scratch folder. Most tests put raw text there with writeText, so
// the readers meet input the writer would not produce.
class OndrelFiles : public OndrelTest
{
protected:
    // Builds a path and creates nothing, so a test can also name files and folders that do not
    // exist.
    juce::File file (const char* name) const { return scratch().getChildFile (name); }
};

TEST_F (OndrelFiles, AWrittenPatchIsOneStrictLineInMemberAndIdOrderAndReadsBackEqual)
{
    // The quotes and the newline in the name must be escaped on the way out, or the one-line and
    // strict JSON checks below would fail.
    OndrelPreset preset { "Bright \"Air\"\n", "Pad", {} };
    preset.params.unisonCount = 3;
    preset.params.filterCutoff = 1234.5f;
    preset.params.unisonDetune = 0.707f;
    preset.params.glide = -2.0f; // out of range: the file keeps it, applying clamps it
    const auto target = file ("one.ondrelpatch");
    scratch().createDirectory();
    ASSERT_TRUE (OndrelPresetLibrary::writePatchFile (target, preset));

    const auto text = target.loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    juce::String reason;
    EXPECT_TRUE (velmora::test::isStrictJson (text, &reason)) << reason;
    EXPECT_TRUE (text.startsWith (R"({"format": "OndrelPatch", "version": 1, "name": )")) << text;
    // Each id has to start after the one before it, counting from the params key. A missing id
    // gives -1 and fails too. The quotes and colon keep a longer id that contains this one from
    // matching.
    int last = text.indexOf ("\"params\"");
    EXPECT_GT (last, text.indexOf ("\"category\""));
    for (const auto& spec : parameterSpecs())
    {
        const int at = text.indexOf ("\"" + juce::String (spec.id) + "\":");
        EXPECT_GT (at, last) << spec.id;
        last = at;
    }

    OndrelPreset read;
    ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (target, read));
    // Glide must come back as -2, so reading does not clamp either.
    EXPECT_TRUE (read == preset);
}

TEST_F (OndrelFiles, PatchMembersConvertLikeJuceButNonFiniteNumbersKeepTheDefault)
{
    struct Case
    {
        const char* params;
        const char* id;
        float expected;
    };
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4. Null and arrays become 0, not
    // the default. 1e300 is finite as a double but overflows a float, so the cutoff falls back to
    // 4200, while the whole-number arpOctaves stops at the int limits.
    const Case cases[] = {
        { R"({"unisonCount": 3.9})", "unisonCount", 3 },
        { R"({"unisonCount": -3.9})", "unisonCount", -3 },
        { R"({"filterCutoff": "1200"})", "filterCutoff", 1200 },
        { R"({"filterCutoff": null})", "filterCutoff", 0 },
        { R"({"filterCutoff": [5]})", "filterCutoff", 0 },
        { R"({"polyMode": true})", "polyMode", 1 },
        { R"({"filterCutoff": 99999})", "filterCutoff", 99999 },
        { R"({"filterCutoff": 1e999})", "filterCutoff", 4200 },
        { R"({"filterCutoff": 1e300})", "filterCutoff", 4200 },
        { R"({"filterCutoff": "inf"})", "filterCutoff", 4200 },
        { R"({"arpOctaves": 1e300})", "arpOctaves", (float) std::numeric_limits<int>::max() },
        { R"({"arpOctaves": -1e12})", "arpOctaves", (float) std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        const auto target = file ("case.ondrelpatch");
        // A foreign format name and a higher version do not stop the read.
        writeText (target, juce::String (R"({"format": "Other", "version": 2, "params": )") + c.params + "}");
        OndrelPreset read;
        ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (target, read));
        for (int i = 0; i < kNumParameters; ++i)
        {
            if (juce::String (parameterSpecs()[(size_t) i].id) == c.id)
            {
                EXPECT_EQ (getPatchValue (read.params, i), c.expected);
            }
        }
    }
}

TEST_F (OndrelFiles, PatchReadsNeedAnObjectWithParamsAndFailWithoutTouchingThePreset)
{
    const OndrelPreset before { "Keep", "Me", {} };
    // In turn: no text, two roots that are not objects, an object without params, an unclosed
    // object, and text after the end.
    for (const char* text : { "", "[1]", "12", R"({"name": "x"})", R"({"params": {})", "{\"params\": {}} x" })
    {
        SCOPED_TRACE (text);
        writeText (file ("bad.ondrelpatch"), text);
        auto preset = before;
        EXPECT_FALSE (OndrelPresetLibrary::readPatchFile (file ("bad.ondrelpatch"), preset));
        EXPECT_TRUE (preset == before);
    }
    OndrelPreset preset;
    EXPECT_FALSE (OndrelPresetLibrary::readPatchFile (file ("missing.ondrelpatch"), preset));
    EXPECT_FALSE (OndrelPresetLibrary::readPatchFile (scratch(), preset));

    // Only "params" is required, and it need not be an object.
    writeText (file ("Soft Pad.v1.ondrelpatch"), R"({"params": 7})");
    // The text gives no name, so the file's own name serves, less the last extension alone: the
    // dot in Soft Pad.v1 survives.
    ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (file ("Soft Pad.v1.ondrelpatch"), preset));
    EXPECT_EQ (preset.name, "Soft Pad.v1");
    EXPECT_EQ (preset.category, "User");
    EXPECT_TRUE (preset.params == OndrelPatchParams());
}

TEST_F (OndrelFiles, BanksKeepTheirObjectPresetsAndAreRejectedWithoutOne)
{
    writeText (file ("Night Set.ondrelbank"), R"({"presets": [3, {}, {"name": 5, "category": "Pad", "params": {"osc1Wave": 2}}]})");
    // Filled with other values beforehand, the factory flag included, so the checks show that a
    // successful read replaces them.
    OndrelBank bank { "old", { { "x", "y", {} } }, true };
    ASSERT_TRUE (OndrelPresetLibrary::readBankFile (file ("Night Set.ondrelbank"), bank));
    EXPECT_EQ (bank.name, "Night Set");
    EXPECT_FALSE (bank.isFactory);
    // The number 3 is dropped, while the empty object stays and takes the default name, category
    // and params.
    ASSERT_EQ (bank.presets.size(), 2u);
    EXPECT_EQ (bank.presets[0].name, "Preset");
    EXPECT_EQ (bank.presets[0].category, "User");
    EXPECT_TRUE (bank.presets[0].params == OndrelPatchParams());
    EXPECT_EQ (bank.presets[1].name, "5");
    EXPECT_EQ (bank.presets[1].params.osc1Wave, 2);

    for (const char* text : { R"({"presets": [1, 2]})", R"({"presets": []})", R"({"presets": {}})", R"({"name": "n"})",
                              "[{}]", "{\"presets\": [{}]" })
    {
        SCOPED_TRACE (text);
        writeText (file ("bad.ondrelbank"), text);
        EXPECT_FALSE (OndrelPresetLibrary::readBankFile (file ("bad.ondrelbank"), bank));
    }

    // Nesting deep enough to exhaust a recursive parser is refused, not followed.
    writeText (file ("deep.ondrelbank"), R"({"presets": [{"params": )" + juce::String::repeatedString ("[", 100000) + "]}]}");
    EXPECT_FALSE (OndrelPresetLibrary::readBankFile (file ("deep.ondrelbank"), bank));
}

TEST_F (OndrelFiles, AFailedWriteLeavesTheOldFile)
{
    const auto target = file ("kept.ondrelpatch");
    writeText (target, "old");
    target.setReadOnly (true);
    // Both are locked because overwriting in place needs a writable file, while swapping in a new
    // one needs a writable folder.
    scratch().setReadOnly (true);
    const bool written = OndrelPresetLibrary::writePatchFile (target, { "New", "User", {} });
    // Unlocked before the test can return, so later clean-up is not blocked.
    scratch().setReadOnly (false);
    target.setReadOnly (false);
    if (written)
        GTEST_SKIP() << "running as a user who may write anywhere";
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_FALSE (OndrelPresetLibrary::writePatchFile (file ("no/such/folder.ondrelpatch"), { "New", "User", {} }));
}
} // namespace
} // namespace ondrel::test
