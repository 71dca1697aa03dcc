#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace velmora
{
// The play head the engine gives every effect and plug-in it creates: the
// song tempo, the play position and whether the transport runs, read from
// the engine's published values so effects may ask from the audio thread.
class EffectPlayHead : public juce::AudioPlayHead
{
public:
    EffectPlayHead (const std::atomic<double>& tempoBpm, const std::atomic<double>& positionBeats,
                    const std::atomic<uint8_t>& playingFlag) noexcept
        : tempo (tempoBpm), beats (positionBeats), playing (playingFlag)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto bpm = tempo.load (std::memory_order_relaxed);
        const auto ppq = beats.load (std::memory_order_relaxed);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        if (bpm > 0.0)
            info.setTimeInSeconds (ppq * 60.0 / bpm);
        info.setIsPlaying (playing.load (std::memory_order_relaxed) != 0);
        return info;
    }

private:
    const std::atomic<double>& tempo;
    const std::atomic<double>& beats;
    const std::atomic<uint8_t>& playing;
};
} // namespace velmora
