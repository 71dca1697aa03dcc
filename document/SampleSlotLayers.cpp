/*
 * Chooses the audio for a note: it gathers everything audible whose velocity range holds the note,
 * picks among several at random or in rotation, and takes the nearest range when none fits.
 */
#include "document/SampleSlot.h"

#include <limits>

namespace velmora
{
int SampleSlot::chooseLayer (int velocity, int counter, float random01) const noexcept
{
    const auto audible = [] (const juce::AudioBuffer<float>& a) { return a.getNumChannels() >= 1 && a.getNumSamples() >= 2; };

    // A fixed array avoids allocating; matches beyond it are ignored.
    constexpr int kMaxCandidates = 65;
    int candidates[kMaxCandidates];
    int count = 0;

    const auto ownAudio = audible (buffer);
    if (ownAudio && mainVelLo <= velocity && velocity <= mainVelHi)
        candidates[count++] = -1;
    for (int i = 0; i < (int) layers.size() && count < kMaxCandidates; ++i)
    {
        const auto& layer = layers[(size_t) i];
        if (audible (layer.audio) && layer.velLo <= velocity && velocity <= layer.velHi)
            candidates[count++] = i;
    }

    if (count == 1)
        return candidates[0];
    if (count > 1)
    {
        // The clamp matters when random01 is 1.0: with 3 candidates the product is 3, cut to 2.
        if (rrMode == 1)
            return candidates[juce::jlimit (0, count - 1, (int) (count * random01))];
        // Also handles a negative counter: -1 with 3 candidates gives 2.
        return candidates[((counter % count) + count) % count];
    }

    const auto distance = [velocity] (int lo, int hi) {
        if (velocity < lo)
            return (double) (lo - velocity);
        if (velocity > hi)
            return (double) (velocity - hi);
        return 0.0;
    };

    int best = -1;
    auto bestDistance = ownAudio ? distance (mainVelLo, mainVelHi) : std::numeric_limits<double>::infinity();
    for (int i = 0; i < (int) layers.size(); ++i)
    {
        const auto& layer = layers[(size_t) i];
        if (! audible (layer.audio))
            continue;
        const auto d = distance (layer.velLo, layer.velHi);
        // The strict comparison lets the slot's own audio, then the earlier layer, win a tie.
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace velmora
