/*
 * Drives an AudioEngine with the fixture synth hosted as an instrument, from adding and replacing
 * it through programs, preset files and banks to offline renders, snapshots and editor windows.
 * Set-up scans the fixture folder with the engine's own host and keeps the synth's identifier,
 * which the tests then pass to the engine. Checks look at two sides that have to agree: the
 * instrument record in a copy of the project, and the live processor reached through the engine's
 * runtime callback. The synth's level parameter serves as the marker that shows which state an
 * instance holds.
 */
#include "PluginHostTestSupport.h"

#include "engine/AudioEngine.h"
#include "engine/ExportTestSongs.h"
#include "engine/OfflineRender.h"
#include "document/ProjectSerializer.h"
#include "instruments/PluginPresetFiles.h"

#include <cstdlib>
#include <cstring>

using namespace velmora;

namespace
{
// A main engine whose plug-in host knows the fixture plug-ins.
class PluginInstrumentTest : public test::PluginHostTest
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on a filled
    // plug-in list and a non-empty synthId. A scan that never completes gives -1 and fails the
    // count check too.
    void SetUp() override
    {
        engine = std::make_unique<AudioEngine>();
        auto& host = *engine->getPluginHost();
        ASSERT_GE (scanAndWait (host, juce::FileSearchPath (fixtureFolder().getFullPathName())), 2);
        synthId = identifierOf (host, "Velmora Test Synth");
        ASSERT_TRUE (synthId.isNotEmpty());
    }

    // Ends the engine and the plug-ins it hosts while the rest of the fixture still stands.
    void TearDown() override { engine.reset(); }

    // Copies the whole project on each call, so a record fetched earlier does not follow later
    // changes and has to be read again. An index out of range throws, a negative one included, as
    // the cast turns it into a huge number.
    Instrument recordAt (int index) const { return engine->copyProject().instruments.at ((size_t) index); }

    // Gives null when the instrument has no runtime or its runtime has no plug-in. The pointer
    // outlives the callback but is only borrowed: replacing or removing the instrument ends the
    // instance behind it.
    juce::AudioProcessor* pluginAt (int index) const
    {
        juce::AudioProcessor* plugin = nullptr;
        engine->withInstrumentRuntime (index, [&] (Instrument*, InstrumentRuntime* r) { plugin = r != nullptr ? r->plugin.get() : nullptr; });
        return plugin;
    }

    // Parameter 0 is the fixture synth's Level, read as a normalised value from 0 to 1.
    static float levelOf (juce::AudioProcessor* plugin) { return plugin->getParameters()[0]->getValue(); }

    // Asks the live instance, not the project record, so two calls can be compared to tell whether
    // the plug-in's state changed. The instrument must have an instance.
    juce::MemoryBlock stateOf (int index) const
    {
        juce::MemoryBlock state;
        pluginAt (index)->getStateInformation (state);
        return state;
    }

    // Holds one note on the instrument for a few chunks; returns the first
    // left sample of the last chunk.
    static float playNote (AudioEngine& e, int instrument)
    {
        juce::AudioBuffer<float> out (2, 256);
        e.noteOn (0, 60, instrument, 1.0f);
        float last = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            out.clear();
            e.renderBlock (out);
            // After four chunks this is the sample at frame 3 * 256 = 768 of the note.
            last = out.getSample (0, 0);
        }
        // The release goes through one more chunk, so that the note is no longer held when the
        // next step of a test uses the engine.
        e.noteOff (0, 60, instrument);
        out.clear();
        e.renderBlock (out);
        return last;
    }

    std::unique_ptr<AudioEngine> engine;
    // The identifier depends on where the fixture lies on disk, so it is looked up by name after
    // the scan instead of being written out here.
    juce::String synthId;
};
} // namespace

