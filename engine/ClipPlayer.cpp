#include "engine/ClipPlayer.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>

namespace velmora
{
namespace
{
    constexpr double kHalfPi = juce::MathConstants<double>::halfPi;

    using RB = RubberBand::RubberBandStretcher;

    // Rubber Band reports its notes on standard error, which is no place for
    // the audio thread to write to; the player has no use for them.
    struct SilentLog : RB::Logger
    {
        void log (const char*) override {}
        void log (const char*, double) override {}
        void log (const char*, double, double) override {}
    };

    // Both modes use the R3 engine with its short window: R2, lighter in
    // its standard form, swells a steady tone by 1 dB or more as it starts
    // and before it stops, and its crisp transients detune it by several
    // cents; R3's short window costs no more than R2 did and keeps level and
    // pitch. Pitched material keeps its stereo image by stretching the
    // channels together; beats keep each channel's own transients.
    RB::Options optionsFor (ClipStretcher::Mode mode)
    {
        const RB::Options common = RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionThreadingNever
                                   | RB::OptionPitchHighSpeed | RB::OptionWindowShort;
        if (mode == ClipStretcher::Mode::beats)
            return common | RB::OptionChannelsApart;
        return common | RB::OptionChannelsTogether;
    }
} // namespace

// --- stretcher adapter -----------------------------------------------------------
ClipStretcher::ClipStretcher() = default;
ClipStretcher::~ClipStretcher() = default;

void ClipStretcher::prepare (double sampleRate, Mode mode, int maxInput)
{
    static const auto silentLog = std::make_shared<SilentLog>();
    stretcher = std::make_unique<RB> ((size_t) juce::jmax (8000.0, sampleRate), 2, silentLog, optionsFor (mode), 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t) maxInput);
    // Rubber Band grows its output buffers whenever the time ratio rises past
    // any it has seen, and would do so in the render, on the audio thread.
    // Going once to the largest ratio the player can ask for (the slowest
    // rate, steered to its limit) sizes them now; they never shrink.
    stretcher->setTimeRatio (kLargestTimeRatio);
    stretcher->setTimeRatio (1.0);
    fifo.setSize (2, kFifoSize);
    fifo.clear();
    retrieveScratch.setSize (2, kFifoSize);
    retrieveScratch.clear();
    fifoRead = fifoCount = 0;
    timeRatio = nominalRatio = 1.0;
    heldLevel = -1;
}

void ClipStretcher::restart (double rate)
{
    if (stretcher == nullptr)
        return;
    stretcher->reset();
    nominalRatio = timeRatio = 1.0 / juce::jlimit (0.125, 8.0, rate);
    stretcher->setTimeRatio (timeRatio);
    fifoRead = fifoCount = 0;
    heldLevel = -1;
}

void ClipStretcher::setRate (double rate)
{
    nominalRatio = 1.0 / juce::jlimit (0.125, 8.0, rate);
    steer();
}

void ClipStretcher::holdLevel() noexcept
{
    heldLevel = fifoCount;
    averageLevel = fifoCount;
}

// Rubber Band's real-time engine gives slightly fewer or more output samples
// than the time ratio promises (most after a ratio change), so a FIFO fed at
// the exact ratio slowly runs dry and then drops out. A small correction of
// the ratio, at most 1 % and in coarse steps so the stretcher is not
// reconfigured every chunk, keeps the queued output near its level after the
// seek, and with it the clip in time with the song.
void ClipStretcher::steer()
{
    if (stretcher == nullptr)
        return;
    auto ratio = nominalRatio;
    if (heldLevel >= 0)
    {
        averageLevel += ((double) fifoCount - averageLevel) * 0.05;
        const auto correction = juce::jlimit (-kMaxCorrection, kMaxCorrection, ((double) heldLevel - averageLevel) / 65536.0);
        ratio *= 1.0 + std::round (correction / 0.0005) * 0.0005;
    }
    if (ratio != timeRatio)
    {
        timeRatio = ratio;
        stretcher->setTimeRatio (timeRatio);
    }
}

