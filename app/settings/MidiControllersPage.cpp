/*
 * Shows one controller profile's actions as rows and changes its bindings through the MIDI mapper.
 * Plain functions turn a profile into row keys, texts and rectangles; the component draws and
 * places what they return. Edits go out to the mapper, and its change callback leads back to
 * refreshProfiles, which copies the profile list afresh and rebuilds the rows, so references into
 * the old list end there. The selection is kept by name, as positions may differ between copies.
 * Status texts are polled by a 4 Hz timer instead.
 */
#include "app/settings/MidiControllersPage.h"

#include "control/MidiMapper.h"
#include "engine/AudioEngine.h"
#include "ui/Theme.h"

namespace velmora::ui
{
namespace
{
    const juce::Colour kWindowBackground { 0xff17191d };
    const juce::Colour kLearnStatusColour { 0xfff0b84a };
    const juce::Colour kGrey { 0xff808080 };
    const juce::Colour kBindingColour { 0xff6fd08c };

    // Searches in stored order, so when two controls serve one row only the earlier is shown or
    // cleared. The pointer reaches into the profile's own bindings and must not be used after that
    // profile is replaced; null means unbound.
    const ControllerBinding* firstBindingFor (const ControllerProfile& profile, const ControllerRowKey& row)
    {
        for (const auto& b : profile.bindings)
            if (b.action == row.action && b.index == row.index)
                return &b;
        return nullptr;
    }

