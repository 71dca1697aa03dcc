#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The live grid panel: scenes by tracks of launchable patterns. This first
// form keeps the selected track; the grid comes with the live view.
class LiveView : public juce::Component
{
public:
    LiveView (AudioEngine& engine, SkinManager& skins);

    // Also the engine's selected track (never below 0).
    void setSelectedTrack (int trackIndex);
    int getSelectedTrack() const noexcept { return selectedTrack; }

private:
    AudioEngine& engine;
    SkinManager& skins;
    int selectedTrack = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveView)
};
} // namespace velmora::ui
