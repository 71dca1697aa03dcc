#include "effects/FactoryPresets.h"
#include "effects/ShimmerReverbFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
juce::AudioBuffer<float> noise (int samples, float level)
{
    juce::Random random (1234);
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

// Fills the tail with a noise burst, then freezes and runs silence.
juce::AudioBuffer<float> frozenTail (ShimmerReverbFx& fx, double rate, int tailSamples)
{
    fx.prepareToPlay (rate, 512);
    auto burst = noise ((int) (0.3 * rate), 0.3f);
    processInBlocks (fx, burst, 512);
    setParameter (fx, "freeze", 1.0f);
    auto tail = silence (tailSamples);
    processInBlocks (fx, tail, 512);
    return tail;
}
} // namespace

TEST (ShimmerReverb, PreparedSizesFollowTheSampleRate)
{
    ShimmerReverbFx fx;
    fx.prepareToPlay (48000.0, 512);
    EXPECT_NEAR (fx.network.baseLength[0], 1367.0 * 48000.0 / 44100.0, 1e-3);
    EXPECT_EQ (fx.network.lines[0].size(), 3039u);
    EXPECT_EQ (fx.shifterLeft.window, 2400);
    EXPECT_EQ (fx.shifterRight.buffer.size(), 4816u);
    EXPECT_EQ (fx.preDelayLeft.size(), (size_t) (0.26 * 48000.0) + 8);
}

TEST (ShimmerReverb, FrozenLosslessTailHoldsItsLevel)
{
    // At 44.1 kHz with no modulation every line reads whole samples, so the
    // frozen network neither loses nor gains energy.
    ShimmerReverbFx fx;
    setParameter (fx, "mix", 1.0f);
    setParameter (fx, "shimmerMix", 0.0f);
    setParameter (fx, "modDepth", 0.0f);
    setParameter (fx, "decaySec", 1.0f);
    const auto tail = frozenTail (fx, 44100.0, 6 * 44100);

    const auto early = rms (tail, 0, 22050, 22050);
    const auto late = rms (tail, 0, 5 * 44100, 44100);
    EXPECT_GT (early, 0.01f);
    EXPECT_NEAR (late / early, 1.0f, 0.2f);

    // Releasing the freeze brings back the one-second decay.
    setParameter (fx, "freeze", 0.0f);
    auto release = silence (3 * 44100);
    processInBlocks (fx, release, 512);
    EXPECT_LT (rms (release, 0, 2 * 44100, 44100), early * 1.0e-3f);
}

TEST (ShimmerReverb, FrozenShimmeringTailNeitherDiesNorRunsAway)
{
    ShimmerReverbFx fx;
    setParameter (fx, "mix", 1.0f);
    const auto tail = frozenTail (fx, 48000.0, 8 * 48000);
    const auto early = rms (tail, 1, 24000, 24000);
    const auto late = rms (tail, 1, 7 * 48000, 48000);
    EXPECT_GT (early, 0.01f);
    EXPECT_GT (late, early * 0.5f);
    EXPECT_LE (tail.getMagnitude (0, tail.getNumSamples()), 1.8f);
}

TEST (ShimmerReverb, ShimmerLoopShiftsByItsInterval)
{
    struct Case { float choice; double partialHz; };
    // 520 Hz repeats exactly over the shifter's half window (25 ms at 48 kHz),
    // so its two crossfading taps add in phase.
    for (const auto& c : { Case { 0.0f, 1040.0 }, Case { 2.0f, 260.0 }, Case { 1.0f, 520.0 * 1.4983071 } })
    {
        SCOPED_TRACE (c.partialHz);
        auto levelWith = [&] (float shimmer)
        {
            ShimmerReverbFx fx;
            setParameter (fx, "mix", 1.0f);
            setParameter (fx, "shimmerMix", shimmer);
            setParameter (fx, "shimmerPitchSt", c.choice);
            setParameter (fx, "lowCutHz", 20.0f);
            fx.prepareToPlay (48000.0, 512);
            auto signal = sine (96000, 520.0, 48000.0, 0.3f);
            processInBlocks (fx, signal, 512);
            return toneAmplitude (signal, 0, 48000, 48000, c.partialHz, 48000.0);
        };
        EXPECT_GT (levelWith (1.0f), 4.0 * levelWith (0.0f));
    }
}

TEST (ShimmerReverb, MixZeroPassesTheInputThroughTheSoftLimit)
{
    ShimmerReverbFx fx;
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 4);
    const float inputs[] = { 0.5f, -1.0f, 3.0f, -2.0f };
    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, inputs[i]), buffer.setSample (1, i, inputs[i]);
    processInBlocks (fx, buffer, 4);

    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 1), -1.0f);
    EXPECT_NEAR (buffer.getSample (0, 2), 1.0f + 0.8f * std::tanh (2.0f / 0.8f), 1e-6f);
    EXPECT_NEAR (buffer.getSample (0, 3), -(1.0f + 0.8f * std::tanh (1.25f)), 1e-6f);
}

TEST (ShimmerReverb, EveryTailDecaysToSilenceWithoutAnOffset)
{
    // Every factory preset, and the longest decays at the defaults, after a
    // second of sine: the tail falls away at its decay's pace to silence, and
    // no offset builds up in the feedback on the way.
    struct Case
    {
        juce::String name;
        std::vector<std::pair<juce::String, float>> values;
    };
    std::vector<Case> cases { { "decay 10 s", { { "decaySec", 10.0f } } }, { "decay 20 s", { { "decaySec", 20.0f } } },
                              { "decay 10 s, -12 st", { { "decaySec", 10.0f }, { "shimmerPitchSt", 2.0f } } } };
    {
        ShimmerReverbFx probe;
        for (const auto& preset : getFactoryPresetsFor (probe))
            cases.push_back ({ preset.name, preset.values });
    }
    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShimmerReverbFx fx;
        float decay = 3.5f;
        for (const auto& [id, value] : c.values)
        {
            setParameter (fx, id, value);
            if (id == "decaySec")
                decay = value;
        }
        // A frozen tail holds by design.
        if (std::any_of (c.values.begin(), c.values.end(), [] (const auto& v) { return v.first == "freeze" && v.second >= 0.5f; }))
            continue;
        fx.prepareToPlay (rate, 512);
        auto note = sine ((int) rate, 440.0, rate, 0.5f);
        processInBlocks (fx, note, 512);

        // Long enough for a 60 dB decay over the whole range of levels a mixdown
        // keeps (down to 1e-4), with room for the shimmer's climb.
        const int seconds = (int) std::ceil (decay * 80.0f / 60.0f * 1.5f) + 4;
        auto tail = silence (seconds * (int) rate);
        processInBlocks (fx, tail, 512);
        const int second = (int) rate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto last = rms (tail, ch, (seconds - 1) * second, second);
            EXPECT_LT (tail.getMagnitude (ch, (seconds - 1) * second, second), 1.0e-4f) << "channel " << ch;
            // Each second quieter than two seconds before, once the shimmer has built.
            for (int s = 3; s < seconds; ++s)
            {
                const auto now = rms (tail, ch, s * second, second);
                if (now > 1.0e-6f)
                    EXPECT_LT (now, rms (tail, ch, (s - 2) * second, second)) << "second " << s;
            }
            double sum = 0.0;
            for (int i = (seconds - 1) * second; i < seconds * second; ++i)
                sum += tail.getSample (ch, i);
            EXPECT_LT (std::abs (sum / second), 1.0e-6) << "mean of the last second, rms " << last;
        }
    }
}
