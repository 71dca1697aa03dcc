#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The tracker panel: the pattern editor of the edited clips. This first form
// keeps what the main window hands it and takes the keyboard focus; the grid
// and its editing come with the tracker editor.
class TrackerView : public juce::Component
{
public:
    TrackerView (AudioEngine& engine, SkinManager& skins);

    void setEditedClip (int clipId, int trackIndex);
    // Follows the engine's selected instrument.
    void syncSelectedInstrument();

    int getEditedClip() const noexcept { return editedClip; }
    int getSelectedInstrument() const noexcept { return selectedInstrument; }

    // The track the tracker auditions and records on, and its cached play row.
    int selectedTrack = 0;
    int cachedPlayRow = -1;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int editedClip = -1;
    int selectedInstrument = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerView)
};
} // namespace velmora::ui
