#include "instruments/BuiltinSampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include <emmintrin.h>

namespace velmora
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The same 48-bit generator as juce::Random, so the kit can be checked
    // draw by draw; one per build, shared by every sound in table order.
    struct KitNoise
    {
        // Unsigned, so the multiply wraps as defined; the low 48 bits it
        // keeps are the same as juce::Random's.
        uint64_t state = 421337;

        float draw() noexcept
        {
            state = (state * 0x5DEECE66Dull + 11) & 0xffffffffffffull;
            const auto u = (float) (uint32_t) (state >> 16) / 4294967296.0f;
            return std::min (u, 0.9999999f); // never NaN: as fmin, without its call
        }

        // A bipolar draw, -1..1.
        float n() noexcept { return 2.0f * draw() - 1.0f; }
    };

    struct SoundSpec
    {
        const char* name;
        double seconds;
        int colorIndex;
        int chokeGroup;
        bool oneShot;
    };

    constexpr SoundSpec kSounds[BuiltinSampler::kFactorySounds] = {
        { "Punch Kick", 0.42, 0, 0, true },    { "FM Rimshot", 0.14, 5, 0, true },
        { "Crisp Snare", 0.28, 1, 0, true },   { "Stereo Clap", 0.26, 3, 0, true },
        { "Tight Snare", 0.2, 1, 0, true },    { "Low Tom", 0.36, 4, 0, true },
        { "Closed Hat", 0.075, 2, 1, true },   { "Mid Tom", 0.3, 4, 0, true },
        { "Pedal Hat", 0.12, 2, 1, true },     { "High Tom", 0.25, 4, 0, true },
        { "Open Hat", 0.34, 2, 1, true },      { "Crash Cymbal", 0.85, 2, 0, true },
        { "Sub Boom", 0.72, 0, 0, true },      { "Metal Bell", 0.22, 5, 0, true },
        { "Shaker Perc", 0.11, 4, 0, true },   { "Chord Stab", 0.78, 6, 0, false },
    };

    // The kit is made at every start, a quarter of a million samples of it,
    // so the library's exp, sin and tanh were most of what a short export
    // cost. These stand-ins stay within 1e-9 of them over what the sounds
    // use, below the step of a float sample near full scale.

    // e^x for x <= 0 (down to where it underflows to zero): 2^n taken into
    // the exponent bits, the rest, |r| <= ln 2 / 2, through the series to
    // r^8, the next term below 3e-10 of the whole.
    double expOf (double x) noexcept
    {
        if (x < -700.0)
            return 0.0;
        const auto n = (double) (std::int64_t) (x * 1.4426950408889634 - 0.5);
        const auto r = (x - n * 0.693145751953125) - n * 1.4286068203094173e-06;
        // Estrin's order rather than Horner's: the terms are summed in pairs
        // side by side, so a sample waits on fewer multiplies in a row.
        const auto r2 = r * r;
        const auto r4 = r2 * r2;
        const auto e = ((1.0 + r) + r2 * (0.5 + r * (1.0 / 6.0)))
                       + r4 * (((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0))) + r4 * (1.0 / 40320.0));
        return e * std::bit_cast<double> ((std::uint64_t) ((std::int64_t) n + 1023) << 52);
    }

    double tanhOf (double x) noexcept
    {
        const auto a = std::abs (x);
        const auto e = expOf (-2.0 * a);
        const auto y = (1.0 - e) / (1.0 + e);
        return x < 0.0 ? -y : y;
    }

    // expOf and tanhOf for two values at once, lane for lane the same
    // operations. The exponent's whole part fits 32 bits wherever it is used.
    __m128d expOfPair (__m128d x) noexcept
    {
        const auto whole = _mm_cvttpd_epi32 (_mm_sub_pd (_mm_mul_pd (x, _mm_set1_pd (1.4426950408889634)), _mm_set1_pd (0.5)));
        const auto n = _mm_cvtepi32_pd (whole);
        const auto r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (0.693145751953125))),
                                   _mm_mul_pd (n, _mm_set1_pd (1.4286068203094173e-06)));
        const auto r2 = _mm_mul_pd (r, r);
        const auto r4 = _mm_mul_pd (r2, r2);
        const auto lowTerms = _mm_add_pd (_mm_add_pd (_mm_set1_pd (1.0), r),
                                          _mm_mul_pd (r2, _mm_add_pd (_mm_set1_pd (0.5), _mm_mul_pd (r, _mm_set1_pd (1.0 / 6.0)))));
        const auto highTerms = _mm_add_pd (
            _mm_add_pd (_mm_add_pd (_mm_set1_pd (1.0 / 24.0), _mm_mul_pd (r, _mm_set1_pd (1.0 / 120.0))),
                        _mm_mul_pd (r2, _mm_add_pd (_mm_set1_pd (1.0 / 720.0), _mm_mul_pd (r, _mm_set1_pd (1.0 / 5040.0))))),
            _mm_mul_pd (r4, _mm_set1_pd (1.0 / 40320.0)));
        const auto e = _mm_add_pd (lowTerms, _mm_mul_pd (r4, highTerms));
        const auto scale = _mm_slli_epi64 (_mm_unpacklo_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (1023)), _mm_setzero_si128()), 52);
        const auto y = _mm_mul_pd (e, _mm_castsi128_pd (scale));
        return _mm_andnot_pd (_mm_cmplt_pd (x, _mm_set1_pd (-700.0)), y);
    }

    __m128d tanhOfPair (__m128d x) noexcept
    {
        const auto sign = _mm_set1_pd (-0.0);
        const auto e = expOfPair (_mm_mul_pd (_mm_set1_pd (-2.0), _mm_andnot_pd (sign, x)));
        const auto one = _mm_set1_pd (1.0);
        const auto y = _mm_div_pd (_mm_sub_pd (one, e), _mm_add_pd (one, e));
        return _mm_xor_pd (y, _mm_and_pd (_mm_cmplt_pd (x, _mm_setzero_pd()), sign));
    }

    // sin (2 pi turns): the whole turns taken off, the outer quarters folded
    // onto the inner ones (sin (pi - a) = sin a), then the series to x^13,
    // the next term below 7e-10.
    double sinOfTurns (double turns) noexcept
    {
        auto t = turns - (double) (std::int64_t) (turns + (turns < 0.0 ? -0.5 : 0.5));
        t = std::min (t, 0.5 - t);
        t = std::max (t, -0.5 - t);
        const auto x = twoPi * t;
        const auto x2 = x * x;
        return x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0
                   + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0)))))));
    }

    double sinOf (double radians) noexcept { return sinOfTurns (radians * (1.0 / twoPi)); }

    // e^(-k t) at t = 0, 1 / sampleRate, 2 / sampleRate...: a running
    // product of one sample's factor, its rounding below 1e-11 over a sound.
    struct Decay
    {
        double value = 1.0, step = 1.0;

        Decay() = default;
        Decay (double perSecond, double sampleRate) : step (std::exp (-perSecond / sampleRate)) {}

        double next() noexcept
        {
            const auto v = value;
            value *= step;
            return v;
        }
    };

    // sin (w i) and cos (w i) for i = 0, 1, 2...: a point turned by the same
    // angle each sample, one multiply and add deep rather than a series.
    // Its length and angle stray by under 1e-16 a step, 1e-11 over a sound.
    struct Rotor
    {
        double s = 0.0, c = 1.0, ds = 0.0, dc = 1.0;

        Rotor() = default;
        explicit Rotor (double radiansPerSample) : ds (std::sin (radiansPerSample)), dc (std::cos (radiansPerSample)) {}

        double next() noexcept
        {
            const auto v = s;
            turn (ds, dc);
            return v;
        }

        void turn (double sinStep, double cosStep) noexcept
        {
            const auto s1 = s * cosStep + c * sinStep;
            c = c * cosStep - s * sinStep;
            s = s1;
        }
    };

    // The sign of sin (2 pi hz t); where the turned point is too near zero
    // to be sure of it, the library's sine decides, as it always did.
    double squareWave (double hz, double t, Rotor& sine) noexcept
    {
        const auto s = sine.next();
        if (std::abs (s) < 1.0e-9)
            return std::sin (twoPi * hz * t) >= 0.0 ? 1.0 : -1.0;
        return s >= 0.0 ? 1.0 : -1.0;
    }

    // A sine whose frequency changes every sample: the point is turned by
    // each sample's angle, whose sine and cosine, for the small angles a
    // drum's pitch makes (well under a radian), the series give to 1e-11.
    struct Sweep
    {
        Rotor point;
        double radiansPerHz = 0.0;

        double next (double hz) noexcept
        {
            const auto a = hz * radiansPerHz;
            const auto a2 = a * a;
            const auto sinA = a * (1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0)))));
            const auto cosA = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0 + a2 * (-1.0 / 3628800.0)))));
            point.turn (sinA, cosA);
            return point.s;
        }
    };

    // Per-sound state: one swept oscillator, up to two filter memories, and
    // the decays and fixed tones the sound's formula uses.
    struct SoundState
    {
        Sweep osc;
        float m = 0.0f, mL = 0.0f, mR = 0.0f;
        Decay d[3];
        Rotor tones[6];
        // The clap's e^(-95 (t - onset)) is e^(-95 t) e^(95 onset), and its
        // tail's e^(-16 (t - 0.03)) likewise: one decay each from zero.
        double burstScale[4] {};
        double tailScale = 1.0;
    };

    constexpr double burstOnsetTimes[4] = { 0.0, 0.011, 0.022, 0.032 };

    // The decay rates each sound's formula uses, in the order it takes them.
    SoundState stateFor (int sound, double rate)
    {
        SoundState s;
        s.osc.radiansPerHz = twoPi / rate;
        const auto tones = [&] (std::initializer_list<double> radiansPerSecond) {
            int k = 0;
            for (const auto w : radiansPerSecond)
                s.tones[k++] = Rotor (w / rate);
        };
        const auto decays = [&] (std::initializer_list<double> perSecond) {
            int k = 0;
            for (const auto r : perSecond)
                s.d[k++] = Decay (r, rate);
        };
        switch (sound)
        {
            case 0: decays ({ 36.0, 8.5 }); break;
            case 1: decays ({ 45.0, 32.0 }); break;
            case 2: decays ({ 45.0, 14.0, 19.0 }); break;
            case 3:
            {
                decays ({ 95.0, 16.0 });
                for (int k = 0; k < 4; ++k)
                    s.burstScale[k] = std::exp (95.0 * burstOnsetTimes[k]);
                s.tailScale = std::exp (16.0 * 0.03);
                break;
            }
            case 4: decays ({ 60.0, 24.0, 22.0 }); break;
            case 5: decays ({ 20.0, 9.0 }); break;
            case 6:
                decays ({ 62.0 });
                tones ({ 31900.0, 21300.0 });
                break;
            case 7: decays ({ 24.0, 11.0 }); break;
            case 8: decays ({ 34.0 }); break;
            case 9: decays ({ 28.0, 13.0 }); break;
            case 10:
                decays ({ 11.5 });
                tones ({ 29700.0, 20400.0 });
                break;
            case 11:
                decays ({ 4.2 });
                tones ({ 17200.0, 26500.0 });
                break;
            case 12: decays ({ 28.0, 3.8 }); break;
            case 13:
                decays ({ 22.0, 9.0 });
                tones ({ twoPi * 815.0, twoPi * 545.0 });
                break;
            case 14: decays ({ 30.0 }); break;
            case 15:
                decays ({ 3.8 });
                tones ({ twoPi * 311.12516352, twoPi * 261.6256, twoPi * 391.99363648, twoPi * 311.8577152,
                         twoPi * 262.4104768, twoPi * 391.130272 });
                break;
            default: break;
        }
        return s;
    }

    // A sine and a sawtooth of the same frequency.
    double chordVoice (double f, double t, Rotor& sine) noexcept
    {
        const auto ft = f * t;
        return 0.6 * sine.next() + 0.4 * (2.0 * (ft - (double) (std::int64_t) ft) - 1.0);
    }

    // The sounds whose sample is tanh (argument) x factor x gain.
    constexpr bool saturates (int sound) noexcept
    {
        return sound == 0 || sound == 2 || sound == 4 || sound == 5 || sound == 7 || sound == 9 || sound == 12;
    }

    // What such a sound's formula leaves for the tanh, which is taken
    // afterwards for many samples at once.
    struct Saturation
    {
        double argument = 0.0, factor = 0.0, gain = 0.0;
    };

    double saturate (Saturation& saturation, double argument, double factor, double gain) noexcept
    {
        saturation = { argument, factor, gain };
        return 0.0;
    }

    template <int Sound>
    [[gnu::always_inline]] inline void generate (double t, double rate, SoundState& s, KitNoise& noise, float& left,
                                                 float& right, Saturation& saturation) noexcept
    {
        double l = 0.0, r = 0.0;
        bool stereo = false;
        auto& d = s.d;

        switch (Sound)
        {
            case 0:
            {
                const auto osc = s.osc.next (150.0 * d[0].next() + 46.0);
                const auto click = t < 0.004 ? sinOf (2400.0 * t) * (1.0 - t / 0.004) * 0.45 : 0.0;
                l = saturate (saturation, (d[1].next() * osc + click) * 1.45, 0.9, 1.0);
                break;
            }
            case 1:
            {
                const auto fm = 2.8 * d[0].next() * sinOfTurns (1120.0 * t);
                l = sinOfTurns (fm * (1.0 / twoPi) + 440.0 * t) * d[1].next() * 0.78;
                break;
            }
            case 2:
            {
                const auto osc = s.osc.next (90.0 * d[0].next() + 185.0);
                const double n = noise.n();
                s.m = (float) (0.45 * n + 0.55 * (double) s.m);
                l = saturate (saturation, (d[1].next() * (n - 0.7 * (double) s.m) * 0.75 + d[2].next() * osc * 0.65) * 1.25, 0.85, 1.0);
                break;
            }
            case 3:
            {
                const auto e95 = d[0].next();
                const auto e16 = d[1].next();
                double onsets = 0.0;
                for (int k = 0; k < 4; ++k)
                    if (t >= burstOnsetTimes[k])
                        onsets += s.burstScale[k];
                const auto bursts = e95 * onsets;
                const auto tail = t > 0.03 ? 0.65 * s.tailScale * e16 : 0.0;
                const auto env = std::min (0.6 * bursts + tail, 1.2);
                const double nL = noise.n();
                const double nR = noise.n();
                l = (nL - 0.7 * (double) s.mL) * env * 0.52;
                s.mL = (float) (0.75 * nL);
                r = (nR - 0.7 * (double) s.mR) * env * 0.52;
                s.mR = (float) (0.75 * nR);
                stereo = true;
                break;
            }
            case 4:
            {
                const auto osc = s.osc.next (130.0 * d[0].next() + 230.0);
                const double n = noise.n();
                const auto x = n - 0.75 * (double) s.m;
                s.m = (float) n;
                l = saturate (saturation, (0.6 * d[1].next() * osc + 0.68 * d[2].next() * x) * 1.4, 0.82, 1.0);
                break;
            }
            case 5:
            {
                const auto osc = s.osc.next (62.0 * d[0].next() + 78.0);
                l = saturate (saturation, 1.3 * osc, d[1].next(), 0.82);
                break;
            }
            case 6:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.85 * n);
                l = ((0.12 * s.tones[0].next() + 0.15 * s.tones[1].next()) + 0.55 * x) * d[0].next() * 0.65;
                break;
            }
            case 7:
            {
                const auto osc = s.osc.next (75.0 * d[0].next() + 118.0);
                l = saturate (saturation, 1.25 * osc, d[1].next(), 0.8);
                break;
            }
            case 8:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.8 * n);
                l = d[0].next() * std::min (t / 0.008, 1.0) * x * 0.52;
                break;
            }
            case 9:
            {
                const auto osc = s.osc.next (85.0 * d[0].next() + 168.0);
                l = saturate (saturation, 1.2 * osc, d[1].next(), 0.78);
                break;
            }
            case 10:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.88 * n);
                l = ((0.14 * s.tones[0].next() + 0.18 * s.tones[1].next()) + 0.52 * x) * d[0].next() * 0.6;
                break;
            }
            case 11:
            {
                const double nL = noise.n();
                const double nR = noise.n();
                const auto tone = 0.14 * s.tones[0].next() + 0.1 * s.tones[1].next();
                const auto decay = d[0].next();
                l = ((nL - 0.82 * (double) s.mL) * 0.45 + tone) * decay * 0.56;
                r = ((nR - 0.82 * (double) s.mR) * 0.45 - tone) * decay * 0.56;
                s.mL = (float) nL;
                s.mR = (float) nR;
                stereo = true;
                break;
            }
            case 12:
            {
                const auto osc = s.osc.next (75.0 * d[0].next() + 42.0);
                l = saturate (saturation, 1.55 * osc, d[1].next(), 0.88);
                break;
            }
            case 13:
                l = (0.55 * d[0].next() + 0.25 * d[1].next()) * (squareWave (815.0, t, s.tones[0]) + squareWave (545.0, t, s.tones[1])) * 0.28;
                break;
            case 14:
            {
                const double n = noise.n();
                const auto x = n - 0.84 * (double) s.m;
                s.m = (float) n;
                const auto env = (t < 0.025 ? sinOfTurns (t / 0.025 / 4.0) : 1.0) * d[0].next();
                l = 0.55 * env * x;
                r = 0.45 * env * x;
                stereo = true;
                break;
            }
            case 15:
            {
                const auto decay = d[0].next() * 0.35;
                auto* v = s.tones;
                l = (0.7 * chordVoice (311.12516352, t, v[0]) + chordVoice (261.6256, t, v[1]) + 0.6 * chordVoice (391.99363648, t, v[2]))
                    * decay;
                r = (0.7 * chordVoice (311.8577152, t, v[3]) + chordVoice (262.4104768, t, v[4]) + 0.6 * chordVoice (391.130272, t, v[5]))
                    * decay;
                stereo = true;
                break;
            }
            default: break;
        }

        left = (float) l;
        right = (float) (stereo ? r : l);
    }

    // One sound's samples, its formula chosen once rather than every sample,
    // and its state and the noise held here, where no sample written can
    // touch them, so they stay in registers through the loop.
    // A saturated sound's formula runs for a stretch of samples first, and
    // the tanh (argument) x factor x gain of the stretch follows two samples
    // at a time: the tanh waits on nothing the next sample's formula needs.
    template <int Sound>
    void generateSound (double rate, SoundState& state, KitNoise& noise, float* left, float* right, int length) noexcept
    {
        auto s = state;
        auto n = noise;
        constexpr int kStretch = 256;
        double arguments[kStretch], factors[kStretch], gains[kStretch];
        for (int from = 0; from < length; from += kStretch)
        {
            const auto count = std::min (kStretch, length - from);
            for (int k = 0; k < count; ++k)
            {
                Saturation saturation;
                generate<Sound> ((double) (from + k) / rate, rate, s, n, left[from + k], right[from + k], saturation);
                arguments[k] = saturation.argument;
                factors[k] = saturation.factor;
                gains[k] = saturation.gain;
            }
            if constexpr (saturates (Sound))
            {
                int k = 0;
                for (; k + 2 <= count; k += 2)
                {
                    const auto y = _mm_mul_pd (_mm_mul_pd (tanhOfPair (_mm_loadu_pd (arguments + k)), _mm_loadu_pd (factors + k)),
                                               _mm_loadu_pd (gains + k));
                    const auto samples = _mm_cvtpd_ps (y);
                    _mm_storel_pi (reinterpret_cast<__m64*> (left + from + k), samples);
                    _mm_storel_pi (reinterpret_cast<__m64*> (right + from + k), samples);
                }
                for (; k < count; ++k)
                    left[from + k] = right[from + k] = (float) (tanhOf (arguments[k]) * factors[k] * gains[k]);
            }
        }
        state = s;
        noise = n;
    }

    using SoundGenerator = void (*) (double, SoundState&, KitNoise&, float*, float*, int) noexcept;

    template <std::size_t... Sounds>
    constexpr std::array<SoundGenerator, sizeof...(Sounds)> soundGenerators (std::index_sequence<Sounds...>) noexcept
    {
        return { &generateSound<(int) Sounds>... };
    }

    constexpr auto kSoundGenerators = soundGenerators (std::make_index_sequence<BuiltinSampler::kFactorySounds>());
} // namespace

