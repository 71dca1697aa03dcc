#pragma once

#include "plugins/common/PluginJson.h"

namespace gameboy
{
// A number too large for a double reads as null, which the patch reader treats
// as absent.
using json = plugincommon::json::Dialect<plugincommon::json::HugeNumbers::asNull>;
} // namespace gameboy
