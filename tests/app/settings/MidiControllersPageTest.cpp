#include "app/MainComponent.h"
#include "app/settings/MidiControllersPage.h"
#include "app/TransportBar.h"
#include "control/MidiMapper.h"
#include "document/JsonText.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/tracker/TrackerView.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
using juce::MidiMessage;

// The two profile names must match the built-in ones letter for letter: they are compared with the
// box's entries, and with ".json" added they give the names of the files that hold the editable
// copies.
const juce::String kCompact = "Compact Keyboard (built-in)";
const juce::String kKeys49 = "49-Key Keyboard (built-in)";
const juce::String kMiniLab = "MiniLab 3 MIDI";

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Finds a row by its visible label, so that the tests don't depend on row numbers, which shift
// with a profile's strips and knobs. Gives -1 if no row has the label.
int rowOf (const std::vector<ControllerRowKey>& rows, const juce::String& label)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (controllerRowLabel (rows[i]) == label)
            return (int) i;
    return -1;
}

// The real engine without a device, on stand-in MIDI inputs, with a private
// HOME so profile files go to a scratch settings folder. Choosers and
// warnings the page opens are answered and recorded here.
struct ControllersPage : test::TempHomeTest
{
    void SetUp() override
    {
        engine = std::make_unique<AudioEngine> (AudioEngine::Role::main);
        auto owned = std::make_unique<StandInMidiPorts>();
        // The pointer is taken before ownership moves to the engine. It stays usable as long as
        // the engine lives and lets the tests add and remove inputs afterwards.
        ports = owned.get();
        engine->setMidiPortSystem (std::move (owned));
    }

    void plug (const juce::StringArray& names)
    {
        for (const auto& name : names)
            ports->ins.add ({ name, name });
    }

    MidiMapper& mapper() { return engine->getMidiMapper(); }

    // Replaces the page with a new one built on the same engine, as closing and reopening the
    // window would. Inputs meant to decide the selected profile have to be plugged in before this.
    MidiControllerComponent& open()
    {
        page.reset(); // one page at a time, as the window keeps it
        page = std::make_unique<MidiControllerComponent> (*engine);
        // The answer comes within the call, so doImport and doExport have finished when they
        // return. While chooserAnswer is unset it is an empty File, which the page takes as a
        // cancelled chooser.
        page->chooseFile = [this] (const ProfileChooserRequest& request, std::function<void (const juce::File&)> answer) {
            requests.push_back (request);
            answer (chooserAnswer);
        };
        page->showWarning = [this] (const juce::String& title, const juce::String& text) {
            warnings.push_back (title + ": " + text);
        };
        return *page;
    }

    // From the MIDI thread's hand-over to the message thread's turn.
    void send (const juce::String& port, const MidiMessage& m)
    {
        engine->handleIncomingMidiFrom ({ true, port, port }, m);
        // The incoming message only queues its action. Without this call a learn would stay armed
        // and no binding would be stored.
        mapper().runQueuedActions();
    }

    void select (const juce::String& name)
    {
        // Selects as a user would, with a synchronous notification so that the page has switched
        // before the call returns. If no entry has the name, the selection stays and the check
        // below fails; that ASSERT leaves only this helper, not the calling test.
        auto& box = page->profileBox;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
        ASSERT_EQ (page->getSelectedName(), name);
    }

    juce::String bindingOf (const juce::String& label)
    {
        const auto row = rowOf (page->getRows(), label);
        // An absent row gives a text instead of an index, so a failed comparison names the label
        // that was looked for.
        return row >= 0 ? controllerRowBinding (page->selectedProfile(), page->getRows()[(size_t) row]) : "no row " + label;
    }

    // This and clear() index straight with rowOf's answer, so the label has to be a row of the
    // profile that is selected at that moment.
    void learn (const juce::String& label) { page->learn (page->getRows()[(size_t) rowOf (page->getRows(), label)]); }
    void clear (const juce::String& label) { page->clear (page->getRows()[(size_t) rowOf (page->getRows(), label)]); }

