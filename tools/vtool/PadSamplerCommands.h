/*
 * Declares two commands taking the argument list and returning an int.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace vtool::padsampler
{
int snapshotPadSampler (const juce::StringArray& args);
int windowPadSampler (const juce::StringArray& args);
} // namespace vtool::padsampler
