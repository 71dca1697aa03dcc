// vtool snapshot drum-editor / speaker-card, window drum-editor and drums
// editor: the drum machine's own editor, its pattern panel and speaker card
// over a song on a device-less engine, painted, shown or driven step by step.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/DrumViews.h"
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "drums/VelmoraDrumsEditor.h"
#include "engine/AudioEngine.h"
#include "engine/InstrumentRuntime.h"
#include "instruments/ProcessorPluginInstance.h"
#include "ui/XErrorHandlers.h"

#include <iostream>

namespace vtool::drumviews
{
namespace
{
// Samples per processBlock call, in runFor and in the window's timer. At 44100 Hz one block lasts
// about 11.6 ms.
constexpr int blockSize = 512;

// The song on an engine that opens no device, and the drum machine in it.
struct Session
{
    // The engine owns the plug-in instance that drums points into, so drums is a borrowed pointer
    // that must not be used once the engine is gone. The commands below declare the Session before
    // the editor, so the editor is destroyed first.
    std::unique_ptr<velmora::AudioEngine> engine;
    VelmoraDrumsProcessor* drums = nullptr;
    // Index in the song's instrument pool; -1 until openSession has chosen or added one.
    int instrument = -1;
};

// Steps through two layers: the runtime's plug-in must be a ProcessorPluginInstance, and the
// processor inside it a VelmoraDrumsProcessor. If there is no runtime or either cast fails, the
// result is null, which callers take as "not a drum machine". The pointer leaves the callback, so
// it depends on the engine keeping that instance.
VelmoraDrumsProcessor* drumsAt (velmora::AudioEngine& engine, int index)
{
    VelmoraDrumsProcessor* found = nullptr;
    engine.withInstrumentRuntime (index, [&] (velmora::Instrument*, velmora::InstrumentRuntime* runtime) {
        if (runtime != nullptr)
            if (auto* wrapper = dynamic_cast<velmora::ProcessorPluginInstance*> (runtime->plugin.get()))
                found = dynamic_cast<VelmoraDrumsProcessor*> (&wrapper->getInnerProcessor());
    });
    return found;
}

// Fills the session in one of two ways: with --instrument it takes the drum machine at that pool
// index, without it a new one is added to the loaded song. On false, error holds the message to
// print and the session must not be used.
bool openSession (const juce::String& songPath, const juce::StringArray& args, Session& session, juce::String& error)
{
    velmora::Project song;
    if (! vtool::readSongFile (songPath, song, error))
        return false;
    // The song is moved into the engine, so from here on the engine holds the one current copy;
    // runDrumEditor asks it for a snapshot when saving.
    session.engine = std::make_unique<velmora::AudioEngine>();
    session.engine->loadProject (std::move (song));

    const auto instrumentText = vtool::optionValue (args, "--instrument");
    if (instrumentText.isNotEmpty())
    {
        // Allowing digits alone also turns away a minus sign, so "-1" is refused here and never
        // reaches the engine as an index.
        if (! instrumentText.containsOnly ("0123456789"))
        {
            error = "--instrument takes a pool index";
            return false;
        }
        session.instrument = instrumentText.getIntValue();
        session.drums = drumsAt (*session.engine, session.instrument);
        if (session.drums == nullptr)
        {
            error = "instrument " + instrumentText + " is not a drum machine";
            return false;
        }
        return true;
    }
    // The new instrument exists in the engine's copy of the song. The song file that was read is
    // not changed by this; the instrument reaches a file through --save.
    session.instrument = session.engine->addVstInstrument ("velmora.bundled.VDrB", error);
    session.drums = session.instrument >= 0 ? drumsAt (*session.engine, session.instrument) : nullptr;
    // The engine may already have given its own reason, which is more exact, so the general
    // message is used just when error is still empty.
    if (session.drums == nullptr && error.isEmpty())
        error = "could not add a drum machine";
    return session.drums != nullptr;
}

// Sets one parameter from a PARAM=VALUE text, with VALUE in the parameter's own units and not as a
// 0..1 position. Returns false with a message when the text has no "=", has no value or names an
// unknown parameter.
bool setParameter (VelmoraDrumsProcessor& drums, const juce::String& setting, juce::String& error)
{
    // Splits at the first "=" and trims both halves, so "spkDrive = 0.5" gives "spkDrive" and
    // "0.5". Without an "=" the id becomes the whole text and the value is empty, which the test
    // below refuses.
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* param = drums.getTree().getParameter (id);
    if (! setting.containsChar ('=') || text.isEmpty() || param == nullptr)
    {
        // An unknown name is reported as such if an "=" was given, even when the value is empty
        // too. Any other failure is a matter of form and gets the usage message.
        error = param == nullptr && setting.containsChar ('=') ? "unknown parameter \"" + id + "\""
                                                              : "--set takes PARAM=VALUE, got \"" + setting + "\"";
        return false;
    }
    // The host-facing call takes a normalised value, hence convertTo0to1. The begin and end calls
    // mark the change as one finished gesture, as when a user moves a control and lets go.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (text.getFloatValue()));
    param->endChangeGesture();
    return true;
}

// Text made of digits is a factory kit index and anything else is a file path, so a kit file whose
// name is just "3" has to be given with a folder, as in "./3". The index is checked against the
// processor's program count before it is used.
bool chooseKit (VelmoraDrumsProcessor& drums, VelmoraDrumsEditor* editor, const juce::String& kit, juce::String& error)
{
    if (kit.containsOnly ("0123456789") && kit.isNotEmpty())
    {
        if (kit.getIntValue() >= drums.getNumPrograms())
        {
            error = "factory kit " + kit + " does not exist (0.." + juce::String (drums.getNumPrograms() - 1) + ")";
            return false;
        }
        drums.setCurrentProgram (kit.getIntValue());
    }
    else
    {
        const auto file = vtool::fileArg (kit);
        if (! file.existsAsFile())
        {
            error = "no kit file " + file.getFullPathName();
            return false;
        }
        // An open editor loads the file through its own routine, so that the editor takes part in
        // the change; without one the processor reads it directly. The existence test above serves
        // both ways.
        if (editor != nullptr)
            editor->loadChosenKit (file);
        else if (! drums.loadKitFile (file))
        {
            error = "could not read the kit " + file.getFullPathName();
            return false;
        }
    }
    // Needed after a factory index above all, since setCurrentProgram goes to the processor and
    // not through the editor.
    if (editor != nullptr)
        editor->updatePadDetail();
    return true;
}

// Runs the message loop and the processor for `ms` milliseconds, as a device would.
void runFor (VelmoraDrumsProcessor& drums, double ms)
{
    juce::AudioBuffer<float> block (2, blockSize);
    // The sample rate is the divisor below and is 0 on a processor that has not been prepared. The
    // floor of 8000 keeps the block length finite, so the inner loop can reach its end.
    const double rate = std::max (drums.getSampleRate(), 8000.0);
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    double rendered = 0.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Short 2 ms turns let timers and posted messages run between blocks, on the same thread
        // that renders the audio.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        // end - ms is the start time, so due is the time elapsed since then, in milliseconds.
        const double due = juce::Time::getMillisecondCounterHiRes() - (end - ms);
        // Catches up with the clock however long the messages took. At 44100 Hz with 25 ms
        // elapsed, rendered goes 11.6, 23.2, 34.8 and the loop stops after three blocks; the
        // surplus is kept, so the next turns render less.
        while (rendered < due)
        {
            // The buffer is reused, so the last block's sound is wiped before the processor sees
            // it. The MIDI buffer stays empty: hits come from the editor or auditionPad, not from
            // notes sent here.
            block.clear();
            juce::MidiBuffer midi;
            drums.processBlock (block, midi);
            rendered += 1000.0 * blockSize / rate;
        }
    }
}

// triggerClick posts a message and returns before the button has acted. Running the loop for 10 ms
// lets the click arrive, so the next step sees its effect.
void click (juce::Button& button, VelmoraDrumsProcessor& drums)
{
    button.triggerClick();
    runFor (drums, 10.0);
}

// The caller owns the returned editor and must destroy it before the processor. Null means the
// processor made no editor or one of another type.
std::unique_ptr<VelmoraDrumsEditor> makeEditor (VelmoraDrumsProcessor& drums)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (drums.createEditor());
    // The type is tested while the first pointer still owns the editor, so a wrong one is deleted
    // on return. After that test, release and static_cast pass ownership on without a gap.
    if (dynamic_cast<VelmoraDrumsEditor*> (editor.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<VelmoraDrumsEditor> (static_cast<VelmoraDrumsEditor*> (editor.release()));
}

// Turns the pad number a user types, counted from 1, into the index from 0 used by the code: "16"
// gives 15. pad is overwritten even when the text is bad ("0" gives -1), so it may be used just
// when the result is true.
bool parsePad (const juce::String& text, int& pad)
{
    pad = text.getIntValue() - 1;
    return text.containsOnly ("0123456789") && text.isNotEmpty() && pad >= 0 && pad < veldrum::numPads;
}

// Collects what the editor shows and what the processor and song hold into one JSON object. Button
// texts and pad flags are read from the components as they stand, so the editor has to be
// refreshed first, as runDrumEditor does with tick().
juce::var describe (VelmoraDrumsEditor& editor, VelmoraDrumsProcessor& drums, velmora::AudioEngine& engine)
{
    // A DynamicObject is reference counted. The raw pointer serves while the lambda fills it, and
    // the juce::var made from it in the return statement takes it over.
    auto* buttons = new juce::DynamicObject();
    const auto add = [buttons] (const juce::String& name, juce::Button& b) {
        buttons->setProperty (name, vtool::object ({ { "text", b.getButtonText() }, { "on", b.getToggleState() } }));
    };
    for (const auto& name : VelmoraDrumsEditor::buttonNames())
        add (name, *editor.buttonNamed (name));
    auto& panel = editor.getPatternPanel();
    add ("play", panel.getPlayButton());
    add ("create", panel.getCreateButton());
    // 4 << i gives 4, 8 and 16, so the keys are beats4, beats8 and beats16, the same names that
    // --press accepts.
    for (int i = 0; i < 3; ++i)
        add ("beats" + juce::String (4 << i), panel.getLengthButton (i));

    juce::Array<juce::var> pads;
    // Hit counts come from the processor, while muted and soloed come from the editor's pads, so
    // the two sides can be compared in one report.
    for (int i = 0; i < veldrum::numPads; ++i)
        pads.add (vtool::object ({ { "hits", (int) drums.getPadHits (i) },
                                   { "muted", editor.getPad (i).muted },
                                   { "soloed", editor.getPad (i).soloed } }));
    int patterns = 0;
    // Counted in the engine's current project, so patterns added since the song was loaded are
    // included.
    engine.readProject ([&] (const velmora::Project& p) { patterns = (int) p.patterns.size(); });
    auto& speakerButton = editor.getSpeaker().button;
    return vtool::object ({ { "program", drums.getCurrentProgram() },
                            { "kit", drums.getPresetName() },
                            { "bank", drums.getCurrentBank() },
                            { "selected_pad", drums.getSelectedPad() + 1 },
                            { "compare_slot", drums.isCompareSlotB() ? "B" : "A" },
                            { "kit_box", editor.getKitBox().getText() },
                            { "buttons", juce::var (buttons) },
                            { "speaker", vtool::object ({ { "text", speakerButton.getButtonText() },
                                                          { "lit", speakerButton.getToggleState() } }) },
                            { "pattern_status", panel.getStatusText() },
                            { "pads", pads },
                            { "patterns", patterns } });
}
} // namespace

// args[0] is the view's name, which is why the song is args[1] and the picture args[2]. Kit, pad
// and panels are set up first, then a hit is played, and the picture is taken last.
int snapshotDrumEditor (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot drum-editor SONG OUT.png [--instrument I] [--kit K] [--pad P] [--patterns] [--speaker]");
    Session session;
    juce::String error;
    if (! openSession (args[1], args, session, error))
        return vtool::fail (error);
    auto& drums = *session.drums;
    auto editor = makeEditor (drums);
    if (editor == nullptr)
        return vtool::fail ("the drum machine did not open its editor");

    // The kit comes before the pad, so that the pad selected and struck below already belongs to
    // the new kit.
    const auto kit = vtool::optionValue (args, "--kit");
    if (kit.isNotEmpty() && ! chooseKit (drums, editor.get(), kit, error))
        return vtool::fail (error);
    const auto padText = vtool::optionValue (args, "--pad");
    // Without --pad the processor's current selection stays, and it is also the pad that is struck
    // below.
    int pad = drums.getSelectedPad();
    if (padText.isNotEmpty() && ! parsePad (padText, pad))
        return vtool::fail ("--pad takes 1..16");
    editor->selectPad (pad);
    // The patterns button acts through a posted click and so needs click() to run the message
    // loop. The speaker panel is toggled by a direct call that does not go through a button.
    if (args.contains ("--patterns"))
        click (*editor->buttonNamed ("patterns"), drums);
    if (args.contains ("--speaker"))
        editor->getSpeaker().togglePanel();

    // The selected pad struck once and the editor's own refresh run over it,
    // so the scope, meter and flash show as they would just after a hit.
    drums.auditionPad (pad, 1.0f);
    // The hit is rendered by the processBlock calls in here, so this has to stand between
    // auditionPad and tick(). At 44100 Hz, 60 ms is five to six blocks.
    runFor (drums, 60.0);
    editor->tick();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "drum-editor" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "instrument", session.instrument },
                                              { "kit", drums.getPresetName() },
                                              { "pad", drums.getSelectedPad() + 1 } }));
}

