#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The pattern palette panel: the song's patterns. This first form only
// answers the main window's refresh; the list comes with the palette.
class BlockPalettePanel : public juce::Component
{
public:
    BlockPalettePanel (AudioEngine& engine, SkinManager& skins);

    // Re-reads the song's patterns.
    void refreshBlocks();
    int getPatternCount() const noexcept { return patternCount; }

private:
    AudioEngine& engine;
    SkinManager& skins;
    int patternCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockPalettePanel)
};
} // namespace velmora::ui
