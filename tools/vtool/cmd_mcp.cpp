// MCP server commands: serve a song to MCP clients on the loopback interface.
#include "tools/vtool/Vtool.h"

#include "control/McpServer.h"
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Arguments keep the subcommand, so args[0] is "serve" and args[1] is SONG. Problems with the port
// text or the song are reported before the engine is created.
int serve (const juce::StringArray& args)
{
    const auto portText = vtool::optionValue (args, "--port");
    if (args.size() < 2 || portText.isEmpty())
        return vtool::fail ("usage: vtool mcp serve SONG --port N [--save OUT_SONG]");
    // The length limit comes before the conversions, so a long digit string cannot overflow the
    // int: 65535 passes, 65536 fails on range and 100000 on length.
    if (! portText.containsOnly ("0123456789") || portText.length() > 5 || portText.getIntValue() < 1
        || portText.getIntValue() > 65535)
        return vtool::fail ("--port must be a port number from 1 to 65535");

    velmora::Project project;
    juce::String error;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[1]), project, &error))
        return vtool::fail (error);

    // The main engine's plug-in host, without initialiseAudio: no audio or MIDI device opens.
    velmora::AudioEngine engine;
    // The project is moved into the engine, so the local `project` must not be read after this.
    engine.loadProject (std::move (project));

    // Declared after the engine it refers to, so it is also destroyed first.
    velmora::mcp::McpServer server (engine);
    if (! server.start (portText.getIntValue(), error))
        return vtool::fail (error);

    // Reached only once start has succeeded. std::endl flushes, so a process reading the output
    // through a pipe gets the address at once.
    vtool::runUntilStopSignal ([&] { std::cout << velmora::json::toString (vtool::object ({ { "listening", "127.0.0.1:" + portText } })) << std::endl; });
    // Serving ends before the save below, which writes the engine's project as it stands then.
    server.stop();

    const auto savePath = vtool::optionValue (args, "--save");
    if (savePath.isNotEmpty() && ! engine.saveProject (vtool::fileArg (savePath), &error))
        return vtool::fail (error);
    return 0;
}

vtool::Registrar mcp ("mcp", "serve SONG --port N [--save OUT_SONG]  serve the song to MCP clients on 127.0.0.1:N until SIGINT or SIGTERM",
                      [] (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0] != "serve")
        return vtool::fail ("usage: vtool mcp serve SONG --port N [--save OUT_SONG]");
    return serve (args);
});
} // namespace
