#pragma once

#include "document/Instrument.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// One decoded velocity layer stacked on a loaded sample.
struct SampleLayer
{
    juce::String name;
    juce::String filePath;
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
    int velLo = 1;
    int velHi = 127;
    float gainDb = 0.0f;
    float tuneSemis = 0.0f;
};

// A sample loaded into the engine's sampler, with its audio. Copies are deep.
struct SampleSlot
{
    juce::String name;
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    int rootNote = 60;
    bool oneShot = true;
    int loopMode = 0;
    int loopStart = 0;
    int loopEnd = 0;
    float fineCents = 0.0f;
    SampleSlotParams params;
    std::vector<PadVelocityZone> velZones;
    bool velInterp = false;
    std::vector<SampleLayer> layers;
    int mainVelLo = 1;
    int mainVelHi = 127;
    int rrMode = 0;
    // A tracker's volume: a note's velocity is its level, in proportion (0
    // is silent), and a volume change replaces it instead of scaling it.
    bool trackerVolume = false;

    // Writes the audio as 24-bit integer WAV at the slot's own rate, or as
    // 32-bit float when it goes beyond full scale, through an AtomicFileWriter:
    // a failed save keeps any earlier file and leaves no temporary file.
    // False for an empty slot; `error` (when given) says what failed and why.
    bool saveAsWav (const juce::File& target, juce::String* error = nullptr) const;

    // The layer a note of velocity 1..127 plays (-1: the slot's own audio).
    int chooseLayer (int velocity, int counter, float random01) const noexcept;
};
} // namespace velmora
