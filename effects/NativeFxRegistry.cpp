#include "effects/NativeFxRegistry.h"

#include "effects/BrickwallLimiterFx.h"
#include "effects/ClipperFx.h"
#include "effects/GateFx.h"
#include "effects/MaximizerFx.h"
#include "effects/MultibandOttFx.h"
#include "effects/SidechainCompressorFx.h"
#include "effects/TransientShaperFx.h"

namespace velmora::fx
{
namespace
{
    using Factory = std::unique_ptr<NativeFxProcessor> (*)();

    struct RegistryEntry
    {
        const char* identifier;
        const char* displayName;
        Factory create; // null while an effect is not yet available
    };

    template <typename Effect>
    std::unique_ptr<NativeFxProcessor> make()
    {
        return std::make_unique<Effect>();
    }

    // Registry order is the order the mixer's effect picker shows.
    constexpr RegistryEntry kRegistry[] = {
        { "velmora.fx.compressor", "Velmora Compressor", make<SidechainCompressorFx> },
        { "velmora.fx.limiter", "Velmora Limiter", make<BrickwallLimiterFx> },
        { "velmora.fx.clipper", "Velmora Clipper", make<ClipperFx> },
        { "velmora.fx.utility", "Velmora Utility / Bass Mono", nullptr },
        { "velmora.fx.repeater", "Velmora Beat Repeater", nullptr },
        { "velmora.fx.multiband", "Velmora Multiband OTT", make<MultibandOttFx> },
        { "velmora.fx.transient", "Velmora Transient Shaper", make<TransientShaperFx> },
        { "velmora.fx.bitcrusher", "Velmora Bitcrusher", nullptr },
        { "velmora.fx.filter", "Velmora Multimode Filter", nullptr },
        { "velmora.fx.delay", "Velmora Tape Delay", nullptr },
        { "velmora.fx.shimmer", "Velmora Shimmer Reverb", nullptr },
        { "velmora.fx.chorus", "Velmora Tri-Chorus", nullptr },
        { "velmora.fx.phaser", "Velmora Phaser / Flanger", nullptr },
        { "velmora.fx.ringmod", "Velmora Ring Modulator", nullptr },
        { "velmora.fx.convolution", "Velmora Convolution IR", nullptr },
        { "velmora.fx.gate", "Velmora Gate", make<GateFx> },
        { "velmora.fx.exciter", "Velmora Exciter", nullptr },
        { "velmora.fx.maximizer", "Velmora Maximizer", make<MaximizerFx> },
        { "velmora.fx.notch", "Velmora Notch", nullptr },
        { "velmora.fx.stereoexpander", "Velmora Stereo Expander", nullptr },
        { "velmora.fx.cabinet", "Velmora Cabinet Sim", nullptr },
    };
} // namespace

std::unique_ptr<NativeFxProcessor> createNativeFx (const juce::String& identifier)
{
    for (const auto& entry : kRegistry)
        if (identifier == entry.identifier)
            return entry.create != nullptr ? entry.create() : nullptr;

    return nullptr;
}

std::vector<std::pair<juce::String, juce::String>> getNativeFxList()
{
    std::vector<std::pair<juce::String, juce::String>> list;
    list.reserve (std::size (kRegistry));

    for (const auto& entry : kRegistry)
        list.emplace_back (entry.identifier, entry.displayName);

    return list;
}
} // namespace velmora::fx
