#pragma once

namespace velmora::ui
{
// JUCE sets X error handlers that ignore errors only when a JUCEApplication
// runs; any other host of our windows (vtool, test programs) keeps Xlib's
// default handler, which ends the process on the first error. A bare X server
// without a window manager answers some of JUCE's window calls with such an
// error (BadAtom for the window-manager state), so these hosts call this once
// before their first window. Harmless without a display, and safe to repeat.
void installXErrorHandlers();
} // namespace velmora::ui