TEST_F (PluginInstrumentTest, AddingHostsIndependentInstancesWithTheirProgramNames)
{
    juce::String error;
    const auto first = engine->addVstInstrument (synthId, error);
    // The second call has to make an instance of its own, which the pointer comparison below
    // shows; sharing one would let a change to either instrument alter both.
    const auto second = engine->addVstInstrument (synthId, error);
    ASSERT_GE (first, 0) << error;
    ASSERT_EQ (second, first + 1);
    EXPECT_EQ (engine->getSelectedInstrument(), second);
    EXPECT_TRUE (engine->hasPluginInstance (first));
    EXPECT_NE (pluginAt (first), pluginAt (second));

    // The record takes its name and program from the plug-in: program 0 of the fixture synth is
    // called Quiet, and its own programs form the bank VST Factory.
    const auto r = recordAt (first);
    EXPECT_EQ (r.kind, InstrumentKind::VST3);
    EXPECT_EQ (r.name, "Velmora Test Synth");
    EXPECT_EQ (r.pluginName, "Velmora Test Synth");
    EXPECT_EQ (r.pluginId, synthId);
    EXPECT_EQ (r.bankName, "VST Factory");
    EXPECT_EQ (r.presetName, "Quiet");
    EXPECT_EQ (r.programIndex, 0);

    EXPECT_EQ (engine->addVstInstrument ("VST3-Nothing-0-0", error), -1);
    EXPECT_TRUE (error.startsWith ("Plugin not found in scanned library: ")) << error;
    // Instrument 0 exists but hosts no plug-in, and 999 is past the end: both answer false.
    EXPECT_FALSE (engine->hasPluginInstance (0));
    EXPECT_FALSE (engine->hasPluginInstance (999));

    // The watcher reports the user's parameter moves with the instrument.
    ASSERT_TRUE (engine->setInstrumentParameter (second, 0, 1.7f));
    // 1.7 is brought into the parameter's range, so the plug-in holds 1.0.
    EXPECT_FLOAT_EQ (levelOf (pluginAt (second)), 1.0f);
    auto touch = engine->lastTouchedParameter();
    EXPECT_EQ (touch.ownerKind, 2);
    EXPECT_EQ (touch.ownerIndex, second);
    EXPECT_EQ (touch.name, "Level");
    EXPECT_FALSE (engine->setInstrumentParameter (second, 1000000, 0.5f));

    // A removal below moves the watcher with its instrument.
    ASSERT_TRUE (engine->removeInstrument (0));
    // No parameter has moved since, so the stored index itself was shifted: removing instrument 0
    // puts the one at second at second - 1.
    EXPECT_EQ (engine->lastTouchedParameter().ownerIndex, second - 1);
    ASSERT_TRUE (engine->setInstrumentParameter (second - 1, 0, 0.3f));
    EXPECT_EQ (engine->lastTouchedParameter().ownerIndex, second - 1);
}

TEST_F (PluginInstrumentTest, ReplacingKeepsTheNameAndTheOtherFields)
{
    // The sample fields are set so that the checks below can tell whether a change of kind keeps
    // them.
    Instrument bass;
    bass.kind = InstrumentKind::Sampler;
    bass.name = "Bass";
    bass.sampleSlot = 2;
    bass.sampleFilePath = "/tmp/bass.wav";
    Instrument blank;
    blank.name = "";
    engine->mutateProject ([&] (Project& p) {
        p.addInstrument (bass);
        p.addInstrument (blank);
    });
    // Counted after both were added, so count - 2 is the bass, count - 1 the unnamed instrument
    // and count itself the first index out of range.
    const auto count = (int) engine->copyProject().instruments.size();

    juce::String error;
    ASSERT_TRUE (engine->replaceInstrumentWithPlugin (count - 2, synthId, error)) << error;
    auto r = recordAt (count - 2);
    EXPECT_EQ (r.name, "Bass");
    EXPECT_EQ (r.kind, InstrumentKind::VST3);
    EXPECT_EQ (r.sampleFilePath, "/tmp/bass.wav");
    EXPECT_EQ (r.sampleSlot, 2);

    ASSERT_TRUE (engine->replaceInstrumentWithPlugin (count - 1, synthId, error));
    // An empty name has nothing to keep, so the plug-in's name fills it.
    EXPECT_EQ (recordAt (count - 1).name, "Velmora Test Synth");
    EXPECT_FALSE (engine->replaceInstrumentWithPlugin (count, synthId, error));

    // Notes reach the hosted instance, which plays while the note is held.
    EXPECT_GT (playNote (*engine, count - 1), 0.1f);
}

TEST_F (PluginInstrumentTest, ProgramsStepAndQueueTheirMidi)
{
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_GE (index, 0);
    // Adding the instrument may have queued messages of its own; emptied here, the queue holds
    // just what the step below puts in.
    engine->withInstrumentRuntime (index, [] (Instrument*, InstrumentRuntime* r) { r->pendingMidi.clear(); });

    auto info = engine->getInstrumentBankPresetInfo (index, true);
    EXPECT_TRUE (info.isPlugin);
    EXPECT_TRUE (info.hasPresetList);
    EXPECT_EQ (info.bankNames, std::vector<juce::String> { "VST Factory" });
    EXPECT_EQ (info.presetNames, (std::vector<juce::String> { "Quiet", "Medium", "Loud" }));

    ASSERT_TRUE (engine->stepInstrumentProgram (index, 1));
    EXPECT_EQ (pluginAt (index)->getCurrentProgram(), 1);
    EXPECT_EQ (recordAt (index).presetName, "Medium");
    engine->withInstrumentRuntime (index, [] (Instrument*, InstrumentRuntime* r) {
        std::vector<juce::MidiMessage> queued;
        for (const auto m : r->pendingMidi)
            queued.push_back (m.getMessage());
        ASSERT_EQ (queued.size(), 2u);
        // Bank select comes first, since a receiver applies it at the program change that follows:
        // controller 0 with value 0, then program 1, numbered from 0.
        EXPECT_TRUE (queued[0].isControllerOfType (0) && queued[0].getControllerValue() == 0);
        EXPECT_TRUE (queued[1].isProgramChange() && queued[1].getProgramChangeNumber() == 1);
    });

    // Steps wrap around: from program 1, -2 leads to -1, which among three programs is 2, the
    // last.
    ASSERT_TRUE (engine->stepInstrumentProgram (index, -2));
    EXPECT_EQ (pluginAt (index)->getCurrentProgram(), 2);
    info = engine->getInstrumentBankPresetInfo (index, false);
    EXPECT_EQ (info.presetIndex, 2);
    EXPECT_EQ (info.presetName, "Loud");
    // The synth has the factory bank alone here, so there is no other bank to step to.
    EXPECT_FALSE (engine->stepInstrumentBank (index, 1));
}