// Paints the speaker card by itself, without the drum editor around it. The card is tied to the
// drum machine's parameter tree, so the --set values go into that tree first.
int snapshotSpeakerCard (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot speaker-card SONG OUT.png [--instrument I] [--set PARAM=VALUE]...");
    Session session;
    juce::String error;
    if (! openSession (args[1], args, session, error))
        return vtool::fail (error);
    // Starts after the view name, song and picture path. The ++i inside the call steps over the
    // value, so it is not read again as an option, and the i + 1 bound keeps that access inside
    // the list.
    for (int i = 3; i + 1 < args.size(); ++i)
        if (args[i] == "--set" && ! setParameter (*session.drums, args[++i], error))
            return vtool::fail (error);

    // Made after the settings are in place. The curve is then refreshed by hand, because no
    // message loop runs here before the picture is taken.
    retrospeaker::SpeakerCard card (session.drums->getTree(), {});
    card.refreshCurve();
    const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    // The same curve in numbers, so that a result can be checked without reading the picture.
    juce::Array<juce::var> curve;
    for (const auto level : card.curve())
        curve.add (level);
    return vtool::printJson (vtool::object ({ { "view", "speaker-card" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "model", card.shownModel() },
                                              { "name", retrospeaker::speakerModels[(size_t) card.shownModel()].name },
                                              { "curve", curve } }));
}

