#pragma once

#include "control/ControllerProfile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class MidiMapper;
} // namespace velmora

namespace velmora::ui
{
// One row of the page: a controller action and, for the indexed ones, its
// strip or knob (0-based).
struct ControllerRowKey
{
    int action = 0;
    int index = 0;

    bool operator== (const ControllerRowKey&) const = default;
};

// Every action but "(not assigned)" in table order, the indexed ones once per
// strip (per knob for the instrument parameter).
std::vector<ControllerRowKey> controllerRowsFor (const ControllerProfile& profile);
// "Track volume 3", "Play"; an action outside the table reads as entry 0.
juce::String controllerRowLabel (const ControllerRowKey& row);
// The control of the profile's first binding for the row, or "-".
juce::String controllerRowBinding (const ControllerProfile& profile, const ControllerRowKey& row);
// The names of the inputs the profile serves, joined by ", ".
juce::String connectedInputsText (const ControllerProfile& profile, const juce::StringArray& inputNames);
juce::String controllerProfileInfo (const ControllerProfile& profile, const juce::StringArray& inputNames);
// Where "Export" proposes to write the profile: the documents folder, under
// the profile's name made into one legal file name.
juce::File proposedProfileExportFile (const ControllerProfile& profile);

struct ControllerPageLayout
{
    juce::Rectangle<int> profileBox, importButton, exportButton, deleteButton, reloadButton;
    juce::Rectangle<int> profileInfo, actionList, lastControl, learnStatus;
};
ControllerPageLayout controllerPageLayout (juce::Rectangle<int> bounds);

struct ControllerRowLayout
{
    juce::Rectangle<int> learnButton, clearButton;
};
ControllerRowLayout controllerRowLayout (juce::Rectangle<int> bounds);

// A file chooser the page asks for; the answer is the chosen file, or none
// when the user cancelled.
struct ProfileChooserRequest
{
    juce::String title;
    juce::File initialFile;
    juce::String filter;
    bool save = false;
};

// The "MIDI controllers" window's content: picks a controller profile, shows
// which connected inputs it serves, binds actions by MIDI learn and manages
// the profile files. Everything it shows comes from the engine's MIDI mapper,
// and everything it changes goes through it.
class MidiControllerComponent : public juce::Component, public juce::ListBoxModel, private juce::Timer
{
public:
    explicit MidiControllerComponent (AudioEngine& engine);
    ~MidiControllerComponent() override;

    // The selected profile, or an empty stand-in when no profile has the name.
    const ControllerProfile& selectedProfile() const;
    const juce::String& getSelectedName() const noexcept { return selectedName; }
    const std::vector<ControllerProfile>& getProfiles() const noexcept { return profiles; }
    const std::vector<ControllerRowKey>& getRows() const noexcept { return rows; }

    void refreshProfiles (bool selectConnected);
    void rebuildRows();

    // What the controls do, as a user's click does it.
    void profileChosen();
    void doImport();
    void doExport();
    void doDelete();
    void doReload();
    // A row's "Learn" and "Clear".
    void learn (const ControllerRowKey& row);
    void clear (const ControllerRowKey& row);
    // The 4 Hz refresh of the status labels.
    void updateStatus();

    // Asks for a file; the real one opens JUCE's chooser, tests and the
    // harness answer for the user.
    std::function<void (const ProfileChooserRequest&, std::function<void (const juce::File&)>)> chooseFile;
    // A warning box; the real one opens an alert window.
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;

    juce::ComboBox profileBox;
    juce::TextButton importButton { "Import" }, exportButton { "Export" }, deleteButton { "Delete" },
        reloadButton { "Reload files" };
    juce::Label learnStatusLabel, lastControlLabel, profileInfoLabel;
    juce::ListBox actionList;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int kWidth = 640;
    static constexpr int kHeight = 560;
    static constexpr int kRowHeight = 26;

    class Row;

private:
    void timerCallback() override { updateStatus(); }
    juce::StringArray inputNames() const;

    AudioEngine& engine;
    MidiMapper& mapper;
    std::vector<ControllerProfile> profiles;
    juce::String selectedName;
    std::vector<ControllerRowKey> rows;
    const ControllerProfile noProfile;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerComponent)
};

// Opens the "MIDI controllers" window, or brings the open one to the front.
void showMidiControllersWindow (AudioEngine& engine);
// The open window's page, or null.
MidiControllerComponent* openMidiControllersPage();
// Closes the window (the owner of the engine calls this before it goes).
void closeMidiControllersWindow();
} // namespace velmora::ui
