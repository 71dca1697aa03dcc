/*
 * Maps effect identifiers to constructors through one constant table. createNativeFx searches the
 * table and runs the matching factory, while getNativeFxList copies out the identifiers and names,
 * so both follow the same entries and a new effect needs just one more row. No effect is
 * constructed until its factory is called.
 */
#include "effects/NativeFxRegistry.h"

#include "effects/BeatRepeaterFx.h"
#include "effects/BitcrusherFx.h"
#include "effects/BrickwallLimiterFx.h"
#include "effects/CabinetFx.h"
#include "effects/ClipperFx.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/ExciterFx.h"
#include "effects/GateFx.h"
#include "effects/MaximizerFx.h"
#include "effects/MultibandOttFx.h"
#include "effects/MultimodeFilterFx.h"
#include "effects/NotchFx.h"
#include "effects/PhaserFlangerFx.h"
#include "effects/RingModFx.h"
#include "effects/ShimmerReverbFx.h"
#include "effects/SidechainCompressorFx.h"
#include "effects/StereoExpanderFx.h"
#include "effects/StereoTapeDelayFx.h"
#include "effects/TransientShaperFx.h"
#include "effects/TriChorusFx.h"
#include "effects/UtilityBassMonoFx.h"

namespace velmora::fx
{
namespace
{
    using Factory = std::unique_ptr<NativeFxProcessor> (*)();

    // Holds plain pointers so that the whole table can be constexpr.
    struct RegistryEntry
    {
        const char* identifier;
        const char* displayName;
        Factory create; // null while an effect is not yet available
    };

    // Gives every effect the same function signature, so that its address fits Factory. Effect
    // needs a default constructor and must derive from NativeFxProcessor for the returned pointer
    // to convert.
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
        { "velmora.fx.utility", "Velmora Utility / Bass Mono", make<UtilityBassMonoFx> },
        { "velmora.fx.repeater", "Velmora Beat Repeater", make<BeatRepeaterFx> },
        { "velmora.fx.multiband", "Velmora Multiband Dynamics", make<MultibandOttFx> },
        { "velmora.fx.transient", "Velmora Transient Shaper", make<TransientShaperFx> },
        { "velmora.fx.bitcrusher", "Velmora Bitcrusher", make<BitcrusherFx> },
        { "velmora.fx.filter", "Velmora Multimode Filter", make<MultimodeFilterFx> },
        { "velmora.fx.delay", "Velmora Tape Delay", make<StereoTapeDelayFx> },
        { "velmora.fx.shimmer", "Velmora Shimmer Reverb", make<ShimmerReverbFx> },
        { "velmora.fx.chorus", "Velmora Tri-Chorus", make<TriChorusFx> },
        { "velmora.fx.phaser", "Velmora Phaser / Flanger", make<PhaserFlangerFx> },
        { "velmora.fx.ringmod", "Velmora Ring Modulator", make<RingModFx> },
        { "velmora.fx.convolution", "Velmora Convolution IR", make<ConvolutionIrFx> },
        { "velmora.fx.gate", "Velmora Gate", make<GateFx> },
        { "velmora.fx.exciter", "Velmora Exciter", make<ExciterFx> },
        { "velmora.fx.maximizer", "Velmora Maximizer", make<MaximizerFx> },
        { "velmora.fx.notch", "Velmora Notch", make<NotchFx> },
        { "velmora.fx.stereoexpander", "Velmora Stereo Expander", make<StereoExpanderFx> },
        { "velmora.fx.cabinet", "Velmora Cabinet Sim", make<CabinetFx> },
    };
} // namespace

// The search is linear and the first match wins, so a repeated identifier would hide the later
// row. Effects also pass their identifier to the base constructor themselves, as NotchFx does with
// "velmora.fx.notch". Change both together, or the fileOrIdentifier in the plug-in description no
// longer finds its row here.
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

    // Rows are listed without looking at create, so one with a null factory would still appear
    // here although createNativeFx returns an empty pointer for it.
    for (const auto& entry : kRegistry)
        list.emplace_back (entry.identifier, entry.displayName);

    return list;
}
} // namespace velmora::fx
