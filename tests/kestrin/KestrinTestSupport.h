#pragma once

#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "tests/support/PluginRender.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kestrin::test
{
// A private HOME, so the user bank folder is a fresh one for every test.
class KestrinTest : public velmora::test::TempHomeTest
{
protected:
    static juce::File bankFolder() { return KestrinPresetLibrary::getUserBankFolder(); }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // The program of a preset, by its name; -1 where there is none.
    static int programNamed (KestrinAudioProcessor& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i).startsWith (name + " ["))
                return i;
        return -1;
    }

    static void setParameter (KestrinAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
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
