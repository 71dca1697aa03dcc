#include "engine/AudioEngine.h"

namespace velmora
{
// A soloed track inside a group keeps the groups it plays through audible;
// otherwise soloing it would silence its own path to the master.
void AudioEngine::markImplicitSolo (int trackCount) noexcept
{
    implicitSolo.fill (false);
    if (plan == nullptr)
        return;
    for (int t = 0; t < trackCount; ++t)
    {
        if (! project.tracks[(size_t) t].solo)
            continue;
        // Walk up the group buses; the bound stops a cycle the plan let through.
        auto parent = plan->parentBus[(size_t) t];
        for (int hops = 0; hops < kMaxTracks && parent >= 0 && parent < trackCount; ++hops)
        {
            implicitSolo[(size_t) parent] = true;
            parent = plan->parentBus[(size_t) parent];
        }
    }
}
} // namespace velmora
