#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

// Talks to a real JACK server on its dummy backend, which the test script
// starts (machines here have no sound card). Elsewhere it is skipped unless
// VELMORA_JACK_SERVER says a server is meant to be there.
TEST (AudioDevice, CallbacksArriveFromAJackServer)
{
    const auto required = juce::SystemStats::getEnvironmentVariable ("VELMORA_JACK_SERVER", {}).isNotEmpty();
    const juce::ScopedJuceInitialiser_GUI juce;
    const velmora::test::ScopedTempHome home; // the main engine keeps its plug-in list there

    AudioEngine engine;
    auto& manager = engine.getDeviceManager();
    engine.initialiseAudio();
    manager.setCurrentAudioDeviceType ("JACK", true);
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        if (required)
            FAIL() << "no JACK device could be opened";
        GTEST_SKIP() << "no JACK server";
    }

    for (int i = 0; i < 200 && engine.getRenderedChunkCount() < 10; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_GE (engine.getRenderedChunkCount(), 10);
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
    EXPECT_TRUE (engine.deviceStatusText().startsWith ("JACK | 48.0 kHz | ")) << engine.deviceStatusText();
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
}
