// vtool sync, osc-dialog and folders-page, and the snapshots of the OSC
// dialog and the folders page: the main component's sync.json handling and
// OSC start, its "OSC Settings" dialog answered with OK, and the folders page
// with its choosers answered and its alerts kept.
#include "tools/vtool/Vtool.h"

#include "app/settings/FolderSettingsPanel.h"
#include "app/MainComponent.h"
#include "app/settings/OscSettingsDialog.h"
#include "ui/SkinManager.h"
#include "document/FolderSettings.h"

using velmora::FolderSettings;
using velmora::ui::FolderSettingsPanel;
using velmora::ui::MainComponent;
using velmora::ui::SyncSettings;

namespace
{
// Used by both sync and osc-dialog, so their "settings" objects have the same keys.
juce::var settingsJson (const SyncSettings& s)
{
    return vtool::object ({ { "linkEnabled", s.linkEnabled },
                            { "linkStartStopSync", s.linkStartStopSync },
                            { "oscEnabled", s.oscEnabled },
                            { "oscReceivePort", s.oscReceivePort },
                            { "oscSendHost", s.oscSendHost },
                            { "oscSendPort", s.oscSendPort },
                            { "oscFeedback", s.oscFeedback } });
}

// The main component as the program builds it, over sync.json in the
// settings folder, without an audio device and without the remembered skin.
std::unique_ptr<MainComponent> mainOverSyncFile()
{
    return std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File(),
                                            MainComponent::syncSettingsFile());
}

// Without --apply the settings are read straight from the file and no main component is built, so
// oscRunning is a fixed false. With --apply both values come from a live main component.
vtool::Registrar sync ("sync", "[--apply]", [] (const juce::StringArray& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--apply"))
        return vtool::fail ("usage: vtool sync [--apply]");
    if (args.isEmpty())
        return vtool::printJson (vtool::object (
            { { "settings", settingsJson (velmora::ui::readSyncSettings (MainComponent::syncSettingsFile())) },
              { "oscRunning", false } }));

    // Lives until the command returns, so OSC runs just long enough for its state to be reported.
    const auto main = mainOverSyncFile();
    return vtool::printJson (
        vtool::object ({ { "settings", settingsJson (main->getSyncSettings()) }, { "oscRunning", main->isOscRunning() } }));
});

// Goes through the main component's own dialog: open it, fill in the fields, answer it, then
// report whether the values were stored, the alert raised and the resulting settings.
vtool::Registrar oscDialog ("osc-dialog", "IN HOST OUT FEEDBACK(1|0)", [] (const juce::StringArray& args) {
    if (args.size() != 4 || (args[3] != "1" && args[3] != "0"))
        return vtool::fail ("usage: vtool osc-dialog IN HOST OUT FEEDBACK(1|0)");

    const auto main = mainOverSyncFile();
    main->keepDialogsOffScreen();
    // Remembered so that an alert already there before the dialog opened is not reported as its
    // outcome.
    const auto alertsBefore = main->getAlerts().size();
    main->showOscSettingsDialog();
    // The dialog belongs to the main component; this pointer is just borrowed to fill in the
    // fields.
    auto* dialog = main->getOscSettingsDialog();
    if (dialog == nullptr)
        return vtool::fail ("the OSC settings dialog needs a display to lay itself out");

    // The texts go in as typed, without parsing, so a bad port reaches applyOscDialog as it would
    // from a user. The names in quotes must match those the dialog gives its fields.
    dialog->getTextEditor ("in")->setText (args[0], false);
    dialog->getTextEditor ("host")->setText (args[1], false);
    dialog->getTextEditor ("out")->setText (args[2], false);
    // The list order is the reverse of the argument: "1" selects the first item, index 0, and "0"
    // selects index 1.
    dialog->getComboBoxComponent ("fb")->setSelectedItemIndex (args[3] == "1" ? 0 : 1, juce::dontSendNotification);
    // The 1 is the dialog result that stands for OK.
    const bool stored = main->applyOscDialog (1);

    // Stays an empty var, printed as null, when no alert was added. If several were, the first new
    // one is reported.
    juce::var alert;
    if (main->getAlerts().size() > alertsBefore)
    {
        const auto& shown = main->getAlerts()[alertsBefore];
        alert = vtool::object ({ { "title", shown.title }, { "text", shown.text } });
    }
    return vtool::printJson (vtool::object ({ { "stored", stored },
                                              { "alert", alert },
                                              { "settings", settingsJson (main->getSyncSettings()) },
                                              { "oscRunning", main->isOscRunning() } }));
});

// A kind by its file key ("projects") or its number.
int findKind (const juce::String& text)
{
    // A number is compared as text, so "0" matches the first kind but "00" does not.
    for (int k = 0; k < FolderSettings::kNumKinds; ++k)
        if (text == FolderSettings::getKindInfo ((FolderSettings::Kind) k).fileKey || text == juce::String (k))
            return k;
    return -1;
}

