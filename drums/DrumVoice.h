#pragma once

#include <array>
#include <cstdint>

namespace veldrum
{
// One pad's synthesised one-shot voice: an Analog, FM, Noise or Modal body
// followed by punch, wavefold, drive, bit crusher, state-variable filter,
// amplitude envelope, release fade and level.
struct DrumVoice
{
    float sampleRate = 44100.0f;
    float velocity = 1.0f;
    float time = 0.0f;
    float phase = 0.0f;
    float modPhase = 0.0f;
    std::array<float, 6> modePhase {};
    std::array<float, 6> metalPhase {};
    float filterState1 = 0.0f;
    float filterState2 = 0.0f;
    float crunchHeld = 0.0f;
    float releaseGain = 1.0f;
    int32_t crunchCounter = 0;
    uint32_t noiseState = 1;
    bool active = false;
    bool releasing = false;

    // Restarts the voice from time zero; the sample rate stays.
    void start (float velocity, uint32_t noiseSeed) noexcept;

    // Adds the next `numSamples` samples to `output`, reading the pad's 25
    // values in pad table order.
    void render (float* output, int numSamples, const float* padValues) noexcept;
};
} // namespace veldrum
