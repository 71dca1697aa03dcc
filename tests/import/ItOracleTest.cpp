// Real IT files from a Debian game-data package against libopenmpt and
// libxmp, used here only as independent oracles. Skipped, with the reason,
// where the package or a library cannot be had.
#include "DamagedModules.h"
#include "TrackerOracle.h"

#include "support/TestSupport.h"

using namespace velmora;

namespace
{
// With instruments in use a cell names an instrument, and ours the sample it plays.
bool instrumentsAreSamples (const juce::MemoryBlock& bytes)
{
    const ModuleBytes view (bytes.getData(), bytes.getSize());
    return (view.u16le (44) & 4) == 0 || view.u16le (34) == 0;
}
} // namespace

class ItOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
            GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
        const auto& fetched = test::PackageModules::get ("pingus-data", "*.it");
        if (fetched.files.isEmpty())
            GTEST_SKIP() << fetched.whyNot;
        files = fetched.files;
    }

    juce::Array<juce::File> files;
};

TEST_F (ItOracleTest, RealModulesAgreeWithIndependentPlayers)
{
    const auto tally = test::compareWithOracles (files, scratch(), test::s3mEffectTiming, instrumentsAreSamples, false, 0, true, true);
    EXPECT_GT (tally.compared, 0);
    EXPECT_GT (tally.samplesCompared, 0);
    std::cout << "compared " << tally.compared << " modules and " << tally.samplesCompared << " samples, timed " << tally.timed << "\n";
}

TEST_F (ItOracleTest, DamagedRealModulesImportOrFailWithTheReadersMessage)
{
    for (int i = 0; i < std::min (4, files.size()); ++i)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (files[i].loadFileAsData (bytes));
        test::expectDamagedCopiesImportOrFail (bytes, files[i].getFileName(), { "Invalid IT header (expected IMPM)." }, scratch(), 20, 40);
    }
}
