#pragma once

namespace velmora::ui
{
// Xlib reads all that the X server has sent whenever a caller waits for an
// answer from it, as JUCE does each time it looks for finished paints or asks
// where the pointer is. What it read then waits in Xlib's own queue, where
// JUCE's message loop, which watches only the connection, does not see it
// until the server sends something more: a close request or a key that came
// in during a paint waited for the next move of the mouse, and in a still
// program for good. Once started, a window's frame clock looks at that queue
// and hands what waits there to JUCE, adding no wake of its own while a window
// is up. Message thread, once a message manager exists; a second call does
// nothing.
void watchHeldXEvents();
// Whether the watch keeps a clock of its own (once a second), as it does only
// while no window is up to ride on.
bool heldXEventsWatchTicksOnItsOwn();
} // namespace velmora::ui
