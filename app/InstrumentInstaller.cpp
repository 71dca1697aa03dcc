#include "app/InstrumentInstaller.h"

namespace velmora::ui
{
void installPendingInstruments()
{
    // Nothing is staged until the instrument installer exists.
}
} // namespace velmora::ui
