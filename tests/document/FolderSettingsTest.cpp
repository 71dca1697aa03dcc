/*
 * Checks where the user's folders are looked up and how chosen ones are stored, reported to
 * listeners and replaced when they cannot be used. The settings live in a JSON file under the
 * temporary home, which a settings object reads when it is constructed or told to load. The tests
 * therefore write that file by hand, or let one object save it, and see what another makes of it.
 * Two questions are kept apart throughout: which folder is stored, and which folder is to be used
 * now, since asking for the latter may create it. The last test covers the text replacement for
 * files on its own.
 */
#include "document/FolderSettings.h"
#include "document/JsonText.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

using namespace velmora;
using Kind = FolderSettings::Kind;

namespace
{
struct RecordingListener : FolderSettings::Listener
{
    // Keeps the kinds in the order of the calls, so both the number and the sequence can be
    // compared.
    void foldersChanged (Kind kind) override { calls.push_back (kind); }
    std::vector<Kind> calls;
};

class FolderSettingsTest : public test::TempHomeTest
{
protected:
    juce::File settingsFile() const { return getSettingsFolder().getChildFile ("folders.json"); }

    juce::var storedJson() const
    {
        juce::var parsed;
        juce::String error;
        EXPECT_TRUE (json::parse (settingsFile().loadFileAsString(), parsed, error)) << error;
        return parsed;
    }

    juce::File makeFolder (const juce::String& name) const
    {
        auto folder = scratch().getChildFile (name);
        folder.createDirectory();
        return folder;
    }
};
} // namespace

TEST_F (FolderSettingsTest, DefaultsLiveUnderTheUsersFolders)
{
    const auto home = tempHome.home();
    const auto appData = home.getChildFile (".config/Velmora");
    EXPECT_EQ (getSettingsFolder(), appData);
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::projects), home.getChildFile ("Documents"));
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::patternExchange), home.getChildFile ("Documents"));
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::patternLibrary), appData.getChildFile ("PatternLibrary"));
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::projectSamples), appData.getChildFile ("ProjectSamples"));
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::presets), appData.getChildFile ("Presets"));
    // A kind outside the table gives an empty file, and in the same way an empty label below,
    // instead of reading past the ends.
    EXPECT_EQ (FolderSettings::getDefaultFolder ((Kind) 9), juce::File());

    // The imports default is the music folder only while it exists.
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::imports), home);
    home.getChildFile ("Music").createDirectory();
    EXPECT_EQ (FolderSettings::getDefaultFolder (FolderSettings::imports), home.getChildFile ("Music"));

    FolderSettings settings (settingsFile());
    // Asking for a folder creates it when it is missing, but must not write the settings file.
    EXPECT_TRUE (settings.getFolder (FolderSettings::presets).isDirectory());
    EXPECT_FALSE (settingsFile().exists()) << "asking for a folder must not write settings";

    EXPECT_STREQ (FolderSettings::getKindInfo (FolderSettings::projectSamples).label, "Unsaved Project Samples");
    EXPECT_STREQ (FolderSettings::getKindInfo (FolderSettings::imports).fileKey, "imports");
    EXPECT_STREQ (FolderSettings::getKindInfo ((Kind) -1).label, "");
}

TEST_F (FolderSettingsTest, CustomFolderIsSavedAsCrlfJsonAndReloaded)
{
    const auto library = makeFolder ("library");
    // This folder is just named, not made, so that setFolder has to create it.
    const auto presets = scratch().getChildFile ("new/presets");
    {
        FolderSettings settings (settingsFile());
        juce::String error;
        // Presets are set before the pattern library, the reverse of the order in which the kinds
        // are written, so the check on member order below means something.
        ASSERT_TRUE (settings.setFolder (FolderSettings::presets, presets, &error)) << error;
        ASSERT_TRUE (settings.setFolder (FolderSettings::patternLibrary, library, &error)) << error;
        EXPECT_TRUE (presets.isDirectory()) << "a missing chosen folder is created";
    }

    const auto text = settingsFile().loadFileAsString();
    juce::String reason;
    EXPECT_TRUE (test::isStrictJson (text, &reason)) << reason;
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CRLF pair taken out, a line feed that is left must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CRLF";
    EXPECT_NE ((juce::uint8) text[0], 0xef) << "no byte-order mark";

    // Members follow kind order whatever order they were set in.
    const auto stored = storedJson();
    ASSERT_NE (stored.getDynamicObject(), nullptr);
    const auto& props = stored.getDynamicObject()->getProperties();
    // Kinds that were never set are left out of the file, so two choices give two members.
    ASSERT_EQ (props.size(), 2);
    EXPECT_EQ (props.getName (0).toString(), "patternLibrary");
    EXPECT_EQ (props.getName (1).toString(), "presets");
    EXPECT_EQ (props.getValueAt (1).toString(), presets.getFullPathName());

    // A new object has nothing but the file to go by, so this shows that the choices were really
    // saved. A kind without a stored choice answers with an empty file.
    FolderSettings reloaded (settingsFile());
    EXPECT_EQ (reloaded.getStoredFolder (FolderSettings::patternLibrary), library);
    EXPECT_EQ (reloaded.getFolder (FolderSettings::presets), presets);
    EXPECT_EQ (reloaded.getStoredFolder (FolderSettings::projects), juce::File());
}

