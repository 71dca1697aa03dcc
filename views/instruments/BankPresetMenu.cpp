/*
 * Builds the bank and preset menus of an instrument and carries out whatever the user picks. The
 * engine's lists are first turned into plain menu entries, which then become either a JUCE popup
 * or JSON. A popup is shown asynchronously, and the chosen id goes to the apply function paired
 * with that menu, which calls the engine, opens a file chooser or opens the save dialog. Ids are
 * the only link between building and applying, so both sides must use the same constants.
 * Asynchronous callbacks hold the engine by reference, so it has to outlive them.
 */
#include "views/instruments/BankPresetMenu.h"

#include "document/FolderSettings.h"
#include "engine/AudioEngine.h"

namespace velmora::ui
{
namespace
{
MenuItemModel item (int id, const juce::String& text, bool enabled = true, bool ticked = false)
{
    MenuItemModel m;
    m.id = id;
    m.text = text;
    m.enabled = enabled;
    m.ticked = ticked;
    return m;
}

// Only type and text are set, so `enabled` keeps its default of true; toJson reports headers as
// disabled by itself.
MenuItemModel header (const juce::String& text)
{
    MenuItemModel m;
    m.type = MenuItemModel::Type::header;
    m.text = text;
    return m;
}

MenuItemModel separator()
{
    MenuItemModel m;
    m.type = MenuItemModel::Type::separator;
    return m;
}

// Pads to at least three digits: 1 gives "001", while 1000 is left as it is.
juce::String runTitlePart (int position)
{
    return juce::String (position).paddedLeft ('0', 3);
}

// Gates the commands that act on a loaded plugin. Both conditions are needed: the instrument must
// be a plugin one, and the engine must hold an instance of it.
bool hasLivePlugin (AudioEngine& engine, int instrument, const BankPresetInfo& info)
{
    return info.isPlugin && engine.hasPluginInstance (instrument);
}

// Asked anew for each chooser, so a folder changed in the settings applies the next time one
// opens.
juce::File presetsFolder()
{
    return FolderSettings::instance().getFolder (FolderSettings::presets);
}

void launchFolderChooser (AudioEngine& engine, int instrument, std::unique_ptr<juce::FileChooser>& chooser,
                          std::function<void()> onChanged)
{
    // The chooser must live until its callback has run, so it goes into the caller's slot and not
    // into a local. Filling the slot destroys the chooser that was there before.
    chooser = BankPresetMenuHelper::makeFolderChooser ("Select Preset Library Folder (.fxp / .vstpreset)", presetsFolder());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [&engine, instrument, onChanged] (const juce::FileChooser& fc) {
                              const auto folder = fc.getResult();
                              // Cancelling gives an empty File, which is no directory, so nothing
                              // happens. The order of the tests matters: the folder is added only
                              // if it exists, and onChanged runs only if the engine accepted it
                              // and the function isn't empty.
                              if (folder.isDirectory() && engine.addCustomPresetFolder (instrument, folder) && onChanged)
                                  onChanged();
                          });
}

void launchImportChooser (AudioEngine& engine, int instrument, std::unique_ptr<juce::FileChooser>& chooser,
                          std::function<void()> onChanged)
{
    chooser = std::make_unique<juce::FileChooser> ("Load VST3 Preset", presetsFolder(), "*.velmorapreset;*.vstpreset;*.fxp", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [&engine, instrument, onChanged] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              // As with folders, a cancelled chooser or a failed load ends the
                              // chain before onChanged is called.
                              if (file.existsAsFile() && engine.loadPluginPresetFile (instrument, file) && onChanged)
                                  onChanged();
                          });
}

// Takes no onChanged, unlike the import, so the caller is not told when an export is done.
void launchExportChooser (AudioEngine& engine, int instrument, std::unique_ptr<juce::FileChooser>& chooser)
{
    chooser = std::make_unique<juce::FileChooser> ("Export VST3 Preset", presetsFolder().getChildFile ("Preset.velmorapreset"),
                                                   "*.velmorapreset", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [&engine, instrument] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              // The target may be a new file, so existence can't be the test here;
                              // only the empty File of a cancelled chooser is refused.
                              if (file != juce::File())
                                  engine.savePluginPresetFile (instrument, file);
                          });
}
} // namespace