TEST_F (PluginInstrumentTest, PresetFilesOfEveryFormatLoadBack)
{
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_GE (index, 0);
    ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.8f));
    const auto folder = scratch().getChildFile ("presets");

    for (const auto* name : { "Bright.velmorapreset", "Bright.vstpreset", "Bright.fxp" })
    {
        // The folder is not created here, so the first save has to make it.
        const auto file = folder.getChildFile (name);
        // Each round starts from the same level, whatever the load of the round before left.
        ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.8f));
        ASSERT_TRUE (engine->savePluginPresetFile (index, file, &error)) << name << ": " << error;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // A .vstpreset file opens with its signature; a .velmorapreset file has none and is the
        // plug-in's state byte for byte, as checked further down.
        if (file.hasFileExtension ("vstpreset"))
        {
            EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), 4), "VST3");
        }
        if (file.hasFileExtension ("fxp"))
        {
            // Bytes 0 to 3 hold the outer signature and 4 to 7 a size; the four at 8 tell an
            // opaque chunk from a list of parameters.
            EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData() + 8, 4), "FPCh");
        }
        if (file.hasFileExtension ("velmorapreset"))
        {
            EXPECT_EQ (bytes, stateOf (index));
        }

        // Moves the level away from the saved 0.8, or a load that did nothing would pass.
        ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.1f));
        ASSERT_TRUE (engine->loadPluginPresetFile (index, file, &error)) << name << ": " << error;
        EXPECT_NEAR (levelOf (pluginAt (index)), 0.8f, 1.0e-4f) << name;
        // The record takes the file name without its extension as preset name, while the bank
        // stays the one chosen before.
        EXPECT_EQ (recordAt (index).presetName, "Bright");
        EXPECT_EQ (recordAt (index).bankName, "VST Factory");
    }
}