    // Writes a small but valid profile. The file's name and the profile's name are independent,
    // which lets a test put an awkward profile name into a harmlessly named file.
    juce::File writeProfile (const juce::String& fileName, const juce::String& profileName)
    {
        ControllerProfile p;
        p.name = profileName;
        p.deviceNames = { "Stage" };
        p.bindings = { { { MidiControl::controller, 7, 0 }, mapperaction::trackVolume, 0, false, false } };
        const auto file = scratch().getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (profileFileText (p)));
        return file;
    }

    // The order of these members matters, as they are destroyed from the bottom up: the page goes
    // before the engine it refers to, and JUCE's GUI state goes last.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<AudioEngine> engine;
    StandInMidiPorts* ports = nullptr;
    std::unique_ptr<MidiControllerComponent> page;
    juce::File chooserAnswer;
    std::vector<ProfileChooserRequest> requests;
    std::vector<juce::String> warnings;
};
} // namespace

TEST (ControllerRows, OneRowPerStripOrKnobOfTheIndexedActions)
{
    struct Case
    {
        int strips, knobs;
        size_t rows;
    };
    // Each strip has four rows and each knob one, and 14 more rows don't depend on the profile. So
    // 8 strips and 8 knobs give 32 + 8 + 14 = 54, 16 and 4 give 64 + 4 + 14 = 82, and 1 and 1 give
    // 19.
    for (const auto& c : { Case { 8, 8, 54 }, Case { 16, 4, 82 }, Case { 1, 1, 19 } })
    {
        ControllerProfile p;
        p.strips = c.strips;
        p.knobs = c.knobs;
        const auto rows = controllerRowsFor (p);
        ASSERT_EQ (rows.size(), c.rows) << c.strips << "/" << c.knobs;
        const auto count = [&rows] (int action) {
            return std::count_if (rows.begin(), rows.end(), [action] (const ControllerRowKey& r) { return r.action == action; });
        };
        for (auto action : { mapperaction::trackVolume, mapperaction::trackPan, mapperaction::trackMute, mapperaction::trackSolo })
            EXPECT_EQ (count (action), c.strips);
        EXPECT_EQ (count (mapperaction::instrumentParam), c.knobs);
        EXPECT_EQ (count (mapperaction::none), 0);
        EXPECT_EQ (controllerRowLabel (rows.front()), "Track volume 1");
        // All volumes come first, then all pans, so the master volume has index 2 * strips, and
        // the knobs follow it. With 8 and 8 it is row 16, and the last knob is row 24.
        EXPECT_EQ (controllerRowLabel (rows[(size_t) (2 * c.strips)]), "Master volume");
        EXPECT_EQ (controllerRowLabel (rows[(size_t) (2 * c.strips + c.knobs)]), "Instrument parameter (knob) " + juce::String (c.knobs));
        EXPECT_EQ (controllerRowLabel (rows.back()), "Knobs: previous parameters");
    }
    // An action number outside the known ones still gets a readable label.
    EXPECT_EQ (controllerRowLabel ({ 99, 0 }), "(not assigned)");
}

