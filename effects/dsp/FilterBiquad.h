#pragma once

namespace velmora::fx
{
// One second-order section in transposed direct form II with a0 normalised to
// 1, run in double precision with separate states for the left (0) and right
// (1) channel. A default-constructed section passes its input through.
struct StereoBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1[2] {};
    double z2[2] {};

    double process (double x, int channel) noexcept
    {
        const auto y = b0 * x + z1[channel];
        z1[channel] = b1 * x - a1 * y + z2[channel];
        z2[channel] = b2 * x - a2 * y;
        return y;
    }

    // The single-precision sample form that chains of sections pass along.
    float process (float x, int channel) noexcept { return (float) process ((double) x, channel); }

    // Takes another design's coefficients and keeps the running states, so a
    // moving cutoff never clicks from a state reset.
    void copyCoefficientsFrom (const StereoBiquad& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }

    void clearState() noexcept
    {
        z1[0] = z1[1] = z2[0] = z2[1] = 0.0;
    }

    // |H(e^jw)| at w radians per sample; the denominator is floored at 1e-12.
    double magnitudeAt (double w) const noexcept;
};

// Audio EQ cookbook designs. Each clamps the frequency into 10 Hz .. 0.49 x the
// sample rate, floors the quality at 0.05 and returns zeroed states.
StereoBiquad makeHighPassBiquad (double sampleRate, double frequencyHz, double q);
StereoBiquad makeLowPassBiquad (double sampleRate, double frequencyHz, double q);
StereoBiquad makePeakingBiquad (double sampleRate, double frequencyHz, double q, double gainDb);

// The cookbook all-pass; the frequency is only limited to 0.49 x the sample rate.
StereoBiquad makeAllPassBiquad (double sampleRate, double frequencyHz, double q);

// The identity for every section, with zeroed states.
void resetToIdentity (StereoBiquad* sections, int count) noexcept;

// Runs one sample through the first count sections, carrying it between
// sections in single precision.
float processCascade (StereoBiquad* sections, int count, float x, int channel) noexcept;

// Copies the coefficients of count designed sections into live ones, keeping
// the live states.
void copyCascadeCoefficients (StereoBiquad* live, const StereoBiquad* designed, int count) noexcept;

// The response of a cascade in dB at a frequency (limited to 0.499 x the
// sample rate), never below -120 dB.
double cascadeMagnitudeDb (const StereoBiquad* sections, int count, double sampleRate, double frequencyHz) noexcept;
} // namespace velmora::fx
