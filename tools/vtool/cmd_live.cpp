// vtool live and snapshot live: the real live grid over a device-less engine,
// driven by presses, drops, menu choices and toolbar buttons, with the
// engine rendering offline in between so that cued launches and stops take
// effect at the loop's end as they would on screen.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/ViewActions.h"
#include "tools/vtool/ViewHarness.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "ui/XErrorHandlers.h"

#include <algorithm>
#include <cmath>
#include <iostream>

using velmora::ui::LiveView;
namespace livegrid = velmora::ui::livegrid;

namespace
{
using vtool::mouseEventOn;
using vtool::parseModifiers;
using vtool::parseNumber;
using vtool::parsePoint;
using vtool::parseSize;

// The preparation of the engine, play and the window's clock share these values. No rendered block
// may be longer than kBlock, since that is the size the engine was prepared for.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The view the program would show for the song, on an engine without a
// device that renders on request; what the view told its owner is recorded.
struct LiveHarness : vtool::ViewSong
{
    // Empty until open has succeeded, and the other methods use it without a check. As a member of
    // the derived struct it is destroyed before the ViewSong part, so the view is gone before what
    // that part owns.
    std::unique_ptr<LiveView> view;
    juce::Array<juce::var> callbacks, alerts;
    // The menu the view asked for last, kept as plain lines, with the handler that waits for a
    // choice. An empty handler means that no menu is open.
    std::vector<velmora::ui::PopupMenuLine> menu;
    std::function<void (int)> chooseFromMenu;

    // The size is parsed first, so a bad --size fails before the song is loaded. The engine is
    // then prepared before the view is built on it, and attach comes last because it needs the
    // view. Without --size the view is 1280 by 720.
    bool open (const juce::String& songPath, const juce::StringArray& args, juce::String& error)
    {
        int width = 1280, height = 720;
        if (! parseSize (args, width, height, error))
            return false;
        if (! openSong (songPath, args, error))
            return false;
        engine.prepare (kRate, kBlock);

        view = std::make_unique<LiveView> (engine, skins);
        view->setSize (width, height);
        attach();
        return true;
    }

    // Takes the place of the view's owner: notifications are recorded by name and arguments in the
    // order they arrive, warnings are collected instead of shown, and a menu is kept until a
    // choose action answers it. Nothing here waits for a user, so actions can run one after
    // another.
    void attach()
    {
        // The handlers outlive this method, so they copy record and list instead of referring to
        // these locals. The copied this pointer ties them to the harness, which has to stay at its
        // address while the view exists.
        const auto record = [this] (const char* name, juce::Array<juce::var> args) {
            callbacks.add (vtool::object ({ { "name", name }, { "args", args } }));
        };
        const auto list = [] (const std::vector<int>& values) {
            juce::Array<juce::var> a;
            for (auto v : values)
                a.add (v);
            return juce::var (a);
        };
        auto& v = *view;
        v.onOpenPatternInTracker = [record] (int p, int t) { record ("onOpenPatternInTracker", { p, t }); };
        v.onCellSelected = [record] (int p, int t) { record ("onCellSelected", { p, t }); };
        v.onSelectionChanged = [record, list] (const std::vector<int>& p, const std::vector<int>& t) {
            record ("onSelectionChanged", { list (p), list (t) });
        };
        v.onTrackSelected = [record] (int t) { record ("onTrackSelected", { t }); };
        v.onTracksChanged = [record] { record ("onTracksChanged", {}); };
        v.onPatternsChanged = [record] { record ("onPatternsChanged", {}); };
        v.showWarning = [this] (const juce::String& title, const juce::String& text) {
            alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
        };
        // Shows nothing on screen and ignores the target rectangle. A second menu replaces an
        // unanswered one, whose handler is then dropped without a call.
        v.openMenu = [this] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> handler) {
            menu = velmora::ui::flattenPopupMenu (m);
            chooseFromMenu = std::move (handler);
        };
    }

