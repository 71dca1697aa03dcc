/*
 * Runs the host's plug-in scan, its saved list and its creation of instances against real VST3
 * fixture bundles. Most tests arrange bundles in a scratch folder or write the settings files by
 * hand, then build a host, which reads those files as it is constructed, so they must be written
 * first. Scans end through messages, hence the helpers that pump until a result arrives. Expected
 * totals include the built-in drum machine: both fixtures found make 3. Building a second host on
 * the same settings stands for a restart of the program.
 */
#include "support/Polling.h"
#include "PluginHostTestSupport.h"

#include "document/FolderSettings.h"

#include <gmock/gmock.h>

using namespace velmora;

namespace
{
class PluginHostScanTest : public test::PluginHostTest
{
protected:
    void SetUp() override
    {
        // The fixtures are built separately. A failed assertion in SetUp keeps the test body from
        // running, so the reason appears once instead of as many odd failures later.
        ASSERT_TRUE (fixtureBundle ("Velmora Test Fx").isDirectory()) << "fixture plug-ins are not built";
        ASSERT_TRUE (fixtureBundle ("Velmora Test Synth").isDirectory());
    }

    // Gives a test its own copy to delete, damage or move, so the shared fixtures stay as built.
    juce::File copyBundle (const juce::String& name, const juce::File& folder) const
    {
        const auto copy = folder.getChildFile (name + ".vst3");
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
        EXPECT_TRUE (fixtureBundle (name).copyDirectoryTo (copy));
        return copy;
    }

    // A bundle whose module is not a loadable library.
    static juce::File makeBrokenBundle (const juce::File& folder)
    {
        // The layout is that of a real Linux bundle, with the module under Contents/x86_64-linux
        // and named after the bundle, so the scan takes it for a candidate and fails only on
        // loading.
        const auto bundle = folder.getChildFile ("Broken.vst3");
        bundle.getChildFile ("Contents/x86_64-linux").createDirectory();
        bundle.getChildFile ("Contents/x86_64-linux/Broken.so").replaceWithText ("not a shared object");
        return bundle;
    }

    // Fills the buffer with silence and a single 1.0 at impulseAt on each channel, then runs one
    // block in place. Where the impulse comes out shows the delay, and its height the gain.
    // impulseAt must lie inside the buffer.
    static void processSilenceThenImpulse (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int impulseAt)
    {
        buffer.clear();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, impulseAt, 1.0f);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }
};
} // namespace

