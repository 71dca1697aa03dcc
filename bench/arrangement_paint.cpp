// Painting the arrangement at 1920x1080 over 32 tracks, 400 pattern clips and
// 64 decoded audio clips (a frame should stay well under 16 ms; the one that
// draws its still layers again after a scroll or an edit under 8 ms), and
// reading a waveform outline across a long file.
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "engine/WaveformPeaks.h"
#include "views/arrangement/ArrangementView.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velmora;

// A mono sine of `seconds` in a temporary folder that lives as long as the object.
struct BenchAudio
{
    juce::TemporaryFile folder { "arrangement-bench" };
    juce::File file;

    explicit BenchAudio (double seconds)
    {
        folder.getFile().createDirectory();
        file = folder.getFile().getChildFile ("long.wav");
        const auto frames = (int) (seconds * 44100.0);
        juce::AudioBuffer<float> audio (1, frames);
        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, 0.6f * (float) std::sin (i * 0.031) * (float) std::sin (i * 0.00001));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    ~BenchAudio() { folder.getFile().deleteRecursively(); }
};

Project busySong (const juce::File& audioFile, double seconds)
{
    Project p;
    p.tracks.clear();
    p.patterns.clear();
    p.clips.clear();
    for (int t = 0; t < 32; ++t)
    {
        Track track;
        track.id = t + 1;
        track.name = "Track " + juce::String (t + 1);
        track.colorIndex = t;
        track.isAudio = t < 8; // on top, so the waveforms are in view
        track.trackType = track.isAudio ? TrackType::AudioTrack : TrackType::TrackerTrack;
        if (t % 6 == 0 && ! track.isAudio)
        {
            AutomationLane lane;
            lane.id = 5000 + t;
            lane.expanded = true;
            lane.paramName = "Track Volume";
            lane.blendMode = t % 12 == 0 ? 1 : 0;
            for (int i = 0; i < 32; ++i)
                lane.points.push_back ({ i * 4.0, (float) (0.5 + 0.4 * std::sin (i)), 0.0f });
            track.automationLanes.push_back (lane);
        }
        p.tracks.push_back (track);
    }
    for (int i = 0; i < 8; ++i)
    {
        auto* pattern = p.addPattern ("Pattern " + juce::String (i + 1), 8, 4, 4, 0);
        for (int r = 0; r < pattern->rowCount(); ++r)
            pattern->rowAt (r).notes[(size_t) (r % 4)].note = (int16_t) (36 + (r * 7 + i) % 48);
    }
    for (int c = 0; c < 400; ++c)
    {
        Clip clip;
        clip.id = p.takeNextId();
        clip.trackIndex = 8 + c % 24;
        clip.patternId = p.patterns[(size_t) (c % 8)].id;
        clip.startBeat = (c / 24) * 8.0;
        clip.lengthBeats = 8.0;
        p.clips.push_back (clip);
    }
    for (int a = 0; a < 64; ++a)
    {
        AudioClip clip;
        clip.id = p.takeNextId();
        clip.trackIndex = a % 8;
        clip.filePath = audioFile.getFullPathName();
        clip.sourceTotalSamples = (int64_t) (seconds * 44100.0);
        clip.sourceEndSample = clip.sourceTotalSamples;
        clip.syncToProjectBPM = true;
        clip.startBeat = (a / 8) * 16.0;
        clip.lengthBeats = 16.0;
        clip.loopEnabled = a % 3 == 0;
        clip.fadeInBeats = 1.0;
        clip.fadeOutBeats = 2.0;
        p.audioClips.push_back (clip);
    }
    return p;
}

// The busy song loaded, its audio decoded, in a 1920x1080 view with a frame
// to paint into.
struct BusyArrangement
{
    juce::ScopedJuceInitialiser_GUI gui;
    const BenchAudio audio { 30.0 };
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    const bool loaded = load (engine, audio.file);
    ui::ArrangementView view { engine, skins };
    juce::Image frame { juce::Image::ARGB, 1920, 1080, true };

    BusyArrangement() { view.setSize (frame.getWidth(), frame.getHeight()); }

    static bool load (AudioEngine& engine, const juce::File& audioFile)
    {
        engine.loadProject (busySong (audioFile, 30.0));
        return engine.getClipPool().waitForPendingLoads (60000);
    }
};