TEST (ControllerPageLayout, TopLineListAndStatusLines)
{
    // A margin of 10 leaves 620 of the 640 in width. "Reload files" ends at 630 and "Delete" 4
    // before it starts. Downwards, the list runs from 82 to 488, the last-control line from 492 to
    // 514, and the learn status from there to 550, which is the lower margin.
    const auto layout = controllerPageLayout ({ 0, 0, 640, 560 });
    EXPECT_EQ (layout.profileBox, juce::Rectangle<int> (10, 10, 350, 28));
    EXPECT_EQ (layout.deleteButton, juce::Rectangle<int> (494, 10, 60, 28));
    EXPECT_EQ (layout.reloadButton, juce::Rectangle<int> (558, 10, 72, 28));
    EXPECT_EQ (layout.profileInfo, juce::Rectangle<int> (10, 44, 620, 38));
    EXPECT_EQ (layout.actionList, juce::Rectangle<int> (10, 82, 620, 406));
    EXPECT_EQ (layout.lastControl, juce::Rectangle<int> (10, 492, 620, 22));
    EXPECT_EQ (layout.learnStatus, juce::Rectangle<int> (10, 514, 620, 36));
    // The buttons are laid out from the right: "Clear" ends 2 short of the row's 620, and "Learn"
    // ends at 558, 4 before "Clear" begins.
    const auto row = controllerRowLayout ({ 0, 0, 620, 26 });
    EXPECT_EQ (row.clearButton, juce::Rectangle<int> (562, 2, 56, 22));
    EXPECT_EQ (row.learnButton, juce::Rectangle<int> (494, 2, 64, 22));
    // Too narrow for the buttons: the box shrinks to nothing, never below.
    EXPECT_EQ (controllerPageLayout ({ 0, 0, 100, 200 }).profileBox.getWidth(), 0);
}

TEST_F (ControllersPage, OpensOnTheProfileOfTheLastConnectedInputWithOne)
{
    struct Case
    {
        juce::StringArray inputs;
        juce::String selected, connected;
    };
    // With no inputs the compact profile is chosen. "Some Synth" comes last but has no profile, so
    // the input before it decides. In the third case the last input beats the first, and both
    // inputs that fit the chosen profile are listed as connected, in their order.
    const Case cases[] = {
        { {}, kCompact, "" },
        { { "Oxygen Pro 49 MIDI", "Some Synth" }, kKeys49, "Oxygen Pro 49 MIDI" },
        { { "Oxygen Pro 49 MIDI", "minilab 3 mcu", kMiniLab }, kCompact, "minilab 3 mcu, " + kMiniLab },
    };
    for (const auto& c : cases)
    {
        // The engine and its inputs are shared by the cases, so the previous case's inputs have to
        // go first.
        ports->ins.clear();
        plug (c.inputs);
        auto& shown = open();
        EXPECT_EQ (shown.getSelectedName(), c.selected);
        EXPECT_EQ (shown.profileBox.getText(), c.selected);
        EXPECT_EQ (shown.profileBox.getNumItems(), 2);
        EXPECT_FALSE (shown.deleteButton.isEnabled());
        const auto& profile = shown.selectedProfile();
        EXPECT_EQ (shown.profileInfoLabel.getText(),
                   "Built-in profile. Learning a control makes your own editable copy.  "
                       + (c.connected.isEmpty() ? juce::String ("Controller not connected.  ") : "Connected: " + c.connected + ".  ")
                       + profile.notes);
        EXPECT_EQ (shown.getRows().size(), controllerRowsFor (profile).size());
    }
    // The compact keyboard's four faders and its unbound pans.
    EXPECT_EQ (page->getRows().size(), 38u);
    // The page is still the last case's, on the compact profile. Its 38 rows are 4 * 4 for the
    // strips, 8 knobs and the 14 fixed ones. The built-in binding is shown without a channel,
    // unlike a learned one.
    EXPECT_EQ (bindingOf ("Track volume 1"), "CC 82");
    EXPECT_EQ (bindingOf ("Track pan 1"), "-");

    // No profile has the name: an empty stand-in with 8 strips and knobs.
    page->profileBox.setText ("Nothing", juce::sendNotificationSync);
    EXPECT_EQ (page->getRows().size(), 54u);
    EXPECT_FALSE (page->deleteButton.isEnabled());
    EXPECT_EQ (page->profileInfoLabel.getText(), "Controller not connected.  ");
}

