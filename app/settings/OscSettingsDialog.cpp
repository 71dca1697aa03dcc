/*
 * Carries the OSC settings into an alert window and the user's answer back, in three steps: build,
 * read and store. Showing the window and acting on its result are left to the caller. The names
 * "in", "host", "out" and "fb" tie the first two steps together and must stay the same in both.
 */
#include "app/settings/OscSettingsDialog.h"

namespace velmora::ui
{
namespace
{
// The order carries meaning: index 0 is "send", both when the dialog is filled and when it is
// read.
const juce::StringArray kFeedbackChoices { "Send feedback", "Do not send feedback" };
}

std::unique_ptr<juce::AlertWindow> createOscSettingsDialog (const SyncSettings& settings)
{
    auto dialog = std::make_unique<juce::AlertWindow> (
        "OSC Settings",
        "Velmora listens for OSC messages under /velmora/... (for example /velmora/transport/play or "
        "/velmora/track/1/volume) and sends transport and mixer feedback to the host and port below.",
        juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("in", juce::String (settings.oscReceivePort), "Receive on UDP port:");
    dialog->addTextEditor ("host", settings.oscSendHost, "Send feedback to host:");
    dialog->addTextEditor ("out", juce::String (settings.oscSendPort), "Send feedback to port:");
    dialog->addComboBox ("fb", kFeedbackChoices, "Feedback:");
    dialog->getComboBoxComponent ("fb")->setSelectedItemIndex (settings.oscFeedback ? 0 : 1, juce::dontSendNotification);
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

OscDialogAnswer readOscSettingsDialog (juce::AlertWindow& dialog)
{
    OscDialogAnswer answer;
    answer.receivePort = dialog.getTextEditorContents ("in");
    answer.sendHost = dialog.getTextEditorContents ("host");
    answer.sendPort = dialog.getTextEditorContents ("out");
    // Without the combo box the answer keeps its default, feedback on.
    if (auto* feedback = dialog.getComboBoxComponent ("fb"))
        answer.feedback = feedback->getSelectedItemIndex() == 0;
    return answer;
}

bool storeOscDialogAnswer (const OscDialogAnswer& answer, SyncSettings& settings)
{
    // Typed text that is no port comes back out of range: empty text gives 0 and "70000" gives
    // 65536, and both are refused below.
    const auto receivePort = parseTypedPort (answer.receivePort);
    const auto sendPort = parseTypedPort (answer.sendPort);
    const auto host = answer.sendHost.trim();
    const auto isPort = [] (int port) { return port >= SyncSettings::kMinPort && port <= SyncSettings::kMaxPort; };
    if (! isPort (receivePort) || ! isPort (sendPort) || host.isEmpty())
        return false;

    // Assigned only after every check has passed, so a refused answer never leaves the settings
    // half changed.
    settings.oscReceivePort = receivePort;
    settings.oscSendHost = host;
    settings.oscSendPort = sendPort;
    settings.oscFeedback = answer.feedback;
    return true;
}
} // namespace velmora::ui