vtool::Registrar foldersPage (
    "folders-page", "[browse:KIND=DIR | reset:KIND | open:KIND]...", [] (const juce::StringArray& args) {
        // Declared before the page that is given a reference to it, so it is destroyed after the
        // page.
        velmora::SkinManager skins { juce::File() };
        FolderSettingsPanel page (skins);
        juce::Array<juce::var> alerts, opened;
        // Set before the actions run, so that their warnings end up in the JSON.
        page.showWarning = [&alerts] (const juce::String& title, const juce::String& text) {
            alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
        };

        // The actions run in the order given. When one is malformed the command stops there, but
        // those before it have already been carried out.
        for (const auto& action : args)
        {
            // Splits at the first colon, and further down at the first equals sign, so later ones
            // stay in the path: browse:projects=C:\Songs gives the verb browse, the kind projects
            // and the folder C:\Songs.
            const auto verb = action.upToFirstOccurrenceOf (":", false, false);
            const auto rest = action.fromFirstOccurrenceOf (":", false, false);
            // Without a colon the rest is empty, no kind matches, and the action is refused below.
            const auto kind = findKind (verb == "browse" ? rest.upToFirstOccurrenceOf ("=", false, false) : rest);
            if ((verb != "browse" && verb != "reset" && verb != "open") || kind < 0
                || (verb == "browse" && ! rest.contains ("=")))
                return vtool::fail ("usage: vtool folders-page [browse:KIND=DIR | reset:KIND | open:KIND]... (not \""
                                    + action + "\")");

            // Uses the kind's number as the row index, so the page must keep its rows in the order
            // of the kinds.
            auto& row = page.getRow (kind);
            if (verb == "browse")
                row.applyFolder (vtool::fileArg (rest.fromFirstOccurrenceOf ("=", false, false))); // the chooser's answer
            else if (verb == "reset")
                row.reset();
            else
            {
                // Taken before open() runs, so the output shows the path the row had when it was
                // asked to open.
                const auto path = row.getPathText();
                opened.add (vtool::object ({ { "kind", FolderSettings::getKindInfo (row.getKind()).fileKey },
                                             { "path", path },
                                             { "started", row.open() } }));
            }
        }

        // Read after all the actions, so the rows show the final state and not the steps in
        // between.
        juce::Array<juce::var> rows;
        for (int i = 0; i < page.getNumRows(); ++i)
        {
            auto& row = page.getRow (i);
            const auto info = FolderSettings::getKindInfo (row.getKind());
            rows.add (vtool::object ({ { "kind", info.fileKey },
                                       { "label", info.label },
                                       { "path", row.getPathText() },
                                       { "status", row.getStatusText() },
                                       { "resetEnabled", row.isResetEnabled() } }));
        }
        return vtool::printJson (vtool::object ({ { "rows", rows }, { "alerts", alerts }, { "opened", opened } }));
    });

// The dialog as it comes up over the main window: centred on a dimmed backdrop.
class OscDialogBackdrop : public juce::Component
{
public:
    // Takes over the dialog. addAndMakeVisible with a reference does not own its child, so the
    // member keeps it alive.
    explicit OscDialogBackdrop (std::unique_ptr<juce::AlertWindow> d) : dialog (std::move (d))
    {
        addAndMakeVisible (*dialog);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101216)); }
    // Moves the dialog without resizing it, since an AlertWindow works out its own size from its
    // contents.
    void resized() override { dialog->setCentrePosition (getLocalBounds().getCentre()); }

private:
    std::unique_ptr<juce::AlertWindow> dialog;
};

vtool::SnapshotViewRegistrar oscDialogView ({ "osc-dialog", 600, 440, [] (MainComponent& main, const juce::StringArray&, juce::String& error) {
                                                  // Tested before the dialog is built, because its
                                                  // layout needs a display. The caller gets a null
                                                  // component and the reason in error.
                                                  if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                                                  {
                                                      error = "the OSC settings dialog needs a display to lay itself out";
                                                      return std::unique_ptr<juce::Component>();
                                                  }
                                                  // Built directly from the main component's settings
                                                  // instead of through showOscSettingsDialog, so the
                                                  // backdrop can own it.
                                                  return std::unique_ptr<juce::Component> (std::make_unique<OscDialogBackdrop> (
                                                      velmora::ui::createOscSettingsDialog (main.getSyncSettings())));
                                              } });

// The panel gets the main component's skin manager by reference, so it must not outlive that
// component.
vtool::SnapshotViewRegistrar foldersView ({ "folders", FolderSettingsPanel::kWidth, FolderSettingsPanel::kHeight,
                                            [] (MainComponent& main, const juce::StringArray&, juce::String&) {
                                                return std::unique_ptr<juce::Component> (
                                                    std::make_unique<FolderSettingsPanel> (main.getSkinManager()));
                                            } });
} // namespace
