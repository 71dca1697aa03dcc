#pragma once

#include "shared/speaker/Biquad.h"
#include "shared/speaker/SpeakerModels.h"

#include <array>
#include <cstdint>
#include <vector>

namespace retrospeaker
{
// The speaker chain: wow and flutter, bad cable, hiss, hum, the model's
// filtered and saturated speaker with its whine, tone tilt, small room,
// output level and a DC blocker. Runs in place on a host's output.
class SpeakerSimulator
{
public:
    static constexpr int numModelSlots = 9;

    SpeakerSimulator();

    // Sizes every buffer; call before process and whenever the rate changes.
    void prepare (double sampleRate);

    // Designs the model filters and the loudness match for a model row.
    void setModel (int model);

    // Processes a block in place. `right` may be null or equal to `left` (mono).
    void process (float* left, float* right, int numSamples, const SpeakerParams& params) noexcept;

    // Clears all filter, delay and modulation state.
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getMakeupGain() const noexcept { return makeupGain; }
    int getCurrentModel() const noexcept { return currentModel; }
    float getModelFade() const noexcept { return modelFade; }
    const Biquad& modelBiquad (int channel, int slot) const noexcept { return modelFilters[(size_t) channel][(size_t) slot]; }

    // Product of the nine model sections of channel 0 at angular frequency w.
    std::complex<double> modelResponse (double w) const noexcept;

private:
    struct Smoother
    {
        float value = 0.0f, coefficient = 1.0f, target = 0.0f;
        float next() noexcept { return value += (target - value) * coefficient; }
    };
    enum SmootherIndex { wetS, driveS, gainS, humS, hissS, cableS, wowS, roomS, numSmoothers };

    struct Comb
    {
        std::vector<float> buffer;
        int32_t position = 0;
        float damping = 0.0f;
    };
    struct Allpass
    {
        std::vector<float> buffer;
        int32_t position = 0;
    };
    struct RingLine
    {
        std::vector<float> buffer;
        uint32_t mask = 0;
    };
    struct BlockConstants;

    float nextRandom() noexcept;
    void clearSignalState() noexcept;
    void designTone (float tone) noexcept;
    void updateModelTargets (const SpeakerParams& p) noexcept;
    void stepModelFade (const SpeakerParams& p) noexcept;
    void applyWow (float& l, float& r, float amount, const BlockConstants& k) noexcept;
    void applyCable (float& l, float& r, float amount, const BlockConstants& k) noexcept;
    void applyHiss (float& l, float& r, float amount, const BlockConstants& k) noexcept;
    void applyHum (float& l, float& r, float amount, const BlockConstants& k) noexcept;
    void applySpeaker (float& l, float& r, float wet, float driveAmount, const BlockConstants& k) noexcept;
    void applyRoom (float& l, float& r, float amount, const BlockConstants& k) noexcept;
    float roomChannel (int channel, float combInput, float early, const BlockConstants& k) noexcept;

    double sampleRate = 48000.0;
    std::array<std::array<Biquad, numModelSlots>, 2> modelFilters {};
    std::array<std::array<Biquad, 2>, 2> toneFilters {};
    float makeupGain = 1.0f;
    int32_t currentModel = -1, pendingModel = -1;
    float modelFade = 1.0f, modelFadeStep = 1.0f / 384.0f;
    float lastTone = 0.0f;
    bool toneActive = false, toneDirty = true, snapSmoothers = true, wasActive = false;
    std::array<Smoother, numSmoothers> smoothers {};
    uint32_t rng = 0x2545F491u;

    std::array<RingLine, 2> wowLines;
    uint32_t wowWrite = 0;
    double wowPhase = 0.0, flutterPhase = 0.0;
    float wowDrift = 0.0f;

    std::array<float, 2> cableState {};
    float crackle = 0.0f, dropoutGain = 1.0f, dropoutTarget = 1.0f;
    int32_t dropoutCounter = 0;
    double humPhase = 0.0;
    std::array<float, 2> hissNoise {}, hissBand {};
    double whinePhase = 0.0;

    std::array<RingLine, 2> earlyLines;
    uint32_t earlyWrite = 0;
    std::array<std::array<uint32_t, 6>, 2> earlyTaps {};
    std::array<std::array<Comb, 4>, 2> combs;
    std::array<std::array<Allpass, 2>, 2> allpasses;
    std::array<float, 2> roomDamp {}, roomLow {};

    std::array<float, 2> dcLastIn {}, dcLastOut {};
};
} // namespace retrospeaker
