// vtool arrangement, snapshot arrangement, drag-parse and peaks: the real
// arrangement view over a device-less engine (its geometry, hit tests and
// toolbar as JSON, or painted into a PNG), the drag descriptions the panels
// exchange, and the waveform outline the clip pool keeps of an audio file.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/ViewActions.h"
#include "tools/vtool/ViewHarness.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "engine/WaveformPeaks.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/DragDescriptions.h"
#include "ui/XErrorHandlers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <utility>

using velmora::ui::ArrangementView;

namespace
{
using vtool::mouseEventOn;
using vtool::parseModifiers;
using vtool::parseNumber;
using vtool::parsePoint;
using vtool::parseSize;

// Every value given after `name`, in order.
juce::StringArray optionValues (const juce::StringArray& args, const juce::String& name)
{
    juce::StringArray values;
    // Stops one short of the end, so an option that is the last word and has no value adds
    // nothing. "--hit 1,2 --hit 3,4" gives "1,2" and "3,4".
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            values.add (args[i + 1]);
    return values;
}

// An absent option is a success that leaves `value` empty, so callers can tell "not given" from 0.
// False means the option was there but its text was no number, and `error` then says so.
bool optionalNumber (const juce::StringArray& args, const juce::String& name, std::optional<double>& value,
                     juce::String& error)
{
    if (! args.contains (name))
        return true;
    double v = 0.0;
    if (! parseNumber (vtool::optionValue (args, name), v))
    {
        error = name + " wants a number, not \"" + vtool::optionValue (args, name) + "\"";
        return false;
    }
    value = v;
    return true;
}

// The view the program would show for the song, on an engine without a device.
struct ArrangementHarness : vtool::ViewSong
{
    // Null until open() succeeds. As a member of the derived struct it is destroyed before the
    // base's engine and skins, from which it was built.
    std::unique_ptr<ArrangementView> view;

    // Expects the song path in args[0], so callers must check that it is there and drop any view
    // name in front of it.
    bool open (const juce::StringArray& args, juce::String& error)
    {
        int width = 1280, height = 720;
        if (! parseSize (args, width, height, error))
            return false;
        if (! openSong (args[0], args, error))
            return false;
        // Waits up to 60 seconds, so that clips are drawn with their audio. Running out of time
        // only warns, and the view is then built with what has been decoded so far.
        if (! engine.getClipPool().waitForPendingLoads (60000))
            std::cerr << "warning: some audio was still decoding" << std::endl;

        view = std::make_unique<ArrangementView> (engine, skins);
        view->setSize (width, height);
        // The timer's own step notices the decoded audio, as it does on screen.
        view->runTimerStep (false);
        return true;
    }
};


// What the editing actions saw: the owner callbacks, the last menu, the
// pending split dialog and the alerts, all answered in place of a user.
struct EditingRecorder
{
    // Both lists grow in the order of events and go into the JSON as they are. The handlers set by
    // attach() capture `this`, so the recorder must stay in place for as long as the view may call
    // them.
    juce::Array<juce::var> callbacks, alerts;
    // The lines of the last menu opened. They stay after a choice has been made, so the JSON can
    // still show them.
    std::vector<velmora::ui::PopupMenuLine> menu;
    // Set while a menu waits for a choice and null otherwise; the "choose" action uses it up.
    std::function<void (int)> chooseFromMenu;
    std::unique_ptr<velmora::ui::SplitTrackDialog> dialog;
    // Never set back. It tells a menu without lines, printed as an empty list, from no menu at
    // all, printed as null.
    bool menuOpened = false;
    // The track the question was asked for, or -1 when none is waiting. The "answer" action puts
    // it back to -1.
    int customControllerTrack = -1; // a pending custom controller question

