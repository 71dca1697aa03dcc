// The hand-made modules of tests/data/import/classes, each showing one way
// an import can differ from how the players play a module, imported split
// by instrument and rendered as the mixdown renders the song: each row's
// level, pitch or length is the reference player's (openmpt123 0.6.9 at
// 44.1 kHz, measured once and written in the row), within its tolerance.
#include "engine/MixdownExport.h"
#include "engine/OfflineRender.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace velmora;

namespace
{
enum class Measure
{
    Level,
    Pitch,
    Length
};

struct ImportClassCase
{
    const char* fixture; // file name under tests/data/import/classes
    Measure measure;     // Level: mono RMS dBFS; Pitch: strongest partial in Hz; Length: seconds of the song
    double from, to;     // the span measured, in seconds (0, 0: the whole render)
    double expected;     // the reference's figure (openmpt123's render), measured once and written here
    double tolerance;    // 1.0 dB for Level, 0.01 (relative) for Pitch, one row's seconds for Length
    const char* what;    // the class and what the row shows, in a few words
};

constexpr double kRate = 44100.0;
// Digital silence measures as this, so a row can ask for it.
constexpr double kSilenceDb = -120.0;

// clang-format off
const ImportClassCase kCases[] = {
    { "a_4ch_MK.mod", Measure::Level, 0.5, 7.5, -15.60, 1.0, "A: 4-channel MOD level (control)" },
    { "a_6ch_6CHN.mod", Measure::Level, 0.5, 7.5, -19.26, 1.0, "A: 6-channel MOD mixes at 256/6 of 64" },
    { "a_8ch_8CHN.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: 8-channel MOD mixes at half level" },
    { "a_8ch_FLT8.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: Startrekker 8-channel MOD at half level" },
    { "a_16ch_16CH.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: 16-channel MOD no quieter than 8" },
    { "b_8ch_signed_MK.mod", Measure::Level, 0.5, 15.0, -23.85, 1.0, "B: 8-channel M.K. told by its size" },
    { "b_8ch_signed_8CHN.mod", Measure::Level, 0.5, 15.0, -23.84, 1.0, "B: the same song signed 8CHN (control)" },
    // A noise hit at a low rate: the players' interpolation keeps a little more of its top.
    { "f_kit.xm", Measure::Level, 0.0, 7.0, -27.36, 1.5, "F: XM keys below C-5 play the hit" },
    { "f_kit.xm", Measure::Level, 8.0, 15.0, -15.09, 1.0, "F: XM keys from C-5 play the held tone" },
    { "f_kit.xm", Measure::Pitch, 12.0, 13.5, 522.7, 0.01, "F: XM held tone at its own sample's pitch" },
    { "f_kit.it", Measure::Level, 0.0, 7.0, -27.38, 1.0, "F: IT keyboard plays the hit below C-5" },
    { "f_kit.it", Measure::Level, 8.0, 15.0, -18.10, 1.0, "F: IT keyboard plays the tone from C-5" },
    { "f_kit.it", Measure::Pitch, 12.0, 13.5, 130.7, 0.01, "F: IT key C-6 sounds the note map's C-5" },
    { "g_ft2_spaces.xm", Measure::Level, 0.5, 7.5, -15.09, 1.0, "G: FastTracker's XM level (control)" },
    { "g_nul_title.xm", Measure::Level, 0.5, 7.5, -26.74, 1.0, "G: old ModPlug's XM level (control)" },
    { "g_nul_title_stpm_original.xm", Measure::Level, 0.5, 7.5, -12.15, 1.0, "G: mix block, mode 0, pre-amp 256" },
    { "g_stpm_rc3.xm", Measure::Level, 0.5, 7.5, -9.58, 1.0, "G: mix block, RC3 mode, pre-amp and volume 128" },
    { "h_global_volume.xm", Measure::Level, 0.0, 2.0, -15.23, 1.0, "H: XM G40" },
    { "h_global_volume.xm", Measure::Level, 2.0, 4.0, -21.38, 1.0, "H: XM G20 halves the level" },
    { "h_global_volume.xm", Measure::Level, 4.0, 6.0, -27.54, 1.0, "H: XM G10" },
    { "h_global_volume.xm", Measure::Level, 8.0, 10.0, -17.49, 1.0, "H: XM H01 fading out" },
    { "h_global_volume.xm", Measure::Level, 11.0, 15.0, kSilenceDb, 1.0, "H: XM silent once faded" },
    { "h_global_volume.it", Measure::Level, 0.0, 3.5, -18.10, 1.0, "H: IT before V20" },
    { "h_global_volume.it", Measure::Level, 4.0, 7.0, -30.14, 1.0, "H: IT after V20" },
    { "i_shared_sample.it", Measure::Level, 0.0, 7.0, -19.29, 1.0, "I: first instrument of a shared sample" },
    { "i_shared_sample.it", Measure::Level, 8.0, 15.0, -35.57, 1.0, "I: second instrument keeps its own shape" },
    { "k_empty_samples.mod", Measure::Level, 0.0, 0.0, kSilenceDb, 1.0, "K: no sample data plays silence" },
    { "r_adpcm_packed.s3m", Measure::Pitch, 0.5, 7.5, 130.7, 0.01, "R: S3M 4-bit ADPCM sample decoded" },
    { "r_adpcm_control.s3m", Measure::Pitch, 0.5, 7.5, 130.7, 0.01, "R: the same sine unpacked (control)" },
    { "t_env_same_tick.it", Measure::Level, 0.5, 7.5, -29.43, 1.0, "T: IT envelope jumps at a shared tick" },
    { "t_env_same_tick.xm", Measure::Level, 0.5, 7.5, -26.50, 1.0, "T: XM envelope jumps at a shared tick" },
};
// clang-format on

// The song as the mixdown renders it, both channels' mean.
std::vector<float> renderMono (const Project& song)
{
    std::vector<float> mono;
    OfflineRenderSettings settings;
    settings.sampleRate = kRate;
    settings.startBeat = 0.0;
    settings.endBeat = arrangementEndBeat (song);
    settings.includeTail = false;
    juce::String error;
    auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    if (job == nullptr)
        return mono;
    job->render (
        [&] (const juce::AudioBuffer<float>& block, int count) {
            const auto* l = block.getReadPointer (0);
            const auto* r = block.getReadPointer (block.getNumChannels() > 1 ? 1 : 0);
            for (int i = 0; i < count; ++i)
                mono.push_back (0.5f * (l[i] + r[i]));
            return true;
        },
        {}, nullptr);
    return mono;
}

std::vector<float> spanOf (const std::vector<float>& mono, double from, double to)
{
    if (from <= 0.0 && to <= 0.0)
        return mono;
    const auto begin = (size_t) std::min<double> ((double) mono.size(), std::round (from * kRate));
    const auto end = (size_t) std::min<double> ((double) mono.size(), std::round (to * kRate));
    return { mono.begin() + (std::ptrdiff_t) begin, mono.begin() + (std::ptrdiff_t) std::max (begin, end) };
}

double levelDb (const std::vector<float>& span)
{
    double sum = 0.0;
    for (const float v : span)
        sum += (double) v * v;
    const double rms = span.empty() ? 0.0 : std::sqrt (sum / (double) span.size());
    return rms > 0.0 ? std::max (kSilenceDb, 20.0 * std::log10 (rms)) : kSilenceDb;
}

// The strongest partial of the span (Hann window, zero-padded FFT), above
// the lowest few bins.
double strongestPartialHz (const std::vector<float>& span)
{
    size_t n = 1;
    while (n < span.size())
        n <<= 1;
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < span.size(); ++i)
        x[i] = span[i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) span.size()));
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) length);
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto a = x[i + k], b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
            }
        }
    }
    size_t best = 10;
    for (size_t k = 10; k < n / 2; ++k)
        if (std::abs (x[k]) > std::abs (x[best]))
            best = k;
    return (double) best * kRate / (double) n;
}
} // namespace

