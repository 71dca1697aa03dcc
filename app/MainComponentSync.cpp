// The main component's tempo-sync switches and OSC: sync.json, the OSC
// controller's start and stop, and the "OSC Settings" dialog.
#include "app/MainComponent.h"

#include "app/settings/OscSettingsDialog.h"
#include "document/FolderSettings.h"

namespace velmora::ui
{
juce::File MainComponent::syncSettingsFile()
{
    return getSettingsFolder().getChildFile ("sync.json");
}

void MainComponent::startSync()
{
    if (syncFile != juce::File())
        syncSettings = readSyncSettings (syncFile);

    oscController = std::make_unique<sync::OscController> (engine);
    oscController->onProjectChanged = [this] { refreshAllViews(); };

    transportBar.onSetLinkEnabled = [this] (bool on) { setLinkEnabled (on); };
    transportBar.onSetLinkStartStopSync = [this] (bool on) { setLinkStartStopSync (on); };
    transportBar.isOscRunning = [this] { return isOscRunning(); };
    transportBar.onSetOscEnabled = [this] (bool on) { applyOscSettings (on, true); };
    transportBar.onOscSettings = [this] { showOscSettingsDialog(); };

    if (syncSettings.linkStartStopSync)
        engine.setLinkStartStopSync (true);
    if (syncSettings.linkEnabled)
        engine.setLinkEnabled (true);
    // A port taken at start-up is no reason to greet the user with a box:
    // OSC stays off and the file says so.
    if (syncSettings.oscEnabled)
        applyOscSettings (true, false);
}

void MainComponent::storeSyncSettings()
{
    if (syncFile != juce::File())
        writeSyncSettings (syncSettings, syncFile);
}

bool MainComponent::isOscRunning() const
{
    return oscController != nullptr && oscController->isReceiverConnected();
}

void MainComponent::applyOscSettings (bool on, bool showErrors)
{
    if (oscController == nullptr)
        return;
    const auto wasEnabled = syncSettings.oscEnabled;
    if (on)
    {
        juce::String error;
        if (! oscController->applySettings (syncSettings.toOscSettings(), error) && showErrors)
            showAlert (juce::MessageBoxIconType::WarningIcon, "OSC", error);
    }
    else
    {
        oscController->stop();
    }
    syncSettings.oscEnabled = isOscRunning();
    // The user's switch is always stored. The quiet start-up apply writes only
    // a change, so a start that finds OSC as stored leaves the file alone.
    if (showErrors || syncSettings.oscEnabled != wasEnabled)
        storeSyncSettings();
}

void MainComponent::setLinkEnabled (bool on)
{
    engine.setLinkEnabled (on);
    syncSettings.linkEnabled = engine.isLinkEnabled();
    storeSyncSettings();
}

void MainComponent::setLinkStartStopSync (bool on)
{
    engine.setLinkStartStopSync (on);
    syncSettings.linkStartStopSync = engine.isLinkStartStopSyncEnabled();
    storeSyncSettings();
}

juce::AlertWindow* MainComponent::getOscSettingsDialog() const
{
    return offScreenOscDialog != nullptr ? offScreenOscDialog.get() : oscDialog.getComponent();
}

void MainComponent::showOscSettingsDialog()
{
    // An alert window lays itself out against the screen it is on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    auto dialog = createOscSettingsDialog (syncSettings);
    if (dialogsStayOffScreen())
    {
        offScreenOscDialog = std::move (dialog);
        return;
    }
    delete oscDialog.getComponent();
    oscDialog = dialog.get();
    juce::Component::SafePointer<MainComponent> self (this);
    // The window deletes itself once the answer has been read.
    dialog.release()->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int result) {
                                           if (self != nullptr)
                                               self->applyOscDialog (result);
                                       }),
                                       true);
}

bool MainComponent::applyOscDialog (int result)
{
    // A dialog kept off screen goes once answered, as one on screen does.
    const auto keptDialog = std::move (offScreenOscDialog);
    auto* dialog = keptDialog != nullptr ? keptDialog.get() : oscDialog.getComponent();
    if (result != 1 || dialog == nullptr)
        return false;
    if (! storeOscDialogAnswer (readOscSettingsDialog (*dialog), syncSettings))
    {
        showAlert (juce::MessageBoxIconType::WarningIcon, "OSC", kOscDialogInvalidText);
        return false;
    }
    storeSyncSettings();
    // New ports reach a running controller at once; a stopped one stays stopped.
    if (isOscRunning())
        applyOscSettings (true, true);
    return true;
}
} // namespace velmora::ui
