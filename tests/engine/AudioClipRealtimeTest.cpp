// Clip players render on the audio thread, so a render must not allocate
// when the song tempo moves around or the player seeks.
#include "tests/engine/ClipTestSupport.h"

#include "tests/engine/RealtimeCounters.h"

namespace velmora
{
namespace
{
using namespace velmora::test;

TEST (ClipPlayerRealtime, SlowedOrModeratelyFastRenderNeverAllocates)
{
    // Song tempos for one source tempo; together they reach the slowest
    // playback rate (1/8) and rise and fall up to 2.5 times the source speed,
    // which is what makes the stretcher resize its buffers.
    struct Case
    {
        double sourceBpm;
        std::vector<double> tempos;
    };
    const Case cases[] = {
        { 120.0, { 130.0, 104.0, 60.0, 240.0, 31.0, 299.0, 119.0 } },
        { 240.0, { 30.0, 299.0, 45.0, 90.0 } },
    };

    for (const double rate : { 44100.0, 96000.0 })
    {
        DecodedAudio audio;
        audio.sampleRate = rate;
        audio.buffer = test::sineBuffer (2, (int) rate * 2, rate, 440.0);

        for (int mode : { 0, 1, 2 })
        {
            ClipPlayer player;
            player.prepare (rate);
            for (const auto& c : cases)
            {
                AudioClip clip;
                clip.id = 1;
                clip.sourceSampleRate = rate;
                clip.sourceTotalSamples = clip.sourceEndSample = audio.buffer.getNumSamples();
                clip.sourceBPM = c.sourceBpm;
                clip.syncToProjectBPM = true;
                clip.stretchMode = mode;
                clip.loopEnabled = true;
                clip.lengthBeats = 1.0e6;

                juce::AudioBuffer<float> out (2, 512);
                double beat = 0.0;
                int allocations = 0;
                for (const auto tempo : c.tempos)
                    for (int block = 0; block < 40; ++block)
                    {
                        const auto b = tempo / 60.0 / rate;
                        if (block % 17 == 0)
                            player.valid = false; // as after a locate: the next render seeks
                        out.clear();
                        allocationsCounted = 0;
                        countingAllocations = true;
                        player.render (clip, audio, beat, b, 512, out.getWritePointer (0), out.getWritePointer (1),
                                       tempo, false);
                        countingAllocations = false;
                        allocations += allocationsCounted;
                        beat += 512 * b;
                    }
                EXPECT_EQ (allocations, 0) << rate << " Hz, mode " << mode << ", source tempo " << c.sourceBpm;
            }
        }
    }
}
} // namespace
} // namespace velmora
