/*
 * Pins down the drum machine's parameter table: identifiers, display names, defaults, and the
 * order and ranges in which the processor publishes them. The first two tests read the table and a
 * default patch directly; the third builds a processor and compares its parameter list with the
 * table. The same index is used for the name functions, the patch values and the processor's list,
 * so a shift in one of them shows up as a mismatch.
 */
#include "drums/DrumParameters.h"
#include "drums/VelmoraDrumsProcessor.h"

#include <gtest/gtest.h>

using namespace veldrum;

TEST (DrumParameters, IdentifiersAndDisplayNames)
{
    // A pad parameter's index is pad * 25 + row, both counted from 0: 102 = 4 * 25 + 2 is the
    // decay of pad 05. The 16 pads fill 0 to 399, so the master parameters begin at 400.
    const struct
    {
        int index;
        const char* id;
        const char* name;
    } cases[] = {
        { 0, "p01_engine", "Pad 01 KICK Engine" },
        { 24, "p01_reverse", "Pad 01 KICK Reverse" },
        { 25, "p02_engine", "Pad 02 SNARE Engine" },
        { 102, "p05_decay", "Pad 05 HAT OP Decay" },
        { 87, "p04_ftype", "Pad 04 HAT CL Filter Type" },
        { 399, "p16_reverse", "Pad 16 GLITCH Reverse" },
        { 400, "glue", "Master Glue" },
        { 401, "mdrive", "Master Drive" },
        { 402, "limiter", "Limiter" },
        { 403, "master_out", "Output" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (padParamId (c.index), c.id);
        EXPECT_EQ (paramDisplayName (c.index), c.name);
    }
}

TEST (DrumParameters, InitPatchHoldsTableDefaults)
{
    const DrumPatch init;
    EXPECT_EQ (init.name, "Init");
    EXPECT_EQ (init.bank, "Classic Analog");
    EXPECT_EQ (init.values.size(), 404u);
    EXPECT_EQ (init.values[1], 36.0f);
    EXPECT_EQ (init.values[13], 18000.0f);
    EXPECT_EQ (init.values[400], 0.25f);
    EXPECT_EQ (init.values[401], 0.1f);
    EXPECT_EQ (init.values[402], 1.0f);
    EXPECT_EQ (init.values[403], 0.0f);
    // Pad 0 stands for the defaults checked above; the other pads must hold the same values in
    // each row.
    for (int pad = 1; pad < numPads; ++pad)
        for (int row = 0; row < numPadParams; ++row)
            EXPECT_EQ (init.pad (pad, row), init.pad (0, row));
}

TEST (DrumParameters, LayoutHolds404DrumParametersThenTheSpeaker)
{
    // Declared before the processor so that it is destroyed after it: the processor's parameter
    // tree needs JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraDrumsProcessor processor;
    const auto& params = processor.getParameters();
    // Ends the test on a wrong count, since the loop and the lines after it index into the list.
    ASSERT_EQ (params.size(), 404 + 12);

    const auto idOf = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    // Position i in the processor's list must be table index i, otherwise code that goes by the
    // index would reach another parameter.
    for (int i = 0; i < numDrumParams; ++i)
        ASSERT_EQ (idOf (i), padParamId (i));
    EXPECT_EQ (idOf (403), "master_out");
    EXPECT_EQ (idOf (404), "spkModel");

    auto* choke = dynamic_cast<juce::AudioParameterInt*> (processor.getTree().getParameter ("p01_choke"));
    ASSERT_NE (choke, nullptr);
    EXPECT_EQ (choke->getRange().getStart(), 0);
    EXPECT_EQ (choke->getRange().getEnd(), 4);

    auto* limiter = dynamic_cast<juce::AudioParameterBool*> (processor.getTree().getParameter ("limiter"));
    ASSERT_NE (limiter, nullptr);
    // Goes through the base class because AudioParameterBool declares getDefaultValue private.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (limiter)->getDefaultValue(), 1.0f);

    auto* engine = dynamic_cast<juce::AudioParameterChoice*> (processor.getTree().getParameter ("p03_engine"));
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->choices.joinIntoString ("|"), "Analog|FM|Noise|Modal");
    auto* crunch = dynamic_cast<juce::AudioParameterChoice*> (processor.getTree().getParameter ("p03_crunch"));
    EXPECT_EQ (crunch->choices.joinIntoString ("|"), "Off|12 Bit|8 Bit|4 Bit");

    auto* cutoff = dynamic_cast<juce::AudioParameterFloat*> (processor.getTree().getParameter ("p07_cutoff"));
    ASSERT_NE (cutoff, nullptr);
    EXPECT_EQ (cutoff->range.start, 20.0f);
    EXPECT_EQ (cutoff->range.end, 20000.0f);
    // A skew below 1 gives the low end more of the knob: the middle position is 20 + 19980 *
    // 0.5^(1 / 0.3), about 2000 Hz, where a linear range would give 10010 Hz.
    EXPECT_FLOAT_EQ (cutoff->range.skew, 0.3f);
    EXPECT_EQ (cutoff->getVersionHint(), 1);
}