TEST_F (PluginInstrumentTest, FilesThatAreNotWhatTheySayAreRefused)
{
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_GE (index, 0);
    auto* plugin = pluginAt (index);
    const auto folder = scratch().getChildFile ("bad");
    ASSERT_TRUE (folder.createDirectory());
    // Taken once before the cases and compared once after them: no refused file may have changed
    // the plug-in.
    const auto before = stateOf (index);

    const auto write = [&] (const char* name, const juce::MemoryBlock& bytes) {
        const auto f = folder.getChildFile (name);
        // appendData would add to a file left under that name, so it goes first; create then makes
        // sure that an empty block still gives an empty file and not a missing one.
        f.deleteFile();
        f.create();
        f.appendData (bytes.getData(), bytes.getSize());
        return f;
    };
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    // One byte short of the 60 that precede the data of a chunk preset: 28 of header, 28 of
    // program name and 4 of chunk size.
    juce::MemoryBlock shortChunk (59, true);
    std::memcpy (shortChunk.getData(), "CcnK", 4);
    std::memcpy (static_cast<char*> (shortChunk.getData()) + 8, "FPCh", 4);
    juce::MemoryBlock oversizedChunk (64, true);
    std::memcpy (oversizedChunk.getData(), "CcnK", 4);
    std::memcpy (static_cast<char*> (oversizedChunk.getData()) + 8, "FPCh", 4);
    // Byte 59 is the lowest of the big-endian chunk size at 56 to 59, so the file claims 200 bytes
    // of data while 64 - 60 = 4 follow.
    static_cast<uint8_t*> (oversizedChunk.getData())[59] = 200;

    // A null message stands for the not-found error, which holds the full path and is put together
    // in the loop.
    struct Case { juce::File file; const char* message; };
    const Case cases[] = {
        { write ("garbage.velmorapreset", text ("not a plug-in state")), "The plug-in rejected the preset state in garbage.velmorapreset." },
        { write ("renamed.velmorapreset", text ("VST3 and more bytes")), "renamed.velmorapreset holds a VST3 preset, not a .velmorapreset state." },
        { write ("plain.vstpreset", text ("hello there")), "plain.vstpreset is not a VST3 preset file." },
        { write ("broken.vstpreset", text ("VST3 but nothing a plug-in takes")), "VST3 plugin rejected .vstpreset file." },
        { write ("short.fxp", shortChunk), "Unsupported or corrupted FXP preset file." },
        { write ("oversized.fxp", oversizedChunk), "Unsupported or corrupted FXP preset file." },
        { write ("text.fxp", text ("just some text that is long enough")), "Unsupported or corrupted FXP preset file." },
        { write ("empty.velmorapreset", {}), "Could not read preset file: empty.velmorapreset" },
        { folder.getChildFile ("missing.fxp"), nullptr },
    };
    for (const auto& c : cases)
    {
        // Emptied so that a message from the case before cannot pass for this one.
        error = {};
        EXPECT_FALSE (loadPluginPresetFile (plugin, c.file, &error)) << c.file.getFileName();
        const juce::String expected = c.message != nullptr ? juce::String (c.message)
                                                           : "Preset file not found: " + c.file.getFullPathName();
        EXPECT_EQ (error, expected);
        EXPECT_FALSE (engine->loadPluginPresetFile (index, c.file));
    }
    EXPECT_EQ (stateOf (index), before);
    EXPECT_FALSE (loadPluginPresetFile (nullptr, cases[0].file, &error));
    EXPECT_EQ (error, "No VST3 plugin loaded.");

    // A parameter-list program sets as many parameters as the plug-in has,
    // clamped into 0..1.
    juce::MemoryOutputStream fxck;
    fxck.write ("CcnK", 4);
    // The size field is 0 in this file, and the load still has to succeed.
    fxck.writeIntBigEndian (0);
    fxck.write ("FxCk", 4);
    for (int i = 0; i < 3; ++i)
        fxck.writeIntBigEndian (1);
    fxck.writeIntBigEndian (10);
    fxck.writeRepeatedByte (0, 28);
    for (const auto v : { 1.5f, -0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f })
    {
        // The float goes out as its raw bit pattern in big-endian order, so it is copied into an
        // integer and not converted: 0.5f is written as 3F 00 00 00.
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        fxck.writeIntBigEndian ((int) bits);
    }
    // The name has no preset extension, so the signatures inside have to identify the format.
    const auto params = write ("params.bin", fxck.getMemoryBlock());
    ASSERT_TRUE (loadPluginPresetFile (plugin, params, &error)) << error;
    EXPECT_FLOAT_EQ (plugin->getParameters()[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (plugin->getParameters()[1]->getValue(), 0.0f);
}

TEST_F (PluginInstrumentTest, StoringIntoABankListsThePresetThere)
{
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_GE (index, 0);
    // Blank names are replaced: a bank of spaces becomes My Bank and an empty preset name Preset
    // 1.
    ASSERT_TRUE (engine->savePresetToBank (index, "   ", ""));

    const auto user = engine->getPresetLibrary()->userPresetFolder ("Velmora Test Synth");
    const auto file = user.getChildFile ("My Bank").getChildFile ("Preset 1.velmorapreset");
    EXPECT_TRUE (file.existsAsFile());
    auto r = recordAt (index);
    EXPECT_EQ (r.bankName, "User: My Bank");
    EXPECT_EQ (r.presetName, "Preset 1");
    EXPECT_EQ (r.programIndex, 0);

    ASSERT_TRUE (engine->savePresetToBank (index, "Leads", "Soft"));
    const auto info = engine->getInstrumentBankPresetInfo (index, true);
    EXPECT_EQ (info.bankName, "User: Leads");
    EXPECT_EQ (info.presetName, "Soft");
    EXPECT_EQ (info.presetIndex, 0);
    // User banks are listed by name: Leads comes before My Bank although it was stored later.
    EXPECT_EQ (info.bankNames, (std::vector<juce::String> { "VST Factory", "User: Leads", "User: My Bank" }));

    // Stepping a file bank loads the next file of that bank.
    ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.9f));
    ASSERT_TRUE (engine->savePresetToBank (index, "Leads", "Tall"));
    engine->setInstrumentProgram (index, 0);
    EXPECT_EQ (recordAt (index).presetName, "Soft");
    // 0.25 is the level the synth had when Soft was stored, before anything in this test moved it.
    EXPECT_NEAR (levelOf (pluginAt (index)), 0.25f, 1.0e-4f);
    ASSERT_TRUE (engine->stepInstrumentProgram (index, 1));
    EXPECT_EQ (recordAt (index).presetName, "Tall");
    EXPECT_NEAR (levelOf (pluginAt (index)), 0.9f, 1.0e-4f);

    // A stored name that is in none of the bank's files steps in from either end.
    for (const auto& [delta, expected] : { std::pair { 1, "Soft" }, std::pair { -1, "Tall" } })
    {
        engine->mutateProject ([&] (Project& p) { p.instruments[(size_t) index].presetName = "Gone"; });
        EXPECT_EQ (engine->getInstrumentBankPresetInfo (index, true).presetIndex, -1);
        ASSERT_TRUE (engine->stepInstrumentProgram (index, delta));
        EXPECT_EQ (recordAt (index).presetName, expected);
    }

    // A linked folder appears as banks named after it.
    const auto linked = scratch().getChildFile ("Linked");
    ASSERT_TRUE (linked.getChildFile ("Warm").createDirectory());
    ASSERT_TRUE (engine->savePluginPresetFile (index, linked.getChildFile ("Warm/One.velmorapreset")));
    EXPECT_TRUE (engine->addCustomPresetFolder (index, linked));
    EXPECT_FALSE (engine->addCustomPresetFolder (index, linked.getChildFile ("nope")));
    const auto names = engine->getInstrumentBankPresetInfo (index, true).bankNames;
    // The bank carries the name of the subfolder Warm, without the User prefix of stored banks.
    EXPECT_NE (std::find (names.begin(), names.end(), "Warm"), names.end());

    // A presets folder chosen while the engine runs takes the next preset.
    // The folder settings are process-wide: change them only when they live
    // in this test's own home.
    if (! FolderSettings::instance().getSettingsFile().isAChildOf (tempHome.home()))
        GTEST_SKIP() << "the folder settings were loaded outside this test's home";
    const auto elsewhere = scratch().getChildFile ("Elsewhere");
    ASSERT_TRUE (FolderSettings::instance().setFolder (FolderSettings::presets, elsewhere, nullptr));
    // The destructor clears the setting on any way out of the test, a failed assertion included,
    // so later tests in this process do not inherit the folder.
    const struct Restore { ~Restore() { FolderSettings::instance().setFolder (FolderSettings::presets, {}, nullptr); } } restore;
    ASSERT_TRUE (engine->savePresetToBank (index, "Moved", "Here"));
    EXPECT_TRUE (elsewhere.getChildFile ("Velmora Test Synth/Moved/Here.velmorapreset").existsAsFile());
    EXPECT_EQ (recordAt (index).bankName, "User: Moved");
}

