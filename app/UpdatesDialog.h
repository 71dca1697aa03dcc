#pragma once

#include "app/UpdateCheck.h"

namespace velmora::ui
{
// Opens the "Updates & instruments" window and returns at once. The main
// menu's updates item calls this with a function that rescans the installed
// bundles as plug-ins.
void showUpdatesDialog (InstalledCallback onInstalled);
} // namespace velmora::ui
