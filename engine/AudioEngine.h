#pragma once

#include "engine/SilentInstruments.h"

#include "control/LaunchpadController.h"
#include "control/MidiMapper.h"
#include "document/AtomicFile.h"
#include "document/PatternBundle.h"
#include "document/Project.h"
#include "document/SplitByInstruments.h"
#include "engine/ArpRuntime.h"
#include "engine/AudioClipPool.h"
#include "engine/AudioGraphPlan.h"
#include "engine/AudioWriters.h"
#include "engine/Automation.h"
#include "engine/LinkSession.h"
#include "engine/MidiRecordQueues.h"
#include "engine/Sequencer.h"
#include "engine/ChannelRuntime.h"
#include "engine/ClipPlayer.h"
#include "engine/FrozenPatternPlayer.h"
#include "engine/GlobalFxSlots.h"
#include "engine/InsertChain.h"
#include "engine/InstrumentRuntime.h"
#include "engine/LiveNoteQueue.h"
#include "engine/MidiPorts.h"
#include "engine/ProjectLock.h"
#include "engine/SamplerTypes.h"
#include "engine/SequencerEvent.h"
#include "instruments/BankPresetInfo.h"
#include "instruments/PluginHost.h"
#include "instruments/PluginPresetLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora
{
class AudioEngine;
class OfflineRenderJob;
namespace samplerfiles
{
class SampleDecodeBudget;
}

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

// Why no audio device is open when the device manager found none to open
// and said nothing: per kind of output, what is missing. Scans the devices.
juce::String describeMissingAudioDevice (juce::AudioDeviceManager& manager);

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

    // The song an engine starts with: the demo, as the program opens, or an
    // empty one for callers that load their own song straight away.
    enum class FirstSong
    {
        demo,
        empty
    };

    explicit AudioEngine (Role role = Role::main, FirstSong firstSong = FirstSong::demo);
    ~AudioEngine() override;

    // --- the song -----------------------------------------------------------
    void readProject (const std::function<void (const Project&)>& fn) const;
    // An edit that throws `IdsExhausted` is passed on; when the song had
    // fewer than kIdsKeptForUndoingAnEdit ids left it is first put back as it was.
    void mutateProject (const std::function<void (Project&)>& fn);
    static constexpr int64_t kIdsKeptForUndoingAnEdit = 1 << 20;
    // The edit entry for edits that grow the song: the edit is made on a copy
    // first, outside the exclusive lock, and the song takes the result only
    // when it can still be saved and opened again; otherwise `EditRefused`
    // is thrown with the save's own reason and the song stays as it was.
    // Whatever `fn` throws leaves the song as it was too.
    void mutateProjectChecked (const std::function<void (Project&)>& fn);
    // For the engine's own operations that grow the song (they build
    // processors before they take the lock): throws `EditRefused` with the
    // save's reason when the song, with a stand-in for what the operation
    // adds, could not be saved and opened again; nothing is changed.
    void requireRoomFor (const std::function<void (Project&)>& standIn) const;
    // The stand-ins of an effect put into an insert chain (track -1: the
    // master; a `slot` past the chain's end: appended) or a global slot, and
    // of a new instrument.
    void requireRoomForInsert (int track, int slot, const juce::String& effectId) const;
    void requireRoomForGlobalFx (int slot, const juce::String& effectId) const;
    void requireRoomForInstrument (Instrument standIn) const;
    Project copyProject() const;
    Project captureProjectSnapshot();
    void loadProject (Project p);

    uint64_t getEditGeneration() const noexcept { return editGeneration.load(); }
    // Whether the song changed since it was loaded or last saved here: every
    // edit moves the edit counter past the mark a load or a save leaves, and
    // a knob turned in a plug-in's or an effect's own editor changes the
    // state the song saves with it.
    bool hasUnsavedChanges() const noexcept
    {
        return editGeneration.load() != savedGeneration.load() || userParameterTouches.load() != savedParameterTouches.load();
    }
    // The song is given up unsaved (the program closes without saving it):
    // the freeze files written here that no song saved from here refers to
    // are removed, as loading another song removes them.
    void discardUnsavedFreezeFiles();
    double getPublishedTempo() const noexcept { return publishedTempo.load(); }
    // The tempo the transport plays at now; previews that keep their own clock follow it.
    double transportBpm() const noexcept { return publishedTempo.load(); }

    // --- device -------------------------------------------------------------
    // Opens the audio device and MIDI ports; returns why no device could be
    // opened (the device's own message, or what is missing), empty on success.
    juce::String initialiseAudio();
    void prepare (double requestedRate, int requestedBlockSize);
    juce::String deviceStatusText() const;
    std::vector<AudioInputOption> audioInputOptions() const;
    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getBlockSize() const noexcept { return blockSize.load(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize.load(); }
    double getCpuLoad() const noexcept { return cpuLoad.load (std::memory_order_relaxed); }
    int getDeviceLatencySamples() const noexcept { return deviceLatencySamples.load(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    // The plug-in host of the main engine, which scans, keeps the
    // known-plug-in list and shows editors; an offline engine offers none,
    // though it still makes the song's plug-ins from that list.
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

    // Audio thread: runs a channel's active EQ bands in place over channels 0
    // and 1 of the buffer, from startSample for numSamples samples.
    static void processChannelEq (ChannelRuntime& channel, juce::AudioBuffer<float>& buffer, int startSample,
                                  int numSamples) noexcept;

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
    // Live notes queued and not yet taken by the audio thread.
    int pendingLiveNoteCount() const noexcept { return liveNotes.numReady(); }
    // Moves the queued live notes to the end of `out` in queue order and
    // returns how many; for tests and tools of an engine whose device is not
    // running, since the audio thread is the queue's one reader.
    int takeQueuedLiveNotes (std::vector<LiveNoteEvent>& out);
    // True while the tracker is the focused panel; MIDI input routing and
    // step recording read it from their own threads.
    std::atomic<bool> trackerFocused { false };
    // The normalised value (0..1) of a parameter of an instrument's hosted
    // plug-in, or -1 when the instrument, its plug-in or the parameter is
    // not there. Message thread (the MIDI mapper).
    float pluginParameterValue (int instrument, int parameter);

    // --- bundles ---
    struct PatternImportResult
    {
        bool ok = false;
        juce::String error;
        std::vector<int32_t> patternIds; // in bundle order
        int32_t instrumentsAdded = 0;
    };

    // Adds a bundle read beforehand to the song as one edit, reusing equal
    // instruments, then brings the added instruments to life. Message thread.
    PatternImportResult importPatternBundle (const PatternBundle& bundle);

private:
    void restoreImportedInstrumentRuntime (int index, const Instrument& instrument);

public:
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
    // Off in a private render engine: no view ever reads its meters or
    // scopes, so the mix leaves them as they are and skips measuring.
    bool metersWatched = true;

    // --- structure -------------------------------------------------------------
    // Track and pattern edits that move runtimes with the song. All refusals
    // are silent (-1 or false) and leave the song as it was, but for a new
    // track that would make a song the save refuses: that throws
    // `EditRefused` (see mutateProjectChecked).
    bool canAddTrack (int kind) const;
    int addAudioTrack (const juce::String& name);
    int addGroupTrack (const juce::String& name);
    bool removeTrack (int track);
    bool removeGroupTrack (int track);
    int duplicateTrack (int track);
    // (instrument index, notes) in instrument order.
    std::vector<std::pair<int, int>> instrumentsInPattern (int patternId) const;
    std::vector<std::pair<int, int>> instrumentsOnTrack (int track) const;
    TrackSplitResult splitPatternByInstruments (int patternId, const std::set<int>& instruments);
    TrackSplitResult splitClipByInstruments (int clipId, const std::set<int>& instruments);
    TrackSplitResult splitTrackByInstruments (int track, const std::set<int>& instruments);
    // The sample file of a single-sample sampler instrument, or empty.
    juce::String sourceSamplePath (int instrument) const;

    // --- saving --------------------------------------------------------------
    // Writes the song to the file and carries the sample files it made for
    // itself into the "Samples" folder beside it; the live song then refers to
    // the copies. On failure nothing is written, the live song is unchanged
    // and `error` says why.
    bool saveProject (const juce::File& file, juce::String* error = nullptr);

    // --- sequencer ---------------------------------------------------------
    // The events of the block rendered last (sequencer and arpeggiators);
    // for offline callers between blocks only.
    const std::vector<SequencerEvent>& lastBlockEvents() const noexcept { return blockEvents; }
    // Events that did not fit into the block's reserved event list.
    int64_t droppedSequencerEvents() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }
    int publishedClip() const noexcept { return publishedClipId.load(); }
    int publishedPatternRow() const noexcept { return publishedRow.load(); }

    // --- offline render and freeze ---
    struct FreezeOutcome
    {
        bool ok = false;
        juce::String error;
    };

    // Tells every hosted processor whether it runs offline.
    void setNonRealtime (bool nonRealtime);
    // Waits until every background load of the song (decoded clips, impulse
    // responses, samples) has finished; false when the timeout passed first.
    bool waitForPendingLoads (int timeoutMs);
    int findFreezeTrack (int patternId, int preferredTrack) const;
    std::unique_ptr<OfflineRenderJob> createPatternFreezeJob (int patternId, int trackIndex, juce::String& error);
    FreezeOutcome freezePattern (int patternId, int trackIndex);
    FreezeOutcome commitPatternFreeze (int patternId, int trackIndex, const juce::AudioBuffer<float>& audio,
                                       const OfflineRenderJob& job);
    bool unfreezePattern (int patternId);
    bool isPatternFrozen (int patternId) const;

    // --- frozen patterns ---
    // Audio thread, inside renderBlock: a frozen-audio event plays its
    // pattern's freeze file into the track's bus; after the block's events the
    // players hand stopped voices to their fades and render those; a reset
    // (transport request, song load) silences every player at once.
    void renderFrozenPattern (const SequencerEvent& event, const Project& song) noexcept;
    int finishFrozenVoices (int numSamples, int trackCount) noexcept;
    void resetFrozenVoices() noexcept;
    // A track slot's player, null outside 0..31; for offline callers between blocks.
    const FrozenPatternPlayer* frozenPlayer (int track) const noexcept;

private:
    bool dispatchFrozenEvent (const SequencerEvent& event) noexcept;
    void releaseFrozenVoice (FrozenPatternPlayer& player, int offset, bool nearEnd) noexcept;
    std::array<FrozenPatternPlayer, kMaxTracks> frozenPlayers;

    // Of `candidates`, the freeze files the song no longer uses: their decoded
    // audio is let go, and those this engine wrote that no song it saved
    // refers to are removed from disk. Message thread, outside the lock.
    void releaseUnusedFreezeFiles (const juce::StringArray& candidates);
    juce::StringArray freezeFilesWrittenHere() const;
    void noteSavedFreezeFiles (const Project& saved);
    // The places a song keeps the files it made for itself: the unsaved-song
    // folders under the project-samples settings, and a saved song's own.
    static juce::Array<juce::File> sampleRootsFor (const Project& song);
    // Freeze files written by this engine, and those a song it saved refers to.
    mutable std::mutex freezeFilesLock;
    juce::StringArray freezeFilesWritten, freezeFilesSaved;

public:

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
    bool isLinkStartStopSyncEnabled() const noexcept;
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
    std::array<std::atomic<bool>, kArpSlots> arpActive {}; // also read by the MIDI input thread
    // Slots from here on are idle and inactive, so a block need not look at
    // them: only an instrument's own slot wakes, and it lies below the count.
    int arpSlotsInUse = kArpSlots; // audio thread
    ArpOutput arpOutput;

public:
    // --- automation --------------------------------------------------------

    std::vector<AutomationTarget> listAutomationTargets (int track);
    int addOrRevealAutomationLane (int track, const AutomationTarget& target, float initialValue);
    ParamTouch lastTouchedParameter() const;
    void reportParameterTouch (const ParamTouch& touch);
    // A watcher's report of a parameter move: dropped while the engine's own
    // automation is writing, so playback never reads as a user touch.
    void reportUserParameterTouch (const ParamTouch& touch);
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
    // --- track automation, metronome and insert watchers ---
    // The mixer's report of a touched track control, in lane target terms.
    void reportTouchedControl (int track, const AutomationTarget& target, float value);

private:
    // The mix of a track whose lanes drive its own volume, pan, mute or sends;
    // false (nothing done) when the track takes the plain path.
    bool mixAutomatedTrack (int track, juce::AudioBuffer<float>& out, int numSamples, int trackCount, bool audible) noexcept;
    void soundMetronome (juce::AudioBuffer<float>& out, int numSamples) noexcept;
    // Gives every insert processor of the channel a watcher naming its slot and track.
    void syncInsertWatchers (ChannelRuntime& channel, int track);
    void syncInsertWatchers (ChannelRuntime& channel);
    void syncAllInsertWatchers();

    int clickSamplesLeft = 0;
    bool clickAccent = false;
    double clickPhase = 0.0;

public:
    // --- midi record -------------------------------------------------------
    void setMidiRecordSettings (const midirec::Settings& settings);
    void setMidiRecordEnabled (bool enabled);
    int drainMidiRecordEvents (std::vector<midirec::Event>& out);
    void queueMidiRecordStepAdvance();
    bool takeLearnedAdvanceTrigger (midirec::Trigger& out);
    // The MIDI input path's writer into the record queue; the MIDI thread and
    // the message thread's step advance take turns on a spin lock.
    bool queueMidiInRecordEvent (const midirec::Event& event) noexcept
    {
        const juce::SpinLock::ScopedLockType writers (midiInRecordWriters);
        return midiInRecordQueue.push (event);
    }
    void armAdvanceTriggerLearn (bool armed) noexcept { learnArmed.store (armed); }
    // True while a skip-button learn waits for a control; false once one was
    // caught or the learn was dropped.
    bool isLearningAdvanceTrigger() const noexcept { return learnArmed.load(); }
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
    juce::SpinLock midiInRecordWriters;
    midirec::EventQueue<256> renderRecordQueue;

public:
    // --- MIDI ports ------------------------------------------------------------
    // The view a Launchpad grid button asks the main window to show.
    enum LaunchpadFocus : int
    {
        clipGridFocus = 0,
        padsOrKeysFocus = 1
    };
    std::function<void (LaunchpadFocus)> onLaunchpadFocus;
    std::atomic<int> launchpadFocus { clipGridFocus };

    // Where an incoming message came from; `present` is false for a message
    // without a source port.
    struct MidiSourceInfo
    {
        bool present = false;
        juce::String name;
        juce::String identifier;
    };

    // MIDI thread: log, controller mapping, Launchpad translation, routing.
    void handleIncomingMidiFrom (const MidiSourceInfo& source, const juce::MidiMessage& message);
    // MIDI thread: step-advance learning, MIDI recording and live notes.
    void routeIncomingMidi (juce::MidiInput* source, const juce::MidiMessage& message);
    void routeIncomingMidiFrom (const MidiSourceInfo& source, const juce::MidiMessage& message);

    // Message thread: opens new input ports and closes vanished ones.
    void updateMidiInputs();
    juce::StringArray getOpenMidiInputs() const { return openMidiInputs; }
    std::vector<std::pair<juce::String, juce::String>> getMidiInputDevices();
    std::vector<std::pair<juce::String, juce::String>> getMidiOutputDevices();

    // Any thread: one time-stamped line for the MIDI log.
    void logMidi (const juce::String& text);
    // Message thread: writes the pending lines to the log file.
    void flushMidiLog();
    static juce::File midiLogFile();

    // The system's ports; tests put a stand-in here before initialiseAudio.
    // An offline engine has none and opens nothing.
    void setMidiPortSystem (std::unique_ptr<MidiPortSystem> system);
    // Message thread: opens the first MIDI output as the default one.
    void openDefaultMidiOutput();
    bool hasDefaultMidiOutput() const noexcept { return midiOutput != nullptr; }
    // Note-offs for every note held on the default output, then sustain and
    // sostenuto off, all-notes-off and all-sound-off on every channel.
    void midiPanic();

    LaunchpadController& getLaunchpad() noexcept { return launchpad; }
    MidiMapper& getMidiMapper() noexcept { return midiMapper; }
    MidiPortSystem* getMidiPortSystem() noexcept { return midiPorts.get(); }
    // Message thread: the MIDI side of initialiseAudio alone (record timer and
    // first port scan), for a harness that plays no audio.
    void startMidiWithoutAudio();
    // Bit j: the instrument's sampler slot j holds audio (a channel and more
    // than one frame). 0 for an index outside the runtime instruments.
    uint64_t loadedPadMask (int instrument) const;

private:
    struct MidiOutputSlot
    {
        std::unique_ptr<MidiOutputPort> port;
        std::atomic<int64_t> hash { 0 };
        std::atomic<MidiOutputPort*> device { nullptr }; // what the audio thread sends to
        juce::String identifier;
    };

    static int64_t midiDeviceHash (const juce::String& identifier) noexcept;
    // Message thread: opens a slot for every device a MIDI track names.
    void openTrackMidiOutputs (const juce::StringArray& identifiers);
    MidiOutputPort* trackMidiOutput (const Track& track) const noexcept;
    void sendToMidiOutput (MidiOutputPort* port, const juce::MidiMessage& message) noexcept;
    // Message thread: bank select and program change on the default output.
    void sendBankAndProgram (int channel, int bank, int program);
    void closeMidiPorts();

    std::unique_ptr<MidiPortSystem> midiPorts;
    std::unique_ptr<MidiOutputPort> midiOutput;
    HeldNotes midiOutputHeldNotes;
    std::array<MidiOutputSlot, 8> midiOutputSlots;
    LaunchpadController launchpad { this };
    MidiMapper midiMapper { *this };
    juce::StringArray openMidiInputs;
    juce::String midiPortReport;
    juce::CriticalSection midiLogLock;
    juce::StringArray midiLogLines;
    bool midiLogStarted = false;
    std::atomic<int> midiLoggedCount { 0 };
    int recTickCount = 0;
    static constexpr int kMidiScanTicks = 30;

    // --- solo ----------------------------------------------------------------
    // Group tracks that a soloed track plays through stay audible.
    void markImplicitSolo (int trackCount) noexcept;
    std::array<bool, kMaxTracks> implicitSolo {};

public:
    // --- soundfont ---
    // SoundFont (SF2 / SFZ) instruments and their edits. Files are parsed
    // before the exclusive lock is taken; the sections only swap shared data.
    int addSoundFontInstrument (const juce::File& file, juce::String* error = nullptr, juce::StringArray* warnings = nullptr);
    bool loadSoundFontIntoInstrument (int index, const juce::File& file, juce::String* error = nullptr,
                                      juce::StringArray* warnings = nullptr);
    std::shared_ptr<const SoundFontPlayer::SoundFontData> getSoundFontData (int index) const;
    void getSoundFontActiveKeys (std::array<bool, 128>& keys, int index);
    Sf2Modifiers getSf2Modifiers (int index) const;
    bool setSf2Modifiers (int index, const Sf2Modifiers& modifiers);
    std::vector<Sf2ZoneOverride> getSf2ZoneOverrides (int index) const;
    bool setSf2ZoneOverride (int index, const Sf2ZoneOverride& zoneOverride);
    bool revertSf2Zone (int index, int bankIndex, int presetIndex, int zoneIndex);
    bool resetSf2Tweaks (int index);
    // `error` (when given) says why the zone's file could not be written.
    int extractSf2ZoneToSampleInstrument (int index, int bankIndex, int presetIndex, int zoneIndex,
                                          juce::String* error = nullptr);

    // Audition of buffers, files and SoundFonts into the master, outside the song.
    bool previewAudioBuffer (const juce::AudioBuffer<float>& buffer, double rate, int startSample, int endSample);
    bool previewAudioFile (const juce::File& file);
    bool previewSoundFontFile (const juce::File& file);
    // Plays a pad (or note above the base note) of a sampler instrument on the
    // selected track, as the pad editor and the browser audition it.
    void triggerPreviewNote (int instrumentIndex, int pad, float velocity);
    void stopAudition();
    // Source sample under the preview cursor, -1 when no buffer plays.
    double getPreviewDisplayPosition() const noexcept { return previewDisplayPosition.load(); }
    bool isPreviewPlaying() const noexcept { return previewBufferPlaying.load() || previewSoundFontPlaying.load(); }

private:
    bool isSoundFontIndex (int index) const;
    // Selects a bank and preset (indexes into the parsed lists) of a SoundFont
    // instrument and records their names.
    bool selectSoundFontPreset (int index, int bankIndex, int presetIndex);
    // Reloads a saved SoundFont instrument's bank and re-applies its edits.
    void restoreSoundFontInstrument (int index, const Instrument& record);
    // The banks and presets of a SoundFont instrument as its player has them.
    void fillSoundFontBankPresetInfo (BankPresetInfo& info, int index, const Instrument& record, bool includeLists) const;
    // The duplicate's player shares the source's data and takes the copy's edits.
    static void copySoundFontRuntime (const InstrumentRuntime& source, InstrumentRuntime& target, const Instrument& copy);
    // Edits the override list of a SoundFont instrument; the edited tables are
    // built outside the exclusive section and swapped in.
    bool updateSf2Zones (int index, const std::function<void (std::vector<Sf2ZoneOverride>&)>& edit, bool resetModifiers);
    void dispatchSoundFontEvent (InstrumentRuntime& runtime, const SequencerEvent& event, int track);
    void renderSoundFonts (int start, int count, int trackCount, int instrumentCount);
    void renderPreview (juce::AudioBuffer<float>& out, int numSamples);

    struct PreviewLock
    {
        std::atomic<int> flag { 0 };
        void lock() noexcept;
        bool tryLock() noexcept { int expected = 0; return flag.compare_exchange_strong (expected, 1); }
        void unlock() noexcept { flag.store (0); }
    };
    PreviewLock previewLock;
    juce::AudioBuffer<float> previewBuffer;
    double previewSampleRate = 44100.0;
    double previewPlayPosition = 0.0;
    int previewStartOffset = 0;
    std::atomic<double> previewDisplayPosition { -1.0 };
    std::atomic<bool> previewBufferPlaying { false };
    std::unique_ptr<SoundFontPlayer> previewPlayer;
    int previewNoteTimeLeft = 0;
    bool previewNoteReleased = false;
    std::atomic<bool> previewSoundFontPlaying { false };

private:
    void resyncAfterStructureChange();
    void insertChannelRuntime (int index);
    void finishRemovedTrack (std::unique_ptr<ChannelRuntime> removed);
    bool removeTrackWhere (int track, const std::function<bool (const Track&)>& allowed);
    std::unique_ptr<ChannelRuntime> removeChannelRuntime (int index);
    TrackSplitResult splitWithNewTrack (const std::function<int (const Project&)>& sourceTrackOf,
                                        const std::set<int>& instruments,
                                        const std::function<TrackSplitResult (Project&)>& split);

public:
    // --- sampler ---
    struct SlicedInstrumentResult
    {
        bool ok = false;
        int instrumentIndex = -1;
        int padCount = 0;
        bool truncated = false;
        int patternId = -1;
        juce::String error;
    };

    juce::File getProjectSampleFolder() const;
    bool getInstrumentSampleSlot (int instrument, SampleSlot& slot, juce::String& filePath, int slotIndex = -1);
    // `error` (when given) says why the edited sample's file could not be written.
    bool commitEditedInstrumentSample (int instrument, const SampleSlot& edited, int slotIndex = -1,
                                       juce::String* error = nullptr);
    bool getAudioClipSample (int clipId, SampleSlot& slot, juce::String& filePath) const;
    bool commitEditedAudioClipSample (int clipId, const SampleSlot& edited, juce::String* error = nullptr);

    // `error` (when given) says why no instrument was made; `note` that the
    // file was cut to what a slot takes.
    int addSampleInstrument (const juce::File& file, juce::String* error = nullptr, juce::String* note = nullptr);
    bool loadSampleIntoInstrument (int instrument, const juce::File& file, int slotIndex);

    bool setSamplerPadLayout (int instrument, int layout, int baseNote = -1);
    int getSamplerPadLayout (int instrument) const;
    int getSamplerBaseNote (int instrument) const;
    bool loadPadSample (int instrument, int pad, const juce::File& file);
    bool updatePadSample (int instrument, int pad, const SampleSlotParams& params, int loopMode = -1, int oneShot = -1,
                          const juce::String& name = {});
    bool clearPad (int instrument, int pad);
    bool copyPad (int instrument, int sourcePad, int targetPad);
    bool setPadVelocityZones (int instrument, int pad, const std::vector<PadVelocityZone>& zones, bool interpolate);
    bool setPadLayers (int instrument, int pad, const std::vector<PadLayer>& layers, int mainVelLo, int mainVelHi,
                       int rrMode);
    bool addSampleLayerToPad (int instrument, int pad, const juce::File& file);
    std::vector<PadLayer> getPadLayers (int instrument, int pad, int* mainVelLo = nullptr, int* mainVelHi = nullptr,
                                        int* rrMode = nullptr) const;
    PadStates getPadStates (int instrument);

    SlicedInstrumentResult createSlicedSamplerInstrument (const SampleSlot& source, const juce::File& sourceFile,
                                                          const std::vector<SliceMarker>& markers,
                                                          const MultiPadExportOptions& options, const juce::String& name,
                                                          double patternBeats);
    KitImportResult importKitIntoPadSampler (const juce::File& source, int targetInstrument);

    // Runs `fn` on an instrument's sampler under the shared lock; false for a bad index.
    bool readSampler (int instrument, const std::function<void (const BuiltinSampler&)>& fn) const;

private:
    // --- sampler ---
    void dispatchSamplerEvent (const SequencerEvent& event, const Instrument& instrument, InstrumentRuntime& runtime,
                               int track) noexcept;
    void renderSamplers (int start, int count, int trackCount, int instrumentCount) noexcept;
    // Builds a sampler's runtime from its record and swaps it in whole.
    void restoreSamplerRuntime (int index, const Instrument& record);
    // Shared by the samplers of one song load while it runs, so a song that
    // names one file for thousands of layers decodes no more than it holds.
    samplerfiles::SampleDecodeBudget* songLoadBudget = nullptr;
    bool duplicateSamplerInstrument (Instrument copy, juce::String* error);
    std::unique_ptr<InstrumentRuntime> makeSamplerRuntime() const;
    int appendInstrumentLocked (Instrument record, std::unique_ptr<InstrumentRuntime> runtime);
    bool isPadSamplerLocked (int instrument) const noexcept;

    void commitProjectChange();
    void ensureTrackRuntime (int count);
    void ensureInstrumentRuntime (int count, bool withFactoryKits = true);
    void reserveSpareRuntime (bool withFactoryKit = false);
    std::unique_ptr<InstrumentRuntime> takeSpareRuntime();
    std::mutex spareRuntimeLock;
    std::vector<std::unique_ptr<InstrumentRuntime>> spareRuntimes;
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
    // An offline engine still plays the song's plug-ins: it makes them
    // through a read-only host of its own, made when the first is needed and
    // kept past every instance it made.
    std::unique_ptr<PluginHost> offlinePluginHost;
    PluginHost* hostForNewInstances();

    mutable ProjectLock projectLock;
    Project project;

    std::vector<std::unique_ptr<InstrumentRuntime>> instrumentRuntimes;
    std::vector<std::unique_ptr<ChannelRuntime>> channelRuntimes;
    ChannelRuntime masterChannel;

    // The render reads `plan`; its owner hands the plan it replaces to the
    // lock, which frees it once the rebuilding writer section is over.
    AudioGraphPlan* plan = nullptr;
    std::shared_ptr<AudioGraphPlan> planOwner;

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
    // Written by the audio thread only, read by the transport bar.
    std::atomic<double> cpuLoad { 0.0 };
    std::atomic<int> deviceLatencySamples { 0 };
    std::atomic<double> outputLatencySeconds { 0.0 };
    float masterGainPrevious = 1.0f;
    MeterLevels masterMeter;
    ScopeRing masterScope;

    std::atomic<uint64_t> editGeneration { 1 };
    std::atomic<uint64_t> savedGeneration { 0 };
    // Parameter changes users made in plug-in and effect editors, counted on
    // whichever thread reports them.
    std::atomic<uint64_t> userParameterTouches { 0 }, savedParameterTouches { 0 };
    void markSongSaved() noexcept;
    double renderPositionBeats = 0.0;
    double tempoBpm = 126.0;
    std::atomic<double> publishedTempo { 126.0 };
    std::atomic<uint8_t> locateRequested { 0 };
    std::atomic<double> locateTargetBeats { 0.0 };
    std::atomic<uint8_t> allNotesOffRequested { 0 };
    std::atomic<uint8_t> resetProcessorsRequested { 0 };

    std::atomic<int64_t> silentChunks { 0 };
    std::atomic<int64_t> renderedChunks { 0 };

    // --- instruments ---
public:
    // The pool: records and runtimes change together inside one exclusive
    // section; every change advances the edit counter.
    int addBuiltinSynthInstrument (int preset, const juce::String& name);
    static juce::String presetNameForSynth (int preset);
    int addBuiltinSamplerInstrument (const juce::String& name);
    int addMidiOutInstrument (int midiChannel, const juce::String& name);
    bool removeInstrument (int index);
    bool isSamplerInstrument (int index) const;
    bool isPadSamplerInstrument (int index) const;
    bool isSoundFontInstrument (int index) const;
    arpgate::Settings instrumentArpGate (int index) const;
    void setInstrumentArpGate (int index, arpgate::Settings settings);
    bool setInstrumentParameter (int index, int parameterIndex, float value);
    void setSelectedTrack (int track) noexcept { selectedTrack.store (juce::jmax (0, track)); }
    int getSelectedTrack() const noexcept { return selectedTrack.load(); }

    // Plug-in instruments.
    int addVstInstrument (const juce::String& identifier, juce::String& error);
    bool replaceInstrumentWithPlugin (int index, const juce::String& identifier, juce::String& error);
    void openInstrumentEditor (int index);
    bool hasPluginInstance (int index);

    // Plug-in presets; the error texts are optional.
    bool loadPluginPresetFile (int index, const juce::File& file, juce::String* error = nullptr);
    bool savePluginPresetFile (int index, const juce::File& file, juce::String* error = nullptr);
    bool savePresetToBank (int index, const juce::String& bankName, const juce::String& presetName);
    bool addCustomPresetFolder (int index, const juce::File& folder);
    void refreshInstrumentPresets (int index);
    // Null in an offline engine, which keeps no settings files.
    PluginPresetLibrary* getPresetLibrary() noexcept { return presetLibrary.get(); }

    // Banks and programs of every kind.
    BankPresetInfo getInstrumentBankPresetInfo (int index, bool includeLists);
    void setInstrumentBank (int index, int bank);
    void setInstrumentProgram (int index, int program);
    bool stepInstrumentBank (int index, int delta);
    bool stepInstrumentProgram (int index, int delta);
    void setMidiOutBankProgram (int index, int bank, int program);

    // `error` (when given) says what of the copy could not be made (a
    // sampler's sample file that could not be written), though it was added.
    bool duplicateInstrument (int index, juce::String* error = nullptr);
    // Empty, or why the record's plug-in could not be made.
    juce::String importPatternBundleInstruments (int index, Instrument record);

    // The plug-in instruments of the song last loaded that stay silent, and
    // its stored effects that could not be made.
    std::vector<SilentInstrument> getSilentInstruments() const;
    std::vector<MissingEffect> getMissingEffects() const;

    // Runs `fn` under the exclusive lock with the record and runtime at the
    // index (either may be null); for tools and tests.
    void withInstrumentRuntime (int index, const std::function<void (Instrument*, InstrumentRuntime*)>& fn);

private:
    mutable std::mutex silentLock;
    std::vector<SilentInstrument> silentInstruments;
    std::vector<MissingEffect> missingEffects;

    void rebuildRuntimeAfterLoad();
    void rebuildInstrumentsFromProject();
    InstrumentRuntime* pluginRuntimeOf (int index, juce::String* error);
    struct PreparedPlugin;
    PreparedPlugin preparePluginInstance (const juce::String& identifier, juce::String& error);
    // Waits until the audio thread is out of the runtime's plug-in, runs the
    // work on it and lets the audio thread back in.
    template <typename Fn>
    static auto holdingInstance (InstrumentRuntime& runtime, Fn&& work);
    juce::String pluginNameOf (const Instrument& record, const InstrumentRuntime* runtime) const;

    std::unique_ptr<PluginPresetLibrary> presetLibrary { role == Role::main ? std::make_unique<PluginPresetLibrary>() : nullptr };
    std::atomic<int> selectedTrack { 0 };

    // --- effects ---
public:
    using InsertNode = velmora::InsertNode;

    // True for the identifiers of built-in effects ("velmora.fx." prefix, case-sensitive).
    static bool isNativeFxId (const juce::String& id);

    // Insert chains; track -1 is the master. Processors are created and
    // prepared before the exclusive lock is taken.
    int addInsert (int track, const juce::String& effectId, juce::String& error);
    bool createInsert (int track, int slot, const juce::String& effectId, juce::String& error);
    void removeInsert (int track, int slot);
    bool moveInsert (int track, int fromSlot, int toSlot);
    bool moveOrCopyInsert (int srcTrack, int srcSlot, int dstTrack, int dstIndex, bool move);
    void copyTrackInserts (int srcTrack, int dstTrack);
    void setInsertBypassed (int track, int slot, bool bypassed);
    void setInsertWetMix (int track, int slot, float wet);
    void openInsertEditor (int track, int slot);
    juce::String insertEditorTitle (int track, int slot) const; // empty when there is no processor
    int getInsertCount (int track) const;                         // runtime nodes; -1 for an invalid track
    // Runs fn on a node under the shared lock; false when there is none.
    bool visitInsert (int track, int slot, const std::function<void (const InsertNode&)>& fn) const;

    // Global send/return slots 0..15.
    bool setGlobalFxSlot (int slot, const juce::String& effectId, juce::String& error);
    void clearGlobalFxSlot (int slot);
    void setGlobalFxBypassed (int slot, bool bypassed);
    void setGlobalFxReturnLevel (int slot, float level);
    void openGlobalFxEditor (int slot);
    juce::String globalFxEditorTitle (int slot) const; // empty for an empty slot
    bool visitGlobalFxSlot (int slot, const std::function<void (const GlobalFxSlotRuntime&)>& fn) const;

    // Meters and scopes. Track values are copied under the shared lock; the
    // master's (-1) are read without it.
    MeterLevels getTrackMeterLevels (int track) const;
    void resetPeakHold (int track);
    bool readTrackScope (int track, float* dst, int count) const;

    // Sidechain and output routing.
    bool setInsertSidechainSource (int track, int slot, int sourceTrack);
    int getInsertSidechainSource (int track, int slot) const;
    bool insertHasSidechainInput (int track, int slot) const;
    bool setTrackOutput (int track, int targetTrackId);

private:
    std::unique_ptr<juce::AudioPluginInstance> createEffectProcessor (const juce::String& effectId, bool& hasSidechain,
                                                                     juce::String& error);
    // A node holding a new, prepared effect; null with `error` when it cannot be made.
    std::shared_ptr<InsertNode> createEffectNode (const juce::String& effectId, juce::String& error);
    // Appends a new insert after the strip's configs; a non-empty state is
    // restored into the new processor before the exclusive lock is taken.
    // The slot it went to, or -1.
    int appendInsert (int track, const juce::String& effectId, const juce::MemoryBlock& state, juce::String& error);
    // Puts a node made outside the lock at a slot of a strip (replacing the
    // slot's node, or appending past the end) and publishes the chain; false
    // for an invalid strip.
    bool installInsertNode (int track, int slot, std::shared_ptr<InsertNode> node, const juce::String& effectId);
    // Puts a node made outside the lock into a global slot (0..15) and publishes it.
    void installGlobalFxNode (int slot, std::shared_ptr<InsertNode> node, const juce::String& effectId);
    ChannelRuntime* effectChannel (int track);
    const ChannelRuntime* effectChannel (int track) const;
    std::vector<InsertSlotConfig>* insertConfigs (int track);
    void publishInsertChain (ChannelRuntime& channel);
    void clearInsertChain (ChannelRuntime& channel);
    void publishGlobalFxSlotChain (int slot);
    void resetGlobalFxRuntime();
    void processInsertChain (const InsertChain* chain, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processTrackInserts (int track, ChannelRuntime& channel, juce::AudioBuffer<float>& bus, int numSamples) noexcept;
    void prepareEffects (double rate, int maxSamples);
    void captureGlobalFxStates (Project& copy) const;
    void restoreStoredEffects();
    void closeEffectEditor (juce::AudioProcessor* processor);

    GlobalFxSlots globalSlots;
    InsertChainScratch insertScratch;

    // --- clips ---
public:
    // One armed or recording audio track's take.
    struct RecSlot
    {
        std::atomic<int> state { 0 }; // 0 free, 1 armed, 2 recording, 3 stopping
        std::atomic<bool> stopRequest { false };
        double startBeat = 0.0;
        std::atomic<int64_t> samplesWritten { 0 };
        std::atomic<int64_t> samplesLost { 0 }; // refused by a full writer
        std::atomic<float> inputPeak { 0.0f };
        int trackId = -1;
        int inputChannel = 0;
        bool stereo = false;
        double sampleRate = 44100.0;
        juce::String filePath;
        std::unique_ptr<AtomicFileWriter> file; // the take goes in place whole once it stops
        std::unique_ptr<TakeWriter> writer;
    };
    static constexpr int kNumRecSlots = 16;
    static constexpr int kNumClipPlayers = 32;

    AudioClipPool& getClipPool() noexcept { return *clipPool; }
    // Players made ready so far; a song gets one per audio clip, up to all 32.
    int preparedClipPlayerCount() const;
    int importAudioClipToTrack (const juce::File& file, int track, double beat, juce::String* error);
    void renderAudioClips (double startBeat, int sampleCount, double tempo, int trackCount);

    void setTrackAudioInput (int track, int inputChannel, bool stereo);
    bool setTrackRecordArm (int track, bool armed);
    bool isTrackRecording (int trackId) const;
    float trackInputLevel (int trackId) const;
    // Device input for one rendered chunk: `offset` samples into the device block.
    void captureInput (const float* const* inputs, int inputCount, int offset, int numSamples);
    void recordingHousekeeping();
    // Message thread, after a recorded take was added to the song as an audio clip.
    std::function<void()> onTakeRecorded;
    // Message thread, when a take could not be kept or begun: what failed,
    // why, and how much of the take was lost.
    std::function<void (const juce::String& message)> onTakeLost;
    const juce::String& getLastRecordingError() const noexcept { return lastRecordingError; }
    void setInputChannelCountOverride (int count) noexcept { inputChannelCountOverride.store (count); }
    int64_t getRecordedSamplesLost() const noexcept { return recordSamplesLost.load(); }
    juce::TimeSliceThread& getRecordWriterThread() noexcept { return recordWriterThread; }
    const RecSlot& recSlot (int index) const { return recSlots[(size_t) index]; }
    // The housekeeping timer's period in ms, 0 while it is stopped.
    int recordingHousekeepingInterval() const { return recTimer.isTimerRunning() ? recTimer.getTimerInterval() : 0; }

private:
    class RecTimer : public juce::Timer
    {
    public:
        explicit RecTimer (AudioEngine& e) : engine (e) {}
        void timerCallback() override { engine.recordingHousekeeping(); }

    private:
        AudioEngine& engine;
    };

    bool startTake (RecSlot& slot, int trackId, const juce::String& trackName, int inputChannel, bool stereo);
    void recFinalizeSlot (RecSlot& slot);
    void reportRecordingFailure (const juce::String& message);
    void prepareClips();
    void ensureClipPlayers();
    void clipsProjectLoaded();
    void clipsRequestConsumed (bool locate);
    void renderClipsBlock (int numSamples, int trackCount);
    void startRecordingTimer();
    void shutdownRecording();

    std::unique_ptr<AudioClipPool> clipPool = std::make_unique<AudioClipPool>();
    std::array<ClipPlayer, kNumClipPlayers> clipPlayers;
    uint64_t clipRenderCounter = 0;
    std::array<RecSlot, kNumRecSlots> recSlots;
    juce::TimeSliceThread recordWriterThread { "Audio record writer" };
    juce::AudioBuffer<float> inputSilence;
    std::atomic<int> inputChannelCountOverride { -1 };
    std::atomic<int64_t> recordSamplesLost { 0 };
    juce::String lastRecordingError;
    int housekeepingCalls = 0;
    RecTimer recTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace velmora
