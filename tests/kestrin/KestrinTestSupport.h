#pragma once

#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "tests/support/PluginRender.h"
#include "support/TestSupport.h"
#include "tests/support/PluginTestFixture.h"

#include <gtest/gtest.h>

namespace kestrin::test
{
class KestrinTest : public velmora::test::PluginTest<KestrinAudioProcessor, KestrinPresetLibrary>
{
protected:
    // The program of a preset, by its name; -1 where there is none.
    static int programNamed (KestrinAudioProcessor& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i).startsWith (name + " ["))
                return i;
        return -1;
    }
};

// Parameters snap to their interval and pass through a normalised float, so
// values read back from them equal the stored ones only to within a step.
inline void expectSameSound (const KestrinPatchParams& actual, const KestrinPatchParams& expected)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = parameterSpecs()[(size_t) i];
        const float e = getPatchValue (expected, i);
        EXPECT_NEAR (getPatchValue (actual, i), e, spec.interval * 0.5f + std::abs (e) * 1.0e-5f) << spec.id;
    }
}

using velmora::test::pumpMessages;
using velmora::test::renderNotes;
using velmora::test::TimedNote;
} // namespace kestrin::test