// Zoomed out (10 pixels a beat) nearly everything is on screen; at the
// default 24 about half of it.
void BM_PaintArrangement (benchmark::State& state)
{
    BusyArrangement busy;
    auto& view = busy.view;
    auto& frame = busy.frame;
    view.getZoomSlider().setValue ((double) state.range (0), juce::sendNotificationSync);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (960, 540));
    }
}
BENCHMARK (BM_PaintArrangement)->Arg (10)->Arg (24)->Unit (benchmark::kMillisecond);

// Every frame after a scroll (or an edit) draws the still layers again.
void BM_PaintArrangementAfterScroll (benchmark::State& state)
{
    BusyArrangement busy;
    auto& view = busy.view;
    auto& frame = busy.frame;
    view.getZoomSlider().setValue ((double) state.range (0), juce::sendNotificationSync);
    int step = 0;
    for (auto _ : state)
    {
        view.setScrollBeats ((double) (step++ % 2));
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (960, 540));
    }
}
BENCHMARK (BM_PaintArrangementAfterScroll)->Arg (10)->Arg (24)->Unit (benchmark::kMillisecond);

// An edit moves the edit counter: the cache is read again and the still
// layers drawn again, the clips the edit left alone from their images.
void BM_PaintArrangementAfterEdit (benchmark::State& state)
{
    BusyArrangement busy;
    auto& view = busy.view;
    auto& frame = busy.frame;
    view.getZoomSlider().setValue ((double) state.range (0), juce::sendNotificationSync);
    int step = 0;
    for (auto _ : state)
    {
        const auto label = "Edited " + juce::String (step++ % 2);
        busy.engine.mutateProject ([&label] (Project& song) { song.clips[100].label = label; });
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (960, 540));
    }
}
BENCHMARK (BM_PaintArrangementAfterEdit)->Arg (10)->Arg (24)->Unit (benchmark::kMillisecond);

// While playing only the play head's path and the header meters are repainted.
void BM_PaintWhilePlaying (benchmark::State& state)
{
    BusyArrangement busy;
    auto& view = busy.view;
    auto& frame = busy.frame;
    int step = 0;
    for (auto _ : state)
    {
        const auto x = 300 + (step++ % 1000);
        juce::Graphics g (frame);
        juce::RectangleList<int> region ({ x - 6, 28, 14, 1052 });
        region.add ({ 0, 52, 186, 1014 });
        g.reduceClipRegion (region);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (x, 540));
    }
}
BENCHMARK (BM_PaintWhilePlaying)->Unit (benchmark::kMillisecond);

// Following the play head: each frame scrolls on by whole pixels, moves the
// stored image and draws only the strip that came into view.
void BM_PaintWhileFollowing (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const BenchAudio audio (30.0);
    SkinManager skins { juce::File() };
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = busySong (audio.file, 30.0);
    song.audioClips.clear();
    engine.loadProject (song);

    ui::ArrangementView view (engine, skins);
    view.setSize (1920, 1080);
    juce::Image frame (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    engine.setPlaying (true);
    auto beat = 80.0;
    for (auto _ : state)
    {
        engine.setPositionBeats (beat += 2.0 / 60.0); // a 60 Hz tick at 120 BPM
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (960, 540));
    }
    engine.setPlaying (false);
}
BENCHMARK (BM_PaintWhileFollowing)->Unit (benchmark::kMillisecond);

void BM_ReadPeaksAcrossALongFile (benchmark::State& state)
{
    const BenchAudio audio (300.0);
    AudioClipPool pool;
    const auto asset = pool.getOrLoad (audio.file.getFullPathName());
    pool.waitForPendingLoads (120000);
    const WaveformPeaks peaks (*asset);
    std::vector<float> mins (1920), maxs (1920);
    const auto frames = (double) asset->peakFrames;
    for (auto _ : state)
    {
        peaks.readRange (0.0, frames, (int) mins.size(), mins.data(), maxs.data());
        benchmark::DoNotOptimize (maxs[960]);
    }
}
BENCHMARK (BM_ReadPeaksAcrossALongFile)->Unit (benchmark::kMicrosecond);
} // namespace
