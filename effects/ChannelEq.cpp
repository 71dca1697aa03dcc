#include "effects/ChannelEq.h"

#include <emmintrin.h>

#include <cmath>

namespace velmora
{
namespace
{
constexpr double kFreqTolerance = 0.05;
constexpr double kGainTolerance = 0.01;
constexpr double kQTolerance = 0.005;
constexpr float kActiveGainDb = 0.01f; // compared in the settings' own precision
constexpr double kDenormalFloor = 1.0e-30;

// One band's coefficients and state for both channels, left in the low half.
struct StereoBand
{
    __m128d b0, b1, b2, a1, a2;
    __m128d partial, last, s2;
    size_t index;
};

// A fixed number of bands, so that their states stay in registers from one
// sample to the next rather than going through memory on every step.
//
// The transposed direct form with its first state kept apart as the sum of
// the input terms and the last output: the feedback of the last output is
// then one multiply and one subtraction from the next, where the plain form
// chains four operations from one output to the next.
template <int Bands>
void filterStereo (std::array<StereoBand, ChannelEqSettings::kNumBands>& bands, float* left, float* right, int numSamples) noexcept
{
    __m128d partial[Bands], last[Bands], s2[Bands];
    for (int b = 0; b < Bands; ++b)
    {
        partial[b] = bands[(size_t) b].partial;
        last[b] = bands[(size_t) b].last;
        s2[b] = bands[(size_t) b].s2;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        auto x = _mm_set_pd ((double) right[i], (double) left[i]);
#pragma GCC unroll 4
        for (int b = 0; b < Bands; ++b)
        {
            const auto& k = bands[(size_t) b];
            const auto y = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (k.b0, x), partial[b]), _mm_mul_pd (k.a1, last[b]));
            partial[b] = _mm_add_pd (_mm_mul_pd (k.b1, x), s2[b]);
            s2[b] = _mm_sub_pd (_mm_mul_pd (k.b2, x), _mm_mul_pd (k.a2, y));
            last[b] = y;
            x = y;
        }
        left[i] = (float) _mm_cvtsd_f64 (x);
        right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x));
    }
    for (int b = 0; b < Bands; ++b)
    {
        bands[(size_t) b].partial = partial[b];
        bands[(size_t) b].last = last[b];
        bands[(size_t) b].s2 = s2[b];
    }
}

