#pragma once

#include "engine/AudioEngine.h"

namespace velmora::test
{
// The loudest sample of `blocks` blocks rendered one after another.
inline float renderPeak (AudioEngine& engine, int blocks, int blockSize = 512)
{
    float peak = 0.0f;
    juce::AudioBuffer<float> out (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        out.clear();
        engine.renderBlock (out);
        peak = juce::jmax (peak, out.getMagnitude (0, blockSize));
    }
    return peak;
}

// Tracks "Track 1", "Track 2", ... (ids from 1) playing one built-in
// synthesiser, the master at unity and every global slot empty.
inline Project synthSong (int tracks)
{
    Project project;
    project.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        Track track;
        track.id = 1 + i;
        track.name = "Track " + juce::String (i + 1);
        project.tracks.push_back (track);
    }
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    project.instruments = { synth };
    project.masterGainDb = 0.0f;
    project.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    return project;
}
} // namespace velmora::test
