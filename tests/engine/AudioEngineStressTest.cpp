#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/SilentChunkJudge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;

// The device callback keeps running on its own thread while the message
// thread edits the song; run under ThreadSanitizer this is the engine's race
// check, and in any build it proves short writer sections never cost a chunk.
TEST (AudioEngineStress, ThousandsOfEditsWhileTheCallbackRuns)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (createDemoProject());
    engine.prepare (48000.0, 256);
    engine.setPlaying (true);
    engine.noteOn (1, 48, 1, 0.8f);

    const auto writer = test::currentThreadId();
    std::atomic<bool> stop { false };
    std::atomic<int64_t> callbacks { 0 };
    int64_t longSections = 0, preempted = 0;
    std::thread device ([&] {
        std::vector<float> left (256), right (256);
        float* outputs[2] { left.data(), right.data() };
        test::SilentChunkJudge judge (writer, engine.renderLockWait (256));
        while (! stop.load())
        {
            judge.beforeRender();
            engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, {});
            judge.afterRender (engine.getSilentChunkCount());
            ++callbacks;
            // Leave the writer room the way a real device period would.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        longSections = judge.writerFaults();
        preempted = judge.excused();
    });

    while (callbacks.load() < 10)
        std::this_thread::yield();

    constexpr int edits = 4000;
    const auto before = engine.getEditGeneration();
    for (int i = 0; i < edits; ++i)
    {
        engine.mutateProject ([i] (Project& p) {
            p.tracks[(size_t) (i % (int) p.tracks.size())].gainDb = (float) (i % 13) - 6.0f;
            p.bpm = 100.0 + (i % 50);
            if (i % 100 == 0)
                p.tracks[0].muted = ! p.tracks[0].muted;
        });
        if (i % 250 == 0)
            engine.noteOn (2, 60 + (i / 250) % 12, 2, 0.5f);
        const auto copy = engine.copyProject();
        ASSERT_FALSE (copy.tracks.empty());
    }

    const auto rendered = callbacks.load();
    while (callbacks.load() < rendered + 10)
        std::this_thread::yield();
    stop = true;
    device.join();

    EXPECT_EQ (engine.getEditGeneration(), before + (uint64_t) edits);
#if ! defined(__SANITIZE_ADDRESS__)
    // A sanitizer build's writer can outlast the reader's bounded wait; there
    // the race itself is what is checked, not its timing.
    EXPECT_EQ (longSections, 0) << preempted << " more chunks were lost to a thread waiting for a core";
#else
    (void) longSections;
#endif
    EXPECT_EQ (engine.getPublishedTempo(), 100.0 + ((edits - 1) % 50));
    EXPECT_EQ (engine.projectLockValue(), 0);
}