TEST_F (ControllersPage, LearnClearAndDeleteWorkOnEditableCopiesOfBuiltIns)
{
    plug ({ kMiniLab });
    auto& shown = open();
    const auto copy = controllerProfileFolder().getChildFile (kCompact + ".json");

    learn ("Play");
    // The status lines are brought up to date by this call, so it is repeated after each step
    // whose text is checked.
    shown.updateStatus();
    EXPECT_EQ (shown.learnStatusLabel.getText(), "Move or press the control on your controller...");
    EXPECT_EQ (shown.lastControlLabel.getText(), "Last control seen: none yet (move something on your controller)");
    // Channel 1, controller 20, value 127. The learned binding keeps the channel, as "(ch 1)"
    // shows.
    send (kMiniLab, MidiMessage::controllerEvent (1, 20, 127));
    shown.updateStatus();
    EXPECT_EQ (shown.learnStatusLabel.getText(), "Learned Play = CC 20 (ch 1) on " + kMiniLab);
    // Through the mapper's change callback: the copy replaces the built-in one.
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ (shown.getSelectedName(), kCompact);
    EXPECT_FALSE (shown.selectedProfile().builtIn);
    EXPECT_TRUE (shown.deleteButton.isEnabled());
    EXPECT_TRUE (shown.profileInfoLabel.getText().startsWith ("Connected: " + kMiniLab + ".  "));
    EXPECT_EQ (bindingOf ("Play"), "CC 20 (ch 1)");

    // No learn is waiting now, so this control changes the "last control seen" line, while the
    // binding of "Play" has to stay as it was, which is checked after the next step.
    send (kMiniLab, MidiMessage::controllerEvent (2, 21, 5));
    shown.updateStatus();
    EXPECT_EQ (shown.lastControlLabel.getText(), "Last control seen: " + kMiniLab + ": CC 21 = 5  (ch 2)");

    // "Clear" drops the control's binding and nothing else.
    clear ("Track volume 1");
    EXPECT_EQ (bindingOf ("Track volume 1"), "-");
    EXPECT_EQ (bindingOf ("Track volume 2"), "CC 83");
    EXPECT_EQ (bindingOf ("Play"), "CC 20 (ch 1)");
    ControllerProfile stored;
    juce::String error;
    // Reads the file itself, since the page could show the right rows without having stored them.
    // The second read, after clearing an unbound row, must find the same twelve bindings.
    ASSERT_TRUE (readProfileFile (copy, stored, error));
    EXPECT_EQ (stored.bindings.size(), 12u);
    clear ("Track pan 1"); // unbound: nothing happens
    ASSERT_TRUE (readProfileFile (copy, stored, error));
    EXPECT_EQ (stored.bindings.size(), 12u);

    // Clearing a built-in also makes a copy; deleting it brings the connected
    // input's profile back, which is built in again.
    select (kKeys49);
    EXPECT_FALSE (shown.deleteButton.isEnabled());
    clear ("Track volume 1");
    EXPECT_TRUE (controllerProfileFolder().getChildFile (kKeys49 + ".json").existsAsFile());
    EXPECT_EQ (shown.getSelectedName(), kKeys49);
    EXPECT_TRUE (shown.deleteButton.isEnabled());
    EXPECT_EQ (bindingOf ("Track volume 1"), "-");
    // Deleting an edited copy uncovers the built-in profile of the same name, so the list never
    // loses an entry here. The selection goes to the compact profile because its keyboard is the
    // one connected.
    shown.doDelete();
    EXPECT_FALSE (controllerProfileFolder().getChildFile (kKeys49 + ".json").existsAsFile());
    EXPECT_EQ (shown.getSelectedName(), kCompact);
    // The compact profile selected at this point is the copy made by the learn above. Deleting it
    // leaves the name selected, but now for the built-in profile, where "Delete" is disabled.
    shown.doDelete();
    EXPECT_FALSE (copy.existsAsFile());
    EXPECT_EQ (shown.getSelectedName(), kCompact);
    EXPECT_TRUE (shown.selectedProfile().builtIn);
    EXPECT_FALSE (shown.deleteButton.isEnabled());
    shown.doDelete(); // built in: nothing to delete
    EXPECT_EQ (shown.getProfiles().size(), 2u);
}

