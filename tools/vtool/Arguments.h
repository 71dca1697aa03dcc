#pragma once

#include <juce_core/juce_core.h>

namespace vtool
{
// False, with what is wrong, when `args` hold an option `usage` does not
// name or a word where it has none; missing words are left to the command.
// Arguments.cpp says how the usage line is read.
bool checkArguments (const juce::String& usage, const juce::StringArray& args, juce::String& problem);
} // namespace vtool
