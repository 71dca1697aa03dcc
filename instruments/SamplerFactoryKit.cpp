#include "instruments/BuiltinSampler.h"

#include <cmath>
#include <cstdint>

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
            return std::fmin (u, 0.9999999f);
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

    // Per-sound state: one oscillator phase and up to two filter memories.
    struct SoundState
    {
        double phi = 0.0;
        float m = 0.0f, mL = 0.0f, mR = 0.0f;
    };

    double sweep (double& phi, double hz, double rate) noexcept
    {
        phi += hz * twoPi / rate;
        return std::sin (phi);
    }

    double square (double x) noexcept { return x >= 0.0 ? 1.0 : -1.0; }

    double chordVoice (double f, double t) noexcept
    {
        const auto ft = f * t;
        return 0.6 * std::sin (twoPi * ft) + 0.4 * (2.0 * (ft - std::floor (ft)) - 1.0);
    }

    void generate (int sound, double t, double rate, SoundState& s, KitNoise& noise, float& left, float& right) noexcept
    {
        using std::exp;
        using std::sin;
        using std::tanh;
        double l = 0.0, r = 0.0;
        bool stereo = false;

        switch (sound)
        {
            case 0:
            {
                const auto osc = sweep (s.phi, 150.0 * exp (-36.0 * t) + 46.0, rate);
                const auto click = t < 0.004 ? sin (2400.0 * t) * (1.0 - t / 0.004) * 0.45 : 0.0;
                l = tanh ((exp (-8.5 * t) * osc + click) * 1.45) * 0.9;
                break;
            }
            case 1:
                l = sin (2.8 * exp (-45.0 * t) * sin (twoPi * 1120.0 * t) + twoPi * 440.0 * t) * exp (-32.0 * t) * 0.78;
                break;
            case 2:
            {
                const auto osc = sweep (s.phi, 90.0 * exp (-45.0 * t) + 185.0, rate);
                const double n = noise.n();
                s.m = (float) (0.45 * n + 0.55 * (double) s.m);
                l = tanh ((exp (-14.0 * t) * (n - 0.7 * (double) s.m) * 0.75 + exp (-19.0 * t) * osc * 0.65) * 1.25) * 0.85;
                break;
            }
            case 3:
            {
                double bursts = 0.0;
                for (const auto onset : { 0.0, 0.011, 0.022, 0.032 })
                    if (t >= onset)
                        bursts += exp (-95.0 * (t - onset));
                const auto tail = t > 0.03 ? 0.65 * exp (-16.0 * (t - 0.03)) : 0.0;
                const auto env = std::fmin (0.6 * bursts + tail, 1.2);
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
                const auto osc = sweep (s.phi, 130.0 * exp (-60.0 * t) + 230.0, rate);
                const double n = noise.n();
                const auto x = n - 0.75 * (double) s.m;
                s.m = (float) n;
                l = tanh ((0.6 * exp (-24.0 * t) * osc + 0.68 * exp (-22.0 * t) * x) * 1.4) * 0.82;
                break;
            }
            case 5:
                l = tanh (1.3 * sweep (s.phi, 62.0 * exp (-20.0 * t) + 78.0, rate)) * exp (-9.0 * t) * 0.82;
                break;
            case 6:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.85 * n);
                l = ((0.12 * sin (31900.0 * t) + 0.15 * sin (21300.0 * t)) + 0.55 * x) * exp (-62.0 * t) * 0.65;
                break;
            }
            case 7:
                l = tanh (1.25 * sweep (s.phi, 75.0 * exp (-24.0 * t) + 118.0, rate)) * exp (-11.0 * t) * 0.8;
                break;
            case 8:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.8 * n);
                l = exp (-34.0 * t) * std::fmin (t / 0.008, 1.0) * x * 0.52;
                break;
            }
            case 9:
                l = tanh (1.2 * sweep (s.phi, 85.0 * exp (-28.0 * t) + 168.0, rate)) * exp (-13.0 * t) * 0.78;
                break;
            case 10:
            {
                const double n = noise.n();
                const auto x = n - (double) s.m;
                s.m = (float) (0.88 * n);
                l = ((0.14 * sin (29700.0 * t) + 0.18 * sin (20400.0 * t)) + 0.52 * x) * exp (-11.5 * t) * 0.6;
                break;
            }
            case 11:
            {
                const double nL = noise.n();
                const double nR = noise.n();
                const auto tone = 0.14 * sin (17200.0 * t) + 0.1 * sin (26500.0 * t);
                l = ((nL - 0.82 * (double) s.mL) * 0.45 + tone) * exp (-4.2 * t) * 0.56;
                r = ((nR - 0.82 * (double) s.mR) * 0.45 - tone) * exp (-4.2 * t) * 0.56;
                s.mL = (float) nL;
                s.mR = (float) nR;
                stereo = true;
                break;
            }
            case 12:
                l = tanh (1.55 * sweep (s.phi, 75.0 * exp (-28.0 * t) + 42.0, rate)) * exp (-3.8 * t) * 0.88;
                break;
            case 13:
                l = (0.55 * exp (-22.0 * t) + 0.25 * exp (-9.0 * t))
                    * (square (sin (twoPi * 815.0 * t)) + square (sin (twoPi * 545.0 * t))) * 0.28;
                break;
            case 14:
            {
                const double n = noise.n();
                const auto x = n - 0.84 * (double) s.m;
                s.m = (float) n;
                const auto env = sin (std::fmin (t / 0.025, 1.0) * twoPi / 4.0) * exp (-30.0 * t);
                l = 0.55 * env * x;
                r = 0.45 * env * x;
                stereo = true;
                break;
            }
            case 15:
            {
                const auto decay = exp (-3.8 * t) * 0.35;
                l = (0.7 * chordVoice (311.12516352, t) + chordVoice (261.6256, t) + 0.6 * chordVoice (391.99363648, t)) * decay;
                r = (0.7 * chordVoice (311.8577152, t) + chordVoice (262.4104768, t) + 0.6 * chordVoice (391.130272, t)) * decay;
                stereo = true;
                break;
            }
            default: break;
        }

        left = (float) l;
        right = (float) (stereo ? r : l);
    }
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

        SoundState state;
        for (int i = 0; i < length; ++i)
            generate (sound, (double) i / rate, rate, state, noise, left[i], right[i]);
        fadeToZero (left, right, length, rate);

        slots.push_back (std::move (slot));
    }
    return slots;
}
} // namespace
} // namespace velmora
