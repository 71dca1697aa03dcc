// Real XM files from Debian game-data packages against libopenmpt and libxmp,
// used here only as independent oracles. Skipped, with the reason, where a
// package or a library cannot be had.
#include "DamagedModules.h"
#include "TrackerOracle.h"

#include "support/TestSupport.h"

using namespace velmora;

class XmOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
            GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
        for (const auto* package : { "njam-data", "bomberclone-data" })
        {
            const auto& fetched = test::PackageModules::get (package, "*.xm");
            if (fetched.files.isEmpty())
                GTEST_SKIP() << fetched.whyNot;
            files.addArray (fetched.files);
        }
    }

    juce::Array<juce::File> files;
};

TEST_F (XmOracleTest, RealModulesAgreeWithIndependentPlayers)
{
    const auto tally = test::compareWithOracles (files, scratch(), test::xmEffectTiming, [] (const juce::MemoryBlock&) { return true; },
                                                 true);
    EXPECT_GT (tally.compared, 0);
    EXPECT_GT (tally.samplesCompared, 0);
    std::cout << "compared " << tally.compared << " modules and " << tally.samplesCompared << " samples, timed " << tally.timed << "\n";
}

TEST_F (XmOracleTest, DamagedRealModulesImportOrFailWithTheReadersMessage)
{
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        test::expectDamagedCopiesImportOrFail (bytes, file.getFileName(),
                                               { "Invalid XM header signature.", "XM file truncated after header." }, scratch(), 20, 40);
    }
}