    // The one record of the open window, shared by the three window functions below. A SafePointer
    // turns null when the window is deleted, so a window the user closed needs no sign-off here.
    // Returned by reference so that opening can assign to it.
    juce::Component::SafePointer<juce::DialogWindow>& openWindow()
    {
        static juce::Component::SafePointer<juce::DialogWindow> window;
        return window;
    }
} // namespace

// --- plain functions ---------------------------------------------------------------
std::vector<ControllerRowKey> controllerRowsFor (const ControllerProfile& profile)
{
    std::vector<ControllerRowKey> rows;
    for (const auto& action : MidiMapper::actions())
    {
        // Clearing a row assigns this action, so it is not itself something to learn.
        if (action.id == mapperaction::none)
            continue;
        // With 8 strips and 4 knobs, "Play" gives 1 row, the instrument parameter 4 and any other
        // indexed action 8.
        const auto count = ! action.indexed                              ? 1
                           : action.id == mapperaction::instrumentParam ? profile.knobs
                                                                         : profile.strips;
        for (int i = 0; i < count; ++i)
            rows.push_back ({ action.id, i });
    }
    return rows;
}

juce::String controllerRowLabel (const ControllerRowKey& row)
{
    const auto& action = mapperAction (row.action);
    // Indexes are stored from 0 and shown from 1: index 2 reads as 3. An action that is not
    // indexed shows no number.
    return juce::String (action.label) + (action.indexed ? " " + juce::String (row.index + 1) : juce::String());
}

juce::String controllerRowBinding (const ControllerProfile& profile, const ControllerRowKey& row)
{
    const auto* binding = firstBindingFor (profile, row);
    return binding != nullptr ? MidiMapper::describeControl (binding->control) : juce::String ("-");
}

juce::String connectedInputsText (const ControllerProfile& profile, const juce::StringArray& inputNames)
{
    juce::StringArray served;
    // Matching uses a lower-case copy, while the list keeps the spelling the device gave.
    for (const auto& name : inputNames)
        if (profile.servesPort (name.toLowerCase()))
            served.add (name);
    return served.joinIntoString (", ");
}

juce::String controllerProfileInfo (const ControllerProfile& profile, const juce::StringArray& inputNames)
{
    const auto connected = connectedInputsText (profile, inputNames);
    // For a user's own profile serving inputs A and B this reads "Connected: A, B.  " and then the
    // notes. An empty list of served inputs is what selects the "not connected" text.
    return juce::String (profile.builtIn ? "Built-in profile. Learning a control makes your own editable copy.  " : "")
           + (connected.isNotEmpty() ? "Connected: " + connected + ".  " : juce::String ("Controller not connected.  "))
           + profile.notes;
}

juce::File proposedProfileExportFile (const ControllerProfile& profile)
{
    // Only a proposal: no file is created here. getChildFile would follow path separators in a
    // name, so the profile's name goes through profileFileNameFor first.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (profileFileNameFor (profile.name));
}

ControllerPageLayout controllerPageLayout (juce::Rectangle<int> bounds)
{
    ControllerPageLayout layout;
    auto area = bounds.reduced (10);
    auto top = area.removeFromTop (28);
    // The 270 px kept back hold the four buttons and their gaps. At the starting width of 640 the
    // margins leave 620, so the box gets 350. Without jmax a narrow page would ask for a negative
    // width.
    layout.profileBox = top.removeFromLeft (juce::jmax (0, top.getWidth() - 270));
    top.removeFromLeft (6);
    layout.importButton = top.removeFromLeft (60);
    top.removeFromLeft (4);
    layout.exportButton = top.removeFromLeft (60);
    top.removeFromLeft (4);
    layout.deleteButton = top.removeFromLeft (60);
    top.removeFromLeft (4);
    // Takes what is left of the 270: after gaps of 6, 4, 4 and 4 and three buttons of 60, that is
    // 72 px.
    layout.reloadButton = top;

    area.removeFromTop (6);
    layout.profileInfo = area.removeFromTop (38);
    // Taken from the bottom before lastControl, so the learn status lies lowest.
    layout.learnStatus = area.removeFromBottom (36);
    layout.lastControl = area.removeFromBottom (22);
    area.removeFromBottom (4);
    // The list alone takes up changes in height. At the starting 560 px it gets 406: 540 inside
    // the margins, less 28, 6, 38, 36, 22 and 4.
    layout.actionList = area;
    return layout;
}

ControllerRowLayout controllerRowLayout (juce::Rectangle<int> bounds)
{
    ControllerRowLayout layout;
    auto area = bounds.reduced (2);
    // Cut from the right, so the buttons keep their widths at the row's right edge. They start 126
    // px from it (2 + 56 + 4 + 64), and the texts drawn in Row::paint end at x 460, so a row needs
    // 586 px to keep them apart.
    layout.clearButton = area.removeFromRight (56);
    area.removeFromRight (4);
    layout.learnButton = area.removeFromRight (64);
    return layout;
}

// --- one row -------------------------------------------------------------------------
class MidiControllerComponent::Row final : public juce::Component
{
public:
    explicit Row (MidiControllerComponent& o) : owner (o)
    {
        // The key is read at the click, not captured here, because the list reuses a row component
        // for other row numbers through setKey.
        learnButton.onClick = [this] { owner.learn (key); };
        clearButton.onClick = [this] { owner.clear (key); };
        addAndMakeVisible (learnButton);
        addAndMakeVisible (clearButton);
    }

    // Does not repaint; the caller does that after changing the key.
    void setKey (const ControllerRowKey& k) { key = k; }

    void paint (juce::Graphics& g) override
    {
        // The rows lie on the list, whose colour follows the skin.
        const auto list = kWindowBackground.overlaidWith (owner.actionList.findColour (juce::ListBox::backgroundColourId));
        g.setFont (14.0f);
        // White where it reads, else the list's own text colour.
        const auto white = juce::Colours::white.withAlpha (0.9f);
        // The translucent white is blended over the list's colour before its contrast is measured,
        // since the blend is what appears on screen.
        g.setColour (readableOn (list, contrastRatio (list.overlaidWith (white), list) >= 4.5
                                           ? white
                                           : owner.actionList.findColour (juce::ListBox::textColourId)));
        g.drawText (controllerRowLabel (key), 6, 0, 250, getHeight(), juce::Justification::centredLeft, true);

        // Looked up at every paint, so a repaint is enough to show a changed binding. The pointer
        // is used only within this call, while the profile list stays put.
        const auto* binding = firstBindingFor (owner.selectedProfile(), key);
        g.setColour (readableOn (list, binding != nullptr ? kBindingColour : kGrey));
        // The same text as controllerRowBinding gives; the lookup is done here because the colour
        // depends on it too. Keep the two in step.
        g.drawText (binding != nullptr ? MidiMapper::describeControl (binding->control) : juce::String ("-"), 260, 0,
                    200, getHeight(), juce::Justification::centredLeft, true);
    }

