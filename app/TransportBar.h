#pragma once

#include "app/MainMenu.h"
#include "ui/SkinManager.h"
#include "ui/LevelMeter.h"
#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
class DockWorkspace;

// The panel that starts hidden; the Layout menu shows and hides it.
inline constexpr const char* kInspectorPanelId = "inspector";

// "PAT 01 : 1 : 00": block of eight beats, beat in the block, eighth of the beat.
juce::String transportPositionText (double beats);

// The tempo a typed text asks for: its digits and dots read as a number,
// when that lies in 40 to 240 BPM.
std::optional<double> typedTempo (const juce::String& text);

// "128.0 BPM".
juce::String tempoReadoutText (double bpm);

// The strip above the dock workspace: main menu, transport, tempo, position,
// master meter and device status, kept in step with the engine at 30 Hz.
class TransportBar : public juce::Component, private juce::Timer
{
public:
    class TransportIconButton : public juce::Button
    {
    public:
        TransportIconButton (const juce::String& name, int icon, SkinManager& skins);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        const int iconId;
        bool active = false;

    private:
        SkinManager* skins;
    };

    TransportBar (AudioEngine& engine, SkinManager& skins, DockWorkspace& dock);
    ~TransportBar() override;

    // The menu callbacks; an empty one makes its command do nothing.
    std::function<void()> onNewProject, onOpenProject, onSaveProject, onExportMixdown;
    std::function<void (const juce::String& wildcard)> onImportModule;
    std::function<void()> onAudioSettings, onFolderSettings, onMidiControllers, onUpdates, onLoadCustomSkin;
    std::function<bool()> isMcpRunning;
    std::function<void (bool)> onSetMcpEnabled;
    std::function<void()> onCopyMcpCommand;
    std::function<void (bool)> onSetLinkEnabled, onSetLinkStartStopSync;
    std::function<bool()> isOscRunning;
    std::function<void (bool)> onSetOscEnabled;
    std::function<void()> onOscSettings;

    // Set by the program when it asked for an audio device and got none:
    // the bar shows why, and Play says so once instead of starting.
    void setMissingDeviceReason (const juce::String& reason);
    std::function<void (const juce::String& reason)> onPlayWithoutDevice;
    // Space, wherever the keys are: starts or pauses like the engine's toggle,
    // unless there is no device to play on.
    void togglePlayRequested();

    void showBurgerMenu();
    void handleMenuResult (int command);
    // The menu as it would open now.
    std::vector<MenuEntry> currentMenu() const;
    // What the tempo readout does with a typed text.
    void applyTypedTempo (const juce::String& text);
    // One step of the 30 Hz refresh.
    void tick();
    // The meter's part of it, with the master's five levels; true when the
    // meter is repainted.
    bool updateMeter (const std::array<float, 5>& levels);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Tells JUCE whether the bar covers what is behind it in this skin.
    void skinChanged (const Skin& skin);

    // How the timer runs: at 30 Hz while anything moves, else resting.
    const PollingPace& getPollingPace() const noexcept { return pace; }

    // The About window the menu opened last, while it is open.
    juce::Component* getAboutWindow() const { return aboutWindow.getComponent(); }

    AudioEngine& engine;
    SkinManager& skins;
    DockWorkspace& dock;
    int currentLayoutPreset = 0;

    TransportIconButton menuButton, startButton, playButton, stopButton, loopButton;
    juce::Slider bpmSlider;
    juce::Label bpmLabel;
    juce::TextButton linkButton { "LINK" };
    juce::String lastLinkText;
    juce::Label statusLabel;
    juce::Label cpuLabel;
    LevelMeter levelMeter;
    juce::String lastStatusText;
    int statusTick = 10;

private:
    void timerCallback() override { tick(); }
    void startPressed();
    void playPressed();
    void stopPressed();
    void loopToggled();
    void showAboutWindow();
    void toggleInspectorPanel();
    // True (and the user told once) when Play must not start for want of a device.
    bool refusePlayWithoutDevice();

    std::unique_ptr<juce::Drawable> logo, wordmark;
    juce::Colour wordmarkColour { juce::Colours::transparentBlack };
    juce::Component::SafePointer<juce::Component> aboutWindow;
    bool linkShown = false;
    juce::String missingDeviceReason;
    bool toldAboutMissingDevice = false;
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { *this, *this, 1000 / 30 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
} // namespace velmora::ui
