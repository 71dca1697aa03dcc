#pragma once

#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
struct Project;
}

namespace velmora::ui
{
class TrackEqWindow;

// The mixer panel: one channel strip per track side by side in a scrolling
// area, the master strip fixed at the right. It follows the song through the
// engine's edit counter and owns the one track EQ window.
class MixerView : public juce::Component, private juce::Timer
{
public:
    class ChannelStrip;

    MixerView (AudioEngine& engine, SkinManager& skins);
    ~MixerView() override;

    // Recreates every strip from a fresh copy of the song.
    void rebuildStrips();
    // Highlights a strip (-1 the master) without telling anyone.
    void setSelectedTrack (int track);
    // Opens the EQ window of a track (-1 the master), or re-targets the open one.
    void openTrackEqWindow (int track);
    // Gives every strip's list the same height and lays the strips out again.
    void updateListHeights();

    // One timer tick: meters, then the song when its edit counter moved.
    void tick();
    // What a click on a strip or its mini curve does.
    void stripClicked (int track, bool openEq);
    // "+ Group Bus".
    void addGroupBus();

    // The controls of a strip that the view cuts off at its top or bottom
    // (the list's buttons also where the list's own view cuts them), by the
    // names a user reads on them; empty when all can be seen. A strip
    // scrolled out sideways is not cut off.
    juce::StringArray clippedControls (const ChannelStrip& strip) const;
    // What the panel needs to show every control of its strips.
    static int minimumHeight();

    int getSelectedTrack() const noexcept { return selectedTrack; }
    int getStripCount() const noexcept { return (int) strips.size() + (masterStrip != nullptr ? 1 : 0); }
    int getInsertListHeight() const noexcept { return insertListHeight; }
    ChannelStrip* getStrip (int track) const noexcept;
    ChannelStrip* getMasterStrip() const noexcept { return masterStrip.get(); }
    TrackEqWindow* getEqWindow() const noexcept { return eqWindow.get(); }
    juce::Viewport& getViewport() noexcept { return viewport; }
    // How the timer runs: off screen, at its own rate, or resting.
    const PollingPace& getPollingPace() const noexcept { return pace; }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int track)> onTrackSelected;
    std::function<void()> onVstScanRequested;

private:
    void timerCallback() override;
    void updateAllStrips (const Project& song);

    AudioEngine& engine;
    SkinManager& skins;

    juce::TextButton groupBusButton { "+ Group Bus" };
    juce::Label hint;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    std::unique_ptr<ChannelStrip> masterStrip;
    int selectedTrack = 0;
    int insertListHeight = 0;
    uint64_t lastEditCount = 0;
    std::unique_ptr<TrackEqWindow> eqWindow;
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { *this, *this, 33 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixerView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
} // namespace velmora::ui
