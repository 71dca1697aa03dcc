#pragma once

// Independent oracles for the tracker-module readers, used by the tests only:
// libopenmpt for pattern data and durations, libxmp for decoded sample PCM,
// both loaded with dlopen so the build never depends on them, and the
// module files of Debian game-data packages, fetched at test time.
#include "import/module/ImportedSong.h"
#include "document/Project.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace velmora::test
{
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
    const char* (*formatCommand) (Module*, int32_t, int32_t, int32_t, int) = nullptr;
    void (*freeString) (const char*) = nullptr;
    static constexpr int kNote = 0, kInstrument = 1, kEffect = 3, kParameter = 5;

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
                   && bind (api.command, "openmpt_module_get_pattern_row_channel_command")
                   && bind (api.formatCommand, "openmpt_module_format_pattern_row_channel_command")
                   && bind (api.freeString, "openmpt_free_string");
        }();
        return ok ? &api : nullptr;
    }

    // The cell's effect as the module's own tracker writes it, e.g. "SE1"; empty for none.
    juce::String effectText (Module* module, int pattern, int row, int channel) const
    {
        const auto text = [&] (int what) {
            const char* s = formatCommand (module, pattern, row, channel, what);
            juce::String result (s != nullptr ? s : "");
            freeString (s);
            return result.trim();
        };
        const auto letter = text (kEffect);
        return letter.isEmpty() || letter == "." ? juce::String() : letter + text (kParameter);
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
    OracleModule (const OracleModule&) = delete;
    OracleModule& operator= (const OracleModule&) = delete;
};

// The few parts of libxmp's C interface that give a module's decoded samples.
struct Xmp
{
    struct Sample
    {
        char name[32];
        int len, lps, lpe, flg;
        unsigned char* data;
    };
    struct Envelope
    {
        int flg, npt, scl, sus, sue, lps, lpe;
        short data[64];
    };
    struct SubInstrument
    {
        int vol, gvl, pan, xpo, fin, vwf, vde, vra, vsw, rvv, sid, nna, dct, dca, ifc, ifr;
    };
    struct Instrument
    {
        char name[32];
        int vol, nsm, rls;
        Envelope aei, pei, fei;
        struct
        {
            unsigned char ins;
            signed char xpo;
        } map[121];
        SubInstrument* sub;
        void* extra;
    };
    struct Module
    {
        char name[64], type[64];
        int pat, trk, chn, ins, smp, spd, bpm, len, rst, gvl;
        void** xxp;
        void** xxt;
        Instrument* xxi;
        Sample* xxs;
    };
    struct ModuleInfo
    {
        unsigned char md5[16];
        int volBase;
        Module* mod;
        char* comment;
        int numSequences;
        void* seqData;
    };
    static constexpr int kSample16Bit = 1;

    void* (*createContext)() = nullptr;
    void (*freeContext) (void*) = nullptr;
    int (*loadFromMemory) (void*, const void*, long) = nullptr;
    void (*releaseModule) (void*) = nullptr;
    void (*moduleInfo) (void*, ModuleInfo*) = nullptr;

    static const Xmp* load()
    {
        static Xmp api;
        static const bool ok = [] {
            void* library = dlopen ("libxmp.so.4", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return false;
            const auto bind = [library] (auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (library, name));
                return fn != nullptr;
            };
            return bind (api.createContext, "xmp_create_context") && bind (api.freeContext, "xmp_free_context")
                   && bind (api.loadFromMemory, "xmp_load_module_from_memory") && bind (api.releaseModule, "xmp_release_module")
                   && bind (api.moduleInfo, "xmp_get_module_info");
        }();
        return ok ? &api : nullptr;
    }

    struct Decoded
    {
        std::vector<float> frames;
        int loopStart = 0, loopEnd = 0; // loopEnd 0: no loop
        int flags = 0;

