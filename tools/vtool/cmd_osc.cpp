// OSC commands: serve a song to OSC peers, with feedback, until SIGINT or SIGTERM.
#include "tools/vtool/Vtool.h"

#include "control/McpServer.h"
#include "control/OscController.h"
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr const char* kUsage =
    "usage: vtool osc serve SONG --port P [--send-host H] [--send-port Q] [--no-feedback] [--mcp-port N] [--save OUT_SONG]";

// A port option as given; `fallback` when absent, -1 when it is no whole number.
// The range itself is the controller's to check, with its own messages.
int portOption (const juce::StringArray& args, const juce::String& name, int fallback)
{
    if (! args.contains (name))
        return fallback;
    const auto text = vtool::optionValue (args, name);
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return -1;
    return text.getIntValue();
}

int serve (const juce::StringArray& args)
{
    if (args.size() < 2 || ! args.contains ("--port"))
        return vtool::fail (kUsage);

    velmora::sync::OscSettings settings;
    settings.receivePort = portOption (args, "--port", settings.receivePort);
    settings.sendPort = portOption (args, "--send-port", settings.sendPort);
    if (args.contains ("--send-host"))
        settings.sendHost = vtool::optionValue (args, "--send-host");
    settings.feedback = ! args.contains ("--no-feedback");

    const auto mcpPort = portOption (args, "--mcp-port", 0);
    if (args.contains ("--mcp-port") && (mcpPort < 1 || mcpPort > 65535))
        return vtool::fail ("--mcp-port must be a port number from 1 to 65535");

    velmora::Project project;
    juce::String error;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[1]), project, &error))
        return vtool::fail (error);

    // The main engine without initialiseAudio: no audio or MIDI device opens.
    velmora::AudioEngine engine;
    engine.loadProject (std::move (project));

    velmora::sync::OscController osc (engine);
    if (! osc.applySettings (settings, error))
        return vtool::fail (error);

    // The MCP server over the same engine, so a check can read the song back.
    velmora::mcp::McpServer mcp (engine);
    auto listening = vtool::object ({ { "osc_port", settings.receivePort }, { "feedback", settings.feedback } });
    if (mcpPort > 0)
    {
        if (! mcp.start (mcpPort, error))
        {
            osc.stop();
            return vtool::fail (error);
        }
        listening.getDynamicObject()->setProperty ("mcp_port", mcpPort);
    }

    vtool::runUntilStopSignal ([&] { std::cout << velmora::json::toString (listening) << std::endl; });
    mcp.stop();
    osc.stop();

    const auto savePath = vtool::optionValue (args, "--save");
    if (savePath.isNotEmpty() && ! engine.saveProject (vtool::fileArg (savePath), &error))
        return vtool::fail (error);
    return 0;
}

vtool::Registrar osc ("osc",
                      "serve SONG --port P [--send-host H] [--send-port Q] [--no-feedback] [--mcp-port N] [--save OUT_SONG]  "
                      "take OSC commands for the song on UDP port P until SIGINT or SIGTERM (with MCP on 127.0.0.1:N)",
                      [] (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0] != "serve")
        return vtool::fail (kUsage);
    return serve (args);
});
} // namespace