    void resized() override
    {
        const auto layout = controllerRowLayout (getLocalBounds());
        learnButton.setBounds (layout.learnButton);
        clearButton.setBounds (layout.clearButton);
    }

    // The rows sit in the page's own actionList, so the page is there as long as they are.
    MidiControllerComponent& owner;
    ControllerRowKey key;
    juce::TextButton learnButton { "Learn" }, clearButton { "Clear" };
};

// --- the page --------------------------------------------------------------------------
MidiControllerComponent::MidiControllerComponent (AudioEngine& e) : engine (e), mapper (e.getMidiMapper())
{
    chooseFile = [this] (const ProfileChooserRequest& request, std::function<void (const juce::File&)> answer) {
        // Held in a member because launchAsync returns at once, and destroying the chooser would
        // end its dialog. A new request replaces the previous chooser.
        chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.filter, true);
        const auto flags = request.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                              | juce::FileBrowserComponent::warnAboutOverwriting
                                        : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        // The chooser goes with this page, and its answer with it.
        chooser->launchAsync (flags, [answer] (const juce::FileChooser& c) { answer (c.getResult()); });
    };
    showWarning = [this] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK", this);
    };

    profileBox.onChange = [this] { profileChosen(); };
    importButton.onClick = [this] { doImport(); };
    exportButton.onClick = [this] { doExport(); };
    deleteButton.onClick = [this] { doDelete(); };
    reloadButton.onClick = [this] { doReload(); };
    for (auto* label : { &learnStatusLabel, &lastControlLabel, &profileInfoLabel })
        label->setJustificationType (juce::Justification::topLeft);
    // Called by hand for the labels' first colours; JUCE calls it only when the look changes
    // later.
    lookAndFeelChanged();
    actionList.setModel (this);
    actionList.setRowHeight (kRowHeight);

    for (auto* child : std::initializer_list<juce::Component*> { &profileBox, &importButton, &exportButton, &deleteButton,
                                                                 &reloadButton, &profileInfoLabel, &actionList,
                                                                 &lastControlLabel, &learnStatusLabel })
        addAndMakeVisible (child);

    // False keeps the user's selection when the mapper reports a change. The call below passes
    // true, so the page opens on a connected controller's profile where there is one.
    mapper.onChange = [this] { refreshProfiles (false); };
    refreshProfiles (true);
    updateStatus(); // not blank for the first quarter second
    startTimerHz (4);
    // The change from an empty size runs resized, which gives the children their first bounds.
    setSize (kWidth, kHeight);
}

MidiControllerComponent::~MidiControllerComponent()
{
    stopTimer();
    // The callback captures this page, and the mapper belongs to the engine, which lives on after
    // the window closes. Left in place, the next change would call into a destroyed page.
    mapper.onChange = nullptr;
    // A learn still waiting would bind the next control moved, unseen.
    mapper.cancelLearn();
    // Stops the list from asking this page for rows while its members are being destroyed.
    actionList.setModel (nullptr);
}

const ControllerProfile& MidiControllerComponent::selectedProfile() const
{
    for (const auto& p : profiles)
        if (p.name == selectedName)
            return p;
    return noProfile;
}

juce::StringArray MidiControllerComponent::inputNames() const
{
    // Asked of the engine at each call, so a controller plugged in later counts from the next
    // refresh or rebuild.
    juce::StringArray names;
    for (const auto& [name, identifier] : engine.getMidiInputDevices())
        names.add (name);
    return names;
}