// An export runs on an engine of its own, which has to make the song's
// plug-ins too: without them every note of a plug-in track went silent.
TEST_F (PluginInstrumentTest, OfflineRendersPlayPluginInstrumentsAlike)
{
    const InternalPluginFormat bundled (builtInSynths());
    const struct
    {
        const char* format;
        juce::String identifier;
    } cases[] = { { "VST3", synthId }, { "built-in", bundled.getDescriptions()[0]->createIdentifierString() } };

    const auto knownList = getSettingsFolder().getChildFile ("known_plugins.xml");
    const auto listBefore = knownList.loadFileAsString();
    // Without this the comparison at the end could pass on two empty strings.
    ASSERT_TRUE (listBefore.contains ("Velmora Test Synth"));

    for (const auto& c : cases)
    {
        auto song = test::exportSong();
        song.instruments[0].kind = InstrumentKind::VST3;
        song.instruments[0].pluginId = c.identifier;
        // A kick on the drum machine; the test synth sounds on any key.
        for (auto& row : song.patterns.front().rows)
            if (row.notes[0].note >= 0)
                row.notes[0].note = 36;

        // Each render gets a job of its own, so nothing carried over inside one engine can make
        // them agree.
        std::vector<juce::AudioBuffer<float>> renders (2);
        for (auto& out : renders)
        {
            OfflineRenderSettings settings;
            settings.sampleRate = 44100.0;
            settings.blockSize = 512;
            settings.endBeat = 4.0;
            settings.includeTail = false;
            juce::String error;
            auto job = OfflineRenderJob::createForArrangement (song, settings, error);
            ASSERT_NE (job, nullptr) << error;
            ASSERT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;
        }

        // Checked first, since two silent renders would match bit for bit as well.
        EXPECT_GT (test::peakOf (renders[0]), 0.01f) << c.format;
        // memcmp reads this many samples from both, so a difference in length has to stop the test
        // here.
        ASSERT_EQ (renders[0].getNumSamples(), renders[1].getNumSamples()) << c.format;
        for (int ch = 0; ch < renders[0].getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (renders[0].getReadPointer (ch), renders[1].getReadPointer (ch),
                                    sizeof (float) * (size_t) renders[0].getNumSamples()),
                       0)
                << c.format << " channel " << ch;
    }

    // The export's host only reads the list the main engine keeps.
    EXPECT_EQ (knownList.loadFileAsString(), listBefore);
}

