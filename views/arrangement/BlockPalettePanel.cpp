#include "views/arrangement/BlockPalettePanel.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
BlockPalettePanel::BlockPalettePanel (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void BlockPalettePanel::refreshBlocks()
{
    engine.readProject ([this] (const Project& p) { patternCount = (int) p.patterns.size(); });
    repaint();
}
} // namespace velmora::ui