int ClipStretcher::startPad() const
{
    return stretcher != nullptr ? (int) stretcher->getPreferredStartPad() : 0;
}

int ClipStretcher::startDelay() const
{
    return stretcher != nullptr ? (int) stretcher->getStartDelay() : 0;
}

void ClipStretcher::process (const float* left, const float* right, int count)
{
    if (stretcher == nullptr || count <= 0)
        return;
    const float* channels[2] = { left, right };
    stretcher->process (channels, (size_t) count, false);
    drainStretcher();
}

void ClipStretcher::drainStretcher()
{
    for (;;)
    {
        const auto space = kFifoSize - fifoCount;
        const auto ready = stretcher->available();
        if (ready <= 0 || space <= 0)
            return;

        const auto take = juce::jmin (ready, space);
        float* scratch[2] = { retrieveScratch.getWritePointer (0), retrieveScratch.getWritePointer (1) };
        const auto got = (int) stretcher->retrieve (scratch, (size_t) take);
        if (got <= 0)
            return;

        auto write = (fifoRead + fifoCount) % kFifoSize;
        const auto firstPart = juce::jmin (got, kFifoSize - write);
        for (int c = 0; c < 2; ++c)
        {
            fifo.copyFrom (c, write, retrieveScratch, c, 0, firstPart);
            if (got > firstPart)
                fifo.copyFrom (c, 0, retrieveScratch, c, firstPart, got - firstPart);
        }
        fifoCount += got;
    }
}

void ClipStretcher::pull (float* left, float* right, int n)
{
    const auto have = juce::jmin (n, fifoCount);
    const auto firstPart = juce::jmin (have, kFifoSize - fifoRead);
    float* outs[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        juce::FloatVectorOperations::copy (outs[c], fifo.getReadPointer (c, fifoRead), firstPart);
        if (have > firstPart)
            juce::FloatVectorOperations::copy (outs[c] + firstPart, fifo.getReadPointer (c, 0), have - firstPart);
        if (n > have)
            juce::FloatVectorOperations::clear (outs[c] + have, n - have);
    }
    underrunSamples += n - have;
    skip (have);
    if (heldLevel >= 0)
        steer();
}

void ClipStretcher::skip (int n)
{
    n = juce::jlimit (0, fifoCount, n);
    fifoRead = (fifoRead + n) % kFifoSize;
    fifoCount -= n;
}

// --- player -------------------------------------------------------------------------
ClipPlayer::ClipPlayer() = default;
ClipPlayer::~ClipPlayer() = default;

void ClipPlayer::prepare (double rate)
{
    sampleRate = juce::jmax (rate, 8000.0);
    tonalStretcher.prepare (sampleRate, ClipStretcher::Mode::tonal, kMaxInput);
    beatsStretcher.prepare (sampleRate, ClipStretcher::Mode::beats, kMaxInput);
    inputLeft.assign (kMaxInput, 0.0f);
    inputRight.assign (kMaxInput, 0.0f);
    outputLeft.assign (kMaxOutput, 0.0f);
    outputRight.assign (kMaxOutput, 0.0f);
    crossfadeLength = juce::jmax (8, (int) (0.003 * sampleRate));
    declickLength = juce::jmax (8, (int) (0.002 * sampleRate));
    crossfadeLeft = 0;
    declickInLeft = 0;
    prepared = true;
    clipId = -1;
    assetKey = nullptr;
    valid = false;
}

float ClipPlayer::sourceAt (int channel, int64_t index) const noexcept
{
    if (index < 0 || index >= length)
        return 0.0f;
    return (channel == 0 ? left : right)[index];
}