TEST_F (FolderSettingsTest, ListenersHearOnlyRealChanges)
{
    FolderSettings settings (settingsFile());
    RecordingListener listener;
    settings.addListener (&listener);
    // Added a second time on purpose: the count at the end is 2 and not 4, so a listener is called
    // once for each change however often it was added.
    settings.addListener (&listener);

    const auto custom = makeFolder ("projects");
    ASSERT_TRUE (settings.setFolder (FolderSettings::projects, custom, nullptr));
    const auto firstSave = settingsFile().getLastModificationTime();
    // The time is moved back an hour because a second save right after the first might get the
    // same time and go unnoticed.
    settingsFile().setLastModificationTime (firstSave - juce::RelativeTime::hours (1));
    ASSERT_TRUE (settings.setFolder (FolderSettings::projects, custom, nullptr));
    EXPECT_EQ (settingsFile().getLastModificationTime(), firstSave - juce::RelativeTime::hours (1))
        << "choosing the same folder again must not save";

    // Choosing the default stores nothing, and it is a change after a custom folder.
    ASSERT_TRUE (settings.setFolder (FolderSettings::projects, FolderSettings::getDefaultFolder (FolderSettings::projects), nullptr));
    EXPECT_EQ (settings.getStoredFolder (FolderSettings::projects), juce::File());
    EXPECT_FALSE (storedJson().hasProperty ("projects"));
    // An empty file also means the default. Since the default is already in force, this changes
    // nothing and calls nobody.
    ASSERT_TRUE (settings.setFolder (FolderSettings::projects, {}, nullptr));

    // Four choices were made, but only the first, from default to custom, and the third, from
    // custom back to default, are changes.
    EXPECT_THAT (listener.calls, ::testing::ElementsAre (FolderSettings::projects, FolderSettings::projects));
    // The listener is declared after the settings and so is destroyed first; it has to be taken
    // off before that.
    settings.removeListener (&listener);
}

TEST_F (FolderSettingsTest, ListenerMayRemoveItselfWhileCalled)
{
    FolderSettings settings (settingsFile());
    struct SelfRemoving : FolderSettings::Listener
    {
        FolderSettings* owner = nullptr;
        int calls = 0;
        void foldersChanged (Kind) override
        {
            ++calls;
            // Changes the list of listeners while the settings are still going through it.
            owner->removeListener (this);
        }
    } first;
    first.owner = &settings;
    RecordingListener second;
    // Added ahead of the second listener, so its removal happens while the other is still waiting.
    // Skipping that one would leave it with one call instead of two.
    settings.addListener (&first);
    settings.addListener (&second);

    ASSERT_TRUE (settings.setFolder (FolderSettings::imports, makeFolder ("a"), nullptr));
    ASSERT_TRUE (settings.setFolder (FolderSettings::imports, makeFolder ("b"), nullptr));
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls.size(), 2u);
    settings.removeListener (&second);
}

TEST_F (FolderSettingsTest, RefusedFoldersChangeNothing)
{
    FolderSettings settings (settingsFile());
    const auto good = makeFolder ("good");
    ASSERT_TRUE (settings.setFolder (FolderSettings::presets, good, nullptr));
    const auto savedText = settingsFile().loadFileAsString();

    const auto plainFile = scratch().getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    // A path below a plain file can never become a folder, whatever rights the test runs with.
    const auto uncreatable = plainFile.getChildFile ("sub");

    // /proc refuses new files even for root, so it stands for a read-only folder.
    const juce::File readOnly ("/proc");
    struct Case
    {
        juce::File folder;
        juce::String expectedError;
    } cases[] = {
        { uncreatable, "The folder could not be created:\n" + uncreatable.getFullPathName() },
        { readOnly, "Velmora cannot write to this folder:\n/proc" },
    };

    // A refusal must leave both the stored choice and the text of the settings file as they were,
    // so a restart finds the good folder too.
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (settings.setFolder (FolderSettings::presets, c.folder, &error));
        EXPECT_EQ (error, c.expectedError);
        EXPECT_EQ (settings.getStoredFolder (FolderSettings::presets), good);
        EXPECT_EQ (settingsFile().loadFileAsString(), savedText);
    }

    EXPECT_EQ (good.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "the write test leaves nothing behind";
}

