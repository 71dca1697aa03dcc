/*
 * Checks how the engine manages insert effects and global effect slots, from adding and moving
 * them to their sound, latency, meters and saved state. An insert exists twice, as a config in the
 * song and as a node with the running processor, and many checks compare the two. The fixture
 * reads configs through readProject and nodes through visitInsert, and measures gain from the
 * master and track scopes. Track -1 stands for the master. The last test watches through a named
 * pipe that effect states are restored while no writer holds the project lock.
 */
#include "engine/AudioEngine.h"
#include "tests/support/EngineTestSupport.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/NativeFxProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace
{
// Gives each test an offline engine with a three-track synth song. The engine member is
// initialised before the constructor body runs, so the song can be loaded there.
struct EngineFixture : ::testing::Test
{
    EngineFixture() { engine.loadProject (test::synthSong (3)); }

    int add (int track, const juce::String& id)
    {
        juce::String error;
        const auto slot = engine.addInsert (track, id, error);
        EXPECT_GE (slot, 0) << error;
        return slot;
    }

    // Lists the ids of the running processors. A node without a native effect, such as a
    // placeholder for a plug-in that could not be created, shows as "-" because the cast then
    // gives null.
    juce::StringArray chainIds (int track)
    {
        juce::StringArray ids;
        for (int k = 0; k < engine.getInsertCount (track); ++k)
            engine.visitInsert (track, k, [&] (const InsertNode& node) {
                auto* native = dynamic_cast<fx::NativeFxProcessor*> (node.processor.get());
                ids.add (native != nullptr ? native->effectId : juce::String ("-"));
            });
        return ids;
    }

    // Lists the ids stored in the song, the counterpart of chainIds. Equal lists mean that configs
    // and nodes are still in step.
    juce::StringArray configIds (int track)
    {
        juce::StringArray ids;
        engine.readProject ([&] (const Project& p) {
            for (const auto& config : track < 0 ? p.masterInserts : p.tracks[(size_t) track].inserts)
                ids.add (config.pluginId);
        });
        return ids;
    }

    // Returns a copy, so the result stays as it was when the engine changes later. The slot is not
    // checked and must exist.
    InsertSlotConfig config (int track, int slot)
    {
        InsertSlotConfig result;
        engine.readProject ([&] (const Project& p) {
            result = (track < 0 ? p.masterInserts : p.tracks[(size_t) track].inserts)[(size_t) slot];
        });
        return result;
    }

    // The pointer leaves the visit and belongs to the effect, so it must not be used after that
    // insert is removed or replaced. It is null if the insert is not native or lacks the
    // parameter.
    juce::RangedAudioParameter* parameter (int track, int slot, const char* id)
    {
        juce::RangedAudioParameter* found = nullptr;
        engine.visitInsert (track, slot, [&] (const InsertNode& node) {
            if (auto* native = dynamic_cast<fx::NativeFxProcessor*> (node.processor.get()))
                found = native->apvts.getParameter (id);
        });
        return found;
    }

    float render (int blocks)
    {
        return test::renderPeak (engine, blocks);
    }

    // RMS of the master's scope over that of one track's, across the newest
    // 2048 samples: the gain that everything after the track's fader applied.
    float masterOverTrack (int track)
    {
        std::vector<float> master (2048), strip (2048);
        EXPECT_TRUE (engine.readTrackScope (-1, master.data(), 2048));
        EXPECT_TRUE (engine.readTrackScope (track, strip.data(), 2048));
        const auto rms = [] (const std::vector<float>& x) {
            double sum = 0.0;
            for (auto v : x)
                sum += (double) v * v;
            return std::sqrt (sum / (double) x.size());
        };
        // The floor keeps a silent track from causing a division by zero.
        return (float) (rms (master) / juce::jmax (rms (strip), 1.0e-9));
    }

    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

TEST_F (EngineFixture, InsertsAppendReplaceAndReportErrors)
{
    EXPECT_TRUE (AudioEngine::isNativeFxId ("velmora.fx.gate"));
    // Ids are matched with regard to case.
    EXPECT_FALSE (AudioEngine::isNativeFxId ("Velmora.fx.gate"));

    add (0, "velmora.fx.gate");
    add (0, "velmora.fx.clipper");
    add (0, "velmora.fx.notch");
    EXPECT_EQ (add (0, "velmora.fx.utility"), 3);

    juce::String error;
    // A position past the end appends instead of failing: 40 becomes slot 4, after the four
    // inserts already there.
    EXPECT_TRUE (engine.createInsert (0, 40, "velmora.fx.exciter", error));
    EXPECT_EQ (chainIds (0).size(), 5);
    EXPECT_EQ (configIds (0)[4], "velmora.fx.exciter");

    // Bypass and wet mix get unusual values first, so that the checks below can show that a
    // replacement starts from the defaults and does not inherit them.
    engine.setInsertBypassed (0, 0, true);
    engine.setInsertWetMix (0, 0, 0.3f);
    EXPECT_TRUE (engine.createInsert (0, 0, "velmora.fx.limiter", error));
    EXPECT_EQ (chainIds (0)[0], "velmora.fx.limiter");
    const auto replaced = config (0, 0);
    EXPECT_FALSE (replaced.bypassed);
    EXPECT_EQ (replaced.wetMix, 1.0f);
    EXPECT_EQ (replaced.pluginName, "Velmora Limiter");
    engine.visitInsert (0, 0, [&] (const InsertNode& node) {
        // Config and node of one insert carry the same id.
        EXPECT_EQ (node.id, replaced.id);
        EXPECT_FALSE (node.bypassed);
    });

    EXPECT_EQ (engine.addInsert (0, "velmora.fx.nosuch", error), -1);
    EXPECT_EQ (error, "Unknown Velmora native effect: velmora.fx.nosuch");
    // The text of the previous failure has to be cleared, because the next call fails without
    // writing a message.
    error.clear();
    EXPECT_EQ (engine.addInsert (9, "velmora.fx.gate", error), -1);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FALSE (engine.createInsert (0, -1, "velmora.fx.gate", error));
    EXPECT_EQ (engine.addInsert (1, "some.vst3.plugin", error), -1); // an offline engine hosts no plug-ins
    EXPECT_FALSE (error.isEmpty());

    const auto before = engine.getEditGeneration();
    // The value is limited to 1.0, which is what the insert already had, and the call still counts
    // as one commit.
    engine.setInsertWetMix (0, 1, 7.0f);
    EXPECT_EQ (config (0, 1).wetMix, 1.0f);
    EXPECT_EQ (engine.getEditGeneration(), before + 1);

    engine.removeInsert (0, 1);
    EXPECT_EQ (chainIds (0), configIds (0));
    EXPECT_EQ (chainIds (0).joinIntoString (","),
               "velmora.fx.limiter,velmora.fx.notch,velmora.fx.utility,velmora.fx.exciter");
}

TEST_F (EngineFixture, MovesAndCopiesKeepConfigsAndNodesTogether)
{
    add (0, "velmora.fx.gate");
    add (0, "velmora.fx.clipper");
    add (0, "velmora.fx.notch");

    // A target past the end means the last place. Moving an insert onto itself or from a slot that
    // does not exist is refused.
    EXPECT_TRUE (engine.moveInsert (0, 0, 10));
    EXPECT_EQ (chainIds (0).joinIntoString (","), "velmora.fx.clipper,velmora.fx.notch,velmora.fx.gate");
    EXPECT_EQ (chainIds (0), configIds (0));
    EXPECT_FALSE (engine.moveInsert (0, 1, 1));
    EXPECT_FALSE (engine.moveInsert (0, 5, 0));
    EXPECT_FALSE (engine.moveOrCopyInsert (0, 0, 0, 2, false)); // copying onto the same strip

    // A moved insert keeps its state, bypass and wet mix but not its sidechain.
    auto* drive = parameter (0, 0, "driveDb");
    ASSERT_NE (drive, nullptr);
    drive->setValueNotifyingHost (0.8f);
    engine.setInsertBypassed (0, 0, true);
    engine.setInsertWetMix (0, 0, 0.4f);
    // The sidechain is set here so that its loss after the move can be seen.
    engine.mutateProject ([] (Project& p) { p.tracks[0].inserts[0].sidechainTrackId = p.tracks[2].id; });

    add (1, "velmora.fx.utility");
    // The insert goes in front of the utility already in slot 0 of track 1, which moves up by one.
    EXPECT_TRUE (engine.moveOrCopyInsert (0, 0, 1, 0, true));
    EXPECT_EQ (chainIds (1).joinIntoString (","), "velmora.fx.clipper,velmora.fx.utility");
    EXPECT_EQ (chainIds (0).joinIntoString (","), "velmora.fx.notch,velmora.fx.gate");
    const auto moved = config (1, 0);
    EXPECT_TRUE (moved.bypassed);
    EXPECT_FLOAT_EQ (moved.wetMix, 0.4f);
    EXPECT_EQ (moved.sidechainTrackId, -1);
    // The parameter is looked up again on the target track, because the old pointer belongs to the
    // insert's former place.
    EXPECT_NEAR (parameter (1, 0, "driveDb")->getValue(), 0.8f, 1e-6);

    // Track 2 receives the whole chain with its order, bypass and parameter values.
    engine.copyTrackInserts (1, 2);
    EXPECT_EQ (chainIds (2), chainIds (1));
    EXPECT_TRUE (config (2, 0).bypassed);
    EXPECT_NEAR (parameter (2, 0, "driveDb")->getValue(), 0.8f, 1e-6);
}

TEST_F (EngineFixture, MasterChainAndEditorTitles)
{
    add (-1, "velmora.fx.limiter");
    // Titles count tracks and inserts from one, so track 1 is "Track 2". Global slots keep their
    // index, written as a hexadecimal digit: slot 10 is "A". Slots without an effect give an empty
    // title.
    EXPECT_EQ (engine.insertEditorTitle (-1, 0), "Master Insert 1 - Velmora Limiter");
    add (1, "velmora.fx.utility");
    EXPECT_EQ (engine.insertEditorTitle (1, 0), "Track 2 FX 1 - Velmora Utility");
    EXPECT_TRUE (engine.insertEditorTitle (1, 4).isEmpty());

    juce::String error;
    ASSERT_TRUE (engine.setGlobalFxSlot (10, "velmora.fx.delay", error)) << error;
    EXPECT_EQ (engine.globalFxEditorTitle (10), "Global FX A - Velmora Tape Delay");
    EXPECT_TRUE (engine.globalFxEditorTitle (11).isEmpty());
}

TEST_F (EngineFixture, LatencyOfUnbypassedInsertsReachesThePlan)
{
    add (1, "velmora.fx.limiter");
    int latency = 0;
    engine.visitInsert (1, 0, [&] (const InsertNode& node) { latency = node.processor->getLatencySamples(); });
    // With a latency of zero, the comparisons below would pass without proving anything.
    ASSERT_GT (latency, 0);

    EXPECT_EQ (engine.copyPlan().insertLatency[1], latency);
    // Track 0 has no latency of its own, so it must wait as long as the limiter on track 1 takes.
    // Bypassing the limiter removes both values from the plan at once.
    EXPECT_EQ (engine.copyPlan().compensationDelay[0], latency);
    engine.setInsertBypassed (1, 0, true);
    EXPECT_EQ (engine.copyPlan().insertLatency[1], 0);
    EXPECT_EQ (engine.copyPlan().compensationDelay[0], 0);
}

TEST_F (EngineFixture, InsertsShapeTheTrackAndTheMaster)
{
    engine.mutateProject ([] (Project& p) { p.tracks[0].gainDb = -12.0f; });
    engine.noteOn (0, 48, 0, 0.9f);
    render (6);
    // With nothing on the master the ratio is 1. This is the reference for the three measurements
    // that follow, each taken after new blocks have refilled the scopes.
    ASSERT_NEAR (masterOverTrack (0), 1.0f, 0.01f);

    // A utility at -24 dB on the master; then half wet mixes it with the dry signal.
    add (-1, "velmora.fx.utility");
    auto* gain = parameter (-1, 0, "gainDb");
    ASSERT_NE (gain, nullptr);
    // The parameter takes values from 0 to 1, so the decibels are converted first. A gain of -24
    // dB is 10^(-24/20) = 0.0631.
    gain->setValueNotifyingHost (gain->convertTo0to1 (-24.0f));
    render (6);
    EXPECT_NEAR (masterOverTrack (0), 0.0631f, 0.003f);

    engine.setInsertWetMix (-1, 0, 0.5f);
    render (6);
    // Half the dry signal plus half the reduced one gives 0.5 + 0.5 * 0.0631 = 0.53.
    EXPECT_NEAR (masterOverTrack (0), 0.5f + 0.5f * 0.0631f, 0.01f);

    engine.setInsertBypassed (-1, 0, true);
    render (6);
    EXPECT_NEAR (masterOverTrack (0), 1.0f, 0.01f);
}

TEST_F (EngineFixture, RemovedAndReplacedEffectsAreFreedAtOnce)
{
    // Copies of a ValueTree share one counted object. Holding the effect's state tree therefore
    // shows whether the effect still exists: once it is destroyed, this copy is the last
    // reference. The reference cast throws if the insert is not a native effect.
    const auto treeOf = [this] (int track, int slot) {
        juce::ValueTree tree;
        engine.visitInsert (track, slot, [&] (const InsertNode& node) {
            tree = dynamic_cast<fx::NativeFxProcessor&> (*node.processor).apvts.state;
        });
        return tree;
    };

    add (0, "velmora.fx.gate");
    add (0, "velmora.fx.clipper");
    const auto removedTree = treeOf (0, 0);
    // The clipper is in slot 1 here and moves to slot 0 once the gate is removed, which is where
    // it gets replaced below.
    const auto replacedTree = treeOf (0, 1);
    ASSERT_GT (removedTree.getReferenceCount(), 1);

    engine.removeInsert (0, 0);
    EXPECT_EQ (removedTree.getReferenceCount(), 1); // only this copy is left: the effect is gone

    juce::String error;
    ASSERT_TRUE (engine.createInsert (0, 0, "velmora.fx.notch", error));
    EXPECT_EQ (replacedTree.getReferenceCount(), 1);

    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.gate", error));
    juce::ValueTree slotTree;
    engine.visitGlobalFxSlot (0, [&] (const GlobalFxSlotRuntime& slot) {
        slotTree = dynamic_cast<fx::NativeFxProcessor&> (*slot.node->processor).apvts.state;
    });
    engine.clearGlobalFxSlot (0);
    EXPECT_EQ (slotTree.getReferenceCount(), 1);
}

TEST_F (EngineFixture, StoredInsertsThatCannotBeCreatedKeepTheirPlace)
{
    add (0, "velmora.fx.gate");
    add (0, "velmora.fx.clipper");
    parameter (0, 1, "driveDb")->setValueNotifyingHost (0.9f);
    engine.setInsertWetMix (0, 1, 0.6f);
    add (-1, "velmora.fx.limiter");

    // The snapshot carries the current parameter values of the effects, so the drive set above can
    // be found again after loading.
    auto song = engine.captureProjectSnapshot();
    auto& inserts = song.tracks[0].inserts;
    InsertSlotConfig missing;
    missing.id = 4242;
    missing.pluginId = "vst3.missing.plugin";
    missing.pluginName = "Gone Plug-in";
    missing.bypassed = true;
    missing.stateBase64 = "c29tZSBzdGF0ZQ==";
    // The unknown plug-in goes in front, so the gate and the clipper move up to slots 1 and 2.
    // Skipping it on loading would shift later edits to the wrong insert.
    inserts.insert (inserts.begin(), missing);
    song.globalFx[5] = { 77, "velmora.fx.retired", "Old Effect", true, 1.0f, -1, 0.5f, "b2xk" };
    // The return level of 2.5 is above the limit and must be loaded as 2.0.
    song.globalFx[6] = { 78, "velmora.fx.delay", "Velmora Tape Delay", true, 1.0f, -1, 2.5f, "" };

    engine.loadProject (song);
    EXPECT_EQ (chainIds (0).joinIntoString (","), "-,velmora.fx.gate,velmora.fx.clipper");
    EXPECT_NEAR (parameter (0, 2, "driveDb")->getValue(), 0.9f, 1e-6);
    EXPECT_FLOAT_EQ (config (0, 2).wetMix, 0.6f);
    engine.visitInsert (0, 2, [] (const InsertNode& node) { EXPECT_FLOAT_EQ (node.wet, 0.6f); });
    EXPECT_EQ (chainIds (-1).joinIntoString (","), "velmora.fx.limiter");

    engine.visitGlobalFxSlot (6, [] (const GlobalFxSlotRuntime& slot) {
        ASSERT_NE (slot.node, nullptr);
        EXPECT_TRUE (slot.node->bypassed);
        EXPECT_EQ (slot.returnLevel, 2.0f);
    });
    // Unlike an insert chain, a global slot needs no placeholder: the node stays null and the song
    // keeps the entry.
    engine.visitGlobalFxSlot (5, [] (const GlobalFxSlotRuntime& slot) { EXPECT_EQ (slot.node, nullptr); });

    // Edits after the placeholder address the right insert, and saving writes
    // the entry that could not be created back exactly as it came.
    engine.setInsertBypassed (0, 2, true);
    EXPECT_TRUE (config (0, 2).bypassed);
    const auto saved = engine.captureProjectSnapshot();
    EXPECT_EQ (saved.tracks[0].inserts[0], missing);
    EXPECT_EQ (saved.globalFx[5], song.globalFx[5]);
    EXPECT_EQ (saved.tracks[0].inserts.size(), 3u);
    // Rendering must cope with the placeholder, which has no processor to run.
    render (2);
}

TEST_F (EngineFixture, GlobalSlotsSetClearBypassAndReturnLevel)
{
    juce::String error;
    // Valid slots end at 15.
    EXPECT_FALSE (engine.setGlobalFxSlot (16, "velmora.fx.delay", error));
    EXPECT_FALSE (engine.setGlobalFxSlot (0, "velmora.fx.nosuch", error));
    EXPECT_EQ (error, "Unknown Velmora native effect: velmora.fx.nosuch");

    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.utility", error));
    engine.mutateProject ([] (Project& p) {
        p.tracks[0].gainDb = -12.0f;
        p.tracks[0].setSendLevel (0, 1.0f);
    });
    engine.noteOn (0, 48, 0, 0.9f);
    render (6);
    // The track arrives once directly and once through the slot, at send 1.0 and return 1.0, which
    // makes 1 + 1 = 2. Raising the return to its limit of 2.0 gives 1 + 2 = 3.
    EXPECT_NEAR (masterOverTrack (0), 2.0f, 0.02f); // the dry track plus a unity return

    engine.setGlobalFxReturnLevel (0, 2.5f);
    engine.readProject ([] (const Project& p) { EXPECT_EQ (p.globalFx[0].level, 2.0f); });
    render (6);
    EXPECT_NEAR (masterOverTrack (0), 3.0f, 0.03f);

    engine.setGlobalFxBypassed (0, true);
    render (6);
    // A bypassed slot returns nothing at all. If it passed its input through instead, the ratio
    // would stay at 3.
    EXPECT_NEAR (masterOverTrack (0), 1.0f, 0.01f);
    engine.setGlobalFxBypassed (0, false);
    render (6);
    EXPECT_NEAR (masterOverTrack (0), 3.0f, 0.03f);

    int tail = -1;
    engine.visitGlobalFxSlot (0, [&] (const GlobalFxSlotRuntime& slot) { tail = slot.tailSamplesLeft; });
    // The tail must be running, or the zero expected after the replacement would mean nothing.
    EXPECT_GT (tail, 0);

    // Replacing the effect stops the old tail at once and resets the slot.
    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.gate", error));
    engine.visitGlobalFxSlot (0, [&] (const GlobalFxSlotRuntime& slot) {
        EXPECT_EQ (slot.tailSamplesLeft, 0);
        EXPECT_EQ (slot.returnLevel, 1.0f);
    });
    engine.readProject ([] (const Project& p) {
        EXPECT_EQ (p.globalFx[0].pluginId, "velmora.fx.gate");
        EXPECT_EQ (p.globalFx[0].level, 1.0f);
    });

    engine.clearGlobalFxSlot (0);
    engine.readProject ([] (const Project& p) { EXPECT_TRUE (p.globalFx[0].isEmpty()); });
    engine.visitGlobalFxSlot (0, [] (const GlobalFxSlotRuntime& slot) {
        // A cleared slot still publishes a chain, an empty one, and not a null pointer.
        ASSERT_NE (slot.publishedChain, nullptr);
        EXPECT_TRUE (slot.publishedChain->empty());
    });
}

TEST_F (EngineFixture, MetersAndScopesAreReadForTracksAndTheMaster)
{
    engine.noteOn (1, 60, 0, 0.9f);
    render (4);

    EXPECT_GT (engine.getTrackMeterLevels (1).peakL.load(), 0.0f);
    EXPECT_EQ (engine.getTrackMeterLevels (0).peakL.load(), 0.0f);
    const auto none = engine.getTrackMeterLevels (31);
    // A track the song does not have reads as silent levels.
    EXPECT_EQ (none.peakL.load() + none.peakR.load() + none.rmsL.load() + none.rmsR.load() + none.clipPeak.load(), 0.0f);

    std::vector<float> scope (2048);
    EXPECT_TRUE (engine.readTrackScope (1, scope.data(), 2048));
    EXPECT_GT (*std::max_element (scope.begin(), scope.end()), 0.0f);
    // Shorter reads are allowed. Refused are more than 2048 samples, a count of zero, a null
    // target and a track that does not exist.
    EXPECT_TRUE (engine.readTrackScope (-1, scope.data(), 16));
    EXPECT_FALSE (engine.readTrackScope (1, scope.data(), 2049));
    EXPECT_FALSE (engine.readTrackScope (1, scope.data(), 0));
    EXPECT_FALSE (engine.readTrackScope (1, nullptr, 16));
    EXPECT_FALSE (engine.readTrackScope (40, scope.data(), 16));

    // A master block whose peak before the soft clipper is far above 1 holds the clip.
    engine.mutateProject ([] (Project& p) { p.masterGainDb = 12.0f; p.tracks[1].gainDb = 12.0f; });
    render (4);
    // Two gains of 12 dB multiply the signal by about 15.8. The held value is above 1 because it
    // is taken before the soft clipper, whose output stays below 1.
    EXPECT_GT (engine.masterLevels().clipPeak.load(), 1.0f);
    engine.resetPeakHold (-1);
    EXPECT_EQ (engine.masterLevels().clipPeak.load(), 0.0f);

    // After a song with fewer tracks, track 1 no longer exists: no levels, no scope.
    ASSERT_GT (engine.getTrackMeterLevels (1).peakL.load(), 0.0f);
    engine.loadProject (test::synthSong (1));
    // The engine keeps the runtime of a removed track, so old levels could still be lying there.
    // The reads must go by the song's present track count.
    EXPECT_EQ (engine.getTrackMeterLevels (1).peakL.load(), 0.0f);
    EXPECT_EQ (engine.getTrackMeterLevels (1).rmsL.load(), 0.0f);
    EXPECT_FALSE (engine.readTrackScope (1, scope.data(), 16));
}

namespace
{
// Stands in for an impulse-response file: a named pipe. Opening it for
// reading blocks until this side opens it for writing, so each time the
// convolution starts reading the file the probe sees it and looks at the
// engine's project lock at that very moment. It then closes its end: the
// reader gets an empty file, and the decode fails without harm.
class ImpulseFileProbe
{
public:
    explicit ImpulseFileProbe (const AudioEngine& e)
        : engine (e),
          file (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-ir-probe", ".wav"))
    {
        created = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        // The thread starts last, when the other members are ready. If the pipe could not be
        // created, the loop finds nothing to open and simply runs until stop is set.
        watcher = std::thread ([this] { watch(); });
    }

    ~ImpulseFileProbe()
    {
        // The thread must have ended before the file and the members it uses disappear. Destroying
        // a thread that was not joined would end the program.
        stop = true;
        watcher.join();
        file.deleteFile();
    }

    bool isReady() const { return created; }
    juce::String path() const { return file.getFullPathName(); }
    int reads() const { return readCount.load(); }
    bool readInsideWriterSection() const { return underWriter.load(); }

    // Resets the findings between cases. The watcher keeps running meanwhile, which is why both
    // values are atomic.
    void clear()
    {
        readCount = 0;
        underWriter = false;
    }

private:
    void watch()
    {
        while (! stop)
        {
            // Succeeds only while a reader has the pipe open (or is opening it).
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                continue;
            }
            // A negative lock value means that a writer holds the lock. The look is taken before
            // the pipe is closed, and underWriter stays set until clear(), so one bad read is
            // enough to be noticed.
            if (engine.projectLockValue() < 0)
                underWriter = true;
            ++readCount;
            ::close (fd);
            // The pause gives the reader time to see the end of the file and close it. One read
            // may still be counted more than once, so callers should test for at least one.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Used from the watcher thread, so the engine has to outlive the probe.
    const AudioEngine& engine;
    juce::File file;
    bool created = false;
    std::atomic<bool> stop { false };
    std::atomic<int> readCount { 0 };
    std::atomic<bool> underWriter { false };
    std::thread watcher;
};
} // namespace

// Restoring a convolution's state reads its impulse-response file, which must
// never happen while the writer holds the lock the render waits for; the copy
// still gets the source's state.
TEST_F (EngineFixture, CopiedAndLoadedStatesAreRestoredOutsideTheWriterSection)
{
    ImpulseFileProbe probe (engine);
    ASSERT_TRUE (probe.isReady());

    const auto convolution = [this] (int track, int slot) {
        fx::ConvolutionIrFx* found = nullptr;
        engine.visitInsert (track, slot, [&] (const InsertNode& node) {
            found = dynamic_cast<fx::ConvolutionIrFx*> (node.processor.get());
        });
        return found;
    };

    add (0, "velmora.fx.convolution");
    auto* source = convolution (0, 0);
    ASSERT_NE (source, nullptr);
    source->apvts.getParameter ("mix")->setValueNotifyingHost (0.8f);
    // The path is written into the state tree, so each copy made from this state tries to open the
    // pipe when it is restored.
    source->apvts.state.setProperty ("irFilePath", probe.path(), nullptr);

    // Each case leaves one restored convolution behind, found by `result`.
    struct Case
    {
        const char* name;
        std::function<void()> action;
        std::function<fx::NativeFxProcessor*()> result;
    };

    const auto globalSlot = [this] (int slot) {
        fx::NativeFxProcessor* found = nullptr;
        engine.visitGlobalFxSlot (slot, [&] (const GlobalFxSlotRuntime& runtime) {
            if (runtime.node != nullptr)
                found = dynamic_cast<fx::NativeFxProcessor*> (runtime.node->processor.get());
        });
        return found;
    };

    const Case cases[] = {
        { "copying one insert", [this] { EXPECT_TRUE (engine.moveOrCopyInsert (0, 0, 1, 0, false)); },
          [&] { return convolution (1, 0); } },
        { "copying a track's inserts", [this] { engine.copyTrackInserts (0, 2); }, [&] { return convolution (2, 0); } },
        { "loading a song's inserts and global slots",
          [this] {
              auto song = engine.captureProjectSnapshot();
              // A global slot has the same config type as an insert, so the convolution's entry
              // can be reused with its state. Slot 3 then restores its own copy, bypassed.
              song.globalFx[3] = song.tracks[0].inserts[0];
              song.globalFx[3].bypassed = true;
              engine.loadProject (song);
          },
          [&] { return globalSlot (3); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reads from the setup or an earlier case must not count for this one.
        probe.clear();
        c.action();
        // Without at least one read, the next check would pass although nothing was restored.
        EXPECT_GE (probe.reads(), 1) << "the impulse response named by the state was not read";
        EXPECT_FALSE (probe.readInsideWriterSection());

        auto* restored = c.result();
        ASSERT_NE (restored, nullptr);
        EXPECT_NEAR (restored->apvts.getParameter ("mix")->getValue(), 0.8f, 1e-6);
        EXPECT_EQ (restored->apvts.state.getProperty ("irFilePath").toString(), probe.path());
    }

    // The bypass must arrive in both places, the running node and the song.
    engine.visitGlobalFxSlot (3, [] (const GlobalFxSlotRuntime& slot) { EXPECT_TRUE (slot.node->bypassed); });
    engine.readProject ([] (const Project& p) { EXPECT_TRUE (p.globalFx[3].bypassed); });
}
