#include "views/mixer/GlobalFxPanel.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
GlobalFxPanel::GlobalFxPanel (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void GlobalFxPanel::refresh()
{
    usedSlots = 0;
    engine.readProject ([this] (const Project& p) {
        for (const auto& slot : p.globalFx)
            usedSlots += slot.pluginId.isNotEmpty() ? 1 : 0;
    });
    repaint();
}
} // namespace velmora::ui