float ClipPlayer::interpolate (int channel, double position) const noexcept
{
    const auto i = (int64_t) std::floor (position);
    const auto t = (float) (position - (double) i);
    const auto ym1 = sourceAt (channel, i - 1), y0 = sourceAt (channel, i), y1 = sourceAt (channel, i + 1),
               y2 = sourceAt (channel, i + 2);
    return ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + (1.5f * (y0 - y1) + 0.5f * (y2 - ym1)) * t) * t
            + 0.5f * (y1 - ym1))
               * t
           + y0;
}

float ClipPlayer::gainAt (int index) noexcept
{
    const auto& clip = *callClip;
    const auto b = callBeatsPerSample;
    const auto beat = callFirstBeat + (index - callFirst) * b;
    const auto clipEnd = clip.startBeat + clip.lengthBeats;
    double g = callGain;

    if (clip.fadeInBeats > 0.000000001 && beat < clip.startBeat + clip.fadeInBeats)
        g *= std::sin (juce::jlimit (0.0, 1.0, (beat - clip.startBeat) / clip.fadeInBeats) * kHalfPi);
    if (clip.fadeOutBeats > 0.000000001 && beat > clipEnd - clip.fadeOutBeats)
        g *= std::sin (juce::jlimit (0.0, 1.0, (clipEnd - beat) / clip.fadeOutBeats) * kHalfPi);

    const auto d = (clipEnd - beat) / b;
    if (declickLength > d)
        g *= juce::jmax (d, 0.0) / declickLength;

    if (callJump && (callCount - index) < declickLength)
        g = (double) (callCount - index) / declickLength * g;

    if (declickInLeft > 0)
    {
        g *= 1.0 - (double) declickInLeft / declickLength;
        --declickInLeft;
    }
    return (float) g;
}

void ClipPlayer::gatherInput (int count)
{
    const auto startIndex = (int64_t) std::llround (regionStart);
    const auto endIndex = juce::jmax ((int64_t) std::llround (regionEnd), startIndex + 1);
    const auto span = endIndex - startIndex;

    for (int k = 0; k < count; ++k)
    {
        if (loop && inputIndex >= endIndex)
        {
            crossfadeLeft = crossfadeLength;
            tailIndex = inputIndex;
            while (inputIndex >= endIndex)
                inputIndex -= span;
        }

        const auto inside = inputIndex >= startIndex && inputIndex < endIndex;
        auto l = inside ? sourceAt (0, inputIndex) : 0.0f;
        auto r = inside ? sourceAt (1, inputIndex) : 0.0f;

        if (crossfadeLeft > 0)
        {
            const auto angle = (1.0 - (double) crossfadeLeft / crossfadeLength) * kHalfPi;
            const auto fadeOut = (float) std::cos (angle), fadeIn = (float) std::sin (angle);
            l = fadeOut * sourceAt (0, tailIndex) + fadeIn * l;
            r = fadeOut * sourceAt (1, tailIndex) + fadeIn * r;
            --crossfadeLeft;
            ++tailIndex;
        }

        inputLeft[(size_t) k] = l;
        inputRight[(size_t) k] = r;
        ++inputIndex;
    }
}

void ClipPlayer::renderStretched (int n, double rate, float* outLeft, float* outRight)
{
    const auto wanted = n * rate + inputFraction;
    const auto count = juce::jlimit (0, kMaxInput, (int) std::floor (wanted));
    inputFraction = wanted - std::floor (wanted);

    auto& stretcher = activeStretcher();
    gatherInput (count);
    stretcher.process (inputLeft.data(), inputRight.data(), count);
    stretcher.pull (outLeft, outRight, n);
}

