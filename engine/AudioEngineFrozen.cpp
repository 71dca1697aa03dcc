/*
 * Plays the recorded audio of frozen patterns in place of their notes, through one player per
 * track held in frozenPlayers. Sequencer events enter at dispatchFrozenEvent, which either mixes a
 * stretch of audio into the track's buffer or swallows a note that the recording already contains.
 * Each stretch leaves its end in renderedUpTo, and finishFrozenVoices reads that mark to release
 * voices whose pattern stopped early, so it has to run after the block's events.
 */
#include "engine/AudioEngine.h"

namespace velmora
{
namespace
{
    // The range test relies on the kinds from Pitch to Controller being contiguous in the enum; a
    // kind inserted between them would be silenced too.
    bool isPatternNoteEvent (int kind) noexcept
    {
        // Note-offs always pass, so notes sounding when a pattern is frozen
        // still end.
        return kind == SequencerEvent::NoteOn
               || (kind >= SequencerEvent::Pitch && kind <= SequencerEvent::Controller);
    }
} // namespace

bool AudioEngine::dispatchFrozenEvent (const SequencerEvent& event) noexcept
{
    if (event.kind == SequencerEvent::FrozenAudio)
    {
        renderFrozenPattern (event, project);
        return true;
    }

    if (event.patternId < 0 || ! isPatternNoteEvent (event.kind))
        return false;

    // A frozen pattern's audio plays in its place; its notes stay silent.
    const auto* pattern = project.findPattern (event.patternId);
    // True means the event is dealt with and the note must not sound. A pattern that no longer
    // exists gives false, so its events take the normal path.
    return pattern != nullptr && SequencerState::isFrozen (*pattern);
}

void AudioEngine::renderFrozenPattern (const SequencerEvent& event, const Project& song) noexcept
{
    const auto t = event.track;
    if (t < 0 || t >= kMaxTracks || t >= (int) channelRuntimes.size() || event.frozenSampleCount < 1)
        return;

    const auto* pattern = song.findPattern (event.patternId);
    if (pattern == nullptr || ! SequencerState::isFrozen (*pattern))
        return;

    auto& player = frozenPlayers[(size_t) t];
    // A null asset also lands here, so a file that was not found is looked up again on the next
    // event. The old voice is released first, while the player still holds its previous asset.
    if (player.patternId != pattern->id || player.asset == nullptr || player.asset->path != pattern->freezeFile)
    {
        releaseFrozenVoice (player, event.sampleOffset, false);
        player.asset = clipPool->findForRender (pattern->freezeFile);
        player.patternId = pattern->id;
        player.voice.stop();
    }

    // A missing or undecodable file leaves the track silent.
    if (player.asset == nullptr || ! player.asset->ready.load (std::memory_order_acquire))
        return;
    const AudioAsset::ReadHandle handle (*player.asset);
    const auto* audio = handle.get();
    if (audio == nullptr || audio->buffer.getNumSamples() < 2)
        return;

    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    const auto timing = frozenTiming (audio->sampleRate, pattern->freezeSampleRate, pattern->freezePassSamples,
                                      pattern->beats, event.frozenBeatsPerSample, event.frozenPositionBeats);

    auto& bus = trackBuffers[(size_t) t];
    const auto from = juce::jmax (0, event.sampleOffset);
    // Clamped to the buffer: from 100 with 300 samples in a 256-sample buffer ends at 256.
    const auto to = juce::jmin (bus.getNumSamples(), from + event.frozenSampleCount);

    player.follow (*audio, timing, from, rate);
    if (to > from)
        player.voice.render (bus.getWritePointer (0), bus.getWritePointer (1), from, to);
    player.renderedUpTo = to;
}

void AudioEngine::releaseFrozenVoice (FrozenPatternPlayer& player, int offset, bool nearEnd) noexcept
{
    player.release (offset, nearEnd, juce::jmax (sampleRate.load(), 8000.0));
}

int AudioEngine::finishFrozenVoices (int numSamples, int trackCount) noexcept
{
    const auto live = juce::jmin (trackCount, kMaxTracks);
    int handled = 0;

    for (int t = 0; t < kMaxTracks; ++t)
    {
        auto& player = frozenPlayers[(size_t) t];
        // Read before anything is stopped or rendered, so a voice that ends during this block
        // still counts as handled.
        const auto busy = player.voice.isPlaying() || player.fading[0].isPlaying() || player.fading[1].isPlaying();

        if (t < live)
        {
            // The pattern stopped short of the block's end on this track.
            if (player.voice.isPlaying() && player.renderedUpTo < numSamples)
            {
                // Tolerance for calling the stop a pass end, in source samples: a step of 1.0
                // gives 48, a step of 0.02 gives the floor of 2.
                const auto drift = juce::jmax (48.0 * player.voice.step, 2.0);
                releaseFrozenVoice (player, juce::jmax (0, player.renderedUpTo),
                                    player.voice.position >= player.passLength - drift);
            }

            auto& bus = trackBuffers[(size_t) t];
            const auto end = juce::jmin (bus.getNumSamples(), numSamples);
            for (auto& slot : player.fading)
            {
                if (! slot.isPlaying())
                    continue;
                renderFrozenVoiceChecked (slot, bus.getWritePointer (0), bus.getWritePointer (1),
                                          juce::jmin (end, slot.startOffset), end);
                // The offset applies to the block where the fade began; later blocks continue from
                // their first sample.
                slot.startOffset = 0;
            }
        }
        else
        {
            player.voice.stop();
            for (auto& slot : player.fading)
                slot.stop();
        }

        // With -1, a track that gets no audio next block has its voice released at offset 0.
        player.renderedUpTo = -1;
        if (busy)
            ++handled;
    }
    return handled;
}

void AudioEngine::resetFrozenVoices() noexcept
{
    for (auto& player : frozenPlayers)
        player.reset();
}

const FrozenPatternPlayer* AudioEngine::frozenPlayer (int track) const noexcept
{
    return track >= 0 && track < kMaxTracks ? &frozenPlayers[(size_t) track] : nullptr;
}
} // namespace velmora
