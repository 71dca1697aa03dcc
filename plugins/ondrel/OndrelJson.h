#pragma once

#include "plugins/common/PluginJson.h"

namespace ondrel
{
// A number too large for a double reads as an infinity, which the patch reader
// meets like any other non-finite number.
using json = plugincommon::json::Dialect<plugincommon::json::HugeNumbers::asInfinity>;
} // namespace ondrel