bool ClipPlayer::seek (const AudioClip& clip, double beat, double rate, double secondsPerBeat, double assetRate,
                       bool stretch)
{
    const auto offset = juce::jmax (beat - clip.startBeat, 0.0);
    auto p = offset * secondsPerBeat * assetRate;
    if (loop)
        p = std::fmod (p, regionLength);
    else if (p >= regionLength)
        return false;

    declickInLeft = offset > 0.000001 ? declickLength : 0;
    crossfadeLeft = 0;
    useStretch = stretch;
    runStretchMode = clip.stretchMode;

    if (! stretch)
    {
        readPosition = regionStart + p;
        return true;
    }

    auto& stretcher = activeStretcher();
    stretcher.restart (rate);

    // Pre-roll: the source just before the read position, so the first
    // output is not smeared in from silence.
    const auto start = (int64_t) std::llround (regionStart + p);
    const auto pad = stretcher.startPad();
    for (int done = 0; done < pad;)
    {
        const auto chunk = juce::jmin (kMaxInput, pad - done);
        for (int k = 0; k < chunk; ++k)
        {
            const auto index = start - pad + done + k;
            inputLeft[(size_t) k] = sourceAt (0, index);
            inputRight[(size_t) k] = sourceAt (1, index);
        }
        stretcher.process (inputLeft.data(), inputRight.data(), chunk);
        done += chunk;
    }

    inputIndex = start;
    inputFraction = 0.0;

    // Fill the FIFO past the stretcher's output delay plus a cushion, then
    // drop the delay so the next output sample is the read position.
    const auto delay = stretcher.startDelay();
    const auto target = juce::jmin (ClipStretcher::kFifoSize - kMaxInput, delay + kCushion);
    for (int tries = 0; stretcher.buffered() < target && tries < 4096; ++tries)
    {
        gatherInput (kMaxOutput);
        stretcher.process (inputLeft.data(), inputRight.data(), kMaxOutput);
    }
    stretcher.skip (delay);
    stretcher.holdLevel();
    // A loop wrap met while filling ahead keeps its crossfade running: cut
    // short, the head would come in at full level with a click.
    return true;
}