// Each id is baseId plus the index in the whole list, also inside sub-menus, so the apply
// functions get the index back by subtracting the base and needn't know how the list was split.
void BankPresetMenuHelper::fillNameMenu (std::vector<MenuItemModel>& menu, const std::vector<juce::String>& names,
                                         int currentIndex, int baseId)
{
    const int n = (int) names.size();
    if (n <= 64)
    {
        for (int i = 0; i < n; ++i)
            menu.push_back (item (baseId + i, names[(size_t) i], true, i == currentIndex));
        return;
    }

    for (int start = 0; start < n; start += 50)
    {
        // Inclusive last index of this run. With 120 names the runs are 0..49, 50..99 and
        // 100..119, the last one cut short by jmin.
        const int end = juce::jmin (n, start + 50) - 1;
        MenuItemModel sub;
        sub.type = MenuItemModel::Type::subMenu;
        for (int i = start; i <= end; ++i)
            sub.items.push_back (item (baseId + i, names[(size_t) i], true, i == currentIndex));
        // Titles count from 1 and show the first and last name, cut to 14 characters: the run
        // 50..99 starts with "051-100".
        sub.text = runTitlePart (start + 1) + "-" + runTitlePart (end + 1) + "  (" + names[(size_t) start].substring (0, 14)
                   + " .. " + names[(size_t) end].substring (0, 14) + ")";
        // The ticked entry is hidden until its sub-menu opens, so the title carries the mark as
        // well. An index of -1 lies in no run and marks nothing.
        if (currentIndex >= start && currentIndex <= end)
            sub.text = "* " + sub.text;
        menu.push_back (std::move (sub));
    }
}

std::vector<MenuItemModel> BankPresetMenuHelper::bankMenuModel (AudioEngine& engine, int instrument)
{
    const auto info = engine.getInstrumentBankPresetInfo (instrument, true);
    std::vector<MenuItemModel> menu;
    menu.push_back (header ("Select Bank (" + juce::String ((int) info.bankNames.size()) + ")"));
    // The placeholder is disabled, and its id matches no branch of the apply functions.
    if (info.bankNames.empty())
        menu.push_back (item (placeholder, "(No VST3/FXP banks exposed by plugin)", false));
    else
        fillNameMenu (menu, info.bankNames, info.bankIndex, nameBase);

    // Names are listed even without a live plugin; only the commands below depend on one.
    if (hasLivePlugin (engine, instrument, info))
    {
        menu.push_back (separator());
        menu.push_back (item (saveToBank, "+ Save Current Sound to Bank..."));
        menu.push_back (item (linkFolder, "+ Link Preset Folder (.fxp / .vstpreset)..."));
        menu.push_back (item (rescan, "Rescan Plugin Presets"));
        MenuItemModel sub;
        sub.type = MenuItemModel::Type::subMenu;
        sub.text = "Send MIDI Bank Select";
        // Bank ids lie 128 apart, which leaves room for a program number in each: bank 3 gets 1000
        // + 384 = 1384. The last one, bank 15, gets 2920 and so stays well below nameBase.
        for (int b = 0; b < 16; ++b)
            sub.items.push_back (item (midiBankBase + 128 * b, "Send MIDI Bank " + juce::String (b) + " (CC 0)"));
        menu.push_back (std::move (sub));
    }
    return menu;
}

// Uses the same nameBase as the bank menu, so id 10005 means bank 5 there and preset 5 here. A
// result must therefore reach the apply function that belongs to its menu.
std::vector<MenuItemModel> BankPresetMenuHelper::presetMenuModel (AudioEngine& engine, int instrument)
{
    const auto info = engine.getInstrumentBankPresetInfo (instrument, true);
    std::vector<MenuItemModel> menu;
    menu.push_back (header ("Preset - " + info.bankName + " (" + juce::String ((int) info.presetNames.size()) + ")"));
    if (info.presetNames.empty())
        menu.push_back (item (placeholder, "(Browse in Plugin UI, or save/link presets below)", false));
    else
        fillNameMenu (menu, info.presetNames, info.presetIndex, nameBase);

    if (hasLivePlugin (engine, instrument, info))
    {
        menu.push_back (separator());
        menu.push_back (item (saveToBank, "+ Save Current Sound as Named Preset..."));
        menu.push_back (item (openEditor, "Open VST3 UI..."));
        menu.push_back (item (linkFolder, "+ Link Preset Folder (.fxp / .vstpreset)..."));
        menu.push_back (item (importPreset, "Import Preset File (.fxp / .vstpreset / .velmorapreset)..."));
        menu.push_back (item (exportPreset, "Export Current Sound (.velmorapreset)..."));
        menu.push_back (item (rescan, "Rescan Plugin Presets"));
    }
    return menu;
}

