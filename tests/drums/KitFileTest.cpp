/*
 * Covers kit files from both ends: the processor's save and load calls, and the functions beneath
 * them that parse, read and write a patch. A loaded file starts from the init patch, takes the
 * usable values it finds and clamps them, while a file that can't be used leaves the processor as
 * it was. Saving must either replace the target completely or keep what was there, and it also
 * clears old temporaries out of the folder. Files are made under the fixture's scratch folder,
 * which a test or helper creates before writing into it.
 */
#include "DrumTestSupport.h"
#include "support/SmallDisk.h"

#include "document/JsonText.h"
#include "drums/FactoryKits.h"
#include "drums/KitFile.h"

using namespace veldrum;
using drumtest::DrumsTest;

namespace
{
// Creates the parent folder first, since the scratch folder may not exist yet, and returns the
// file so that a call can be nested inside loadKitFile.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}
} // namespace

TEST_F (DrumsTest, SavedKitReloadsWithTheSameValuesUnderTheFileName)
{
    VelmoraDrumsProcessor source;
    source.setCurrentProgram (13);
    // Pad indices count from 0 while the ids in the file count from p01, so this edit is stored
    // under p03. 61.37 has no exact float form, which makes it a fair test of the number
    // formatting.
    source.setPadParam (2, rowTune, 61.37f);
    const auto file = scratch().getChildFile ("Club.vdkit");
    scratch().createDirectory();
    ASSERT_TRUE (source.saveKitFile (file));

    const auto text = file.loadFileAsString();
    juce::String reason;
    EXPECT_TRUE (velmora::test::isStrictJson (text, &reason)) << reason;
    EXPECT_FALSE (text.containsChar ('\n'));
    // The name comes from the file name, not from kit 13, whose bank is kept. The comparison also
    // fixes the order of the keys.
    EXPECT_TRUE (text.startsWith ("{\"name\":\"Club\",\"bank\":\"Industrial & Heavy\",\"params\":{\"p01_engine\""));

    VelmoraDrumsProcessor loaded;
    ASSERT_TRUE (loaded.loadKitFile (file));
    EXPECT_EQ (loaded.getPresetName(), "Club");
    EXPECT_EQ (loaded.getBankName(), "Industrial & Heavy");
    // The bank is found again by its name, giving index 3, but the program becomes 0 and not 13,
    // because the sound now comes from a file.
    EXPECT_EQ (loaded.getCurrentBank(), 3);
    EXPECT_EQ (loaded.getCurrentProgram(), 0);
    const auto a = source.currentPatch(), b = loaded.currentPatch();
    // The comparison is exact, so the text must carry enough digits to restore each float bit for
    // bit.
    for (int i = 0; i < numDrumParams; ++i)
        ASSERT_EQ (a.values[(size_t) i], b.values[(size_t) i]) << padParamId (i);
}

TEST_F (DrumsTest, KitFileValuesAreClampedAndPartialFilesStartFromInit)
{
    // index points into the flat values array, where 0 and 1 are the first pad's engine and tune
    // and 38 is the second pad's cutoff. Numbers are clamped but not rounded, so engine 1.6 stays
    // 1.6. Strings, null and unknown keys are passed over, leaving defaults such as 18000, and
    // 1e999, too large for a double, still ends at the limit of 108.
    const struct
    {
        const char* text;
        int index;
        float expected;
    } cases[] = {
        { R"({"name":"Loud","params":{"p01_tune":200}})", 1, 108.0f },
        { R"({"params":{"p01_engine":-1}})", 0, 0.0f },
        { R"({"params":{"p01_engine":1.6}})", 0, 1.6f },
        { R"({"params":{"p02_cutoff":1e300}})", 38, 20000.0f },
        { R"({"params":{"p02_cutoff":"500"}})", 38, 18000.0f },
        { R"({"params":{"p02_cutoff":null,"bogus":3}})", 38, 18000.0f },
        { R"({"params":{"p01_tune":99999999999999999999999}})", 1, 108.0f },
        { R"({"params":{"p01_tune":1e999}})", 1, 108.0f },
        { R"({"params":{"p01_tune":-1e999}})", 1, 12.0f },
        { R"({"params":[1,2,3]})", 1, 36.0f },
    };
    for (const auto& c : cases)
    {
        juce::var json;
        juce::String error;
        ASSERT_TRUE (velmora::json::parse (c.text, json, error)) << c.text;
        DrumPatch patch;
        // Puts a stale tune in the patch before parsing. The last case has no usable params and
        // expects 36, not 50, which shows that parsing starts from init and not from what the
        // caller passed in.
        patch.values[1] = 50.0f;
        ASSERT_TRUE (drumPatchFromJson (json, patch)) << c.text;
        EXPECT_EQ (patch.values[(size_t) c.index], c.expected) << c.text;
        EXPECT_EQ (patch.bank, "Classic Analog");
    }
}

TEST_F (DrumsTest, KitWithOnlyANameLoadsAsInit)
{
    VelmoraDrumsProcessor processor;
    // Moves away from bank 0 first, so that finding bank 0 afterwards proves the load changed it.
    processor.selectBank (5);
    ASSERT_TRUE (processor.loadKitFile (writeText (scratch().getChildFile ("a.json"), R"({"name":"Bare"})")));
    EXPECT_EQ (processor.getPresetName(), "Bare");
    EXPECT_EQ (processor.getBankName(), "Classic Analog");
    EXPECT_EQ (processor.getCurrentBank(), 0);
    const DrumPatch init;
    drumtest::expectSameSound (processor.currentPatch().values, init.values);
}

