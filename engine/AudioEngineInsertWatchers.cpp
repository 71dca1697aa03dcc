// Parameter-touch reporting for insert effects and the mixer's own controls:
// every insert processor carries a watcher that names its slot and track, so
// a knob moved in an effect's editor can open a lane at the right place.
#include "engine/AudioEngine.h"

namespace velmora
{
void AudioEngine::syncInsertWatchers (ChannelRuntime& channel, int track)
{
    for (size_t slot = 0; slot < channel.chain.size(); ++slot)
    {
        auto& node = channel.chain[slot];
        if (node == nullptr || node->processor == nullptr)
            continue;

        if (node->paramWatcher == nullptr)
            node->paramWatcher = std::make_unique<VstParamTouchWatcher> (
                [this] (const ParamTouch& touch) { reportUserParameterTouch (touch); }, *node->processor, 1, (int) slot,
                track);
        node->paramWatcher->setOwnerIndex ((int) slot);
        node->paramWatcher->setTrack (track);
    }
}

void AudioEngine::syncInsertWatchers (ChannelRuntime& channel)
{
    if (&channel == &masterChannel)
    {
        syncInsertWatchers (channel, -1);
        return;
    }
    for (size_t t = 0; t < channelRuntimes.size(); ++t)
        if (channelRuntimes[t].get() == &channel)
        {
            syncInsertWatchers (channel, (int) t);
            return;
        }
}

void AudioEngine::syncAllInsertWatchers()
{
    syncInsertWatchers (masterChannel, -1);
    for (size_t t = 0; t < channelRuntimes.size(); ++t)
        if (channelRuntimes[t] != nullptr)
            syncInsertWatchers (*channelRuntimes[t], (int) t);
}

void AudioEngine::reportTouchedControl (int track, const AutomationTarget& target, float value)
{
    ParamTouch touch;
    touch.track = track < 1 ? 0 : track;
    touch.ownerKind = target.targetKind;
    touch.ownerIndex = target.slotOrInstIdx;
    touch.paramIndex = target.paramIdx;
    touch.name = target.name;
    touch.stepCount = target.stepCount;
    touch.discrete = target.discrete || (target.stepCount >= 2 && target.stepCount <= 9);
    touch.value = value;
    reportParameterTouch (touch);
}
} // namespace velmora