// Recurses into sub-menus. The ids are passed on unchanged, so a choice at any depth arrives in
// the callback of the outermost menu.
juce::PopupMenu BankPresetMenuHelper::toPopupMenu (const std::vector<MenuItemModel>& model)
{
    juce::PopupMenu menu;
    for (const auto& m : model)
    {
        switch (m.type)
        {
            case MenuItemModel::Type::header: menu.addSectionHeader (m.text); break;
            case MenuItemModel::Type::separator: menu.addSeparator(); break;
            case MenuItemModel::Type::subMenu: menu.addSubMenu (m.text, toPopupMenu (m.items), m.enabled); break;
            case MenuItemModel::Type::item: menu.addItem (m.id, m.text, m.enabled, m.ticked); break;
        }
    }
    return menu;
}

juce::var BankPresetMenuHelper::toJson (const std::vector<MenuItemModel>& model)
{
    juce::Array<juce::var> items;
    for (const auto& m : model)
    {
        // The juce::var made from this raw pointer takes a counted reference and frees the object
        // with the last one, so each path has to wrap it.
        auto* o = new juce::DynamicObject();
        if (m.type == MenuItemModel::Type::separator)
        {
            // A separator has this one property and no id or text, so a reader should look for it
            // first.
            o->setProperty ("separator", true);
            items.add (juce::var (o));
            continue;
        }
        // Only real items keep their id; headers and sub-menus report 0.
        o->setProperty ("id", m.type == MenuItemModel::Type::item ? m.id : 0);
        o->setProperty ("text", m.text);
        o->setProperty ("enabled", m.type == MenuItemModel::Type::header ? false : m.enabled);
        o->setProperty ("ticked", m.ticked);
        if (m.type == MenuItemModel::Type::subMenu)
            o->setProperty ("items", toJson (m.items));
        items.add (juce::var (o));
    }
    return items;
}

// Tests the open-ended name range first, then the MIDI range, then the single commands. Ids that
// match none, such as the placeholder's, do nothing.
void BankPresetMenuHelper::applyBankMenuResult (AudioEngine& engine, int instrument, int result,
                                                std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged)
{
    // Capturing by reference is fine because this lambda is used only before the function returns.
    // The dialog and chooser finish later and are given onChanged itself to copy.
    auto changed = [&onChanged] {
        if (onChanged)
            onChanged();
    };
    if (result >= nameBase)
    {
        engine.setInstrumentBank (instrument, result - nameBase);
        changed();
    }
    else if (result >= midiBankBase && result <= midiBankBase + 128 * 16 - 1)
    {
        // Integer division undoes the spacing of the ids: (1384 - 1000) / 128 = 3. The program
        // sent along is always 0.
        engine.setMidiOutBankProgram (instrument, (result - midiBankBase) / 128, 0);
        changed();
    }
    else if (result == saveToBank)
        promptSavePresetToBank (engine, instrument, onChanged);
    else if (result == linkFolder)
        launchFolderChooser (engine, instrument, chooser, onChanged);
    else if (result == rescan)
    {
        engine.refreshInstrumentPresets (instrument);
        changed();
    }
}

// Here a name selects a program, not a bank. Opening the editor and exporting leave onChanged
// uncalled; the dialog and the choosers for importing and linking call it later, once their work
// is done.
void BankPresetMenuHelper::applyPresetMenuResult (AudioEngine& engine, int instrument, int result,
                                                  std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged)
{
    if (result >= nameBase)
    {
        engine.setInstrumentProgram (instrument, result - nameBase);
        if (onChanged)
            onChanged();
    }
    else if (result == saveToBank)
        promptSavePresetToBank (engine, instrument, onChanged);
    else if (result == openEditor)
        engine.openInstrumentEditor (instrument);
    else if (result == exportPreset)
        launchExportChooser (engine, instrument, chooser);
    else if (result == importPreset)
        launchImportChooser (engine, instrument, chooser, onChanged);
    else if (result == linkFolder)
        launchFolderChooser (engine, instrument, chooser, onChanged);
    else if (result == rescan)
    {
        engine.refreshInstrumentPresets (instrument);
        if (onChanged)
            onChanged();
    }
}