// Shows the editor in a real window and blocks until it is closed. Unlike the snapshots it needs a
// display, and it tests for one before the song is loaded.
int windowDrumEditor (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool window drum-editor SONG [--instrument I]");
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return vtool::fail ("a window needs a display");
    Session session;
    juce::String error;
    if (! openSession (args[1], args, session, error))
        return vtool::fail (error);
    // Installed before the editor and its window are created, so the handlers are in place for
    // whatever those ask of the X server.
    velmora::ui::installXErrorHandlers();
    auto editor = makeEditor (*session.drums);
    if (editor == nullptr)
        return vtool::fail ("the drum machine did not open its editor");

    // No device plays the engine, so the processor is run here to make pads
    // flash and the scope move.
    struct Runner : juce::Timer
    {
        // The buffer gets its size once, so the timer callback can reuse it without allocating.
        explicit Runner (VelmoraDrumsProcessor& d) : drums (d) { block.setSize (2, blockSize); }
        void timerCallback() override
        {
            block.clear();
            juce::MidiBuffer midi;
            drums.processBlock (block, midi);
        }
        VelmoraDrumsProcessor& drums;
        juce::AudioBuffer<float> block;
    } runner (*session.drums);
    // Integer division: 512000 / 44100 gives 11 ms, a little less than the 11.6 ms a block lasts
    // at 44100 Hz.
    runner.startTimer (1000 * blockSize / 44100);

    struct Window : juce::DocumentWindow
    {
        explicit Window (juce::Component* content)
            : juce::DocumentWindow ("Velmora Drums", juce::Colour (0xff1a1d22), juce::DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar (true);
            // Non-owned, because the editor belongs to the unique_ptr above; an owning window
            // would delete it a second time. The true makes the window take its size from the
            // content.
            setContentNonOwned (content, true);
            centreWithSize (content->getWidth(), content->getHeight());
            setVisible (true);
        }
        // Closing does not delete the window, which is a local object. It ends runDispatchLoop
        // below, and the function then takes things down in order.
        void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
    };
    {
        // The inner scope destroys the window while the editor it shows still exists.
        Window window (editor.get());
        vtool::printJson (vtool::object ({ { "view", "drum-editor" },
                                           { "title", window.getName() },
                                           { "width", editor->getWidth() },
                                           { "height", editor->getHeight() },
                                           { "instrument", session.instrument } }));
        // runDispatchLoop blocks until the window is closed. Flushing first lets a program reading
        // the output learn the title and size while the window is open.
        std::cout.flush();
        juce::MessageManager::getInstance()->runDispatchLoop();
        window.clearContentComponent();
    }
    runner.stopTimer();
    return 0;
}

