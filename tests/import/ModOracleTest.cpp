// Real MOD files from a Debian game-data package against libopenmpt, used here
// only as an independent oracle: the raw song must agree with it on patterns,
// orders and each cell's sample and note, and the new song must last as long
// as it plays. Skipped, with the reason, where the package or the library
// cannot be had.
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace velmora;

namespace
{
// The few entry points of libopenmpt's C interface the comparison needs.
struct Openmpt
{
    using Module = void;
    using LogFn = void (*) (const char*, void*);
    using ErrorFn = int (*) (int, void*);
    Module* (*create) (const void*, size_t, LogFn, void*, ErrorFn, void*, int*, const char**, const void*) = nullptr;
    void (*destroy) (Module*) = nullptr;
    int (*selectSubsong) (Module*, int32_t) = nullptr;
    double (*durationSeconds) (Module*) = nullptr;
    int32_t (*numPatterns) (Module*) = nullptr;
    int32_t (*numOrders) (Module*) = nullptr;
    int32_t (*numChannels) (Module*) = nullptr;
    int32_t (*orderPattern) (Module*, int32_t) = nullptr;
    int32_t (*patternRows) (Module*, int32_t) = nullptr;
    uint8_t (*command) (Module*, int32_t, int32_t, int32_t, int) = nullptr;
    static constexpr int kNote = 0, kInstrument = 1;

    static const Openmpt* load()
    {
        static Openmpt api;
        static const bool ok = [] {
            void* library = dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return false;
            const auto bind = [library] (auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (library, name));
                return fn != nullptr;
            };
            return bind (api.create, "openmpt_module_create_from_memory2") && bind (api.destroy, "openmpt_module_destroy")
                   && bind (api.selectSubsong, "openmpt_module_select_subsong")
                   && bind (api.durationSeconds, "openmpt_module_get_duration_seconds")
                   && bind (api.numPatterns, "openmpt_module_get_num_patterns") && bind (api.numOrders, "openmpt_module_get_num_orders")
                   && bind (api.numChannels, "openmpt_module_get_num_channels")
                   && bind (api.orderPattern, "openmpt_module_get_order_pattern")
                   && bind (api.patternRows, "openmpt_module_get_pattern_num_rows")
                   && bind (api.command, "openmpt_module_get_pattern_row_channel_command");
        }();
        return ok ? &api : nullptr;
    }
};

struct OracleModule
{
    const Openmpt& api;
    Openmpt::Module* module = nullptr;

    OracleModule (const Openmpt& a, const juce::MemoryBlock& bytes) : api (a)
    {
        int error = 0;
        const char* message = nullptr;
        module = api.create (bytes.getData(), bytes.getSize(), [] (const char*, void*) {}, nullptr, nullptr, nullptr, &error,
                             &message, nullptr);
        if (module != nullptr)
            api.selectSubsong (module, 0);
    }
    ~OracleModule()
    {
        if (module != nullptr)
            api.destroy (module);
    }
};

// The MOD files of a game-data package, fetched and unpacked once per run.
struct PackageMods
{
    juce::File folder;
    juce::Array<juce::File> files;
    juce::String whyNot;

    PackageMods()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velmora-mod-oracle-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        juce::ChildProcess fetch;
        const auto script = "cd '" + folder.getFullPathName() + "' && apt-get download -q tecnoballz-data >/dev/null 2>&1"
                            + " && dpkg-deb -x tecnoballz-data_*.deb unpacked";
        if (! fetch.start (juce::StringArray { "sh", "-c", script }) || ! fetch.waitForProcessToFinish (180000)
            || fetch.getExitCode() != 0)
        {
            whyNot = "the Debian package tecnoballz-data could not be downloaded and unpacked";
            return;
        }
        files = folder.getChildFile ("unpacked").findChildFiles (juce::File::findFiles, true, "*.mod");
        files.sort();
        if (files.isEmpty())
            whyNot = "tecnoballz-data holds no MOD files";
    }
    ~PackageMods() { folder.deleteRecursively(); }

    static const PackageMods& get()
    {
        static const PackageMods mods;
        return mods;
    }
};

// Whether a module's length can be checked: a stop (F00) ends the song where
// the import does not. Breaks, jumps, pattern loops and pattern delays are
// followed by every layout.
enum class Timeable
{
    no,
    yes
};

Timeable howTimeable (const juce::MemoryBlock& bytes, const ImportedSong& song)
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
                    return Timeable::no;
            }
    return Timeable::yes;
}

double songSeconds (const Project& project)
{
    double end = 0.0;
    for (const auto& clip : project.clips)
        end = std::max (end, clip.startBeat + clip.lengthBeats);
    double seconds = 0.0, beat = 0.0, bpm = project.bpm;
    for (const auto& point : project.tempoLane)
    {
        if (point.beat >= end)
            break;
        seconds += (point.beat - beat) * 60.0 / bpm;
        beat = point.beat;
        bpm = point.bpm;
    }
    return seconds + (end - beat) * 60.0 / bpm;
}

class ModOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        api = Openmpt::load();
        if (api == nullptr)
            GTEST_SKIP() << "libopenmpt (libopenmpt0) is not installed; scripts/install-deps.sh installs it";
        if (PackageMods::get().files.isEmpty())
            GTEST_SKIP() << PackageMods::get().whyNot;
    }

    const Openmpt* api = nullptr;
};
} // namespace

TEST_F (ModOracleTest, RealModulesAgreeWithAnIndependentPlayer)
{
    int compared = 0, timed = 0;
    for (const auto& file : PackageMods::get().files)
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

        const auto timeable = howTimeable (bytes, song);
        if (timeable == Timeable::no)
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
            EXPECT_NEAR (songSeconds (project), expected, 0.005) << name << " in " << moduleImportModeName (mode);
        }
    }
    EXPECT_GT (compared, 0);
    EXPECT_GT (timed, 0);
    std::cout << "compared " << compared << " modules, timed " << timed << "\n";
}
