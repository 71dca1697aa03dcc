#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// vtool: the headless harness over the library. Each area registers its
// subcommands from its own cmd_<area>.cpp with a file-scope Registrar.
namespace vtool
{
using CommandFn = std::function<int (const juce::StringArray& args)>;

struct Registrar
{
    Registrar (const char* name, const char* usage, CommandFn fn);
};

// Prints a value as JSON on standard output; returns 0 for the caller's convenience.
int printJson (const juce::var& value);

// Prints the message on standard error; returns the failing exit code.
int fail (const juce::String& message);

// Resolves a command-line path against the current working directory.
juce::File fileArg (const juce::String& path);

// Builds a JSON object from name/value pairs in the given order.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members);
} // namespace vtool
