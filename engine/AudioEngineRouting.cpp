/*
 * Edits the project's signal routing: which track feeds an insert's sidechain and which group a
 * track plays into. Both setters hold the exclusive project lock from the first check to the last
 * write, refuse a route that would loop before storing it, then rebuild the graph plan and raise
 * editGeneration. Routes are stored as track ids, not positions, so the getter has to turn an id
 * back into a current index.
 */
#include "engine/AudioEngine.h"
#include "document/RoutingGraph.h"
#include "effects/NativeFxProcessor.h"

namespace velmora
{
bool AudioEngine::setInsertSidechainSource (int track, int slot, int sourceTrack)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    auto* channel = effectChannel (track);
    if (slot < 0 || channel == nullptr || slot >= (int) channel->chain.size())
        return false;

    auto& node = channel->chain[(size_t) slot];
    if (node == nullptr || ! node->hasSidechainInput)
        return false;

    // A negative sourceTrack skips the lookup and stores -1, which removes the sidechain source.
    int sourceId = -1;
    if (sourceTrack >= 0)
    {
        if (sourceTrack >= (int) project.tracks.size())
            return false;

        sourceId = project.tracks[(size_t) sourceTrack].id;
        // Master inserts add no routing edges, so any track may feed them.
        if (track >= 0 && (track == sourceTrack || sidechainWouldLoop (project, track, sourceId)))
            return false;
    }

    // The effect chain and the insert configs are two separate lists, so the slot is checked
    // against each before the config is written.
    auto* configs = insertConfigs (track);
    if (configs == nullptr || slot >= (int) configs->size())
        return false;

    (*configs)[(size_t) slot].sidechainTrackId = sourceId;

    // The compressor has its own switch for the external key, so it follows the route: 1 when a
    // source is set, 0 when it is cleared.
    if (auto* native = dynamic_cast<fx::NativeFxProcessor*> (node->processor.get());
        native != nullptr && native->effectId == "velmora.fx.compressor")
        if (auto* external = native->apvts.getParameter ("useExternalSidechain"))
            external->setValueNotifyingHost (sourceId >= 0 ? 1.0f : 0.0f);

    rebuildAudioGraphPlan();
    editGeneration.fetch_add (1);
    return true;
}

int AudioEngine::getInsertSidechainSource (int track, int slot) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* configs = const_cast<AudioEngine*> (this)->insertConfigs (track);
    if (configs == nullptr || slot < 0 || slot >= (int) configs->size())
        return -1;

    const auto id = (*configs)[(size_t) slot].sidechainTrackId;
    return id >= 0 ? project.trackIndexById (id) : -1;
}

bool AudioEngine::insertHasSidechainInput (int track, int slot) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* channel = effectChannel (track);
    return slot >= 0 && channel != nullptr && slot < (int) channel->chain.size()
           && channel->chain[(size_t) slot] != nullptr && channel->chain[(size_t) slot]->hasSidechainInput;
}

bool AudioEngine::setTrackOutput (int track, int targetTrackId)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (track < 0 || track >= (int) project.tracks.size())
        return false;

    auto& routed = project.tracks[(size_t) track];
    // A target of -1 passes by the checks below and is stored as it is. Other ids must name an
    // existing GroupTrack that is not the track itself.
    if (targetTrackId != -1)
    {
        const auto target = project.trackIndexById (targetTrackId);
        if (targetTrackId == routed.id || target < 0 || project.tracks[(size_t) target].trackType != TrackType::GroupTrack)
            return false;

        // Following output targets alone misses loops that close through a
        // sidechain (the group feeding a compressor on this track), which
        // would leave the render order undefined; any path back is refused.
        if (outputWouldLoop (project, track, targetTrackId))
            return false;
    }

    routed.outputTargetId = targetTrackId;
    rebuildAudioGraphPlan();
    editGeneration.fetch_add (1);
    return true;
}
} // namespace velmora
