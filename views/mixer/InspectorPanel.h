#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The inspector panel: the EQ and settings of one track or the master. This
// first form keeps the shown track; its controls come with the inspector.
class InspectorPanel : public juce::Component
{
public:
    InspectorPanel (AudioEngine& engine, SkinManager& skins);

    // Shows a track (-1 the master) and refreshes.
    void setTrack (int track);
    // Re-reads the shown track.
    void refreshFromProject();
    int getTrack() const noexcept { return track; }

    std::function<void()> onTrackChanged;
    std::function<void (int track)> onOpenEqWindow;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int track = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorPanel)
};
} // namespace velmora::ui
