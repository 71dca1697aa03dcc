#pragma once

#include "plugins/ondrel/OndrelAudioProcessor.h"
#include "tests/support/PluginRender.h"
#include "support/TestSupport.h"
#include "tests/support/PluginTestFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace ondrel::test
{
using OndrelTest = velmora::test::PluginTest<OndrelAudioProcessor, OndrelPresetLibrary>;

// Parameters snap to their interval and pass through a normalised float, so
// values read back from them equal the stored ones only to within a step.
inline void expectSameSound (const OndrelPatchParams& actual, const OndrelPatchParams& expected)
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
} // namespace ondrel::test
