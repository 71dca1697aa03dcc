#pragma once

#include "import/module/ModuleBytes.h"

namespace velmora
{
// Decode Impulse Tracker compressed sample blocks from `position` (which they
// advance past every block read) into `out`, `frames` values, as signed
// values scaled to +-1.0. `secondOrderDelta` integrates twice, as the
// second compression variant stores its data. Values the data does not
// reach are left as they are. True when at least 2 values were produced;
// false also for a width change no encoder writes.
bool decodeItSample16 (const ModuleBytes& bytes, uint64_t& position, float* out, int frames, bool secondOrderDelta);
bool decodeItSample8 (const ModuleBytes& bytes, uint64_t& position, float* out, int frames, bool secondOrderDelta);
} // namespace velmora
