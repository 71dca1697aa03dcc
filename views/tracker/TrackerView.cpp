#include "views/tracker/TrackerView.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
TrackerView::TrackerView (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
    setWantsKeyboardFocus (true);
}

void TrackerView::setEditedClip (int clipId, int trackIndex)
{
    editedClip = clipId;
    selectedTrack = trackIndex;
    cachedPlayRow = -1;
}

void TrackerView::syncSelectedInstrument()
{
    selectedInstrument = engine.getSelectedInstrument();
}
} // namespace velmora::ui
