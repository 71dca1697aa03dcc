// Looped tones of hand-made modules, rendered by the sampler and by
// libopenmpt (used here only as an independent oracle), must play at the
// same pitch: the loop is as long as the file sets it, and each format's
// notes sit where its players put them. Skipped where libopenmpt cannot be had.
#include "ModFixture.h"
#include "RenderedPitch.h"
#include "XmFixture.h"

#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

class ModulePitchOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr)
            GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    }

    // Our render's pitch against the oracle's, in cents.
    double centsFromOracle (const juce::MemoryBlock& bytes, const juce::String& name)
    {
        Project project;
        const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), name, project, scratch(),
                                                     ModuleImportMode::splitByTrack);
        EXPECT_TRUE (result.ok) << result.error;
        const double theirs = test::renderedFrequency (bytes), ours = test::importedRenderedFrequency (project);
        EXPECT_GT (theirs, 0.0) << name;
        EXPECT_GT (ours, 0.0) << name;
        return theirs > 0.0 && ours > 0.0 ? centsBetween (ours, theirs) : 1.0e9;
    }
};
} // namespace

// A loop one frame short plays sharp by the ratio of its length to one frame
// less: 112 cents at 16 frames, 1.7 at 1,024.
TEST_F (ModulePitchOracleTest, LoopsPlayAtTheirPitchWhereverTheyEnd)
{
    constexpr int wavePeriod = 16, loopStart = 32;
    for (const int loopLength : { 16, 32, 64, 128, 256, 1024 })
        for (const int framesAfterLoop : { 0, 8 })
        {
            test::XmFixture::Sample sample;
            sample.values = test::squareWave ((loopStart + loopLength + framesAfterLoop) / wavePeriod + 1, wavePeriod, 100);
            sample.values.resize ((size_t) (loopStart + loopLength + framesAfterLoop));
            sample.loopStart = (uint32_t) loopStart;
            sample.loopLength = (uint32_t) loopLength;
            sample.loopType = 1;
            test::XmFixture fixture;
            test::XmFixture::Instrument tone;
            tone.samples = { sample };
            fixture.instruments.push_back (tone);
            fixture.patterns[0].cells.push_back ({ 0, 0, 73, 1 }); // C-6: the sample at four times its rate
            const auto name = "loop " + juce::String (loopLength) + (framesAfterLoop == 0 ? " to the end" : " before the end");
            EXPECT_NEAR (centsFromOracle (fixture.build(), name + ".xm"), 0.0, 0.5) << name;
        }
}

// ProTracker's C-2 is period 428 of the PAL Amiga's clock: 8,287 Hz.
TEST_F (ModulePitchOracleTest, ProTrackerNotesPlayAtTheAmigaClock)
{
    for (const int period : { 428, 214, 808 })
    {
        test::ModFixture fixture;
        auto& sample = fixture.samples[0];
        for (const auto v : test::squareWave (64, 32, 100))
            sample.data.push_back ((int8_t) v);
        sample.loopStartBytes = 0;
        sample.loopLengthBytes = (int) sample.data.size();
        fixture.setCell (0, 0, 0, period, 1);
        const auto name = "period " + juce::String (period);
        EXPECT_NEAR (centsFromOracle (fixture.build(), name + ".mod"), 0.0, 0.5) << name;
    }
}