void MidiControllerComponent::refreshProfiles (bool selectConnected)
{
    profiles = mapper.getProfiles();
    if (selectConnected || selectedName.isEmpty())
    {
        // The last connected input with a profile decides.
        for (const auto& name : inputNames())
            if (const auto i = mapper.profileIndexForDevice (name); i >= 0 && i < (int) profiles.size())
                selectedName = profiles[(size_t) i].name;
        // Reached with an empty name only when no input led to a profile; a name selected earlier
        // is kept.
        if (selectedName.isEmpty() && ! profiles.empty())
            selectedName = profiles.front().name;
    }

    // Silent, because a notification would run profileChosen while the box is empty and overwrite
    // selectedName with blank text.
    profileBox.clear (juce::dontSendNotification);
    // Item ids are the position plus 1, since a JUCE combo box keeps id 0 for "nothing selected".
    for (int i = 0; i < (int) profiles.size(); ++i)
        profileBox.addItem (profiles[(size_t) i].name, i + 1);
    for (int i = 0; i < (int) profiles.size(); ++i)
        if (profiles[(size_t) i].name == selectedName)
        {
            profileBox.setSelectedId (i + 1, juce::dontSendNotification);
            break;
        }
    rebuildRows();
}

void MidiControllerComponent::rebuildRows()
{
    const auto& profile = selectedProfile();
    // Replaced before updateContent, which makes the list ask getNumRows and
    // refreshComponentForRow for the new rows.
    rows = controllerRowsFor (profile);
    deleteButton.setEnabled (profile.name.isNotEmpty() && ! profile.builtIn);
    profileInfoLabel.setText (controllerProfileInfo (profile, inputNames()), juce::dontSendNotification);
    actionList.updateContent();
    actionList.repaint();
}

void MidiControllerComponent::profileChosen()
{
    // The items are the profiles' names, so the box's text is the key itself and no id needs
    // mapping back.
    selectedName = profileBox.getText();
    rebuildRows();
}

void MidiControllerComponent::doImport()
{
    chooseFile ({ "Import controller profile", {}, "*.json", false }, [this] (const juce::File& file) {
        if (file == juce::File())
            return;
        juce::String error;
        // Success shows through the mapper's change callback.
        if (! mapper.importProfile (file, error))
            showWarning ("Import controller profile", error);
    });
}

void MidiControllerComponent::doExport()
{
    // A copy, held by the answer below too: the chooser replies later, and by then a mapper change
    // may have replaced the list. The profile exported is the one selected at the click.
    const auto profile = selectedProfile();
    if (profile.name.isEmpty())
        return;
    chooseFile ({ "Export controller profile", proposedProfileExportFile (profile), "*.json", true },
                [this, profile] (const juce::File& file) {
                    // The file is tested first, so cancelling neither writes nor warns.
                    juce::String error;
                    if (file != juce::File() && ! mapper.exportProfile (profile, file, &error))
                        showWarning ("Export controller profile", error);
                });
}

void MidiControllerComponent::doDelete()
{
    const auto& profile = selectedProfile();
    if (profile.name.isEmpty() || profile.builtIn)
        return;
    const auto name = profile.name;
    // Cleared first, so the reload picks a connected input's profile.
    selectedName.clear();
    mapper.deleteProfile (name);
}

void MidiControllerComponent::doReload()
{
    mapper.reloadProfiles();
}

void MidiControllerComponent::learn (const ControllerRowKey& row)
{
    // Only starts the wait for a control. The mapper's learn status reaches the label at the next
    // timer tick, about 250 ms later at most.
    mapper.startLearn (row.action, row.index);
}

void MidiControllerComponent::clear (const ControllerRowKey& row)
{
    const auto& profile = selectedProfile();
    const auto* binding = firstBindingFor (profile, row);
    if (profile.name.isEmpty() || binding == nullptr)
        return;
    // Copies: the reload that follows replaces the list they live in.
    const auto name = profile.name;
    const auto control = binding->control;
    // Bindings are cleared by control, not by row: the control is given the "none" action. With
    // two controls on the row, only the first is passed on.
    mapper.assignBinding (name, control, mapperaction::none, 0);
}

