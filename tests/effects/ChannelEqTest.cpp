/*
 * Checks the four-band channel equalizer at three levels: the coefficients computed for one band,
 * the rules for when update redesigns them, and the filtering of real buffers. Expected values
 * come from the analog formulas or from a plain double-precision filter loop, while some tests
 * compare two equalizer instances sample for sample. A typical test sets the rate, forces an
 * update with its settings and then processes a buffer in place. Filter state outlives both
 * process and update calls and is reset by clearState or prepare, so the order of these calls
 * matters in many tests.
 */
#include "effects/ChannelEq.h"
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using velmora::BiquadCoefficients;
using velmora::ChannelEq;
using velmora::ChannelEqBand;
using velmora::ChannelEqSettings;
using velmora::computeEqBandCoefficients;

namespace
{
using Complex = std::complex<double>;
constexpr double kPi = juce::MathConstants<double>::pi;

// Evaluates the biquad's transfer function on the unit circle, where z1 stands for one sample of
// delay and the leading denominator coefficient is taken as 1. At 0 Hz z1 is 1 and at half the
// rate it is -1, so both ends of the spectrum can be queried directly.
double magnitudeDb (const BiquadCoefficients& k, double freq, double rate)
{
    const Complex z1 = std::polar (1.0, -2.0 * kPi * freq / rate);
    const Complex h = (k.b0 + k.b1 * z1 + k.b2 * z1 * z1) / (1.0 + k.a1 * z1 + k.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Reference response from the analog prototypes the cookbook starts from,
// taken through the bilinear transform with its frequency warping: digital
// frequency f answers as the analog frequency tan(pi f / fs) / tan(pi f0 / fs).
// Parameters are given already clamped.
double prototypeDb (int type, double f0, double gainDb, double q, double freq, double rate)
{
    // A is the square root of the linear gain, hence 40 rather than 20; the shelves and the peak
    // each apply it twice.
    const double A = std::pow (10.0, gainDb / 40.0);
    // At freq = f0 the two tangents cancel and s is exactly j, the centre of the prototype.
    const Complex s (0.0, std::tan (kPi * freq / rate) / std::tan (kPi * f0 / rate));
    const double rootAOverQ = std::sqrt (A) / q;
    Complex h;
    switch (type)
    {
        case 0:
            // Low shelf: at s = 0 this is A x A, the full gain, and for large s it tends to 1.
            h = A * (s * s + rootAOverQ * s + A) / (A * s * s + rootAOverQ * s + 1.0);
            break;
        case 1:
        {
            // The floor of 0.4 limits how deep a peaking cut can go. At the centre the response is
            // Ap squared, so -18 dB (A about 0.355) becomes about -15.9 dB.
            const double Ap = std::max (A, 0.4);
            h = (s * s + s * (Ap / q) + 1.0) / (s * s + s / (Ap * q) + 1.0);
            break;
        }
        default:
            // High shelf, the mirror image: 1 at s = 0 and A squared for large s.
            h = A * (A * s * s + rootAOverQ * s + 1.0) / (s * s + rootAOverQ * s + A);
            break;
    }
    return 20.0 * std::log10 (std::abs (h));
}

ChannelEqBand band (int type, float freq, float gain, float q)
{
    return { type, true, freq, gain, q };
}

// A settings block with only band 1 changed from the flat default.
ChannelEqSettings withBand1 (ChannelEqBand b)
{
    ChannelEqSettings s;
    s.bands[1] = b;
    return s;
}

// Returns the linear gain the equalizer gives a sine, measured on the left channel. One second is
// processed, so an even whole-number frequency completes full cycles in the measured half and the
// RMS carries no partial-cycle error.
double amplitudeThrough (ChannelEq& eq, double freq, double rate)
{
    const int n = (int) rate;
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) (0.25 * std::sin (2.0 * kPi * freq * i / rate));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    // Without this the ringing from the previous frequency would leak into the next measurement.
    eq.clearState();
    eq.process (buffer, 0, n);
    // Amplitude from the RMS of the second half, after the filters settled.
    double sum = 0.0;
    for (int i = n / 2; i < n; ++i)
        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    // A sine's amplitude is the square root of twice its mean square; dividing by the input's 0.25
    // leaves the gain.
    return std::sqrt (2.0 * sum / (n - n / 2)) / 0.25;
}
} // namespace

TEST (ChannelEqDesign, MatchesTheAnalogPrototypesThroughTheBilinearTransform)
{
    // Every row is already inside the limits, as the prototype does no clamping apart from the
    // peak floor. Q reaches both of its ends, 0.25 and 12.
    const struct
    {
        int type;
        float freq, gain, q;
        double rate;
    } cases[] = {
        { 0, 90.0f, 6.0f, 0.707f, 48000.0 },     { 0, 250.0f, -18.0f, 1.5f, 44100.0 },
        { 1, 420.0f, 9.0f, 1.1f, 48000.0 },      { 1, 2600.0f, -12.0f, 4.0f, 96000.0 },
        { 1, 1000.0f, -18.0f, 0.5f, 48000.0 },   { 1, 15000.0f, 18.0f, 12.0f, 44100.0 },
        { 2, 9500.0f, 4.5f, 0.707f, 48000.0 },   { 2, 3000.0f, -18.0f, 0.25f, 22050.0 },
        { 7, 5000.0f, 3.0f, 1.0f, 48000.0 },     // any other type designs a high shelf
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type) + " at " + std::to_string (c.freq) + " Hz, "
                      + std::to_string (c.gain) + " dB, Q " + std::to_string (c.q));
        const auto k = computeEqBandCoefficients (band (c.type, c.freq, c.gain, c.q), c.rate);
        const int protoType = c.type == 0 || c.type == 1 ? c.type : 2;
        // Steps of 7 percent space the points evenly in pitch, about a tenth of an octave apart.
        // The sweep stops short of half the rate, where the tangent in the prototype grows without
        // bound.
        for (double freq = 10.0; freq < 0.499 * c.rate; freq *= 1.07)
            ASSERT_NEAR (magnitudeDb (k, freq, c.rate), prototypeDb (protoType, c.freq, c.gain, c.q, freq, c.rate), 0.05)
                << "at " << freq << " Hz";
    }
}

