/*
 * Builds the main menu as plain data and turns that data into what its users need. buildMainMenu
 * reads a MainMenuState snapshot and returns a tree of MenuEntry values, made by the small helpers
 * in the unnamed namespace. The tree then goes either to toPopupMenu, for a JUCE menu, or to
 * flattenMenu, for a list of commands with their submenu paths. Nothing is kept between calls, so
 * ticks and greyed items are as old as the snapshot, and a changed state needs a newly built menu.
 * importWildcard stands apart from the tree and maps an import command to its file pattern.
 */
#include "app/MainMenu.h"

namespace velmora::ui
{
namespace
{
    // `ticked` comes before `enabled` here, the reverse of juce::PopupMenu::addItem, so an item
    // that is only greyed must still pass false for the tick first.
    MenuEntry item (int id, const juce::String& text, bool ticked = false, bool enabled = true)
    {
        MenuEntry e;
        e.id = id;
        e.text = text;
        e.ticked = ticked;
        e.enabled = enabled;
        return e;
    }

    MenuEntry separator()
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::separator;
        return e;
    }

    MenuEntry header (const juce::String& text)
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::header;
        e.text = text;
        return e;
    }

    MenuEntry submenu (const juce::String& text, std::vector<MenuEntry> children)
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::submenu;
        e.text = text;
        e.children = std::move (children);
        return e;
    }

    // Walks depth first and appends to `out`, so items keep their display order. Separators and
    // headers are dropped, and a submenu shows up only in the path of its items: "Tracker Focus"
    // gets the path "Layout", and a submenu B inside A would give "A/B".
    void flattenInto (const std::vector<MenuEntry>& entries, const juce::String& path, std::vector<FlatMenuItem>& out)
    {
        for (const auto& e : entries)
        {
            if (e.kind == MenuEntry::Kind::item)
                out.push_back ({ e.id, e.text, path, e.enabled, e.ticked });
            else if (e.kind == MenuEntry::Kind::submenu)
                flattenInto (e.children, path.isEmpty() ? e.text : path + "/" + e.text, out);
        }
    }
} // namespace

juce::String importWildcard (int command)
{
    switch (command)
    {
        case MenuCommand::importAnyModule:
            // The union of the patterns below; a format added to one of them has to be added here
            // as well to stay selectable through this command.
            return "*.mod;*.xm;*.s3m;*.it;*.mptm;*.med;*.mmd0;*.mmd1;*.mmd2;*.mmd3;*.mtm;*.okt;*.dbm;*.ptm;*.dtm;*.dmf;*.zip;*.mid;*.midi";
        case MenuCommand::importMod: return "*.mod";
        case MenuCommand::importXm: return "*.xm";
        case MenuCommand::importMed: return "*.med;*.mmd0;*.mmd1;*.mmd2;*.mmd3";
        case MenuCommand::importS3m: return "*.s3m";
        case MenuCommand::importIt: return "*.it;*.mptm";
        case MenuCommand::importClassic: return "*.mtm;*.dbm;*.okt;*.ptm;*.dtm;*.dmf;*.zip";
        case MenuCommand::importMidi: return "*.mid;*.midi";
        default: return {};
    }
}

