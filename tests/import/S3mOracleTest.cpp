// Real S3M files from Debian game-data packages against libopenmpt and libxmp,
// used here only as independent oracles. Skipped, with the reason, where a
// package or a library cannot be had.
#include "DamagedModules.h"
#include "TrackerOracle.h"

#include "support/TestSupport.h"

using namespace velmora;

// Empty but for its base class, which supplies scratch() to the tests.
class S3mOracleTest : public test::TempHomeTest
{
};

// A skip leaves the test at once, so if either package is missing nothing is compared, even when
// the other one was fetched.
TEST_F (S3mOracleTest, RealModulesAgreeWithIndependentPlayers)
{
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    juce::Array<juce::File> files;
    for (const auto* package : { "njam-data", "pingus-data" })
    {
        const auto& fetched = test::PackageModules::get (package, "*.s3m");
        if (fetched.files.isEmpty())
            GTEST_SKIP() << fetched.whyNot;
        files.addArray (fetched.files);
    }
    // The last argument accepts each module, so none is held back from the comparison by its
    // content.
    const auto tally = test::compareWithOracles (files, scratch(), test::s3mEffectTiming, [] (const juce::MemoryBlock&) { return true; });
    // Without these two checks a run that compared nothing would pass.
    EXPECT_GT (tally.compared, 0);
    EXPECT_GT (tally.samplesCompared, 0);
    std::cout << "compared " << tally.compared << " modules and " << tally.samplesCompared << " samples, timed " << tally.timed << "\n";
}

// Does the same as the damage test on built modules, but starts from real files, whose patterns
// and samples are more varied. It needs neither player library, only the package, and stops at the
// first file that cannot be loaded.
TEST_F (S3mOracleTest, DamagedRealModulesImportOrFailWithTheReadersMessage)
{
    const auto& fetched = test::PackageModules::get ("njam-data", "*.s3m");
    if (fetched.files.isEmpty())
        GTEST_SKIP() << fetched.whyNot;
    for (const auto& file : fetched.files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        test::expectDamagedCopiesImportOrFail (bytes, file.getFileName(),
                                               { "Invalid S3M signature (expected SCRM at offset 44)." }, scratch(), 20, 40);
    }
}
