// Real MOD files from a Debian game-data package against libopenmpt, used here
// only as an independent oracle: the raw song must agree with it on patterns,
// orders and each cell's sample and note, and the new song must last as long
// as it plays. Skipped, with the reason, where the package or the library
// cannot be had.
#include "support/TestSupport.h"
#include "tests/import/TrackerOracle.h"

using namespace velmora;

namespace
{
using test::OracleModule;
using test::Openmpt;

// The MOD files of a game-data package, fetched and unpacked once per run.
const test::PackageModules& packageMods()
{
    return test::PackageModules::get ("tecnoballz-data", "*.mod");
}

// Whether a module's length can be checked: a stop (F00) ends the song where
// the import does not. Breaks, jumps, pattern loops and pattern delays are
// followed by every layout.
bool isTimeable (const juce::MemoryBlock& bytes, const ImportedSong& song)
{
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const int channels = song.channelCount;
    for (size_t position = 0; position < song.orders.size(); ++position)
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = 1084 + (((size_t) song.orders[position] * 64 + (size_t) row) * (size_t) channels + (size_t) c) * 4;
                const int command = data[at + 2] & 0x0F, parameter = data[at + 3];
                if (command == 0xF && parameter == 0)
                    return false;
            }
    return true;
}

class ModOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        api = Openmpt::load();
        if (api == nullptr)
            GTEST_SKIP() << "libopenmpt (libopenmpt0) is not installed; scripts/install-deps.sh installs it";
        if (packageMods().files.isEmpty())
            GTEST_SKIP() << packageMods().whyNot;
    }

    const Openmpt* api = nullptr;
};
} // namespace

TEST_F (ModOracleTest, RealModulesAgreeWithAnIndependentPlayer)
{
    int compared = 0, timed = 0;
    for (const auto& file : packageMods().files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto name = file.getFileName();
        ImportedSong song;
        juce::String error;
        if (! readTrackerModuleData (bytes.getData(), bytes.getSize(), name, song, error))
        {
            // Game packages name other formats .mod too.
            std::cout << "not compared: " << name << ": " << error << "\n";
            continue;
        }
        OracleModule oracle (*api, bytes);
        ASSERT_NE (oracle.module, nullptr) << name;
        ++compared;

        ASSERT_EQ (api->numChannels (oracle.module), song.channelCount) << name;
        ASSERT_EQ (api->numPatterns (oracle.module), (int) song.patterns.size()) << name;
        ASSERT_EQ (api->numOrders (oracle.module), (int) song.orders.size()) << name;
        for (int o = 0; o < (int) song.orders.size(); ++o)
            EXPECT_EQ (api->orderPattern (oracle.module, o), song.orders[(size_t) o]) << name << " order " << o;

        int mismatches = 0;
        for (int p = 0; p < (int) song.patterns.size(); ++p)
        {
            ASSERT_EQ (api->patternRows (oracle.module, p), song.patterns[(size_t) p].rows) << name;
            for (int r = 0; r < song.patterns[(size_t) p].rows; ++r)
                for (int c = 0; c < song.channelCount; ++c)
                {
                    const auto& cell = song.patterns[(size_t) p].cells[(size_t) r][(size_t) c];
                    const int note = api->command (oracle.module, p, r, c, Openmpt::kNote);
                    const int sample = api->command (oracle.module, p, r, c, Openmpt::kInstrument);
                    const int ourNote = cell.note >= 0 ? cell.note + 1 : 0;
                    const int ourSample = cell.instrument >= 0 ? cell.instrument + 1 : 0;
                    if ((note != ourNote || sample != ourSample) && mismatches++ < 5)
                        ADD_FAILURE() << name << " pattern " << p << " row " << r << " channel " << c << ": note " << ourNote
                                      << " sample " << ourSample << ", the oracle says " << note << " and " << sample;
                }
        }

        if (! isTimeable (bytes, song))
            continue;
        ++timed;
        const double expected = api->durationSeconds (oracle.module);
        for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            Project project;
            const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), name, project, scratch(), mode);
            ASSERT_TRUE (result.ok) << name << ": " << result.error;
            // The song document plays 30 to 300 BPM at up to 16 rows a beat; rows faster than that cannot keep their time.
            if (project.patterns.front().stepsPerBeat == 16
                && std::any_of (project.tempoLane.begin(), project.tempoLane.end(), [] (const TempoPoint& p) { return p.bpm >= 300.0; }))
            {
                std::cout << "not timed: " << name << " leaves the tempo range\n";
                continue;
            }
            // The player counts whole ticks of audio; a millisecond is far below one row.
            EXPECT_NEAR (test::songSeconds (project), expected, 0.005) << name << " in " << moduleImportModeName (mode);
        }
    }
    EXPECT_GT (compared, 0);
    EXPECT_GT (timed, 0);
    std::cout << "compared " << compared << " modules, timed " << timed << "\n";
}