TEST (ChannelEqDesign, GainsAtTheCharacteristicPoints)
{
    // The shelves are read at 0 Hz and 24000 Hz, half the rate, because only there do they reach
    // their end values exactly; a peak does so at its own centre.
    const double rate = 48000.0;
    // A peaking cut stops at 40 log10 0.4 = -15.9 dB; the shelves reach -18 dB.
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (1, 1000.0f, -18.0f, 1.0f), rate), 1000.0, rate), 40.0 * std::log10 (0.4), 1.0e-6);
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (1, 1000.0f, 7.0f, 1.0f), rate), 1000.0, rate), 7.0, 1.0e-6);
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (0, 200.0f, -18.0f, 0.707f), rate), 0.0, rate), -18.0, 1.0e-6);
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (0, 200.0f, -18.0f, 0.707f), rate), 24000.0, rate), 0.0, 1.0e-6);
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (2, 5000.0f, 12.0f, 0.707f), rate), 24000.0, rate), 12.0, 1.0e-6);
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (2, 5000.0f, 12.0f, 0.707f), rate), 0.0, rate), 0.0, 1.0e-6);
    // Gains past +-18 dB clamp.
    EXPECT_NEAR (magnitudeDb (computeEqBandCoefficients (band (0, 200.0f, 40.0f, 0.707f), rate), 0.0, rate), 18.0, 1.0e-6);
}

TEST (ChannelEqDesign, ParametersAreClampedBeforeTheDesign)
{
    const auto design = [] (float freq, float gain, float q, double rate) {
        return computeEqBandCoefficients (band (1, freq, gain, q), rate);
    };
    // Each pair compares exactly: a value past a limit must give the same coefficients as the
    // limit itself. The upper frequency limit is 0.45 of the rate, here 0.45 x 44100 = 19845 Hz.
    EXPECT_EQ (design (30000.0f, 6.0f, 1.0f, 44100.0), design (19845.0f, 6.0f, 1.0f, 44100.0));
    EXPECT_EQ (design (10.0f, 6.0f, 1.0f, 44100.0), design (20.0f, 6.0f, 1.0f, 44100.0));
    EXPECT_EQ (design (1000.0f, 6.0f, 0.01f, 44100.0), design (1000.0f, 6.0f, 0.25f, 44100.0));
    EXPECT_EQ (design (1000.0f, 6.0f, 50.0f, 44100.0), design (1000.0f, 6.0f, 12.0f, 44100.0));
    // Rates below 8000 Hz design as 8000. The next check combines both limits: a rate of 0 becomes
    // 8000, which then pulls 5000 Hz down to 3600.
    EXPECT_EQ (design (1000.0f, 6.0f, 1.0f, 4000.0), design (1000.0f, 6.0f, 1.0f, 8000.0));
    EXPECT_EQ (design (5000.0f, 6.0f, 1.0f, 0.0), design (3600.0f, 6.0f, 1.0f, 8000.0)); // 0.45 x 8000

    // Values that are not numbers design as neutral ones rather than
    // poisoning the filter.
    const auto k = design (std::nanf (""), 6.0f, std::nanf (""), 48000.0);
    for (double v : { k.b0, k.b1, k.b2, k.a1, k.a2 })
        EXPECT_TRUE (std::isfinite (v));
    // A peak reaches its full gain only at its centre, so 6 dB at 1000 Hz shows that a frequency
    // that is not a number falls back to 1000 Hz.
    EXPECT_NEAR (magnitudeDb (k, 1000.0, 48000.0), 6.0, 1.0e-6);
}