    // Renders `beats` of the song's tempo offline, with one timer step of
    // the view for every 40 ms, as the screen would see them.
    void play (double beats)
    {
        double bpm = 120.0;
        // The tempo is read once for each call, so a change during rendering does not alter the
        // length.
        engine.readProject ([&bpm] (const velmora::Project& p) { bpm = p.bpm; });
        // For example, 4 beats at 120 BPM are 4 * 60 / 120 = 2 seconds, or 96000 samples. The
        // lower bound of 1 keeps a tempo of zero from causing a division by zero.
        auto samples = (int64_t) std::llround (beats * 60.0 / juce::jmax (1.0, bpm) * kRate);
        juce::AudioBuffer<float> block (2, kBlock);
        // This gives 1920 samples, more than the longest block of 512, so at most one timer step
        // falls due after a block and a plain if is enough.
        const auto perTick = (int64_t) (kRate * 0.04);
        int64_t sinceTick = 0;
        while (samples > 0)
        {
            const auto n = (int) std::min<int64_t> (samples, kBlock);
            // The last block can be shorter. The final true lets the buffer keep its memory when
            // it shrinks, so nothing is allocated again.
            block.setSize (2, n, false, false, true);
            block.clear();
            engine.renderOfflineBlock (block);
            samples -= n;
            sinceTick += n;
            if (sinceTick >= perTick)
            {
                // Subtracting instead of setting zero carries the excess over, so the steps keep
                // an average of 40 ms. With blocks of 512 the first step comes after 2048 samples
                // and leaves 128 for the next.
                sinceTick -= perTick;
                view->runTimerStep (false);
            }
        }
        // One more step lets the view take in the state after the last block. It also runs for
        // play:0, which renders nothing.
        view->runTimerStep (false);
    }

    // Draws the view and its children without a window. The callers take the image's size from the
    // view, so the whole grid fits.
    void paintInto (juce::Image& image)
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }
};