TEST_F (ControllersPage, ImportExportAndReloadWithTheirMessages)
{
    auto& shown = open();
    const auto good = writeProfile ("stage.json", "Stage");
    const auto notAProfile = scratch().getChildFile ("notes.json");
    // Valid JSON with a name but without the rest of a profile, so it has to be refused for its
    // content and not for being unreadable.
    ASSERT_TRUE (notAProfile.replaceWithText ("{\"name\": \"Stage\"}"));

    // No answer has been set yet, so this is the cancelled chooser. The request is recorded all
    // the same, and its fields can be checked.
    shown.doImport();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Import controller profile");
    EXPECT_EQ (requests[0].initialFile, juce::File());
    EXPECT_EQ (requests[0].filter, "*.json");
    EXPECT_FALSE (requests[0].save);
    EXPECT_TRUE (warnings.empty()); // a cancelled chooser does nothing

    struct Case
    {
        juce::File file;
        juce::String warning;
    };
    for (const auto& c : { Case { scratch().getChildFile ("gone.json"), "File not found." },
                           Case { notAProfile, "That is not a Velmora controller profile (.json)." } })
    {
        warnings.clear();
        chooserAnswer = c.file;
        shown.doImport();
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_EQ (warnings[0], "Import controller profile: " + c.warning);
    }

    // A folder that cannot be made: a regular file stands in its place.
    ASSERT_TRUE (controllerProfileFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (controllerProfileFolder().replaceWithText ("in the way"));
    warnings.clear();
    chooserAnswer = good;
    shown.doImport();
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0], "Import controller profile: Could not save the profile into "
                                + controllerProfileFolder().getFullPathName());
    // With the obstacle gone, the same import has to succeed, which shows that the failed attempt
    // left nothing behind that stops a later one.
    ASSERT_TRUE (controllerProfileFolder().deleteFile());

    warnings.clear();
    shown.doImport();
    EXPECT_TRUE (warnings.empty());
    ASSERT_EQ (shown.getProfiles().size(), 3u);
    EXPECT_EQ (shown.profileBox.getItemText (2), "Stage");

    // Export writes the profile as it was when the button was pressed.
    select ("Stage");
    const auto exported = scratch().getChildFile ("out.json");
    // The same member now serves as the destination, where before it named the file to import.
    chooserAnswer = exported;
    requests.clear();
    shown.doExport();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Export controller profile");
    EXPECT_TRUE (requests[0].save);
    EXPECT_EQ (requests[0].initialFile,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Stage.json"));
    ControllerProfile back;
    juce::String error;
    // The export is read back and compared as a whole profile, so a field lost in writing or
    // reading fails here.
    ASSERT_TRUE (readProfileFile (exported, back, error));
    EXPECT_EQ (back, shown.selectedProfile());

    // Files changed behind the page's back show after "Reload files".
    ASSERT_TRUE (controllerProfileFolder().getChildFile ("Stage.json").deleteFile());
    // The page works on the list it read earlier, so the deleted profile is still counted until
    // doReload reads the folder again.
    EXPECT_EQ (shown.getProfiles().size(), 3u);
    shown.doReload();
    EXPECT_EQ (shown.getProfiles().size(), 2u);
    EXPECT_EQ (shown.getSelectedName(), "Stage"); // kept, with the empty stand-in
    EXPECT_FALSE (shown.deleteButton.isEnabled());
    requests.clear();
    shown.doExport(); // the stand-in has no name: nothing to export
    EXPECT_TRUE (requests.empty());
}