TEST (ChannelEqUpdate, BandsAreActiveOnlyWhenEnabledAndAudible)
{
    // The audible limit is 0.01 dB in either direction: 0.009 leaves the band out, 0.01 brings it
    // in. A gain that is not a number counts as inaudible, and either switch alone turns the band
    // off.
    const struct
    {
        bool eqEnabled, bandEnabled;
        float gain;
        bool active;
    } cases[] = {
        { true, true, 0.0f, false },   { true, true, 0.009f, false }, { true, true, -0.009f, false },
        { true, true, 0.01f, true },   { true, true, -0.5f, true },   { true, false, 6.0f, false },
        { false, true, 6.0f, false },  { true, true, std::nanf (""), false },
    };
    for (int type : { 0, 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("type " + std::to_string (type) + " gain " + std::to_string (c.gain));
            auto b = band (type, 1000.0f, c.gain, 1.0f);
            b.enabled = c.bandEnabled;
            auto settings = withBand1 (b);
            settings.enabled = c.eqEnabled;

            ChannelEq eq;
            eq.update (settings, true);
            EXPECT_EQ (eq.isBandActive (1), c.active);
            EXPECT_EQ (eq.isAnyBandActive(), c.active);
            // An inactive band must hold the default coefficients, not a leftover or a nearly flat
            // design.
            EXPECT_EQ (eq.coefficients (1) == BiquadCoefficients {}, ! c.active);
            // Band 0 was left flat, so it must not be activated along with its neighbour.
            EXPECT_FALSE (eq.isBandActive (0));
        }
}

TEST (ChannelEqUpdate, RecomputesOnlyBeyondTheTolerances)
{
    const auto base = band (1, 1000.0f, 6.0f, 1.0f);
    // The rows bracket each tolerance from both sides: between 0.04 and 0.06 Hz, 0.009 and 0.012
    // dB, 0.004 and 0.006 in Q. A change of type has no tolerance.
    const struct
    {
        const char* what;
        ChannelEqBand moved;
        bool recomputes;
    } cases[] = {
        { "freq +0.04", band (1, 1000.04f, 6.0f, 1.0f), false },
        { "freq +0.06", band (1, 1000.06f, 6.0f, 1.0f), true },
        { "gain +0.009", band (1, 1000.0f, 6.009f, 1.0f), false },
        { "gain -0.012", band (1, 1000.0f, 5.988f, 1.0f), true },
        { "q +0.004", band (1, 1000.0f, 6.0f, 1.004f), false },
        { "q +0.006", band (1, 1000.0f, 6.0f, 1.006f), true },
        { "type", band (0, 1000.0f, 6.0f, 1.0f), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChannelEq eq;
        eq.setSampleRate (48000.0);
        // Forcing the first update sets a known design, from which the small moves are then
        // judged.
        eq.update (withBand1 (base), true);
        const auto before = eq.coefficients (1);

        eq.update (withBand1 (c.moved), false);
        EXPECT_EQ (eq.coefficients (1) != before, c.recomputes);
        // An ignored move must leave the cache at the values last designed, 1000 Hz and not
        // 1000.04. If the cache followed every tiny step, a slow sweep could drift far without
        // ever causing a redesign.
        EXPECT_EQ (eq.cachedSettings().bands[1].freqHz, c.recomputes ? c.moved.freqHz : base.freqHz);

        // Forcing always takes the new values.
        eq.update (withBand1 (c.moved), true);
        EXPECT_EQ (eq.coefficients (1), computeEqBandCoefficients (c.moved, 48000.0));
    }

    ChannelEq eq;
    eq.update (withBand1 (base), true);
    auto off = withBand1 (base);
    off.enabled = false;
    // Switching the equalizer off takes effect without forcing, although no band value has moved.
    eq.update (off, false);
    EXPECT_FALSE (eq.isAnyBandActive());
}

TEST (ChannelEqProcess, FiltersWithTheDesignedResponse)
{
    const double rate = 48000.0;
    ChannelEqSettings settings;
    settings.bands[0] = band (0, 120.0f, 6.0f, 0.707f);
    settings.bands[1] = band (1, 1000.0f, -9.0f, 2.0f);
    settings.bands[3] = band (2, 8000.0f, 4.0f, 0.707f);

    ChannelEq eq;
    eq.setSampleRate (rate);
    eq.update (settings, true);
    EXPECT_FALSE (eq.isBandActive (2)); // flat default band stays out

    for (double freq : { 60.0, 400.0, 1000.0, 3000.0, 12000.0 })
    {
        double expectedDb = 0.0;
        // The bands run in series, so their responses multiply and their decibels add. Band 2 is
        // left out because it is flat.
        for (int b : { 0, 1, 3 })
            expectedDb += magnitudeDb (computeEqBandCoefficients (settings.bands[(size_t) b], rate), freq, rate);
        EXPECT_NEAR (20.0 * std::log10 (amplitudeThrough (eq, freq, rate)), expectedDb, 0.05) << freq << " Hz";
    }
}

TEST (ChannelEqProcess, DisabledOrFlatEqLeavesTheSignalBitExact)
{
    juce::Random random (7);
    juce::AudioBuffer<float> original (2, 1024);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            original.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    auto loud = withBand1 (band (1, 1000.0f, 12.0f, 1.0f));
    auto disabled = loud;
    disabled.enabled = false;

    for (const auto& settings : { disabled, ChannelEqSettings {} })
    {
        ChannelEq eq;
        // The loud band is made active first, so the unforced update has something to switch off;
        // starting from a flat equalizer would prove less.
        eq.update (loud, true);
        eq.update (settings, false);
        juce::AudioBuffer<float> buffer (original);
        eq.process (buffer, 0, 1024);
        // Comparing bytes is stricter than comparing values: even a zero that changed sign would
        // fail. The signal must therefore bypass the filters altogether, not pass through neutral
        // ones.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (ch), 1024 * sizeof (float)), 0);
    }
}

TEST (ChannelEqProcess, OnlyTheFirstTwoChannelsAndTheGivenRangeAreFiltered)
{
    ChannelEq eq;
    eq.update (withBand1 (band (1, 1000.0f, 12.0f, 1.0f)), true);

    juce::AudioBuffer<float> buffer (3, 256);
    buffer.clear();
    for (int ch = 0; ch < 3; ++ch)
    {
        buffer.setSample (ch, 10, 1.0f);  // before the range
        buffer.setSample (ch, 100, 1.0f); // an impulse inside it
    }
    // The range starts at 50 and asks for 1000 samples of a 256-sample buffer, so process has to
    // shorten it to 206 or it would write past the end.
    eq.process (buffer, 50, 1000); // runs to the end of the buffer, no further

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (buffer.getSample (ch, 10), 1.0f);
        // Inside the range the impulse itself is scaled by the filter, and the following sample
        // carries its ringing. The impulse at 10 lies before the range and keeps its exact value.
        EXPECT_NE (buffer.getSample (ch, 100), 1.0f);
        EXPECT_NE (buffer.getSample (ch, 101), 0.0f);
    }
    // The third channel gets the same impulses but must come out untouched.
    EXPECT_EQ (buffer.getSample (2, 100), 1.0f);
    EXPECT_EQ (buffer.getSample (2, 101), 0.0f);
}

TEST (ChannelEqProcess, StateCarriesAcrossBlocksAndCoefficientChanges)
{
    const auto settings = withBand1 (band (1, 500.0f, 12.0f, 4.0f));
    // These buffers have one channel, so process must also work without a right channel.
    juce::AudioBuffer<float> whole (1, 512), split (1, 512);
    whole.clear();
    whole.setSample (0, 0, 1.0f);
    split.makeCopyOf (whole);

    ChannelEq a, b;
    a.update (settings, true);
    b.update (settings, true);
    a.process (whole, 0, 512);
    // Cutting the signal at 200 (200 + 312 = 512) must not change a single sample, which holds
    // only if the state is carried over exactly.
    b.process (split, 0, 200);
    b.process (split, 200, 312);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (whole.getSample (0, i), split.getSample (0, i));

    // A changed band rings on from the old state instead of restarting silent.
    b.update (withBand1 (band (1, 800.0f, 10.0f, 4.0f)), false);
    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    b.process (silence, 0, 64);
    // The input is silent, so any output can come only from state kept through the redesign.
    // Resetting the state there would cause a click whenever a control is moved.
    EXPECT_GT (silence.getMagnitude (0, 0, 64), 1.0e-4f);

    b.clearState();
    // The previous call wrote the ringing into this buffer, so it must be emptied again before
    // silence can be tested.
    silence.clear();
    b.process (silence, 0, 64);
    EXPECT_EQ (silence.getMagnitude (0, 0, 64), 0.0f);
}

TEST (ChannelEqProcess, StereoBlocksMatchTheTextbookFilterThroughSilencesAndChanges)
{
    // Noise, then silence long enough for the filters to settle, then
    // noise again, cut in uneven blocks, with one band moved part way. The
    // reference is the plain transposed direct form in double precision,
    // band after band over the whole signal.
    const double rate = 48000.0;
    // Noise fills samples 0 to 3999 and returns at 18000. The band moves at 21000, inside the
    // second stretch, so the new coefficients meet a filter that is busy.
    const int total = 30000, moveAt = 21000;
    ChannelEqSettings before;
    before.bands[0] = band (0, 90.0f, 2.0f, 0.707f);
    before.bands[2] = band (1, 2600.0f, 9.0f, 6.0f);
    before.bands[3] = band (2, 9500.0f, -6.0f, 0.707f);
    auto after = before;
    after.bands[2] = band (1, 3100.0f, 6.0f, 4.0f);

    juce::AudioBuffer<float> signal (2, total);
    signal.clear();
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            if (i < 4000 || i >= 18000)
                signal.setSample (ch, i, random.nextFloat() - 0.5f);

    std::vector<double> expected[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        // The reference works in place: each sample passes through the bands in order, and each
        // band reads what the one before it wrote.
        expected[ch].assign (signal.getReadPointer (ch), signal.getReadPointer (ch) + total);
        double s1[4] {}, s2[4] {};
        for (int i = 0; i < total; ++i)
            for (size_t b = 0; b < 4; ++b)
            {
                const auto& settings = i < moveAt ? before : after;
                if (b == 1)
                    continue; // the flat band
                const auto k = computeEqBandCoefficients (settings.bands[b], rate);
                const auto x = expected[ch][(size_t) i];
                // The order matters here: y needs the old s1, and s1 needs the old s2, so s2 is
                // updated last.
                const auto y = k.b0 * x + s1[b];
                s1[b] = k.b1 * x - k.a1 * y + s2[b];
                s2[b] = k.b2 * x - k.a2 * y;
                expected[ch][(size_t) i] = y;
            }
    }

    ChannelEq eq;
    eq.setSampleRate (rate);
    eq.update (before, true);
    const int blocks[] = { 1, 511, 64, 3000, 7, 2048 };
    // Block lengths from 1 to 3000 repeat in turn, covering single samples as well as odd and long
    // blocks.
    for (int start = 0, n = 0; start < total; ++n)
    {
        if (start == moveAt)
            eq.update (after, false);
        // Blocks are cut off at moveAt, so start lands on it exactly and the update above happens
        // once, at the same sample where the reference switches.
        const auto length = juce::jmin (blocks[n % 6], (start < moveAt ? moveAt : total) - start);
        eq.process (signal, start, length);
        start += length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            ASSERT_NEAR (signal.getSample (ch, i), expected[ch][(size_t) i], 1.0e-5) << ch << " " << i;
            // This stretch begins 13000 samples after the first noise ended. Here the output must
            // be exactly zero, not merely within the tolerance, so no tiny residue may keep
            // circulating in the filters.
            if (i >= 17000 && i < 18000)
                ASSERT_EQ (signal.getSample (ch, i), 0.0f) << "settled silence stays silent";
        }
}

TEST (ChannelEqProcess, PrepareRedesignsAtTheNewRateAndClearsTheState)
{
    const auto settings = withBand1 (band (1, 500.0f, 12.0f, 4.0f));
    ChannelEq eq;
    eq.update (settings, true);
    juce::AudioBuffer<float> impulse (1, 16);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    // Leaves ringing in the filter, so the silence test below can tell whether prepare removed it.
    eq.process (impulse, 0, 16);

    // No update follows, so prepare itself must redesign the bands from the cached settings at the
    // new rate.
    eq.prepare (96000.0);
    EXPECT_EQ (eq.getSampleRate(), 96000.0);
    EXPECT_EQ (eq.coefficients (1), computeEqBandCoefficients (settings.bands[1], 96000.0));

    juce::AudioBuffer<float> silence (1, 16);
    silence.clear();
    eq.process (silence, 0, 16);
    EXPECT_EQ (silence.getMagnitude (0, 0, 16), 0.0f);

    // The rate has the same 8000 Hz floor as the design function, and the getter reports the
    // raised value.
    eq.prepare (1000.0);
    EXPECT_EQ (eq.getSampleRate(), 8000.0);
}

TEST (ChannelEqProcess, TheEngineEntryFiltersAChannelWithItsSongSettings)
{
    velmora::EqSettings song;
    song.bands[2].gainDb = 9.0f;
    velmora::ChannelRuntime channel;
    // The channel follows the same order as the reference below: prepare at the rate, then a
    // forced update. Different rates or settings would make the exact comparison fail.
    channel.eq.prepare (48000.0);
    channel.updateEq (song, true);

    ChannelEq reference;
    reference.prepare (48000.0);
    reference.update (ChannelEqSettings::from (song), true);

    juce::AudioBuffer<float> viaEngine (2, 128), direct (2, 128);
    viaEngine.clear();
    // Both impulses lie inside the processed range, samples 32 to 127, and differ by channel, so
    // swapped or merged channels would be noticed.
    viaEngine.setSample (0, 40, 1.0f);
    viaEngine.setSample (1, 41, -0.5f);
    direct.makeCopyOf (viaEngine);

    velmora::AudioEngine::processChannelEq (channel, viaEngine, 32, 96);
    reference.process (direct, 32, 96);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (viaEngine.getSample (ch, i), direct.getSample (ch, i)) << ch << " " << i;
    // The left input was zero at 41, so a value there is filter ringing. It rules out a pass in
    // which both paths simply did nothing.
    EXPECT_NE (viaEngine.getSample (0, 41), 0.0f);
}

TEST (ChannelEqSettingsMapping, CopiesAnyRecordWithTheSameFields)
{
    // These local types are unrelated to the program's own settings, so from must match records by
    // field names alone.
    struct Band
    {
        int type;
        bool enabled;
        float freqHz, gainDb, q;
    };
    struct Record
    {
        bool enabled = false;
        std::array<Band, 4> bands { { { 0, true, 80.0f, 1.0f, 0.7f }, { 1, false, 400.0f, 2.0f, 1.2f },
                                      { 1, true, 2000.0f, 3.0f, 1.3f }, { 2, true, 9000.0f, 4.0f, 0.8f } } };
    } record;

    const auto s = ChannelEqSettings::from (record);
    EXPECT_FALSE (s.enabled);
    // Every band in the record differs from the others, so a copy from the wrong index would show.
    EXPECT_EQ (s.bands[0].type, 0);
    EXPECT_FALSE (s.bands[1].enabled);
    EXPECT_FLOAT_EQ (s.bands[2].freqHz, 2000.0f);
    EXPECT_FLOAT_EQ (s.bands[3].gainDb, 4.0f);
    EXPECT_FLOAT_EQ (s.bands[3].q, 0.8f);

    // A default block is switched on but has no effect, because its bands sit at 0 dB. Other tests
    // rely on this when they change a single band.
    const ChannelEqSettings flat;
    EXPECT_TRUE (flat.enabled);
    EXPECT_EQ (flat.bands[0].type, ChannelEqBand::lowShelf);
    EXPECT_FLOAT_EQ (flat.bands[0].freqHz, 90.0f);
    EXPECT_FLOAT_EQ (flat.bands[2].q, 1.1f);
    EXPECT_EQ (flat.bands[3].type, ChannelEqBand::highShelf);
    EXPECT_FLOAT_EQ (flat.bands[3].freqHz, 9500.0f);
}
