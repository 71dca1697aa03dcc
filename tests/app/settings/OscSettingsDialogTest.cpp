// The "OSC Settings" dialog answered as a user would: its fields, the
// refusal of bad ports and hosts, and new settings reaching a running
// controller at once (seen by ss, oscsend and oscdump) but not a stopped one.
#include "app/MainComponent.h"
#include "app/MainMenu.h"
#include "app/settings/OscSettingsDialog.h"
#include "support/ProcessOracles.h"
#include "control/OscTestSupport.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Two kinds of test share this fixture: some call start() and answer() with dialogs kept off
// screen, while others build the dialog, the component or a separate process themselves and leave
// main empty until they need it.
class OscSettingsDialogTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test of this fixture builds an
        // alert window on a machine without a display.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "an alert window lays itself out on a screen";
        installXErrorHandlers();
    }

    // Writes the settings file first and builds the component second, because the component
    // applies the stored settings while it starts: with "oscEnabled" true in the text, OSC is
    // already running when this returns.
    void start (const juce::String& syncJson)
    {
        const auto file = MainComponent::syncSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (syncJson, false, false, nullptr));
        main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File(), file);
        // From here alerts are collected in getAlerts() for the tests to read. The on-screen test
        // at the end does not use start(), so that its dialog really reaches the desktop.
        main->keepDialogsOffScreen();
    }

    // Opens the dialog from the menu and answers it with OK.
    bool answer (const juce::String& in, const juce::String& host, const juce::String& out, bool feedback)
    {
        // Returns false both when no dialog opened and when the answer was refused, so a test that
        // expects a refusal must also look at the alerts to tell the two apart.
        main->getTransportBar().onOscSettings();
        auto* dialog = main->getOscSettingsDialog();
        if (dialog == nullptr)
            return false;
        dialog->getTextEditor ("in")->setText (in);
        dialog->getTextEditor ("host")->setText (host);
        dialog->getTextEditor ("out")->setText (out);
        // Item 0 is "Send feedback" and item 1 is "Do not send feedback", so the flag maps to the
        // index the other way round from its numeric value.
        dialog->getComboBoxComponent ("fb")->setSelectedItemIndex (feedback ? 0 : 1);
        // 1 is the dialog's result for OK; 0 stands for Cancel.
        return main->applyOscDialog (1);
    }

    // The raw text, not the parsed settings, so that a rewrite holding the same values would still
    // be noticed.
    juce::String fileText() const { return MainComponent::syncSettingsFile().loadFileAsString(); }

    // Declared before main so that it is destroyed after it: the component must be gone before
    // JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (OscSettingsDialogTest, ShowsTheCurrentSettings)
{
    SyncSettings s;
    s.oscReceivePort = 9100;
    s.oscSendHost = "studio.local";
    s.oscSendPort = 9200;
    s.oscFeedback = false;
    const auto dialog = createOscSettingsDialog (s);
    EXPECT_EQ (dialog->getName(), "OSC Settings");
    EXPECT_EQ (dialog->getTextEditorContents ("in"), "9100");
    EXPECT_EQ (dialog->getTextEditorContents ("host"), "studio.local");
    EXPECT_EQ (dialog->getTextEditorContents ("out"), "9200");
    // A password character of 0 means that the editor shows its text in the clear.
    for (const auto* name : { "in", "host", "out" })
        EXPECT_EQ (dialog->getTextEditor (name)->getPasswordCharacter(), 0) << name;
    auto* feedback = dialog->getComboBoxComponent ("fb");
    ASSERT_NE (feedback, nullptr);
    EXPECT_EQ (feedback->getText(), "Do not send feedback");
    EXPECT_EQ (feedback->getItemText (0), "Send feedback");
    juce::StringArray buttons;
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("OK", "Cancel"));
}

