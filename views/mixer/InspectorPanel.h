#pragma once

#include "ui/StudioIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{
class AudioEngine;
class SkinManager;
struct Project;
}

namespace velmora::ui
{
// The inspector panel: the selected track, or the master bus, as a few lines
// of text, a rename field and a button that opens its EQ window.
//
// The rename field is a label that makes its text editor only while it is
// being edited: a JUCE text editor keeps the desktop asking the X server
// where the pointer is ten times a second for as long as it exists.
class InspectorPanel : public juce::Component
{
public:
    InspectorPanel (AudioEngine& engine, SkinManager& skins);

    // Shows a track (-1 the master bus) and refreshes.
    void setTrack (int track);
    // Re-reads the shown track; an index the song lacks changes nothing.
    void refreshFromProject();
    int getTrack() const noexcept { return track; }

    // What Return in the name field does: the field's text, trimmed, becomes
    // the shown track's name; a blank name puts the old one back.
    void commitName();

    struct Texts
    {
        juce::String title, info, tooltip;
        bool showsName = false;
        juce::String trackName;
    };
    // The texts for a track (-1 the master); false for an index the song lacks.
    static bool textsFor (const Project& project, int track, Texts& texts);
    static juce::String panText (float pan);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onTrackRenamed;
    std::function<void (int track)> onOpenEq;

    juce::Label title;
    juce::Label nameField;
    juce::Label info;
    StudioIconButton openEqButton;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int track = 0;
    // The identifier of the track the texts were read from: a rename lands
    // on that track even after tracks moved.
    int shownTrackId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorPanel)
};
} // namespace velmora::ui
