#pragma once

#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

namespace velmora::test
{
// An offline engine whose song lives in the test's home, and the folder the
// song's sample files are written to.
class SamplerSongTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        engine.mutateProject ([&] (Project& p) { p.filePath = scratch().getChildFile ("song.velmora").getFullPathName(); });
        folder = engine.getProjectSampleFolder();
    }

    Instrument record (int index)
    {
        Instrument copy;
        engine.readProject ([&] (const Project& p) { copy = p.instruments.at ((size_t) index); });
        return copy;
    }

    SampleSlot slotOf (int instrument, int slot)
    {
        SampleSlot copy;
        engine.readSampler (instrument, [&] (const BuiltinSampler& s) {
            if (const auto* found = s.getSlot (slot))
                copy = *found;
        });
        return copy;
    }

    AudioEngine engine { AudioEngine::Role::offline };
    juce::File folder;
};
} // namespace velmora::test
