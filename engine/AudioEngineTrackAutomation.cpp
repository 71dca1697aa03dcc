// The channel mix's automated path: lanes that drive a track's own volume,
// pan, mute and sends play at a 32-sample control rate with constant gains
// inside each sub-block. Also the metronome click, which the mix sounds after
// the global effect returns.
#include "engine/AudioEngine.h"

#include <cmath>

namespace velmora
{
namespace
{
    // About 0.67 ms at 48000 Hz. A block of 100 samples is handled as 32, 32, 32 and 4.
    constexpr int kControlBlock = 32;
    constexpr int kParamVolume = 0;
    constexpr int kParamPan = 1;
    constexpr int kParamMute = 4;
    // Sends follow on from here, one parameter per global effect slot, so parameter 18 is slot 2.
    constexpr int kParamFirstSend = 16;

    // Decides whether a track needs the automated path at all. One unmuted lane of target kind 0
    // is enough, even if it has no points yet.
    bool playsTrackParameters (const Track& track) noexcept
    {
        for (const auto& lane : track.automationLanes)
            if (! lane.muted && lane.targetKind == 0)
                return true;
        return false;
    }

    // Finds the smoother a lane used before, or takes the first one with a negative lane id. If
    // none is free, entry 0 is handed over. Clearing initialised makes the lane start at its own
    // first value instead of gliding from whatever the entry held.
    AutomationSmoother& trackSmootherFor (ChannelRuntime& channel, int laneId) noexcept
    {
        for (auto& s : channel.smoothers)
            if (s.laneId == laneId)
                return s;
        auto* taken = &channel.smoothers[0];
        for (auto& s : channel.smoothers)
            if (s.laneId < 0)
            {
                taken = &s;
                break;
            }
        taken->laneId = laneId;
        taken->initialised = false;
        return *taken;
    }

