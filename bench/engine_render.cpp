#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"

#include <benchmark/benchmark.h>

namespace
{
velmora::Project silentSong (int tracks)
{
    velmora::Project song;
    song.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        velmora::Track track;
        track.id = i + 1;
        song.tracks.push_back (track);
    }
    return song;
}

// One 512-sample chunk at 48 kHz; the "realtime" counter is the chunk's
// duration over its render time, so 100 means a hundred times real time.
void renderChunk (benchmark::State& state, velmora::Project song)
{
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    engine.prepare (48000.0, 512);
    engine.loadProject (std::move (song));
    engine.setPlaying (true);

    juce::AudioBuffer<float> out (2, 512);
    for (auto _ : state)
    {
        out.clear();
        engine.renderBlock (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    const auto chunkSeconds = 512.0 / 48000.0;
    state.counters["realtime"] = benchmark::Counter (chunkSeconds * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

void BM_EmptySong (benchmark::State& state) { renderChunk (state, silentSong (0)); }
void BM_DemoSong (benchmark::State& state) { renderChunk (state, velmora::createDemoProject()); }

// What silent tracks cost: "chunkPercent" is the render time as a share of
// the 512-sample chunk's duration at 48 kHz.
void BM_ThirtyTwoSilentTracks (benchmark::State& state)
{
    renderChunk (state, silentSong (32));
    state.counters["chunkPercent"] = benchmark::Counter ((double) state.iterations() * 512.0 / 48000.0 / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The demo song's first 32 beats through the offline render a mixdown uses,
// once started: "realtime" is the song time rendered over the time taken.
void BM_DemoSongOfflineRender (benchmark::State& state)
{
    const auto song = velmora::createDemoProject();
    velmora::OfflineRenderSettings settings;
    settings.sampleRate = 48000.0;
    settings.endBeat = 32.0;
    settings.includeTail = false;

    double renderedSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::String error;
        auto job = velmora::OfflineRenderJob::createForArrangement (song, settings, error);
        if (job == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        state.ResumeTiming();
        int64_t samples = 0;
        job->render ([&] (const juce::AudioBuffer<float>& block, int n) {
                         benchmark::DoNotOptimize (block.getReadPointer (0));
                         samples += n;
                         return true;
                     },
                     {}, nullptr);
        renderedSeconds += (double) samples / settings.sampleRate;
    }
    state.counters["realtime"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
}

// A pattern of four beats with a note on every beat for instrument 0.
velmora::Pattern beatPattern (int id)
{
    velmora::Pattern pattern;
    pattern.id = id;
    pattern.reshape (4, 4, 1, 0);
    for (int beat = 0; beat < 4; ++beat)
    {
        auto& cell = pattern.rows[(size_t) (beat * 4)].notes[0];
        cell.note = (int16_t) (48 + beat * 3);
        cell.instrument = 0;
    }
    return pattern;
}

// A song of `instruments` synth instruments, each playing the beat pattern
// on a track of its own.
velmora::Project synthSong (int instruments)
{
    velmora::Project song;
    song.tracks.clear();
    song.instruments.clear();
    song.patterns.clear();
    song.clips.clear();
    song.loopEnabled = false;
    for (int i = 0; i < instruments; ++i)
    {
        velmora::Instrument instrument;
        instrument.name = "Synth " + juce::String (i + 1);
        instrument.kind = velmora::InstrumentKind::Synth;
        instrument.synthPreset = i % 5;
        song.instruments.push_back (instrument);

        velmora::Track track;
        track.id = song.takeNextId();
        track.name = "Track " + juce::String (i + 1);
        song.tracks.push_back (track);

        auto pattern = beatPattern (song.takeNextId());
        for (auto& row : pattern.rows)
            if (row.notes[0].note >= 0)
                row.notes[0].instrument = (int16_t) i;
        song.patterns.push_back (pattern);

        velmora::Clip clip;
        clip.id = song.takeNextId();
        clip.trackIndex = i;
        clip.patternId = pattern.id;
        clip.startBeat = 0.0;
        clip.lengthBeats = 4.0;
        song.clips.push_back (clip);
    }
    return song;
}

// Everything an export does before its first block: the private engine is
// built, prepared and given the song. The argument is the instrument count.
void BM_RenderStartUp (benchmark::State& state)
{
    const auto song = synthSong ((int) state.range (0));
    velmora::OfflineRenderSettings settings;
    settings.sampleRate = 48000.0;
    settings.endBeat = 4.0;
    settings.includeTail = false;
    for (auto _ : state)
    {
        juce::String error;
        auto job = velmora::OfflineRenderJob::createForArrangement (song, settings, error);
        if (job == nullptr)
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (job.get());
    }
}

// 32 tracks of which only the first plays: its `clips` clips of four beats
// follow one another under a song loop around all of them, and 31 tracks
// hold no clip at all. "msPerSecond" is the render time of one second of
// audio at 48 kHz; it should not grow with the number of clips.
void BM_EmptyTracksBesideClips (benchmark::State& state)
{
    const auto clips = (int) state.range (0);
    auto song = synthSong (1);
    while (song.tracks.size() < 32)
    {
        velmora::Track track;
        track.id = song.takeNextId();
        track.name = "Empty " + juce::String (song.tracks.size());
        song.tracks.push_back (track);
    }
    song.clips.clear();
    for (int c = 0; c < clips; ++c)
    {
        velmora::Clip clip;
        clip.id = song.takeNextId();
        clip.trackIndex = 0;
        clip.patternId = song.patterns.front().id;
        clip.startBeat = 4.0 * c;
        clip.lengthBeats = 4.0;
        song.clips.push_back (clip);
    }
    song.loopEnabled = true;
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 4.0 * clips;

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    engine.prepare (48000.0, 512);
    engine.loadProject (std::move (song));
    engine.prepare (48000.0, 512);
    engine.setPlaying (true);

    juce::AudioBuffer<float> out (2, 512);
    for (auto _ : state)
    {
        out.clear();
        engine.renderBlock (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const auto seconds = (double) state.iterations() * 512.0 / 48000.0;
    state.counters["msPerSecond"] = benchmark::Counter (seconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_RenderStartUp)->Arg (1)->Arg (32)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_EmptyTracksBesideClips)->Arg (16)->Arg (160);
BENCHMARK (BM_EmptySong);
BENCHMARK (BM_ThirtyTwoSilentTracks);
BENCHMARK (BM_DemoSong);
BENCHMARK (BM_DemoSongOfflineRender)->Unit (benchmark::kMillisecond);
