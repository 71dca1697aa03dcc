/*
 * Checks how PluginPresetLibrary groups presets into named banks, using files laid out under a
 * temporary folder and a stub processor that supplies program names. The tests cover programs
 * reported by a plug-in, folders linked by the user, and VST3 and vendor folders found under given
 * roots. Bank order is part of what is checked, so most tests reduce a list to its bank names with
 * bankNames and then look at single entries by index.
 */
#include "support/StubProcessor.h"
#include "instruments/PluginPresetLibrary.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
// A processor that only reports program names.
class ProgramsOnly : public test::StubProcessor<>
{
public:
    // The names double as the program count, so the length of the array passed in decides what
    // getNumPrograms reports.
    explicit ProgramsOnly (juce::StringArray programNames) : names (std::move (programNames)) {}
    const juce::String getName() const override { return "Lib Synth"; }
    bool acceptsMidi() const override { return true; }
    int getNumPrograms() override { return names.size(); }
    const juce::String getProgramName (int i) override { return names[i]; }

    // Public so that a test can add a program after construction and list the same processor
    // again.
    juce::StringArray names;
};

std::vector<juce::String> bankNames (const PluginPresetList& list)
{
    std::vector<juce::String> names;
    for (const auto& b : list)
        names.push_back (b.name);
    return names;
}

class PresetLibraryTest : public test::TempHomeTest
{
protected:
    // Keeps both the links file and the host preset folder inside scratch. A test that needs VST3
    // or vendor roots adds them to the returned copy before building the library.
    PluginPresetLibrary::Locations locations() const
    {
        PluginPresetLibrary::Locations l;
        l.linksFile = scratch().getChildFile ("settings/preset_folders.json");
        l.hostPresetFolder = scratch().getChildFile ("Presets");
        return l;
    }

    // File::create also makes missing parent folders, so a nested path needs no setup. The files
    // stay empty, which is enough because the tests look at names, paths and order.
    static void touch (const juce::File& f) { f.create(); }
};
} // namespace

TEST_F (PresetLibraryTest, ProgramBanksFollowTagsCountsAndPlaceholders)
{
    juce::StringArray unnamed;
    for (int i = 0; i < 300; ++i)
        unnamed.add ("");
    ProgramsOnly many (unnamed);
    const auto banks = PluginPresetLibrary::listPluginPrograms (&many);
    // Banks hold 128 programs: 300 split into 128, 128 and 44. Unnamed programs are numbered from
    // 1 with three digits, while programIndex counts from 0 across all banks, so "Program 300" has
    // index 299.
    ASSERT_EQ (bankNames (banks), (std::vector<juce::String> { "VST Bank 1", "VST Bank 2", "VST Bank 3" }));
    EXPECT_EQ (banks[2].presets.size(), 44u);
    EXPECT_EQ (banks[0].presets[0].name, "Program 001");
    EXPECT_EQ (banks[2].presets.back().name, "Program 300");
    EXPECT_EQ (banks[2].presets.back().programIndex, 299);

    ProgramsOnly tagged ({ "Bass 1 [Factory]", "Lead [User]", "Pad [Factory]" });
    auto t = PluginPresetLibrary::listPluginPrograms (&tagged);
    // When every program ends in a bracketed tag, the tags become banks in order of first
    // appearance and are cut from the names. "Pad" is second in its bank but keeps its processor
    // index, 2.
    ASSERT_EQ (bankNames (t), (std::vector<juce::String> { "Factory", "User" }));
    EXPECT_EQ (t[0].presets[1].name, "Pad");
    EXPECT_EQ (t[0].presets[1].programIndex, 2);

    // One untagged name switches tag grouping off for the whole list, and the names then keep
    // their brackets.
    tagged.names.add ("Piano");
    t = PluginPresetLibrary::listPluginPrograms (&tagged);
    ASSERT_EQ (bankNames (t), std::vector<juce::String> { "VST Factory" });
    EXPECT_EQ (t[0].presets[0].name, "Bass 1 [Factory]");

    // A single program with a blank name yields no bank at all, unlike the 300 unnamed ones above.
    ProgramsOnly blank ({ "  " });
    EXPECT_TRUE (PluginPresetLibrary::listPluginPrograms (&blank).empty());

    // A placeholder program list comes after the preset files.
    PluginPresetLibrary library (locations());
    ProgramsOnly init ({ "Init" });
    touch (library.userPresetFolder ("Lib Synth").getChildFile ("My Bank/Lead.velmorapreset"));
    const auto list = library.buildPresetList (&init, {}, false);
    EXPECT_EQ (bankNames (list), (std::vector<juce::String> { "User: My Bank", "VST Program List" }));
    EXPECT_EQ (list[0].presets[0].name, "Lead");
    EXPECT_EQ (list[0].source, PluginPresetBank::velmoraPresetFiles);
    // The list was stored under the processor's own name, as the name argument was empty. Lookup
    // ignores case and surrounding spaces.
    EXPECT_EQ (library.cachedPresetList ("  LIB synth "), list);
}