TEST_F (DrumsTest, UnknownBankLeavesTheCurrentBank)
{
    VelmoraDrumsProcessor processor;
    processor.selectBank (6);
    ASSERT_TRUE (processor.loadKitFile (writeText (scratch().getChildFile ("b.vdkit"), R"({"name":"X","bank":"My Kits"})")));
    // The unknown name is kept as text, but it matches no bank, so the selected index stays at 6.
    EXPECT_EQ (processor.getBankName(), "My Kits");
    EXPECT_EQ (processor.getCurrentBank(), 6);
}

TEST_F (DrumsTest, UnusableKitFilesChangeNothing)
{
    // 200 brackets that are never closed: deeply nested as well as malformed, and the parser has
    // to return an error for it.
    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "[";
    const struct
    {
        const char* name;
        juce::String text;
    } files[] = {
        { "text.vdkit", "not json at all" },
        { "array.vdkit", "[1,2,3]" },
        { "number.vdkit", "42" },
        { "empty.vdkit", "" },
        { "deep.vdkit", deep },
        { "huge.vdkit", juce::String::repeatedString (" ", (int) maxKitFileBytes + 10) + "{}" },
    };

    VelmoraDrumsProcessor processor;
    processor.setCurrentProgram (7);
    // auto takes a copy here, so the loads that follow can't alter the values they are compared
    // with.
    const auto before = processor.currentPatch();
    for (const auto& f : files)
    {
        EXPECT_FALSE (processor.loadKitFile (writeText (scratch().getChildFile (f.name), f.text))) << f.name;
        juce::String error;
        DrumPatch patch;
        // Reads the same file again without the processor, because loadKitFile returns only a bool
        // and the reason comes from this layer.
        EXPECT_FALSE (readKitFile (scratch().getChildFile (f.name), patch, error)) << f.name;
        EXPECT_FALSE (error.isEmpty()) << f.name;
    }
    EXPECT_FALSE (processor.loadKitFile (scratch().getChildFile ("missing.vdkit")));
    // The scratch folder exists by now, so this tries a path that is present but is not a file.
    EXPECT_FALSE (processor.loadKitFile (scratch()));
    EXPECT_EQ (processor.currentPatch().values, before.values);
    EXPECT_EQ (processor.getPresetName(), before.name);
}

TEST_F (DrumsTest, FailedSaveReportsFailureAndKeepsTheOldFile)
{
    VelmoraDrumsProcessor processor;
    // Saving does not create missing parent folders; it fails.
    EXPECT_FALSE (processor.saveKitFile (scratch().getChildFile ("no/such/folder/kit.vdkit")));

    // A folder where the kit should go cannot be replaced; it stays as it was.
    const auto folder = scratch().getChildFile ("taken.vdkit");
    // create() also makes the missing parents, which turns taken.vdkit into a folder that is not
    // empty.
    folder.getChildFile ("inside.txt").create();
    EXPECT_FALSE (processor.saveKitFile (folder));
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());
}

TEST_F (DrumsTest, OnADiskTooSmallAKitSaveKeepsTheOldFileAndNamesTheCause)
{
    const juce::String old = "the old kit, which must survive";
    // The first callback puts the old kit in place and the second attempts the save on each small
    // disk.
    velmora::test::onSmallDisks (
        scratch(), 512, [&] (const juce::File& folder) { ASSERT_TRUE (folder.getChildFile ("kit.vdkit").replaceWithText (old)); },
        [&] (const velmora::test::SmallDisk& disk)
        {
            const auto target = disk.folder.getChildFile ("kit.vdkit");
            juce::String error;
            EXPECT_FALSE (writeKitFile (target, DrumPatch {}, error)) << disk.name;
            EXPECT_EQ (error, "Could not write \"" + target.getFullPathName() + "\": " + disk.reason + ".") << disk.name;
            EXPECT_EQ (target.loadFileAsString(), old) << disk.name;
            // With kit.vdkit as the only name left, the failed save has also removed any temporary
            // it made.
            EXPECT_EQ (velmora::test::namesIn (disk.folder), juce::StringArray ("kit.vdkit")) << disk.name;
        });
}

TEST_F (DrumsTest, AKitSaveSweepsTheTemporariesKilledSavesLeftInItsFolder)
{
    const auto longAgo = juce::RelativeTime::minutes (30);
    // One leftover belongs to the kit about to be saved and one to another kit, since the sweep
    // covers the folder and not just the target's own temporaries.
    const juce::File stale[] = {
        velmora::test::plantFile (velmora::test::temporaryOf (scratch().getChildFile ("Other.vdkit")), longAgo),
        velmora::test::plantFile (velmora::test::temporaryOf (scratch().getChildFile ("Kit.vdkit")), longAgo),
    };
    // Each of these misses one condition for removal: the first is only 5 seconds old and may
    // belong to a save still running, the next two have names that must not count as temporaries,
    // and the last belongs to a .json file.
    const juce::File kept[] = {
        velmora::test::plantFile (velmora::test::temporaryOf (scratch().getChildFile ("Other.vdkit"), "0000002b"),
                                  juce::RelativeTime::seconds (5)),
        velmora::test::plantFile (scratch().getChildFile ("Kit_tempfade.vdkit"), longAgo),
        velmora::test::plantFile (scratch().getChildFile ("Kit_temp20240101.vdkit"), longAgo), // a user's, named by date
        velmora::test::plantFile (velmora::test::temporaryOf (scratch().getChildFile ("Other.json")), longAgo),
    };
    juce::String error;
    ASSERT_TRUE (writeKitFile (scratch().getChildFile ("Kit.vdkit"), DrumPatch {}, error)) << error;
    for (const auto& file : stale)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.exists()) << file.getFileName();
}
