#pragma once

#include "plugins/chirpel/GbChipMath.h"
#include "plugins/chirpel/GbParameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace gameboy
{
struct GbStereo
{
    float left = 0.0f, right = 0.0f;
};

// The handheld console's four sound channels (pulse with sweep, pulse, wave
// RAM, noise) for each of eight note voices, stepped at the chip's own tick
// rate with the chip's integer levels and resampled to the host's rate,
// followed by a model of the listening device.
class GbSoundChip
{
public:
    static constexpr int kNumVoices = 8;
    static constexpr int kMaxHeldNotes = 16;
    static constexpr int kWaveLength = 32;
    static constexpr int kScopeSize = 128;
    static constexpr double kTickRate = 131072.0;
    // The resampler's filter and the output stage run over this many samples at a time.
    static constexpr int kChunk = 64;
    using Chunk = std::array<float, kChunk>;
    using Wave = std::array<std::uint8_t, kWaveLength>;

    GbSoundChip();

    void prepare (double sampleRate);
    void reset();
    // All Sound Off: every voice idle at once, pedal, held notes, bend and wheel cleared.
    void allVoicesOff();
    // All Notes Off: pedal up, held notes forgotten, every sounding voice released.
    void releaseAllNotes();

    void noteOn (int note, float velocity, const GbPatchParams& patch);
    void noteOff (int note, const GbPatchParams& patch);
    void setSustainPedal (bool down);
    void setPitchBend (float semitones);
    void setModWheel (float amount);

    GbStereo renderSample (const GbPatchParams& patch);
    // `count` samples from one patch: the left side into `left` and, unless
    // it is null, the right side into `right`.
    void render (float* left, float* right, int count, const GbPatchParams& patch);

    // Wave RAM for an editor: slot 0 or 1 replaces the preset wave, -1 goes back to it.
    void selectCustomWave (int slot);
    void writeCustomWave (int slot, const Wave& samples);
    Wave getPlayingWave (const GbPatchParams& patch) const;
    // The last 128 scope values, oldest first.
    void readScope (float* destination) const;
    int getActiveVoiceCount() const { return activeVoiceCount.load (std::memory_order_relaxed); }

    double getSampleRate() const { return sampleRate; }
    static const Wave& wavePreset (int index);

    // The chip's noise rate 524288 / r / 2^s (r = 0 counting as 0.5) nearest to
    // `target` Hz on a logarithmic scale, the first of equals winning.
    static double nearestNoiseRate (double target);
    // The sweep period (1..7, 0 for none) and shift whose steps over `sweepMs`
    // come nearest to `semitones` from period register `start`.
    struct SweepSetting
    {
        int period = 0, shift = 1;
    };
    static SweepSetting searchSweep (int start, float semitones, float sweepMs);

private:
    enum Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    // A voice's control state, stepped once an output sample; what its chip
    // ticks step (phases, noise) lives in the lanes below.
    struct Voice
    {
        int note = 60;
        float targetPitch = 60.0f, pitch = 60.0f;
        float velocityGain = 1.0f;
        bool heldByPedal = false;
        std::uint64_t serial = 0;
        int stage = idle;
        float level = 0.0f;
        float holdTimer = 0.0f, heldGain = 0.0f;
        float arpTimer = 0.0f;
        int arpStep = 0;
        float vibratoPhase = 0.0f;
        double baseNote = 60.0; // the pitch with arpeggio and bend, before vibrato
        bool active = false;    // rendered in the last sample

        int level1 = 0, level2 = 0, level4 = 0, shift3 = 4;
        double noiseClock = 0.0;
        double noiseTarget = -1.0; // the last noise search, reused while the target holds

        bool sweepSetUp = true;
        int sweepPeriod = 0, sweepShift = 1;
        int shadow = 0, startRegister = 0;
        float sweepTimer = 0.0f;
        bool overflow = false;

        int noiseVolume = 15;
        float noiseTimer = 0.0f;

        // The last pitches asked of the exponential and the registers, reused
        // while a note holds still: only glides, bends and vibrato move them.
        double lastNote = -1.0e9, lastTicks = 0.0;
        int lastPeriod = 0;
        double lastNote2 = -1.0e9, lastIncrement2 = 0.0;
        double lastNote3 = -1.0e9, lastIncrement3 = 0.0;
        double hzNote = -1.0e9, lastHz = 0.0;
    };

    // The chip-tick state of the eight voices, two voices to a pair of lanes.
    // A voice that is not sounding has no increments and no output, so its
    // lanes stand still and add nothing.
    struct TickLanes
    {
        static constexpr int kPairs = kNumVoices / 2;
        using Pairs = std::array<chipmath::Double2, kPairs>;
        Pairs phase1 {}, phase2 {}, phase3 {}, increment1 {}, increment2 {}, increment3 {};
        Pairs noise {}, noiseClock {};
        std::array<chipmath::Bits2, kPairs> lfsr {};
        // What CH1, CH2 and CH4 add when their output is high, above what
        // they give when low (`base`, summed over the voices).
        Pairs span1 {}, span2 {}, span4 {};
        // CH3's output for each of the 32 wave steps, one row per voice.
        std::array<const float*, kNumVoices> wave {};
        std::array<int, kPairs> sounding {};
        int soundingCount = 0;
    };

    // What the voices take from the patch alone, worked out again only when
    // the values it comes from change.
    struct PatchConstants
    {
        float glideMs = -1.0f, noiseFreq = -1.0f, noiseDecay = -1.0f;
        bool noiseKeyTrack = false, noise7Bit = false;
        double dt = 0.0;

        float glide = 1.0f;
        double noiseFactor = 0.0, noiseScale = 32.0;
        bool noiseDecays = false;
        float noiseEnvelopeStep = 0.0f;
        double offset2 = -1.0e9, inverseRatio2 = 1.0, offset3 = -1.0e9, inverseRatio3 = 1.0;

        // Steps of the envelope and the modulations over one output sample,
        // worked out for every run of samples.
        float fdt = 0.0f;
        float attackStep = 0.0f, decayFactor = 0.0f, sustainFactor = 0.0f, releaseFactor = 0.0f, releaseLinear = 0.0f;
        float arpStepTime = 1.0f;
        int arpMode = 0;
        float vibratoStep = 0.0f, vibratoDepth = 0.0f;
    };

    void updatePatchConstants (const GbPatchParams& patch);

    // What the chip ticks of one output sample share.
    struct TickSettings
    {
        // A duty bit is high where the phase is at or past one of the two
        // edges and not the other, or the reverse when `invert` is set.
        chipmath::Double2 edgeA1 {}, edgeB1 {}, edgeA2 {}, edgeB2 {};
        chipmath::Bits2 invert1 {}, invert2 {};
        chipmath::Bits2 sevenBit {};
        bool quantised = true;
        double pan1L = 0.5, pan1R = 0.5, pan2L = 0.5, pan2R = 0.5, pan4L = 0.5, pan4R = 0.5;
        // A channel's output is base + span while high, base while low.
        float spanScale = 0.0f, baseScale = 0.0f;
        double baseLeft = 0.0, baseRight = 0.0;
        Wave wave {};
        // CH3's output for each wave step at each output shift (4 is silence),
        // for the wave and the rendering above.
        std::array<std::array<float, kWaveLength>, 5> waveRows {};
        Wave rowsWave {};
        int rowsQuantised = -1;
    };

    struct OnePole
    {
        float state = 0.0f;
        float process (float x, float a) { return state += (x - state) * a; }
    };

    struct OutputSide
    {
        float dcIn = 0.0f, dcOut = 0.0f, cleanIn = 0.0f, cleanOut = 0.0f;
        float outDcIn = 0.0f, outDcOut = 0.0f;
        OnePole headphoneLow, headphoneSmooth, speakerLow, speakerBand, speakerSmooth, retroLow, retroBand, retroSmooth;
    };

    // The chip's ticks gathered over a chunk of output samples, then filtered
    // down to the samples all at once, so the filter need not wait on them.
    class Resampler
    {
    public:
        void design (double inputRate, double outputRate);
        void clear();
        // The most samples one chunk may hold at this rate.
        int chunkLimit() const { return maxChunk; }
        // Pushes the ticks that come before output sample `index` of the chunk.
        template <typename Tick>
        void advance (int index, Tick&& tick);
        // The chunk's `count` samples, after which the next chunk begins.
        void filter (Chunk& left, Chunk& right, int count);

    private:
        static constexpr int kTaps = 16, kRows = 256;
        static constexpr int kMaxTicks = kChunk * 17 + 8;
        double step = kTickRate / 44100.0, phase = 0.0;
        bool primed = false;
        int maxChunk = kChunk;
        // The last kTaps ticks of the chunk before, then this chunk's.
        std::array<float, kTaps + kMaxTicks> left {}, right {};
        int ticks = kTaps;
        // For each output sample: the ticks pushed up to it, its table row and
        // the fraction towards the next row.
        std::array<int, kChunk> ends {}, rows {};
        std::array<float, kChunk> fractions {};
        std::array<std::array<float, kTaps>, kRows + 1> table {};
    };

    void startRelease (Voice& v) { v.stage = release; }
    void restartLanes (int voice);
    void beginRun (const GbPatchParams& patch);
    // Steps the voices and pushes the chip's ticks for sample `index` of a chunk.
    void nextSample (int index, const GbPatchParams& patch);
    bool advanceVoice (int index, const GbPatchParams& patch);
    void setRegisters (int index, const GbPatchParams& patch);
    void silenceLanes (int index);
    GbStereo chipTick();
    void outputStage (Chunk& left, Chunk& right, int count, const GbPatchParams& patch);

    double sampleRate = 44100.0, dt = 1.0 / 44100.0;
    std::array<Voice, kNumVoices> voices;
    std::array<int, kMaxHeldNotes> heldNotes {};
    int heldCount = 0;
    std::uint64_t noteCounter = 0;
    float bend = 0.0f, modWheel = 0.0f;
    bool pedalDown = false;

    Resampler resampler;
    TickLanes lanes;
    TickSettings tick;
    PatchConstants constants;

    float dcPole = 0.9975f;
    float aHeadphoneLow = 0.012f, aHeadphoneSmooth = 0.8f, aSpeakerLow = 0.065f, aSpeakerBand = 0.27f,
          aSpeakerSmooth = 0.52f, aRetroLow = 0.036f, aRetroBand = 0.25f, aRetroSmooth = 0.69f;
    std::array<OutputSide, 2> sides;

    std::array<std::atomic<float>, kScopeSize> scope {};
    std::atomic<int> scopeWrite { 0 };
    int scopeDecimation = 0;

    std::array<std::array<std::atomic<std::uint8_t>, kWaveLength>, 2> customWaves {};
    std::atomic<int> customSlot { -1 };
    std::atomic<int> activeVoiceCount { 0 };
};
} // namespace gameboy