void ClipPlayer::render (const AudioClip& clip, const DecodedAudio& audio, double a, double b, int n, float* outLeft,
                         float* outRight, double tempo, bool jump)
{
    if (! prepared || n < 1 || ! (b > 0.0))
        return;

    const auto assetRate = audio.sampleRate;
    length = audio.buffer.getNumSamples();
    if (length <= 0 || audio.buffer.getNumChannels() < 2 || std::abs (assetRate - sampleRate) > 1.0)
    {
        valid = false;
        return;
    }
    left = audio.buffer.getReadPointer (0);
    right = audio.buffer.getReadPointer (1);

    const auto ratio = assetRate / juce::jmax (clip.sourceSampleRate, 1.0);
    regionStart = juce::jlimit (0.0, (double) (length - 1), (double) clip.sourceStartSample * ratio);
    const auto end = clip.sourceEndSample > clip.sourceStartSample ? clip.sourceEndSample : clip.sourceTotalSamples;
    regionEnd = juce::jlimit (regionStart + 1.0, juce::jmax (regionStart + 1.0, (double) length), (double) end * ratio);
    regionLength = regionEnd - regionStart;
    loop = clip.loopEnabled;

    const auto d = clip.syncToProjectBPM ? clip.sourceBPM : tempo;
    const auto secondsPerBeat = 60.0 / juce::jmax (d, 1.0);
    auto rate = juce::jlimit (0.125, 8.0, secondsPerBeat * b * assetRate);
    // Rounding noise must not turn the source speed into a drifting read
    // position: at the source speed every sample is read as it is.
    if (std::abs (rate - 1.0) < 0.000000001)
        rate = 1.0;

    // Clamped before the conversion: a clip far ahead is billions of samples away.
    const auto sampleIndex = [n, a, b] (double beat) {
        return (int) juce::jlimit (0.0, (double) n, std::ceil ((beat - a) / b - 0.0000001));
    };
    const auto first = sampleIndex (clip.startBeat);
    const auto last = sampleIndex (clip.startBeat + clip.lengthBeats);
    if (first >= last)
    {
        valid = false;
        return;
    }

    const auto stretch = clip.stretchMode != 0 && std::abs (rate - 1.0) > 0.0015;
    const auto firstBeat = a + first * b;

    const auto continues = valid && clip.startBeat == lastStartBeat && clip.sourceStartSample == lastSourceStart
                           && clip.sourceEndSample == lastSourceEnd && clip.loopEnabled == lastLoop
                           && clip.syncToProjectBPM == lastSync && clip.stretchMode == lastStretchMode
                           && stretch == lastUseStretch
                           && std::abs (firstBeat - expectedNextBeat) <= 1.5 * b + 0.000000001;
    if (! continues)
    {
        if (! seek (clip, firstBeat, rate, secondsPerBeat, assetRate, stretch))
        {
            valid = false;
            return;
        }
        lastStartBeat = clip.startBeat;
        lastSourceStart = clip.sourceStartSample;
        lastSourceEnd = clip.sourceEndSample;
        lastLoop = clip.loopEnabled;
        lastSync = clip.syncToProjectBPM;
        lastStretchMode = clip.stretchMode;
        lastUseStretch = stretch;
        valid = true;
    }

    callClip = &clip;
    callFirstBeat = firstBeat;
    callBeatsPerSample = b;
    callFirst = first;
    callCount = n;
    callJump = jump;
    callGain = clip.gainDb <= -100.0f ? 0.0f : std::pow (10.0f, clip.gainDb / 20.0f);

    int rendered = 0;
    if (stretch)
    {
        activeStretcher().setRate (rate);
        for (int i = first; i < last;)
        {
            const auto chunk = juce::jmin (kMaxOutput, last - i);
            renderStretched (chunk, rate, outputLeft.data(), outputRight.data());
            for (int k = 0; k < chunk; ++k)
            {
                const auto g = gainAt (i + k);
                outLeft[i + k] += outputLeft[(size_t) k] * g;
                outRight[i + k] += outputRight[(size_t) k] * g;
            }
            i += chunk;
        }
        rendered = last - first;
    }
    else
    {
        for (int i = first; i < last; ++i)
        {
            if (readPosition >= regionEnd)
            {
                if (! loop)
                {
                    valid = false;
                    break;
                }
                crossfadeLeft = crossfadeLength;
                double before = readPosition;
                while (readPosition >= regionEnd)
                {
                    before = readPosition;
                    readPosition -= regionLength;
                }
                tailPosition = before;
            }

            auto l = interpolate (0, readPosition);
            auto r = interpolate (1, readPosition);

            if (crossfadeLeft > 0)
            {
                const auto angle = (1.0 - (double) crossfadeLeft / crossfadeLength) * kHalfPi;
                const auto fadeOut = (float) std::cos (angle), fadeIn = (float) std::sin (angle);
                l = fadeOut * interpolate (0, tailPosition) + fadeIn * l;
                r = fadeOut * interpolate (1, tailPosition) + fadeIn * r;
                --crossfadeLeft;
                tailPosition += rate;
            }

            const auto g = gainAt (i);
            outLeft[i] += l * g;
            outRight[i] += r * g;
            readPosition += rate;
            ++rendered;
        }
    }

    expectedNextBeat = firstBeat + rendered * b;
    if (last < n)
        valid = false;
}

double audioClipLengthInBeats (const AudioClip& clip, double projectTempo)
{
    const auto tempo = clip.syncToProjectBPM ? clip.sourceBPM : projectTempo;
    auto samples = (double) ((clip.sourceEndSample > clip.sourceStartSample ? clip.sourceEndSample : clip.sourceTotalSamples)
                             - clip.sourceStartSample);
    if (samples < 2.0)
        samples = 1.0;
    return samples / juce::jmax (clip.sourceSampleRate, 1.0) * juce::jmax (tempo, 1.0) / 60.0;
}
} // namespace velmora