TEST_F (PluginInstrumentTest, ASongNamesItsMissingPlugInsWhenLoadedRenderedAndExported)
{
    // Instrument 0 names a plug-in nobody has; instrument 1 the test synth as
    // found in some other folder, which its identity still finds here.
    auto song = test::exportSong();
    song.instruments[0].kind = InstrumentKind::VST3;
    song.instruments[0].name = "Lead";
    song.instruments[0].pluginName = "Kestrin";
    song.instruments[0].pluginId = "VST3-Kestrin-1a2b3c4d-5e6f7a8b";
    auto moved = song.instruments[0];
    moved.name = "Pad";
    moved.pluginName = "Velmora Test Synth";
    // The identifier ends in a hash of the plug-in's file and its unique id, and only the hash is
    // swapped: VST3-Name-aaaa-bbbb becomes VST3-Name-1234abcd-bbbb.
    moved.pluginId = synthId.upToLastOccurrenceOf ("-", false, false).upToLastOccurrenceOf ("-", true, false)
                     + "1234abcd-" + synthId.fromLastOccurrenceOf ("-", false, false);
    ASSERT_NE (moved.pluginId, synthId);
    song.instruments.push_back (moved);
    InsertSlotConfig reverb;
    reverb.id = 900;
    reverb.pluginId = "VST3-Shimmer Verb-12345678-9abcdef0";
    reverb.pluginName = "Shimmer Verb";
    song.tracks[0].inserts.push_back (reverb);
    const auto file = scratch().getChildFile ("missing.velmora");
    ASSERT_TRUE (scratch().createDirectory());
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, file));

    engine->loadProject (song);
    // Loading does not fail over a missing plug-in; the instrument stays in the song and is listed
    // with the reason.
    const auto silent = engine->getSilentInstruments();
    ASSERT_EQ (silent.size(), 1u);
    EXPECT_EQ (silent[0].index, 0);
    EXPECT_EQ (silent[0].name, "Lead");
    EXPECT_EQ (silent[0].plugin, "Kestrin");
    EXPECT_EQ (silent[0].reason, "not found among the scanned plug-ins");
    EXPECT_TRUE (engine->hasPluginInstance (1)) << "the moved synth is found by its identity";
    EXPECT_EQ (describeSilentInstruments (silent), juce::StringArray ("00 Lead - Kestrin: not found among the scanned plug-ins"));
    const auto effects = engine->getMissingEffects();
    ASSERT_EQ (effects.size(), 1u);
    EXPECT_EQ (effects[0].slot, song.tracks[0].name + " insert 1");
    EXPECT_EQ (effects[0].plugin, "Shimmer Verb");

    OfflineRenderSettings settings;
    settings.endBeat = 4.0;
    juce::String error;
    const auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    ASSERT_NE (job, nullptr) << error;
    // The job is still made; it carries the list so that a render with a silent part can be
    // reported.
    ASSERT_EQ (job->silentInstruments.size(), 1u);
    EXPECT_EQ (job->silentInstruments[0].name, "Lead");

    // The harness says the same, and a song without plug-ins names none.
    const auto namesLead = [] (const juce::var& list) {
        // Exactly one entry is wanted, so a report that also names the moved synth fails.
        return list.isArray() && list.size() == 1 && list[0]["name"] == juce::var ("Lead")
               && list[0]["plugin"] == juce::var ("Kestrin") && (int) list[0]["instrument"] == 0
               && list[0]["reason"] == juce::var ("not found among the scanned plug-ins");
    };
    const auto loaded = test::runVtoolForJson ({ "load", file.getFullPathName() });
    EXPECT_TRUE (namesLead (loaded["missingPlugins"])) << juce::JSON::toString (loaded);
    ASSERT_EQ (loaded["missingEffects"].size(), 1) << juce::JSON::toString (loaded);
    EXPECT_EQ (loaded["missingEffects"][0]["plugin"].toString(), "Shimmer Verb");
    EXPECT_EQ (loaded["missingEffects"][0]["reason"].toString(), "not found among the scanned plug-ins");
    const auto mixdown = test::runVtoolForJson (
        { "mixdown", file.getFullPathName(), scratch().getChildFile ("mix.wav").getFullPathName(), "--format", "wav16" });
    EXPECT_TRUE (namesLead (mixdown["silentInstruments"])) << juce::JSON::toString (mixdown);
    const auto render = test::runVtoolForJson (
        { "render", file.getFullPathName(), scratch().getChildFile ("render.wav").getFullPathName(), "--beats", "4" });
    EXPECT_TRUE (namesLead (render["silentInstruments"])) << juce::JSON::toString (render);

    const auto plain = scratch().getChildFile ("plain.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::exportSong(), plain));
    const auto plainLoad = test::runVtoolForJson ({ "load", plain.getFullPathName() });
    // The keys have to be there with empty arrays, so a reader needs no test for a missing key.
    EXPECT_TRUE (plainLoad["missingPlugins"].isArray() && plainLoad["missingPlugins"].size() == 0);
    EXPECT_TRUE (plainLoad["missingEffects"].isArray() && plainLoad["missingEffects"].size() == 0);
}

