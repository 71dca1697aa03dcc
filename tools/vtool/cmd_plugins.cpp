/*
 * Scans for audio plug-ins, prints the known ones, or creates a single plug-in to show its
 * properties and parameters, each as one JSON object. The registered lambda picks the subcommand
 * from the first argument, and each path builds a PluginHost of its own, so the code here shares
 * no state between runs. A scan reports back through callbacks and needs the message loop to run
 * until it is done, while creating a plug-in is one straight sequence of create, prepare, read and
 * release.
 */
#include "tools/vtool/Vtool.h"

#include "instruments/PluginHost.h"

#include <iostream>

using velmora::PluginHost;

namespace
{
// The "file" value is a path for formats stored as files; for others, such as Audio Units, it is
// an identifier string.
juce::var describe (const juce::PluginDescription& d)
{
    return vtool::object ({ { "identifier", d.createIdentifierString() },
                            { "name", d.name },
                            { "format", d.pluginFormatName },
                            { "manufacturer", d.manufacturerName },
                            { "category", d.category },
                            { "version", d.version },
                            { "file", d.fileOrIdentifier },
                            { "isInstrument", d.isInstrument },
                            { "numInputs", d.numInputChannels },
                            { "numOutputs", d.numOutputChannels } });
}

juce::var listOf (const PluginHost& host)
{
    juce::Array<juce::var> plugins;
    for (const auto& d : host.getKnownPlugins().getTypes())
        plugins.add (describe (d));
    return plugins;
}

int scan (const juce::StringArray& folders)
{
    // Stays unset when no folder is given, which leaves the places to search to the host instead
    // of handing it an empty path. One argument that isn't a folder fails the command before any
    // scan starts.
    std::optional<juce::FileSearchPath> path;
    if (! folders.isEmpty())
    {
        path.emplace();
        for (const auto& f : folders)
        {
            const auto folder = vtool::fileArg (f);
            if (! folder.isDirectory())
                return vtool::fail ("not a folder: " + folder.getFullPathName());
            path->add (folder);
        }
    }

    PluginHost host;
    // -1 means not finished, so a scan that finds nothing still ends the wait with a count of 0.
    int total = -1;
    host.startScan ([] (const juce::String& text) { std::cerr << text << std::endl; },
                    [&total] (int count) { total = count; }, path);
    // Runs the message loop in 10 ms slices so that callbacks delivered through it can arrive; a
    // plain sleep would hold them up. There is no time limit, and returning earlier would leave
    // the callback with a reference to a dead total.
    while (total < 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    juce::Array<juce::var> skipped;
    for (const auto& s : host.getSkippedFiles())
        skipped.add (vtool::object ({ { "file", s.file }, { "reason", s.reason } }));

    return vtool::printJson (vtool::object ({ { "count", total },
                                              { "file", host.getKnownPluginsFile().getFullPathName() },
                                              { "plugins", listOf (host) },
                                              { "skipped", skipped } }));
}

int create (const juce::String& identifier)
{
    PluginHost host;
    juce::String error;
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    auto instance = host.createPluginInstance (identifier, sampleRate, blockSize, error);
    if (instance == nullptr)
        return vtool::fail (error.isNotEmpty() ? error : "could not create " + identifier);

    // Prepared with the same rate and block size it was created with, and before anything is read,
    // since a plug-in may set its latency only here.
    instance->prepareToPlay (sampleRate, blockSize);
    juce::Array<juce::var> parameters;
    for (auto* p : instance->getParameters())
    {
        // Only hosted parameters have an id of their own; for others the cast gives null and the
        // id is printed empty. Value and default are normalised, from 0 to 1, while text is the
        // plug-in's own wording.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        parameters.add (vtool::object ({ { "index", p->getParameterIndex() },
                                         { "id", hosted != nullptr ? hosted->getParameterID() : juce::String() },
                                         { "name", p->getName (128) },
                                         { "value", p->getValue() },
                                         { "default", p->getDefaultValue() },
                                         { "text", p->getCurrentValueAsText() },
                                         { "steps", p->getNumSteps() } }));
    }

    // Filled in while the plug-in is still prepared; releasing comes after, and printing last.
    const auto result = vtool::object ({ { "name", instance->getName() },
                                         { "identifier", identifier },
                                         { "inputs", instance->getTotalNumInputChannels() },
                                         { "outputs", instance->getTotalNumOutputChannels() },
                                         { "latency", instance->getLatencySamples() },
                                         { "acceptsMidi", instance->acceptsMidi() },
                                         { "programs", instance->getNumPrograms() },
                                         { "parameters", parameters } });
    instance->releaseResources();
    return vtool::printJson (result);
}

vtool::Registrar plugins ("plugins", "scan [DIR...] | list | create ID", [] (const juce::StringArray& args)
{
    const auto sub = args[0];
    // Passes on everything after the subcommand; "scan" alone gives an empty list.
    if (sub == "scan")
        return scan (juce::StringArray (args.strings.begin() + 1, args.size() - 1));
    // List and create want an exact number of arguments, so an extra one leads to the usage text.
    if (sub == "list" && args.size() == 1)
    {
        PluginHost host;
        return vtool::printJson (vtool::object ({ { "file", host.getKnownPluginsFile().getFullPathName() },
                                                  { "plugins", listOf (host) } }));
    }
    if (sub == "create" && args.size() == 2)
        return create (args[1]);
    return vtool::fail ("usage: plugins scan [DIR...] | list | create ID");
});
} // namespace
