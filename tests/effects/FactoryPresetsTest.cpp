/*
 * Checks the effects' built-in preset lists and what applyFactoryPreset() does to the parameters,
 * the undo history and the presetIndex property of the state. The tests create real effects
 * through the registry, apply presets by their position in the list and read the parameters back
 * in their own units. Position 0 is the reset to the defaults, and later positions start from
 * those defaults as well. Undo takes back the values but not the position, which is also saved and
 * restored with the state.
 */
#include "effects/FactoryPresets.h"
#include "effects/NativeFxRegistry.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
// getValue() gives the normalised 0 to 1 value, so it is converted back through the parameter's
// range to compare with plain dB, Hz or ms. The id must exist in the effect.
float valueOf (NativeFxProcessor& fx, const juce::String& id)
{
    auto* parameter = fx.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
std::unique_ptr<NativeFxProcessor> make (const juce::String& id)
{
    auto fx = createNativeFx (id);
    EXPECT_NE (fx, nullptr) << id;
    return fx;
}

TEST (FactoryPresets, EveryEffectHasItsListWithDefaultFirst)
{
    const std::pair<const char*, int> counts[] = {
        { "velmora.fx.compressor", 8 }, { "velmora.fx.limiter", 7 },     { "velmora.fx.clipper", 7 },
        { "velmora.fx.utility", 9 },    { "velmora.fx.repeater", 8 },    { "velmora.fx.multiband", 8 },
        { "velmora.fx.transient", 8 },  { "velmora.fx.bitcrusher", 8 },  { "velmora.fx.filter", 9 },
        { "velmora.fx.delay", 8 },      { "velmora.fx.shimmer", 8 },     { "velmora.fx.chorus", 7 },
        { "velmora.fx.phaser", 7 },     { "velmora.fx.ringmod", 7 },     { "velmora.fx.convolution", 7 },
        { "velmora.fx.gate", 7 },       { "velmora.fx.exciter", 8 },     { "velmora.fx.maximizer", 7 },
        { "velmora.fx.notch", 7 },      { "velmora.fx.stereoexpander", 8 }, { "velmora.fx.cabinet", 8 },
    };
    const auto& table = getFactoryPresets();
    // Catches an effect that was added to the table without a row here.
    ASSERT_EQ (table.size(), std::size (counts));
    size_t total = 0;
    for (const auto& [id, count] : counts)
    {
        auto fx = make (id);
        const auto& list = getFactoryPresetsFor (*fx);
        // Stops the test on a wrong count, since list[0] is read next.
        ASSERT_EQ ((int) list.size(), count) << id;
        EXPECT_EQ (list[0].name, "Default");
        EXPECT_TRUE (list[0].values.empty());
        total += list.size();

        // Every value names a parameter the effect has and lies in its range,
        // so no preset depends on clamping to mean what it says. The one
        // exception is the tremolo's 6 Hz carrier, which the range lifts to 20 Hz.
        for (const auto& preset : list)
            for (const auto& [parameterId, value] : preset.values)
            {
                auto* parameter = fx->apvts.getParameter (parameterId);
                ASSERT_NE (parameter, nullptr) << id << " " << preset.name << " " << parameterId;
                // The range's start and end are in the parameter's own unit, and so are the preset
                // values; neither is normalised.
                const auto range = parameter->getNormalisableRange();
                if (preset.name == "AM Tremolo" && parameterId == "carrierFreqHz")
                    continue;
                EXPECT_GE (value, range.start) << id << " " << preset.name << " " << parameterId;
                EXPECT_LE (value, range.end) << id << " " << preset.name << " " << parameterId;
            }
    }
    // The sum of the counts column above, so a changed count has to be updated here too.
    EXPECT_EQ (total, 161u);

    const auto& cabinet = table.at ("velmora.fx.cabinet");
    // Positions 1 and 7 are the ends of the named part of an eight-entry list. The order matters
    // because presets are applied and saved by position.
    EXPECT_EQ (cabinet[1].name, "British 4x12");
    EXPECT_EQ (cabinet[7].name, "Dark Off-Axis");
}

TEST (FactoryPresets, DefaultResetsAllButTheSidechainSwitch)
{
    auto fx = make ("velmora.fx.compressor");
    // Moves mix away from its default first, so the reset below has something to put back.
    fx->applyFactoryPreset (5); // "Parallel Crush"
    EXPECT_FLOAT_EQ (valueOf (*fx, "mix"), 0.4f);
    fx->apvts.getParameter ("useExternalSidechain")->setValueNotifyingHost (1.0f);

    fx->applyFactoryPreset (0);
    for (auto* parameter : fx->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // The switch was set to on (1.0) by hand and has to survive the reset, while the other
        // parameters return to their defaults.
        if (ranged->getParameterID() == "useExternalSidechain")
            EXPECT_EQ (ranged->getValue(), 1.0f);
        else
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
    }
    EXPECT_EQ ((int) fx->apvts.state.getProperty ("presetIndex"), 0);
}

TEST (FactoryPresets, EachPresetStartsFromTheDefaults)
{
    auto fx = make ("velmora.fx.maximizer");
    fx->applyFactoryPreset (4); // "Drum Bus Smash"
    // If presets were merely laid over the current values, this 0.6 could remain after the next
    // one. The 1.0 expected then is the default mix.
    EXPECT_FLOAT_EQ (valueOf (*fx, "mix"), 0.6f);
    fx->applyFactoryPreset (1); // "Transparent +4"
    EXPECT_FLOAT_EQ (valueOf (*fx, "mix"), 1.0f);
    EXPECT_NEAR (valueOf (*fx, "gainDb"), 4.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (*fx, "releaseMs"), 160.0f, 1.0e-3f);

    auto notch = make ("velmora.fx.notch");
    notch->applyFactoryPreset (1); // "50 Hz Hum"
    auto* harmonics = dynamic_cast<juce::AudioParameterChoice*> (notch->apvts.getParameter ("harmonics"));
    ASSERT_NE (harmonics, nullptr);
    // The parameter holds the index of the choice, not the number on its label: index 4 reads "6".
    EXPECT_EQ (harmonics->getIndex(), 4);
    EXPECT_EQ (harmonics->getCurrentChoiceName(), "6");
}

TEST (FactoryPresets, OutOfRangePositionsChangeNothing)
{
    auto fx = make ("velmora.fx.maximizer");
    // Starts from a preset other than the default, so that a bad position falling back to the
    // defaults would show up in the comparison.
    fx->applyFactoryPreset (3);
    fx->undoManager.clearUndoHistory();
    const auto before = fx->apvts.copyState().createXml()->toString();
    // The maximizer has seven presets at positions 0 to 6, so 7 is the first one past the end.
    for (const int position : { 7, -1, 1000 })
    {
        fx->applyFactoryPreset (position);
        EXPECT_EQ (fx->apvts.copyState().createXml()->toString(), before) << position;
        EXPECT_FALSE (fx->undoManager.canUndo()) << position;
    }
}

TEST (FactoryPresets, UndoTakesThePresetBackButKeepsItsPosition)
{
    auto fx = make ("velmora.fx.notch");
    fx->apvts.getParameter ("q")->setValueNotifyingHost (fx->apvts.getParameter ("q")->convertTo0to1 (40.0f));
    (void) fx->apvts.copyState();
    // copyState() has just written the new Q into the tree, so clearing now drops that change from
    // the history and leaves the preset as the one step to undo.
    fx->undoManager.clearUndoHistory();

    fx->applyFactoryPreset (5); // "Comb Sweep"
    EXPECT_NEAR (valueOf (*fx, "freqHz"), 400.0f, 0.01f);
    ASSERT_TRUE (fx->undoManager.canUndo());
    EXPECT_EQ (fx->undoManager.getUndoDescription(), "Preset");

    fx->undoManager.undo();
    // Q returns to the value set by hand, not to its default.
    EXPECT_NEAR (valueOf (*fx, "q"), 40.0f, 0.01f);
    EXPECT_NEAR (valueOf (*fx, "freqHz"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (valueOf (*fx, "lfoDepthOct"), 0.0f);
    // Undo leaves the position at 5, although the values of that preset are gone.
    EXPECT_EQ ((int) fx->apvts.state.getProperty ("presetIndex"), 5);
    // One undo took back all the preset's values, so they form a single step.
    EXPECT_FALSE (fx->undoManager.canUndo());
}

TEST (FactoryPresets, UndoKeepsAChangeMadeJustBeforeThePreset)
{
    // The tree's timer has not yet taken the new Q when the preset is applied.
    auto fx = make ("velmora.fx.notch");
    fx->undoManager.clearUndoHistory();
    fx->apvts.getParameter ("q")->setValueNotifyingHost (fx->apvts.getParameter ("q")->convertTo0to1 (40.0f));

    fx->applyFactoryPreset (6); // "Hollow Phase"
    EXPECT_NEAR (valueOf (*fx, "q"), 2.0f, 0.01f);
    fx->undoManager.undo();
    // The default would be wrong here: the pending Q has to reach the tree before the preset's own
    // undo step begins, or undo would lose it.
    EXPECT_NEAR (valueOf (*fx, "q"), 40.0f, 0.01f);
    EXPECT_NEAR (valueOf (*fx, "mix"), 1.0f, 1.0e-6f);
}

TEST (FactoryPresets, ThePositionTravelsWithTheState)
{
    auto fx = make ("velmora.fx.cabinet");
    fx->applyFactoryPreset (6); // "Lo-Fi Radio"
    juce::MemoryBlock state;
    fx->getStateInformation (state);

    auto fresh = make ("velmora.fx.cabinet");
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    // A second instance that never applied the preset gets both the position and the values from
    // the saved block.
    EXPECT_EQ ((int) fresh->apvts.state.getProperty ("presetIndex"), 6);
    EXPECT_NEAR (valueOf (*fresh, "outputDb"), 3.0f, 1.0e-4f);
}
} // namespace
} // namespace velmora::fx
