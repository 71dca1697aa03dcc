#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
// One item of a bank or preset menu as plain data, so the menus can be
// checked and printed without showing them. Headers carry id 0.
struct MenuItemModel
{
    enum class Type
    {
        item,
        header,
        separator,
        subMenu
    };

    Type type = Type::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuItemModel> items;
};

// The operations behind the rack's Bank and Preset buttons. They take all
// they need as arguments and never touch the panel after they return, so a
// panel closed while a menu or chooser is up changes nothing.
struct BankPresetMenuHelper
{
    static constexpr int nameBase = 10000;
    static constexpr int midiBankBase = 1000;
    static constexpr int saveToBank = 10;
    static constexpr int openEditor = 11;
    static constexpr int exportPreset = 12;
    static constexpr int importPreset = 13;
    static constexpr int linkFolder = 14;
    static constexpr int rescan = 15;
    static constexpr int placeholder = 99;

    // Up to 64 names flat; more in sub-menus of 50, the one holding the
    // current name marked "* ".
    static void fillNameMenu (std::vector<MenuItemModel>& menu, const std::vector<juce::String>& names,
                              int currentIndex, int baseId);

    static std::vector<MenuItemModel> bankMenuModel (AudioEngine& engine, int instrument);
    static std::vector<MenuItemModel> presetMenuModel (AudioEngine& engine, int instrument);

    static juce::PopupMenu toPopupMenu (const std::vector<MenuItemModel>& model);
    static juce::var toJson (const std::vector<MenuItemModel>& model);

    // What a chosen item does; the choosers and the dialog are launched here.
    static void applyBankMenuResult (AudioEngine& engine, int instrument, int result,
                                     std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged);
    static void applyPresetMenuResult (AudioEngine& engine, int instrument, int result,
                                       std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged);

    // The chooser owner belongs to `chooserOwner`'s component; a result that
    // arrives after that component is gone launches no chooser.
    static void showInstrumentBankMenu (AudioEngine& engine, int instrument, juce::Point<int> screenPosition,
                                        std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged,
                                        juce::Component* chooserOwner);
    static void showInstrumentPresetMenu (AudioEngine& engine, int instrument, juce::Point<int> screenPosition,
                                          std::unique_ptr<juce::FileChooser>& chooser, std::function<void()> onChanged,
                                          juce::Component* chooserOwner);
    static void promptSavePresetToBank (AudioEngine& engine, int instrument, std::function<void()> onChanged);
    static std::unique_ptr<juce::FileChooser> makeFolderChooser (const juce::String& title, const juce::File& start);
};
} // namespace velmora::ui
