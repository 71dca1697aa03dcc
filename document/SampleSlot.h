#pragma once

#include "document/Instrument.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
};
} // namespace velmora
