#pragma once

#include "engine/AudioClipPool.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora
{
// One read head over the decoded audio of a freeze file.
struct FrozenVoice
{
    const DecodedAudio* audio = nullptr; // not owning; valid while `source` publishes it
    double position = -1.0;              // read position in samples of `audio`; below 0 = idle
    double step = 1.0;                   // read samples per output sample
    float gain = 1.0f;
    float gainStep = 0.0f;               // added to `gain` per output sample; 0 = steady
    int startOffset = 0;                 // sample of the block where a released voice starts to sound
    // Keeps the asset behind `audio` alive while the voice may still read it,
    // so a fading voice outlives a switch of its player to another file.
    std::shared_ptr<AudioAsset> source;

    bool isPlaying() const noexcept { return position >= 0.0; }
    void stop() noexcept { position = -1.0; }

    // Adds samples from .. to - 1 into both outputs with linear interpolation.
    void render (float* left, float* right, int from, int to) noexcept;
};

// Where a frozen pattern's audio should be read for one sequencer step.
struct FrozenTiming
{
    double passLength = 0.0; // one pass in samples of the decoded audio
    double step = 0.0;       // read samples per output sample
    double drift = 2.0;      // largest jump followed without a cross-fade
    double target = 0.0;     // where the sequencer says the read head belongs
};

FrozenTiming frozenTiming (double decodedRate, double freezeSampleRate, int64_t passSamples, int patternBeats,
                           double beatsPerSample, double positionBeats) noexcept;

// Plays a frozen pattern on one track: the voice that follows the sequencer
// and up to two earlier voices that fade out or ring out their tail.
struct FrozenPatternPlayer
{
    int patternId = -1;
    std::shared_ptr<AudioAsset> asset;
    FrozenVoice voice;
    double passLength = 0.0;
    int renderedUpTo = -1;
    std::array<FrozenVoice, 2> fading;

    // Hands `voice` to a fading slot: a 6 ms fade-out, or near the end of a
    // pass its full gain so the tail rings out under the next pass.
    void release (int offset, bool nearEnd, double rate) noexcept;

    // Moves `voice` to the timing's target, following small drifts in place
    // and cross-fading larger jumps (4 ms in after the pattern's start).
    void follow (const DecodedAudio& audio, const FrozenTiming& timing, int from, double rate) noexcept;

    void reset() noexcept;
};

// Renders a voice if the asset still publishes the audio it reads; a voice
// whose audio was replaced (a re-decode at a new rate) goes idle instead of
// reading memory that may be gone.
void renderFrozenVoiceChecked (FrozenVoice& voice, float* left, float* right, int from, int to) noexcept;
} // namespace velmora
