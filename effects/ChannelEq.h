#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace velmora
{
// Normalised biquad: b0, b1, b2, a1, a2 already divided by a0.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const BiquadCoefficients&) const = default;
};

// The values of one band of a channel's four-band EQ, with the field names
// of the song's EQ record so that it maps across member by member.
struct ChannelEqBand
{
    enum Type
    {
        lowShelf = 0,
        peaking = 1,
        highShelf = 2
    };

    int type = peaking;
    bool enabled = true;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
};

struct ChannelEqSettings
{
    static constexpr int kNumBands = 4;

    // Defaults are the flat EQ every new track and the master start with.
    bool enabled = true;
    std::array<ChannelEqBand, kNumBands> bands { {
        { ChannelEqBand::lowShelf, true, 90.0f, 0.0f, 0.707f },
        { ChannelEqBand::peaking, true, 420.0f, 0.0f, 1.1f },
        { ChannelEqBand::peaking, true, 2600.0f, 0.0f, 1.1f },
        { ChannelEqBand::highShelf, true, 9500.0f, 0.0f, 0.707f },
    } };

    // Copies any record with the same member names (enabled, bands[i].type,
    // .enabled, .freqHz, .gainDb, .q), such as the song's EQ settings.
    template <typename EqRecord>
    static ChannelEqSettings from (const EqRecord& record) noexcept
    {
        ChannelEqSettings s;
        s.enabled = record.enabled;
        for (int b = 0; b < kNumBands; ++b)
        {
            const auto& in = record.bands[(size_t) b];
            s.bands[(size_t) b] = { (int) in.type, (bool) in.enabled, (float) in.freqHz, (float) in.gainDb, (float) in.q };
        }
        return s;
    }
};

// Audio EQ cookbook design of one band (low shelf, peaking, or high shelf for
// any other type). Pure; the EQ window draws its curve from it as well.
BiquadCoefficients computeEqBandCoefficients (const ChannelEqBand& band, double sampleRate) noexcept;

// The EQ part of a channel runtime: cached settings, per-band activity,
// coefficients and the filter state of two channels. update() and process()
// run on the audio thread and neither allocates nor locks.
class ChannelEq
{
public:
    ChannelEq();

    void setSampleRate (double newRate) noexcept { sampleRate = juce::jmax (8000.0, newRate); }
    double getSampleRate() const noexcept { return sampleRate; }

    // Recomputes the coefficients when the settings moved beyond small
    // tolerances, or always when forced. Leaves the filter state alone so a
    // moving band does not click.
    void update (const ChannelEqSettings& eq, bool force) noexcept;

    // Filters channels 0 and 1 of the buffer in place.
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    void clearState() noexcept;

    // A new engine rate: the old state means nothing at it, so it is cleared
    // and the cached settings are designed afresh.
    void prepare (double newRate) noexcept;

    bool isAnyBandActive() const noexcept { return anyBandActive; }
    bool isBandActive (int band) const noexcept { return bandActive[(size_t) band]; }
    const BiquadCoefficients& coefficients (int band) const noexcept { return coeffs[(size_t) band]; }
    const ChannelEqSettings& cachedSettings() const noexcept { return cache; }

private:
    void processChannel (float* samples, int channel, int numSamples) noexcept;
    bool isSettled (int channel) const noexcept;

    // The first state of the transposed direct form is partial - a1 * last.
    struct State
    {
        double partial = 0.0, last = 0.0, s2 = 0.0;
    };

    double sampleRate = 44100.0;
    ChannelEqSettings cache;
    bool anyBandActive = false;
    std::array<bool, ChannelEqSettings::kNumBands> bandActive {};
    std::array<BiquadCoefficients, ChannelEqSettings::kNumBands> coeffs {};
    std::array<std::array<State, ChannelEqSettings::kNumBands>, 2> state {};
};
} // namespace velmora