        // Frames libxmp rewrites for its own player, not the file's: past a
        // loop's end it copies the loop's first frames (a ping-pong loop's
        // last ones, mirrored) for its interpolator, and it leaves the last few
        // frames of some IT-compressed samples silent.
        bool isPlayerFrame (int frame) const
        {
            const auto size = (int) frames.size();
            if (loopEnd > 0 && frame >= loopEnd)
            {
                const bool pingPong = (flags & kSampleLoopPingPong) != 0;
                const int source = pingPong ? 2 * loopEnd - 1 - frame : loopStart + frame - loopEnd;
                if ((pingPong || frame < loopEnd + 4) && source >= 0 && source < size && frames[(size_t) frame] == frames[(size_t) source])
                    return true;
            }
            if (frame >= size - 8)
                return std::all_of (frames.begin() + frame, frames.end(), [] (float v) { return v == 0.0f; });
            return false;
        }
    };
    static constexpr int kSampleLoop = 2, kSampleLoopPingPong = 4;

    // Each sample's frames as floats (8-bit values / 128, 16-bit / 32768), by
    // libxmp's sample index, or with `firstOfInstrument` by instrument: the
    // first of its samples with two frames or more.
    std::vector<Decoded> decodedSamples (const juce::MemoryBlock& bytes, bool firstOfInstrument = false) const
    {
        std::vector<Decoded> samples;
        void* context = createContext();
        if (loadFromMemory (context, bytes.getData(), (long) bytes.getSize()) == 0)
        {
            ModuleInfo info {};
            moduleInfo (context, &info);
            for (int i = 0; info.mod != nullptr && i < info.mod->smp; ++i)
            {
                const auto& sample = info.mod->xxs[i];
                Decoded decoded;
                decoded.flags = sample.flg;
                if ((sample.flg & kSampleLoop) != 0)
                {
                    decoded.loopStart = sample.lps;
                    decoded.loopEnd = sample.lpe;
                }
                auto& frames = decoded.frames;
                for (int f = 0; sample.data != nullptr && f < sample.len; ++f)
                    frames.push_back ((sample.flg & kSample16Bit) != 0 ? (float) reinterpret_cast<const int16_t*> (sample.data)[f] / 32768.0f
                                                                       : (float) (int8_t) sample.data[f] / 128.0f);
                samples.push_back (std::move (decoded));
            }
            if (firstOfInstrument && info.mod != nullptr)
            {
                std::vector<Decoded> byInstrument;
                for (int i = 0; i < info.mod->ins; ++i)
                {
                    const auto& instrument = info.mod->xxi[i];
                    Decoded chosen;
                    for (int k = 0; k < instrument.nsm; ++k)
                    {
                        const int sid = instrument.sub[k].sid;
                        if (sid >= 0 && sid < (int) samples.size() && samples[(size_t) sid].frames.size() >= 2)
                        {
                            chosen = samples[(size_t) sid];
                            break;
                        }
                    }
                    byInstrument.push_back (std::move (chosen));
                }
                samples = std::move (byInstrument);
            }
            releaseModule (context);
        }
        freeContext (context);
        return samples;
    }
};

// The module files of a game-data package, fetched and unpacked once per run.
struct PackageModules
{
    juce::File folder;
    juce::Array<juce::File> files;
    juce::String whyNot;

    PackageModules (const juce::String& package, const juce::String& pattern)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velmora-oracle-" + package + "-" + juce::String ((int) getpid()) + "-"
                                    + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        juce::ChildProcess fetch;
        const auto script = "cd '" + folder.getFullPathName() + "' && apt-get download -q " + package + " >/dev/null 2>&1"
                            + " && dpkg-deb -x " + package + "_*.deb unpacked";
        if (! fetch.start (juce::StringArray { "sh", "-c", script }) || ! fetch.waitForProcessToFinish (180000)
            || fetch.getExitCode() != 0)
        {
            whyNot = "the Debian package " + package + " could not be downloaded and unpacked";
            return;
        }
        files = folder.getChildFile ("unpacked").findChildFiles (juce::File::findFiles, true, pattern);
        files.sort();
        if (files.isEmpty())
            whyNot = package + " holds no " + pattern + " files";
    }
    ~PackageModules() { folder.deleteRecursively(); }

    static const PackageModules& get (const juce::String& package, const juce::String& pattern)
    {
        static std::map<juce::String, std::unique_ptr<PackageModules>> fetched;
        auto& entry = fetched[package + " " + pattern];
        if (entry == nullptr)
            entry = std::make_unique<PackageModules> (package, pattern);
        return *entry;
    }
};

