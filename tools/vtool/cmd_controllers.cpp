// vtool controllers-page: the "MIDI controllers" page over the real engine and
// its MIDI mapper, on stand-in MIDI inputs, driven step by step as a user
// would; file choosers and warnings are answered here. Also its snapshot view.
#include "tools/vtool/Vtool.h"

#include "app/MainComponent.h"
#include "app/settings/MidiControllersPage.h"
#include "control/MidiMapper.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"

#include <thread>

using velmora::ui::MidiControllerComponent;

namespace
{
// Printed in two cases: when --inputs is given without a usable name, and after the message for an
// unknown step.
constexpr const char* kUsage =
    "usage: vtool controllers-page [--inputs NAME[,NAME...]] [select:NAME | learn:ROW | "
    "control:TYPE:NUMBER:CHANNEL@INPUT | clear:ROW | import:FILE | export:FILE | delete | reload | close]...";

// Cuts the option's value at commas and drops blank names, so "Keys, Pads,," gives "Keys" and
// "Pads". The trim matters later: parseControl compares input names exactly, and " Pads" would not
// match "Pads".
juce::StringArray inputsOption (const juce::StringArray& args)
{
    juce::StringArray names;
    names.addTokens (vtool::optionValue (args, "--inputs"), ",", "");
    names.trim();
    names.removeEmptyStrings();
    return names;
}

// A name fills both fields of its port entry. The control step describes its source with the same
// doubled name, so keep the two in step. The caller owns the result and hands it to the engine.
std::unique_ptr<velmora::StandInMidiPorts> standInPorts (const juce::StringArray& inputs)
{
    auto ports = std::make_unique<velmora::StandInMidiPorts>();
    for (const auto& name : inputs)
        ports->ins.add ({ name, name });
    return ports;
}

// "cc:20:1@Keys" into the message that input sends: a controller at full
// value, a note-on at velocity 100, or a pitch bend to NUMBER (0..16383).
bool parseControl (const juce::String& text, const juce::StringArray& inputs, juce::String& input, juce::MidiMessage& out,
                   juce::String& error)
{
    // The input name is everything after the first "@", so it may itself hold colons.
    // "cc:20:1@Keys" gives the input "Keys" and the parts "cc", "20" and "1". Without an "@" the
    // name comes out empty, which the containsChar test below turns into the format error.
    input = text.fromFirstOccurrenceOf ("@", false, false);
    juce::StringArray parts;
    parts.addTokens (text.upToFirstOccurrenceOf ("@", false, false), ":", "");
    // Digits alone pass, so a sign or an empty part is refused here. getIntValue would read "x" as
    // 0, and "cc:x:1" would quietly become controller 0.
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); };
    if (parts.size() != 3 || ! isNumber (parts[1]) || ! isNumber (parts[2]) || ! text.containsChar ('@'))
    {
        error = "control wants TYPE:NUMBER:CHANNEL@INPUT, not \"" + text + "\"";
        return false;
    }
    if (! inputs.contains (input))
    {
        error = "no connected input named \"" + input + "\"";
        return false;
    }
    const auto number = parts[1].getIntValue();
    const auto channel = parts[2].getIntValue();
    // JUCE counts MIDI channels from 1, so 0 is refused as well as 17.
    if (channel < 1 || channel > 16)
    {
        error = "the channel is 1 to 16, not " + parts[2];
        return false;
    }
    const auto type = parts[0];
    // Pitch bend is left out of this limit because its value has 14 bits. Its own limit sits in
    // the branch below, so "pitchbend:16384:1" ends in the same error as an unknown TYPE, while
    // 8192 is the wheel at rest.
    if ((type == "cc" || type == "note") && number > 127)
    {
        error = "a controller or note number is 0 to 127, not " + parts[1];
        return false;
    }
    if (type == "cc")
        out = juce::MidiMessage::controllerEvent (channel, number, 127);
    else if (type == "note")
        out = juce::MidiMessage::noteOn (channel, number, (juce::uint8) 100);
    else if (type == "pitchbend" && number <= 16383)
        out = juce::MidiMessage::pitchWheel (channel, number);
    else
    {
        error = "TYPE is cc, note or pitchbend (0..16383), not \"" + type + ":" + parts[1] + "\"";
        return false;
    }
    return true;
}

