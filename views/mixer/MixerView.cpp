#include "views/mixer/MixerView.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
MixerView::MixerView (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
}

void MixerView::rebuildStrips()
{
    // One strip per track and the master's.
    stripCount = (int) engine.copyProject().tracks.size() + 1;
    repaint();
}

void MixerView::setSelectedTrack (int track)
{
    selectedTrack = track;
    repaint();
}

void MixerView::openTrackEqWindow (int)
{
}
} // namespace velmora::ui