// Whether every sample of the range is zero, of either sign.
bool allZero (const float* x, int numSamples) noexcept
{
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto any = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        any = _mm_or_ps (any, _mm_and_ps (_mm_loadu_ps (x + i), magnitude));
    if (_mm_movemask_ps (_mm_cmpneq_ps (any, _mm_setzero_ps())) != 0)
        return false;
    for (; i < numSamples; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// A not-a-number setting would poison the filter state for good; it is
// designed as the neutral value instead, while infinities clamp as usual.
double limited (float value, double fallback, double low, double high) noexcept
{
    return juce::jlimit (low, high, std::isnan (value) ? fallback : (double) value);
}

bool within (float a, float b, double tolerance) noexcept
{
    return std::abs ((double) a - (double) b) <= tolerance;
}

bool sameWithinTolerance (const ChannelEqSettings& a, const ChannelEqSettings& b) noexcept
{
    if (a.enabled != b.enabled)
        return false;
    for (size_t i = 0; i < a.bands.size(); ++i)
    {
        const auto& x = a.bands[i];
        const auto& y = b.bands[i];
        if (x.type != y.type || x.enabled != y.enabled || ! within (x.freqHz, y.freqHz, kFreqTolerance)
            || ! within (x.gainDb, y.gainDb, kGainTolerance) || ! within (x.q, y.q, kQTolerance))
            return false;
    }
    return true;
}

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

BiquadCoefficients computeEqBandCoefficients (const ChannelEqBand& band, double sampleRate) noexcept
{
    const double fs = juce::jmax (sampleRate, 8000.0);
    const double Q = limited (band.q, 0.707, 0.25, 12.0);
    const double G = limited (band.gainDb, 0.0, -18.0, 18.0);
    const double f = juce::jmax (2.0, limited (band.freqHz, 1000.0, 20.0, 0.45 * fs));

    const double w0 = juce::MathConstants<double>::twoPi * f / fs;
    const double A = std::pow (10.0, G / 40.0);
    const double alpha = std::sin (w0) / (2.0 * Q);
    const double c = std::cos (w0);
    const double beta = 2.0 * std::sqrt (A) * alpha;

    switch (band.type)
    {
        case ChannelEqBand::lowShelf:
            return normalised (A * ((A + 1) - (A - 1) * c + beta),
                               2 * A * ((A - 1) - (A + 1) * c),
                               A * ((A + 1) - (A - 1) * c - beta),
                               (A + 1) + (A - 1) * c + beta,
                               -2 * ((A - 1) + (A + 1) * c),
                               (A + 1) + (A - 1) * c - beta);
        case ChannelEqBand::peaking:
        {
            // The floor on A limits a peaking cut to about -15.9 dB.
            const double Ap = juce::jmax (A, 0.4);
            return normalised (1 + alpha * Ap, -2 * c, 1 - alpha * Ap, 1 + alpha / Ap, -2 * c, 1 - alpha / Ap);
        }
        default:
            return normalised (A * ((A + 1) + (A - 1) * c + beta),
                               -2 * A * ((A - 1) + (A + 1) * c),
                               A * ((A + 1) + (A - 1) * c - beta),
                               (A + 1) - (A - 1) * c + beta,
                               2 * ((A - 1) - (A + 1) * c),
                               (A + 1) - (A - 1) * c - beta);
    }
}

ChannelEq::ChannelEq()
{
    update (cache, true);
}

void ChannelEq::update (const ChannelEqSettings& eq, bool force) noexcept
{
    if (! force && sameWithinTolerance (cache, eq))
        return;

    cache = eq;
    anyBandActive = false;
    for (size_t b = 0; b < cache.bands.size(); ++b)
    {
        const auto& band = cache.bands[b];
        const bool active = cache.enabled && band.enabled && std::abs (band.gainDb) >= kActiveGainDb;
        // The last output's feedback is taken into the first state with the
        // factor it was made for, so the new design rings on from the state
        // the old one left.
        const auto designed = active ? computeEqBandCoefficients (band, sampleRate) : BiquadCoefficients {};
        if (designed != coeffs[b])
            for (auto& channel : state)
            {
                auto& st = channel[b];
                st.partial = st.partial - coeffs[b].a1 * st.last;
                st.last = 0.0;
            }
        coeffs[b] = designed;
        bandActive[b] = active;
        anyBandActive = anyBandActive || active;
    }
}

void ChannelEq::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (! anyBandActive || numSamples <= 0 || startSample < 0)
        return;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    if (buffer.getNumChannels() < 2)
    {
        processChannel (buffer.getWritePointer (0, startSample), 0, numSamples);
        return;
    }

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (1, startSample);
    if (isSettled (0) && isSettled (1) && allZero (left, numSamples) && allZero (right, numSamples))
        return; // silence through silent filters stays silence

    // Both channels at once, left in the low half of each register and
    // right in the high half, and every active band on each sample before
    // the next: the bands' chains of dependent steps overlap where one band
    // after another over the whole block would wait on each. Each channel
    // meets the same arithmetic, in the same order, as on its own.
    std::array<StereoBand, ChannelEqSettings::kNumBands> bands;
    int active = 0;
    for (size_t b = 0; b < coeffs.size(); ++b)
    {
        if (! bandActive[b])
            continue;
        const auto& k = coeffs[b];
        auto& band = bands[(size_t) active++];
        band = { _mm_set1_pd (k.b0), _mm_set1_pd (k.b1), _mm_set1_pd (k.b2), _mm_set1_pd (k.a1), _mm_set1_pd (k.a2),
                 _mm_set_pd (state[1][b].partial, state[0][b].partial), _mm_set_pd (state[1][b].last, state[0][b].last),
                 _mm_set_pd (state[1][b].s2, state[0][b].s2), b };
    }

    switch (active)
    {
        case 1: filterStereo<1> (bands, left, right, numSamples); break;
        case 2: filterStereo<2> (bands, left, right, numSamples); break;
        case 3: filterStereo<3> (bands, left, right, numSamples); break;
        default: filterStereo<4> (bands, left, right, numSamples); break;
    }

    const auto settle = [] (double value) { return std::abs (value) < kDenormalFloor ? 0.0 : value; };
    const auto low = [] (__m128d v) { return _mm_cvtsd_f64 (v); };
    const auto high = [] (__m128d v) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); };
    for (int b = 0; b < active; ++b)
    {
        const auto& k = bands[(size_t) b];
        auto& l = state[0][k.index];
        auto& r = state[1][k.index];
        l = { settle (low (k.partial)), settle (low (k.last)), settle (low (k.s2)) };
        r = { settle (high (k.partial)), settle (high (k.last)), settle (high (k.s2)) };
    }
}

bool ChannelEq::isSettled (int channel) const noexcept
{
    for (size_t b = 0; b < coeffs.size(); ++b)
    {
        const auto& st = state[(size_t) channel][b];
        if (bandActive[b] && (st.partial != 0.0 || st.last != 0.0 || st.s2 != 0.0))
            return false;
    }
    return true;
}

void ChannelEq::processChannel (float* x, int channel, int numSamples) noexcept
{
    if (isSettled (channel) && allZero (x, numSamples))
        return;

    for (size_t b = 0; b < coeffs.size(); ++b)
    {
        if (! bandActive[b])
            continue;

        const auto& k = coeffs[b];
        auto& st = state[(size_t) channel][b];
        double partial = st.partial, last = st.last, s2 = st.s2;
        for (int i = 0; i < numSamples; ++i)
        {
            const double in = x[i];
            const double y = (k.b0 * in + partial) - k.a1 * last;
            partial = k.b1 * in + s2;
            s2 = k.b2 * in - k.a2 * y;
            last = y;
            x[i] = (float) y;
        }
        const auto settle = [] (double value) { return std::abs (value) < kDenormalFloor ? 0.0 : value; };
        st = { settle (partial), settle (last), settle (s2) };
    }
}

void ChannelEq::prepare (double newRate) noexcept
{
    setSampleRate (newRate);
    clearState();
    update (cache, true);
}

void ChannelEq::clearState() noexcept
{
    for (auto& channel : state)
        for (auto& band : channel)
            band = {};
}
} // namespace velmora