TEST_F (PresetLibraryTest, LinkedFoldersScanInOrderAndPersist)
{
    const auto linked = scratch().getChildFile ("Sounds");
    for (const auto* path : { "a.fxp", "b.vstpreset", "Alpha/x.fxp", "Factory Sounds/y.fxp", ".hidden/z.fxp",
                              "Alpha/Deep/w.velmorapreset", "Alpha/Deep/Deeper/v.fxp" })
        touch (linked.getChildFile (path));

    {
        PluginPresetLibrary library (locations());
        EXPECT_TRUE (library.linkFolder ("Lib Synth", linked));
        // Linking the same folder again under another casing succeeds but adds nothing: the banks
        // and the saved file below show it once.
        EXPECT_TRUE (library.linkFolder ("LIB SYNTH", linked));
        EXPECT_FALSE (library.linkFolder ("Lib Synth", linked.getChildFile ("a.fxp")));
        EXPECT_FALSE (library.linkFolder ("  ", linked));

        const auto list = library.buildPresetList (nullptr, "Lib Synth", false);
        // Within one folder, .vstpreset files form a bank ahead of .fxp files. "Factory Sounds"
        // comes before "Alpha" despite the alphabet, the hidden folder is skipped, and the scan
        // stops two levels down, so Deeper/v.fxp is absent.
        EXPECT_EQ (bankNames (list), (std::vector<juce::String> { "Sounds", "Sounds", "Factory Sounds", "Alpha", "Alpha / Deep" }));
        EXPECT_EQ (list[0].source, PluginPresetBank::vstPresetFiles);
        EXPECT_EQ (list[1].source, PluginPresetBank::fxpFiles);
    }

    const auto file = locations().linksFile;
    // JSON::toString quotes and escapes the path, so the expected text also holds for paths with
    // special characters.
    EXPECT_EQ (file.loadFileAsString(), "{\"lib synth\": [" + juce::JSON::toString (linked.getFullPathName()) + "]}");

    // Member names are read in lower case.
    file.replaceWithText ("{\"Other SYNTH\": [\" " + linked.getFullPathName() + " \", \"\"], \"bad\": 3}");
    // Built after the file is rewritten, so it reads the edited text: paths are trimmed, empty
    // entries dropped, and a value that is not an array gives no folders.
    PluginPresetLibrary reread (locations());
    EXPECT_EQ (reread.linkedFolders ("other synth"), std::vector<juce::String> { linked.getFullPathName() });
    EXPECT_TRUE (reread.linkedFolders ("bad").empty());
}

TEST_F (PresetLibraryTest, Vst3AndVendorPresetFoldersAreFound)
{
    auto l = locations();
    const auto docs = scratch().getChildFile ("Docs");
    const auto common = scratch().getChildFile ("Common");
    l.vst3Roots = { docs.getChildFile ("VST3 Presets"), common.getChildFile ("VST3 Presets") };
    l.vendorRoots = { scratch().getChildFile ("Public/reFX"), docs.getChildFile ("reFX") };

    for (const auto* path : { "Docs/VST3 Presets/Lib Synth/a.vstpreset", "Docs/VST3 Presets/Acme/lib synth/Leads/b.vstpreset",
                              "Docs/VST3 Presets/Acme/Other/x.vstpreset", "Common/VST3 Presets/Acme/LIB SYNTH/c.vstpreset",
                              "Vendor/Lib/Presets/d.fxp", "Vendor/User/User presets/e.fxp", "Late/Presets/f.fxp" })
        touch (scratch().getChildFile (path));

    // The first root with a settings file for the plug-in is the only one read;
    // a folder whose name is part of the plug-in's name counts.
    const auto settings = [] (const juce::File& library, const juce::File& user) {
        // The juce::var made from this pointer holds a reference count and frees the object.
        auto* object = new juce::DynamicObject();
        object->setProperty ("library_folder", library.getFullPathName());
        object->setProperty ("user_folder", user.getFullPathName());
        return juce::JSON::toString (juce::var (object));
    };
    // replaceWithText does not create parent folders, so these must exist before the settings
    // files are written.
    ASSERT_TRUE (scratch().getChildFile ("Public/reFX/Synth").createDirectory());
    ASSERT_TRUE (docs.getChildFile ("reFX/lib synth").createDirectory());
    ASSERT_TRUE (scratch().getChildFile ("Public/reFX/Synth/settings.json")
                     .replaceWithText (settings (scratch().getChildFile ("Vendor/Lib"), scratch().getChildFile ("Vendor/User"))));
    ASSERT_TRUE (docs.getChildFile ("reFX/lib synth/settings.json").replaceWithText (settings (scratch().getChildFile ("Late"), {})));

    PluginPresetLibrary library (l);
    const auto list = library.buildPresetList (nullptr, "Lib Synth", false);
    // The order is the first VST3 root, the second, then the vendor's library and user folders.
    // "Acme/Other" names another plug-in and is left out, and "Late" belongs to the second vendor
    // root, which is not reached.
    EXPECT_EQ (bankNames (list), (std::vector<juce::String> { "VST3 Presets", "Leads", "VST3 Presets", "Factory Presets",
                                                               "User: User Presets" }));
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[2].presets[0].name, "c");
    EXPECT_EQ (list[4].presets[0].filePath, scratch().getChildFile ("Vendor/User/User presets/e.fxp").getFullPathName());
}
