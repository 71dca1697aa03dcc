#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace velmora
{
// The sixteen-voice subtractive synthesiser behind every Synth instrument.
// Five fixed presets; the only other control is the cutoff. All operations
// except reset() run on the audio thread; nothing here allocates or locks.
class BuiltinSynth
{
public:
    static constexpr int kNumVoices = 16;
    static constexpr int kNumPresets = 5;

    struct Voice
    {
        bool active = false;
        int track = 0;
        int voiceTag = 0;
        float pitch = 60.0f;        // MIDI note, fractional while gliding
        float targetPitch = 60.0f;
        float pitchOffset = 0.0f;   // semitones, from pitch events
        float velocity = 1.0f;      // 0.05..1
        float volume = 1.0f;        // 0..1.5
        float pan = 0.0f;           // -1..1
        int stage = 0;              // 0 attack, 1 decay, 2 sustain, 3 release
        float level = 0.0f;
        float filterEnv = 0.0f;
        // Fractions of a turn in units of 2^-64: a cycle wraps as the
        // integer overflows, and the phases never drift.
        std::uint64_t phase1 = 0, phase2 = 0;
        float lowL = 0.0f, bandL = 0.0f, lowR = 0.0f, bandR = 0.0f;
        // The filter coefficient, ramped between exact values a span apart.
        float filterCoef = 0.0f, filterCoefStep = 0.0f;
        int controlCountdown = 0;
    };

    enum Stage
    {
        attackStage = 0,
        decayStage = 1,
        sustainStage = 2,
        releaseStage = 3
    };

    // One row of the preset table; times in seconds, frequencies in Hz. The
    // decay time drives both the amplitude decay and the filter envelope.
    struct Preset
    {
        const char* name;
        float baseCutoffHz;
        float filterEnvAmountHz;
        float attackSec;
        float decaySec;
        float sustain;
        float releaseSec;
        float resonance;
    };

    static int clampPreset (int preset) noexcept { return juce::jlimit (0, kNumPresets - 1, preset); }
    static const Preset& presetInfo (int preset) noexcept;

    // "Poly Saw" for every value outside 0..4, as the browser labels rows.
    static juce::String presetName (int preset);

    // The filter frequency a voice gets for a filter-envelope value: scaled
    // by the cutoff control and held between 60 Hz and 0.42 of the rate.
    static double filterCutoffHz (int preset, float filterEnv, float cutoff, double sampleRate) noexcept;

    void setSampleRate (double newRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    void setPreset (int newPreset) noexcept;
    int getPreset() const noexcept { return preset; }

    void setCutoff (float value) noexcept;
    float getCutoff() const noexcept { return cutoff; }

    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }
    bool anyVoiceActive() const noexcept;
    bool anyVoiceActiveOnTrack (int track) const noexcept;

    void noteOn (int track, int voiceTag, float pitch, float velocity, bool glide) noexcept;
    void noteOff (int track, int voiceTag) noexcept;
    void setPitchOffset (int track, int voiceTag, float semitones) noexcept;
    void glideStep (int track, int voiceTag, float stepSemitones) noexcept;
    void setVolume (int track, int voiceTag, float value) noexcept;
    void setPan (int track, int voiceTag, float value) noexcept;
    void stopTrack (int track) noexcept;
    void reset() noexcept;

    // Adds the voices of `track` (every voice when it is negative) into
    // channels 0 and 1 from startSample on. Never clears the buffer.
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track) noexcept;

private:
    struct BlockConstants;

    // Voices work their filter coefficients out anew from the next sample on.
    void restartControlSpans() noexcept;

    template <typename Fn>
    void forMatchingVoices (int track, int voiceTag, Fn&& fn) noexcept;

    static float filterCoefficient (float filterEnv, const BlockConstants& k) noexcept;
    template <int Preset>
    static void renderLanes (Voice* const* group, int lanes, const BlockConstants& k, float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int preset = 1;
    float cutoff = 0.5f;
    std::array<Voice, kNumVoices> voices {};
};
} // namespace velmora
