#pragma once

#include "control/ControllerProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace velmora
{
class AudioEngine;

// Turns the knobs, faders, pads and buttons of ordinary MIDI controllers into
// song edits and transport commands through controller profiles, and binds
// controls by MIDI learn. Messages arrive on the MIDI thread; what they ask
// for is queued, coalesced per action and index, and run on the message
// thread, where every edit goes through the engine.
class MidiMapper : private juce::AsyncUpdater
{
public:
    using Control = MidiControl;

    // One queued action; `value` is a delta for relative bindings.
    struct Pending
    {
        Control control;
        int action = 0;
        int index = 0;
        bool relative = false;
        bool invert = false;
        float value = 0.0f;
        bool fire = false;
        int strips = 8;
        int knobs = 8;
    };

    explicit MidiMapper (AudioEngine& owner);
    ~MidiMapper() override;

    // Message thread, after the profile list or the learn status changed.
    std::function<void()> onChange;
    // The action "record" toggles the tracker's MIDI recording through this.
    std::function<void()> onRecordToggle;
    // Short texts of the transport and paging actions.
    std::function<void (const juce::String&)> onStatus;

    static const std::vector<MapperAction>& actions() { return mapperActions(); }

    // --- learn (message thread) ---
    void startLearn (int action, int index);
    // Disarms a learn still waiting for its control, also one the MIDI thread
    // caught but the message thread has not bound yet.
    void cancelLearn();
    bool isLearnArmed() const noexcept { return learnArmed.load(); }
    juce::String getLearnStatus() const;
    juce::String getLastControlText() const;
    static juce::String describeControl (const Control& control);
    void assignBinding (const juce::String& profileName, const Control& control, int action, int index);

    // --- profiles (message thread) ---
    void reloadProfiles();
    std::vector<ControllerProfile> getProfiles() const;
    int profileIndexForDevice (const juce::String& portName) const;
    bool saveProfile (const ControllerProfile& profile);
    bool deleteProfile (const juce::String& name);
    bool importProfile (const juce::File& file, juce::String& error);
    // `error` (when given) says what failed and why.
    bool exportProfile (const ControllerProfile& profile, const juce::File& file, juce::String* error = nullptr);
    static std::vector<ControllerProfile> builtInProfiles() { return builtInControllerProfiles(); }

    // MIDI thread: true when the message was consumed by learn or a binding.
    bool handleIncoming (const juce::String& portName, const juce::MidiMessage& message);

    // The binding of `profile` that `message` works, and what it asks for;
    // false when none matches.
    static bool matchBinding (const ControllerProfile& profile, const juce::MidiMessage& message, Pending& out);
    // Relative encoders: 1..63 step up, 65..127 step down (two's complement), 0 and 64 stay.
    static int decodeRelative (int controllerValue) noexcept;

    // The fader law: 0 dB at 0.75, +6 dB at 1, -60 dB at 0.
    static float faderToDb (float position) noexcept;
    static float dbToFader (float gainDb) noexcept;

    int getTrackBank() const noexcept { return trackBank; }
    int getKnobPage() const noexcept { return knobPage; }

    // Runs what the MIDI thread queued at once (tests, harness); the message
    // loop does the same on its own.
    void runQueuedActions() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;
    void completeLearn (const juce::String& portName, const Control& control);
    void run (const Pending& pending);
    void notifyChanged();
    int profileIndexForDeviceLocked (const juce::String& portName) const;
    void status (const juce::String& text);

    // Posts onChange from other threads; cancelled when the mapper goes.
    struct ChangePoster final : juce::AsyncUpdater
    {
        explicit ChangePoster (MidiMapper& m) : mapper (m) {}
        void handleAsyncUpdate() override
        {
            if (mapper.onChange)
                mapper.onChange();
        }
        MidiMapper& mapper;
    };

    AudioEngine& engine;

    juce::CriticalSection profilesLock;
    std::vector<ControllerProfile> profiles;
    std::atomic<bool> learnArmed { false };
    int learnAction = 0;
    int learnIndex = 0;
    juce::String learnStatus;
    juce::String lastControlText;

    juce::CriticalSection pendingLock;
    std::vector<Pending> pending;
    bool learnCaptured = false;
    juce::String learnDevice;
    Control learnControl;

    int trackBank = 0;
    int knobPage = 0;
    ChangePoster changePoster { *this };
};
} // namespace velmora
