#include "engine/AudioEngine.h"
#include "support/Polling.h"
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

    test::waitUntil ([&] { return engine.getRenderedChunkCount() >= 10; }, test::kPatientMs, 10);

    EXPECT_GE (engine.getRenderedChunkCount(), 10);
    EXPECT_EQ (engine.getSilentChunkCount(), 0);
    EXPECT_TRUE (engine.deviceStatusText().startsWith ("JACK | 48.0 kHz | ")) << engine.deviceStatusText();
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
}

namespace
{
// Points JACK at a server that does not exist, for this process and the
// programs it starts.
struct ScopedAbsentJackServer
{
    ScopedAbsentJackServer()
    {
        if (const char* value = std::getenv ("JACK_DEFAULT_SERVER"))
            previous = value;
        setenv ("JACK_DEFAULT_SERVER", "velmora-absent-server", 1);
    }
    ~ScopedAbsentJackServer()
    {
        if (previous.isEmpty())
            unsetenv ("JACK_DEFAULT_SERVER");
        else
            setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
    }
    juce::String previous;
};
} // namespace

// With no sound card and no JACK server, start-up must say what is missing
// rather than fail with an empty text, and so must vtool's device check.
// Where a card opens anyway there is nothing to explain.
TEST (AudioDevice, StartUpWithoutADeviceSaysWhy)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const velmora::test::ScopedTempHome home;
    const ScopedAbsentJackServer noServer;

    juce::String error;
    bool opened = false;
    {
        AudioEngine engine;
        error = engine.initialiseAudio();
        opened = engine.getDeviceManager().getCurrentAudioDevice() != nullptr;
        if (! opened)
        {
            EXPECT_EQ (engine.deviceStatusText(), "No Audio Device");
        }
    }
    if (opened)
        GTEST_SKIP() << "this machine has a sound card";
    EXPECT_TRUE (error.startsWith ("No audio device could be opened: ")) << error;
    EXPECT_TRUE (error.contains ("no JACK server is running")) << error;
    EXPECT_TRUE (error.contains ("no ALSA sound card was found")) << error;

    juce::String out, err;
    EXPECT_EQ (velmora::test::runVtool ({ "device", "--seconds", "0.1" }, &out, &err), 1);
    EXPECT_TRUE (err.endsWith ("vtool: " + error + "\n")) << err;
    EXPECT_TRUE (out.contains ("No Audio Device")) << out;
}
