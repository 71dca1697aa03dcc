#pragma once

#include "ui/StudioIconButton.h"
#include "document/Project.h"
#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The global effects panel: the song's 16 shared return effects, slots 0 to
// F. It keeps a copy of the slot records for drawing and re-reads it when the
// engine's edit counter moves.
class GlobalFxPanel : public juce::Component, private juce::ListBoxModel, private juce::Timer
{
public:
    GlobalFxPanel (AudioEngine& engine, SkinManager& skins);
    ~GlobalFxPanel() override;

    // Re-reads the 16 global effect slots.
    void refresh();
    int getUsedSlotCount() const noexcept { return (int) rows.size(); }
    const std::vector<int>& getRows() const noexcept { return rows; }
    const std::vector<InsertSlotConfig>& getSlots() const noexcept { return slots; }

    void showPicker (int slot);
    void showSlotMenu (int slot, juce::Point<int> screenPosition);
    // What the add button does: the picker for the lowest free slot.
    void addToNextFreeSlot();

    // The asynchronous handlers, as a user's choice reaches them.
    void handlePick (int slot, const juce::String& identifier);
    void handleSlotMenuResult (int slot, int result, bool bypassedWhenOpened);

    struct MenuItem
    {
        int id = 0;
        juce::String text;
        bool ticked = false;
        bool inReturnLevel = false;
    };
    static std::vector<MenuItem> slotMenuItems (const InsertSlotConfig& slot);
    static float returnLevelGain (int menuId);
    static float levelDb (float level);

    // The row's two lines.
    static juce::String rowName (const InsertSlotConfig& slot);
    static juce::String rowDetail (int slot, const InsertSlotConfig& config);
    static juce::String rowBadge (const InsertSlotConfig& slot);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onScanPlugins;
    // How the timer runs: only while the panel is on screen.
    const PollingPace& getPollingPace() const noexcept { return pace; }

    juce::Label title { {}, "GLOBAL FX (0-F)" };
    juce::ListBox list;
    StudioIconButton addButton;

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

private:
    void timerCallback() override;

    AudioEngine& engine;
    SkinManager& skins;
    uint64_t lastEditCount = 0;
    std::vector<InsertSlotConfig> slots;
    std::vector<int> rows;
    juce::Rectangle<int> listFrame;
    // Last: runs the timer only while the panel is on screen.
    PollingPace pace { *this, *this, 1000 / 6 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalFxPanel)
};
} // namespace velmora::ui
