// Real modules of Debian's game-data packages, imported in every layout,
// last as long as libopenmpt plays them (its first song): within 3 % or a
// second, as a mixdown of the new song measures it. libopenmpt is used here
// only as an independent oracle. Skipped, with the reason, where it or the
// packages cannot be had.
#include "TrackerOracle.h"

#include "engine/MixdownExport.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
bool withinGoal (double seconds, double expected)
{
    return std::abs (seconds - expected) <= std::max (1.0, 0.03 * expected);
}
} // namespace

class ModuleLengthOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr)
            GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
        juce::String whyNot;
        files = test::gameDataModules (whyNot);
        if (files.isEmpty())
            GTEST_SKIP() << whyNot;
    }

    juce::Array<juce::File> files;
};

TEST_F (ModuleLengthOracleTest, RealModulesLastAsTheReferencePlayerPlaysThem)
{
    const auto& api = *test::Openmpt::load();
    int compared = 0, within = 0;
    juce::File mostTempoChanges;
    size_t tempoChanges = 0;
    double mostTempoChangesSeconds = 0.0;
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        test::OracleModule oracle (api, bytes);
        if (oracle.module == nullptr)
            continue;
        const double expected = api.durationSeconds (oracle.module);
        bool fileWithin = true;
        for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            Project project;
            const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), file.getFileName(), project, scratch(), mode);
            ASSERT_TRUE (result.ok) << file.getFileName() << ": " << result.error;
            const double seconds = test::songSeconds (project);
            fileWithin = fileWithin && withinGoal (seconds, expected);
            if (mode == ModuleImportMode::splitByInstrument && project.tempoLane.size() > tempoChanges)
            {
                tempoChanges = project.tempoLane.size();
                mostTempoChanges = file;
                mostTempoChangesSeconds = expected;
            }
            EXPECT_PRED2 (withinGoal, seconds, expected) << file.getFileName() << " in " << moduleImportModeName (mode);
        }
        ++compared;
        within += fileWithin ? 1 : 0;
    }
    EXPECT_GT (compared, 50);
    std::cout << within << " of " << compared << " modules last within 3 % (or 1 s) of the oracle in every layout\n";

    // The song's seconds are what a mixdown renders: one real mixdown, of the module whose tempo changes most.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (mostTempoChanges.loadFileAsData (bytes));
    Project project;
    ASSERT_TRUE (importTrackerModuleData (bytes.getData(), bytes.getSize(), mostTempoChanges.getFileName(), project, scratch(),
                                          ModuleImportMode::splitByInstrument)
                     .ok);
    MixdownSettings settings;
    settings.format = 0;
    settings.wavBitDepth = 16;
    settings.sampleRate = 48000.0;
    settings.includeTail = false;
    const auto rendered = runMixdownExport (project, settings, scratch().getChildFile ("mixdown.wav"), {}, nullptr);
    ASSERT_TRUE (rendered.ok) << rendered.error;
    std::cout << mostTempoChanges.getFileName() << ": mixdown " << rendered.seconds << " s, song " << test::songSeconds (project)
              << " s, oracle " << mostTempoChangesSeconds << " s, " << project.tempoLane.size() << " tempo points\n";
    // The engine takes a tempo change at the start of its next block, so a
    // song of many changes renders a little off the song's own seconds.
    EXPECT_PRED2 (withinGoal, rendered.seconds, mostTempoChangesSeconds) << mostTempoChanges.getFileName();
}