// A profile's name comes from a file anyone can hand over. Where the page
// turns it into a file name, it stays one plain name: the export proposal
// lands in the documents folder, and "Delete" removes the profile's own file
// in the controllers folder and nothing the name points at.
TEST_F (ControllersPage, APathShapedProfileNameNeverReachesAFileElsewhere)
{
    const auto home = tempHome.home();
    const auto absoluteVictim = scratch().getChildFile ("victim");
    const auto workingFolder = scratch().getChildFile ("cwd");
    ASSERT_TRUE (workingFolder.createDirectory());
    // The working directory belongs to the whole process, so it is saved here and restored on the
    // last line. It is moved into the scratch folder because a relative path made from a name
    // would resolve there.
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();

    // Three ways a name can lead out of a folder: climbing with "..", an absolute path that would
    // replace the folder altogether, and a leading tilde.
    const juce::String names[] = { "../../x", absoluteVictim.getFullPathName(), "~victim" };
    // Where each name would lead if it were taken as a path.
    const juce::File victims[] = { controllerProfileFolder().getChildFile ("../../x.json"),
                                   absoluteVictim.withFileExtension ("json"),
                                   // Spelt out: JUCE's own joining would read the tilde too.
                                   juce::File (workingFolder.getFullPathName() + "/~victim.json") };
    // Each place a name could point at gets a real file, so both an overwrite and a delete would
    // show as changed or missing text.
    for (const auto& victim : victims)
    {
        ASSERT_TRUE (victim.getParentDirectory().createDirectory());
        ASSERT_TRUE (victim.replaceWithText ("keep"));
    }
    ASSERT_EQ (victims[0], home.getChildFile (".config/x.json"));

    auto& shown = open();
    for (int i = 0; i < 3; ++i)
    {
        const auto& name = names[i];
        // Only the name inside the file is path-shaped; the imported file's own name is plain.
        // What is tested is therefore the step from profile name to file name.
        chooserAnswer = writeProfile ("import" + juce::String (i) + ".json", name);
        shown.doImport();
        ASSERT_TRUE (warnings.empty()) << warnings[0];
        select (name);

        const auto own = controllerProfileFolder().getChildFile (profileFileNameFor (name));
        EXPECT_EQ (own.getParentDirectory(), controllerProfileFolder()) << name;
        EXPECT_TRUE (own.existsAsFile()) << name;

        // Cancelling writes nothing, but the request has been recorded by then, and its proposed
        // file is what matters here.
        chooserAnswer = juce::File(); // the user cancels the export
        requests.clear();
        shown.doExport();
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].initialFile.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
            << name;
        EXPECT_EQ (requests[0].initialFile.getFileName(), own.getFileName());

        shown.doDelete();
        EXPECT_FALSE (own.exists()) << name;
        // All three files are checked after each name, not just the one that belongs to it, since
        // a delete could also go astray to another.
        for (const auto& victim : victims)
            EXPECT_EQ (victim.loadFileAsString(), "keep") << name << " reached " << victim.getFullPathName();
    }
    EXPECT_EQ (shown.getProfiles().size(), 2u);
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}

TEST_F (ControllersPage, ClosingCancelsAWaitingLearn)
{
    plug ({ kMiniLab });
    open();
    learn ("Play");
    EXPECT_TRUE (mapper().isLearnArmed());
    // The mapper outlives the page and holds this callback into it. Closing has to clear it as
    // well as disarm the learn, or the next change would call a page that no longer exists.
    ASSERT_TRUE (mapper().onChange != nullptr);
    page.reset();
    EXPECT_FALSE (mapper().isLearnArmed());
    EXPECT_TRUE (mapper().onChange == nullptr);

    send (kMiniLab, MidiMessage::controllerEvent (1, 20, 127));
    // Storing a learned binding would have created this folder, so its absence shows that nothing
    // was bound. The control is still noted as the last one seen, which is the mapper's work and
    // needs no page.
    EXPECT_FALSE (controllerProfileFolder().exists());
    EXPECT_EQ (mapper().getLastControlText(), kMiniLab + ": CC 20 = 127  (ch 1)");

    // Reopened, the page promises no learn that is no longer coming.
    auto& again = open();
    EXPECT_EQ (again.learnStatusLabel.getText(), "");
    EXPECT_EQ (bindingOf ("Play"), "-");
}

