#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora::ui
{
// Command numbers of the main menu.
namespace MenuCommand
{
    enum : int
    {
        newProject = 101,
        openProject = 102,
        saveProject = 103,
        exportMixdown = 104,
        importAnyModule = 150,
        importMod = 151,
        importXm = 152,
        importMed = 153,
        importS3m = 154,
        importIt = 155,
        importMidi = 156,
        importClassic = 157,
        audioSettings = 201,
        folderSettings = 202,
        layoutPresetFirst = 301, // 301 to 304
        dockAllPanels = 310,
        toggleInspector = 311,
        skinFirst = 400, // 400 to 498
        skinLast = 498,
        loadCustomSkin = 499,
        enableLink = 701,
        linkStartStopSync = 702,
        enableOsc = 703,
        oscSettings = 704,
        enableMcp = 801,
        copyMcpCommand = 802,
        about = 901,
        updates = 903,
        midiControllers = 905
    };
}

// What the menu shows ticks and greyed items from.
struct MainMenuState
{
    juce::StringArray skinNames;
    int currentSkin = 0;
    int currentLayoutPreset = 0;
    bool inspectorShown = false;
    bool linkAvailable = false;
    bool linkEnabled = false;
    bool oscRunning = false;
    bool mcpRunning = false;
};

struct MenuEntry
{
    enum class Kind
    {
        item,
        separator,
        header,
        submenu
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuEntry> children; // of a submenu
};

// The main menu in display order.
std::vector<MenuEntry> buildMainMenu (const MainMenuState& state);

juce::PopupMenu toPopupMenu (const std::vector<MenuEntry>& entries);

// Every command item with the names of the submenus above it ("" at the top).
struct FlatMenuItem
{
    int id = 0;
    juce::String text;
    juce::String path;
    bool enabled = true;
    bool ticked = false;
};
std::vector<FlatMenuItem> flattenMenu (const std::vector<MenuEntry>& entries);

// The file-chooser pattern of an import command (150 to 157), empty otherwise.
juce::String importWildcard (int command);
} // namespace velmora::ui
