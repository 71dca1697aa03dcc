// The mixer of a 32-track song, every strip with inserts and sends, painted
// into an image (one frame of the 30 Hz refresh should stay well under
// 33 ms), and one spectrum update of an EQ curve from 1024 scope samples.
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/mixer/EqCurveDisplay.h"
#include "views/mixer/MixerView.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

// Track ids start at 1 while positions start at 0, so the track at position 3 has id 4 and the
// name "Track 4".
Project busySong (int tracks)
{
    Project song;
    // Clearing first makes the number of tracks exactly the argument, whatever a new Project
    // holds.
    song.tracks.clear();
    // The slots have to exist before slot 0 is written just below.
    song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    song.globalFx[0].pluginId = "velmora.fx.delay";
    song.globalFx[0].pluginName = "Velmora Tape Delay";
    for (int i = 0; i < tracks; ++i)
    {
        Track track;
        track.id = 1 + i;
        track.name = "Track " + juce::String (i + 1);
        track.colorIndex = i;
        for (const char* id : { "compressor", "filter" })
        {
            InsertSlotConfig insert;
            insert.pluginId = juce::String ("velmora.fx.") + id;
            insert.pluginName = juce::String ("Velmora ") + id;
            insert.wetMix = 0.7f;
            track.inserts.push_back (insert);
        }
        track.sends = { { 0, 0.4f, false }, { 1, 0.2f, false } };
        song.tracks.push_back (track);
    }
    return song;
}

void BM_PaintMixer32Tracks (benchmark::State& state)
{
    // Declared first and so destroyed last: the mixer goes before the engine and skins it was
    // given, and those go before the GUI set-up ends.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    engine.loadProject (busySong (32));
    ui::MixerView mixer (engine, skins);
    mixer.setSize (1600, 520);

    juce::Image frame (juce::Image::ARGB, mixer.getWidth(), mixer.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        mixer.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (800, 260));
    }
}
BENCHMARK (BM_PaintMixer32Tracks)->Unit (benchmark::kMillisecond);

void BM_EqSpectrumUpdate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    ui::EqCurveDisplay curve (skins, true);
    std::vector<float> scope (1024);
    // A fixed seed gives the same noise in each run. nextFloat lies from 0 to just below 1, so the
    // samples lie from -0.25 to just below 0.25.
    juce::Random random (7);
    for (auto& s : scope)
        s = random.nextFloat() * 0.5f - 0.25f;
    for (auto _ : state)
        benchmark::DoNotOptimize (curve.updateSpectrum (scope.data(), (int) scope.size(), 48000.0));
}
BENCHMARK (BM_EqSpectrumUpdate)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// One timer tick after an edit: every strip of the 32 follows the song.
void BM_MixerTickAfterEdit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
    engine.loadProject (busySong (32));
    ui::MixerView mixer (engine, skins);
    mixer.setSize (1600, 520);
    float gain = 0.0f;
    for (auto _ : state)
    {
        // The gain falls by 0.1 per round and returns to 0 once it is below -10, so two rounds in
        // a row differ and the tick has a change to follow.
        gain = gain < -10.0f ? 0.0f : gain - 0.1f;
        // Index 3 needs a song of at least four tracks. The edit runs inside the timed loop, so
        // its cost is part of the result.
        engine.mutateProject ([gain] (Project& p) { p.tracks[3].gainDb = gain; });
        mixer.tick();
    }
}
BENCHMARK (BM_MixerTickAfterEdit)->Unit (benchmark::kMillisecond);
} // namespace
