// sync.json as the main component reads, writes and applies it at start-up,
// checked against Python's json, od, ss and liblo's oscsend and oscdump.
#include "app/MainComponent.h"
#include "support/ProcessOracles.h"
#include "app/settings/SyncSettings.h"
#include "control/OscTestSupport.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Tests write sync.json themselves and then start the program on it. The component is returned to
// the test and not kept here, so a test can destroy it early or start a second one.
class SyncSettingsTest : public test::TempHomeTest
{
protected:
    juce::File syncFile() const { return MainComponent::syncSettingsFile(); }

    // Bypasses writeSyncSettings, so a test can store malformed or partial text. The arguments ask
    // for no UTF-16, no byte-order mark and unchanged line ends, which puts exactly the given text
    // on disk.
    void writeRaw (const juce::String& text) const
    {
        ASSERT_TRUE (syncFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (syncFile().replaceWithText (text, false, false, nullptr));
    }

    // The file as Python's json reads it, keys in the order they stand.
    juce::String pythonView() const
    {
        // object_pairs_hook=list turns the object into a list of pairs, which keeps the order and
        // would show a repeated key. json.dumps then prints each value as JSON, so {"oscEnabled":
        // true} becomes oscEnabled=true and strings keep their quotes.
        return test::runAndRead ({ "python3", "-c",
                                   "import json,sys\n"
                                   "d=json.load(open(sys.argv[1]),object_pairs_hook=list)\n"
                                   "print(';'.join('%s=%s' % (k, json.dumps(v)) for k, v in d))\n",
                                   syncFile().getFullPathName() })
            .trim();
    }

    std::unique_ptr<MainComponent> startProgram()
    {
        installXErrorHandlers();
        return std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File(), syncFile());
    }