// What the steps share: the open page, if there is one, the file for the next chooser, and the
// warnings so far. The page's callbacks capture this object's address, so a Session must not be
// moved or copied while a page is open.
struct Session
{
    explicit Session (velmora::AudioEngine& e) : engine (e) {}

    // The page as the menu opens it, its choosers and warnings answered here.
    MidiControllerComponent& page()
    {
        // Built on first use and again after a close, with both callbacks set anew, so whichever
        // step asks for the page next finds one that never waits for a user.
        if (current == nullptr)
        {
            current = std::make_unique<MidiControllerComponent> (engine);
            // The answer is given inside the call, before doImport or doExport goes on, so
            // nextAnswer has to be set beforehand.
            current->chooseFile = [this] (const velmora::ui::ProfileChooserRequest&,
                                          std::function<void (const juce::File&)> answer) { answer (nextAnswer); };
            // Warnings are kept in the session and not in the page, so those of a page closed
            // since still reach the printout.
            current->showWarning = [this] (const juce::String& title, const juce::String& text) {
                alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
            };
        }
        return *current;
    }

    // Checks ROW against the rows the page has now, opening a page if none is open. With 12 rows
    // "11" is the last one accepted; "-1" already fails the digits test, so the index below cannot
    // be negative. The key is copied out and stays valid if the page rebuilds its rows.
    bool rowArg (const juce::String& text, velmora::ui::ControllerRowKey& row, juce::String& error)
    {
        const auto& rows = page().getRows();
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.getIntValue() >= (int) rows.size())
        {
            error = "ROW is 0 to " + juce::String ((int) rows.size() - 1) + ", not \"" + text + "\"";
            return false;
        }
        row = rows[(size_t) text.getIntValue()];
        return true;
    }

    // Not owned. The engine has to outlive the session, which controllersPage ensures by declaring
    // it first.
    velmora::AudioEngine& engine;
    std::unique_ptr<MidiControllerComponent> current;
    juce::File nextAnswer;
    juce::Array<juce::var> alerts;
};

