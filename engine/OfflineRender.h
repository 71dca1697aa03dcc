#pragma once

#include "document/Project.h"
#include "engine/SilentInstruments.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;

// Input of an arrangement render: the song between two beats through the whole mixer.
struct OfflineRenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double startBeat = 0.0;
    double endBeat = 0.0;
    bool includeTail = true;
    double tailSeconds = 20.0;
};

// Renders a private copy of the song faster than real time on an engine of
// its own that never opens a device. The live song is never touched.
class OfflineRenderJob
{
public:
    // Receives a stereo block and how many samples of it to take; false stops the render.
    using Sink = std::function<bool (const juce::AudioBuffer<float>&, int)>;
    using Progress = std::function<void (double)>;

    OfflineRenderJob();
    ~OfflineRenderJob();

    // One pattern played once on a dry copy of one track (for freezing).
    static std::unique_ptr<OfflineRenderJob> createForPattern (const Project& song, int patternId, int trackIndex,
                                                               double rate, juce::String& error);

    // The arrangement between two beats through the whole mixer (for mixdown).
    static std::unique_ptr<OfflineRenderJob> createForArrangement (const Project& song,
                                                                   const OfflineRenderSettings& settings,
                                                                   juce::String& error);

    bool render (const Sink& sink, const Progress& progress, const std::atomic<bool>* cancel);

    // Gathers the whole render (tail included) into one stereo buffer; at most 20 minutes.
    bool runToBuffer (juce::AudioBuffer<float>& output, const Progress& progress, const std::atomic<bool>* cancel);

    std::unique_ptr<AudioEngine> engine;
    double sampleRate = 44100.0;
    int blockSize = 512;
    double startBeat = 0.0;
    double endBeat = 0.0;
    bool includeTail = true;
    double maxTailSeconds = 20.0;
    float silenceThreshold = 0.0001f;
    double silenceHoldSeconds = 0.5;
    double bpm = 120.0;
    int64_t passSamples = 0;
    int64_t totalSamples = 0;
    juce::String error;
    // The song's plug-in instruments that this render plays without sound.
    std::vector<SilentInstrument> silentInstruments;

private:
    void renderOneBlock (juce::AudioBuffer<float>& block);

    JUCE_DECLARE_NON_COPYABLE (OfflineRenderJob)
};

// Empty when the pattern can be frozen on that track, else the reason.
juce::String checkPatternFreezable (const Project& song, int patternId, int trackIndex);

// Indices into the instrument pool that the pattern plays on that track, ascending.
std::vector<int> instrumentsUsedByPattern (const Project& song, const Pattern& pattern, const Track& track);

// A prepared private engine with the song loaded and every pending load finished.
std::unique_ptr<AudioEngine> buildOfflineEngine (Project song, double rate, int blockSize);
} // namespace velmora