// One action through the view's own handlers; false with the error.
bool applyAction (LiveHarness& harness, const juce::String& action, juce::Point<float>& pressedAt, juce::String& error)
{
    auto& view = *harness.view;
    // Only the first colon splits, so drop:10,20=a:b keeps "a:b" in its description. Without a
    // colon the whole text is the verb and the argument is empty.
    const auto verb = action.upToFirstOccurrenceOf (":", false, false);
    const auto arg = action.fromFirstOccurrenceOf (":", false, false);
    juce::Point<float> p;
    juce::StringArray rest;
    // Returns false itself, so a failed check is a single return statement. The action's text goes
    // in front of the message because one command line can hold many actions.
    const auto bad = [&] (const juce::String& wants) {
        error = "action \"" + action + "\": " + wants;
        return false;
    };
    if (verb == "press" || verb == "drag" || verb == "release" || verb == "dblclick")
    {
        int mods = 0;
        if (! parsePoint (arg, p, rest) || ! parseModifiers (rest, mods))
            return bad ("wants X,Y[,MODS] with MODS of shift, ctrl, alt, right joined by +");
        if (verb == "press")
        {
            // The point is kept by the caller, because drag and release arrive as later calls and
            // need to know where the button went down. After press:10,10 the action drag:40,10 is
            // a drag of 30 pixels to the right.
            pressedAt = p;
            view.mouseDown (mouseEventOn (view, p, p, mods, 1));
        }
        else if (verb == "drag")
            view.mouseDrag (mouseEventOn (view, p, pressedAt, mods, 1));
        else if (verb == "release")
            view.mouseUp (mouseEventOn (view, p, pressedAt, 0, 1));
        else
            view.mouseDoubleClick (mouseEventOn (view, p, p, mods, 2));
        return true;
    }
    if (verb == "wheel")
    {
        const auto parts = juce::StringArray::fromTokens (arg, ",", "");
        double dx = 0.0, dy = 0.0;
        if (parts.size() < 2 || parts.size() > 3 || ! parseNumber (parts[0], dx) || ! parseNumber (parts[1], dy)
            || (parts.size() == 3 && parts[2] != "shift"))
            return bad ("wants DX,DY[,shift]");
        // The braces set the fields that are not assigned here to zero or false, so the event
        // depends on the given deltas alone.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = (float) dx;
        wheel.deltaY = (float) dy;
        // The action names no position, so the wheel turns over the middle of the view.
        const auto centre = view.getLocalBounds().getCentre().toFloat();
        view.mouseWheelMove (mouseEventOn (view, centre, centre, parts.size() == 3 ? juce::ModifierKeys::shiftModifier : 0, 0),
                             wheel);
        return true;
    }
    if (verb == "drop")
    {
        // The description is everything after the first equals sign and may itself contain commas
        // and further equals signs. An empty one is an error.
        const auto description = arg.fromFirstOccurrenceOf ("=", false, false);
        if (! parsePoint (arg.upToFirstOccurrenceOf ("=", false, false), p, rest) || description.isEmpty()
            || (! rest.isEmpty() && rest != juce::StringArray ("shift")))
            return bad ("wants X,Y[,shift]=DESCRIPTION");
        const juce::DragAndDropTarget::SourceDetails details (description, nullptr, p.roundToInt());
        // The drag details have no field for modifier keys, so shift is set in JUCE's global state
        // for the length of the drop. It is cleared below, or later actions would run as if shift
        // were still held.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (rest.isEmpty() ? 0 : juce::ModifierKeys::shiftModifier);
        // The view is asked first, as a drag container would do. A drop it declines does nothing
        // but still counts as a completed action, so the run goes on.
        if (view.isInterestedInDragSource (details))
        {
            view.itemDragEnter (details);
            view.itemDropped (details);
        }
        juce::ModifierKeys::currentModifiers = {};
        return true;
    }
    if (verb == "choose")
    {
        if (! harness.chooseFromMenu || arg.isEmpty() || ! arg.containsOnly ("0123456789"))
            return bad ("wants the id of an item of a menu that is open");
        const auto id = arg.getIntValue();
        // The handler would be called with whatever number it is given, so the id is first
        // compared with the kept menu. A missing or disabled item is refused, as it could not be
        // clicked on screen either.
        if (std::none_of (harness.menu.begin(), harness.menu.end(),
                          [id] (const velmora::ui::PopupMenuLine& l) { return l.id == id && l.enabled; }))
            return bad ("the menu has no enabled item " + arg);
        // The handler is taken out and the member cleared before the call, because a choice can
        // open another menu. That menu stores its own handler in the same member, and clearing it
        // after the call would erase the new one.
        auto choose = std::move (harness.chooseFromMenu);
        harness.chooseFromMenu = nullptr;
        choose (id);
        return true;
    }
    if (verb == "button")
    {
        juce::Button* button = nullptr;
        if (arg == "addtrack")
            button = &view.getAddTrackButton();
        else if (arg == "addscene")
            button = &view.getAddSceneButton();
        else if (arg == "stopall")
            button = &view.getStopAllButton();
        else
            return bad ("wants addtrack, addscene or stopall");
        // triggerClick only posts a message, so the message loop has to run for a moment before
        // the click takes effect. Without that the next action could run ahead of it.
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }
    if (verb == "play")
    {
        double beats = 0.0;
        // The upper limit bounds the work of one action: 4096 beats at 120 BPM are already 2048
        // seconds of audio.
        if (! parseNumber (arg, beats) || beats < 0.0 || beats > 4096.0)
            return bad ("wants a number of beats from 0 to 4096");
        harness.play (beats);
        return true;
    }
    return bad ("unknown action; use press, drag, release, dblclick, wheel, drop, choose, button or play");
}

