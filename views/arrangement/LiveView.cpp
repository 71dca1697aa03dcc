#include "views/arrangement/LiveView.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
LiveView::LiveView (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void LiveView::setSelectedTrack (int trackIndex)
{
    selectedTrack = trackIndex;
    engine.setSelectedTrack (juce::jmax (0, trackIndex));
    repaint();
}
} // namespace velmora::ui