TEST_F (PluginHostScanTest, ScanFindsTheFixturesAndSavesTheList)
{
    PluginHost host (locations());
    const auto internalCount = host.getKnownPlugins().getNumTypes();
    EXPECT_EQ (internalCount, 1) << "the built-in drum machine is always listed";

    juce::StringArray progress;
    const auto count = scanAndWait (host, juce::FileSearchPath (fixtureFolder().getFullPathName()), &progress);
    EXPECT_EQ (count, internalCount + 2);
    EXPECT_FALSE (host.isScanning());
    // One report per file that has more files after it; JUCE names a VST3 by its path.
    ASSERT_EQ (progress.size(), 1) << progress.joinIntoString ("|");
    // The text is compared only up to the point where the two fixture names differ, so either may
    // be scanned first.
    EXPECT_TRUE (progress[0].startsWith ("Scanning VST3: " + fixtureFolder().getFullPathName() + "/Velmora Test ")) << progress[0];

    const auto effects = host.getEffectDescriptions();
    ASSERT_EQ (effects.size(), 1u);
    EXPECT_EQ (effects[0].name, "Velmora Test Fx");
    EXPECT_EQ (effects[0].manufacturerName, "Velmora Tests");
    EXPECT_EQ (effects[0].pluginFormatName, "VST3");

    std::vector<std::string> instrumentNames;
    for (const auto& d : host.getInstrumentDescriptions())
        instrumentNames.push_back (d.name.toStdString());
    // Order is left open, and the built-in synth counts as an instrument next to the scanned one.
    EXPECT_THAT (instrumentNames, ::testing::UnorderedElementsAre ("Velmora Test Synth", "Drum Synth"));

    // The list file is JUCE's document and a new host reads it back.
    const auto xml = juce::parseXML (host.getKnownPluginsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    // One element for each known plug-in, the built-in one included.
    EXPECT_EQ (xml->getNumChildElements(), count);
    EXPECT_EQ (xml->getChildByName ("BLACKLISTED"), nullptr);

    // No scan is run here, so what this host knows comes from the saved file and its own
    // built-ins.
    PluginHost reloaded (locations());
    EXPECT_EQ (reloaded.getKnownPlugins().getNumTypes(), count);
    EXPECT_EQ (identifierOf (reloaded, "Velmora Test Fx"), identifierOf (host, "Velmora Test Fx"));
}

TEST_F (PluginHostScanTest, BrokenModulesAndMissingFoldersAreSkipped)
{
    const auto folder = scratch().getChildFile ("mixed");
    copyBundle ("Velmora Test Fx", folder);
    const auto broken = makeBrokenBundle (folder);

    PluginHost host (locations());
    juce::FileSearchPath path (folder.getFullPathName());
    // A folder that does not exist must neither stop the scan nor appear among the skipped files.
    path.add (scratch().getChildFile ("does-not-exist"));
    // The effect and the built-in instrument make 2; the broken bundle is not counted.
    EXPECT_EQ (scanAndWait (host, path), 2);
    EXPECT_NE (identifierOf (host, "Velmora Test Fx"), "");
    // A file that fails to open goes to the host's own list of skipped files, with a reason, and
    // not to JUCE's blacklist.
    EXPECT_TRUE (host.getKnownPlugins().getBlacklistedFiles().isEmpty());
    ASSERT_EQ (host.getSkippedFiles().size(), 1u);
    EXPECT_EQ (host.getSkippedFiles()[0].file, broken.getFullPathName());
    EXPECT_EQ (host.getSkippedFiles()[0].reason, "it could not be opened as a plug-in");
}

TEST_F (PluginHostScanTest, SecondScanRequestWhileRunningIsDropped)
{
    PluginHost host (locations());
    const juce::FileSearchPath path (fixtureFolder().getFullPathName());
    int first = 0, second = 0;
    host.startScan ({}, [&first] (int) { ++first; }, path);
    // Asked for before any message has been pumped, so the first scan has not yet reported its
    // end. The second callback must then never be called, not even with an empty result.
    host.startScan ({}, [&second] (int) { ++second; }, path);
    ASSERT_TRUE (runUntil ([&] { return first > 0; }));
    // The pause is the chance a wrongly started second scan is given to
    // report; when the drop works there is nothing to wait for.
    runUntil ([] { return false; }, 200);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);

    // Once finished, a new request runs again.
    EXPECT_EQ (scanAndWait (host, path), 3);
}

TEST_F (PluginHostScanTest, DestroyingTheHostStopsARunningScan)
{
    // Declared outside the block, because a late callback would still write to it after the host
    // is gone.
    bool called = false;
    {
        PluginHost host (locations());
        // Nothing is pumped before the block ends, so the host is destroyed with its scan
        // unfinished.
        host.startScan ({}, [&called] (int) { called = true; }, juce::FileSearchPath (fixtureFolder().getFullPathName()));
    }
    // Messages posted by the stopped scan must find no host and do nothing.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_FALSE (called);
}

TEST_F (PluginHostScanTest, RescanDropsDeletedPluginsButKeepsBrokenOnes)
{
    const auto folder = scratch().getChildFile ("plugins");
    const auto fx = copyBundle ("Velmora Test Fx", folder);
    // Kept to damage its module later; the bundle itself stays where it is.
    const auto synth = copyBundle ("Velmora Test Synth", folder);

    PluginHost host (locations());
    const juce::FileSearchPath path (folder.getFullPathName());
    ASSERT_EQ (scanAndWait (host, path), 3);

    // The synth's module stops loading; the effect's file goes away.
    ASSERT_TRUE (fx.deleteRecursively());
    ASSERT_TRUE (synth.getChildFile ("Contents/x86_64-linux/Velmora Test Synth.so").replaceWithText ("broken"));
    // The deleted effect is gone, while the synth keeps its entry because its bundle still exists:
    // 3 becomes 2. A plug-in that fails for a while is thus not lost from the list.
    EXPECT_EQ (scanAndWait (host, path), 2);
    EXPECT_EQ (identifierOf (host, "Velmora Test Fx"), "");
    EXPECT_NE (identifierOf (host, "Velmora Test Synth"), "");
}

