/*
 * Follows a skin from text to a remembered choice: colour strings, skin JSON with its fallbacks,
 * the built-in list, then the manager that selects, loads and saves. A program start is played by
 * constructing another SkinManager on the same preferences file, so whatever survives has gone
 * through the disk. The built-in order matters throughout, because tests select by index and
 * expect a known id. Failing input is expected to leave a usable skin or an unchanged manager.
 */
#include "ui/SkinManager.h"

#include "support/TestSupport.h"

using namespace velmora;

namespace
{
// Counts the calls and copies the id, so both can be checked after the notification has returned.
// In the tests the listener is declared after the manager and dies first, which is why they remove
// it before they end.
struct CountingListener : SkinManager::Listener
{
    void skinChanged (const Skin& newSkin) override
    {
        ++calls;
        lastId = newSkin.id;
    }

    int calls = 0;
    juce::String lastId;
};

class SkinManagerTest : public test::TempHomeTest
{
protected:
    // Lies in the test's temporary home. Tests delete it to prove that a later call writes it
    // again, or overwrite it to stage what the next start finds.
    juce::File prefs() const { return tempHome.home().getChildFile ("settings/skin_prefs.json"); }

    // Creates the folder before the text, and returns the file so that a test can load, rewrite or
    // delete it.
    juce::File writeSkin (const juce::String& fileName, const juce::String& text) const
    {
        auto file = scratch().getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    static int indexOf (const SkinManager& manager, const juce::String& id)
    {
        const auto& skins = manager.getSkins();
        for (size_t i = 0; i < skins.size(); ++i)
            if (skins[i].id == id)
                return (int) i;
        return -1;
    }
};
} // namespace

TEST (SkinColour, ReadsSkinFileTextWithAlphaLast)
{
    // Differs from every readable row, so a refused text is recognised by this value coming back.
    const juce::Colour fallback (0xff010203);
    // Eight digits carry alpha last in text and first in the number: #38BDF880 becomes 0x8038bdf8.
    // Six digits mean opaque. The hash is optional, case and surrounding blanks do not matter, and
    // three or seven digits, a non-hex letter or a second hash are refused.
    const struct
    {
        const char* text;
        juce::uint32 argb;
    } cases[] = {
        { "#38BDF8", 0xff38bdf8 },   { "38bdf8", 0xff38bdf8 },   { "  #AbCdEf \t", 0xffabcdef },
        { "#38BDF880", 0x8038bdf8 }, { "11223300", 0x00112233 }, { "#abc", 0xff010203 },
        { "", 0xff010203 },          { "#GG0000", 0xff010203 },  { "##112233", 0xff010203 },
        { "#1122334", 0xff010203 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseSkinColour (c.text, fallback).getARGB(), c.argb) << c.text;
}

TEST (SkinColour, FormatReadsBackEqual)
{
    for (auto argb : { 0xff38bdf8u, 0x2e64829eu, 0x00000000u, 0x80ffffffu })
    {
        const juce::Colour colour (argb);
        EXPECT_EQ (parseSkinColour (formatSkinColour (colour), {}), colour) << formatSkinColour (colour);
    }
    // Equality after a round trip would also hold if both directions swapped bytes alike, so the
    // text is pinned too: alpha 2e moves from the front to the end.
    EXPECT_EQ (formatSkinColour (juce::Colour (0x2e64829eu)), "#64829E2E");
}

// The built-in "Obsidian Studio" is written in skin-file form (alpha last)
// and the fallback in code (alpha first); both hold the same colours, so
// either byte order going wrong shows here.
TEST (SkinDefaults, BuiltInObsidianMatchesTheFallbackInCode)
{
    SkinManager manager ({});
    const auto& skins = manager.getSkins();
    const auto found = std::find_if (skins.begin(), skins.end(), [] (const Skin& s) { return s.id == "obsidian_studio"; });
    // Stops here if the id is missing, because the iterator is dereferenced below.
    ASSERT_NE (found, skins.end());

    const auto fallback = makeFallbackSkin();
    // Every entry pairs a key with a pointer to a Skin member, so one loop reads the same colour
    // from both skins, and a key added to the table is compared without touching this test.
    for (const auto& key : kSkinColourKeys)
        EXPECT_EQ ((*found).*key.member, fallback.*key.member) << key.key;
    EXPECT_EQ (found->name, fallback.name);
    EXPECT_EQ (fallback.trackPalette.size(), 32u);
    EXPECT_EQ (found->trackPalette.size(), 8u);
    // The built-in palette is the fallback's first eight colours.
    EXPECT_TRUE (std::equal (found->trackPalette.begin(), found->trackPalette.end(), fallback.trackPalette.begin()));
    // A translucent key keeps its alpha apart from its colour.
    EXPECT_EQ (fallback.loopRegion.getAlpha(), 0x30);
    // The cast selects the overload that takes alpha as 0 to 255; a float argument is read as 0 to
    // 1.
    EXPECT_EQ (fallback.loopRegion.withAlpha ((juce::uint8) 0xff), fallback.accentPrimary);
}

TEST (SkinDefaults, BuiltInListInOrder)
{
    SkinManager manager ({});
    // Position counts as much as content: other tests select 1 for "velmora" and 5 for
    // "tungsten_light", and a start without a usable choice falls on entry 0.
    const struct
    {
        const char* id;
        const char* name;
        bool dark;
        float corner;
        float header;
    } expected[] = {
        { "velmora_slate_blue", "Velmora (Slate Blue)", true, 6, 30 },
        { "velmora", "Velmora", true, 6, 30 },
        { "velmora_dull_red", "Velmora (Dull Red)", true, 6, 30 },
        { "obsidian_studio", "Obsidian Studio", true, 6, 30 },
        { "retro_cyber", "Retro Cyber", true, 3, 28 },
        { "tungsten_light", "Tungsten Light", false, 6, 30 },
    };
    // The loop indexes the manager's list by the expected count, so a different size has to end
    // the test first.
    ASSERT_EQ (manager.getSkins().size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& skin = manager.getSkins()[i];
        EXPECT_EQ (skin.id, expected[i].id);
        EXPECT_EQ (skin.name, expected[i].name);
        EXPECT_EQ (skin.dark, expected[i].dark);
        EXPECT_EQ (skin.metrics.cornerRadius, expected[i].corner) << skin.id;
        EXPECT_EQ (skin.metrics.headerHeight, expected[i].header) << skin.id;
        EXPECT_EQ (skin.trackPalette.size(), 8u) << skin.id;
        // The first three entries, all of the Velmora family, are the ones with the gradient.
        EXPECT_EQ (skin.usesGradientBackground(), i < 3) << skin.id;
    }
    EXPECT_EQ (manager.getCurrentIndex(), 0);
    // A built-in text that lost a colour would silently show the fallback's.
    EXPECT_NE (manager.getSkins()[1].accentPrimary, makeFallbackSkin().accentPrimary);
}

TEST (SkinJson, MissingAndUnreadableMembersKeepTheFallback)
{
    const auto fallback = makeFallbackSkin();

    // Text that does not parse and text whose top level is not an object both give the complete
    // fallback, 32 palette colours included.
    for (const char* notAnObject : { "", "[1, 2]", "\"skin\"", "{ broken" })
    {
        const auto skin = parseSkinJson (notAnObject);
        EXPECT_EQ (skin.id, fallback.id) << notAnObject;
        EXPECT_EQ (skin.trackPalette.size(), 32u) << notAnObject;
    }

    // Every member is judged alone. The word "tall" is no number, so headerHeight stays 30, while
    // panelGap beside it becomes 9. The three-digit colour is refused, #FF000080 reads as
    // half-transparent red, and an empty palette keeps the fallback's.
    const auto skin = parseSkinJson (R"({ "name": "Mine", "dark": false,
        "metrics": { "panelGap": 9, "headerHeight": "tall" },
        "colors": { "bgDeep": "#102030", "textMuted": "#123", "accentPrimary": "#FF000080" },
        "trackPalette": [] })");
    EXPECT_EQ (skin.name, "Mine");
    EXPECT_EQ (skin.id, fallback.id);
    EXPECT_FALSE (skin.dark);
    EXPECT_EQ (skin.metrics.panelGap, 9.0f);
    EXPECT_EQ (skin.metrics.headerHeight, 30.0f);
    EXPECT_EQ (skin.bgDeep, juce::Colour (0xff102030));
    EXPECT_EQ (skin.textMuted, fallback.textMuted);
    EXPECT_EQ (skin.accentPrimary, juce::Colour (0x80ff0000));
    EXPECT_EQ (skin.bgBase, fallback.bgBase);
    EXPECT_EQ (skin.trackPalette, fallback.trackPalette);
}

TEST (SkinJson, PaletteEntriesFallBackToTheFilesOwnAccent)
{
    // The accent comes after the palette in the text, yet unreadable entries still take it, so the
    // colours have to be read before the palette is filled. A bad entry keeps its slot, which
    // leaves the positions of the others unchanged.
    const auto skin = parseSkinJson (R"({ "trackPalette": [ "#010203", "nope", 7 ],
                                          "colors": { "accentPrimary": "#AA5500" } })");
    ASSERT_EQ (skin.trackPalette.size(), 3u);
    EXPECT_EQ (skin.trackPalette[0], juce::Colour (0xff010203));
    EXPECT_EQ (skin.trackPalette[1], juce::Colour (0xffaa5500));
    EXPECT_EQ (skin.trackPalette[2], juce::Colour (0xffaa5500));