TEST_F (PluginInstrumentTest, DuplicateAndSnapshotBringEveryInstrumentBack)
{
    juce::String error;
    const auto plugin = engine->addVstInstrument (synthId, error);
    ASSERT_GE (plugin, 0);
    ASSERT_TRUE (engine->setInstrumentParameter (plugin, 0, 0.6f));
    engine->setInstrumentProgram (plugin, 2);
    playNote (*engine, plugin); // the queued program change reaches the plug-in
    // Set after the queued program change has been played, so that it stays, and unlike 0.6 so
    // that a stale copy would show.
    ASSERT_TRUE (engine->setInstrumentParameter (plugin, 0, 0.65f));

    ASSERT_TRUE (engine->duplicateInstrument (plugin));
    const auto copy = plugin + 1;
    EXPECT_EQ (engine->getSelectedInstrument(), copy);
    EXPECT_EQ (recordAt (copy).name, "Velmora Test Synth Copy");
    EXPECT_EQ (recordAt (copy).presetName, "Loud");
    EXPECT_NE (pluginAt (copy), pluginAt (plugin));
    EXPECT_NEAR (levelOf (pluginAt (copy)), 0.65f, 1.0e-4f);

    // One instrument of every kind, with overrides, pads, layers and loop points.
    Instrument sampler;
    sampler.kind = InstrumentKind::Sampler;
    sampler.sampleSlot = 0;
    // The file does not have to exist: the record has to come back as it was.
    sampler.sampleFilePath = "/nowhere/kick.wav";
    sampler.sampleLoopMode = 1;
    sampler.sampleLoopStart = 100;
    sampler.sampleLoopEnd = 900;
    Instrument pads;
    pads.kind = InstrumentKind::Sampler;
    SamplerPad pad;
    pad.padIndex = 3;
    pad.loopStart = 12;
    pad.loopEnd = 48;
    pad.layers = { PadLayer { "Soft", "/nowhere/soft.wav", 1, 64, -3.0f, 0.5f } };
    pad.params.tuneSemis = 2.0f;
    pads.samplerPads = { pad };
    Instrument font;
    font.kind = InstrumentKind::SoundFont;
    font.sf2FilePath = "/nowhere/font.sf2";
    font.sf2Modifiers.gainDb = -4.0f;
    font.sf2ZoneOverrides = { Sf2ZoneOverride {} };
    font.sf2ZoneOverrides[0].loopStartRel = 7;
    engine->mutateProject ([&] (Project& p) {
        p.addInstrument (sampler);
        p.addInstrument (pads);
        p.addInstrument (font);
    });
    engine->addMidiOutInstrument (4, "Ext");
    engine->addBuiltinSynthInstrument (3, "Pad");

    // Samplers that sound, made through the sampler's own operations: a sample
    // instrument with edited loop points and a pad with a velocity layer.
    const auto tone = scratch().getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> audio (1, 20000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.031f * (float) i));
        tone.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream> (tone);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // On success the writer owns the stream and deletes it, so the unique_ptr lets go; until
        // then it would free the stream if no writer came back.
        stream.release();
        // The writer is destroyed at the end of this block, which completes the file before the
        // engine reads it.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    const auto sample = engine->addSampleInstrument (tone);
    ASSERT_GE (sample, 0);
    SampleSlot looped;
    juce::String samplePath;
    ASSERT_TRUE (engine->getInstrumentSampleSlot (sample, looped, samplePath));
    looped.loopMode = 1;
    looped.loopStart = 300;
    looped.loopEnd = 4000;
    looped.rootNote = 57;
    looped.oneShot = false;
    // The slot was a copy, so none of the edits above count until this call hands it back.
    ASSERT_TRUE (engine->commitEditedInstrumentSample (sample, looped));
    const auto kit = engine->addBuiltinSamplerInstrument ("Kit");
    ASSERT_TRUE (engine->loadPadSample (kit, 24, tone)); // note 60 on the default layout
    // The layer takes velocities 1 to 64 and the pad itself 65 to 127, so 1.0 below plays the pad
    // and 0.3, about 38 of 127, the layer.
    ASSERT_TRUE (engine->setPadLayers (kit, 24, { PadLayer { "Soft", tone.getFullPathName(), 1, 64, -6.0f, 7.0f } }, 65, 127, 0));

    const auto snapshot = engine->captureProjectSnapshot();
    // No scan is started on this engine; it has to find the synth in the list that the first
    // engine's scan left.
    AudioEngine fresh;
    fresh.loadProject (snapshot);

    const auto restored = fresh.copyProject();
    ASSERT_EQ (restored.instruments.size(), snapshot.instruments.size());
    for (size_t i = 0; i < snapshot.instruments.size(); ++i)
        EXPECT_EQ (restored.instruments[i], snapshot.instruments[i]) << "instrument " << i;

    juce::AudioProcessor* restoredPlugin = nullptr;
    fresh.withInstrumentRuntime (copy, [&] (Instrument*, InstrumentRuntime* r) { restoredPlugin = r->plugin.get(); });
    ASSERT_NE (restoredPlugin, nullptr);
    EXPECT_NEAR (levelOf (restoredPlugin), 0.65f, 1.0e-4f);
    EXPECT_EQ (restoredPlugin->getCurrentProgram(), 2);

    // The built-in synth was the last instrument added before the sample, so it sits one index
    // below.
    const auto synth = sample - 1;
    for (const auto index : { plugin, copy, synth })
    {
        EXPECT_NEAR (playNote (fresh, index), playNote (*engine, index), 1.0e-4f) << index;
    }

    fresh.withInstrumentRuntime (sample, [] (Instrument* record, InstrumentRuntime* r) {
        const auto* slot = r->sampler.getSlot (record->sampleSlot);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->buffer.getNumSamples(), 20000);
        EXPECT_EQ (slot->loopMode, 1);
        EXPECT_EQ (slot->loopStart, 300);
        EXPECT_EQ (slot->loopEnd, 4000);
        EXPECT_EQ (slot->rootNote, 57);
    });
    fresh.withInstrumentRuntime (kit, [] (Instrument*, InstrumentRuntime* r) {
        const auto* pad = r->sampler.getSlot (24);
        ASSERT_NE (pad, nullptr);
        ASSERT_EQ (pad->layers.size(), 1u);
        EXPECT_EQ (pad->layers[0].velHi, 64);
        EXPECT_FLOAT_EQ (pad->layers[0].tuneSemis, 7.0f);
    });

    // Sampler notes, the main pad and its soft layer among them, render alike.
    const auto levelOfNote = [] (AudioEngine& e, int instrument, float velocity) {
        juce::AudioBuffer<float> out (2, 256);
        e.noteOn (0, 60, instrument, velocity);
        double level = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            out.clear();
            e.renderBlock (out);
            level = out.getRMSLevel (0, 0, out.getNumSamples());
        }
        e.noteOff (0, 60, instrument);
        // 40 * 256 = 10240 frames go by here; the buffer is not cleared, as nothing reads it.
        for (int i = 0; i < 40; ++i)
            e.renderBlock (out); // lets the release finish before the next note
        return level;
    };
    for (const auto& [index, velocity] : { std::pair { sample, 1.0f }, { kit, 1.0f }, { kit, 0.3f } })
    {
        const auto original = levelOfNote (*engine, index, velocity);
        EXPECT_GT (original, 0.01) << index << " at " << velocity;
        EXPECT_NEAR (levelOfNote (fresh, index, velocity), original, 1.0e-5) << index << " at " << velocity;
    }
    fresh.withInstrumentRuntime (synth, [] (Instrument*, InstrumentRuntime* r) { EXPECT_EQ (r->synth.getPreset(), 3); });
}

