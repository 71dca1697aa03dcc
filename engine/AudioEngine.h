#pragma once

#include "document/Project.h"
#include "engine/ArpRuntime.h"
#include "engine/AudioGraphPlan.h"
#include "engine/Automation.h"
#include "engine/LinkSession.h"
#include "engine/MidiRecordQueues.h"
#include "engine/Sequencer.h"
#include "engine/ChannelRuntime.h"
#include "engine/InstrumentRuntime.h"
#include "engine/LiveNoteQueue.h"
#include "engine/ProjectLock.h"
#include "engine/SequencerEvent.h"
#include "instruments/PluginHost.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;

// Process-wide slots through which the drum machine's panels reach the engine
// of the main window without holding a reference to it.
struct EngineHooks
{
    static EngineHooks& instance();

    AudioEngine* engine = nullptr;
    std::function<double()> tempo;
    std::function<int (const juce::AudioProcessor*)> instrumentIndexOf;
    std::function<int (const Pattern&)> addPattern;
    std::function<void (int)> patternAdded;

    void reset();
};

struct AudioInputOption
{
    juce::String label;
    int firstChannel = 0;
    bool stereo = false;
};

// The one object that owns the song and everything that plays it. Every
// reader and editor reaches the song through readProject / mutateProject /
// copyProject / captureProjectSnapshot; the audio thread renders under the
// shared side of the same lock with a bounded wait.
class AudioEngine : public juce::AudioIODeviceCallback, public juce::MidiInputCallback
{
public:
    // A private engine for offline work opens no device, registers no hooks
    // and may be built on a worker thread.
    enum class Role
    {
        main,
        offline
    };

    using AudioGraphPlan = velmora::AudioGraphPlan;

    explicit AudioEngine (Role role = Role::main);
    ~AudioEngine() override;

    // --- the song -----------------------------------------------------------
    void readProject (const std::function<void (const Project&)>& fn) const;
    void mutateProject (const std::function<void (Project&)>& fn);
    void mutateProjectChecked (const std::function<void (Project&)>& fn) { mutateProject (fn); }
    Project copyProject() const;
    Project captureProjectSnapshot();
    void loadProject (Project p);

    uint64_t getEditGeneration() const noexcept { return editGeneration.load(); }
    double getPublishedTempo() const noexcept { return publishedTempo.load(); }

