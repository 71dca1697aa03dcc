// Looped tones of hand-made modules, rendered by the sampler and by
// libopenmpt (used here only as an independent oracle), must play at the
// same pitch: the loop is as long as the file sets it, and each format's
// notes sit where its players put them. Skipped where libopenmpt cannot be had.
#include "ItFixture.h"
#include "ModFixture.h"
#include "S3mFixture.h"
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

// A glide of a square wave of period 64: in each window of a row's half,
// the reference's pitch and ours.
struct GlideCase
{
    juce::String what;
    juce::MemoryBlock bytes;
    juce::String extension;
    double centsTolerance;
};

// C, a glide up an octave at 10 (on its row only), one down with G00; an
// F08 and C again between, then G00 again for eight rows.
template <typename Event>
std::vector<Event> glideEvents (int low, int high, int instrument)
{
    std::vector<Event> events { { 0, 0, low, instrument },      { 8, 0, high, -1, -1, 7, 0x10 }, { 16, 0, low, -1, -1, 7, 0 },
                                { 24, 0, -1, -1, -1, 6, 0x08 }, { 26, 0, low },                  { 28, 0, high, -1, -1, 7, 0 } };
    for (int row = 29; row < 36; ++row)
        events.push_back ({ row, 0, -1, -1, -1, 7, 0 });
    return events;
}

std::vector<GlideCase> glideCases()
{
    std::vector<GlideCase> cases;
    const auto wave = test::squareWave (16, 64, 100);
    // Scream Tracker's G keeps its own memory, which a slide's parameter
    // does not reach, as Impulse Tracker's does in the S3Ms it saved. Their
    // glides move Amiga periods, quicker in pitch as it rises than the
    // song's even glides, so they may part by up to 160 cents as a glide
    // nears its note; a glide at the wrong speed parts by 500.
    for (const uint16_t tracker : { 0x1320, 0x3214 })
    {
        test::S3mFixture s3m;
        s3m.trackerVersion = tracker;
        s3m.globalVolume = 64;
        s3m.masterVolume = 0xB0;
        test::S3mFixture::Instrument tone;
        for (const auto v : wave)
            tone.data.push_back ((uint8_t) (int8_t) v);
        tone.loopEnd = (uint32_t) tone.data.size();
        tone.flags = 1;
        s3m.instruments.push_back (tone);
        s3m.patterns[0].events = glideEvents<test::S3mFixture::Event> (0x40, 0x50, 1);
        for (auto& e : s3m.patterns[0].events)
            e.instrument = std::max (0, e.instrument);
        cases.push_back ({ "S3M, tracker " + juce::String::toHexString (tracker), s3m.build(), ".s3m", 200.0 });
    }
    // Impulse Tracker's G shares E's and F's memory unless the song asks
    // for a compatible G; its linear slides are the song's own.
    for (const uint16_t compatibleG : { 0, 0x20 })
    {
        test::ItFixture it;
        it.flags = (uint16_t) (8 | compatibleG);
        test::ItFixture::Sample tone;
        tone.flags = 1 | 0x10;
        tone.length = tone.loopEnd = (uint32_t) wave.size();
        for (const auto v : wave)
            tone.data.push_back ((uint8_t) (int8_t) v);
        it.samples.push_back (tone);
        it.patterns[0].events = glideEvents<test::ItFixture::Event> (60, 72, 1);
        cases.push_back ({ compatibleG != 0 ? "IT, a compatible G" : "IT, G linked to E and F", it.build(), ".it", 50.0 });
    }
    return cases;
}

// G00 glides at the channel's last glide speed, as each tracker remembers it.
TEST_F (ModulePitchOracleTest, AGlideFromMemoryFollowsTheReferencesPitch)
{
    for (const auto& c : glideCases())
    {
        Project project;
        const auto result = importTrackerModuleData (c.bytes.getData(), c.bytes.getSize(), c.what + c.extension, project,
                                                     scratch(), ModuleImportMode::splitByTrack);
        ASSERT_TRUE (result.ok) << result.error;
        constexpr double seconds = 36 * 0.12, window = 0.06;
        const auto theirs = test::windowFrequencies (test::renderedAudio (c.bytes, seconds), window);
        const auto ours = test::windowFrequencies (test::importedRenderedAudio (project, seconds), window);
        ASSERT_GT (theirs.size(), 60u) << c.what;
        for (size_t i = 0; i < std::min (theirs.size(), ours.size()); ++i)
        {
            if (theirs[i] <= 0.0)
                continue;
            EXPECT_NEAR (ours[i] > 0.0 ? centsBetween (ours[i], theirs[i]) : 1.0e9, 0.0, c.centsTolerance) << c.what << ", window " << i;
        }
    }
}