    const auto single = parseSkinJson (R"({ "trackPalette": [ "x" ] })");
    ASSERT_EQ (single.trackPalette.size(), 1u);
    // With no accent in the file, the entry takes the one the skin got from the fallback.
    EXPECT_EQ (single.trackPalette[0], single.accentPrimary);
}

TEST (SkinJson, AbsurdMetricsStayWithinPixels)
{
    // 1e300 is far beyond the range of a float, so it must be limited before it is narrowed; the
    // ceiling is 512. The negative gap is raised to 0.
    const auto skin = parseSkinJson (R"({ "metrics": { "cornerRadius": 1e300, "panelGap": -5 } })");
    EXPECT_TRUE (std::isfinite (skin.metrics.cornerRadius));
    EXPECT_LE (skin.metrics.cornerRadius, 512.0f);
    EXPECT_EQ (skin.metrics.panelGap, 0.0f);
}

TEST (SkinTrackColour, WrapsEitherWayAndFallsBackToAccent)
{
    auto skin = makeFallbackSkin();
    // Three colours: index 4 wraps to 1, and -1 wraps to 2. A bare % would give -1 for the latter
    // in C++. An empty palette has nothing to wrap around, so the accent is returned.
    skin.trackPalette = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };
    EXPECT_EQ (skin.trackColour (0), juce::Colours::red);
    EXPECT_EQ (skin.trackColour (4), juce::Colours::green);
    EXPECT_EQ (skin.trackColour (-1), juce::Colours::blue);
    skin.trackPalette.clear();
    EXPECT_EQ (skin.trackColour (5), skin.accentPrimary);
}

