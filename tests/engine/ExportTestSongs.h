/*
 * Builds small in-memory songs whose render length follows from tempo and clip length, and
 * measures the peak of rendered audio. Every track gets one clip from beat 0, and all clips share
 * one pattern and instrument 0, so extra tracks double the same notes.
 */
#pragma once

#include "document/Project.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::test
{
// A song of synth tracks at a fixed tempo, with one pattern of notes on a
// clip per track, so renders have known lengths.
inline Project exportSong (int tracks = 1, double bpm = 120.0, double clipBeats = 8.0)
{
    Project song;
    song.name = "Export Song";
    song.bpm = bpm;
    song.masterGainDb = 0.0f;
    song.loopEnabled = false;
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 0.0;

    Instrument synth;
    synth.name = "Lead";
    synth.kind = InstrumentKind::Synth;
    synth.synthPreset = 0;
    song.instruments = { synth };

    auto* pattern = song.addPattern ("Verse A", 4, 4, 1, 0);
    for (int row = 0; row < pattern->rowCount(); row += 4)
    {
        auto& cell = pattern->rows[(size_t) row].notes[0];
        // One note every fourth row, each a semitone higher: rows 0, 4 and 8 give notes 60, 61 and
        // 62.
        cell.note = (int16_t) (60 + row / 4);
        cell.instrument = 0;
    }
    const auto patternId = pattern->id;

    for (int t = 0; t < tracks; ++t)
    {
        Track track;
        track.id = song.takeNextId();
        track.name = "Synth " + juce::String (t + 1);
        track.midiInstrument = 0;
        song.tracks.push_back (track);

        Clip clip;
        clip.id = song.takeNextId();
        clip.trackIndex = t;
        clip.patternId = patternId;
        clip.startBeat = 0.0;
        clip.lengthBeats = clipBeats;
        song.clips.push_back (clip);
    }
    return song;
}

// The song must hold a pattern, as front() on an empty vector is undefined.
inline int firstPatternId (const Project& song) { return song.patterns.front().id; }

inline float peakOf (const juce::AudioBuffer<float>& audio, int start = 0, int count = -1)
{
    // A negative count means everything from start to the end of the buffer.
    if (count < 0)
        count = audio.getNumSamples() - start;
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = juce::jmax (peak, audio.getMagnitude (c, start, count));
    return peak;
}
} // namespace velmora::test
