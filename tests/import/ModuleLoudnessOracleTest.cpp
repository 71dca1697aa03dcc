// Real modules of Debian's game-data packages, imported split by track and
// split by instrument (straight import leaves effects out by design), sound
// as libopenmpt plays them: their per-second loudness follows the oracle's,
// their overall loudness is close to it, and no mixdown clips where the
// oracle stays below full scale. libopenmpt is used here only as an
// independent oracle. To keep the run short, a spread of the modules is
// rendered, each over its first minute. Skipped, with the reason, where it
// or the packages cannot be had.
#include "RenderedLoudness.h"

#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr int kMostModules = 24;
constexpr double kRate = 48000.0, kSeconds = 60.0;
} // namespace

class ModuleLoudnessOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr)
            GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
        juce::String whyNot;
        const auto all = test::gameDataModules (whyNot);
        if (all.isEmpty())
            GTEST_SKIP() << whyNot;
        // VELMORA_ORACLE_ALL_MODULES=1 measures every module, for the figures.
        const int most = juce::SystemStats::getEnvironmentVariable ("VELMORA_ORACLE_ALL_MODULES", {}).isNotEmpty()
                             ? all.size()
                             : kMostModules;
        const int step = std::max (1, (all.size() + most - 1) / most);
        for (int i = 0; i < all.size(); i += step)
            files.add (all[i]);
    }

    juce::Array<juce::File> files;
};

TEST_F (ModuleLoudnessOracleTest, RealModulesSoundAsLoudAsTheReferencePlayerPlaysThem)
{
    int compared = 0, following = 0, close = 0;
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto reference = test::referenceLoudness (bytes, kRate, 1.0, kSeconds);
        if (reference.frames == 0)
            continue;
        for (auto mode : { ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            Project project;
            const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), file.getFileName(), project, scratch(), mode);
            ASSERT_TRUE (result.ok) << file.getFileName() << ": " << result.error;
            const auto imported = test::importedLoudness (project, kRate, 1.0, kSeconds);
            const double r = test::envelopeCorrelation (reference, imported);
            const double difference = imported.rmsDb() - reference.rmsDb();
            const bool follows = test::envelopesMatch (reference, imported);
            ++compared;
            following += follows ? 1 : 0;
            close += std::abs (difference) <= 3.0 ? 1 : 0;
            if (! follows || std::abs (difference) > 3.0)
                std::cout << file.getFileName() << " in " << moduleImportModeName (mode) << ": r " << r << ", "
                          << difference << " dB\n";
            if (reference.peak < 1.0f)
            {
                EXPECT_EQ (imported.clipped, 0) << file.getFileName() << " in " << moduleImportModeName (mode) << " peaks at "
                                                << imported.peak << " where the oracle peaks at " << reference.peak;
            }
        }
    }
    std::cout << following << " of " << compared << " imports follow the oracle's loudness (r >= 0.9), " << close
              << " are within 3 dB of it\n";
    ASSERT_GT (compared, 30);
    // Over all of the packages' modules 146 to 148 of 150 follow and all are
    // within 3 dB. What is left is one IT whose channels double one sample a
    // few rows apart, so their sum depends on where each note starts to the
    // sample, and notes start on the sequencer's 32-sample steps; and one
    // whose reference render differs from run to run, lying on the line.
    EXPECT_GE (following, compared * 9 / 10);
    EXPECT_GE (close, compared * 49 / 50);
}