TEST_F (SkinManagerTest, ChoosingASkinSavesOneLineAndNotifiesEveryTime)
{
    SkinManager manager (prefs());
    CountingListener listener;
    manager.addListener (&listener);

    manager.setCurrentSkin (1);
    const auto text = prefs().loadFileAsString();
    EXPECT_TRUE (test::isStrictJson (text));
    // No line break, not even at the end of the file.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ (juce::JSON::parse (text)["skinId"].toString(), "velmora");
    EXPECT_FALSE (juce::JSON::parse (text).hasProperty ("customSkinPath"));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastId, "velmora");

    // Choosing the current skin again still rewrites and repaints.
    prefs().deleteFile();
    // The file was deleted just before, so its presence afterwards proves a new write.
    manager.setCurrentSkin (1);
    EXPECT_TRUE (prefs().existsAsFile());
    EXPECT_EQ (listener.calls, 2);

    prefs().deleteFile();
    // The valid indices are 0 to 5, so 6 is the first past the end. Such calls neither write,
    // notify nor move the selection; the file was deleted first so that a write would show.
    for (int outside : { -1, 6, 100 })
        manager.setCurrentSkin (outside);
    EXPECT_EQ (listener.calls, 2);
    EXPECT_FALSE (prefs().existsAsFile());
    EXPECT_EQ (manager.getCurrentIndex(), 1);

    manager.removeListener (&listener);
}