    void attach (ArrangementView& view)
    {
        // Each handler below holds its own copy of this lambda, so it still works after attach()
        // has returned.
        const auto record = [this] (const char* name, juce::Array<juce::var> args) {
            callbacks.add (vtool::object ({ { "name", name }, { "args", args } }));
        };
        view.onClipSelected = [record] (int id, int t) { record ("onClipSelected", { id, t }); };
        view.onClipsSelected = [record] (const std::vector<int>& ids) {
            juce::Array<juce::var> a;
            for (auto id : ids)
                a.add (id);
            // The ids go in as one argument that is itself a list: clips 3 and 5 are recorded as
            // [[3,5]].
            record ("onClipsSelected", { juce::var (a) });
        };
        view.onEditClipInTracker = [record] (int id, int t) { record ("onEditClipInTracker", { id, t }); };
        view.onOpenAudioClipEditor = [record] (int id, int t) { record ("onOpenAudioClipEditor", { id, t }); };
        view.onTrackSelected = [record] (int t) { record ("onTrackSelected", { t }); };
        view.onTracksChanged = [record] { record ("onTracksChanged", {}); };
        view.onPatternsChanged = [record] { record ("onPatternsChanged", {}); };
        // One handler serves both kinds, so an entry in `alerts` does not tell a warning from an
        // info.
        view.showWarning = view.showInfo = [this] (const juce::String& title, const juce::String& text) {
            alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
        };
        // Nothing is shown and nothing blocks. The handler is kept until a later "choose" action
        // calls it, and a newer menu replaces an older one.
        view.openMenu = [this] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> handler) {
            menu = velmora::ui::flattenPopupMenu (m);
            chooseFromMenu = std::move (handler);
            menuOpened = true;
        };
        // The question is only noted, as an alert and a track number. The lane is added when an
        // "answer" action follows.
        view.askCustomController = [this] (int track) {
            customControllerTrack = track;
            alerts.add (vtool::object ({ { "title", "Add Custom Controller Lane" },
                                         { "text", "Enter MIDI CC number (0..127) and optional label:" } }));
        };
        // The dialog is built but not put on screen. The recorder owns it, the "split" actions
        // work its buttons, and the JSON describes it if it is still open at the end.
        view.openSplitDialog = [this] (const juce::String& title, std::vector<velmora::ui::SplitTrackDialog::Item> items,
                                       std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
            dialog = std::make_unique<velmora::ui::SplitTrackDialog> (title, std::move (items), std::move (onSplit),
                                                                       explanation);
        };
    }
};

