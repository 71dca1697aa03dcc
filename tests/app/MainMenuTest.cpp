/*
 * Builds the main menu from plain state values, without a window or an engine, and checks the
 * flattened list of items. Each test fills in a state, passes it through the builder and the
 * flattener, and looks items up by their numeric command id. The ids are written out as numbers,
 * so a changed command value shows up here as a failure. The wildcards that go with the import
 * commands are checked as well.
 */
#include "app/MainMenu.h"

#include <gtest/gtest.h>

using namespace velmora::ui;

namespace
{
// Null means the menu does not offer that id. The result points into the given list, so the list
// must outlive it.
const FlatMenuItem* find (const std::vector<FlatMenuItem>& items, int id)
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}
} // namespace

TEST (MainMenu, CommandsSitInTheirSubmenusInDisplayOrder)
{
    MainMenuState state;
    state.skinNames = { "One", "Two", "Three" };
    // Both choices count from zero: skin 1 is the second one, with id 400 + 1 = 401, and layout
    // preset 2 is the third, with id 303.
    state.currentSkin = 1;
    state.currentLayoutPreset = 2;
    const auto items = flattenMenu (buildMainMenu (state));

    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back (item.id);
    // This is the order on screen, not numeric order: 157 comes before 156, and 905 before 903.
    // The ids 701 and 702 are absent because this state does not make tempo sync available.
    EXPECT_EQ (ids, (std::vector<int> { 101, 102, 103, 104, 150, 151, 152, 153, 154, 155, 157, 156, 201, 202, 301, 302,
                                        303, 304, 310, 311, 400, 401, 402, 499, 703, 704, 801, 802, 905, 903, 901 }));

    EXPECT_EQ (find (items, 104)->path, "Project");
    EXPECT_EQ (find (items, 157)->path, "Import");
    // An empty path marks an item at the top level, outside any submenu.
    EXPECT_EQ (find (items, 201)->path, "");
    EXPECT_EQ (find (items, 310)->path, "Layout");
    EXPECT_EQ (find (items, 311)->path, "Layout");
    EXPECT_EQ (find (items, 311)->text, "EQ & Track Inspector");
    EXPECT_EQ (find (items, 401)->path, "Skin");
    EXPECT_EQ (find (items, 401)->text, "Two");
    EXPECT_EQ (find (items, 703)->path, "OSC");
    EXPECT_EQ (find (items, 802)->path, "MCP Server");

    for (const auto& item : items)
    {
        const bool tickedHere = item.id == 303 || item.id == 401;
        EXPECT_EQ (item.ticked, tickedHere) << item.id;
        EXPECT_EQ (item.enabled, item.id != 802) << item.id << ": only the copy command waits for the server";
    }
}

TEST (MainMenu, TogglesFollowTheirStateAndTempoSyncShowsOnlyWhenAvailable)
{
    MainMenuState state;
    state.mcpRunning = true;
    state.oscRunning = true;
    state.linkAvailable = true;
    state.linkEnabled = true;
    const auto menu = buildMainMenu (state);
    const auto items = flattenMenu (menu);
    EXPECT_TRUE (find (items, 801)->ticked);
    EXPECT_TRUE (find (items, 802)->enabled);
    EXPECT_TRUE (find (items, 703)->ticked);
    ASSERT_NE (find (items, 701), nullptr);
    EXPECT_EQ (find (items, 701)->text, "Enable tempo sync");
    EXPECT_EQ (find (items, 701)->path, "Sync (tempo sync / OSC)");
    EXPECT_TRUE (find (items, 702)->ticked);

    // Ids beyond the 99 the skin range holds are not offered.
    state.skinNames.clear();
    // Of these 120 skins the first 99 get the ids 400 to 498. The next id, 499, belongs to the
    // command that loads a custom skin, so a hundredth skin would collide with it.
    for (int i = 0; i < 120; ++i)
        state.skinNames.add ("Skin " + juce::String (i));
    const auto many = flattenMenu (buildMainMenu (state));
    EXPECT_NE (find (many, 498), nullptr);
    EXPECT_EQ (find (many, 499)->text, "Load Custom JSON Skin...");
    int skins = 0;
    // The load command sits in the same submenu, so it is left out of the count by its id.
    for (const auto& item : many)
        skins += item.path == "Skin" && item.id != 499 ? 1 : 0;
    EXPECT_EQ (skins, 99);
}

TEST (MainMenu, ImportItemsNameFormatsAndTheirWildcards)
{
    const auto items = flattenMenu (buildMainMenu ({}));
    EXPECT_EQ (find (items, 151)->text, "MOD modules (.mod)...");
    EXPECT_EQ (importWildcard (153), "*.med;*.mmd0;*.mmd1;*.mmd2;*.mmd3");
    EXPECT_EQ (importWildcard (156), "*.mid;*.midi");
    EXPECT_TRUE (importWildcard (150).endsWith (";*.zip;*.mid;*.midi"));
    // An id that is no import command gives an empty wildcard.
    EXPECT_EQ (importWildcard (158), "");

    MainMenuState withSync;
    // Sync is switched on so that its items are searched for the names too.
    withSync.linkAvailable = true;
    withSync.skinNames = { "Retro Cyber" };
    const juce::StringArray otherNames { "Tracker II", "ProTracker", "FastTracker", "OctaMED", "Scream", "Impulse",
                                         "OpenMPT",    "Ableton",    "Claude",      "Amiga" };
    for (const auto& item : flattenMenu (buildMainMenu (withSync)))
        for (const auto& name : otherNames)
            EXPECT_FALSE (item.text.containsIgnoreCase (name)) << item.text;
}