    // A component held by a test body is destroyed when that body ends, before this member, so
    // JUCE outlives it.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (SyncSettingsTest, ReadingKeepsDefaultsClampsPortsAndIgnoresABlankHost)
{
    struct Case
    {
        const char* text; // null: no file at all
        int receivePort, sendPort;
        const char* host;
        bool oscEnabled, feedback;
    };
    // Ports outside 1 to 65535 go to the nearest end: 70000 gives 65535, while 0 and -12 give 1.
    // The bound must be applied before narrowing to int, which could not hold 1e300, and a
    // fraction is cut off, so 9100.7 gives 9100. Text that is no JSON object, or a blank host,
    // leaves the defaults.
    const Case cases[] {
        { nullptr, 9000, 9001, "127.0.0.1", false, true },
        { "not json", 9000, 9001, "127.0.0.1", false, true },
        { "[1, 2]", 9000, 9001, "127.0.0.1", false, true },
        { R"({"oscReceivePort": 70000, "oscSendPort": 0})", 65535, 1, "127.0.0.1", false, true },
        { R"({"oscReceivePort": -12, "oscSendPort": 123456789012345678901234567890})", 1, 65535, "127.0.0.1", false, true },
        { R"({"oscReceivePort": 1e300, "oscSendPort": 9100.7})", 65535, 9100, "127.0.0.1", false, true },
        { R"({"oscSendHost": "   "})", 9000, 9001, "127.0.0.1", false, true },
        { R"({"oscSendHost": "  studio.local \t"})", 9000, 9001, "studio.local", false, true },
        { R"({"oscEnabled": true, "oscFeedback": false, "oscSendHost": 5})", 9000, 9001, "127.0.0.1", true, false },
        // Values of the wrong type are no values.
        { R"({"oscEnabled": "yes", "oscReceivePort": "9100", "oscFeedback": 0})", 9000, 9001, "127.0.0.1", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(no file)");
        // Removed in every round, so the row without text really runs without a file and no row
        // sees the one before it.
        syncFile().deleteFile();
        if (c.text != nullptr)
            writeRaw (c.text);
        const auto s = readSyncSettings (syncFile());
        EXPECT_EQ (s.oscReceivePort, c.receivePort);
        EXPECT_EQ (s.oscSendPort, c.sendPort);
        EXPECT_EQ (s.oscSendHost, c.host);
        EXPECT_EQ (s.oscEnabled, c.oscEnabled);
        EXPECT_EQ (s.oscFeedback, c.feedback);
        // No row sets the link keys, so both must stay at their default of false whatever else the
        // text holds.
        EXPECT_FALSE (s.linkEnabled);
        EXPECT_FALSE (s.linkStartStopSync);
    }
}

TEST_F (SyncSettingsTest, WritesTheSevenKeysInOrderOnCrLfLinesAndReplacesTheFileWhole)
{
    SyncSettings s;
    s.linkStartStopSync = true;
    s.oscReceivePort = 9100;
    // The quotes must be escaped in the file, and the length matters for the second write below.
    s.oscSendHost = "a-rather-long-host-name.example \"quoted\"";
    ASSERT_TRUE (writeSyncSettings (s, syncFile())); // creates the settings folder
    EXPECT_EQ (pythonView(), "linkEnabled=false;linkStartStopSync=true;oscEnabled=false;oscReceivePort=9100;"
                             "oscSendHost=\"a-rather-long-host-name.example \\\"quoted\\\"\";oscSendPort=9001;"
                             "oscFeedback=true");

    // Much shorter than the first host, so a writer that did not cut the old file would leave a
    // tail behind the closing brace and Python would reject it.
    s.oscSendHost = "h";
    ASSERT_TRUE (writeSyncSettings (s, syncFile()));
    EXPECT_TRUE (pythonView().contains ("oscSendHost=\"h\";"));
    EXPECT_EQ (readSyncSettings (syncFile()).oscSendHost, "h");

    // Every line break od shows is a CR LF, one per line of the object.
    const auto dump = test::runAndRead ({ "od", "-An", "-c", "-w100000", syncFile().getFullPathName() });
    // Spaces in the file disappear with the padding between columns. What is left is one token per
    // byte, with CR and LF shown as two-character escapes.
    auto tokens = juce::StringArray::fromTokens (dump, " \n", {});
    tokens.removeEmptyStrings();
    int lineEnds = 0;
    for (int i = 0; i < tokens.size(); ++i)
        if (tokens[i] == "\\n")
        {
            ++lineEnds;
            // If the very first token were an LF, the index would be -1, for which StringArray
            // returns an empty string, so the check fails without reading out of bounds.
            EXPECT_EQ (tokens[i - 1], "\\r") << dump;
        }
    // One after the opening brace and one after each of the seven keys make eight; the closing
    // brace ends the file without a line break.
    EXPECT_EQ (lineEnds, 8) << dump; // "{", seven keys, then "}"
    // od would print a byte-order mark as octal numbers ahead of the brace.
    EXPECT_EQ (tokens[0], "{") << "no byte-order mark";
}

TEST_F (SyncSettingsTest, StartUpAppliesStoredOscSilentlyAndTheFeedbackReachesItsPeer)
{
    if (! test::onPath ("oscsend") || ! test::onPath ("oscdump"))
        GTEST_SKIP() << "liblo-tools (oscsend, oscdump) are not installed";
    const auto port = test::freeUdpPort(), feedbackPort = test::freeUdpPort();
    writeRaw (R"({"oscEnabled": true, "oscReceivePort": )" + juce::String (port) + R"(, "oscSendPort": )"
              + juce::String (feedbackPort) + "}");

    const auto dump = scratch().getChildFile ("dump.txt");
    // Started before the program, so that feedback sent as early as start-up would find a
    // listener.
    test::Spawned oscdump ({ "oscdump", "-L", juce::String (feedbackPort) }, dump, scratch().getChildFile ("dump.err"));
    ASSERT_TRUE (test::waitFor ([&] { return ! test::udpListenersOn (feedbackPort).isEmpty(); })); // oscdump is listening

    // This text has three keys on a single line, whereas the writer puts out seven keys over
    // several lines, so any rewrite would change it.
    const auto stored = syncFile().loadFileAsString();
    auto main = startProgram();
    EXPECT_TRUE (main->isOscRunning());
    EXPECT_TRUE (main->getAlerts().empty());
    EXPECT_EQ (test::udpListenersOn (port), juce::StringArray ("127.0.0.1:" + juce::String (port)));
    EXPECT_TRUE (pythonView().contains ("oscEnabled=true"));
    EXPECT_EQ (syncFile().loadFileAsString(), stored) << "a start that finds OSC as stored writes nothing";

    // The settings reached the controller: a command on the stored port
    // plays, and the feedback that says so goes to the stored peer.
    test::Spawned oscsend ({ "oscsend", "127.0.0.1", juce::String (port), "/velmora/transport/play" },
                           scratch().getChildFile ("send.out"), scratch().getChildFile ("send.err"));
    ASSERT_EQ (oscsend.wait(), 0);
    // Checked before the feedback, so a failure shows whether the command never arrived or the
    // report of it never left.
    EXPECT_TRUE (test::pumpUntil ([&] { return main->getEngine().isPlaying(); }));
    EXPECT_TRUE (test::pumpUntil ([&] { return dump.loadFileAsString().contains ("/velmora/transport/playing i 1"); }))
        << dump.loadFileAsString();

    main.reset();
    // Destroying the component must close its socket, or a later start could not listen on the
    // same port.
    EXPECT_TRUE (test::udpListenersOn (port).isEmpty());
}

TEST_F (SyncSettingsTest, StartUpWithTheStoredPortTakenRunsWithoutOscAndRemembersThat)
{
    test::PortHolder holder (scratch());
    ASSERT_GT (holder.port, 0) << scratch().getChildFile ("holder.err").loadFileAsString();
    // linkEnabled is set as well, to show that switching OSC off in the file leaves the other
    // stored values alone.
    writeRaw (R"({"linkEnabled": true, "oscEnabled": true, "oscReceivePort": )" + juce::String (holder.port) + "}");

    // The program's start-up as the harness runs it, in a process of its own.
    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "sync", "--apply" }, &out, &err), 0) << err;
    const auto result = juce::JSON::parse (out);
    EXPECT_EQ (result["oscRunning"], juce::var (false));
    EXPECT_EQ (result["settings"]["oscEnabled"], juce::var (false));
    // The file held three keys and now holds all seven: the failed start rewrote it with OSC off
    // but kept the port the user chose.
    EXPECT_EQ (pythonView(), "linkEnabled=true;linkStartStopSync=false;oscEnabled=false;oscReceivePort="
                                 + juce::String (holder.port) + ";oscSendHost=\"127.0.0.1\";oscSendPort=9001;oscFeedback=true");

    // Without --apply the file is only read.
    ASSERT_EQ (test::runVtool ({ "sync" }, &out, &err), 0) << err;
    EXPECT_EQ (juce::JSON::parse (out)["settings"]["oscReceivePort"], juce::var (holder.port));

    // Nothing greets the user about it.
    writeRaw (R"({"oscEnabled": true, "oscReceivePort": )" + juce::String (holder.port) + "}");
    // The harness run had stored oscEnabled as false, so it was set to true again just above;
    // otherwise this start would not try the port and the check would prove nothing.
    const auto main = startProgram();
    EXPECT_FALSE (main->isOscRunning());
    EXPECT_TRUE (main->getAlerts().empty());
}