TEST_F (ControllersPage, PaintsEachRowsActionAndBinding)
{
    plug ({ kMiniLab });
    auto& shown = open();
    const auto image = shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 640);

    // The brightest pixel of a row's strip: the fully covered part of its text.
    const auto brightest = [&image] (int row, int x0, int x1) {
        juce::Colour best (0xff000000);
        // 82 is the top of the action list in the layout test above. The columns searched below,
        // 16 to 260 for the action and 270 to 470 for the binding, end before the "Learn" button,
        // which starts at 10 + 494 = 504.
        const auto top = 82 + row * MidiControllerComponent::kRowHeight;
        for (int y = top; y < top + MidiControllerComponent::kRowHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (const auto p = image.getPixelAt (x, y); p.getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = p;
        return best;
    };
    // The tolerance applies to each channel separately, not to their sum.
    const auto near = [] (juce::Colour a, juce::Colour b, int tolerance) {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    };
    const auto volume1 = rowOf (shown.getRows(), "Track volume 1");
    const auto pan1 = rowOf (shown.getRows(), "Track pan 1");
    EXPECT_TRUE (near (brightest (volume1, 270, 470), juce::Colour (0xff6fd08c), 8)) << brightest (volume1, 270, 470).toString();
    // The thin "-" never covers a whole pixel: a neutral grey, lightened
    // from 0x80 just enough to read on the list.
    const auto dash = brightest (pan1, 270, 470);
    // The dash is compared with a grey made of its own red value, which tests that the three
    // channels agree within 6, whatever the brightness. The brightness is then limited to 0x51 up
    // to 0xa8.
    EXPECT_TRUE (near (dash, juce::Colour (dash.getRed(), dash.getRed(), dash.getRed()), 6) && dash.getRed() > 0x50
                 && dash.getRed() <= 0xa8)
        << dash.toString();
    EXPECT_TRUE (near (brightest (pan1, 16, 260), juce::Colour (0xffe8e8e8), 10)) << brightest (pan1, 16, 260).toString();
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff17191d));
}

TEST_F (ControllersPage, TheMappersRecordSwitchTogglesTheTrackersMidiRecording)
{
    installXErrorHandlers();
    // The main component brings its own engine, and it is that engine's mapper, not the fixture's,
    // that is wired to the tracker.
    MainComponent main (MainComponent::AudioDevice::none, juce::File());
    auto* tracker = main.getTrackerView();
    ASSERT_NE (tracker, nullptr);
    const auto before = tracker->getMidiSettings().mode;
    ASSERT_TRUE (main.getEngine().getMidiMapper().onRecordToggle != nullptr);
    // Calls the callback the way the mapper would. The second call must bring the first mode back,
    // so this is a switch and not a one-way start.
    main.getEngine().getMidiMapper().onRecordToggle();
    EXPECT_NE (tracker->getMidiSettings().mode, before);
    main.getEngine().getMidiMapper().onRecordToggle();
    EXPECT_EQ (tracker->getMidiSettings().mode, before);
}

TEST_F (ControllersPage, TheMenuOpensOneWindowAndBringsItBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    installXErrorHandlers();
    // Held by pointer so that it can be destroyed in mid-test, while the window count can still be
    // taken.
    auto main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
    const auto windowsTitled = [] {
        int n = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w->getName() == "MIDI controllers")
                ++n;
        return n;
    };
    ASSERT_TRUE (main->getTransportBar().onMidiControllers != nullptr);
    main->getTransportBar().onMidiControllers();
    auto* shown = openMidiControllersPage();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (windowsTitled(), 1);

    auto& box = shown->profileBox;
    // Picks the second profile and arms a learn, so the page has a state of its own. A page built
    // anew by the second menu call would choose its profile again and lose this.
    box.setSelectedId (box.getItemId (1), juce::sendNotificationSync);
    const auto chosen = shown->getSelectedName();
    shown->learn (shown->getRows().front());
    main->getTransportBar().onMidiControllers();
    // The same pointer and a count of one together show that the existing window was brought back,
    // neither replaced nor joined by another.
    EXPECT_EQ (openMidiControllersPage(), shown);
    EXPECT_EQ (windowsTitled(), 1);
    EXPECT_EQ (shown->getSelectedName(), chosen);

    // The main component going takes the window with it, and the learn.
    main.reset();
    EXPECT_EQ (openMidiControllersPage(), nullptr);
    EXPECT_EQ (windowsTitled(), 0);
}

