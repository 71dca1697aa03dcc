/*
 * Plays the decoded audio of a frozen pattern in step with the sequencer. `frozenTiming` turns a
 * beat position into a read position and speed, `follow` moves the main voice there or restarts
 * it, and `release` hands the old voice to a fading slot. `asset` must already own the audio when
 * `follow` is called, because a restarted voice copies it as its `source`.
 */
#include "engine/FrozenPatternPlayer.h"

#include <cmath>

namespace velmora
{
namespace
{
    constexpr double kFadeInSeconds = 0.004;
    constexpr double kFadeOutSeconds = 0.006;
    constexpr double kDriftOutputSamples = 48.0;
} // namespace

void FrozenVoice::render (float* left, float* right, int from, int to) noexcept
{
    if (audio == nullptr || position < 0.0)
        return;

    const auto n = audio->buffer.getNumSamples();
    // Interpolation reads pairs of samples, so a buffer with fewer than two cannot sound.
    if (n <= 1 || audio->buffer.getNumChannels() < 1)
    {
        stop();
        return;
    }

    const auto* a = audio->buffer.getReadPointer (0);
    // Mono audio feeds both outputs from channel 0.
    const auto* b = audio->buffer.getReadPointer (juce::jmin (1, audio->buffer.getNumChannels() - 1));

    for (int s = from; s < to; ++s)
    {
        const auto i = (int64_t) position;
        // The last sample serves only as the right-hand neighbour `i + 1`; interpolating from it
        // would read past the end.
        if (i >= n - 1)
        {
            stop();
            return;
        }
        const auto f = (float) (position - (double) i);
        left[s] += (a[i] + (a[i + 1] - a[i]) * f) * gain;
        right[s] += (b[i] + (b[i + 1] - b[i]) * f) * gain;
        position += step;

        if (gainStep != 0.0f)
        {
            gain += gainStep;
            if (gain >= 1.0f)
            {
                gain = 1.0f;
                gainStep = 0.0f;
            }
            else if (gain <= 0.0f)
            {
                stop();
                return;
            }
        }
    }
}

// For example, 88200 samples frozen at 44100 Hz and decoded at 48000 Hz make a pass of 96000. With
// 4 beats at 120 BPM and 48000 Hz output, the step is 1.0, the drift 48, and beat 1 targets sample
// 24000.
FrozenTiming frozenTiming (double decodedRate, double freezeSampleRate, int64_t passSamples, int patternBeats,
                           double beatsPerSample, double positionBeats) noexcept
{
    FrozenTiming timing;
    timing.passLength = decodedRate / juce::jmax (freezeSampleRate, 8000.0) * (double) passSamples;
    const auto beats = (double) juce::jmax (1, patternBeats);
    timing.step = timing.passLength / beats * juce::jmax (beatsPerSample, 0.0);
    timing.drift = juce::jmax (kDriftOutputSamples * timing.step, 2.0);
    timing.target = timing.passLength * juce::jlimit (0.0, 1.0, positionBeats / beats);
    return timing;
}

void FrozenPatternPlayer::release (int offset, bool nearEnd, double rate) noexcept
{
    if (! voice.isPlaying())
        return;

    FrozenVoice* slot = nullptr;
    for (auto& candidate : fading)
        if (! candidate.isPlaying())
        {
            slot = &candidate;
            break;
        }
    // With both slots busy the quieter voice is cut off, or slot 0 on a tie.
    if (slot == nullptr)
        slot = fading[1].gain < fading[0].gain ? &fading[1] : &fading[0];

    slot->audio = voice.audio;
    slot->source = voice.source;
    slot->position = voice.position;
    slot->step = voice.step;
    slot->gain = voice.gain;
    slot->gainStep = voice.gainStep;
    slot->startOffset = juce::jmax (0, offset);
    if (! nearEnd)
        slot->gainStep = (float) (-1.0 / (juce::jmax (rate, 8000.0) * kFadeOutSeconds));

    voice.stop();
}

void FrozenPatternPlayer::follow (const DecodedAudio& audio, const FrozenTiming& timing, int from, double rate) noexcept
{
    const auto continues = voice.isPlaying() && voice.audio == &audio
                           && std::abs (timing.target - voice.position) <= timing.drift;
    if (! continues)
    {
        // `passLength` still describes the pass the old voice was reading, so it must not be
        // updated before this test.
        if (voice.isPlaying())
            release (from, voice.position >= passLength - timing.drift, rate);

        voice.audio = &audio;
        voice.source = asset;
        voice.gain = 1.0f;
        voice.gainStep = 0.0f;
        voice.startOffset = 0;
        if (timing.drift < timing.target)
        {
            // Entering the pattern after its start: no click from mid-waveform.
            voice.gain = 0.0f;
            // At 48000 Hz this is 1/192 per sample. A target within the drift of the start skips
            // the fade, which keeps the pattern's first attack intact.
            voice.gainStep = (float) (1.0 / (juce::jmax (rate, 8000.0) * kFadeInSeconds));
        }
    }

    voice.position = timing.target;
    voice.step = timing.step;
    passLength = timing.passLength;
}

// `passLength` may keep its old value: `follow` reads it only while `voice` plays, and sets it
// whenever it starts one.
void FrozenPatternPlayer::reset() noexcept
{
    patternId = -1;
    asset.reset();
    voice = {};
    renderedUpTo = -1;
    for (auto& slot : fading)
        slot = {};
}

void renderFrozenVoiceChecked (FrozenVoice& voice, float* left, float* right, int from, int to) noexcept
{
    if (! voice.isPlaying())
        return;
    if (voice.source == nullptr || voice.audio == nullptr)
    {
        voice.stop();
        return;
    }

    // The handle stays in scope until the render has returned. The test compares pointers only, so
    // stale audio is not dereferenced.
    const AudioAsset::ReadHandle handle (*voice.source);
    if (handle.get() != voice.audio)
    {
        voice.stop();
        return;
    }
    voice.render (left, right, from, to);
}
} // namespace velmora
