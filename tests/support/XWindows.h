#pragma once

// What the tests' X server says about a window of this process, asked
// through the X tools as a user's session would.
#include "support/Polling.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace velmora::test
{
// True once the server shows the window: from then on a click or a key at
// it reaches it, in the order sent, and a picture of it can be taken.
// xwininfo's report: `what` for the given window, or the root's with an empty id.
inline juce::String windowInfo (const juce::String& windowId, const juce::String& what = "-stats")
{
    juce::ChildProcess process;
    const auto which = windowId.isEmpty() ? juce::StringArray { "-root" } : juce::StringArray { "-id", windowId };
    auto command = juce::StringArray { "xwininfo", what };
    command.addArray (which);
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto info = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return info;
}

// True once the server shows the window where it will stay: mapped, and
// under a window manager (one takes the root's redirection) framed by it,
// which moves the window after it is first shown.
inline bool isPlaced (const juce::String& windowId)
{
    if (! windowInfo (windowId).contains ("Map State: IsViewable"))
        return false;
    if (! windowInfo ({}, "-events").contains ("SubstructureRedirect"))
        return true;
    const auto parent = windowInfo (windowId, "-tree").fromFirstOccurrenceOf ("Parent window id:", false, false)
                            .upToFirstOccurrenceOf ("\n", false, false);
    return parent.isNotEmpty() && ! parent.contains ("(the root window)");
}

// Where the window's top-left corner is on the screen now, as the server
// has it (a window manager's frame included).
inline juce::Point<int> screenOrigin (const juce::String& windowId)
{
    const auto info = windowInfo (windowId);
    const auto number = [&info] (const char* label) {
        return info.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
    };
    return { number ("Absolute upper-left X:"), number ("Absolute upper-left Y:") };
}

// Moves the pointer to `at` in the window, again at each look, until the
// window was in the same place at two looks in a row, running the message
// loop between them. Under a window manager JUCE can ask for its place again
// after the frame moved it, and the window moves by the frame's title each
// time (JUCE's own idea of where it is, and of what is under the pointer,
// lags behind). The server keeps the move and a later click in order.
inline bool pointAt (const juce::String& windowId, juce::Point<int> at)
{
    juce::Point<int> last { -1, -1 };
    return pumpUntil (
        [&] {
            const auto origin = screenOrigin (windowId);
            const auto target = origin + at;
            juce::ChildProcess process;
            if (process.start (juce::StringArray { "xdotool", "mousemove", juce::String (target.x), juce::String (target.y) }))
                process.waitForProcessToFinish (30000);
            const bool steady = origin == last;
            last = origin;
            return steady;
        },
        kPatientMs, 100);
}
} // namespace velmora::test