TEST_F (FolderSettingsTest, UnavailableCustomFolderFallsBackButStaysStored)
{
    auto custom = makeFolder ("samples");
    FolderSettings settings (settingsFile());
    ASSERT_TRUE (settings.setFolder (FolderSettings::projectSamples, custom, nullptr));

    ASSERT_TRUE (custom.deleteRecursively());
    // Asked before getFolder, which would create the folder again and make the answer false. This
    // question itself creates nothing.
    EXPECT_TRUE (settings.isStoredFolderMissing (FolderSettings::projectSamples));
    EXPECT_EQ (settings.getFolder (FolderSettings::projectSamples), custom);
    EXPECT_TRUE (custom.isDirectory()) << "a deleted custom folder is created again";
    EXPECT_FALSE (settings.isStoredFolderMissing (FolderSettings::projectSamples));

    // A folder that cannot come back (its parent is a file, like a drive that
    // is gone) gives the created default while the setting stays.
    const auto blocker = scratch().getChildFile ("gone");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto lost = blocker.getChildFile ("drive");
    // Written by hand because setFolder would refuse a folder that cannot be created; load() then
    // reads the file into the existing object.
    ASSERT_TRUE (settingsFile().replaceWithText ("{\"projectSamples\": \"" + lost.getFullPathName() + "\"}"));
    settings.load();

    const auto fallback = FolderSettings::getDefaultFolder (FolderSettings::projectSamples);
    EXPECT_EQ (settings.getFolder (FolderSettings::projectSamples), fallback);
    EXPECT_TRUE (fallback.isDirectory());
    // The fallback is not stored, so the user's choice is still there if the drive comes back.
    EXPECT_EQ (settings.getStoredFolder (FolderSettings::projectSamples), lost);
    EXPECT_TRUE (settings.isStoredFolderMissing (FolderSettings::projectSamples));
}

TEST_F (FolderSettingsTest, UnusableSettingsFilesGiveDefaults)
{
    const auto absolute = makeFolder ("lib").getFullPathName();
    // Each text is unusable in its own way. Several contain a valid absolute path, so what must be
    // refused is its place: inside an array, under a key that is not known, or in a text that
    // breaks off. The 200 brackets test the depth of nesting.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "relative path", "{\"presets\": \"my/presets\"}" },
        { "empty path", "{\"presets\": \"\"}" },
        { "number", "{\"presets\": 12}" },
        { "not an object", "[\"" + absolute + "\"]" },
        { "broken JSON", "{\"presets\": \"" + absolute },
        { "too deep", juce::String::repeatedString ("[", 200) },
        { "unknown key", "{\"samples\": \"" + absolute + "\"}" },
    };

    ASSERT_TRUE (getSettingsFolder().createDirectory());
    for (const auto& c : cases)
    {
        ASSERT_TRUE (settingsFile().replaceWithText (c.text));
        // Constructed anew for each case, since reading the file is part of construction. None of
        // these texts may make it fail.
        FolderSettings settings (settingsFile());
        // Goes through all kinds, not just presets, so that a bad entry cannot end up under
        // another one.
        for (int k = 0; k < FolderSettings::kNumKinds; ++k)
            EXPECT_EQ (settings.getStoredFolder ((Kind) k), juce::File()) << c.what;
        EXPECT_EQ (settings.getFolder (FolderSettings::presets), FolderSettings::getDefaultFolder (FolderSettings::presets)) << c.what;
    }
}

TEST_F (FolderSettingsTest, FailedReplaceKeepsTheOldTargetAndNoTemporaryFile)
{
    // A non-empty folder cannot be renamed over, so the write must fail.
    const auto target = makeFolder ("target");
    ASSERT_TRUE (target.getChildFile ("keep.txt").replaceWithText ("old"));
    EXPECT_FALSE (replaceFileWithText (target, "new"));
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "old");
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted again with hidden entries, because a temporary whose name starts with a dot would
    // escape the count above.
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    const auto file = scratch().getChildFile ("plain.json");
    ASSERT_TRUE (replaceFileWithText (file, "one"));
    ASSERT_TRUE (replaceFileWithText (file, "two"));
    EXPECT_EQ (file.loadFileAsString(), "two");
    // The target folder and plain.json make 2; a temporary left by either write would make it
    // more.
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
