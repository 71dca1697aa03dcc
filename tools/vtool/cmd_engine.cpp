#include "tools/vtool/Vtool.h"

#include "engine/AudioEngine.h"

#include <thread>

namespace
{
double optionValue (const juce::StringArray& args, const juce::String& name, double fallback)
{
    const auto index = args.indexOf (name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1].getDoubleValue() : fallback;
}

// Opens the default device as the program does and reports what it ran.
int deviceCommand (const juce::StringArray& args)
{
    const auto seconds = optionValue (args, "--seconds", 1.0);
    if (seconds <= 0.0 || seconds > 600.0)
        return vtool::fail ("--seconds must be between 0 and 600");

    velmora::AudioEngine engine;
    const auto error = engine.initialiseAudio();
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();

    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (seconds * 1000.0)));

    auto result = vtool::object ({ { "status", engine.deviceStatusText() },
                                   { "error", error },
                                   { "deviceType", device != nullptr ? device->getTypeName() : juce::String() },
                                   { "sampleRate", engine.getSampleRate() },
                                   { "callbacks", (juce::int64) engine.getRenderedChunkCount() },
                                   { "silentChunks", (juce::int64) engine.getSilentChunkCount() },
                                   { "cpuLoad", engine.getCpuLoad() } });
    vtool::printJson (result);
    return device != nullptr ? 0 : 1;
}

const vtool::Registrar device ("device", "--seconds S", deviceCommand);
} // namespace