TEST_F (SkinManagerTest, ChoiceComesBackAtTheNextStart)
{
    // The temporary manager is gone at the end of the statement, so the next one can know the
    // choice only from the file.
    SkinManager (prefs()).setCurrentSkin (5);
    EXPECT_EQ (SkinManager (prefs()).getCurrentSkin().id, "tungsten_light");

    // Whatever the file says that does not name a skin starts with the first.
    for (const char* text : { R"({"skinId": "gone"})", "[\"velmora\"]", "not json", R"({"skinId": " velmora "})" })
    {
        prefs().replaceWithText (text);
        SkinManager manager (prefs());
        // Blanks around a saved id are ignored, so " velmora " still finds entry 1; the other
        // texts lead to entry 0.
        EXPECT_EQ (manager.getCurrentIndex(), juce::String (text).contains (" velmora ") ? 1 : 0) << text;
    }
}

TEST_F (SkinManagerTest, LoadedFileWithoutIdIsNamedAfterItsFile)
{
    SkinManager manager (prefs());
    CountingListener listener;
    manager.addListener (&listener);

    const auto file = writeSkin ("My Night.json", R"({ "name": "Night Shift" })");
    ASSERT_TRUE (manager.loadSkinFile (file));
    const auto& skin = manager.getCurrentSkin();
    // The loaded skin is appended behind the six built-in ones and selected at once.
    EXPECT_EQ (manager.getCurrentIndex(), 6);
    // The id is the file name without its extension, in lower case. The display name comes from
    // the file, or from the file name with its case kept, as "Bare" shows further down.
    EXPECT_EQ (skin.id, "my night");
    EXPECT_EQ (skin.name, "Night Shift");
    EXPECT_EQ (skin.accentPrimary, makeFallbackSkin().accentPrimary);
    EXPECT_EQ (skin.metrics.trackerRowHeight, 22.0f);
    EXPECT_EQ (skin.trackPalette.size(), 32u);
    EXPECT_EQ (listener.calls, 1);

    const auto saved = juce::JSON::parse (prefs().loadFileAsString());
    EXPECT_EQ (saved["skinId"].toString(), "my night");
    // The path is stored beside the id, because an id from a loaded file cannot be found among the
    // built-in skins at the next start.
    EXPECT_EQ (saved["customSkinPath"].toString(), file.getFullPathName());

    const auto nameless = writeSkin ("Bare.json", "{}");
    ASSERT_TRUE (manager.loadSkinFile (nameless));
    EXPECT_EQ (manager.getCurrentSkin().name, "Bare");
    EXPECT_EQ (manager.getCurrentSkin().id, "bare");

    // Back on a built-in skin, no path is remembered.
    manager.setCurrentSkin (0);
    EXPECT_FALSE (juce::JSON::parse (prefs().loadFileAsString()).hasProperty ("customSkinPath"));
    manager.removeListener (&listener);
}

TEST_F (SkinManagerTest, FileTakingABuiltInIdReplacesItAcrossStarts)
{
    // Takes the id of built-in entry 1, so loading must replace that entry in place: the list
    // stays at six and the index stays 1.
    const auto file = writeSkin ("red.json", R"({ "id": "velmora", "name": "My Velmora",
                                                 "colors": { "accentPrimary": "#00FF00" } })");
    {
        SkinManager manager (prefs());
        ASSERT_TRUE (manager.loadSkinFile (file));
        EXPECT_EQ (manager.getSkins().size(), 6u);
        EXPECT_EQ (manager.getCurrentIndex(), 1);
        EXPECT_EQ (manager.getCurrentSkin().name, "My Velmora");
    }
    {
        // The first manager has left its scope. This one starts from the preferences and reads the
        // skin file again, which the green accent proves.
        SkinManager manager (prefs());
        EXPECT_EQ (manager.getSkins().size(), 6u);
        EXPECT_EQ (manager.getCurrentIndex(), 1);
        EXPECT_EQ (manager.getCurrentSkin().accentPrimary, juce::Colour (0xff00ff00));
    }

    // Once the file is gone, the remembered id finds the built-in again.
    file.deleteFile();
    SkinManager manager (prefs());
    EXPECT_EQ (manager.getCurrentIndex(), 1);
    EXPECT_EQ (manager.getCurrentSkin().name, "Velmora");
}

