// The hand-made modules of tests/data/import/classes, one for each way an
// import once parted from how the reference player (openmpt123) plays the
// file, and controls beside them. Each row imports its module split by
// instrument, as the program does, renders the song offline as a mixdown
// does, and compares one measure with the reference's figure, measured once
// from openmpt123's render (`--samplerate 44100 --no-float`) and written
// here, so the test needs no player at run time.
#include "RenderedLoudness.h"

#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace
{
// Length counts every rendered sample and ignores the row's span. Level and Pitch look only at the
// samples between from and to.
enum class Measure
{
    Level,
    Pitch,
    Length
};

// One table row, filled by position, so moving a field means rewriting every row. Several rows may
// name the same fixture: each one imports and renders it afresh and shares nothing with its
// neighbours.
struct ImportClassCase
{
    const char* fixture; // file name under tests/data/import/classes
    Measure measure;     // Level: mono RMS dBFS; Pitch: strongest partial in Hz; Length: seconds of the song
    // Only the pair 0, 0 stands for the whole render. A row from 0.0 to 7.0 is an ordinary span
    // that starts at the first sample.
    double from, to;     // the span measured, in seconds (0, 0: the whole render)
    double expected;     // the reference's figure (openmpt123's render), measured once and written here
    double tolerance;    // 1.0 dB for Level, 0.01 (relative) for Pitch, one row's seconds for Length
    const char* what;    // the class and what the row shows, in a few words
};

// One rate serves the render, the conversion of seconds to sample positions and the conversion of
// FFT bins to Hz, so the three agree only while all of them use this constant.
constexpr double kRate = 44100.0;
// Digital silence, and anything quieter, reads as this.
constexpr double kSilenceDb = -120.0;

// clang-format off
constexpr ImportClassCase kImportClassCases[] = {
    { "a_4ch_MK.mod", Measure::Level, 0.5, 7.5, -15.60, 1.0, "A: 4-channel MOD level (control)" },
    { "a_6ch_6CHN.mod", Measure::Level, 0.5, 7.5, -19.26, 1.0, "A: 6-channel MOD mixes at 256/6 of 64" },
    { "a_8ch_8CHN.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: 8-channel MOD mixes at half level" },
    { "a_8ch_FLT8.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: Startrekker 8-channel MOD at half level" },
    { "a_16ch_16CH.mod", Measure::Level, 0.5, 7.5, -21.62, 1.0, "A: 16-channel MOD no quieter than 8" },
    { "b_8ch_signed_MK.mod", Measure::Level, 0.5, 15.0, -23.85, 1.0, "B: 8-channel M.K. told by its size" },
    { "b_8ch_signed_8CHN.mod", Measure::Level, 0.5, 15.0, -23.84, 1.0, "B: the same song signed 8CHN (control)" },
    { "c_med4.med", Measure::Level, 0, 0, -21.66, 1.0, "C: a four-track MMD0 song's level" },
    { "c_med4_mmd1.med", Measure::Level, 0, 0, -21.66, 1.0, "C: a four-track MMD1 song's level" },
    { "c_med8_mmd1.med", Measure::Level, 0, 0, -21.66, 1.0, "C: eight tracks mix at the same level" },
    { "c_med16_mmd1.med", Measure::Level, 0, 0, -21.66, 1.0, "C: sixteen tracks mix at the same level" },
    { "c_trkvol32.med", Measure::Level, 0, 0, -27.68, 1.0, "C2: track volume 32 of 64" },
    { "d_hold_decay.med", Measure::Level, 0, 0, -28.90, 1.0, "D: hold and decay let each note die" },
    { "d_no_hold.med", Measure::Level, 0, 0, -21.66, 1.0, "D control: no hold, the note sustains" },
    { "e_speed_tempo.mtm", Measure::Length, 0, 0, 5.24, 0.06, "E: a speed command resets the tempo, a tempo command the speed" },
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
    { "h_global_volume.dbm", Measure::Level, 0, 2, -19.20, 1.0, "H: DBM command 16, global volume 64 to 49" },
    { "h_global_volume.dbm", Measure::Level, 2, 4, -22.23, 1.0, "H: global volume 48 to 33" },
    { "h_global_volume.dbm", Measure::Level, 4, 6, -26.86, 1.0, "H: global volume 32 to 17" },
    { "h_global_volume.dbm", Measure::Level, 6, 7.7, -35.67, 1.0, "H: global volume 16 to 1" },
    { "h_global_volume.xm", Measure::Level, 0.0, 2.0, -15.23, 1.0, "H: XM G40" },
    { "h_global_volume.xm", Measure::Level, 2.0, 4.0, -21.38, 1.0, "H: XM G20 halves the level" },
    { "h_global_volume.xm", Measure::Level, 4.0, 6.0, -27.54, 1.0, "H: XM G10" },
    { "h_global_volume.xm", Measure::Level, 8.0, 10.0, -17.49, 1.0, "H: XM H01 fading out" },
    { "h_global_volume.xm", Measure::Level, 11.0, 15.0, kSilenceDb, 1.0, "H: XM silent once faded" },
    { "h_global_volume.it", Measure::Level, 0.0, 3.5, -18.10, 1.0, "H: IT before V20" },
    { "h_global_volume.it", Measure::Level, 4.0, 7.0, -30.14, 1.0, "H: IT after V20" },
    { "i_shared_sample.it", Measure::Level, 0.0, 7.0, -19.29, 1.0, "I: first instrument of a shared sample" },
    { "i_shared_sample.it", Measure::Level, 8.0, 15.0, -35.57, 1.0, "I: second instrument keeps its own shape" },
    { "j_dtm_forced_rate.dtm", Measure::Pitch, 0.5, 2.0, 131.22, 0.01, "J: DTM 2.03 plays every sample at the header's rate" },
    { "j_dtm_rates_agree.dtm", Measure::Pitch, 0.5, 2.0, 131.22, 0.01, "J control: the rates agree" },
    { "k_empty_samples.mod", Measure::Level, 0.0, 0.0, kSilenceDb, 1.0, "K: no sample data plays silence" },
    { "l1_dbm_venv.dbm", Measure::Level, 0, 0, -22.89, 1.0, "L1: a DBM volume envelope shapes each note" },
    { "l1_dbm_no_venv.dbm", Measure::Level, 0, 0, -18.14, 1.0, "L1 control: no envelope" },
    { "n_break_1D.med", Measure::Length, 0, 0, 9.60, 0.12, "N: command 1D breaks to the next block" },
    { "o_disabled_instrument.med", Measure::Level, 0, 3, -21.62, 1.0, "O control: the enabled instrument plays" },
    { "o_disabled_instrument.med", Measure::Level, 4, 7, kSilenceDb, 1.0, "O: a disabled instrument is silent" },
    { "p_mmd3_plain.med", Measure::Level, 0, 0, -21.66, 1.0, "P control: an MMD3 song's level" },
    { "p_mmd3_voladj289.med", Measure::Level, 0, 0, -12.49, 1.0, "P: MMD3 volume adjust 289 %" },
    { "p_mmd3_freepan.med", Measure::Level, 0, 0, -27.68, 1.0, "P: MMD3 free pan with centred tracks" },
    { "q_mmd2_type7.med", Measure::Pitch, 0.5, 2.0, 64.60, 0.01, "Q: an MMD2 sample of type 7 counts two octaves lower" },
    { "q_mmd2_type0.med", Measure::Pitch, 0.5, 2.0, 259.07, 0.01, "Q control: a plain MMD2 sample" },
    { "r_adpcm_packed.s3m", Measure::Pitch, 0.5, 7.5, 130.7, 0.01, "R: S3M 4-bit ADPCM sample decoded" },
    { "r_adpcm_control.s3m", Measure::Pitch, 0.5, 7.5, 130.7, 0.01, "R: the same sine unpacked (control)" },
    { "t_env_same_tick.it", Measure::Level, 0.5, 7.5, -29.43, 1.0, "T: IT envelope jumps at a shared tick" },
    { "t_env_same_tick.xm", Measure::Level, 0.5, 7.5, -26.50, 1.0, "T: XM envelope jumps at a shared tick" },
    { "u_multioctave.med", Measure::Pitch, 0.2, 1.7, 259.07, 0.01, "U: a three-octave sample's note 13" },
    { "u_multioctave.med", Measure::Pitch, 2.2, 3.7, 129.54, 0.01, "U: its note 25" },
    { "u_multioctave.med", Measure::Pitch, 4.2, 5.7, 259.07, 0.01, "U: its note 37" },
};
// clang-format on

// The song as a mixdown renders it, both channels' mean, without the tail.
std::vector<float> renderMono (const Project& song)
{
    std::vector<float> mono;
    test::renderArrangement (song, kRate, [&] (const juce::AudioBuffer<float>& block, int count) {
        // A mono block has no channel 1, so the right pointer falls back to channel 0 and the mean
        // is then the sample itself. The mean of a sound in one channel alone is half its
        // amplitude, about 6 dB lower.
        const auto* l = block.getReadPointer (0);
        const auto* r = block.getReadPointer (block.getNumChannels() > 1 ? 1 : 0);
        for (int i = 0; i < count; ++i)
            mono.push_back (0.5f * (l[i] + r[i]));
        return true;
    });
    return mono;
}

std::vector<float> span (const std::vector<float>& audio, double from, double to)
{
    if (from == 0.0 && to == 0.0)
        return audio;
    // Positions are rounded to the nearest sample and held to the render's length: 0.5 to 7.5 s
    // becomes samples 22050 to 330750, or 308700 samples. A render that ends early gives a shorter
    // span, or an empty one.
    const auto begin = std::min (audio.size(), (size_t) std::lround (from * kRate));
    const auto end = std::min (audio.size(), (size_t) std::lround (to * kRate));
    // Taking the larger of begin and end keeps the iterator range valid when to lies before from:
    // the result is then empty instead of a reversed range.
    return { audio.begin() + (std::ptrdiff_t) begin, audio.begin() + (std::ptrdiff_t) std::max (begin, end) };
}

double levelDb (const std::vector<float>& audio)
{
    double sum = 0.0;
    for (const float v : audio)
        sum += (double) v * v;
    const double rms = audio.empty() ? 0.0 : std::sqrt (sum / (double) audio.size());
    // The logarithm of zero is minus infinity, which no expected figure could be compared with, so
    // zero and everything below the floor read as kSilenceDb. An empty span reads the same, and
    // the caller therefore has to rule it out first.
    return rms > 0.0 ? std::max (kSilenceDb, 20.0 * std::log10 (rms)) : kSilenceDb;
}

// The strongest partial above 20 Hz: a Hann window over the span, zero-padded
// to at least 65536 points.
double strongestPartial (const std::vector<float>& audio)
{
    // The size doubles until the whole span fits. A 1.5 s span has 66150 samples, more than 65536,
    // so it takes order 17 and 131072 points. Its bins are then about 0.34 Hz apart, finer than
    // the 1.3 Hz that a 1 % tolerance allows at 130.7 Hz.
    int order = 16;
    while ((size_t) (1 << order) < audio.size())
        ++order;
    const int size = 1 << order;
    // JUCE's frequency-only transform works in place and needs room for twice the FFT size. The
    // entries past the audio stay zero and provide the padding.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (size_t i = 0; i < audio.size(); ++i)
        data[i] = audio[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (audio.size() - 1)));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    // Starting here keeps a DC offset or slow drift from winning the search. With 131072 points
    // the first bin is 59, at about 19.9 Hz.
    const int lowest = (int) (20.0 * size / kRate);
    int best = lowest;
    // The upper half of a real signal's spectrum mirrors the lower, so the search ends at half the
    // size. The strict comparison keeps the lowest of equal peaks, and a silent span returns the
    // starting bin.
    for (int bin = lowest; bin <= size / 2; ++bin)
        if (data[(size_t) bin] > data[(size_t) best])
            best = bin;
    // The answer is the centre of a bin, with no interpolation between neighbours: bin 388 of
    // 131072 gives about 130.55 Hz.
    return best * kRate / size;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImportClassCase. Without it a failing row would be printed as raw bytes.
void PrintTo (const ImportClassCase& row, std::ostream* out)
{
    *out << row.fixture << " (" << row.what << ")";
}

// WithParamInterface adds GetParam to a fixture that already has its testing::Test base;
// TestWithParam would bring in a second one.
class ImportClassesTest : public test::TempHomeTest, public ::testing::WithParamInterface<ImportClassCase>
{
};

// A separate fixture, because a TEST_F has no parameter and GoogleTest wants one fixture class for
// each suite.
class ImportClassSummaryTest : public test::TempHomeTest
{
};
} // namespace