juce::var report (LiveHarness& harness)
{
    auto& view = *harness.view;
    // The launch state is taken once, before the project is read, so cells, scenes and stop
    // buttons are all described against the same moment.
    const auto state = harness.engine.liveLaunchState();
    // A running engine is not enough: the play mode has to be 1 as well, or no scene below is
    // reported as "playing".
    const auto live = harness.engine.isPlaying() && harness.engine.getPlayMode() == 1;
    juce::Array<juce::var> cells, scenes, stops, selected;
    harness.engine.readProject ([&] (const velmora::Project& p) {
        const auto tracks = (int) p.tracks.size();
        const auto rows = (int) p.liveSceneNames.size();
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < tracks; ++c)
            {
                // A negative id marks an empty cell. It is listed all the same, as idle and
                // without text, so 4 scenes and 3 tracks give 12 entries, with row r and column c
                // at r * 3 + c.
                const auto id = livegrid::filledPattern (p, r, c);
                const auto cs = livegrid::cellState (state, live, r, c, id);
                juce::String text;
                if (id >= 0)
                {
                    const auto* pattern = p.findPattern (id);
                    text = pattern->name + "  " + juce::String (pattern->beats) + "b";
                    if (const auto status = livegrid::cellStatusText (cs); status.isNotEmpty())
                        text << "  " << status;
                }
                cells.add (vtool::object ({ { "row", r },
                                            { "col", c },
                                            { "pattern", id },
                                            { "state", id >= 0 ? livegrid::cellStateName (cs) : juce::String ("idle") },
                                            { "text", text } }));
            }
            // The queued scene is tested first, so a scene that is playing and queued again reads
            // "cued". That test does not depend on live, while "playing" does.
            const auto sceneState = r == state.queuedScene ? "cued" : live && r == state.currentScene ? "playing" : "idle";
            scenes.add (vtool::object ({ { "row", r },
                                         { "name", p.liveSceneNames[(size_t) r] },
                                         { "length", livegrid::sceneLengthText (p, state, r) },
                                         { "state", sceneState } }));
        }
        for (int c = 0; c < tracks; ++c)
            stops.add (vtool::object ({ { "col", c }, { "text", livegrid::stopButtonText (state, c) } }));
    });
    // The explicit juce::var keeps row and column together as one nested pair in the list.
    for (const auto& [row, column] : view.getSelectedCells())
        selected.add (juce::var (juce::Array<juce::var> { row, column }));
    return vtool::object ({ { "loopText", livegrid::loopText (state) },
                            { "playing", harness.engine.isPlaying() },
                            { "playMode", harness.engine.getPlayMode() },
                            { "selectedColumn", view.getSelectedTrack() },
                            { "scrollX", view.getScrollX() },
                            { "scrollY", view.getScrollY() },
                            { "cells", cells },
                            { "scenes", scenes },
                            { "stops", stops },
                            { "selectedCells", selected },
                            { "callbacks", harness.callbacks },
                            { "alerts", harness.alerts } });
}

int liveCommand (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool live SONG [--out OUT_SONG] [--png OUT.png] [--size WxH] [--skin ID] ACTION...");
    juce::StringArray actions;
    // Arguments are sorted before the song is opened, so an unknown option or a missing value
    // fails early. The value after an option is skipped here and looked up by name later, which
    // lets options stand between the actions.
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--out" || args[i] == "--png" || args[i] == "--size" || args[i] == "--skin")
        {
            if (i + 1 >= args.size())
                return vtool::fail (args[i] + " wants a value");
            ++i;
        }
        else if (args[i].startsWith ("--"))
            return vtool::fail ("unknown option " + args[i]);
        else
            actions.add (args[i]);
    }

    LiveHarness harness;
    juce::String error;
    if (! harness.open (args[0], args, error))
        return vtool::fail (error);
    // Shared by the actions of one run and 0,0 until the first press. An action that fails ends
    // the command before the song or the picture is written, so a run broken off halfway leaves no
    // output.
    juce::Point<float> pressedAt;
    for (const auto& action : actions)
        if (! applyAction (harness, action, pressedAt, error))
            return vtool::fail (error);

    // The song is copied from the engine after the last action, so it contains the edits made
    // through the view.
    if (const auto out = vtool::optionValue (args, "--out"); out.isNotEmpty())
        if (! velmora::ProjectSerializer::saveToFile (harness.engine.copyProject(), vtool::fileArg (out), &error))
            return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    if (const auto png = vtool::optionValue (args, "--png"); png.isNotEmpty())
    {
        // The image starts out transparent, so places the view does not paint stay transparent in
        // the PNG.
        juce::Image image (juce::Image::ARGB, harness.view->getWidth(), harness.view->getHeight(), true);
        harness.paintInto (image);
        if (juce::String writeError; ! editorharness::writePng (image, vtool::fileArg (png), writeError))
            return vtool::fail (writeError);
    }
    return vtool::printJson (report (harness));
}

