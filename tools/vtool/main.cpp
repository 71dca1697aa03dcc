#include "tools/vtool/Vtool.h"

#include "document/JsonText.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace vtool
{
namespace
{
struct Command
{
    juce::String usage;
    CommandFn fn;
};

std::map<juce::String, Command>& registry()
{
    static std::map<juce::String, Command> commands;
    return commands;
}

int printUsage()
{
    std::cerr << "usage: vtool COMMAND [ARGS...]\ncommands:\n";
    for (const auto& [name, command] : registry())
        std::cerr << "  " << name << " " << command.usage << "\n";
    return 2;
}
} // namespace

Registrar::Registrar (const char* name, const char* usage, CommandFn fn)
{
    registry()[name] = Command { usage, std::move (fn) };
}

int printJson (const juce::var& value)
{
    velmora::json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\n";
    std::cout << velmora::json::toString (value, options) << std::endl;
    return 0;
}

int fail (const juce::String& message)
{
    std::cerr << "vtool: " << message << std::endl;
    return 1;
}

juce::File fileArg (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* obj = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        obj->setProperty (name, value);
    return juce::var (obj);
}
} // namespace vtool

int main (int argc, char* argv[])
{
    if (argc < 2)
        return vtool::printUsage();

    const juce::String name (argv[1]);
    const auto it = vtool::registry().find (name);
    if (it == vtool::registry().end())
    {
        std::cerr << "vtool: unknown command \"" << name << "\"\n";
        return vtool::printUsage();
    }

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Engine code relies on a message manager for timers and async posts.
    juce::ScopedJuceInitialiser_GUI juceInit;
    try
    {
        return it->second.fn (args);
    }
    catch (const std::exception& e)
    {
        return vtool::fail (juce::String ("unexpected failure: ") + e.what());
    }
}