TEST_F (PluginHostScanTest, AFileThatCrashedAScanIsSkippedUntilItChanges)
{
    const auto folder = scratch().getChildFile ("plugins");
    const auto fx = copyBundle ("Velmora Test Fx", folder);
    copyBundle ("Velmora Test Synth", folder);

    // What a scan that went down while examining the effect leaves behind.
    ASSERT_TRUE (getSettingsFolder().createDirectory());
    // The file holds the path of the plug-in being examined. Finding it at the next start tells
    // the host which one was at work when the program ended.
    ASSERT_TRUE (getSettingsFolder().getChildFile ("scan_in_progress.txt").replaceWithText (fx.getFullPathName()));

    // Every scan that skips it says which file and why.
    const juce::FileSearchPath path (folder.getFullPathName());
    // Each round builds a new host. The second shows that the skip is remembered across restarts
    // and not used up by the first scan.
    for (int scan = 0; scan < 2; ++scan)
    {
        PluginHost host (locations());
        juce::StringArray progress;
        // The synth and the built-in instrument; the effect is left out although its bundle is
        // sound.
        EXPECT_EQ (scanAndWait (host, path, &progress), 2) << "scan " << scan;
        EXPECT_EQ (identifierOf (host, "Velmora Test Fx"), "") << "scan " << scan;
        EXPECT_TRUE (host.getKnownPlugins().getBlacklistedFiles().isEmpty());
        ASSERT_EQ (host.getSkippedFiles().size(), 1u) << "scan " << scan;
        EXPECT_EQ (host.getSkippedFiles()[0].file, fx.getFullPathName());
        EXPECT_TRUE (host.getSkippedFiles()[0].reason.contains ("crashed an earlier scan"));
        // The line about the skipped file is waited for, since it need not have arrived when the
        // scan reports its end. The result is not used here; the next check fails with the whole
        // log instead.
        runUntil ([&] { return progress.joinIntoString ("\n").contains ("Skipped " + fx.getFullPathName()); });
        EXPECT_TRUE (progress.joinIntoString ("\n").contains ("Skipped " + fx.getFullPathName())) << progress.joinIntoString ("\n");
    }
    EXPECT_TRUE (juce::parseXML (getSettingsFolder().getChildFile ("known_plugins.xml"))->getChildByName ("BLACKLISTED") == nullptr);

    // A rebuilt plug-in is examined again.
    ASSERT_TRUE (fx.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    PluginHost host (locations());
    EXPECT_EQ (scanAndWait (host, path), 3);
    // Once examined without trouble, the file is no longer reported as skipped.
    EXPECT_TRUE (host.getSkippedFiles().empty());
}

TEST_F (PluginHostScanTest, CreatesInstancesByIdentifierAndProcessesThem)
{
    PluginHost host (locations());
    ASSERT_EQ (scanAndWait (host, juce::FileSearchPath (fixtureFolder().getFullPathName())), 3);

    juce::String error;
    auto fx = host.createPluginInstance (identifierOf (host, "Velmora Test Fx"), 48000.0, 256, error);
    ASSERT_NE (fx, nullptr) << error;
    EXPECT_EQ (fx->getName(), "Velmora Test Fx");
    EXPECT_EQ (fx->getTotalNumInputChannels(), 2);
    EXPECT_EQ (fx->getTotalNumOutputChannels(), 2);
    fx->prepareToPlay (48000.0, 256);
    // The fixture delays its output by 32 samples, which the positions below depend on.
    EXPECT_EQ (fx->getLatencySamples(), 32);

    // Automate the gain parameter the way the host does, then play an impulse.
    auto* gain = fx->getParameters()[0];
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getName (32), "Gain");
    gain->setValueNotifyingHost (0.25f); // 0..2 range: gain 0.5
    juce::AudioBuffer<float> buffer (2, 256);
    // In at sample 10, out at 10 + 32 = 42, well inside the 256 samples of the one block.
    processSilenceThenImpulse (*fx, buffer, 10);
    // The impulse of 1.0 times a gain of 0.5.
    EXPECT_NEAR (buffer.getSample (0, 42), 0.5f, 1.0e-4f);
    // Sample 10, where the impulse went in, is silent: the input was replaced and did not leak
    // through undelayed.
    EXPECT_NEAR (buffer.getSample (1, 10), 0.0f, 1.0e-6f);

    // State saved from one instance restores into another.
    juce::MemoryBlock state;
    fx->getStateInformation (state);
    auto other = host.createPluginInstance (identifierOf (host, "Velmora Test Fx"), 48000.0, 256, error);
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (state.getData(), (int) state.getSize());
    // The second instance was never given this value directly, so it must have come from the
    // state.
    EXPECT_NEAR (other->getParameters()[0]->getValue(), 0.25f, 1.0e-4f);
    fx->releaseResources();
}