// Runs once for each table row: import, render, cut the span, measure, compare. The ASSERT lines
// end the row at once, since a failed import leaves nothing worth measuring.
TEST_P (ImportClassesTest, PlaysAsTheReferencePlayerDoes)
{
    const auto& row = GetParam();
    const auto file = test::testDataDir().getChildFile ("import/classes").getChildFile (row.fixture);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    Project project;
    const auto result = importTrackerModule (file, project, scratch(), ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (result.ok) << row.fixture << ": " << result.error;

    if (row.measure == Measure::Length)
    {
        // The sample count over the rate gives the song's seconds. The tolerance is absolute here:
        // 5.24 with 0.06 accepts 5.18 to 5.30.
        const double seconds = renderMono (project).size() / kRate;
        EXPECT_NEAR (seconds, row.expected, row.tolerance) << row.what;
        return;
    }
    const auto audio = span (renderMono (project), row.from, row.to);
    // levelDb reads an empty span as kSilenceDb, so without this check the rows that expect
    // silence would pass on a song that ended too early.
    ASSERT_FALSE (audio.empty()) << row.fixture << " renders nothing over the span";
    // Level takes its tolerance in dB as it stands, while Pitch scales it by the expected figure:
    // 0.01 at 522.7 Hz allows about 5.2 Hz either way, far less than a semitone.
    if (row.measure == Measure::Level)
        EXPECT_NEAR (levelDb (audio), row.expected, row.tolerance) << row.what;
    else
        EXPECT_NEAR (strongestPartial (audio), row.expected, row.expected * row.tolerance) << row.what;
}

INSTANTIATE_TEST_SUITE_P (Classes, ImportClassesTest, ::testing::ValuesIn (kImportClassCases),
                          [] (const ::testing::TestParamInfo<ImportClassCase>& info) {
                              // Test names may hold only letters, digits and underscores and must
                              // be unique. Cutting at the first dot makes f_kit.xm and f_kit.it
                              // the same, so the row's index is added: their first rows become
                              // f_kit_15 and f_kit_18. A row inserted in the table renumbers those
                              // after it.
                              auto name = juce::File::createLegalFileName (info.param.fixture).upToFirstOccurrenceOf (".", false, false);
                              return (name + "_" + juce::String (info.index)).replaceCharacters (".-", "__").toStdString();
                          });

// The sampler has no filter of an IT instrument's own: the summary names
// it and counts the notes it would have shaped.
TEST_F (ImportClassSummaryTest, TheSummaryNamesTheInstrumentFilterItLeavesOut)
{
    const auto folder = test::testDataDir().getChildFile ("import/classes");
    Project project;
    const auto filtered = importTrackerModule (folder.getChildFile ("s_filter.it"), project, scratch(), ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (filtered.ok) << filtered.error;
    // Matching the end of the summary, with "Left out:" directly before the filter, also shows
    // that nothing else was counted as left out.
    EXPECT_TRUE (filtered.summary.endsWith (" Left out: 1 note(s) through an instrument filter.")) << filtered.summary;
    // The counterpart: a module whose summary must not mention a filter at all, so a note printed
    // for every IT file would fail here.
    const auto open = importTrackerModule (folder.getChildFile ("f_kit.it"), project, scratch(), ModuleImportMode::splitByInstrument);
    ASSERT_TRUE (open.ok) << open.error;
    EXPECT_FALSE (open.summary.contains ("filter")) << open.summary;
}