namespace
{
std::vector<SampleSlot> synthesiseFactoryKit (double rate);

// The formulas stop wherever their length cuts them, often well away from
// zero, which clicks at every hit; 1.5 ms down to exact zero removes that.
void fadeToZero (float* left, float* right, int length, double rate)
{
    const auto fade = juce::jmin (length, juce::jmax (1, (int) std::lround (0.0015 * rate)));
    for (int k = 0; k < fade; ++k)
    {
        const auto i = length - fade + k;
        const auto gain = (float) (fade - 1 - k) / (float) fade;
        left[i] *= gain;
        right[i] *= gain;
    }
}
} // namespace

void BuiltinSampler::buildFactoryKit (double rate)
{
    // Every instrument runtime starts with the kit, often inside a writer
    // section, so the kit at the default rate is made once and copied.
    if (rate == 44100.0)
    {
        static const auto kit = synthesiseFactoryKit (44100.0);
        slots = kit;
        return;
    }
    slots = synthesiseFactoryKit (rate);
}

namespace
{
std::vector<SampleSlot> synthesiseFactoryKit (double rate)
{
    std::vector<SampleSlot> slots;
    slots.reserve (BuiltinSampler::kFactorySounds);
    KitNoise noise;

    for (int sound = 0; sound < BuiltinSampler::kFactorySounds; ++sound)
    {
        const auto& spec = kSounds[sound];
        SampleSlot slot;
        slot.name = spec.name;
        slot.sampleRate = rate;
        slot.rootNote = 60;
        slot.oneShot = spec.oneShot;
        slot.params.colorIndex = spec.colorIndex;
        slot.params.chokeGroup = spec.chokeGroup;

        const auto length = (int) std::trunc (rate * spec.seconds);
        slot.buffer.setSize (2, length);
        auto* left = slot.buffer.getWritePointer (0);
        auto* right = slot.buffer.getWritePointer (1);

        auto state = stateFor (sound, rate);
        kSoundGenerators[(size_t) sound] (rate, state, noise, left, right, length);
        fadeToZero (left, right, length, rate);

        slots.push_back (std::move (slot));
    }
    return slots;
}
} // namespace
} // namespace velmora
