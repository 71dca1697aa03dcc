#include "views/arrangement/ArrangementView.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
ArrangementView::ArrangementView (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void ArrangementView::setSelectedClip (int clipId)
{
    selectedClip = clipId;
    repaint();
}

void ArrangementView::setSelectedTrack (int trackIndex)
{
    selectedTrack = trackIndex;
    engine.setSelectedTrack (juce::jmax (0, trackIndex));
    repaint();
}
} // namespace velmora::ui