void MidiControllerComponent::updateStatus()
{
    learnStatusLabel.setText (mapper.getLearnStatus(), juce::dontSendNotification);
    const auto last = mapper.getLastControlText();
    lastControlLabel.setText (last.isNotEmpty() ? "Last control seen: " + last
                                                : juce::String ("Last control seen: none yet (move something on your controller)"),
                              juce::dontSendNotification);
    // Binding texts follow learning without a rebuild.
    actionList.repaint();
}

int MidiControllerComponent::getNumRows()
{
    return (int) rows.size();
}

// The list hands over the existing component, and this method must return it or delete it. Rows
// are reused while scrolling, so one component shows different keys in turn.
juce::Component* MidiControllerComponent::refreshComponentForRow (int rowNumber, bool, juce::Component* existing)
{
    // The list may ask for row numbers past the end, for instance after a profile with fewer rows
    // is chosen. Deleting a null component does nothing.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
    {
        delete existing;
        return nullptr;
    }
    auto* row = dynamic_cast<Row*> (existing);
    if (row == nullptr)
    {
        delete existing;
        row = new Row (*this);
    }
    row->setKey (rows[(size_t) rowNumber]);
    // A reused row may keep its place and size, so nothing else would make it draw the new key.
    row->repaint();
    return row;
}

void MidiControllerComponent::paint (juce::Graphics& g)
{
    // The window's own colour, so the page also reads alone (snapshots).
    g.fillAll (kWindowBackground);
}

void MidiControllerComponent::lookAndFeelChanged()
{
    // The labels' colours, read on the window's own colour whatever the skin
    // makes of text.
    learnStatusLabel.setColour (juce::Label::textColourId, readableOn (kWindowBackground, kLearnStatusColour));
    profileInfoLabel.setColour (juce::Label::textColourId, readableOn (kWindowBackground, kGrey));
    // Asked of the look and feel, not of the label: the label would return the colour set here
    // last time instead of the new skin's.
    lastControlLabel.setColour (juce::Label::textColourId,
                                readableOn (kWindowBackground, getLookAndFeel().findColour (juce::Label::textColourId)));
}

void MidiControllerComponent::resized()
{
    const auto layout = controllerPageLayout (getLocalBounds());
    profileBox.setBounds (layout.profileBox);
    importButton.setBounds (layout.importButton);
    exportButton.setBounds (layout.exportButton);
    deleteButton.setBounds (layout.deleteButton);
    reloadButton.setBounds (layout.reloadButton);
    profileInfoLabel.setBounds (layout.profileInfo);
    actionList.setBounds (layout.actionList);
    lastControlLabel.setBounds (layout.lastControl);
    learnStatusLabel.setBounds (layout.learnStatus);
}

// --- the window ------------------------------------------------------------------------
void showMidiControllersWindow (AudioEngine& engine)
{
    if (auto* window = openWindow().getComponent())
    {
        // The open page keeps the engine it was built with; the argument is not used in this case.
        window->toFront (true);
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    // The window owns the page and deletes it when it goes, which runs the page's destructor.
    options.content.setOwned (new MidiControllerComponent (engine));
    options.dialogTitle = "MIDI controllers";
    options.dialogBackgroundColour = kWindowBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    // Returns without waiting for the window to close. The window deletes itself when dismissed,
    // which empties the stored pointer.
    openWindow() = options.launchAsync();
}

MidiControllerComponent* openMidiControllersPage()
{
    auto* window = openWindow().getComponent();
    return window != nullptr ? dynamic_cast<MidiControllerComponent*> (window->getContentComponent()) : nullptr;
}

void closeMidiControllersWindow()
{
    // Deletes at once, page included, so the page has let go of the mapper when this returns. With
    // no window open the pointer is null and nothing happens.
    delete openWindow().getComponent();
}
} // namespace velmora::ui