// Runs the steps from left to right against one editor, then prints its state. The first bad step
// ends the command with an error, so in that case neither the report nor the saved song is
// produced.
int runDrumEditor (const juce::StringArray& args)
{
    static const char* usage = "usage: vtool drums editor SONG [--instrument I] [--no-hooks] STEP... [--save OUT_SONG] "
                               "(steps: --kit K, --click-pad N Y, --click-mute N, --click-solo N, --press NAME, --loop ROW, "
                               "--set PARAM=VALUE, --wait MS)";
    if (args.size() < 2)
        return vtool::fail (usage);
    Session session;
    juce::String error;
    if (! openSession (args[1], args, session, error))
        return vtool::fail (error);
    // Looked up ahead of the steps, so it takes effect before the editor is made, wherever it
    // stands on the command line. The step loop then just passes over it.
    if (args.contains ("--no-hooks"))
        velmora::EngineHooks::instance().reset();
    auto& drums = *session.drums;
    auto editor = makeEditor (drums);
    if (editor == nullptr)
        return vtool::fail ("the drum machine did not open its editor");
    auto& panel = editor->getPatternPanel();

    // The names that may be handed to buttonNamed. The play, create and beats buttons belong to
    // the pattern panel and are looked up separately below.
    static const juce::StringArray pressable { "prev", "next", "ab", "crunch", "filter", "choke", "mute", "solo", "flip",
                                               "limiter", "patterns", "analog", "fm", "noise", "modal" };
    juce::String savePath;
    for (int i = 2; i < args.size(); ++i)
    {
        // A reference to the option word itself. next() moves i but not this reference, so
        // messages still name the right step.
        const auto& step = args[i];
        // Takes the next argument and moves i onto it. At the end of the list it gives an empty
        // string, which the steps with numbers or PARAM=VALUE refuse in their own checks.
        const auto next = [&] () -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };
        int pad = 0;
        // openSession has already used the index, so just its value is skipped here.
        if (step == "--instrument")
            ++i;
        else if (step == "--no-hooks")
            continue;
        else if (step == "--save")
            savePath = next();
        else if (step == "--kit")
        {
            if (! chooseKit (drums, editor.get(), next(), error))
                return vtool::fail (error);
        }
        else if (step == "--click-pad")
        {
            // Two separate statements fix the order of the calls: pad first, then height.
            const auto padText = next();
            const auto yText = next();
            const auto y = yText.getFloatValue();
            if (! parsePad (padText, pad) || yText.isEmpty() || y < 0.0f || y > 1.0f)
                return vtool::fail ("--click-pad takes a pad 1..16 and a height 0..1");
            auto& button = editor->getPad (pad);
            // Height 0..1 covers the pad without its lowest 16 pixels, where the mute and solo
            // clicks below land. On a pad 96 pixels high, 0 gives y = 0 and 1 gives y = 79.
            button.pressAt ({ button.getWidth() / 2, juce::roundToInt (y * (float) (button.getHeight() - 16 - 1)) });
        }
        else if (step == "--click-mute" || step == "--click-solo")
        {
            if (! parsePad (next(), pad))
                return vtool::fail (step + " takes a pad 1..16");
            auto& button = editor->getPad (pad);
            // Fixed positions 8 pixels above the lower edge: x = 16 for mute and x = 42 for solo.
            // They have to be changed together with the pad's layout.
            button.pressAt ({ step == "--click-mute" ? 2 + 14 : 2 + 40, button.getHeight() - 8 });
        }
        else if (step == "--press")
        {
            const auto name = next();
            // A name outside the list leaves button null instead of being passed to buttonNamed.
            // The panel names are tried next, and what is still null after that is an unknown
            // button.
            juce::Button* button = pressable.contains (name) ? editor->buttonNamed (name) : nullptr;
            if (name == "play")
                button = &panel.getPlayButton();
            else if (name == "create")
                button = &panel.getCreateButton();
            else if (name == "beats4" || name == "beats8" || name == "beats16")
                button = &panel.getLengthButton (name == "beats4" ? 0 : name == "beats8" ? 1 : 2);
            if (button == nullptr)
                return vtool::fail ("unknown button \"" + name + "\"; " + usage);
            click (*button, drums);
        }
        else if (step == "--loop")
        {
            const auto row = next();
            // The row counts from 0 and must be less than the number of loops, so with an empty
            // list each row is refused. The count is read at this step, so loops added by earlier
            // steps are included.
            if (! row.containsOnly ("0123456789") || row.isEmpty() || row.getIntValue() >= (int) panel.getDrumLoops().size())
                return vtool::fail ("--loop takes a row 0.." + juce::String ((int) panel.getDrumLoops().size() - 1));
            panel.getList().selectRow (row.getIntValue());
        }
        else if (step == "--set")
        {
            if (! setParameter (drums, next(), error))
                return vtool::fail (error);
        }
        else if (step == "--wait")
        {
            const auto ms = next();
            // The limit keeps one step to a minute at most, since runFor holds up the command for
            // the whole time.
            if (! ms.containsOnly ("0123456789") || ms.isEmpty() || ms.getIntValue() > 60000)
                return vtool::fail ("--wait takes 0..60000 milliseconds");
            runFor (drums, ms.getIntValue());
        }
        else
        {
            return vtool::fail ("unknown step \"" + step + "\"; " + usage);
        }
    }
    // The editor's own refresh, so what it shows follows the last step.
    runFor (drums, 0.0);
    // tick() and updateCaption() must come before describe(), which reads captions and toggle
    // states straight from the components.
    editor->tick();
    editor->getSpeaker().button.updateCaption();
    const auto result = describe (*editor, drums, *session.engine);

    if (savePath.isNotEmpty())
    {
        // The song now lives in the engine, so a snapshot is taken from there; it is what carries
        // the steps' changes to the file. The report is printed after a successful save, so a
        // failed one gives an error alone.
        const auto song = session.engine->captureProjectSnapshot();
        if (! velmora::ProjectSerializer::saveToFile (song, vtool::fileArg (savePath), &error))
            return vtool::fail (error.isNotEmpty() ? error : "could not write " + savePath);
    }
    return vtool::printJson (result);
}
} // namespace vtool::drumviews

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Global objects, so the views are registered before main runs. The functions stand in snapshot,
// window order.
vtool::ViewCommandsRegistrar viewCommands0 (vtool::ViewCommands { "drum-editor", vtool::drumviews::snapshotDrumEditor, vtool::drumviews::windowDrumEditor });
// The null in the window place means that speaker-card can be painted to a file but not opened in
// a window.
vtool::ViewCommandsRegistrar viewCommands1 (vtool::ViewCommands { "speaker-card", vtool::drumviews::snapshotSpeakerCard, nullptr });
} // namespace
