#pragma once

#include "document/Project.h"
#include "engine/AudioClipPool.h"

#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace velmora
{
// Rubber Band in real-time mode behind a fixed-count interface: input goes in
// as it comes, output comes out exactly as many samples as asked for through
// a FIFO that the seek fills ahead. Nothing allocates once prepared.
class ClipStretcher
{
public:
    enum class Mode
    {
        tonal,
        beats
    };

    ClipStretcher();
    ~ClipStretcher();

    void prepare (double sampleRate, Mode mode, int maxInput);
    void restart (double rate);
    void setRate (double rate);
    void process (const float* left, const float* right, int count);
    // Moves n samples out of the FIFO; missing ones (an underrun) are zero.
    void pull (float* left, float* right, int n);
    void skip (int n);
    int buffered() const noexcept { return fifoCount; }
    int startPad() const;
    int startDelay() const;
    int64_t underruns() const noexcept { return underrunSamples; }
    // From now on the time ratio is nudged so that the FIFO keeps the level
    // it has at this moment.
    void holdLevel() noexcept;

    static constexpr int kFifoSize = 16384;
    // The largest share by which steering moves the time ratio off its nominal value.
    static constexpr double kMaxCorrection = 0.01;
    // Time ratio of the slowest rate (1/8) with the most steering, and a little over.
    static constexpr double kLargestTimeRatio = 8.0 * (1.0 + kMaxCorrection) * 1.001;

private:
    void drainStretcher();
    void steer();

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> fifo;
    juce::AudioBuffer<float> retrieveScratch;
    int fifoRead = 0, fifoCount = 0;
    double timeRatio = 1.0;
    double nominalRatio = 1.0;
    int heldLevel = -1;
    double averageLevel = 0.0;
    int64_t underrunSamples = 0;
};

// Plays one audio clip into a track bus, following the song tempo by
// resampling or through a pitch-keeping stretcher.
class ClipPlayer
{
public:
    ClipPlayer();
    ~ClipPlayer();

    void prepare (double rate);

    void render (const AudioClip& clip, const DecodedAudio& audio, double segmentStartBeat, double beatsPerSample,
                 int sampleCount, float* outLeft, float* outRight, double tempo, bool jump);
    bool seek (const AudioClip& clip, double beat, double rate, double secondsPerBeat, double assetRate, bool stretch);
    void renderStretched (int n, double rate, float* outLeft, float* outRight);
    float interpolate (int channel, double position) const noexcept;
    float gainAt (int index) noexcept;

    uint64_t lastUsed = 0;
    int32_t clipId = -1;
    const AudioAsset* assetKey = nullptr;
    bool prepared = false;
    double sampleRate = 44100.0;
    const float* left = nullptr;
    const float* right = nullptr;
    int64_t length = 0;
    double regionStart = 0.0, regionEnd = 0.0, regionLength = 0.0;
    bool loop = false;
    bool valid = false;
    bool useStretch = false;
    int32_t runStretchMode = 0;
    double expectedNextBeat = 0.0;
    double lastStartBeat = 0.0;
    int64_t lastSourceStart = 0, lastSourceEnd = 0;
    bool lastLoop = false, lastSync = false;
    int32_t lastStretchMode = 0;
    bool lastUseStretch = false;
    double readPosition = 0.0;
    double tailPosition = 0.0;
    int64_t tailIndex = 0;
    int32_t crossfadeLeft = 0;
    int32_t crossfadeLength = 8;
    int32_t declickInLeft = 0;
    int32_t declickLength = 8;
    int64_t inputIndex = 0;
    double inputFraction = 0.0;
    ClipStretcher tonalStretcher, beatsStretcher;
    std::vector<float> inputLeft, inputRight, outputLeft, outputRight;

    static constexpr int kMaxInput = 2064;
    static constexpr int kMaxOutput = 256;
    // Output the seek queues ahead so that the stretcher's uneven hops never
    // leave a chunk short.
    static constexpr int kCushion = 2048;

private:
    ClipStretcher& activeStretcher() noexcept { return runStretchMode == 2 ? beatsStretcher : tonalStretcher; }
    void gatherInput (int count);
    float sourceAt (int channel, int64_t index) const noexcept;

    // The envelope of the running render call.
    const AudioClip* callClip = nullptr;
    double callFirstBeat = 0.0, callBeatsPerSample = 0.0;
    int callFirst = 0, callCount = 0;
    bool callJump = false;
    float callGain = 1.0f;
};

double audioClipLengthInBeats (const AudioClip& clip, double projectTempo);
} // namespace velmora