TEST_F (SkinManagerTest, RememberedFileIsUsedOnlyWhenItsIdStillMatches)
{
    const auto file = writeSkin ("deep.json", R"({ "id": "deep", "name": "Deep" })");
    SkinManager (prefs()).loadSkinFile (file);
    EXPECT_EQ (SkinManager (prefs()).getCurrentSkin().id, "deep");

    // The file now holds another skin than the one chosen: use the id alone.
    file.replaceWithText (R"({ "id": "other" })");
    // The saved id is still "deep", the file now says "other", and no built-in has either name, so
    // the start falls back to entry 0.
    EXPECT_EQ (SkinManager (prefs()).getCurrentIndex(), 0);

    // A remembered file that broke is treated as gone, not as the fallback.
    prefs().replaceWithText (juce::JSON::toString (juce::JSON::parse (
        R"({"skinId": "", "customSkinPath": ")" + file.getFullPathName() + "\"}")));
    file.replaceWithText ("{ broken");
    SkinManager manager (prefs());
    // parseSkinJson answers broken text with a complete fallback skin, so the manager has to tell
    // a broken file from a usable one itself.
    EXPECT_EQ (manager.getCurrentIndex(), 0);
    EXPECT_EQ (manager.getCustomSkinPath ("obsidian_studio"), "");
}

TEST_F (SkinManagerTest, RefusedFilesChangeNothing)
{
    SkinManager manager (prefs());
    // Selected before the listener is added, so the count below covers the refused loads alone.
    // Index 2 also differs from the default 0, so a reset would be noticed.
    manager.setCurrentSkin (2);
    CountingListener listener;
    manager.addListener (&listener);

    // Four ways to fail: no such file, valid JSON that is not an object, text that is not JSON,
    // and a directory.
    const juce::File files[] = {
        scratch().getChildFile ("missing.json"),
        writeSkin ("list.json", "[ { \"id\": \"x\" } ]"),
        writeSkin ("garbage.json", "colours: red"),
        scratch(),
    };
    for (const auto& file : files)
        EXPECT_FALSE (manager.loadSkinFile (file)) << file.getFileName();

    EXPECT_EQ (manager.getSkins().size(), 6u);
    EXPECT_EQ (manager.getCurrentIndex(), 2);
    EXPECT_EQ (listener.calls, 0);
    manager.removeListener (&listener);
}

TEST_F (SkinManagerTest, EmptyPrefsFileWritesNothing)
{
    SkinManager manager ({});
    manager.setCurrentSkin (3);
    EXPECT_EQ (manager.getCurrentIndex(), 3);
    // Searches the whole temporary home, so a file written to some default place would be found as
    // well. The choice itself still took effect in memory.
    EXPECT_TRUE (tempHome.home().findChildFiles (juce::File::findFiles, true, "skin_prefs.json").isEmpty());
}

TEST_F (SkinManagerTest, VtoolShowsTheChoiceAsAtAStart)
{
    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "skins", "--select", "retro_cyber" }, &out, &err), 0) << err;
    auto result = juce::JSON::parse (out);
    EXPECT_EQ (result["skins"].size(), 6);
    EXPECT_EQ (result["current"]["id"].toString(), "retro_cyber");
    // The tool prints colours in skin-file form, so the opaque accent ends in FF.
    EXPECT_EQ (result["current"]["accentPrimary"].toString(), "#00F5D4FF");
    EXPECT_EQ (result["prefs"]["skinId"].toString(), "retro_cyber");

    // Run without --select, this must report the skin that the run before it saved.
    ASSERT_EQ (test::runVtool ({ "skins" }, &out, &err), 0) << err;
    EXPECT_EQ (juce::JSON::parse (out)["current"]["id"].toString(), "retro_cyber");

    const auto bad = writeSkin ("bad.json", "[]");
    // A refused file and an unknown id both have to show in the exit code, so that scripts notice.
    EXPECT_NE (test::runVtool ({ "skins", "--load", bad.getFullPathName() }, &out, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_NE (test::runVtool ({ "skins", "--select", "nope" }, &out, &err), 0);
}