std::vector<MenuEntry> buildMainMenu (const MainMenuState& state)
{
    using namespace MenuCommand;
    std::vector<MenuEntry> menu;

    menu.push_back (submenu ("Project", { item (newProject, "New Project"),
                                          item (openProject, "Open Project (.velmora)..."),
                                          item (saveProject, "Save Project (.velmora)..."),
                                          separator(),
                                          item (exportMixdown, "Export Mixdown (WAV / OGG / MP3)...") }));

    // Import items name the formats they read, never the programs that made them.
    menu.push_back (submenu (
        "Import",
        { item (importAnyModule,
                "Any Tracker Module (MOD / XM / MED / S3M / IT / MPTM / MTM / DBM / OKT / PTM / DTM / DMF / ZIP / MID)..."),
          separator(),
          item (importMod, "MOD modules (.mod)..."),
          item (importXm, "XM modules (.xm)..."),
          item (importMed, "MED modules (.med / .mmd0-.mmd3)..."),
          item (importS3m, "S3M modules (.s3m)..."),
          item (importIt, "IT and MPTM modules (.it / .mptm)..."),
          item (importClassic, "Classic Trackers (.mtm / .dbm / .okt / .ptm / .dtm / .dmf / .zip)..."),
          item (importMidi, "Standard MIDI (.mid / .midi)...") }));

    menu.push_back (item (audioSettings, "Audio & MIDI Settings..."));
    menu.push_back (item (folderSettings, "Folders (projects, patterns, samples, presets)..."));
    menu.push_back (separator());

    std::vector<MenuEntry> layout;
    static const char* presetNames[] = { "Default Studio", "Tracker Focus", "Mix & Arrange", "Multi-Monitor Float" };
    // The index is both the preset number and the offset of the command: i = 2 gives command 303,
    // "Mix & Arrange", ticked when the current preset is 2. The bound has to match the number of
    // names.
    for (int i = 0; i < 4; ++i)
        layout.push_back (item (layoutPresetFirst + i, presetNames[i], state.currentLayoutPreset == i));
    layout.push_back (separator());
    layout.push_back (item (dockAllPanels, "Dock All Panels"));
    layout.push_back (separator());
    layout.push_back (item (toggleInspector, "EQ & Track Inspector", state.inspectorShown));
    menu.push_back (submenu ("Layout", std::move (layout)));

    std::vector<MenuEntry> skins;
    // Stops after command 498, so at most 99 skins are listed; one more would take 499, the number
    // of loadCustomSkin.
    for (int i = 0; i < state.skinNames.size() && skinFirst + i <= skinLast; ++i)
        skins.push_back (item (skinFirst + i, state.skinNames[i], state.currentSkin == i));
    skins.push_back (separator());
    skins.push_back (item (loadCustomSkin, "Load Custom JSON Skin..."));
    menu.push_back (submenu ("Skin", std::move (skins)));
    menu.push_back (separator());

    std::vector<MenuEntry> sync;
    // Without tempo sync the submenu holds just the two OSC items, needs no headers to divide it
    // and is titled "OSC".
    if (state.linkAvailable)
    {
        sync.push_back (header ("Tempo sync"));
        sync.push_back (item (enableLink, "Enable tempo sync", state.linkEnabled));
        sync.push_back (item (linkStartStopSync, "Start / Stop Sync", state.linkEnabled));
        sync.push_back (header ("Open Sound Control"));
    }
    sync.push_back (item (enableOsc, "Enable OSC", state.oscRunning));
    sync.push_back (item (oscSettings, "OSC Settings..."));
    menu.push_back (submenu (state.linkAvailable ? "Sync (tempo sync / OSC)" : "OSC", std::move (sync)));

    // The address can be copied only while the server runs; the false before that state is the
    // tick.
    menu.push_back (submenu ("MCP Server",
                             { item (enableMcp, "Enable MCP server (localhost only)", state.mcpRunning),
                               item (copyMcpCommand, "Copy MCP connection address", false,
                                     state.mcpRunning) }));
    menu.push_back (separator());
    menu.push_back (item (midiControllers, "MIDI controllers..."));
    menu.push_back (item (updates, "Updates & instruments..."));
    menu.push_back (item (about, "About Velmora..."));
    return menu;
}

// Recurses into submenus, which are complete before they are added to their parent. An item's id
// is what the shown menu returns when it is chosen; JUCE returns 0 for a dismissed menu, so no
// item may use 0.
juce::PopupMenu toPopupMenu (const std::vector<MenuEntry>& entries)
{
    juce::PopupMenu menu;
    for (const auto& e : entries)
    {
        switch (e.kind)
        {
            case MenuEntry::Kind::item: menu.addItem (e.id, e.text, e.enabled, e.ticked); break;
            case MenuEntry::Kind::separator: menu.addSeparator(); break;
            case MenuEntry::Kind::header: menu.addSectionHeader (e.text); break;
            case MenuEntry::Kind::submenu: menu.addSubMenu (e.text, toPopupMenu (e.children)); break;
        }
    }
    return menu;
}

// The empty starting path gives top-level items the path "", and submenu names directly below it
// get no leading slash.
std::vector<FlatMenuItem> flattenMenu (const std::vector<MenuEntry>& entries)
{
    std::vector<FlatMenuItem> out;
    flattenInto (entries, {}, out);
    return out;
}
} // namespace velmora::ui
