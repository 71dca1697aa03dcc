#pragma once

#include "document/Project.h"
#include "engine/AudioGraphPlan.h"
#include "engine/ChannelRuntime.h"
#include "engine/InstrumentRuntime.h"
#include "engine/LiveNoteQueue.h"
#include "engine/ProjectLock.h"
#include "engine/SamplerTypes.h"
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

    void setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay ? 1 : 0); }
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
    bool commitEditedInstrumentSample (int instrument, const SampleSlot& edited, int slotIndex = -1);
    bool getAudioClipSample (int clipId, SampleSlot& slot, juce::String& filePath) const;

    int addBuiltinSamplerInstrument (const juce::String& name);
    int addSampleInstrument (const juce::File& file);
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
    void rebuildSamplerRuntimes();
    std::unique_ptr<InstrumentRuntime> makeSamplerRuntime() const;
    int appendInstrumentLocked (Instrument record, std::unique_ptr<InstrumentRuntime> runtime);
    bool isPadSamplerLocked (int instrument) const noexcept;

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
    void advanceTransport (int numSamples);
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
