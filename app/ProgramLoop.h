#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::ui
{
// Runs `loop` (the program's message loop) until it returns. An edit that is
// refused (it runs out of ids, or would make a song the save refuses) unwinds
// the action that made it to here, with the song put back as it was
// (`AudioEngine::mutateProject`, `AudioEngine::mutateProjectChecked`);
// `refused` tells the user why, and the loop goes on. Anything else thrown
// passes through.
void runRefusingEdits (const std::function<void()>& loop,
                       const std::function<void (const juce::String& reason)>& refused);
} // namespace velmora::ui
