#pragma once

#include "ui/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The square toolbar button of every panel: one of 26 vector icons in the
// current skin's colours. Toggling owners (follow, record arm, ...) use the
// button's toggle state, shown "lit".
class StudioIconButton : public juce::Button
{
public:
    enum Icon
    {
        addTrack = 0, addScene, add, duplicate, copy, paste, remove, play, stop, goToStart,
        recordArm, followArrangement, followTracker, reference, openEditor, load, upFolder, baseFolder,
        setBaseFolder, rescan, openEq, flatEq, save, multiView, panel, loops,
        numIcons
    };

    StudioIconButton (const juce::String& buttonName, SkinManager& skins, int iconId = add);

    void setIconId (int newIconId);
    int getIconId() const { return iconId; }

    // The three colours of a button in a given state.
    struct Look
    {
        juce::Colour fill, outline, glyph;
    };
    static Look lookFor (const Skin& skin, int iconId, bool lit, bool enabled, bool mouseOver, bool down);

    // Half of 56 % of the button's smaller side: the unit icons are drawn in.
    static float glyphUnit (juce::Rectangle<float> bounds);

    // Draws icon `iconId` around the centre of `bounds`; `fill` is the
    // button's own fill, which some icons cut out with.
    static void drawIcon (juce::Graphics&, int iconId, juce::Rectangle<float> bounds, juce::Colour glyph,
                          juce::Colour fill);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int iconId = add;
    SkinManager* skinManager = nullptr;
};
} // namespace velmora
