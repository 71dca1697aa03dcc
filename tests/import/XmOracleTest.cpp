// Real XM files from Debian game-data packages against libopenmpt and libxmp,
// used here only as independent oracles. Skipped, with the reason, where a
// package or a library cannot be had.
#include "DamagedModules.h"
#include "TrackerOracle.h"
#include "XmFixture.h"

#include "support/TestSupport.h"

using namespace velmora;

// SetUp() gathers the XM files of both packages before a test body runs. A skip there, at the
// first library or package that is missing, keeps the body from running, so the tests can rely on
// having files from both.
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
    // Without these two checks a run that compared nothing would pass. The timed count is only
    // printed, so a run that timed no module still passes.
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

// Has none of the package setup above, so its test needs only the two libraries and builds its own
// modules.
class XmGeneratedOracleTest : public test::TempHomeTest
{
};

TEST_F (XmGeneratedOracleTest, OlderLayoutsAndPackedSamplesAgreeWithIndependentPlayers)
{
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    // Four modules result: 0x0104 plain and packed, 0x0103 and 0x0102 plain only.
    for (uint16_t version : { 0x0104, 0x0103, 0x0102 })
        for (bool packed : { false, true })
        {
            // Only the packing tracker's own layout, 1.04, holds packed samples.
            if (packed && version != 0x0104)
                continue;
            test::XmFixture fixture;
            fixture.version = version;
            fixture.songLength = 2;
            // Pattern 1 plays before pattern 0, so play order differs from storage order, and so
            // do the lengths, 32 and 64 rows.
            fixture.orders = { 1, 0 };
            fixture.patterns.resize (2);
            // The cells set three, two and one fields, giving the masks 0x87, 0x83 and 0x81; the
            // last one sits in the final row and channel.
            fixture.patterns[0].cells = { { 0, 0, 49, 1, 0x30 }, { 12, 1, 37, 2 }, { 63, 3, 97 } };
            fixture.patterns[1].rows = 32;
            fixture.patterns[1].cells = { { 5, 2, 61, 2 }, { 31, 1, 1, 1 } };
            fixture.instruments.resize (2);
            for (int i = 0; i < 2; ++i)
            {
                test::XmFixture::Sample sample;
                sample.packed4Bit = packed;
                sample.deltaTable = { 0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128 };
                // The odd count leaves the final packed byte half used, and steps of 5 modulo 16
                // reach all sixteen table entries. Plain values run from -100 to 99 and drop by
                // 193 at the wrap, a difference too large for a signed byte. Adding i makes the
                // two samples differ.
                for (int f = 0; f < 301; ++f)
                    sample.values.push_back (packed ? (f * 5 + i) % 16 : (f * 7 + i * 13) % 200 - 100);
                fixture.instruments[(size_t) i].samples.push_back (sample);
            }
            const auto bytes = fixture.build();
            const auto file = scratch().getChildFile ("generated.xm");
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            // The version shows in decimal, so a failure in the packed 0x0104 module is labelled
            // "260 packed".
            SCOPED_TRACE (juce::String (version) + (packed ? " packed" : ""));
            const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                         [] (const juce::MemoryBlock&) { return true; }, true);
            // Exact counts, so a module or sample left out of the comparison fails the test.
            EXPECT_EQ (tally.compared, 1);
            EXPECT_EQ (tally.samplesCompared, 2);
        }
}
