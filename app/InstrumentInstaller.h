#pragma once

namespace velmora::ui
{
// Completes the instrument installs that the updater had to leave staged.
// First thing at start-up, before any window exists.
void installPendingInstruments();
} // namespace velmora::ui
