#pragma once

#include <juce_core/juce_core.h>

// `vtool kit plan PATH`: the drum kit a folder of samples or an .sfz file
// would become. Shares the "kit" command with `kit import`.
namespace vtool
{
int kitPlanCommand (const juce::StringArray& args);
}
