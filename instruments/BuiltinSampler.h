#pragma once

#include "document/SampleSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace velmora
{
// Picks the parameter block a velocity plays with from a slot's zones.
SampleSlotParams resolveZoneParams (const SampleSlotParams& slotParams, const std::vector<PadVelocityZone>& zones,
                                    bool interpolate, int velocity);

// Mixes two parameter blocks: switches take b's value from t = 0.5, continuous values glide.
SampleSlotParams blendSampleSlotParams (const SampleSlotParams& a, const SampleSlotParams& b, float t);

// Number of pads a sampler shows for a pad layout.
int samplerPadCount (int padLayout) noexcept;

// The sound engine of Sampler instruments: up to 64 sample slots (one per pad)
// and 48 voices. A new sampler holds the sixteen factory drum sounds.
//
// noteOn, renderNextBlock and the voice event operations run on the audio
// thread and never allocate; everything that changes slots runs on the
// message thread while the song's exclusive lock keeps the audio thread out.
class BuiltinSampler
{
public:
    static constexpr int kNumVoices = 48;
    static constexpr int kMaxSlots = 64;
    static constexpr int kFactorySounds = 16;

    struct Voice
    {
        bool active = false;
        bool released = false;
        bool fastRelease = false;
        uint64_t serial = 0;
        int track = 0;
        int voiceTag = 0;
        int slot = 0;
        int layer = -1;
        int chokeGroup = 0;
        float note = 60.0f;
        float glideTarget = 60.0f; // where a tone portamento takes `note`
        float pitchOffset = 0.0f;
        float velocity = 1.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        int startIndex = 0, endIndex = 1;
        double position = 0.0;
        double direction = 1.0;
        float time = 0.0f;
        float envLevel = 1.0f;
        float fade = 1.0f;
        float hpInL = 0, hpInR = 0, hpOutL = 0, hpOutR = 0;
        float lpLowL = 0, lpBandL = 0, lpLowR = 0, lpBandR = 0;
        float compEnv = 0;
        float holdCounter = 0, heldL = 0, heldR = 0;
        bool hasZoneParams = false;
        SampleSlotParams params;
        float releaseTime = 0.0f;
        float lfoPhase1 = 0, lfoPhase2 = 0;
        float lfoHold1 = 0, lfoHold2 = 0;
    };

    BuiltinSampler();
    // A sampler whose factory kit is made only when first needed: by
    // `ensureFactoryKit`, or by any slot edit below. Until then it holds no
    // slot. For runtimes of instruments that may never be samplers.
    struct DeferredKit
    {
    };
    explicit BuiltinSampler (DeferredKit);

    void setSampleRate (double rate) noexcept { sampleRate = juce::jmax (rate, 8000.0); }
    double getSampleRate() const noexcept { return sampleRate; }

    int padLayout = 1;
    int baseNote = 36;

    // --- audio thread -------------------------------------------------------
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track) noexcept;
    void noteOn (int voiceTag, float note, int slot, float velocity, float pan, float startOffset, int track) noexcept;
    void noteOff (int track, int voiceTag) noexcept;
    // A tone portamento on a slot that plays a tracker's volume: the voice
    // sounding on the track's column goes on playing, at the new volume, and
    // `glideStep` takes it to `note` step by step. False where the slot that
    // `noteOn` would play (-1: the note's pad) is another kind or has no
    // voice sounding there, so the caller starts the note.
    bool glideTo (int voiceTag, float note, int slot, float velocity, int track) noexcept;
    void glideStep (int track, int voiceTag, float semitones) noexcept;
    void setPitchOffset (int track, int voiceTag, float semitones) noexcept;
    void setVolume (int track, int voiceTag, float volume) noexcept;
    void setPan (int track, int voiceTag, float pan) noexcept;
    void stopTrack (int track) noexcept;

    int slotForNote (int note) const noexcept;
    bool anyVoiceActive() const noexcept { return activeVoiceCount > 0; }
    bool hasVoicesOnTrack (int track) const noexcept;
    bool needsRender() const noexcept { return activeVoiceCount > 0 || metersActive; }

    // --- message thread, under the exclusive lock -----------------------------
    void ensureFactoryKit();
    bool isFactoryKitDeferred() const noexcept { return factoryKitDeferred; }
    int setSlot (SampleSlot slot, int index);
    // Sets one slot of a sampler whose kit is still deferred and gives the
    // kit up: the sampler plays that sample of its own and nothing else.
    int setOwnSlotWithoutKit (SampleSlot slot, int index);
    void ensureSlotCount (int count);
    const SampleSlot* getSlot (int index) const noexcept;
    SampleSlot* getSlotForEdit (int index);
    int getNumSlots() const noexcept { return (int) slots.size(); }
    void clearSlot (int index);
    void resetVoices() noexcept;
    bool loadFileIntoSlot (const juce::File& file, int index);

    // Decodes an audio file into a fresh slot (name, rate, up to 2 channels of
    // at most 30 s at 44.1 kHz, one-shot below 2.5 s); false when unreadable
    // or shorter than 2 frames. Message thread; never touches a sampler.
    // `framesHeld` (when given) gets what the file holds, so a caller can
    // say that a longer file was cut.
    static bool decodeFile (const juce::File& file, SampleSlot& slot, juce::int64* framesHeld = nullptr);
    static constexpr juce::int64 kMaxSlotFrames = 1323000; // 30 s at 44.1 kHz

    // "Only the first 30 s (1323000 frames) of "name" were taken; it holds ...",
    // or empty when the file was taken whole.
    static juce::String cutNote (const juce::File& file, juce::int64 framesHeld, double sampleRate);

    // --- meters and state ------------------------------------------------------
    const Voice& getVoice (int i) const noexcept { return voices[(size_t) i]; }
    int getActiveVoiceCount() const noexcept { return activeVoiceCount; }
    uint32_t getTrackBits() const noexcept { return trackBits; }
    int getMeterVoiceCount() const noexcept { return meterVoiceCount; }
    float getGainReductionDb() const noexcept { return gainReductionDb; }
    float getPeakL() const noexcept { return peakL; }
    float getPeakR() const noexcept { return peakR; }
    const std::array<float, kMaxSlots>& getPadLevels() const noexcept { return padLevels; }
    const std::array<float, kMaxSlots>& getPadPositions() const noexcept { return padPositions; }

    static bool hasAudio (const juce::AudioBuffer<float>& audio) noexcept
    {
        return audio.getNumChannels() >= 1 && audio.getNumSamples() >= 2;
    }

private:
    void buildFactoryKit (double rate);
    float nextRandom() noexcept;
    bool anySoloed() const noexcept;
    void recountVoices() noexcept;
    struct VoiceRender;
    struct LaneBlock;
    void renderLaneGroup (VoiceRender* group, int laneCount, float* outL, float* outR, int numSamples,
                          float& blockPeakL, float& blockPeakR, float& blockReduction) noexcept;

    double sampleRate = 44100.0;
    std::vector<SampleSlot> slots;
    bool factoryKitDeferred = false;
    // Pads emptied on purpose (by the user, or a kit or song that leaves them
    // empty): they stay silent, unlike pads never set, where the factory kit's
    // placement by note may still sound.
    std::bitset<kMaxSlots> clearedPads;
    std::array<Voice, kNumVoices> voices {};
    uint64_t voiceSerial = 0;
    uint32_t randomSeed = 0x9e3779b9u;
    std::array<int, kMaxSlots> rrCounters {};
    int activeVoiceCount = 0;
    uint32_t trackBits = 0;
    bool metersActive = false;
    std::array<float, kMaxSlots> padLevels {};
    std::array<float, kMaxSlots> padPositions {};
    std::array<float, kMaxSlots> renderPositions {};
    int meterVoiceCount = 0;
    float gainReductionDb = 0.0f;
    float peakL = 0.0f, peakR = 0.0f;
};
} // namespace velmora