// Every module file of the game-data packages the whole-set oracles
// measure; none, with the reason in `whyNot`, where a package cannot be had.
inline juce::Array<juce::File> gameDataModules (juce::String& whyNot)
{
    static const char* const packages[] = { "tecnoballz-data", "pingus-data",    "njam-data",          "bomberclone-data",
                                            "circuslinux-data", "penguin-command", "monsterz-data",      "gweled",
                                            "heroes-sound-tracks", "open-invaders-data", "ceferino-data", "powermanga-data" };
    juce::Array<juce::File> files;
    for (const auto* package : packages)
    {
        const auto& fetched = PackageModules::get (package, "*.mod;*.xm;*.s3m;*.it;*.zik");
        if (fetched.files.isEmpty())
        {
            whyNot = fetched.whyNot;
            return {};
        }
        files.addArray (fetched.files);
    }
    return files;
}

// The new song's length in seconds, through its tempo lane.
inline double songSeconds (const Project& project)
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
} // namespace velmora::test

#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::test
{
// How far a module's length can be checked, judged from one effect as the
// module's tracker writes it. Stops and tempo slides that repeat the last
// one change the time no layout keeps. Breaks, jumps, pattern loops and pattern delays are followed
// by every layout; `followingFlow` marks the modules whose length depends on
// following them.
enum class Timeable
{
    straightThrough,
    followingFlow,
    no
};

using EffectTiming = std::function<Timeable (const juce::String& effect, int position, bool lastPosition)>;

// Orders as both sides play them: entries past the pattern count are skipped, an end marker stops the list.
inline std::vector<int> playedOrders (const std::vector<int>& orders, int patternCount)
{
    std::vector<int> played;
    for (auto o : orders)
    {
        if (o == 0xFFFF)
            break;
        if (o >= 0 && o < patternCount)
            played.push_back (o);
    }
    return played;
}

struct OracleTally
{
    int compared = 0, timed = 0, samplesCompared = 0;
};

// Reads each file, compares the raw song with libopenmpt (patterns, rows,
// orders, each cell's note and instrument) and libxmp (each mono sample's
// PCM), and, where the effects allow, the new song's length with the
// oracle's duration. `instrumentsAreSamples` false: the cell's instrument is
// compared only as present or not, since ours names the sample it plays.
// `oracleNoteOffset` is added to ours where the oracle numbers a format's
// notes apart from what it plays (rendering settles those); with
// `compareSamples` false the caller compares PCM its own way.
inline OracleTally compareWithOracles (const juce::Array<juce::File>& files, const juce::File& scratch,
                                       const EffectTiming& timing, const std::function<bool (const juce::MemoryBlock&)>& instrumentsAreSamples,
                                       bool samplePerInstrument = false, int oracleNoteOffset = 0, bool compareSamples = true,
                                       bool keysChooseSamples = false)
{
    OracleTally tally;
    const auto* api = Openmpt::load();
    const auto* xmp = Xmp::load();
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        const auto name = file.getFileName();
        ImportedSong song;
        juce::String error;
        if (! readTrackerModuleData (bytes.getData(), bytes.getSize(), name, song, error))
        {
            ADD_FAILURE() << name << ": " << error;
            continue;
        }
        OracleModule oracle (*api, bytes);
        if (oracle.module == nullptr)
        {
            ADD_FAILURE() << name << ": the oracle cannot read it";
            continue;
        }
        ++tally.compared;
        const int patternCount = api->numPatterns (oracle.module);
        EXPECT_EQ (patternCount, (int) song.patterns.size()) << name;
        std::vector<int> theirOrders;
        for (int o = 0; o < api->numOrders (oracle.module); ++o)
            theirOrders.push_back (api->orderPattern (oracle.module, o));
        const auto orders = playedOrders (song.orders, (int) song.patterns.size());
        EXPECT_EQ (playedOrders (theirOrders, patternCount), orders) << name;

        const bool sameInstruments = instrumentsAreSamples (bytes);
        // Where each key of an instrument names its sample and note (IT's
        // keyboard), ours are what the key plays: a note of ours must be one
        // of the pattern's, and the samples are compared as the file stores
        // them, read without instruments.
        const bool keysPlay = keysChooseSamples && ! sameInstruments;
        int mismatches = 0;
        for (int p = 0; p < std::min (patternCount, (int) song.patterns.size()); ++p)
        {
            const auto& pattern = song.patterns[(size_t) p];
            EXPECT_EQ (api->patternRows (oracle.module, p), pattern.rows) << name << " pattern " << p;
            for (int r = 0; r < std::min (pattern.rows, api->patternRows (oracle.module, p)); ++r)
                for (int c = 0; c < song.channelCount; ++c)
                {
                    const auto& cell = pattern.cells[(size_t) r][(size_t) c];
                    const int note = api->command (oracle.module, p, r, c, Openmpt::kNote);
                    const int instrument = api->command (oracle.module, p, r, c, Openmpt::kInstrument);
                    const int ourNote = cell.note >= 0 ? cell.note + 1 + oracleNoteOffset : 0;
                    const int theirNote = note >= 1 && note <= 120 ? note : 0;
                    const int ourInstrument = cell.instrument >= 0 ? (sameInstruments ? cell.instrument + 1 : 1) : 0;
                    const int theirInstrument = sameInstruments ? instrument : (instrument > 0 ? 1 : 0);
                    const bool differs = keysPlay ? cell.hasNote() && theirNote == 0
                                                  : ourNote != theirNote || ourInstrument != theirInstrument;
                    if (differs && mismatches++ < 5)
                        ADD_FAILURE() << name << " pattern " << p << " row " << r << " channel " << c << ": note " << ourNote
                                      << " instrument " << ourInstrument << ", the oracle says " << theirNote << " and "
                                      << theirInstrument;
                }
        }

        if (keysPlay)
        {
            juce::MemoryBlock asSamples (bytes);
            static_cast<uint8_t*> (asSamples.getData())[44] &= (uint8_t) ~4;
            song = {};
            EXPECT_TRUE (readTrackerModuleData (asSamples.getData(), asSamples.getSize(), name, song, error)) << name;
        }
        if (xmp != nullptr && compareSamples)
        {
            const auto decoded = xmp->decodedSamples (bytes, samplePerInstrument);
            for (size_t s = 0; s < song.samples.size() && s < decoded.size(); ++s)
            {
                const auto& audio = song.samples[s].audio;
                const auto& theirs = decoded[s].frames;
                if (audio.getNumChannels() != 1 || theirs.empty())
                    continue;
                ++tally.samplesCompared;
                if (audio.getNumSamples() != (int) theirs.size())
                {
                    ADD_FAILURE() << name << " sample " << s << ": " << audio.getNumSamples() << " frames, the oracle has "
                                  << theirs.size();
                    continue;
                }
                int differing = 0, first = -1;
                for (int f = 0; f < audio.getNumSamples(); ++f)
                    if (audio.getSample (0, f) != theirs[(size_t) f] && ! decoded[s].isPlayerFrame (f) && differing++ == 0)
                        first = f;
                EXPECT_EQ (differing, 0) << name << " sample " << s << " first differs at frame " << first << " of " << theirs.size()
                                         << ": " << (first >= 0 ? audio.getSample (0, first) : 0.0f) << " against "
                                         << (first >= 0 ? theirs[(size_t) first] : 0.0f) << " loop " << decoded[s].loopStart << ".."
                                         << decoded[s].loopEnd;
            }
        }

        auto timeable = Timeable::straightThrough;
        for (size_t position = 0; position < orders.size() && timeable != Timeable::no; ++position)
        {
            const int p = orders[position];
            for (int r = 0; r < song.patterns[(size_t) p].rows; ++r)
                for (int c = 0; c < song.channelCount; ++c)
                {
                    const auto effect = api->effectText (oracle.module, p, r, c);
                    if (effect.isNotEmpty())
                        timeable = std::max (timeable, timing (effect, (int) position, position + 1 == orders.size()));
                }
        }
        if (timeable == Timeable::no)
        {
            std::cout << "not timed: " << name << "\n";
            continue;
        }
        ++tally.timed;
        const double expected = api->durationSeconds (oracle.module);
        // The oracle plays whole samples of 48 kHz audio per tick, cut down
        // from 2.5 / tempo seconds. At one tempo throughout that scales the
        // whole song; where the tempo changes, up to a sample a tick is allowed.
        std::vector<int> tempos { (int) song.tempo };
        for (auto p : orders)
            for (const auto& row : song.patterns[(size_t) p].cells)
                for (const auto& cell : row)
                    if (cell.tempo >= 32)
                        tempos.push_back (cell.tempo);
        const int fastest = *std::max_element (tempos.begin(), tempos.end());
        const bool oneTempo = std::all_of (tempos.begin(), tempos.end(), [&] (int t) { return t == fastest; });
        const double tickSamples = 48000.0 * 2.5 / fastest;
        const double scale = oneTempo ? std::floor (tickSamples) / tickSamples : 1.0;
        const double tolerance = 0.005 + (oneTempo ? 0.0 : expected / (2.5 / fastest) / 48000.0);
        for (auto mode : { ModuleImportMode::straight, ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        {
            Project project;
            const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), name, project, scratch, mode);
            if (! result.ok)
            {
                ADD_FAILURE() << name << ": " << result.error;
                continue;
            }
            // Rows faster than 300 BPM at 16 rows a beat are beyond the song document.
            if (project.patterns.front().stepsPerBeat == 16
                && std::any_of (project.tempoLane.begin(), project.tempoLane.end(),
                                [] (const TempoPoint& point) { return point.bpm >= 300.0; }))
            {
                std::cout << "not timed: " << name << " leaves the tempo range\n";
                continue;
            }
            EXPECT_NEAR (songSeconds (project) * scale, expected, tolerance) << name << " in " << moduleImportModeName (mode);
        }
    }
    return tally;
}

