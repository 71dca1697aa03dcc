#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/SilentChunkJudge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMORA_SANITIZED_HEAP 1
// The sanitizer runtimes' own count; GCC ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace velmora;

namespace
{
// Bytes handed out by the allocator and not given back yet.
size_t liveHeapBytes()
{
#if VELMORA_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (size_t) ::sysconf (_SC_PAGESIZE);
}

// A device callback on its own thread, as a real device would run it.
class DeviceThread
{
public:
    explicit DeviceThread (AudioEngine& e) : engine (e)
    {
        thread = std::thread ([this] {
            std::vector<float> left (256), right (256);
            float* outputs[2] { left.data(), right.data() };
            while (! stopping.load())
            {
                engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, {});
                ++callbacks;
                // A device period leaves the writer room; a stop ends it at once.
                const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds (200);
                while (! stopping.load() && std::chrono::steady_clock::now() < due)
                    std::this_thread::yield();
            }
        });
        while (callbacks.load() < 10)
            std::this_thread::yield();
    }

    ~DeviceThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<int64_t> callbacks { 0 };

private:
    AudioEngine& engine;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
} // namespace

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
    double highestLoad = 0.0;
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
        // As the transport bar reads it while the device renders.
        highestLoad = std::max (highestLoad, engine.getCpuLoad());
    }

    const auto rendered = callbacks.load();
    while (callbacks.load() < rendered + 10)
        std::this_thread::yield();
    stop = true;
    device.join();

    EXPECT_EQ (engine.getEditGeneration(), before + (uint64_t) edits);
    EXPECT_GT (highestLoad, 0.0);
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

// Every edit publishes a new render plan, and insert edits new chains, while
// the render may be walking the old ones; what an edit replaces must go once
// the render can no longer reach it, not pile up for the engine's lifetime.
// Under a sanitizer the concurrent callback also checks that nothing the
// render still reads is freed under it.
TEST (AudioEngineStress, EditsWhileTheCallbackRunsKeepNoMemory)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (createDemoProject());
    engine.prepare (48000.0, 256);
    engine.setPlaying (true);
    juce::String error;
    ASSERT_GE (engine.addInsert (0, "velmora.fx.utility", error), 0) << error;
    ASSERT_GE (engine.addInsert (0, "velmora.fx.utility", error), 0) << error;

    DeviceThread device (engine);
    int edit = 0;
    const auto runEdits = [&] (int count) {
        for (int end = edit + count; edit < end; ++edit)
        {
            const auto i = edit;
            engine.mutateProject ([i] (Project& p) { p.tracks[(size_t) (i % (int) p.tracks.size())].gainDb = (float) (i % 13) - 6.0f; });
            if (i % 4 == 1)
                engine.setInsertBypassed (0, (i / 4) % 2, (i / 8) % 2 == 0);
            if (i % 8 == 3)
                engine.moveInsert (0, 0, 1);
        }
    };

    runEdits (1000);
    const auto heapBefore = liveHeapBytes();
    const auto residentBefore = residentBytes();
    runEdits (100000);
    const auto heapGrowth = (double) liveHeapBytes() - (double) heapBefore;
    const auto residentGrowth = (double) residentBytes() - (double) residentBefore;

    const auto rendered = device.callbacks.load();
    while (device.callbacks.load() < rendered + 10)
        std::this_thread::yield();

    // Kept plans alone would come to more than 60 MB.
    EXPECT_LT (heapGrowth, 1.0e6) << "bytes still allocated after 100,000 more edits";
#if ! VELMORA_SANITIZED_HEAP
    EXPECT_LT (residentGrowth, 5.0e6) << "resident bytes added by 100,000 more edits";
#else
    (void) residentGrowth;
#endif
    EXPECT_EQ (engine.projectLockValue(), 0);
}