// One editing action through the view's own handlers; false with the error.
bool applyAction (ArrangementView& view, EditingRecorder& recorder, const juce::String& action,
                  juce::Point<float>& pressedAt, int& pressMods, juce::String& error)
{
    // Only the first colon splits, so later ones stay in `arg`: "split:tick:0,2" gives the verb
    // "split" and the argument "tick:0,2". In the same way `payload` is all that follows the first
    // equals sign, further ones included.
    const auto verb = action.upToFirstOccurrenceOf (":", false, false);
    const auto arg = action.fromFirstOccurrenceOf (":", false, false);
    const auto payload = arg.fromFirstOccurrenceOf ("=", false, false);
    juce::Point<float> p;
    juce::StringArray rest;
    // Sets the error and returns false, so that a branch can leave with a single return.
    const auto bad = [&] (const juce::String& wants) {
        error = "action \"" + action + "\": " + wants;
        return false;
    };
    if (verb == "press" || verb == "drag" || verb == "release" || verb == "dblclick")
    {
        int mods = 0;
        if (! parsePoint (arg, p, rest) || ! parseModifiers (rest, mods))
            return bad ("wants X,Y[,MODS] with MODS of shift, ctrl, alt, right joined by +");
        // A press leaves its point and modifiers with the caller, because drag and release come as
        // separate actions and need to know where the gesture began. After "press:10,20,ctrl",
        // "drag:50,20" still carries ctrl, while "drag:50,20,shift" carries shift alone.
        if (verb == "press")
        {
            pressedAt = p;
            pressMods = mods;
            view.mouseDown (mouseEventOn (view, p, p, mods, 1));
        }
        else if (verb == "drag")
            view.mouseDrag (mouseEventOn (view, p, pressedAt, rest.isEmpty() ? pressMods : mods, 1));
        else if (verb == "release")
            view.mouseUp (mouseEventOn (view, p, pressedAt, 0, 1));
        else
            view.mouseDoubleClick (mouseEventOn (view, p, p, mods, 2));
        return true;
    }
    if (verb == "key")
    {
        juce::KeyPress key;
        if (arg == "delete")
            key = juce::KeyPress (juce::KeyPress::deleteKey);
        else if (arg == "backspace")
            key = juce::KeyPress (juce::KeyPress::backspaceKey);
        else if (arg.length() == 1)
            key = juce::KeyPress (arg[0], {}, arg[0]);
        else
            return bad ("wants delete, backspace or one character");
        // The result is ignored, so a key the view does not handle still counts as a successful
        // action.
        view.keyPressed (key);
        return true;
    }
    if (verb == "hover" || verb == "drop")
    {
        // The point is cut off before the equals sign, so the description may itself hold commas.
        // A hover takes no modifier and a drop takes only shift: "drop:100,60,shift=D" leaves
        // "shift" in `rest` and "D" in `payload`.
        if (! parsePoint (arg.upToFirstOccurrenceOf ("=", false, false), p, rest) || payload.isEmpty()
            || (verb == "hover" && ! rest.isEmpty()) || (! rest.isEmpty() && rest != juce::StringArray ("shift")))
            return bad (verb == "hover" ? "wants X,Y=DESCRIPTION" : "wants X,Y[,shift]=DESCRIPTION");
        const juce::DragAndDropTarget::SourceDetails details (payload, nullptr, p.roundToInt());
        if (verb == "hover")
        {
            // No exit follows the enter, so the drop hint is still there when the JSON is put
            // together.
            view.itemDragEnter (details);
            return true;
        }
        // The drag details carry no modifier keys, so shift is passed through JUCE's global state.
        // It must be set before the view is asked and cleared after the drop, or later actions
        // would run with shift held.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (rest.isEmpty() ? 0 : juce::ModifierKeys::shiftModifier);
        // Asked first, as JUCE does in a real drag. A description the view does not want is passed
        // over without an error.
        if (view.isInterestedInDragSource (details))
            view.itemDropped (details);
        juce::ModifierKeys::currentModifiers = {};
        return true;
    }
    if (verb == "files")
    {
        if (! parsePoint (arg.upToFirstOccurrenceOf ("=", false, false), p, rest) || ! rest.isEmpty() || payload.isEmpty())
            return bad ("wants X,Y=PATH[|PATH...]");
        // Paths are separated by a bar, so they may contain commas and spaces.
        juce::StringArray files;
        for (const auto& path : juce::StringArray::fromTokens (payload, "|", ""))
            files.add (vtool::fileArg (path).getFullPathName());
        if (view.isInterestedInFileDrag (files))
            view.filesDropped (files, juce::roundToInt (p.x), juce::roundToInt (p.y));
        return true;
    }
    if (verb == "button")
    {
        if (arg == "addtrack")
            view.getAddTrackButton().triggerClick();
        else if (arg == "auto")
            view.getAutoButton().triggerClick();
        else
            return bad ("wants addtrack or auto");
        // triggerClick only posts a message. Running the loop for 20 ms lets the click arrive
        // before the next action or the JSON looks at its result.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }
    if (verb == "choose")
    {
        // Fails unless a menu has been opened by an earlier action and has not yet been answered.
        if (! recorder.chooseFromMenu || ! arg.containsOnly ("0123456789") || arg.isEmpty())
            return bad ("wants the id of an item of a menu that is open");
        const auto id = arg.getIntValue();
        const auto it = std::find_if (recorder.menu.begin(), recorder.menu.end(),
                                      [id] (const velmora::ui::PopupMenuLine& l) { return l.id == id; });
        // A disabled item is refused, since a user could not pick it either.
        if (it == recorder.menu.end() || ! it->enabled)
            return bad ("the menu has no enabled item " + arg);
        // The handler is taken out and the slot cleared before the call, because the handler may
        // open another menu. That menu's handler lands in the slot, and clearing it afterwards
        // would throw it away.
        auto choose = std::move (recorder.chooseFromMenu);
        recorder.chooseFromMenu = nullptr;
        choose (id);
        return true;
    }
    if (verb == "answer")
    {
        if (recorder.customControllerTrack < 0)
            return bad ("no alert is waiting for an answer");
        // "answer:1:cc=20;name=Mod" arrives as "1:cc=20;name=Mod": the result is "1" and the
        // fields are cc and name.
        const auto result = arg.upToFirstOccurrenceOf (":", false, false);
        if (result != "0" && result != "1")
            return bad ("wants 1 (Add Lane) or 0 (Cancel), then optionally :cc=N;name=TEXT");
        // Controller 74 is used when no cc field is given. The number stays text here and is
        // handed to the view as typed.
        juce::String cc ("74"), name;
        for (const auto& field : juce::StringArray::fromTokens (arg.fromFirstOccurrenceOf (":", false, false), ";", ""))
        {
            const auto key = field.upToFirstOccurrenceOf ("=", false, false);
            const auto value = field.fromFirstOccurrenceOf ("=", false, false);
            // Empty fields, as after a trailing semicolon, are passed over; any other unknown key
            // is an error.
            if (key == "cc")
                cc = value;
            else if (key == "name")
                name = value;
            else if (field.isNotEmpty())
                return bad ("knows the fields cc and name");
        }
        // Either answer closes the question, so a second "answer" needs a new one. With "0"
        // nothing else happens.
        const auto track = std::exchange (recorder.customControllerTrack, -1);
        if (result == "1")
            view.addCustomControllerLane (track, cc, name);
        return true;
    }
    if (verb == "split")
    {
        if (recorder.dialog == nullptr)
            return bad ("no split dialog is open");
        // This reference ends with the dialog in the escape and split branches, so nothing after
        // them may use it.
        auto& d = *recorder.dialog;
        if (arg == "all")
            d.getSelectAllButton().triggerClick();
        else if (arg == "none")
            d.getSelectNoneButton().triggerClick();
        else if (arg == "escape")
        {
            // The dialog gets the key first, so that its own handling of escape runs before it is
            // destroyed.
            d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            recorder.dialog.reset();
        }
        else if (arg == "split")
        {
            // A disabled Split button does nothing, as on screen: the action succeeds and the
            // dialog stays open.
            if (! d.getSplitButton().isEnabled())
                return true;
            // Moved into a local first, so the dialog outlives its own split() even if the
            // callback opens another dialog in the recorder's slot. It is destroyed at the end of
            // this branch.
            auto dialog = std::move (recorder.dialog);
            dialog->split();
        }
        else if (arg.startsWith ("tick:"))
        {
            // "tick:0,2" clicks the first and third toggles. Each index is checked just before its
            // click, so those in front of a bad one have already been clicked when the action
            // fails.
            for (const auto& index : juce::StringArray::fromTokens (arg.fromFirstOccurrenceOf ("tick:", false, false), ",", ""))
            {
                if (! index.containsOnly ("0123456789") || index.isEmpty() || index.getIntValue() >= d.getNumToggles())
                    return bad ("wants tick:I[,I...] with indices of the dialog's items");
                d.getToggle (index.getIntValue()).triggerClick();
            }
        }
        else
            return bad ("wants tick:I[,I...], all, none, split or escape");
        // The clicks above are posted messages too, so they need this time to reach the toggles
        // and the Split button.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }
    return bad ("unknown action; use press, drag, release, dblclick, key, hover, drop, files, button, choose, answer or split");
}

// `y` is the content y of the row's top, as the view keeps it.
juce::var trackJson (const velmora::ui::ArrangementCache& cache, int index)
{
    // `index` is not checked here; the caller must keep it within 0 and trackCount() - 1.
    const auto& row = cache.trackRows[(size_t) index];
    return vtool::object ({ { "index", index },
                            { "name", row.name },
                            { "y", row.y },
                            { "height", row.height } });
}

int arrangementCommand (const juce::StringArray& args)
{
    // An option in first place means that the song was left out.
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool arrangement SONG [--size WxH] [--zoom PPB] [--scroll BEATS] [--grid BEATS] "
                            "[--wheel DX,DY[,ctrl|shift]]... [--hit X,Y]... [--position BEATS [--playing]] [--action ACTION]... [--out OUT_SONG]");
    juce::String error;
    // Optionals keep "--scroll 0" apart from no --scroll at all. All four are parsed before the
    // song is opened, so a mistyped number fails without the wait for audio.
    std::optional<double> zoom, scroll, grid, position;
    if (! optionalNumber (args, "--zoom", zoom, error) || ! optionalNumber (args, "--scroll", scroll, error)
        || ! optionalNumber (args, "--grid", grid, error) || ! optionalNumber (args, "--position", position, error))
        return vtool::fail (error);

    ArrangementHarness harness;
    if (! harness.open (args, error))
        return vtool::fail (error);
    auto& view = *harness.view;

    // Grid, zoom, scroll and wheel are applied in this order and before the actions, whose points
    // are pixels of the view that results from them.
    if (grid)
    {
        // The box is set by id, so the grid value is looked up in the choices, with a small
        // tolerance for rounding. -1 stays when none fits.
        int id = -1;
        for (const auto& choice : velmora::ui::quantizeChoices())
            if (std::abs (choice.gridBeats - *grid) < 1e-9)
                id = choice.id;
        if (id < 0)
            return vtool::fail ("--grid wants one of the quantize grids (0, 8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625)");
        // The synchronous notification makes the view take the new grid before the next step runs.
        view.getQuantizeBox().setSelectedId (id, juce::sendNotificationSync);
    }
    // JUCE keeps a slider's value within its range, so the zoom reported in the JSON can differ
    // from the one asked for.
    if (zoom)
        view.getZoomSlider().setValue (*zoom, juce::sendNotificationSync);
    if (scroll)
        view.setScrollBeats (*scroll);

    for (const auto& text : optionValues (args, "--wheel"))
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", "");
        double dx = 0.0, dy = 0.0;
        if (parts.size() < 2 || parts.size() > 3 || ! parseNumber (parts[0], dx) || ! parseNumber (parts[1], dy)
            || (parts.size() == 3 && parts[2] != "ctrl" && parts[2] != "shift"))
            return vtool::fail ("--wheel wants DX,DY with an optional ,ctrl or ,shift, not \"" + text + "\"");
        const auto mods = parts.size() == 3 ? (parts[2] == "ctrl" ? juce::ModifierKeys::ctrlModifier
                                                                  : juce::ModifierKeys::shiftModifier)
                                            : 0;
        // The braces zero the other fields as well, so the event is not marked as reversed, smooth
        // or inertial.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = (float) dx;
        wheel.deltaY = (float) dy;
        // Wheel events have no point of their own in the option, so they all happen at the centre
        // of the view.
        const auto point = view.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), point,
                                      juce::ModifierKeys (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                      juce::Time::getCurrentTime(), point, juce::Time::getCurrentTime(), 1, false);
        view.mouseWheelMove (event, wheel);
    }

    // Attached only now, so `callbacks` holds what the actions cause and not what the settings
    // above set off.
    EditingRecorder recorder;
    recorder.attach (view);
    // Kept outside the loop, so that a press in one --action reaches the drag and release in later
    // ones.
    juce::Point<float> pressedAt;
    int pressMods = 0;
    // Actions run in the order given, and the first bad one ends the command. As --out comes
    // later, no song is written in that case.
    for (const auto& action : optionValues (args, "--action"))
        if (! applyAction (view, recorder, action, pressedAt, pressMods, error))
            return vtool::fail (error);
    if (const auto out = vtool::optionValue (args, "--out"); out.isNotEmpty())
    {
        velmora::Project edited;
        // The project is copied inside the callback and written after it, so the slow file work
        // stays out of readProject.
        harness.engine.readProject ([&] (const velmora::Project& p) { edited = p; });
        if (! velmora::ProjectSerializer::saveToFile (edited, vtool::fileArg (out), &error))
            return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    }

    // --playing counts only together with --position. The timer step comes last, so the view
    // notices both the new position and the running transport.
    if (position)
    {
        harness.engine.setPositionBeats (*position);
        if (args.contains ("--playing"))
            harness.engine.setPlaying (true);
        view.runTimerStep (false);
    }

    // Painting runs the follow step, as on screen.
    {
        // The image itself is thrown away. The follow step can move the scroll, so this has to
        // come before the geometry and the scroll position are read below.
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }
    // Stopped only after the paint, so that the follow step still finds the transport running.
    harness.engine.setPlaying (false);

    const auto& cache = view.getRenderCache();
    const auto geo = view.geometry();
    juce::Array<juce::var> tracks, clips, audioClips, labels, hits;
    for (int t = 0; t < cache.trackCount(); ++t)
        tracks.add (trackJson (cache, t));
    for (const auto& clip : cache.clipRows)
    {
        // The width is the distance between two converted beats, so it follows the zoom. Clips
        // scrolled out of sight are listed as well, and their x may lie outside the view.
        const auto x = geo.xOfBeat (clip.startBeat);
        clips.add (vtool::object ({ { "id", clip.id },
                                    { "track", clip.trackIndex },
                                    { "label", clip.label },
                                    { "x", x },
                                    { "width", geo.xOfBeat (clip.startBeat + clip.lengthBeats) - x } }));
    }
    for (const auto& clip : cache.audioClipRows)
        audioClips.add (vtool::object ({ { "id", clip.id },
                                         { "track", clip.trackIndex },
                                         { "info", velmora::ui::audioClipInfoText (clip) } }));
    const auto xr = view.getWidth() - velmora::ui::timeline::kScrollBarThickness;
    // With scroll 4.5, a timeline 800 pixels wide and 40 pixels per beat this is 4.5 + 20 + 2 =
    // 26.5. The two spare beats do no harm, as the test on x drops what lies too far right.
    const auto lastBeat = view.getScrollBeats() + velmora::ui::timeline::timelineWidth (view.getWidth()) / view.getPixelsPerBeat() + 2.0;
    // Starts at the whole beat at or before the left edge. For the numbers above it runs from 4 to
    // 26, and beats 8, 16 and 24 are candidates for a label.
    for (auto n = (int64_t) std::floor (view.getScrollBeats()); (double) n <= lastBeat; ++n)
    {
        const auto x = geo.xOfBeat ((double) n);
        // One pixel of slack on both sides keeps a label that falls right on an edge of the
        // timeline.
        if (n % 8 == 0 && x >= velmora::ui::timeline::kTimelineLeft - 1 && x <= xr + 1)
            labels.add (velmora::ui::rulerLabel ((int) n));
    }

    // Tested last, so the answers are for the view after all settings, actions and painting.
    for (const auto& text : optionValues (args, "--hit"))
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", "");
        double x = 0.0, y = 0.0;
        if (parts.size() != 2 || ! parseNumber (parts[0], x) || ! parseNumber (parts[1], y))
            return vtool::fail ("--hit wants X,Y, not \"" + text + "\"");
        const juce::Point<float> p ((float) x, (float) y);
        // The next two calls fill these in. Pattern clips and audio clips are asked about
        // separately, so the JSON gives both answers for the same point, with the zone as the
        // number of its enum value.
        bool onRightEdge = false;
        velmora::ui::AudioHitZone zone = velmora::ui::AudioHitZone::None;
        const auto clip = view.clipAtPoint (p, onRightEdge);
        const auto audioClip = view.audioClipAtPoint (p, zone);
        hits.add (vtool::object ({ { "x", x },
                                   { "y", y },
                                   { "track", view.trackAtY (p.y) },
                                   { "clip", clip },
                                   { "onRightEdge", onRightEdge },
                                   { "audioClip", audioClip },
                                   { "zone", (int) zone },
                                   { "loopHandle", view.loopHandleAt (p) } }));
    }

    const auto toolbar = vtool::object ({ { "quantize", view.getQuantizeBox().getText() },
                                          { "zoom", view.getZoomSlider().getValue() },
                                          { "follow", view.getFollowButton().getToggleState() },
                                          { "auto", view.getAutoButton().getButtonText() },
                                          { "hint", view.getHintLabel().getText() } });
    juce::Array<juce::var> multi, menu;
    for (const auto id : view.getMultiSelection())
        multi.add (id);
    for (const auto& line : recorder.menu)
        menu.add (vtool::object ({ { "id", line.id },
                                   { "text", line.text },
                                   { "enabled", line.enabled },
                                   { "ticked", line.ticked },
                                   { "path", line.path } }));
    // Stays null in the JSON when no drag is hovering, or when the description of the hint says it
    // is not visible.
    juce::var hint;
    if (view.getDropHint().active || view.getDropHint().isFile)
    {
        const auto look = velmora::ui::describeDropHint (cache, view.getDropHint(), false);
        if (look.visible)
            hint = vtool::object ({ { "text", look.text } });
    }
    juce::var dialog;
    // Only a dialog that no action has split or escaped is still here. Its toggles and button show
    // the state after the last click.
    if (recorder.dialog != nullptr)
    {
        auto& d = *recorder.dialog;
        juce::Array<juce::var> items;
        for (int i = 0; i < d.getNumToggles(); ++i)
            items.add (vtool::object ({ { "label", d.getToggle (i).getButtonText() },
                                        { "ticked", d.getToggle (i).getToggleState() } }));
        dialog = vtool::object ({ { "title", d.getTitleLabel().getText() },
                                  { "width", d.getWidth() },
                                  { "height", d.getHeight() },
                                  { "items", items },
                                  { "splitEnabled", d.getSplitButton().isEnabled() } });
    }
    // Zoom, scroll and grid are read back from the view, so they show what it made of the options
    // and not the options themselves.
    return vtool::printJson (vtool::object ({ { "selectedClip", view.getSelectedClip() },
                                              { "multiSelection", multi },
                                              { "selectedTrack", view.getSelectedTrack() },
                                              { "callbacks", recorder.callbacks },
                                              { "menu", recorder.menuOpened ? juce::var (menu) : juce::var() },
                                              { "hint", hint },
                                              { "dialog", dialog },
                                              { "alerts", recorder.alerts },
                                              { "pixelsPerBeat", view.getPixelsPerBeat() },
                                              { "scrollBeats", view.getScrollBeats() },
                                              { "scrollY", view.getScrollY() },
                                              { "gridBeats", view.getGridBeats() },
                                              { "rowsHeight", cache.rowsHeight },
                                              { "tracks", tracks },
                                              { "clips", clips },
                                              { "audioClips", audioClips },
                                              { "rulerLabels", labels },
                                              { "hits", hits },
                                              { "toolbar", toolbar } }));
}