    // --- device -------------------------------------------------------------
    juce::String initialiseAudio();
    void prepare (double requestedRate, int requestedBlockSize);
    juce::String deviceStatusText() const;
    std::vector<AudioInputOption> audioInputOptions() const;
    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getBlockSize() const noexcept { return blockSize.load(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize.load(); }
    double getCpuLoad() const noexcept { return cpuLoad; }
    int getDeviceLatencySamples() const noexcept { return deviceLatencySamples.load(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    // The plug-in host of the main engine; an offline engine has none, since
    // it must not read or write the known-plug-in list.
    PluginHost* getPluginHost() noexcept { return pluginHost.get(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // --- render -------------------------------------------------------------
    // Renders as many samples as `out` holds; `out` arrives cleared.
    void renderBlock (juce::AudioBuffer<float>& out);

    // The master meter for views (no lock; the values may come from two blocks).
    MeterLevels masterLevels() const noexcept { return masterMeter; }
    // A track's meter, or the master's for -1 or an index without a channel.
    MeterLevels trackLevels (int track) const;

    // Chunks that could not take the lock in time and stayed silent.
    int64_t getSilentChunkCount() const noexcept { return silentChunks.load(); }
    int64_t getRenderedChunkCount() const noexcept { return renderedChunks.load(); }

    void setPlaying (bool shouldPlay) noexcept;
    bool isPlaying() const noexcept { return playing.load() != 0; }
    void requestAllNotesOff (bool resetProcessors) noexcept;
    void requestLocate (double beats) noexcept;
    double getPublishedPositionBeats() const noexcept { return publishedPositionBeats.load(); }

    // --- live notes ---------------------------------------------------------
    void noteOn (int track, int note, int instrument, float velocity, int voiceTag = 0, int flags = 0);
    void noteOff (int track, int note, int instrument, int voiceTag = 0);
    int setSelectedInstrument (int index);
    int getSelectedInstrument() const noexcept { return selectedInstrument.load(); }

    // --- queries for tests and tools ------------------------------------------
    // A copy of the published plan (empty when none); takes the shared side.
    AudioGraphPlan copyPlan() const;
    int numChannelRuntimes() const;
    int numInstrumentRuntimes() const;
    int projectLockValue() const noexcept { return projectLock.value(); }
    bool isOffline() const noexcept { return role == Role::offline; }

    // Wait used by the render's bounded read lock, in seconds.
    double renderLockWait (int numSamples) const noexcept;

    bool masterSoftClipDisabled = false;

    // --- sequencer ---------------------------------------------------------
    // The events of the block rendered last (sequencer and arpeggiators);
    // for offline callers between blocks only.
    const std::vector<SequencerEvent>& lastBlockEvents() const noexcept { return blockEvents; }
    // Events that did not fit into the block's reserved event list.
    int64_t droppedSequencerEvents() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }
    int publishedClip() const noexcept { return publishedClipId.load(); }
    int publishedPatternRow() const noexcept { return publishedRow.load(); }

private:
    void sequenceBlock (int numSamples, int trackCount, int instrumentCount);
    void afterInstrumentsBlock (int numSamples, int trackCount, int instrumentCount);
    void afterMixBlock();
    void resetSequencerOnRequest (bool located);

    std::unique_ptr<SequencerState> sequencer = std::make_unique<SequencerState>();
    std::atomic<int> publishedClipId { -1 };
    std::atomic<int> publishedRow { 0 };
    std::atomic<int64_t> droppedEvents { 0 };
    bool blockRolled = false;
    double blockStartBeats = 0.0;
    double blockStartTempo = 126.0;

public:
    // --- transport ---------------------------------------------------------
    class VelmoraPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit VelmoraPlayHead (AudioEngine& e) : engine (e) {}
        juce::Optional<PositionInfo> getPosition() const override;
        bool canControlTransport() override { return false; }
        void transportPlay (bool) override {}
        void transportRecord (bool) override {}
        void transportRewind() override {}

    private:
        AudioEngine& engine;
    };

    struct MetronomeClick
    {
        int sampleOffset = 0;
        bool accent = false;
    };

    void play();
    void togglePlay();
    void stop();
    void stopAndRewind();
    void stopPreview();
    void setPlayMode (int mode);
    int getPlayMode() const noexcept { return playMode.load(); }
    void setPositionBeats (double beat);
    bool previewPattern (int patternId, int track);
    bool previewPatterns (const std::vector<std::pair<int, int>>& patternAndTrack);
    bool launchClip (int scene, int track);
    bool launchScene (int scene);
    void stopTrackClip (int track);
    LiveLaunchState liveLaunchState();
    int playingRowOfPattern (int patternId, int trackHint);
    double playingPositionOfPattern (int patternId, int trackHint);
    double positionBeats() const noexcept;
    double displayPositionBeats() const noexcept;
    double songPositionBeats() const noexcept;
    double getSavedSongPositionBeats() const noexcept { return savedSongPositionBeats.load(); }
    void silenceInstrument (int instrument);
    // The offline render's entry: clears the block unless it is marked clear,
    // then renders it with denormals flushed.
    void renderOfflineBlock (juce::AudioBuffer<float>& block);
    juce::AudioPlayHead* getPlayHead() noexcept { return &playHead; }
    // The clicks scheduled for the block rendered last.
    int metronomeClickCountForBlock() const noexcept { return metronomeClickCount; }
    MetronomeClick metronomeClickAt (int index) const noexcept { return metronomeClicks[(size_t) juce::jlimit (0, 7, index)]; }

private:
    void midiPanic();
    void scheduleMetronome (double start, double end, int numSamples) noexcept;

    std::atomic<int> playMode { 0 };
    std::atomic<double> savedSongPositionBeats { 0.0 };
    VelmoraPlayHead playHead { *this };
    std::array<MetronomeClick, 8> metronomeClicks {};
    int metronomeClickCount = 0;

public:
    // --- tempo sync --------------------------------------------------------
    class LinkTransportUpdater : public juce::AsyncUpdater
    {
    public:
        explicit LinkTransportUpdater (AudioEngine& e) : engine (e) {}
        void handleAsyncUpdate() override;

    private:
        AudioEngine& engine;
    };

    void setBpm (double bpm);
    void setLinkEnabled (bool on);
    void setLinkStartStopSync (bool on);
    bool isLinkEnabled() const noexcept;
    int linkPeerCount() const noexcept;
    sync::LinkBlockInfo linkSyncStep (int numSamples, bool isRolling, double songTempo) noexcept;

private:
    sync::LinkSession& ensureLinkSession();

    std::unique_ptr<sync::LinkSession> linkSessionOwner;
    sync::LinkSession* linkSession = nullptr;
    sync::LinkSyncState linkSync;
    std::atomic<int> linkTransportRequest { 0 };
    LinkTransportUpdater linkTransportUpdater { *this };

public:
    // --- arpeggiator -------------------------------------------------------
    static ArpStep stepArpGate (const ArpNote* held, int heldCount, const arpgate::Settings& settings, int stepIndex) noexcept
    {
        return velmora::stepArpGate (held, heldCount, settings, stepIndex);
    }
    static double arpGridBeats (int rate) noexcept { return velmora::arpGridBeats (rate); }
    // The step the arpeggiator editor shows for an instrument, -1 when idle.
    int arpDisplayStep (int instrument) const noexcept;

private:
    void refreshArpeggiators (int instrumentCount) noexcept;
    bool routeLiveNoteToArpeggiator (const LiveNoteEvent& live, int trackCount) noexcept;
    void runArpeggiators (int numSamples, int instrumentCount) noexcept;

    std::unique_ptr<std::array<ArpRuntime, kArpSlots>> arps = std::make_unique<std::array<ArpRuntime, kArpSlots>>();
    std::array<bool, kArpSlots> arpActive {};
    ArpOutput arpOutput;

public:
    // --- automation --------------------------------------------------------
    class VstParamTouchWatcher;

    std::vector<AutomationTarget> listAutomationTargets (int track);
    int addOrRevealAutomationLane (int track, const AutomationTarget& target, float initialValue);
    ParamTouch lastTouchedParameter() const;
    void reportParameterTouch (const ParamTouch& touch);
    bool isWritingAutomation() const noexcept { return automationWriting.load(); }
    int assignedTrackOf (int instrument) const noexcept;

private:
    void applyAutomation (double startBeat, int trackCount, int instrumentCount, double rate, int numSamples);
    void refreshAutomationCache();

    std::atomic<bool> automationWriting { false };
    mutable juce::SpinLock paramTouchLock;
    ParamTouch paramTouch;
    // Per track and lane: the lane's parameter name holds "cut" or "lift".
    // Worked out on every commit, so the audio thread never builds strings.
    std::vector<std::vector<uint8_t>> laneFollowsBrightness;

public:
    // --- midi record -------------------------------------------------------
    void setMidiRecordSettings (const midirec::Settings& settings);
    void setMidiRecordEnabled (bool enabled);
    int drainMidiRecordEvents (std::vector<midirec::Event>& out);
    void queueMidiRecordStepAdvance();
    bool takeLearnedAdvanceTrigger (midirec::Trigger& out);
    // The MIDI input path's writer into the record queue (one writer at a time).
    bool queueMidiInRecordEvent (const midirec::Event& event) noexcept { return midiInRecordQueue.push (event); }
    void armAdvanceTriggerLearn (bool armed) noexcept { learnArmed.store (armed); }
    // The MIDI input path's hand-over of the first trigger seen while learning.
    void learnAdvanceTrigger (int kind, int number, int channel) noexcept;
    bool isMidiRecording() const noexcept { return recMode.load() != 0 && recEnabled.load(); }
    float getTempoScale() const noexcept { return tempoScale.load(); }
    bool isMetronomeEnabled() const noexcept { return metronomeEnabled.load(); }
    int64_t recordDeviceHash() const noexcept { return recDeviceHash.load(); }
    int recordChannel() const noexcept { return recChannel.load(); }
    int recordAdvanceTrigger() const noexcept { return recAdvanceTrigger.load(); }

private:
    void publishMidiRecordSettings();

    juce::CriticalSection recSettingsLock;
    midirec::Settings recSettings;
    std::atomic<int> recMode { 0 };
    std::atomic<bool> recEnabled { false };
    std::atomic<int64_t> recDeviceHash { 0 };
    std::atomic<int> recChannel { 0 };
    std::atomic<int> recAdvanceTrigger { 0 };
    std::atomic<bool> metronomeEnabled { false };
    std::atomic<float> tempoScale { 1.0f };
    std::atomic<bool> learnArmed { false };
    std::atomic<int> learnedTrigger { 0 };
    midirec::EventQueue<512> midiInRecordQueue;
    midirec::EventQueue<256> renderRecordQueue;

    // --- solo ----------------------------------------------------------------
    // Group tracks that a soloed track plays through stay audible.
    void markImplicitSolo (int trackCount) noexcept;
    std::array<bool, kMaxTracks> implicitSolo {};

private:
    void commitProjectChange();
    void ensureTrackRuntime (int count);
    void ensureInstrumentRuntime (int count);
    void rebuildAudioGraphPlan();
    void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples);

    void consumeRequests (int instrumentCount);
    void drainLiveNotes (int trackCount, int instrumentCount);
    void dispatchEvent (const SequencerEvent& event, int instrumentCount);
    void renderInstrumentsRange (int start, int count, int trackCount, int instrumentCount);
    void renderHostedInstruments (int numSamples, int trackCount, int instrumentCount);
    void mixBlock (juce::AudioBuffer<float>& out, int numSamples, int trackCount);
    void mixTrack (int track, juce::AudioBuffer<float>& out, int numSamples, int trackCount, bool anySolo);
    void finishMaster (juce::AudioBuffer<float>& out, int numSamples);

    const Role role;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<PluginHost> pluginHost;

    mutable ProjectLock projectLock;
    Project project;

    std::vector<std::unique_ptr<InstrumentRuntime>> instrumentRuntimes;
    std::vector<std::unique_ptr<ChannelRuntime>> channelRuntimes;
    ChannelRuntime masterChannel;

    AudioGraphPlan* plan = nullptr;
    std::vector<std::shared_ptr<AudioGraphPlan>> retiredPlans;

    std::array<juce::AudioBuffer<float>, kMaxTracks> trackBuffers;
    juce::AudioBuffer<float> instrumentScratch;
    std::vector<SequencerEvent> blockEvents;
    LiveNoteQueue liveNotes;

    std::atomic<uint8_t> playing { 0 };
    std::atomic<double> publishedPositionBeats { 0.0 };
    std::atomic<int64_t> publishedPositionTicks { 0 };
    std::atomic<int> selectedInstrument { 0 };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
    std::atomic<int> maxBlockSize { 2048 };
    double cpuLoad = 0.0;
    std::atomic<int> deviceLatencySamples { 0 };
    std::atomic<double> outputLatencySeconds { 0.0 };
    float masterGainPrevious = 1.0f;
    MeterLevels masterMeter;
    ScopeRing masterScope;

    std::atomic<uint64_t> editGeneration { 1 };
    double renderPositionBeats = 0.0;
    double tempoBpm = 126.0;
    std::atomic<double> publishedTempo { 126.0 };
    std::atomic<uint8_t> locateRequested { 0 };
    std::atomic<double> locateTargetBeats { 0.0 };
    std::atomic<uint8_t> allNotesOffRequested { 0 };
    std::atomic<uint8_t> resetProcessorsRequested { 0 };

    std::atomic<int64_t> silentChunks { 0 };
    std::atomic<int64_t> renderedChunks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace velmora
