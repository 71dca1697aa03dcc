// 48 SoundFont voices at 48 kHz; the "realtime" counter is seconds of audio
// rendered per second of processing.
#include "instruments/soundfont/SoundFontPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Makes one second of a 441 Hz sine at 44.1 kHz. That is exactly 441 cycles of 100 samples, so a
// loop over the whole buffer joins without a step.
std::shared_ptr<const velmora::SoundFontData> loopedSine (bool filtered)
{
    auto data = std::make_shared<velmora::SoundFontData>();
    velmora::SamplePoints pcm (44100);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (float) std::sin (2.0 * M_PI * 441.0 * (double) i / 44100.0);
    data->pcm = std::make_shared<const velmora::SamplePoints> (std::move (pcm));
    velmora::SoundFontZone zone;
    zone.end = 44100;
    zone.loopStart = 0;
    zone.loopEnd = 44100;
    zone.loopMode = 1;
    zone.rootKey = 69;
    // The benchmark argument ends up here: 0 gives the high cutoff and 1 the low one, and the two
    // runs differ in nothing else.
    zone.cutoffHz = filtered ? 2000.0f : 19900.0f;
    data->banks.push_back ({ 0, "Bank", { { 0, 0, "Sine", { zone } } } });
    return data;
}

void renderVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    velmora::SoundFontPlayer player;
    player.setSampleRate (rate);
    player.loadData (loopedSine (state.range (0) != 0));
    velmora::SoundFontPlayer::Modifiers modifiers;
    modifiers.maxPolyphony = 48;
    player.setModifiers (modifiers);
    // Notes 36 to 83 start once, before the timed loop, and get no note-off.
    for (int voice = 0; voice < 48; ++voice)
        player.noteOn (voice, 36 + voice, 0.8f, 0.0f, 0);

    juce::AudioBuffer<float> out (2, block);
    for (auto _ : state)
    {
        out.clear();
        player.renderNextBlock (out, 0, block, -1);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // 300 iterations of 512 frames are 3.2 seconds of audio; kIsRate then divides that by the
    // measured time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (renderVoices)->Arg (0)->Arg (1)->ArgName ("filtered");