TEST_F (OscSettingsDialogTest, BadPortsOrABlankHostAreRefusedAndNothingIsStored)
{
    start ("{}");
    // Each row spoils one field and leaves the other two valid. The dialog refuses what the file
    // reader would clamp: 65536 is an error here, not 65535. The twenty nines do not fit in 64
    // bits, so a parser that wrapped round could take them for a valid port.
    const char* const bad[][3] = {
        { "0", "127.0.0.1", "9001" },   { "9000", "127.0.0.1", "65536" }, { "-5", "127.0.0.1", "9001" },
        { "abc", "127.0.0.1", "9001" }, { "9000", "   ", "9001" },        { "9000", "127.0.0.1", "" },
        { "99999999999999999999", "127.0.0.1", "9001" },
    };
    for (const auto& [in, host, out] : bad)
    {
        SCOPED_TRACE (juce::String (in) + " / " + host + " / " + out);
        const auto alertsBefore = main->getAlerts().size();
        // Feedback is answered as off while the stored value is on, so the check on oscFeedback
        // below catches an answer that was stored in part before the port was refused.
        EXPECT_FALSE (answer (in, host, out, false));
        // Alerts pile up over the rows, so the count is compared with the one taken before the
        // answer. It also guarantees that back() has an element.
        ASSERT_EQ (main->getAlerts().size(), alertsBefore + 1);
        EXPECT_EQ (main->getAlerts().back().title, "OSC");
        EXPECT_EQ (main->getAlerts().back().text, "Ports must be numbers from 1 to 65535 and the host cannot be empty.");
        EXPECT_EQ (main->getSyncSettings().oscReceivePort, 9000);
        EXPECT_TRUE (main->getSyncSettings().oscFeedback);
        EXPECT_EQ (fileText(), "{}");
    }

    // Cancel changes nothing either; leading digits count, the rest is dropped.
    main->getTransportBar().onOscSettings();
    // Cancel returns false like a refusal, but the dialog is released as well.
    EXPECT_FALSE (main->applyOscDialog (0));
    EXPECT_EQ (main->getOscSettingsDialog(), nullptr);
    // " 9100x " is trimmed and read up to the first non-digit, giving 9100, and the host loses its
    // outer spaces.
    EXPECT_TRUE (answer (" 9100x ", " studio.local ", "9200", false));
    EXPECT_EQ (main->getSyncSettings().oscReceivePort, 9100);
    EXPECT_EQ (main->getSyncSettings().oscSendHost, "studio.local");
    EXPECT_EQ (main->getSyncSettings().oscSendPort, 9200);
    EXPECT_FALSE (main->getSyncSettings().oscFeedback);
    // Read back from disk, since the checks above only show what the component holds in memory.
    EXPECT_EQ (readSyncSettings (MainComponent::syncSettingsFile()).oscSendPort, 9200);
}

TEST_F (OscSettingsDialogTest, NewPortsWaitWhileOscIsOffAndTheSwitchThenUsesThem)
{
    const auto port = test::freeUdpPort();
    start ("{}");
    ASSERT_TRUE (answer (juce::String (port), "127.0.0.1", "9001", true));
    // "{}" leaves OSC off, so the answer is accepted and stored without opening a socket.
    EXPECT_FALSE (main->isOscRunning());
    EXPECT_TRUE (test::udpListenersOn (port).isEmpty());
    EXPECT_TRUE (main->getAlerts().empty());

    main->getTransportBar().onSetOscEnabled (true);
    EXPECT_TRUE (main->isOscRunning());
    // Comparing the whole list proves that there is one listener and that it is bound to the
    // loopback address only.
    EXPECT_EQ (test::udpListenersOn (port), juce::StringArray ("127.0.0.1:" + juce::String (port)));
}

