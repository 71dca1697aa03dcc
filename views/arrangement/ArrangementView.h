#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The arrangement panel: tracks, clips and audio clips on the beat timeline.
// This first form keeps the selection the main window hands it; the timeline
// comes with the arrangement editor.
class ArrangementView : public juce::Component
{
public:
    ArrangementView (AudioEngine& engine, SkinManager& skins);

    void setSelectedClip (int clipId);
    // Also the engine's selected track (never below 0).
    void setSelectedTrack (int trackIndex);

    int getSelectedClip() const noexcept { return selectedClip; }
    int getSelectedTrack() const noexcept { return selectedTrack; }

private:
    AudioEngine& engine;
    SkinManager& skins;
    int selectedClip = -1;
    int selectedTrack = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementView)
};
} // namespace velmora::ui
