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
// The mixer panel: one channel strip per track and the master. This first
// form keeps the selected strip and answers the main window's calls; the
// strips come with the mixer.
class MixerView : public juce::Component
{
public:
    MixerView (AudioEngine& engine, SkinManager& skins);

    // Rebuilds the strips from a copy of the song.
    void rebuildStrips();
    // Highlights a strip (-1 the master).
    void setSelectedTrack (int track);
    // Opens or brings to front the EQ window of a track (-1 the master).
    void openTrackEqWindow (int track);

    int getSelectedTrack() const noexcept { return selectedTrack; }
    int getStripCount() const noexcept { return stripCount; }

    std::function<void (int track)> onTrackSelected;
    std::function<void()> onRequestPluginScan;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int selectedTrack = 0;
    int stripCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
} // namespace velmora::ui
