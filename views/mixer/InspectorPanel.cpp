#include "views/mixer/InspectorPanel.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
InspectorPanel::InspectorPanel (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void InspectorPanel::setTrack (int newTrack)
{
    track = newTrack;
    refreshFromProject();
}

void InspectorPanel::refreshFromProject()
{
    repaint();
}
} // namespace velmora::ui