TEST_F (PluginInstrumentTest, BanksOfOneFolderUnderOneNameAreEachSelectable)
{
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_GE (index, 0) << error;

    // One folder with a preset of two types: two banks, both named after it.
    const auto linked = scratch().getChildFile ("Both");
    // The two files differ in level, 0.3 and 0.7, so the level tells which bank was loaded.
    ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.3f));
    ASSERT_TRUE (engine->savePluginPresetFile (index, linked.getChildFile ("Three.vstpreset")));
    ASSERT_TRUE (engine->setInstrumentParameter (index, 0, 0.7f));
    ASSERT_TRUE (engine->savePluginPresetFile (index, linked.getChildFile ("Seven.fxp")));
    ASSERT_TRUE (engine->addCustomPresetFolder (index, linked));
    ASSERT_EQ (engine->getInstrumentBankPresetInfo (index, true).bankNames,
               (std::vector<juce::String> { "VST Factory", "Both", "Both" }));

    ASSERT_TRUE (engine->stepInstrumentBank (index, 1));
    EXPECT_EQ (engine->getInstrumentBankPresetInfo (index, true).bankIndex, 1);
    EXPECT_NEAR (levelOf (pluginAt (index)), 0.3f, 1.0e-4f);

    // Finding the current bank by name alone would stop at the first Both and never leave index 1;
    // the stored bankIndex tells the two apart.
    ASSERT_TRUE (engine->stepInstrumentBank (index, 1));
    auto info = engine->getInstrumentBankPresetInfo (index, true);
    EXPECT_EQ (info.bankIndex, 2);
    EXPECT_EQ (info.presetName, "Seven");
    EXPECT_EQ (recordAt (index).bankIndex, 2);
    EXPECT_NEAR (levelOf (pluginAt (index)), 0.7f, 1.0e-4f);

    // From the last of three banks the step wraps to 0.
    ASSERT_TRUE (engine->stepInstrumentBank (index, 1));
    EXPECT_EQ (engine->getInstrumentBankPresetInfo (index, true).bankIndex, 0);

    // A stale index still finds its bank by name.
    engine->mutateProject ([&] (Project& p) {
        // Index 0 is VST Factory, which does not match the stored name, so the search by name
        // takes over and finds the first Both at 1.
        p.instruments[(size_t) index].bankIndex = 0;
        p.instruments[(size_t) index].bankName = "Both";
        p.instruments[(size_t) index].presetName = "Three";
    });
    info = engine->getInstrumentBankPresetInfo (index, true);
    EXPECT_EQ (info.bankIndex, 1);
    EXPECT_EQ (info.presetIndex, 0);
}

TEST_F (PluginInstrumentTest, EditorWindowsAreTitledByIndexAndCloseWithTheirInstance)
{
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        GTEST_SKIP() << "no DISPLAY; run under xvfb-run to test editor windows";

    // Fills the song so that the plug-in lands at index 10, which the title shows in hexadecimal
    // as 0A.
    while (engine->copyProject().instruments.size() < 10)
        ASSERT_GE (engine->addBuiltinSynthInstrument (0, {}), 0);
    juce::String error;
    const auto index = engine->addVstInstrument (synthId, error);
    ASSERT_EQ (index, 10) << error;
    engine->mutateProject ([&] (Project& p) { p.instruments[(size_t) index].name = "Lead"; });

    auto& host = *engine->getPluginHost();
    engine->openInstrumentEditor (index);
    auto* first = pluginAt (index);
    ASSERT_NE (host.getEditorWindow (first), nullptr);
    EXPECT_EQ (host.getEditorWindow (first)->getName(), "0A Lead - Velmora Test Synth");

    engine->openInstrumentEditor (0); // a synth has no instance and no window
    // Ends the first instance; from here on, first serves as a key for the lookup and must not be
    // dereferenced.
    ASSERT_TRUE (engine->replaceInstrumentWithPlugin (index, synthId, error)) << error;
    EXPECT_EQ (host.getEditorWindow (first), nullptr);

    engine->openInstrumentEditor (index);
    // Fetched anew, as the replacement made another instance.
    auto* second = pluginAt (index);
    ASSERT_NE (host.getEditorWindow (second), nullptr);
    ASSERT_TRUE (engine->removeInstrument (index));
    EXPECT_EQ (host.getEditorWindow (second), nullptr);
}