// Scream Tracker and Impulse Tracker effects, by letter.
inline Timeable s3mEffectTiming (const juce::String& effect, int position, bool lastPosition)
{
    const auto letter = effect[0];
    const int parameter = effect.substring (1).getHexValue32();
    // T00 slides by the last slide's amount, which the import does not keep.
    if ((letter == 'T' && (parameter == 0x00 || parameter == 0x10)) || (letter == 'A' && parameter == 0))
        return Timeable::no;
    if ((letter == 'C' && parameter != 0) || (letter == 'B' && ! (parameter == position + 1 || (lastPosition && parameter <= position))))
        return Timeable::followingFlow;
    return Timeable::straightThrough;
}
} // namespace velmora::test

namespace velmora::test
{
// FastTracker II effects, as libopenmpt writes them: ProTracker letters, E and a digit for the extended ones.
inline Timeable xmEffectTiming (const juce::String& effect, int position, bool lastPosition)
{
    const auto letter = effect[0];
    const int parameter = effect.substring (1).getHexValue32();
    if (letter == 'F' && parameter == 0)
        return Timeable::no;
    if ((letter == 'D' && parameter != 0) || (letter == 'B' && ! (parameter == position + 1 || (lastPosition && parameter <= position))))
        return Timeable::followingFlow;
    return Timeable::straightThrough;
}
} // namespace velmora::test
