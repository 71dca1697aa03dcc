#pragma once

#include "ui/StudioIconButton.h"
#include "views/mixer/EqCurveDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
// The four-band EQ of one track or the master, edited on its curve over the
// channel's live spectrum, with a toggle and a value line per band.
class TrackEqComponent : public juce::Component, private juce::Timer
{
public:
    TrackEqComponent (AudioEngine& engine, SkinManager& skins, int track);
    ~TrackEqComponent() override;

    std::function<void()> onChanged;

    void setTrack (int newTrack) { track = newTrack; }
    int getTrack() const noexcept { return track; }
    void refreshFromProject();
    void updateBandControls (const EqSettings& settings);

    // "LOW-MID" value line of a band: "420Hz  +0.0dB  Q1.10".
    static juce::String bandValueText (const EqBand& band);
    static juce::String titleFor (int track, const juce::String& trackName);

    void paint (juce::Graphics&) override;
    void resized() override;
    // One spectrum tick, as the timer runs it while the window shows.
    void pollSpectrum();

    EqCurveDisplay curve;
    juce::Label title;
    juce::ToggleButton activeToggle { "EQ Active" };
    StudioIconButton flatButton;
    std::array<juce::TextButton, 4> bandButtons;
    std::array<juce::Label, 4> bandLabels;
    juce::Label hint;

private:
    void timerCallback() override;
    void writeSettings (const std::function<void (EqSettings&)>& edit, bool fullRefresh);

    AudioEngine& engine;
    SkinManager& skins;
    int track = 0;
};

// The floating window of the EQ editor; the mixer owns it and deletes it
// after its close button was pressed.
class TrackEqWindow : public juce::DocumentWindow
{
public:
    TrackEqWindow (AudioEngine& engine, SkinManager& skins, int track, std::function<void()> onClose,
                   std::function<void()> onEqChanged);

    void updateWindowTitle (AudioEngine& engine, int track);
    static juce::String windowTitleFor (int track, const juce::String& trackName);
    void closeButtonPressed() override;

    TrackEqComponent& getEqComponent() noexcept { return *component; }

private:
    std::function<void()> onClose;
    TrackEqComponent* component = nullptr;
};
} // namespace velmora::ui
