/*
 * Edits a sample buffer in place for the sample editor. The operations take frame ranges that
 * clampRange forces into the buffer, and forEachChannel hands the resulting stretch of each
 * channel to a small loop. The two that change the length, cropBuffer and cutRange, first ask
 * canCrop or canCut, then build a new buffer and move it over the old one, so a refusal leaves the
 * caller's audio as it was. The range helpers only compute, and nothing is kept between calls.
 */
#include "views/sampler/SampleEditOps.h"

#include <cmath>

namespace velmora::sampleedit
{
namespace
{
    // The end is held at or after the clamped start, so a reversed range becomes empty instead of
    // negative: with 100 frames, 120 to 50 gives { 100, 100 }.
    FrameRange clampRange (int frames, int start, int end)
    {
        const auto s = juce::jlimit (0, juce::jmax (0, frames), start);
        return { s, juce::jlimit (s, juce::jmax (s, frames), end) };
    }

    // Calls `fn` with a pointer to the first frame of the range and its length, once per channel.
    // An empty range never reaches `fn`, so callbacks may divide by the count.
    template <typename Fn>
    void forEachChannel (juce::AudioBuffer<float>& buffer, FrameRange range, Fn&& fn)
    {
        const auto r = clampRange (buffer.getNumSamples(), range.start, range.end);
        if (r.length() <= 0)
            return;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            fn (buffer.getWritePointer (ch, r.start), r.length());
    }

    void fade (juce::AudioBuffer<float>& buffer, FrameRange range, bool in)
    {
        forEachChannel (buffer, range, [in] (float* x, int count) {
            if (count < 2)
                return;
            for (int j = 0; j < count; ++j)
            {
                // c runs from 0.5 down to -0.5, so a fade-in over 5 frames has the gains 0, 0.146,
                // 0.5, 0.854 and 1. The last frame reaches full gain because of count - 1, which
                // is also why a single frame is turned away above.
                const auto c = 0.5f * std::cos (juce::MathConstants<float>::pi * (float) j / (float) (count - 1));
                x[j] *= in ? 0.5f - c : 0.5f + c;
            }
        });
    }
} // namespace

FrameRange operationRange (int frames, int selStart, int selEnd)
{
    // A selection of 10 to 11 counts as none and gives the whole sample. One that lies wholly past
    // the end is clamped to an empty range, and the operation then does nothing.
    if (frames >= 2 && selStart + 1 < selEnd)
        return clampRange (frames, selStart, selEnd);
    return { 0, juce::jmax (0, frames) };
}

bool canCrop (int frames, int start, int end)
{
    const auto r = clampRange (frames, start, end);
    return r.length() >= kMinEditFrames && r.length() < frames;
}

bool cropBuffer (juce::AudioBuffer<float>& buffer, int start, int end)
{
    const auto n = buffer.getNumSamples();
    if (! canCrop (n, start, end))
        return false;
    const auto r = clampRange (n, start, end);
    juce::AudioBuffer<float> kept (buffer.getNumChannels(), r.length());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        kept.copyFrom (ch, 0, buffer, ch, r.start, r.length());
    buffer = std::move (kept);
    return true;
}

bool canCut (int frames, int start, int end)
{
    const auto r = clampRange (frames, start, end);
    return r.length() > 0 && frames - r.length() >= kMinEditFrames;
}

bool cutRange (juce::AudioBuffer<float>& buffer, int start, int end)
{
    const auto n = buffer.getNumSamples();
    if (! canCut (n, start, end))
        return false;
    const auto r = clampRange (n, start, end);
    const auto after = n - r.end;
    juce::AudioBuffer<float> kept (buffer.getNumChannels(), n - r.length());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (r.start > 0)
            kept.copyFrom (ch, 0, buffer, ch, 0, r.start);
        if (after > 0)
            kept.copyFrom (ch, r.start, buffer, ch, r.end, after);
    }

    // The ramp cannot be longer than the audio on either side, so a cut at the very start or end
    // gets none. With 16 frames the left side falls from 1 to 0.53 and the right side rises from
    // 0.5 to 0.97, so both meet at about half level.
    const auto count = juce::jmin (kMinEditFrames, r.start, after);
    if (count > 0)
        for (int ch = 0; ch < kept.getNumChannels(); ++ch)
        {
            auto* x = kept.getWritePointer (ch);
            for (int j = 0; j < count; ++j)
            {
                const auto g = (float) j / (float) count * 0.5f;
                x[r.start - count + j] *= 1.0f - g;
                x[r.start + j] *= 0.5f + g;
            }
        }
    buffer = std::move (kept);
    return true;
}

void silence (juce::AudioBuffer<float>& buffer, FrameRange range)
{
    forEachChannel (buffer, range, [] (float* x, int count) { std::fill (x, x + count, 0.0f); });
}

