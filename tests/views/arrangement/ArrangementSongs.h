#pragma once

#include "document/Project.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace velmora::test
{
// A mono 16-bit WAV of `seconds` of a 220 Hz sine at `amplitude`.
inline juce::File writeSineWav (const juce::File& file, double seconds, float amplitude, double rate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    const auto frames = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (1, frames);
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

// An audio clip playing the whole file at its own tempo (120 BPM), so one
// second is two beats.
inline AudioClip wholeFileClip (int id, int track, const juce::File& file, double seconds, double startBeat)
{
    AudioClip clip;
    clip.id = id;
    clip.trackIndex = track;
    clip.label = file.getFileNameWithoutExtension();
    clip.filePath = file.getFullPathName();
    clip.sourceSampleRate = 44100.0;
    clip.sourceTotalSamples = (int64_t) (seconds * 44100.0);
    clip.sourceEndSample = clip.sourceTotalSamples;
    clip.sourceBPM = 120.0;
    clip.syncToProjectBPM = true;
    clip.stretchMode = 1;
    clip.startBeat = startBeat;
    clip.lengthBeats = seconds * 2.0;
    return clip;
}

// Tracks: 0 "Beat" (tracker), 1 "Voice" (audio), 2 "Keys" (MIDI), with a
// 4-beat pattern "Hook" (notes on beats 0 and 2) and one clip of it on track 0.
inline Project arrangementSong()
{
    Project p;
    p.tracks.clear();
    p.patterns.clear();
    p.clips.clear();
    p.audioClips.clear();
    p.bpm = 120.0;
    p.loopEnabled = true;
    p.loopStartBeat = 0.0;
    p.loopEndBeat = 16.0;

    const auto addTrack = [&p] (int id, const char* name, int type, int colour) {
        Track t;
        t.id = id;
        t.name = name;
        t.trackType = type;
        t.isAudio = type == TrackType::AudioTrack;
        t.colorIndex = colour;
        p.tracks.push_back (t);
    };
    addTrack (1, "Beat", TrackType::TrackerTrack, 0);
    addTrack (2, "Voice", TrackType::AudioTrack, 1);
    addTrack (3, "Keys", TrackType::MidiTrack, 2);

    auto* hook = p.addPattern ("Hook", 4, 4, 1, 0);
    hook->rowAt (0).notes[0].note = 84; // top of the preview
    hook->rowAt (8).notes[0].note = 84;
    const auto hookId = hook->id;

    Clip clip;
    clip.id = p.takeNextId();
    clip.trackIndex = 0;
    clip.patternId = hookId;
    clip.startBeat = 0.0;
    clip.lengthBeats = 10.0;
    p.clips.push_back (clip);
    return p;
}
} // namespace velmora::test