TEST_F (ControllersPage, TheHarnessDrivesThePageOnStandInInputs)
{
    const auto missing = scratch().getChildFile ("missing.json").getFullPathName();
    juce::String out, err;
    // The actions run in the order given, and the report shows the state after the last. The learn
    // and the import happen on the compact profile, but rows, binding and info belong to the
    // 49-key one selected at the end. The learn status and the alert survive that switch.
    ASSERT_EQ (test::runVtool ({ "controllers-page", "--inputs", "Some Synth," + kMiniLab, "learn:25",
                                 "control:cc:20:3@" + kMiniLab, "import:" + missing, "select:" + kKeys49 },
                               &out, &err),
               0)
        << err;
    juce::var result;
    juce::String parseError;
    ASSERT_TRUE (json::parse (out, result, parseError)) << out;
    EXPECT_EQ (result["selected"].toString(), kKeys49);
    EXPECT_EQ (result["profiles"].size(), 2);
    EXPECT_EQ (result["rows"].size(), 54);
    EXPECT_EQ (result["rows"][0]["label"].toString(), "Track volume 1");
    EXPECT_EQ (result["rows"][0]["binding"].toString(), "CC 33");
    EXPECT_EQ (result["info"].toString().upToFirstOccurrenceOf ("not yet", false, false),
               "Built-in profile. Learning a control makes your own editable copy.  Controller not connected.  Starting point, ");
    EXPECT_FALSE ((bool) result["deleteEnabled"]);
    EXPECT_EQ (result["learnStatus"].toString(), "Learned Play = CC 20 (ch 3) on " + kMiniLab);
    EXPECT_EQ (result["alerts"][0]["title"].toString(), "Import controller profile");
    EXPECT_EQ (result["alerts"][0]["text"].toString(), "File not found.");
    EXPECT_TRUE (test::isStrictJson (out));

    // A learn left waiting when the page closes binds nothing.
    ASSERT_TRUE (controllerProfileFolder().deleteRecursively());
    ASSERT_EQ (test::runVtool ({ "controllers-page", "--inputs", kMiniLab, "learn:25", "close", "control:cc:20:3@" + kMiniLab },
                               &out, &err),
               0)
        << err;
    ASSERT_TRUE (json::parse (out, result, parseError)) << out;
    EXPECT_EQ (result["rows"][25]["label"].toString(), "Play");
    EXPECT_EQ (result["rows"][25]["binding"].toString(), "-");
    // The action gives controller 20 and channel 3 but no value; the report shows that 127 was
    // sent.
    EXPECT_EQ (result["lastControl"].toString(), "Last control seen: " + kMiniLab + ": CC 20 = 127  (ch 3)");

    // Drops whatever else was written to the error output before the tool's own message.
    const auto message = [] (const juce::String& e) { return e.fromFirstOccurrenceOf ("vtool: ", true, false); };
    // With no inputs the compact profile is selected, and its 38 rows give the range 0 to 37.
    EXPECT_NE (test::runVtool ({ "controllers-page", "learn:54" }, &out, &err), 0);
    EXPECT_EQ (message (err), "vtool: ROW is 0 to 37, not \"54\"\n");
    EXPECT_NE (test::runVtool ({ "controllers-page", "control:cc:20:1@Nobody" }, &out, &err), 0);
    EXPECT_EQ (message (err), "vtool: no connected input named \"Nobody\"\n");
}