TEST_F (PluginHostScanTest, InstrumentPlaysMidiAndKeepsProgramsAndItsLog)
{
    PluginHost host (locations());
    ASSERT_EQ (scanAndWait (host, juce::FileSearchPath (fixtureFolder().getFullPathName())), 3);

    juce::String error;
    auto synth = host.createPluginInstance (identifierOf (host, "Velmora Test Synth"), 44100.0, 128, error);
    ASSERT_NE (synth, nullptr) << error;
    EXPECT_TRUE (synth->acceptsMidi());
    ASSERT_EQ (synth->getNumPrograms(), 3);
    EXPECT_EQ (synth->getProgramName (2), "Loud");
    // Chosen before the note is played, since the level checked below belongs to this program.
    synth->setCurrentProgram (2);
    synth->prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // Note 64 at the first sample of the block, so it is already sounding at sample 100. The
    // number returns at the end as the text of Last Note.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    synth->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (1, 100), 0.75f, 1.0e-4f);

    juce::MemoryBlock state;
    synth->getStateInformation (state);
    auto restored = host.createPluginInstance (identifierOf (host, "Velmora Test Synth"), 44100.0, 128, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // A new instance has not been told to use program 2, so the choice must travel with the state.
    EXPECT_EQ (restored->getCurrentProgram(), 2);
    // The restored instance has not processed a block, so the note it shows can only come from the
    // saved log.
    auto* lastNote = restored->getParameters()[1];
    ASSERT_NE (lastNote, nullptr);
    EXPECT_EQ (lastNote->getName (32), "Last Note");
    EXPECT_EQ (lastNote->getCurrentValueAsText(), "64") << "the MIDI log came back with the state";
    synth->releaseResources();
}

TEST_F (PluginHostScanTest, CreationFailuresSayWhy)
{
    PluginHost host (locations());
    juce::String error;
    EXPECT_EQ (host.createPluginInstance ("VST3-Nothing-1234-abcd", 44100.0, 512, error), nullptr);
    EXPECT_EQ (error, "Plugin not found in scanned library: VST3-Nothing-1234-abcd");

    // A listed plug-in whose module does not load reports the format's text.
    const auto broken = makeBrokenBundle (scratch());
    // The entry is written by hand because a scan does not list a module that fails to load. The
    // host then believes it knows the plug-in and fails only when creating it.
    juce::PluginDescription d;
    d.name = "Broken";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = broken.getFullPathName();
    d.uniqueId = 7;
    juce::KnownPluginList list;
    list.addType (d);
    ASSERT_TRUE (getSettingsFolder().createDirectory());
    ASSERT_TRUE (list.createXml()->writeTo (getSettingsFolder().getChildFile ("known_plugins.xml")));

    // Built after the list was written, unlike the first host, which was constructed without it.
    PluginHost withBroken (locations());
    error = {};
    EXPECT_EQ (withBroken.createPluginInstance (d.createIdentifierString(), 44100.0, 512, error), nullptr);
    // Only the presence of a text is checked, as its wording belongs to the format.
    EXPECT_TRUE (error.isNotEmpty());
}

TEST_F (PluginHostScanTest, APluginIsFoundByItsOwnIdentityWhenItsBundleMoved)
{
    // A song made against the synth in one folder...
    const auto madeIn = scratch().getChildFile ("studio");
    ASSERT_TRUE (madeIn.createDirectory());
    copyBundle ("Velmora Test Synth", madeIn);
    juce::String songsIdentifier;
    {
        PluginHost host (locations());
        // One synth and the built-in instrument. The host then goes out of scope, and only its
        // identifier is kept, as a song would keep it.
        ASSERT_EQ (scanAndWait (host, juce::FileSearchPath (madeIn.getFullPathName())), 2);
        songsIdentifier = identifierOf (host, "Velmora Test Synth");
    }

    // ...opened where only the per-user folder has it.
    ASSERT_TRUE (getSettingsFolder().getChildFile ("known_plugins.xml").deleteFile());
    ASSERT_TRUE (madeIn.deleteRecursively());
    const auto userFolder = scratch().getChildFile (".vst3");
    ASSERT_TRUE (userFolder.createDirectory());
    copyBundle ("Velmora Test Synth", userFolder);
    PluginHost host (locations());
    ASSERT_EQ (scanAndWait (host, juce::FileSearchPath (userFolder.getFullPathName())), 2);
    ASSERT_NE (identifierOf (host, "Velmora Test Synth"), songsIdentifier) << "the path is part of the identifier";

    juce::String error;
    // The exact identifier matches nothing in the new list, so the synth has to be found by
    // format, name and unique id.
    auto synth = host.createPluginInstance (songsIdentifier, 44100.0, 128, error);
    ASSERT_NE (synth, nullptr) << error;
    EXPECT_EQ (synth->getName(), "Velmora Test Synth");

    // What identifies a plug-in, and what does not stand in for it.
    const auto known = host.getKnownPlugins().getTypes();
    juce::PluginDescription synthHere;
    for (const auto& d : known)
        if (d.name == "Velmora Test Synth")
            synthHere = d;
    // The unique id is the last field of an identifier, in hex. The field before it is a hash of
    // the path.
    const auto uid = juce::String::toHexString (synthHere.uniqueId);
    // Format, name and id must all agree. The path hash may have any value, here 1234abcd, but it
    // must be there and be hex: without it the identifier is malformed, and zz is no number.
    const std::pair<juce::String, bool> cases[] = {
        { "VST3-Velmora Test Synth-1234abcd-" + uid, true },    // any path
        { "VST3-Velmora Test Synth-1234abcd-" + juce::String::toHexString (synthHere.uniqueId + 1), false },
        { "VST3-Velmora Test Sinth-1234abcd-" + uid, false },   // another name
        { "AudioUnit-Velmora Test Synth-1234abcd-" + uid, false }, // another format
        { "VST3-Velmora Test Synth-" + uid, false },            // no path hash
        { "VST3-Velmora Test Synth-zz-" + uid, false },
        { "", false },
    };
    for (const auto& [identifier, found] : cases)
        EXPECT_EQ (PluginHost::findByIdentity (known, identifier).has_value(), found) << identifier;

    // Two makers' plug-ins of one name and id are not guessed between; the
    // same plug-in at two paths is one plug-in.
    auto elsewhere = synthHere;
    elsewhere.fileOrIdentifier = "/opt/other/Velmora Test Synth.vst3";
    auto otherMaker = elsewhere;
    otherMaker.manufacturerName = "Someone Else";
    const auto identifier = "VST3-Velmora Test Synth-1-" + uid;
    EXPECT_TRUE (PluginHost::findByIdentity ({ synthHere, elsewhere }, identifier).has_value());
    EXPECT_FALSE (PluginHost::findByIdentity ({ synthHere, otherMaker }, identifier).has_value());
}

TEST_F (PluginHostScanTest, MalformedListFileLeavesOnlyTheBuiltIns)
{
    ASSERT_TRUE (getSettingsFolder().createDirectory());
    // Cut off in the middle of an attribute, so it does not parse. The host must start anyway,
    // with its built-in entry alone.
    ASSERT_TRUE (getSettingsFolder().getChildFile ("known_plugins.xml").replaceWithText ("<KNOWNPLUGINS><PLUGIN name="));
    PluginHost host (locations());
    ASSERT_EQ (host.getKnownPlugins().getNumTypes(), 1);
    EXPECT_EQ (host.getKnownPlugins().getTypes()[0].pluginFormatName, "Velmora Bundled");
}

TEST_F (PluginHostScanTest, StaleBuiltInEntriesAreReplacedAtStart)
{
    // Fills in only the fields that tell the entries apart: name, format, maker and file.
    const auto entry = [] (const juce::String& name, const juce::String& format, const juce::String& maker, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.manufacturerName = maker;
        d.fileOrIdentifier = file;
        return d;
    };
    juce::KnownPluginList stored;
    // The first two are VST3 versions of the drum machine by its own maker, under a former name
    // and the present one, and both give way to the built-in. The third has the bundled format but
    // a code no longer in the table. The fourth shares the name but has another maker, so it must
    // stay.
    stored.addType (entry ("Velmora Drums", "VST3", "Orlenby", "/usr/lib/vst3/Velmora Drums.vst3"));
    stored.addType (entry ("Drum Synth", "VST3", "Orlenby", "/usr/lib/vst3/Drum Synth.vst3"));
    stored.addType (entry ("Old Drums", "Velmora Bundled", "Orlenby", "velmora.bundled.Old1"));
    stored.addType (entry ("Velmora Drums", "VST3", "Someone Else", "/usr/lib/vst3/Other.vst3"));
    ASSERT_TRUE (getSettingsFolder().createDirectory());
    ASSERT_TRUE (stored.createXml()->writeTo (getSettingsFolder().getChildFile ("known_plugins.xml")));

    PluginHost host (locations());
    juce::StringArray kept;
    for (const auto& d : host.getKnownPlugins().getTypes())
        kept.add (d.pluginFormatName + "/" + d.name + "/" + d.manufacturerName);
    // Case counts in this order: capital S sorts before small e, so VST3 comes before Velmora.
    // Ignoring case would swap the two.
    kept.sort (false);
    EXPECT_EQ (kept, juce::StringArray ({ "VST3/Velmora Drums/Someone Else", "Velmora Bundled/Drum Synth/Orlenby" }));
}

TEST_F (PluginHostScanTest, InstalledInstrumentsReplaceTheirOldPath)
{
    // The same plug-in known at an old path, and one file owned by someone else.
    const auto oldCopy = copyBundle ("Velmora Test Synth", scratch().getChildFile ("old"));
    const auto newCopy = copyBundle ("Velmora Test Synth", scratch().getChildFile ("new"));
    const auto foreign = copyBundle ("Velmora Test Fx", scratch().getChildFile ("foreign"));
    {
        PluginHost host (locations());
        // Puts the old copy on the list and saves it, which gives the rest of the test a real
        // entry to start from.
        host.rescanInstalledInstruments ({ oldCopy });
        ASSERT_EQ (host.getKnownPlugins().getTypeForFile (oldCopy.getFullPathName()) != nullptr, true);
    }

    juce::KnownPluginList seeded;
    // Edited through JUCE's own list class, so the scanned entry is kept as it is and the added
    // one is stored in the same form.
    seeded.recreateFromXml (*juce::parseXML (getSettingsFolder().getChildFile ("known_plugins.xml")));
    juce::PluginDescription other;
    other.name = "Someone Else";
    other.manufacturerName = "Elsewhere";
    other.pluginFormatName = "VST3";
    // The path is that of a real effect bundle, but name and maker are invented, so a fresh look
    // at the file would show as a changed name.
    other.fileOrIdentifier = foreign.getFullPathName();
    seeded.addType (other);
    ASSERT_TRUE (seeded.createXml()->writeTo (getSettingsFolder().getChildFile ("known_plugins.xml")));

    // The installer's list names the new copy; the app folder holds the foreign file.
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("bundle", newCopy.getFullPathName());
    auto* installed = new juce::DynamicObject();
    installed->setProperty ("synth", juce::var (entry));
    // Names a bundle that does not exist; it must be passed over without spoiling the valid entry
    // beside it.
    auto* missing = new juce::DynamicObject();
    missing->setProperty ("bundle", scratch().getChildFile ("gone.vst3").getFullPathName());
    installed->setProperty ("gone", juce::var (missing));
    ASSERT_TRUE (writeSettingsJson (getSettingsFolder().getChildFile ("installed_instruments.json"), juce::var (installed)));
    ASSERT_TRUE (foreign.copyDirectoryTo (locations().applicationPluginFolder.getChildFile ("Velmora Test Fx.vst3")));

    // No scan is started: the installed instruments are taken up while the host is constructed.
    PluginHost host (locations());
    const auto& known = host.getKnownPlugins();
    // The new path takes the place of the old one even though the old bundle still exists, so the
    // synth is not listed twice.
    EXPECT_EQ (known.getTypeForFile (oldCopy.getFullPathName()), nullptr);
    ASSERT_NE (known.getTypeForFile (newCopy.getFullPathName()), nullptr);
    EXPECT_EQ (known.getTypeForFile (newCopy.getFullPathName())->name, "Velmora Test Synth");
    ASSERT_NE (known.getTypeForFile (foreign.getFullPathName()), nullptr);
    EXPECT_EQ (known.getTypeForFile (foreign.getFullPathName())->name, "Someone Else") << "left alone";
}
