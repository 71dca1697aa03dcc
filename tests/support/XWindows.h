#pragma once

// What the tests' X server says about a window of this process, asked
// through the X tools as a user's session would.
#include <juce_core/juce_core.h>

namespace velmora::test
{
// True once the server shows the window: from then on a click or a key at
// it reaches it, in the order sent, and a picture of it can be taken.
inline bool isViewable (const juce::String& windowId)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "xwininfo", "-id", windowId }, juce::ChildProcess::wantStdOut))
        return false;
    const auto info = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return info.contains ("Map State: IsViewable");
}
} // namespace velmora::test