TEST_F (SyncSettingsTest, OscStaysOffWhenNotEnabledAndTheMenuSwitchStoresWhatRuns)
{
    const auto port = test::freeUdpPort();
    // Only the port is stored, so oscEnabled takes its default of false. The writer puts out every
    // key, so the key's absence from the file later on shows that nothing was written.
    writeRaw (R"({"oscReceivePort": )" + juce::String (port) + "}");
    auto main = startProgram();
    main->keepDialogsOffScreen();
    EXPECT_FALSE (main->isOscRunning());
    EXPECT_TRUE (test::udpListenersOn (port).isEmpty());
    EXPECT_FALSE (syncFile().loadFileAsString().contains ("oscEnabled")) << "nothing was rewritten";

    auto& bar = main->getTransportBar();
    // Makes sure the component has connected the bar's callbacks before they are called.
    ASSERT_TRUE (bar.isOscRunning && bar.onSetOscEnabled);
    bar.onSetOscEnabled (true);
    EXPECT_TRUE (bar.isOscRunning());
    EXPECT_EQ (test::udpListenersOn (port).size(), 1);
    EXPECT_TRUE (pythonView().contains ("oscEnabled=true"));

    bar.onSetOscEnabled (false);
    EXPECT_FALSE (bar.isOscRunning());
    EXPECT_TRUE (test::udpListenersOn (port).isEmpty());
    EXPECT_TRUE (pythonView().contains ("oscEnabled=false"));

    // From the menu a port in use is shown, in the "OSC" box.
    test::PortHolder holder (scratch());
    ASSERT_GT (holder.port, 0);
    writeRaw (R"({"oscReceivePort": )" + juce::String (holder.port) + "}");
    // The new component is built before the assignment destroys the old one. After it, bar refers
    // to a destroyed transport bar, so the code below fetches the bar afresh.
    main = startProgram();
    main->keepDialogsOffScreen();
    main->getTransportBar().onSetOscEnabled (true);
    EXPECT_FALSE (main->isOscRunning());
    // The same failure is silent at start-up but shown here, because the user has just asked for
    // OSC.
    ASSERT_EQ (main->getAlerts().size(), 1u);
    EXPECT_EQ (main->getAlerts()[0].title, "OSC");
    EXPECT_EQ (main->getAlerts()[0].text,
               "Could not listen for OSC on UDP port " + juce::String (holder.port) + ". Is another app using it?");
    EXPECT_TRUE (pythonView().contains ("oscEnabled=false"));
}

TEST_F (SyncSettingsTest, TempoSyncSwitchesAreStoredAsTheEngineReportsThemAndChangeNothing)
{
    writeRaw (R"({"linkEnabled": true, "linkStartStopSync": true})");
    auto main = startProgram();
    // Applied at start, and inert: tempo sync is never available here.
    EXPECT_FALSE (main->getEngine().isLinkEnabled());
    EXPECT_FALSE (main->getEngine().isLinkStartStopSyncEnabled());
    // The settings still hold what the file said although the engine reports false; start-up does
    // not correct them.
    EXPECT_TRUE (main->getSyncSettings().linkEnabled);

    auto& bar = main->getTransportBar();
    ASSERT_TRUE (bar.onSetLinkEnabled && bar.onSetLinkStartStopSync);
    bar.onSetLinkStartStopSync (true);
    // Each switch stores the engine's answer for its own key only. Asking for start/stop sync
    // stores false there and leaves linkEnabled at true, and the next switch then turns
    // linkEnabled to false as well.
    EXPECT_TRUE (pythonView().startsWith ("linkEnabled=true;linkStartStopSync=false;"));
    bar.onSetLinkEnabled (true);
    EXPECT_TRUE (pythonView().startsWith ("linkEnabled=false;linkStartStopSync=false;"));
    EXPECT_FALSE (main->getEngine().isLinkEnabled());
}