juce::var blockJson (const velmora::ui::BlockDragPayload& block)
{
    // The other fields are printed even when `valid` is false, so a reader of the JSON must look
    // at `valid` first.
    return vtool::object ({ { "valid", block.valid },
                            { "kind", block.kind },
                            { "patternId", block.patternId },
                            { "row", block.row },
                            { "column", block.column },
                            { "clipId", block.clipId } });
}

int dragParseCommand (const juce::StringArray& args)
{
    juce::StringArray descriptions;
    juce::String songPath;
    for (int i = 0; i < args.size(); ++i)
    {
        // Takes the next word as its value and skips it. If --song is given twice the last one
        // counts, and a --song at the very end is treated as a description.
        if (args[i] == "--song" && i + 1 < args.size())
            songPath = args[++i];
        else
            descriptions.add (args[i]);
    }
    if (descriptions.isEmpty())
        return vtool::fail ("usage: vtool drag-parse [--song SONG] DESCRIPTION...");

    // Only the file test at the end of the loop uses the engine, so a song is optional and the
    // other parsers work without one.
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    if (songPath.isNotEmpty())
    {
        velmora::Project song;
        juce::String error;
        if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (songPath), song, &error))
            return vtool::fail (error.isNotEmpty() ? error : "could not read " + songPath);
        engine.loadProject (std::move (song));
    }

    juce::Array<juce::var> results;
    for (const auto& description : descriptions)
    {
        // Stays null when the text is not an instrument description.
        juce::var instrument;
        if (const auto parsed = velmora::ui::parseInstrumentDragDescription (description))
            instrument = vtool::object ({ { "kind", parsed->kind },
                                          { "name", parsed->name },
                                          { "pluginPath", parsed->pluginPath },
                                          { "builtinA", parsed->builtinA },
                                          { "builtinB", parsed->builtinB } });
        juce::Array<juce::var> ids, files;
        for (auto id : velmora::ui::patternIdsOfDragDescription (description))
            ids.add (id);
        for (const auto& file : velmora::ui::patternLibraryFilesOfDescription (description))
            files.add (file.getFullPathName());
        // Each description goes through every parser, whatever the others made of it, so the JSON
        // shows side by side which of them accept it.
        results.add (vtool::object ({ { "description", description },
                                      { "block", blockJson (velmora::ui::parseBlockDragDescription (description)) },
                                      { "instrument", instrument },
                                      { "patternIds", ids },
                                      { "patlibFiles", files },
                                      { "isFile", velmora::ui::isFileDragDescription (engine, description) } }));
    }
    return vtool::printJson (vtool::object ({ { "results", results } }));
}

