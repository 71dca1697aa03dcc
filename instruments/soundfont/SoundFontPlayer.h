#pragma once

#include "instruments/soundfont/SoundFontData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmora
{
// The sample player of a SoundFont (SF2 or SFZ) instrument: 48 voices playing
// the zones of one preset. Loading, selection, modifiers and overrides run on
// the message thread under the writer side of the project lock; noteOn,
// noteOff and renderNextBlock run on the audio thread and never allocate.
class SoundFontPlayer
{
public:
    using SoundFontData = velmora::SoundFontData;
    using DataPtr = std::shared_ptr<const SoundFontData>;

    static constexpr int kNumVoices = 48;
    static constexpr int kMaxVoicesPerNote = 16;

    // The instrument's global tweaks; mirrors the song's Sf2Modifiers record.
    struct Modifiers
    {
        float gainDb = 0.0f;
        float panOffset = 0.0f;
        int coarseTune = 0;
        float fineTuneCents = 0.0f;
        float velocitySens = 1.0f;
        float filterCutoffHz = 19900.0f;
        float filterResonance = 0.0f;
        bool overrideEnv = false;
        float envAttackSec = 0.005f;
        float envDecaySec = 0.25f;
        float envSustain = 0.85f;
        float envReleaseSec = 0.18f;
        int loopOverride = 0;
        int maxPolyphony = 32;
    };

    // The edit of one zone of the loaded data; mirrors the song's Sf2ZoneOverride.
    struct ZoneOverride
    {
        int bankIndex = 0, presetIndex = 0, zoneIndex = 0;
        int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
        int rootKey = 60;
        int sampleMode = 0;
        int loopStartRel = 0, loopEndRel = 0;
        float tuneSemitones = 0.0f;
        float pan = 0.0f;
        float gainDb = 0.0f;
        float filterCutoffHz = 19900.0f;
        float filterQ = 0.707f;
        float attackSec = 0.002f;
        float decaySec = 0.002f;
        float sustainLvl = 1.0f;
        float releaseSec = 0.04f;
        bool muted = false;
    };

    enum Stage : uint8_t
    {
        delayStage = 0,
        attackStage,
        holdStage,
        decayStage,
        sustainStage,
        releaseStage
    };

    struct Voice
    {
        bool active = false;
        bool fastRelease = false;
        int track = 0;
        int channel = 0;
        int note = 0;
        int exclusiveClass = 0;
        int offBy = 0;
        bool oneShot = false;
        uint64_t startNumber = 0;
        SoundFontZone zone;
        double position = 0.0;
        float pitch = 0.0f;
        float pitchOffset = 0.0f;
        float velocityGain = 1.0f;
        float level = 1.0f;
        float pan = 0.0f;
        uint8_t stage = attackStage;
        float stageTime = 0.0f;
        float envLevel = 0.0f;
        float filterLow = 0.0f;
        float filterBand = 0.0f;

        void release (bool fast)
        {
            stage = releaseStage;
            fastRelease = fastRelease || fast;
        }
    };

    SoundFontPlayer() = default;

    // Loading. On failure the player keeps what it had and lastLoadError()
    // tells why.
    bool loadFile (const juce::File& file, juce::StringArray* warnings = nullptr);
    bool loadFromMemory (const void* bytes, size_t size, const juce::String& name, const juce::String& filePath);
    const juce::String& lastLoadError() const { return loadError; }
    // Takes already parsed data (a parse done outside the lock, or a test's).
    bool loadData (DataPtr data);

    void setBankAndPreset (int bankIndex, int presetIndex);
    int getBankIndex() const { return bankIndex; }
    int getPresetIndex() const { return presetIndex; }
    juce::String currentBankName() const;
    juce::String currentPresetName() const;
    juce::StringArray presetNamesForBank (int bankIndex) const;

    // Audio thread.
    void noteOn (int channel, int note, float velocity, float pan, int track);
    void noteOff (int channel, int track);
    Voice* allocateVoice (int limit);
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track);
    void killAllVoices();
    // Silences a track's voices at once, without release (a track stop).
    void killVoicesOnTrack (int track);
    bool hasActiveVoices() const;
    std::array<Voice, kNumVoices>& getVoices() { return voices; }
    const std::array<Voice, kNumVoices>& getVoices() const { return voices; }

    // Zone edits. makeOverriddenData does the copying and may run outside the
    // lock; setPlayingData swaps the result in.
    static DataPtr makeOverriddenData (const DataPtr& loaded, const std::vector<ZoneOverride>& overrides);
    void setPlayingData (DataPtr data) { playingData = std::move (data); }
    void applyZoneOverrides (const std::vector<ZoneOverride>& overrides);
    bool copyZoneAudio (int bankIndex, int presetIndex, int zoneIndex, juce::AudioBuffer<float>& out,
                        double& outSampleRate, SoundFontZone& outZone) const;

    void setModifiers (const Modifiers& newModifiers);
    const Modifiers& getModifiers() const { return modifiers; }
    void copyStateFrom (const SoundFontPlayer& source);

    void setSampleRate (double newRate) { sampleRate = std::max (8000.0, newRate); }
    double getSampleRate() const { return sampleRate; }
    const DataPtr& getLoadedData() const { return loadedData; }
    const DataPtr& getPlayingData() const { return playingData; }

private:
    double sampleRate = 44100.0;
    DataPtr loadedData, playingData;
    Modifiers modifiers;
    int bankIndex = 0, presetIndex = 0;
    std::array<Voice, kNumVoices> voices {};
    uint64_t voiceCounter = 0;
    std::array<int, 128> noteCounters {};
    uint32_t randomState = 0x9e3779b9u;
    juce::String loadError;

    void install (DataPtr data);
    void releaseVoiceZones();
    const SoundFontPreset* currentPreset() const;
    void cutVoices (int track, const SoundFontZone& zone, uint64_t startedBefore);
    void startVoice (Voice& voice, const SoundFontZone& zone, int channel, int note, int velocity, float pan, int track);
    void renderVoice (Voice& voice, const float* pcm, size_t pcmSize, float* left, float* right, int numSamples) const;
};
} // namespace velmora