    // One sub-block's worth of settings. Volume and pan are on the 0 to 1 scale of the automation
    // lanes, with 0.5 as the pan centre.
    struct TrackControls
    {
        float volume01 = 0.0f;
        float pan01 = 0.5f;
        bool muted = false;
        std::array<float, kNumGlobalFxSlots> send {};
        std::array<bool, kNumGlobalFxSlots> sendBypassed {};
    };
} // namespace

bool AudioEngine::mixAutomatedTrack (int t, juce::AudioBuffer<float>& out, int n, int trackCount, bool audible) noexcept
{
    const auto& track = project.tracks[(size_t) t];
    // False means the track's audio is untouched and still has to be mixed. Only a rolling block
    // in play mode 0 with a lane to play goes on from here.
    if (! blockRolled || playMode.load() != 0 || ! playsTrackParameters (track))
        return false;

    auto& channel = *channelRuntimes[(size_t) t];
    // Wraps the track's own sample memory without copying it, so the gains and the delay below
    // work in place. The track buffer must have two channels and at least n samples.
    juce::AudioBuffer<float> bus (trackBuffers[(size_t) t].getArrayOfWritePointers(), 2, n);
    channel.gainRampValid = false;

    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    // At 120 BPM and 48000 Hz this is 2 / 48000, so a full sub-block advances the lanes by about
    // 0.0013 beats.
    const auto beatsPerSample = juce::jlimit (30.0, 300.0, blockStartTempo) / 60.0 / rate;

    TrackControls base;
    // Maps -60 to +12 dB onto 0 to 1, so 0 dB becomes 60 / 72, about 0.833. The gain calculation
    // below reverses exactly this mapping.
    base.volume01 = juce::jlimit (0.0f, 1.0f, (track.gainDb + 60.0f) / 72.0f);
    base.pan01 = juce::jlimit (0.0f, 1.0f, (track.pan + 1.0f) * 0.5f);
    base.muted = ! audible;
    // Slots the track has no send for keep level 0 and feed nothing; slot numbers out of range are
    // ignored so they can't index past the arrays.
    for (const auto& send : track.sends)
        if (send.slot >= 0 && send.slot < kNumGlobalFxSlots)
        {
            base.send[(size_t) send.slot] = send.level;
            base.sendBypassed[(size_t) send.slot] = send.bypassed;
        }

    // Without a plan, or for a track beyond its table, there is no compensation delay and the
    // track goes straight to the output.
    const auto delay = plan != nullptr && t < AudioGraphPlan::kTracks ? plan->compensationDelay[(size_t) t] : 0;
    const auto parent = plan != nullptr && t < AudioGraphPlan::kTracks ? plan->parentBus[(size_t) t] : -1;
    const auto right = bus.getNumChannels() > 1 ? 1 : 0;

    for (int start = 0; start < n; start += kControlBlock)
    {
        const auto length = juce::jmin (kControlBlock, n - start);
        const auto beat = blockStartBeats + start * beatsPerSample;
        // Each sub-block starts from the unautomated settings, so a lane only replaces the one
        // control it drives.
        auto controls = base;

        for (const auto& lane : track.automationLanes)
        {
            if (lane.muted || lane.targetKind != 0)
                continue;

            const auto p = lane.paramIdx;
            const auto isSend = p >= kParamFirstSend && p < kParamFirstSend + kNumGlobalFxSlots;
            // The value the parameter would have without its lane, with live volume scaling or a
            // pan override taken into account. It goes into both the lane evaluation and the
            // blend. For a track at 0 dB with a volume scale of 0.5 it is about 0.417, which is
            // -30 dB.
            auto unautomated = 0.5f;
            if (p == kParamVolume)
                unautomated = channel.volumeScaleActive ? base.volume01 * juce::jlimit (0.0f, 1.0f, channel.volumeScale)
                                                        : base.volume01;
            else if (p == kParamPan)
                unautomated = channel.panOverrideActive ? channel.panOverride : base.pan01;
            else if (p == kParamMute)
                unautomated = audible ? 0.0f : 1.0f;
            else if (isSend)
                unautomated = base.send[(size_t) (p - kParamFirstSend)];

            // A lane without points leaves the parameter at its unautomated value.
            auto value = juce::jlimit (0.0f, 1.0f, unautomated);
            if (! lane.points.empty())
                value = blendAutomationValue (lane, evaluateAutomationLane (lane, beat, unautomated), unautomated);

            auto& smoother = trackSmootherFor (channel, lane.id);
            // Discrete lanes must switch at once, and a new smoother has no earlier value to glide
            // from.
            if (lane.isDiscrete || ! smoother.initialised)
            {
                smoother.value = value;
                smoother.initialised = true;
            }
            else
            {
                // One-pole smoothing with a 7 ms time constant. A full sub-block at 48000 Hz
                // covers about 9 percent of the remaining distance; a shorter last one covers
                // less, so the speed of the glide doesn't depend on the block size.
                const auto coefficient = (float) (1.0 - std::exp (-length / (rate * 0.007)));
                smoother.value += (value - smoother.value) * coefficient;
            }
            value = smoother.value;

            // Where two lanes drive the same parameter, the later one in the list wins. A mute
            // lane mutes from 0.5 upwards.
            if (p == kParamVolume)
                controls.volume01 = value;
            else if (p == kParamPan)
                controls.pan01 = value;
            else if (p == kParamMute)
                controls.muted = value >= 0.5f;
            else if (isSend)
                controls.send[(size_t) (p - kParamFirstSend)] = value;
        }

        // The bottom of the volume range is -60 dB, a gain of 0.001, and not silence; only mute
        // gives zero.
        const auto gain = controls.muted ? 0.0f
                                         : std::pow (10.0f, juce::jlimit (-60.0f, 12.0f, controls.volume01 * 72.0f - 60.0f) / 20.0f);
        // Equal-power panning over a quarter circle. At the centre both cosine and sine are 0.707,
        // and the factor of root two brings each side back to 1, so a centred track keeps its
        // level. Hard left gives 1.414 on the left and 0 on the right.
        const auto angle = (juce::jlimit (-1.0f, 1.0f, 2.0f * controls.pan01 - 1.0f) + 1.0f) * 0.25f
                           * juce::MathConstants<float>::pi;
        bus.applyGain (0, start, length, std::cos (angle) * gain * juce::MathConstants<float>::sqrt2);
        bus.applyGain (1, start, length, std::sin (angle) * gain * juce::MathConstants<float>::sqrt2);

        if (controls.muted)
            continue;

        // Post-fader sends of this sub-block.
        for (int s = 0; s < kNumGlobalFxSlots; ++s)
        {
            auto& slot = globalSlots[(size_t) s];
            const auto override = channel.sendOverride[(size_t) s];
            // A negative override means none is set. Any other value, 0 included, replaces the
            // track or lane level, though a bypassed send stays shut either way.
            const auto level = override >= 0.0f ? override : controls.send[(size_t) s];
            if (controls.sendBypassed[(size_t) s] || level <= 0.001f || slot.publishedChain == nullptr
                || slot.input.getNumChannels() < 2 || slot.input.getNumSamples() < n)
                continue;

            // The first track to feed a slot in a block clears its input and later ones add to it.
            // The flag has to be false again before the next block, or new audio would pile onto
            // old.
            if (! slot.fedThisBlock)
            {
                slot.input.clear();
                slot.fedThisBlock = true;
            }
            slot.input.addFrom (0, start, bus, 0, start, length, level);
            slot.input.addFrom (1, start, bus, right, start, length, level);
        }

        // Comes after the sends, so they carry the undelayed signal while the track's path to its
        // parent or the output is delayed.
        if (delay >= 1 && (int) channel.delayLineL.size() == ChannelRuntime::kDelayLength
            && (int) channel.delayLineR.size() == ChannelRuntime::kDelayLength)
        {
            const auto d = juce::jmin (delay, ChannelRuntime::kDelayLength - 1);
            auto* l = bus.getWritePointer (0);
            auto* r = bus.getWritePointer (1);
            for (int i = start; i < start + length; ++i)
            {
                // Masking wraps a negative index to the end of the line: write position 2 with a
                // delay of 5 reads three places before the end. This relies on the length being a
                // power of two and the mask one less.
                const auto readPos = (channel.delayWritePos - d) & ChannelRuntime::kDelayMask;
                // Both inputs are saved first, because the delayed samples overwrite them in the
                // same buffer.
                const auto inL = l[i], inR = r[i];
                l[i] = channel.delayLineL[(size_t) readPos];
                r[i] = channel.delayLineR[(size_t) readPos];
                channel.delayLineL[(size_t) channel.delayWritePos] = inL;
                channel.delayLineR[(size_t) channel.delayWritePos] = inR;
                channel.delayWritePos = (channel.delayWritePos + 1) & ChannelRuntime::kDelayMask;
            }
        }

        // The sum only becomes part of the parent's sound if the parent is mixed after this track.
        // A missing, invalid or self-referring parent sends the track to the output instead.
        if (parent >= 0 && parent < trackCount && parent != t)
        {
            for (int c = 0; c < 2; ++c)
                trackBuffers[(size_t) parent].addFrom (c, start, bus, c, start, length);
        }
        else
        {
            for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
                out.addFrom (c, start, bus, c, start, length);
        }
    }

    // Levels are taken after gain, pan and delay, and only while someone is watching. Quiet means
    // a peak below one millionth, about -120 dB.
    if (metersWatched)
    {
        measureBlockLevels (bus, channel.meter, 0.0f);
        captureMonoScope (channel.scope, bus);
        channel.quiet = bus.getMagnitude (0, n) < 0.000001f;
    }
    return true;
}

// --- metronome -----------------------------------------------------------------
void AudioEngine::soundMetronome (juce::AudioBuffer<float>& out, int n) noexcept
{
    // A click that began in an earlier block must ring on even when this block schedules none, so
    // both counts have to be used up before returning.
    if ((metronomeClickCount <= 0 && clickSamplesLeft <= 0) || out.getNumChannels() < 1 || n <= 0)
        return;

    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    // A click lasts 35 ms, about 1680 samples at 48000 Hz, and so usually spans several blocks.
    // The remaining count, phase and accent are members for that reason.
    const auto length = (int) (0.035 * rate);
    const auto channels = juce::jmin (2, out.getNumChannels());
    int next = 0;

    for (int i = 0; i < n; ++i)
    {
        // Relies on the clicks being sorted by offset, as scheduleMetronome writes them. A new
        // click restarts one that is still ringing.
        while (next < metronomeClickCount && metronomeClicks[(size_t) next].sampleOffset <= i)
        {
            if (metronomeClicks[(size_t) next].sampleOffset == i)
            {
                clickSamplesLeft = length;
                clickPhase = 0.0;
                clickAccent = metronomeClicks[(size_t) next].accent;
            }
            ++next;
        }

        if (clickSamplesLeft <= 0)
            continue;

        const auto amplitude = clickAccent ? 0.3 : 0.22;
        const auto frequency = clickAccent ? 1500.0 : 1000.0;
        // Falls in a line from 1 towards 0 and is squared below, so halfway through, an accented
        // click has dropped from 0.3 to 0.075.
        const auto envelope = (double) clickSamplesLeft / (double) juce::jmax (length, 1);
        const auto sample = (float) (std::sin (clickPhase) * envelope * envelope * amplitude);
        for (int c = 0; c < channels; ++c)
            out.addSample (c, i, sample);
        clickPhase += juce::MathConstants<double>::twoPi * frequency / rate;
        --clickSamplesLeft;
    }
    // The schedule stays readable until the next block replaces it, so tools
    // can see which clicks the block held; a click is only started once.
}
} // namespace velmora