class ImportClassesTest : public test::TempHomeTest
{
};

TEST_F (ImportClassesTest, HandMadeModulesSoundAsTheReferencePlayerPlaysThem)
{
    const auto folder = test::testDataDir().getChildFile ("import/classes");
    juce::String lastFixture;
    std::vector<float> mono;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (juce::String (c.fixture) + ": " + c.what);
        if (lastFixture != c.fixture)
        {
            Project project;
            const auto result = importTrackerModule (folder.getChildFile (c.fixture), project, scratch(),
                                                     ModuleImportMode::splitByInstrument);
            ASSERT_TRUE (result.ok) << result.error;
            mono = renderMono (project);
            lastFixture = c.fixture;
        }
        const auto span = spanOf (mono, c.from, c.to);
        switch (c.measure)
        {
            case Measure::Level:
                EXPECT_NEAR (levelDb (span), c.expected, c.tolerance);
                break;
            case Measure::Pitch:
                EXPECT_NEAR (strongestPartialHz (span), c.expected, c.expected * c.tolerance);
                break;
            case Measure::Length:
                EXPECT_NEAR ((double) mono.size() / kRate, c.expected, c.tolerance);
                break;
        }
    }
}

// The sampler has no filter of an IT instrument's own: the summary names
// it and counts the notes it would have shaped.
TEST_F (ImportClassesTest, TheSummaryNamesTheInstrumentFilterItLeavesOut)
{
    const auto folder = test::testDataDir().getChildFile ("import/classes");
    Project project;
    const auto filtered = importTrackerModule (folder.getChildFile ("s_filter.it"), project, scratch(), ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (filtered.ok) << filtered.error;
    EXPECT_TRUE (filtered.summary.endsWith (" Left out: 1 note(s) through an instrument filter.")) << filtered.summary;
    const auto open = importTrackerModule (folder.getChildFile ("f_kit.it"), project, scratch(), ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (open.ok) << open.error;
    EXPECT_FALSE (open.summary.contains ("filter")) << open.summary;
}
