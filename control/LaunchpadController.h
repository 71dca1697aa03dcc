#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class MidiOutputPort;

// 0 none, 1 first-generation Launchpad / Mini / S, 2 MK2, 3 Pro, 4 Mini MK3,
// 5 X, 6 Pro MK3.
using LaunchpadModel = int;

// The model a MIDI port's name belongs to, 0 when it is no Launchpad.
LaunchpadModel detectLaunchpadModel (const juce::String& portName);
juce::String launchpadModelName (LaunchpadModel model);

namespace launchpad
{
    struct Rgb
    {
        int r = 0, g = 0, b = 0; // 0..255; -1 in the last-sent frame: not known
        bool operator== (const Rgb&) const = default;
    };

    // [row][column]: row 0 the buttons above the grid (columns 0..7), rows 1..8
    // the grid from the top with column 8 the buttons on its right. Row 9 is
    // never drawn.
    using Frame = std::array<std::array<Rgb, 9>, 10>;

    // One LED to change; y is -1 for the top row, else the grid row from the top.
    struct LedChange
    {
        int x = 0, y = 0;
        Rgb colour;
    };

    constexpr int kMaxChangesPerTick = 24;
} // namespace launchpad

// Drives Launchpad grids connected as MIDI ports: takes over their LEDs, draws
// the clip grid, the pads of the selected drum or sampler instrument, or a
// keyboard twenty times a second (sending only what changed), and turns
// presses into launches, paging, notes and focus changes.
class LaunchpadController : private juce::Timer
{
public:
    struct PadMap
    {
        int cols = 0, rows = 0, baseNote = 36;
        bool drum = false;
    };

    explicit LaunchpadController (AudioEngine* owner);
    ~LaunchpadController() override;

    // Message thread, from the engine's port scan: opens new Launchpad
    // outputs, forgets vanished ones.
    void openOutput();
    // Puts every open output back into its standalone mode and closes it.
    void closeOutputs();
    // MIDI thread: true when `translated` is a note for the engine's routing.
    bool mapIncoming (const juce::String& portName, const juce::MidiMessage& message, juce::MidiMessage& translated);

    // One 20 Hz frame tick (message thread).
    void timerCallback() override;

    // 0 keys, 1 pads, 2 clip grid.
    int currentMode() const;
    bool padMap (PadMap& out) const;
    void buildFrame (launchpad::Frame& frame) const;
    static std::vector<juce::MidiMessage> frameToMessages (LaunchpadModel model, const std::vector<launchpad::LedChange>& changes);
    // The start-up picture at one grid pad (column, row from the top).
    static launchpad::Rgb splashPixel (int column, int row);
    static juce::MidiMessage makeSysEx (LaunchpadModel model, std::initializer_list<int> body);
    static juce::MidiMessage makeSysEx (LaunchpadModel model, const std::vector<int>& body);
    static std::vector<juce::MidiMessage> openingMessages (LaunchpadModel model);
    static std::vector<juce::MidiMessage> closingMessages (LaunchpadModel model);

    LaunchpadModel getModel() const noexcept { return model; }
    int outputCount() const noexcept { return (int) outputs.size(); }
    bool isRunning() const noexcept { return isTimerRunning(); }
    int getTrackOffset() const noexcept { return trackOffset.load(); }
    int getSceneOffset() const noexcept { return sceneOffset.load(); }
    int getSplashTicks() const noexcept { return splashTicks; }
    // Runs the clip-grid presses that the MIDI thread queued (tests, harness);
    // the message loop does the same on its own.
    void runQueuedPresses() { clipActions.handleUpdateNowIfNeeded(); focusPoster.handleUpdateNowIfNeeded(); }

private:
    struct Output
    {
        juce::String identifier;
        LaunchpadModel model = 0;
        std::unique_ptr<MidiOutputPort> port;
    };

    // A clip-grid press that launches or stops: run on the message thread.
    struct ClipAction
    {
        int kind = 0; // 0 stop transport, 1 launch clip, 2 stop track clip, 3 launch scene
        int scene = 0, track = 0;
    };

    class ClipActionQueue final : public juce::AsyncUpdater
    {
    public:
        explicit ClipActionQueue (AudioEngine& e) : engine (e) {}
        ~ClipActionQueue() override { cancelPendingUpdate(); }
        void push (const ClipAction& action) noexcept;
        void handleAsyncUpdate() override;

    private:
        AudioEngine& engine;
        juce::AbstractFifo fifo { 64 };
        std::array<ClipAction, 64> actions {};
        juce::SpinLock writers;
    };

    class FocusPoster final : public juce::AsyncUpdater
    {
    public:
        explicit FocusPoster (AudioEngine& e) : engine (e) {}
        ~FocusPoster() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        AudioEngine& engine;
    };

    bool isPressed (int row, int column) const noexcept { return pressed[(size_t) row][(size_t) column].load() != 0; }
    bool noteHeld (int note) const noexcept;
    void setNoteHeld (int note, bool held) noexcept;
    void drawClipGrid (launchpad::Frame& frame) const;
    void drawPads (launchpad::Frame& frame, const PadMap& map) const;
    void sendToAll (const std::vector<juce::MidiMessage>& messages);

    AudioEngine* engine;
    std::vector<Output> outputs;
    LaunchpadModel model = 0;
    std::array<std::array<launchpad::Rgb, 9>, 9> lastSent {};
    bool forceRedraw = true;
    int mode = -1;
    std::array<std::array<std::atomic<uint8_t>, 9>, 9> pressed {};
    std::array<std::atomic<uint64_t>, 2> heldNotes {};
    std::atomic<int> trackOffset { 0 }, sceneOffset { 0 };
    std::atomic<int> flashTicks { 0 };
    int splashTicks = 0;
    int tickCount = 0;
    int logTickCount = 0;
    ClipActionQueue clipActions;
    FocusPoster focusPoster;
};
} // namespace velmora