void normalize (juce::AudioBuffer<float>& buffer, FrameRange range)
{
    const auto r = clampRange (buffer.getNumSamples(), range.start, range.end);
    float peak = 0.0f;
    // One peak is taken over all channels and one factor applied to them, which keeps the balance
    // between left and right.
    for (int ch = 0; ch < buffer.getNumChannels() && r.length() > 0; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, r.start, r.length()));
    if (peak < 1.0e-6f)
        return;
    const auto factor = 0.966f / peak;
    forEachChannel (buffer, r, [factor] (float* x, int count) {
        for (int j = 0; j < count; ++j)
            x[j] *= factor;
    });
}

void fadeIn (juce::AudioBuffer<float>& buffer, FrameRange range) { fade (buffer, range, true); }
void fadeOut (juce::AudioBuffer<float>& buffer, FrameRange range) { fade (buffer, range, false); }

// 44100 frames give a fade of 6300; 50 frames give 16, and a sample of 10 frames is faded over its
// full length.
FrameRange defaultFadeInRange (int frames)
{
    return clampRange (frames, 0, juce::jmax (kMinEditFrames, frames / 7));
}

FrameRange defaultFadeOutRange (int frames)
{
    return clampRange (frames, juce::jmax (0, frames - juce::jmax (kMinEditFrames, frames / 7)), frames);
}

void applyGainDb (juce::AudioBuffer<float>& buffer, int start, int end, float dB)
{
    // +3 dB gives a factor of about 1.413. Samples pushed past full scale are clipped below, so
    // lowering the gain afterwards does not bring their peaks back.
    const auto factor = dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
    forEachChannel (buffer, { start, end }, [factor] (float* x, int count) {
        for (int j = 0; j < count; ++j)
            x[j] = juce::jlimit (-1.0f, 1.0f, x[j] * factor);
    });
}

void reverse (juce::AudioBuffer<float>& buffer, FrameRange range)
{
    forEachChannel (buffer, range, [] (float* x, int count) {
        if (count >= 2)
            std::reverse (x, x + count);
    });
}

void invert (juce::AudioBuffer<float>& buffer, FrameRange range)
{
    forEachChannel (buffer, range, [] (float* x, int count) {
        for (int j = 0; j < count; ++j)
            x[j] = -x[j];
    });
}

void removeDcOffset (juce::AudioBuffer<float>& buffer, FrameRange range)
{
    forEachChannel (buffer, range, [] (float* x, int count) {
        // Summed in double, since adding many small floats over a long range would lose precision.
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += x[j];
        const auto mean = (float) (sum / count);
        for (int j = 0; j < count; ++j)
            x[j] = juce::jlimit (-1.0f, 1.0f, x[j] - mean);
    });
}

FrameRange autoTrimRange (const juce::AudioBuffer<float>& buffer)
{
    constexpr float threshold = 0.002f;
    const auto n = buffer.getNumSamples();
    if (n < 32)
        return {};
    const auto loud = [&] (int frame) {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (std::abs (buffer.getSample (ch, frame)) >= threshold)
                return true;
        return false;
    };
    int i = 0;
    while (i < n && ! loud (i))
        ++i;
    // The backward search stops above i, so with a single loud frame j stays equal to i.
    int j = i;
    for (int k = n - 1; k > i; --k)
        if (loud (k))
        {
            j = k;
            break;
        }
    // With 1000 frames, of which 100 is the first loud one and 500 the last, this keeps 68 to 564.
    const auto start = juce::jmax (0, i - 32);
    const auto end = juce::jmin (n, j + 64);
    if (end - start >= kMinEditFrames && (start > 0 || end < n) && canCrop (n, start, end))
        return { start, end };
    return {};
}

int nearestZeroCrossing (const juce::AudioBuffer<float>& buffer, int pos, int radius)
{
    const auto n = buffer.getNumSamples();
    if (n < 3 || buffer.getNumChannels() < 1)
        return juce::jlimit (0, juce::jmax (0, n - 1), pos);
    const auto* x = buffer.getReadPointer (0);
    // The loop reads x[i - 1], so the position is kept off the first frame.
    const auto p = juce::jlimit (1, n - 2, pos);
    int best = -1;
    for (int i = juce::jmax (1, p - radius); i <= juce::jmin (n - 2, p + radius); ++i)
    {
        // Zero counts as either sign, so inside digital silence the position itself is already a
        // crossing. The frame returned is the one after the sign change.
        const auto crosses = (x[i - 1] <= 0.0f && x[i] >= 0.0f) || (x[i - 1] >= 0.0f && x[i] <= 0.0f);
        if (crosses && (best < 0 || std::abs (i - p) < std::abs (best - p)))
            best = i;
    }
    return best < 0 ? p : best;
}
} // namespace velmora::sampleedit