int peaksCommand (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool peaks AUDIO --first S --end E --columns N");
    double first = 0.0, end = 0.0, columns = 0.0;
    if (! parseNumber (vtool::optionValue (args, "--first"), first) || ! parseNumber (vtool::optionValue (args, "--end"), end)
        || ! parseNumber (vtool::optionValue (args, "--columns"), columns))
        return vtool::fail ("--first, --end and --columns want numbers");
    // Parsed as a double so that 2.5 can be refused and not cut down to 2. A NaN is caught too,
    // because it is unequal to itself. The limits are tested before the cast to int and keep the
    // arrays below to 100000 entries.
    if (columns < 0 || columns > 100000 || columns != std::floor (columns))
        return vtool::fail ("--columns wants a whole number from 0 to 100000");

    const auto file = vtool::fileArg (args[0]);
    if (! file.existsAsFile())
        return vtool::fail ("no such file: " + file.getFullPathName());
    velmora::AudioClipPool pool;
    const auto asset = pool.getOrLoad (file.getFullPathName());
    // Loading goes on in the background after getOrLoad, so the `failed` flag is worth reading
    // only after this wait.
    pool.waitForPendingLoads (120000);
    if (asset == nullptr || asset->failed.load())
        return vtool::fail ("could not decode " + file.getFullPathName());

    const auto n = (int) columns;
    // Both start out filled with zeros. With --columns 0 they are empty, and so are the lists in
    // the JSON.
    std::vector<float> mins ((size_t) n), maxs ((size_t) n);
    const velmora::WaveformPeaks peaks (*asset);
    const auto ok = peaks.readRange (first, end, n, mins.data(), maxs.data());
    // Samples per column, which selects the level reported below: 0 to 4800 in 100 columns gives
    // 48. The test on `n` avoids a division by zero.
    const auto spp = n > 0 ? (end - first) / n : 0.0;
    juce::Array<juce::var> minValues, maxValues;
    for (int i = 0; i < n; ++i)
    {
        minValues.add (mins[(size_t) i]);
        maxValues.add (maxs[(size_t) i]);
    }
    // A range that could not be read is no failure of the command; it is told by `ok` being false.
    return vtool::printJson (vtool::object ({ { "ok", ok },
                                              { "level", velmora::WaveformPeaks::levelFor (spp) },
                                              { "mins", minValues },
                                              { "maxs", maxValues } }));
}