TEST_F (OscSettingsDialogTest, NewSettingsReachARunningControllerAtOnce)
{
    if (! test::onPath ("oscsend") || ! test::onPath ("oscdump"))
        GTEST_SKIP() << "liblo-tools (oscsend, oscdump) are not installed";
    const auto oldPort = test::freeUdpPort(), newPort = test::freeUdpPort(), newFeedback = test::freeUdpPort();
    // The ports must differ, or closing the old one and opening the new one could not be told
    // apart.
    ASSERT_TRUE (oldPort != newPort && newPort != newFeedback && oldPort != newFeedback);
    start (R"({"oscEnabled": true, "oscReceivePort": )" + juce::String (oldPort) + "}");
    ASSERT_TRUE (main->isOscRunning());

    const auto dump = scratch().getChildFile ("dump.txt");
    // oscdump writes to a file here, and -L makes it flush line by line, so the text can be read
    // while it is still running.
    test::Spawned oscdump ({ "oscdump", "-L", juce::String (newFeedback) }, dump, scratch().getChildFile ("dump.err"));
    // UDP does not keep datagrams for a late listener, so a reply sent before oscdump has its
    // socket would be lost.
    ASSERT_TRUE (test::waitFor ([&] { return ! test::udpListenersOn (newFeedback).isEmpty(); }));
    ASSERT_TRUE (answer (juce::String (newPort), "localhost", juce::String (newFeedback), true));
    EXPECT_TRUE (main->isOscRunning());
    EXPECT_TRUE (test::udpListenersOn (oldPort).isEmpty());
    EXPECT_EQ (test::udpListenersOn (newPort), juce::StringArray ("127.0.0.1:" + juce::String (newPort)));
    EXPECT_TRUE (fileText().contains ("\"oscSendHost\": \"localhost\""));

    // The ping goes to the new receive port and the pong must arrive at the new feedback port, so
    // one exchange proves both directions.
    test::Spawned oscsend ({ "oscsend", "127.0.0.1", juce::String (newPort), "/velmora/ping" },
                           scratch().getChildFile ("send.out"), scratch().getChildFile ("send.err"));
    ASSERT_EQ (oscsend.wait(), 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return dump.loadFileAsString().contains ("/velmora/pong"); }))
        << dump.loadFileAsString();
}

TEST_F (OscSettingsDialogTest, ARunningControllerMovedToATakenPortStopsWithTheReason)
{
    test::PortHolder holder (scratch());
    ASSERT_GT (holder.port, 0);
    const auto file = MainComponent::syncSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (R"({"oscEnabled": true, "oscReceivePort": )" + juce::String (test::freeUdpPort()) + "}",
                                       false, false, nullptr));

    // The harness starts the program with OSC running, then answers the dialog.
    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "osc-dialog", juce::String (holder.port), "127.0.0.1", "9001", "1" }, &out, &err), 0)
        << err;
    const auto result = juce::JSON::parse (out);
    // The answer itself is valid and counts as stored; only opening the port fails. That sets this
    // case apart from a refused port number, which stores nothing.
    EXPECT_EQ (result["stored"], juce::var (true));
    EXPECT_EQ (result["alert"]["title"], juce::var ("OSC"));
    EXPECT_EQ (result["alert"]["text"], juce::var ("Could not listen for OSC on UDP port " + juce::String (holder.port)
                                                   + ". Is another app using it?"));
    EXPECT_EQ (result["oscRunning"], juce::var (false));
    const auto stored = readSyncSettings (MainComponent::syncSettingsFile());
    // The chosen port is kept while OSC is switched off, so the next start does not try the taken
    // port again.
    EXPECT_EQ (stored.oscReceivePort, holder.port);
    EXPECT_FALSE (stored.oscEnabled);
}

TEST_F (OscSettingsDialogTest, OnScreenTheMenuOpensAModalDialogWhoseOkStoresTheAnswer)
{
    const auto file = MainComponent::syncSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File(), file);

    main->getTransportBar().handleMenuResult (MenuCommand::oscSettings);
    // A SafePointer turns null when its component is deleted, which lets the test watch the dialog
    // go without touching freed memory.
    juce::Component::SafePointer<juce::AlertWindow> dialog (main->getOscSettingsDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    dialog->getTextEditor ("in")->setText ("9300");
    // Ends the modal state with the OK result. JUCE delivers that result later from the message
    // loop, so nothing can be checked until the loop has been pumped.
    dialog->exitModalState (1);

    // The answer is read, then the window goes.
    EXPECT_TRUE (test::pumpUntil ([&] { return dialog == nullptr; }));
    EXPECT_EQ (main->getSyncSettings().oscReceivePort, 9300);
    EXPECT_EQ (readSyncSettings (file).oscReceivePort, 9300);
    EXPECT_EQ (main->getOscSettingsDialog(), nullptr);
}
