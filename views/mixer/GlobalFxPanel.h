#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The global effects panel: the song's 16 shared effect slots. This first
// form only answers the main window's refresh; the slots come with the panel.
class GlobalFxPanel : public juce::Component
{
public:
    GlobalFxPanel (AudioEngine& engine, SkinManager& skins);

    // Re-reads the 16 global effect slots.
    void refresh();
    int getUsedSlotCount() const noexcept { return usedSlots; }

    std::function<void()> onRequestPluginScan;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int usedSlots = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalFxPanel)
};
} // namespace velmora::ui