// `vtool snapshot live SONG OUT.png [--size WxH] [--skin ID]`.
int snapshotLive (const juce::StringArray& args)
{
    // The first argument is the view's name, so the song is args[1] and the picture args[2].
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot live SONG OUT.png [--size WxH] [--skin ID]");
    LiveHarness harness;
    juce::String error;
    if (! harness.open (args[1], args, error))
        return vtool::fail (error);
    juce::Image image (juce::Image::ARGB, harness.view->getWidth(), harness.view->getHeight(), true);
    harness.paintInto (image);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "live" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "skin", harness.skins.getCurrentSkin().id } }));
}

// The grid in a window's content that also carries its drags, as the main window does.
struct LiveWindowContent : public juce::Component, public juce::DragAndDropContainer
{
    // Takes its size from the view, so --size reaches the window through the content. Adding the
    // view as a child does not transfer ownership: the harness keeps it and has to outlive this
    // component.
    explicit LiveWindowContent (LiveView& v) : view (v)
    {
        addAndMakeVisible (view);
        setSize (view.getWidth(), view.getHeight());
    }
    void resized() override { view.setBounds (getLocalBounds()); }
    LiveView& view;
};

// `vtool window live SONG [--size WxH] [--skin ID]`: the grid in a real window
// over a device-less engine, which renders in real time so that launches
// play on, until the window is closed.
int windowLive (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool window live SONG [--size WxH] [--skin ID]");
    juce::String error;
    // Done before the harness is opened, so a failure here ends the command before any song is
    // loaded.
    if (! vtool::prepareForWindows (error))
        return vtool::fail (error);
    LiveHarness harness;
    if (! harness.open (args[1], args, error))
        return vtool::fail (error);
    // Replaces the recording handler that attach has set, since a user is there to answer a real
    // menu. The menu opens asynchronously, and JUCE calls the handler later with the chosen id, or
    // 0 when the menu is dismissed.
    harness.view->openMenu = [] (juce::PopupMenu menu, juce::Rectangle<int> target, std::function<void (int)> handler) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), std::move (handler));
    };

    // The engine has no device: a timer renders what the elapsed time asks.
    struct Clock : public juce::Timer
    {
        explicit Clock (LiveHarness& h) : harness (h) { startTimer (10); }
        void timerCallback() override
        {
            // Timer calls can come late, so the amount is worked out from the time since the last
            // call and not from the nominal 10 ms. A gap of 32 ms asks for 1536 samples, which are
            // three blocks.
            const auto now = juce::Time::getMillisecondCounterHiRes();
            auto samples = (int64_t) ((now - last) * kRate / 1000.0);
            last = now;
            juce::AudioBuffer<float> block (2, kBlock);
            for (; samples > 0; samples -= kBlock)
            {
                block.clear();
                harness.engine.renderOfflineBlock (block);
            }
        }
        LiveHarness& harness;
        double last = juce::Time::getMillisecondCounterHiRes();
    } clock (harness);

    // Locals are destroyed in reverse order: the window, this content, the clock, then the
    // harness. The timer and the window are therefore gone before the engine and the view they
    // use.
    LiveWindowContent content (*harness.view);
    vtool::ViewWindow window ("Velmora - live", &content);
    vtool::runWindowUntilClosed (window, "live", *harness.view);
    return 0;
}

const vtool::Registrar live ("live",
                             "SONG [--out OUT_SONG] [--png OUT.png] [--size WxH] [--skin ID] ACTION...  "
                             "(press:X,Y[,MODS] release:X,Y dblclick:X,Y wheel:DX,DY[,shift] drop:X,Y[,shift]=DESC "
                             "choose:ID button:addtrack|addscene|stopall play:BEATS)",
                             liveCommand);
// Registers the picture and the window form under the view's name, each with its own usage text;
// these are the functions that find "live" in args[0].
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "live", snapshotLive, windowLive, "live SONG OUT.png [--size WxH] [--skin ID]",
                                                                 "live SONG [--size WxH] [--skin ID]" });
} // namespace