int controllersPage (const juce::StringArray& args)
{
    const auto inputs = inputsOption (args);
    // Naming no input after --inputs is an error, but leaving the option out is not: the page then
    // runs without inputs, and a control step fails for want of a connected one.
    if (args.contains ("--inputs") && inputs.isEmpty())
        return vtool::fail (kUsage);

    auto engine = std::make_unique<velmora::AudioEngine>();
    engine->setMidiPortSystem (standInPorts (inputs));
    engine->startMidiWithoutAudio();
    auto& mapper = engine->getMidiMapper();

    Session session (*engine);
    // Opened before the first step, so that a leading control step meets an open page; that step
    // does not open one itself.
    session.page();
    // Steps run in the order given, and the first one that fails ends the command without the JSON
    // printout.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& step = args[i];
        if (step == "--inputs")
        {
            // Passes over the option's value too, or "Keys,Pads" would be taken for a step.
            ++i;
            continue;
        }
        // Cut at the first colon, so "control:cc:20:1@Keys" gives "control" and "cc:20:1@Keys".
        // Without a colon the word is the whole step, which is why the branches below also ask for
        // the colon or a value: a bare "learn" is an unknown step.
        const auto word = step.upToFirstOccurrenceOf (":", false, false);
        const auto value = step.fromFirstOccurrenceOf (":", false, false);
        juce::String error;
        velmora::ui::ControllerRowKey row;

        if (word == "select" && step.containsChar (':'))
        {
            auto& box = session.page().profileBox;
            // JUCE keeps id 0 for "nothing selected", so it can stand for "not found" here. If two
            // items share the name, the later one wins.
            int id = 0;
            for (int item = 0; item < box.getNumItems(); ++item)
                if (box.getItemText (item) == value)
                    id = box.getItemId (item);
            if (id == 0)
                return vtool::fail ("no profile named \"" + value + "\"");
            // Sent synchronously, so the box's listeners have run before the next step. No message
            // loop runs between steps to deliver a later notification.
            box.setSelectedId (id, juce::sendNotificationSync);
        }
        else if ((word == "learn" || word == "clear") && step.containsChar (':'))
        {
            if (! session.rowArg (value, row, error))
                return vtool::fail (error);
            if (word == "learn")
                session.page().learn (row);
            else
                session.page().clear (row);
        }
        else if (word == "control" && step.containsChar (':'))
        {
            juce::String input;
            juce::MidiMessage message;
            if (! parseControl (value, inputs, input, message, error))
                return vtool::fail (error);
            // Delivered from a thread of its own, as the MIDI thread delivers it.
            std::thread midiThread ([&] { engine->handleIncomingMidiFrom ({ true, input, input }, message); });
            // The thread borrows the message and the input name by reference, so it must end
            // before they go out of scope. Joining first also means that whatever it queued is
            // there for the next line to run on this thread.
            midiThread.join();
            mapper.runQueuedActions();
        }
        else if ((word == "import" || word == "export") && value.isNotEmpty())
        {
            // Set before the call, as the chooser callback reads it during doImport or doExport.
            session.nextAnswer = vtool::fileArg (value);
            if (word == "import")
                session.page().doImport();
            else
                session.page().doExport();
        }
        else if (step == "delete")
            session.page().doDelete();
        else if (step == "reload")
            session.page().doReload();
        else if (step == "close")
            session.current.reset();
        else
            return vtool::fail ("unknown step \"" + step + "\"\n" + kUsage);
    }

    // Printed as the page shows it, reopened after a close.
    auto& page = session.page();
    // Brought up to date before the labels are read below, since a control step does not touch the
    // page itself.
    page.updateStatus();
    juce::Array<juce::var> profiles, rows;
    for (const auto& p : page.getProfiles())
        profiles.add (p.name);
    // Printed in the page's own order, so a row's position in this list is the number that learn:
    // and clear: take.
    for (const auto& r : page.getRows())
        rows.add (vtool::object ({ { "label", velmora::ui::controllerRowLabel (r) },
                                   { "binding", velmora::ui::controllerRowBinding (page.selectedProfile(), r) } }));
    const auto result = vtool::object ({ { "profiles", profiles },
                                         { "selected", page.getSelectedName() },
                                         { "rows", rows },
                                         { "info", page.profileInfoLabel.getText() },
                                         { "deleteEnabled", page.deleteButton.isEnabled() },
                                         { "learnStatus", page.learnStatusLabel.getText() },
                                         { "lastControl", page.lastControlLabel.getText() },
                                         { "alerts", session.alerts } });
    // The page goes while the engine is still alive. The result already holds its own copies of
    // the texts, but the page reference above must not be used after this.
    session.current.reset();
    return vtool::printJson (result);
}

vtool::Registrar controllersPageCommand (
    "controllers-page",
    "[--inputs NAME[,NAME...]] [select:NAME | learn:ROW | control:TYPE:NUMBER:CHANNEL@INPUT | clear:ROW | import:FILE | "
    "export:FILE | delete | reload | close]...  the MIDI controllers page on stand-in inputs: ROW is 0-based as printed, "
    "TYPE cc (value 127), note (velocity 100) or pitchbend (NUMBER the bend); choosers are answered with FILE; "
    "steps after close, and the printout, see the page opened again",
    controllersPage);

// `vtool snapshot|window controllers SONG [--inputs NAME[,NAME...]]`.
vtool::SnapshotViewRegistrar controllersView ({ "controllers", MidiControllerComponent::kWidth, MidiControllerComponent::kHeight,
                                                [] (velmora::ui::MainComponent& main, const juce::StringArray& args, juce::String&) {
                                                    auto& engine = main.getEngine();
                                                    engine.setMidiPortSystem (standInPorts (inputsOption (args)));
                                                    return std::unique_ptr<juce::Component> (
                                                        std::make_unique<MidiControllerComponent> (engine));
                                                } });
} // namespace