namespace
{
using Apply = void (*) (AudioEngine&, int, int, std::unique_ptr<juce::FileChooser>&, std::function<void()>);

// The slot is reached through a plain pointer after this function has returned, so chooserOwner
// must be the component whose lifetime covers the slot. Passing null counts as an owner that is
// gone.
void showMenu (const std::vector<MenuItemModel>& model, Apply apply, AudioEngine& engine, int instrument,
               juce::Point<int> at, std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged,
               juce::Component* chooserOwner)
{
    // Becomes null by itself when the component is deleted, which tells the callback whether
    // chooserSlot may still be used.
    juce::Component::SafePointer<juce::Component> owner (chooserOwner);
    auto* chooserSlot = &chooser;
    BankPresetMenuHelper::toPopupMenu (model).showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }).withMaximumNumColumns (3),
        [&engine, instrument, onChanged, owner, chooserSlot, apply] (int result) {
            // JUCE reports 0 when the menu is dismissed without a choice.
            if (result == 0)
                return;
            // Without its owner the chooser slot is gone; a throwaway keeps
            // the engine-only results working.
            std::unique_ptr<juce::FileChooser> orphan;
            const bool ownerAlive = owner != nullptr;
            // These three results store a chooser that must outlast this callback. The throwaway
            // slot dies at its end and would take the chooser with it, so they are dropped.
            if (! ownerAlive && (result == BankPresetMenuHelper::linkFolder || result == BankPresetMenuHelper::importPreset
                                 || result == BankPresetMenuHelper::exportPreset))
                return;
            apply (engine, instrument, result, ownerAlive ? *chooserSlot : orphan, onChanged);
        });
}
} // namespace

// The model is built before the menu appears, so an open menu shows the banks as they were at that
// moment.
void BankPresetMenuHelper::showInstrumentBankMenu (AudioEngine& engine, int instrument, juce::Point<int> screenPosition,
                                                   std::unique_ptr<juce::FileChooser>& chooser,
                                                   std::function<void()> onChanged, juce::Component* chooserOwner)
{
    showMenu (bankMenuModel (engine, instrument), &BankPresetMenuHelper::applyBankMenuResult, engine, instrument,
              screenPosition, chooser, std::move (onChanged), chooserOwner);
}

void BankPresetMenuHelper::showInstrumentPresetMenu (AudioEngine& engine, int instrument, juce::Point<int> screenPosition,
                                                     std::unique_ptr<juce::FileChooser>& chooser,
                                                     std::function<void()> onChanged, juce::Component* chooserOwner)
{
    showMenu (presetMenuModel (engine, instrument), &BankPresetMenuHelper::applyPresetMenuResult, engine, instrument,
              screenPosition, chooser, std::move (onChanged), chooserOwner);
}

void BankPresetMenuHelper::promptSavePresetToBank (AudioEngine& engine, int instrument, std::function<void()> onChanged)
{
    // Owned by hand: the dialog outlives this function and is deleted in its own modal callback.
    auto* dialog = new juce::AlertWindow ("Save VST3 Preset to Bank", "Save current VST3 sound into a selectable Bank & Preset:",
                                          juce::MessageBoxIconType::NoIcon);
    // "bank" and "preset" are also the keys by which the callback reads the text back, so they
    // must stay the same in both places.
    dialog->addTextEditor ("bank", "My Bank", "Bank Name:");
    dialog->addTextEditor ("preset", "Patch 01", "Preset Name:");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([&engine, instrument, dialog, onChanged] (int result) {
                                 if (result == 1)
                                 {
                                     engine.savePresetToBank (instrument, dialog->getTextEditorContents ("bank"),
                                                              dialog->getTextEditorContents ("preset"));
                                     if (onChanged)
                                         onChanged();
                                 }
                                 // Runs for Save and Cancel alike, and comes last because the text
                                 // fields are read from the dialog. The false passed to
                                 // enterModalState keeps JUCE from deleting it a second time.
                                 delete dialog;
                             }),
                             false);
}

// Only creates the chooser. That it picks directories is decided by the flags given to
// launchAsync, and the caller must keep the returned object until the callback has run.
std::unique_ptr<juce::FileChooser> BankPresetMenuHelper::makeFolderChooser (const juce::String& title, const juce::File& start)
{
    return std::make_unique<juce::FileChooser> (title, start, juce::String(), true);
}
} // namespace velmora::ui