// These objects exist for their constructors, which run at start-up and tie each command word to
// its usage text and function.
const vtool::Registrar arrangement ("arrangement",
                                    "SONG [--size WxH] [--zoom PPB] [--scroll BEATS] [--grid BEATS] "
                                    "[--wheel DX,DY[,ctrl|shift]]... [--hit X,Y]... [--position BEATS [--playing]] "
                                    "[--action ACTION]... [--out OUT_SONG]",
                                    arrangementCommand);
const vtool::Registrar dragParse ("drag-parse", "[--song SONG] DESCRIPTION...", dragParseCommand);
const vtool::Registrar peaks ("peaks", "AUDIO --first S --end E --columns N", peaksCommand);
} // namespace

namespace vtool
{
// `vtool snapshot arrangement SONG OUT.png [--size WxH] [--skin ID]`.
int snapshotArrangement (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot arrangement SONG OUT.png [--size WxH] [--skin ID]");
    // args begins with the view name. Without it "arrangement SONG OUT.png" becomes "SONG
    // OUT.png", so open() finds the song at 0 and the PNG path is rest[1].
    auto rest = args;
    rest.remove (0);
    ArrangementHarness harness;
    juce::String error;
    if (! harness.open (rest, error))
        return vtool::fail (error);

    auto& view = *harness.view;
    // Cleared to transparent, so what the view leaves unpainted stays transparent in the PNG.
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        // The inner block ends the Graphics before the image is written, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }
    const auto out = vtool::fileArg (rest[1]);
    // The JSON is printed only when the PNG has been written.
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    // The skin is read back from the manager, so this names the one in use even when no --skin was
    // given.
    return vtool::printJson (vtool::object ({ { "view", "arrangement" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "skin", harness.skins.getCurrentSkin().id } }));
}

// `vtool window arrangement SONG [--size WxH] [--skin ID]`: the view in a real
// window over a device-less engine until the window is closed.
int windowArrangement (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool window arrangement SONG [--size WxH] [--skin ID]");
    juce::String error;
    // Comes before the harness, so a failure here ends the command before any view is built.
    if (! vtool::prepareForWindows (error))
        return vtool::fail (error);
    auto rest = args;
    rest.remove (0);
    ArrangementHarness harness;
    if (! harness.open (rest, error))
        return vtool::fail (error);

    // The harness keeps ownership of the view and the window only gets a pointer. Declared after
    // the harness, the window is destroyed first, while the view still exists.
    vtool::ViewWindow window ("Velmora - arrangement", harness.view.get());
    // Returns only when the window is closed, so the engine and the view live in this function for
    // all that time.
    vtool::runWindowUntilClosed (window, "arrangement", *harness.view);
    return 0;
}
} // namespace vtool

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Built at start-up like the registrars above. Unlike a plain command it carries two functions,
// each with its own usage text: the snapshot first, then the window.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "arrangement", vtool::snapshotArrangement, vtool::windowArrangement,
                                                                 "arrangement SONG OUT.png [--size WxH] [--skin ID]",
                                                                 "arrangement SONG [--size WxH] [--skin ID]" });
} // namespace
