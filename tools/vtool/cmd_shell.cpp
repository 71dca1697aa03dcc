// vtool snapshot, window, shell and keyboard: the program's main window over
// a device-less engine, painted into a PNG, shown on screen, laid out and
// driven as a user would, and the computer keyboard's notes.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/ViewActions.h"
#include "tools/vtool/ViewHarness.h"
#include "tools/vtool/Vtool.h"

#include "app/DockWorkspace.h"
#include "app/ImportModeDialog.h"
#include "app/MainComponent.h"
#include "app/StartupDialog.h"
#include "app/TransportBar.h"
#include "app/VirtualKeyboardController.h"
#include "document/DemoProject.h"
#include "document/RecentProjects.h"
#include "engine/AudioEngine.h"
#include "ui/HeldXEvents.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "views/mixer/InspectorPanel.h"
#include "views/tracker/TrackerView.h"

#include <iostream>
#include <set>

using velmora::ui::DockZone;
using velmora::ui::MainComponent;

namespace
{
// True when JUCE reports a primary display. `window` needs one outright; `shell` asks only for the
// steps that open a floating window, so its other options also work on a machine without a screen.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

using vtool::parseSize;

// The whole main component as the program builds it, without an audio device
// and without touching the user's remembered skin.
std::unique_ptr<MainComponent> makeMainComponent (const juce::StringArray& args, juce::String& error)
{
    // The defaults stay in force unless `--size` is given. Skin and size are settled before the
    // component is returned, and any failure returns null with `error` filled, so callers test the
    // pointer first.
    int width = MainComponent::kDefaultWidth, height = MainComponent::kDefaultHeight;
    if (! parseSize (args, width, height, error))
        return nullptr;
    // Put in place before the component is built, so that its construction already runs under
    // these handlers.
    velmora::ui::installXErrorHandlers();
    auto main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());

    if (! vtool::applySkinOption (main->getSkinManager(), args, error))
        return nullptr;
    main->setSize (width, height);
    return main;
}

// The song the program would show after opening the file.
bool openSong (MainComponent& main, const juce::String& path, juce::String& error)
{
    // The file is read into a local project first. If reading fails, `main` still holds the
    // project it had, and only `error` changes.
    velmora::Project song;
    if (! vtool::readSongFile (path, song, error))
        return false;
    main.getDockWorkspace().refreshLayout();
    // The order matters: the engine is stopped and rewound before the project is swapped, and the
    // views are refreshed only once the engine holds the new one. Refreshing earlier would show
    // them the old project.
    main.getEngine().stopAndRewind();
    main.getEngine().loadProject (std::move (song));
    main.refreshAfterProjectChange();
    // Called by hand because no message loop has to run before the caller paints or reads the bar.
    main.getTransportBar().tick();
    return true;
}

// The registry that SnapshotViewRegistrar fills and findSnapshotView searches. Registrars may be
// static objects in other source files, whose construction order C++ leaves open, so the vector
// must exist on first use.
std::vector<vtool::SnapshotView>& snapshotViews()
{
    // Built at the first call, whichever registrar makes it. A plain namespace-scope vector could
    // still be unconstructed when a registrar in another source file pushes into it.
    static std::vector<vtool::SnapshotView> views;
    return views;
}

// Joins the names for the usage messages. "main" is put in by hand because the commands handle it
// directly instead of through the registry: with views `a` and `b` registered the result is
// `main|a|b`, with none it is `main`.
juce::String snapshotViewNames()
{
    juce::StringArray names { "main" };
    for (const auto& view : snapshotViews())
        names.add (view.name);
    return names.joinIntoString ("|");
}

// A registered view over the opened song, at its size or the --size given.
std::unique_ptr<juce::Component> makeSnapshotView (const vtool::SnapshotView& view, MainComponent& main,
                                                   const juce::StringArray& args, juce::String& error)
{
    // Starting from the view's own size means `--size` is purely an override. It is parsed before
    // the view is made, so a bad size costs no construction.
    int width = view.defaultWidth, height = view.defaultHeight;
    if (! parseSize (args, width, height, error))
        return nullptr;
    // A null result is passed on as it is, and the maker is handed `error` to explain it. Sizing
    // comes after creation, so the maker need not know about `--size`.
    auto component = view.make (main, args, error);
    if (component != nullptr)
        component->setSize (width, height);
    return component;
}

// The second registry, for views that bring whole `snapshot` and `window` functions instead of a
// component maker. It is a function-local static for the same reason as snapshotViews().
std::vector<vtool::ViewCommands>& ownViews()
{
    static std::vector<vtool::ViewCommands> views;
    return views;
}

// Looks up the first argument as a view with commands of its own. Null covers both no arguments
// and a name that is not in that registry, and callers then go on to the generic path.
const vtool::ViewCommands* ownViewCommands (const juce::StringArray& args)
{
    return args.isEmpty() ? nullptr : vtool::findViewCommands (args[0]);
}

// With `withWindow` set, views that have no window function are left out, so the usage of `window`
// names only what it can open. An empty registry gives an empty string.
juce::String ownViewNames (bool withWindow)
{
    juce::StringArray names;
    for (const auto& view : ownViews())
        if (! withWindow || view.window != nullptr)
            names.add (view.name);
    return names.joinIntoString ("|");
}

// These two hold only the arguments. viewUsage() appends a view's extra options and then the
// prose, so neither may end in prose itself.
constexpr const char* kSnapshotUsage = "VIEW SONG OUT.png [--size WxH] [--skin ID]";
constexpr const char* kWindowUsage = "VIEW SONG [--size WxH] [--skin ID]";

// The usage line the arguments of `snapshot` or `window` are checked against:
// the view's own, where it has options of its own.
juce::String viewUsage (const juce::StringArray& args, bool window, const char* prose)
{
    // A view's own usage is returned whole, without the shared prose. For `window` it counts only
    // if the view has a window function; otherwise the generic line is used, as windowCommand then
    // takes the generic path too.
    if (const auto* own = ownViewCommands (args))
    {
        const juce::String usage = window ? own->windowUsage : own->snapshotUsage;
        if (usage.isNotEmpty() && (! window || own->window != nullptr))
            return usage;
    }
    juce::String usage = window ? kWindowUsage : kSnapshotUsage;
    // A registered view adds its options to the generic line: options `[--zoom N]` would give
    // `VIEW SONG OUT.png [--size WxH] [--skin ID] [--zoom N]`, then two spaces and the prose. If
    // the options are empty, trimEnd() drops the space just added.
    if (const auto* view = args.isEmpty() ? nullptr : vtool::findSnapshotView (args[0]); view != nullptr)
        usage << " " << view->options;
    return usage.trimEnd() + "  " + prose;
}

// Tries the views with their own commands first, so such a name wins over a registered view of the
// same name. What remains is either `main`, painted itself, or a registered view built over a main
// component that stays alive behind it.
int snapshotCommand (const juce::StringArray& args)
{
    if (const auto* own = ownViewCommands (args))
        return own->snapshot (args);
    const auto* view = args.size() > 0 ? vtool::findSnapshotView (args[0]) : nullptr;
    // Three positional arguments are needed before any is used: view, song and output file. `main`
    // is let through although findSnapshotView has no entry for it, which is why a null `view`
    // means the main window from here on.
    if (args.size() < 3 || (args[0] != "main" && view == nullptr))
        return vtool::fail ("usage: vtool snapshot VIEW SONG OUT.png [--size WxH] [--skin ID] (views: " + snapshotViewNames()
                            + "|" + ownViewNames (false) + ")");

    juce::String error;
    // openMainComponent has already opened the song for a registered view, so openSong runs here
    // only for `main`. The `||` stops at a null pointer, so `*main` is not reached when building
    // failed.
    auto main = view != nullptr ? vtool::openMainComponent (args[1], args, error) : makeMainComponent (args, error);
    if (main == nullptr || (view == nullptr && ! openSong (*main, args[1], error)))
        return vtool::fail (error);
    // Declared after `main` and therefore destroyed before it. The view was made from that main
    // component and may hold on to its engine or skins, so keep this order.
    std::unique_ptr<juce::Component> shown;
    if (view != nullptr && (shown = makeSnapshotView (*view, *main, args, error)) == nullptr)
        return vtool::fail (error);
    juce::Component& painted = shown != nullptr ? *shown : static_cast<juce::Component&> (*main);

    // Painting goes into an image, so no window or display is involved. Scale 1.0 gives one pixel
    // per unit: `--size 800x600` makes an 800 by 600 image, and the reported width and height are
    // taken from the image itself.
    const auto image = painted.createComponentSnapshot (painted.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);

    // The skin id is read back from the manager, so the report shows the skin in effect and not
    // merely the one asked for.
    return vtool::printJson (vtool::object ({ { "view", args[0] },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "skin", main->getSkinManager().getCurrentSkin().id } }));
}

// Follows the same choice of view as snapshotCommand but ends in a window that blocks until it is
// closed. The exit value is then 0 and no JSON is printed here.
int windowCommand (const juce::StringArray& args)
{
    // Comes before the branch below, so it also covers views that open a window through their own
    // function.
    velmora::ui::watchHeldXEvents();
    if (const auto* own = ownViewCommands (args); own != nullptr && own->window != nullptr)
        return own->window (args);
    const auto* view = args.size() > 0 ? vtool::findSnapshotView (args[0]) : nullptr;
    if (args.size() < 2 || (args[0] != "main" && view == nullptr))
        return vtool::fail ("usage: vtool window VIEW SONG [--size WxH] [--skin ID] (views: " + snapshotViewNames() + "|"
                            + ownViewNames (true) + ")");
    // Checked after the arguments, so wrong usage is reported as such even without a display, and
    // before the song is opened, so nothing is loaded in vain. Views with their own window
    // function have already returned.
    if (! hasDisplay())
        return vtool::fail ("a window needs a display");

    juce::String error;
    auto main = view != nullptr ? vtool::openMainComponent (args[1], args, error) : makeMainComponent (args, error);
    if (main == nullptr || (view == nullptr && ! openSong (*main, args[1], error)))
        return vtool::fail (error);
    std::unique_ptr<juce::Component> shown;
    if (view != nullptr && (shown = makeSnapshotView (*view, *main, args, error)) == nullptr)
        return vtool::fail (error);
    // A plain pointer: `shown` or `main` remains the owner, and both outlive the window below.
    juce::Component* content = shown != nullptr ? shown.get() : static_cast<juce::Component*> (main.get());

    const juce::String title = "Velmora - " + args[0];
    {
        // The inner scope destroys the window as soon as it is closed, while the component it
        // displays still exists. Without it the same would rest on declaration order alone.
        vtool::ViewWindow window (title, content);
        vtool::runWindowUntilClosed (window, args[0], *content);
    }
    return 0;
}

// Rectangles are reported as a four-element array in the order x, y, width, height, in the
// coordinates of whatever they were taken from.
juce::var rectangle (juce::Rectangle<int> r)
{
    return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

// Reads `X,Y` into `point`, which is written only on success. Spaces around each number are
// dropped and a leading minus is allowed, since a drag may end left of or above the component:
// `-20, 35` gives (-20, 35).
bool parsePoint (const juce::String& text, juce::Point<int>& point)
{
    // The split is at the first comma, so `1,2,3` leaves `2,3` as the second part, which is not a
    // number, and the text is refused.
    const auto x = text.upToFirstOccurrenceOf (",", false, true).trim();
    const auto y = text.fromFirstOccurrenceOf (",", false, true).trim();
    const auto isNumber = [] (const juce::String& s) {
        return s.isNotEmpty() && s.trimCharactersAtStart ("-").containsOnly ("0123456789");
    };
    if (! text.contains (",") || ! isNumber (x) || ! isNumber (y))
        return false;
    point = { x.getIntValue(), y.getIntValue() };
    return true;
}

// Both positions are in the coordinates of `c`, which is event component and originator at once.
// `pressedAt` is what JUCE measures drag distance from, so it must stay the same through one
// gesture. The last argument marks the event as dragged once the two differ. Modifiers are left
// empty, which makes it a plain press and not a popup click.
juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> position, juce::Point<int> pressedAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             pressedAt.toFloat(), now, 1, position != pressedAt);
}

// A press, a drag and a release, as the mouse would send them.
void dragWithMouse (juce::Component& c, juce::Point<int> from, juce::Point<int> to)
{
    // The handlers are called directly instead of through a window's event queue, so this works
    // off screen and has taken full effect on return. The press is at `from` in all three events,
    // and the release repeats the drag's end point.
    c.mouseDown (mouseEventAt (c, from, from));
    c.mouseDrag (mouseEventAt (c, to, from));
    c.mouseUp (mouseEventAt (c, to, from));
}

// Takes NAME:X,Y, with the point in the workspace's coordinates. `left:300,200` grabs the middle
// of the left splitter and lets go at (300, 200). An unknown name maps to `none` and shares the
// error for a malformed point.
bool dragSplitter (velmora::ui::DockWorkspace& dock, const juce::String& spec, juce::String& error)
{
    const auto name = spec.upToFirstOccurrenceOf (":", false, false);
    juce::Point<int> to;
    const auto which = name == "left"     ? velmora::ui::DockSplitter::left
                       : name == "right"  ? velmora::ui::DockSplitter::right
                       : name == "centre" ? velmora::ui::DockSplitter::centre
                                          : velmora::ui::DockSplitter::none;
    if (which == velmora::ui::DockSplitter::none || ! parsePoint (spec.fromFirstOccurrenceOf (":", false, false), to))
    {
        error = "--splitter wants left|right|centre:X,Y, not \"" + spec + "\"";
        return false;
    }
    // Layouts differ in which splitters they have, and the options before this one may have
    // changed the layout, so the current geometry is asked at this moment.
    if (! dock.getGeometry().has (which))
    {
        error = "this layout has no " + name + " splitter";
        return false;
    }
    // The workspace receives the mouse events itself, so the splitter's centre from its geometry
    // can be used unconverted.
    dragWithMouse (dock, dock.getGeometry().splitter (which).getCentre(), to);
    return true;
}

// Takes ID:X,Y, where the point is in workspace coordinates. A point inside the workspace is a
// drop there; one outside it floats the panel in a window of its own.
bool dragPanel (velmora::ui::DockWorkspace& dock, const juce::String& spec, juce::String& error)
{
    const auto id = spec.upToFirstOccurrenceOf (":", false, false);
    juce::Point<int> to;
    if (! parsePoint (spec.fromFirstOccurrenceOf (":", false, false), to))
    {
        error = "--drag-panel wants ID:X,Y, not \"" + spec + "\"";
        return false;
    }
    auto* panel = dock.findPanel (id);
    if (panel == nullptr)
    {
        error = "no panel \"" + id + "\"";
        return false;
    }
    // Only a target outside the workspace opens a window, so docking drags go on without a
    // display. The test comes before the drag, so a refusal leaves the layout as it was.
    if (! dock.getLocalBounds().contains (to) && ! hasDisplay())
    {
        error = "floating a panel needs a display";
        return false;
    }
    // From the header's title area, well clear of its buttons.
    dragWithMouse (*panel, { 40, 12 }, panel->getLocalPoint (&dock, to));
    return true;
}

// The file, panel and start-up options of `vtool shell`: false with `error`
// (empty for an unknown option).
bool applyShellCommand (MainComponent& main, const juce::String& option, const juce::String& value,
                        juce::String& error)
{
    auto& dock = main.getDockWorkspace();
    // Digits only, so a sign, a decimal point or an empty value is refused for row and command
    // numbers.
    const auto isNumber = [] (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); };
    // Shared check for the two start-up options. It demands a dialog that exists and has not been
    // closed, because an earlier option may have closed it, and leaves `row` untouched when it
    // fails.
    const auto startupRow = [&] (int& row) {
        auto* startup = main.getStartupDialog();
        if (startup == nullptr || startup->isClosed())
        {
            error = option + " wants the start-up dialog open";
            return false;
        }
        if (! isNumber (value))
        {
            error = option + " wants a row number";
            return false;
        }
        row = value.getIntValue();
        return true;
    };

    if (option == "--open")
    {
        main.openProjectFile (vtool::fileArg (value));
    }
    else if (option == "--save-as")
    {
        main.saveProjectFile (vtool::fileArg (value));
    }
    else if (option == "--import")
    {
        // A mode may be given by name or by index, and the index also selects the dialog's option
        // button below. `song.mid:track` and `song.mid:1` both mean button 1.
        static const std::pair<const char*, int> modes[] = { { "straight", 0 }, { "track", 1 }, { "instrument", 2 } };
        // Split at the last colon, so a path that contains one stays whole: `a:b.mid:track` gives
        // the file `a:b.mid` and the mode `track`.
        const auto file = value.upToLastOccurrenceOf (":", false, false);
        const auto modeName = value.fromLastOccurrenceOf (":", false, false);
        int mode = -1;
        for (const auto& [name, index] : modes)
            if (modeName == name || modeName == juce::String (index))
                mode = index;
        if (file.isEmpty() || mode < 0)
        {
            error = "--import wants FILE:straight|track|instrument, not \"" + value + "\"";
            return false;
        }
        main.showImportModeDialog (vtool::fileArg (file));
        // Fetched again after the request, because no dialog is there when the file could not be
        // found.
        auto* dialog = main.getImportModeDialog();
        if (dialog == nullptr)
        {
            error = "cannot import " + file + ": there is no such file";
            return false;
        }
        // triggerClick() only posts a message, so the click happens when the loop runs. The first
        // 20 ms deliver the choice of mode before Import is pressed; the second deliver the import
        // itself, so that later options and the report see its result. The dialog is not used
        // after that, as the import may have closed it.
        dialog->options[(size_t) mode].triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        dialog->importButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    else if (option == "--tab" || option == "--focus")
    {
        // One check serves both options: `--tab` brings a panel to the front, `--focus` makes it
        // the focused one, and an unknown id changes nothing.
        if (dock.findPanel (value) == nullptr)
        {
            error = option + ": no panel \"" + value + "\"";
            return false;
        }
        if (option == "--tab")
            dock.showPanel (value);
        else
            dock.setFocusedPanel (value);
    }
    else if (option == "--command")
    {
        if (! isNumber (value))
        {
            error = "--command wants a menu command number";
            return false;
        }
        // Enters where a choice from the menu would arrive, so no menu has to be shown. The ids
        // that `--menu` reports come from the same transport bar's menu.
        main.getTransportBar().handleMenuResult (value.getIntValue());
    }
    else if (option == "--startup-click")
    {
        int row = 0;
        if (! startupRow (row))
            return false;
        main.getStartupDialog()->clickRow (row);
    }
    else if (option == "--startup-delete")
    {
        int row = 0;
        if (! startupRow (row))
            return false;
        main.getStartupDialog()->deleteKeyPressed (row);
    }
    else
    {
        // `error` is left alone here, which is how the caller tells an unknown option from a
        // failed one. That works because `error` is still empty when an option reaches this
        // function: each earlier failure ended the command.
        return false;
    }
    return true;
}

// Adds to the report what lies outside the docking layout: engine, selections, alerts, recent
// files, start-up dialog and clipboard. It writes into `result` itself, which must already hold an
// object, as vtool::object() makes it.
void addShellState (MainComponent& main, juce::var& result)
{
    auto& engine = main.getEngine();
    auto* object = result.getDynamicObject();
    object->setProperty ("engine", vtool::object ({ { "playMode", engine.getPlayMode() },
                                                    { "selectedTrack", engine.getSelectedTrack() },
                                                    { "padFocus", engine.launchpadFocus.load() },
                                                    { "trackerFocused", engine.trackerFocused.load() } }));
    object->setProperty ("selection",
                         vtool::object ({ { "arrangementClip", main.getArrangementView()->getSelectedClip() },
                                          { "arrangementTrack", main.getArrangementView()->getSelectedTrack() },
                                          { "liveTrack", main.getLiveView()->getSelectedTrack() },
                                          { "trackerHeader", main.getTrackerView()->getHeaderText() },
                                          { "inspectorTrack", main.getInspectorPanel()->getTrack() } }));
    // Alerts are listed as the main component recorded them, since none is put on screen during
    // this command.
    juce::Array<juce::var> alerts, recent;
    for (const auto& alert : main.getAlerts())
        alerts.add (vtool::object ({ { "title", alert.title }, { "text", alert.text } }));
    for (const auto& file : velmora::RecentProjects::instance().getList())
        recent.add (file.getFullPathName());
    object->setProperty ("alerts", alerts);
    object->setProperty ("recent", recent);

    // Stays void, and so null in the report, if there is no start-up dialog. A dialog that was
    // closed but still exists is reported with `open` false, which keeps its rows and status
    // readable.
    juce::var startup;
    if (auto* dialog = main.getStartupDialog())
    {
        juce::Array<juce::var> rows;
        // Each row is checked against the disk now, so a file deleted or moved since it was listed
        // shows as `missing` while its row remains.
        for (const auto& file : dialog->getRecentFiles())
            rows.add (vtool::object ({ { "name", file.getFileNameWithoutExtension() },
                                       { "folder", file.getParentDirectory().getFullPathName() },
                                       { "missing", ! file.existsAsFile() } }));
        startup = vtool::object ({ { "open", ! dialog->isClosed() },
                                   { "rows", rows },
                                   { "status", dialog->getStatusMessage() } });
    }
    object->setProperty ("startup", startup);
    object->setProperty ("clipboard", juce::SystemClipboard::getTextFromClipboard());
    object->setProperty ("mcpRunning", main.isMcpRunning());
}

// Plays the options from left to right on one main component, each acting on the state the one
// before left, then prints a single report of the end state. A failure ends the command at once,
// with no report. So `--preset 1 --tab ID` and the reverse order may end differently.
int shellCommand (const juce::StringArray& args)
{
    static const char* usage = "usage: vtool shell [--size WxH] [--preset N] [--splitter left|right|centre:X,Y] "
                               "[--drag-panel ID:X,Y] [--position BEATS] [--menu] [--open FILE] [--save-as PATH] "
                               "[--import FILE:straight|track|instrument] [--tab ID] [--focus ID] [--command ID]... "
                               "[--startup] [--startup-click ROW] [--startup-delete ROW]";
    juce::String error;
    auto main = makeMainComponent (args, error);
    if (main == nullptr)
        return vtool::fail (error);
    // Alerts and dialogs are recorded for the report; questions are answered no.
    main->keepDialogsOffScreen();
    // Run by hand after dialogs are kept off screen, so that whatever it raises is recorded as
    // well.
    main->postShowInit();

    auto& dock = main->getDockWorkspace();
    auto& transport = main->getTransportBar();
    bool showMenu = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();
        if (option == "--menu")
        {
            // Only noted here. The menu is read after the loop, so it shows which entries are
            // enabled once all options have acted, wherever `--menu` stood.
            showMenu = true;
            continue;
        }
        if (option == "--startup")
        {
            main->showStartupDialog();
            continue;
        }
        // From here on an option needs a value, and the two flags without one have been dealt
        // with. An option standing last gets an empty value and ends in the usage text.
        if (value.isEmpty())
            return vtool::fail (usage);
        // Steps over the value so that the loop does not take it for the next option.
        ++i;
        // Already applied by makeMainComponent, which looks through all the arguments. They are
        // skipped here only so that they do not count as unknown.
        if (option == "--size" || option == "--skin")
            continue;
        if (option == "--preset")
        {
            if (! value.containsOnly ("0123456789") || value.getIntValue() > 3)
                return vtool::fail ("--preset wants 0 to 3");
            // Preset 3 is refused beforehand, so no layout is half applied when its panels cannot
            // float.
            if (value.getIntValue() == 3 && ! hasDisplay())
                return vtool::fail ("the multi-monitor preset floats panels, which needs a display");
            // The presets occupy consecutive menu ids, so `--preset 2` sends layoutPresetFirst +
            // 2, the same path a menu choice takes.
            transport.handleMenuResult (velmora::ui::MenuCommand::layoutPresetFirst + value.getIntValue());
        }
        else if (option == "--splitter")
        {
            if (! dragSplitter (dock, value, error))
                return vtool::fail (error);
        }
        else if (option == "--drag-panel")
        {
            if (! dragPanel (dock, value, error))
                return vtool::fail (error);
        }
        else if (option == "--position")
        {
            if (! value.containsOnly ("0123456789.") || value.isEmpty())
                return vtool::fail ("--position wants a number of beats");
            main->getEngine().setPositionBeats (value.getDoubleValue());
        }
        else if (! applyShellCommand (*main, option, value, error))
        {
            // An empty error means the option was not recognised, and the usage text takes its
            // place.
            return vtool::fail (error.isNotEmpty() ? error : juce::String (usage));
        }
    }
    // Brings the bar up to date before its labels are read for the report; without it they could
    // still show the state before the last option.
    transport.tick();

    juce::Array<juce::var> zones, panels, floating;
    for (int z = 0; z < velmora::ui::kNumDockZones; ++z)
    {
        const auto zone = (DockZone) z;
        // An empty id means that no panel is showing in the zone, and it is reported as null
        // instead of an empty string.
        const auto visible = dock.visiblePanel (zone);
        zones.add (vtool::object ({ { "zone", velmora::ui::dockZoneName (zone) },
                                    { "bounds", rectangle (dock.zoneBounds (zone)) },
                                    { "panels", dock.zonePanels (zone) },
                                    { "visible", visible.isEmpty() ? juce::var() : juce::var (visible) } }));
    }
    for (const auto& info : dock.panelInfos())
    {
        panels.add (vtool::object ({ { "id", info.id },
                                     { "title", info.title },
                                     { "zone", velmora::ui::dockZoneName (info.zone) },
                                     { "hidden", info.hidden } }));
        // Only panels that currently float have a window, so the list is empty while all are
        // docked. The title is the window's own name.
        if (auto* window = dock.floatingWindow (info.id))
            floating.add (vtool::object ({ { "id", info.id }, { "title", window->getName() } }));
    }
    const auto fractions = dock.getFractions();
    auto result = vtool::object ({ { "transport", vtool::object ({ { "height", transport.getHeight() },
                                                                   { "status", transport.statusLabel.getText() },
                                                                   { "bpm", transport.bpmLabel.getText() } }) },
                                   { "zones", zones },
                                   { "panels", panels },
                                   { "fractions", vtool::object ({ { "left", fractions.left },
                                                                   { "right", fractions.right },
                                                                   { "top", fractions.top } }) },
                                   { "focused", dock.getFocusedPanel() },
                                   { "floating", floating } });
    if (showMenu)
    {
        juce::Array<juce::var> items;
        for (const auto& item : velmora::ui::flattenMenu (transport.currentMenu()))
            items.add (vtool::object ({ { "id", item.id },
                                        { "text", item.text },
                                        { "path", item.path },
                                        { "enabled", item.enabled } }));
        // Added afterwards, so the `menu` key is absent unless asked for, rather than present and
        // empty.
        result.getDynamicObject()->setProperty ("menu", items);
    }
    addShellState (*main, result);
    return vtool::printJson (result);
}

// down:K, up:K: K a character, "space", "left", "right", "up" or "down",
// with "shift+" before it for a shifted key.
bool parseKey (juce::String text, int& code, juce::ModifierKeys& mods)
{
    // Cleared first, so a modifier from an earlier key cannot remain. `shift+left` sets shift,
    // drops the six characters of the prefix and goes on with `left`. `code` is written only on
    // success.
    mods = {};
    if (text.startsWithIgnoreCase ("shift+"))
    {
        mods = juce::ModifierKeys::shiftModifier;
        text = text.substring (6);
    }
    // Compared without regard to case and before the single-character rule. Any longer text that
    // is not in this table makes parseKey fail, so a new named key needs an entry here.
    static const std::pair<const char*, int> named[] = { { "space", juce::KeyPress::spaceKey },
                                                         { "left", juce::KeyPress::leftKey },
                                                         { "right", juce::KeyPress::rightKey },
                                                         { "up", juce::KeyPress::upKey },
                                                         { "down", juce::KeyPress::downKey },
                                                         { "f1", juce::KeyPress::F1Key },
                                                         { "f2", juce::KeyPress::F2Key } };
    for (const auto& [name, value] : named)
    {
        if (text.equalsIgnoreCase (name))
        {
            code = value;
            return true;
        }
    }
    if (text.length() != 1)
        return false;
    // The character keeps its case, so `a` gives 97 and `A` gives 65. The caller folds the case
    // where it matters.
    code = (int) text[0];
    return true;
}

// Feeds a scripted list of events to the keyboard controller and reports the notes it queued. Held
// keys and focus come from local variables through the controller's two hooks, so the result does
// not depend on the real keyboard or on which window is active.
int keyboardCommand (const juce::StringArray& args)
{
    static const char* usage = "usage: vtool keyboard EVENT... (down:K, up:K, poll, modal:on|off, "
                               "focus:tracker|text|none; K a character, space or an arrow, shift+ before it)";
    if (args.isEmpty())
        return vtool::fail (usage);

    // Offline, with an untitled project loaded, so the controller has tracks to play to and no
    // sound device is opened.
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    engine.loadProject (velmora::createUntitledProject());
    velmora::SkinManager skins { juce::File() };
    velmora::ui::TrackerView tracker (engine, skins);
    juce::TextEditor text;
    juce::Component dialog;

    velmora::ui::VirtualKeyboardController keys (engine);
    std::set<int> down;
    juce::Component* focused = nullptr;
    // Both hooks capture by reference, so each later change to the set or the pointer is seen at
    // the controller's next question.
    keys.isKeyDown = [&down] (int code) { return down.count (code) != 0; };
    keys.focusedComponent = [&focused] { return focused; };

    juce::Array<juce::var> consumed;
    for (const auto& event : args)
    {
        const auto kind = event.upToFirstOccurrenceOf (":", false, false);
        const auto value = event.fromFirstOccurrenceOf (":", false, false);
        int code = 0;
        juce::ModifierKeys mods;
        // A `down` or `up` whose key cannot be parsed fails this test, matches nothing below and
        // ends as an unknown event.
        if ((kind == "down" || kind == "up") && parseKey (value, code, mods))
        {
            // Letters are held in the set in upper case, so `down:a` and `up:A` concern the same
            // key: 97 - 32 = 65. The press passed on keeps the code as typed.
            const int upper = code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
            if (kind == "down")
            {
                // Marked as held before the press is delivered, so a controller that asks during
                // the call finds the key down. `consumed` gets one entry for each `down`, in
                // order.
                down.insert (upper);
                consumed.add (keys.keyPressed (juce::KeyPress (code, mods, 0), nullptr));
            }
            else
            {
                // A release does not call the controller. It only makes isKeyDown answer false,
                // for pollHeldKeys to discover, so a script puts `poll` after `up:K` to have held
                // keys checked.
                down.erase (upper);
            }
        }
        else if (event == "poll")
            keys.pollHeldKeys();
        else if (event == "modal:on")
            dialog.enterModalState (false);
        else if (event == "modal:off")
            dialog.exitModalState (0);
        else if (event == "focus:tracker")
            focused = &tracker;
        else if (event == "focus:text")
            focused = &text;
        else if (event == "focus:none")
            focused = nullptr;
        else
            return vtool::fail ("unknown event \"" + event + "\"; " + usage);
    }

    // The notes are taken straight from the engine's queue after the last event, so they appear in
    // the order they were queued. Kind 1 is a note on; any other kind is reported as a note off.
    std::vector<velmora::LiveNoteEvent> queued;
    engine.takeQueuedLiveNotes (queued);
    juce::Array<juce::var> notes;
    for (const auto& note : queued)
        notes.add (vtool::object ({ { "type", note.kind == 1 ? "noteOn" : "noteOff" },
                                    { "note", note.note },
                                    { "velocity", note.velocity },
                                    { "voice", note.voiceTag },
                                    { "track", note.track } }));
    // A script may end with `modal:on`. The component is a local, so it leaves the modal state
    // before it goes out of scope.
    if (dialog.isCurrentlyModal (false))
        dialog.exitModalState (0);
    return vtool::printJson (vtool::object ({ { "notes", notes },
                                              { "consumed", consumed },
                                              { "octave", keys.getOctave() },
                                              { "playing", engine.isPlaying() } }));
}

constexpr const char* kSnapshotViews = "(main, a registered view, or a view with options of its own: tracker, arrangement, "
                                       "sample-editor, fx-editor --effect ID, drum-editor, speaker-card, arpgate, "
                                       "sf2-editor --instrument I, pad-sampler --instrument I, library, loops)";
constexpr const char* kWindowViews = "(main, a registered view, tracker, arrangement, sample-editor, drum-editor or pad-sampler)";
// Registration happens when this static object is constructed. The text is the general usage, and
// the function at the end gives the line for one particular view, so `snapshot` and `window` can
// take different options for each view.
vtool::Registrar snapshot ("snapshot", (juce::String (kSnapshotUsage) + "  " + kSnapshotViews).toRawUTF8(), snapshotCommand,
                           [] (const juce::StringArray& args) { return viewUsage (args, false, kSnapshotViews); });
vtool::Registrar window ("window", (juce::String (kWindowUsage) + "  " + kWindowViews).toRawUTF8(), windowCommand,
                         [] (const juce::StringArray& args) { return viewUsage (args, true, kWindowViews); });
// No per-view function here: one fixed text covers the command. It is separate from the text
// shellCommand prints, so a new option belongs in both.
vtool::Registrar shell ("shell", "[--size WxH] [--skin ID] [--preset N] [--splitter left|right|centre:X,Y] [--drag-panel ID:X,Y] "
                        "[--position BEATS] [--menu] [--open FILE] [--save-as PATH] [--import FILE:straight|track|instrument] "
                        "[--tab ID] [--focus ID] [--command ID]... [--startup] [--startup-click ROW] [--startup-delete ROW]",
                        shellCommand);
vtool::Registrar keyboard ("keyboard", "EVENT...  (down:K up:K poll modal:on|off focus:tracker|text|none)", keyboardCommand);
} // namespace

namespace vtool
{
// The common start for commands that need the program with a song in it. Null means either step
// failed, with `error` saying why, and a component already built is destroyed on the way out.
std::unique_ptr<MainComponent> openMainComponent (const juce::String& songPath, const juce::StringArray& args,
                                                  juce::String& error)
{
    auto main = makeMainComponent (args, error);
    if (main == nullptr || ! openSong (*main, songPath, error))
        return nullptr;
    return main;
}

// Constructing a registrar is the whole registration. It appends to the vector, which may move its
// elements, so all views must be registered before anyone keeps a pointer from findSnapshotView.
SnapshotViewRegistrar::SnapshotViewRegistrar (SnapshotView view)
{
    snapshotViews().push_back (std::move (view));
}

// Exact, case-sensitive match; of two views with the same name the one registered first is found.
// The pointer leads into the registry and is not the caller's to delete.
const SnapshotView* findSnapshotView (const juce::String& name)
{
    for (const auto& view : snapshotViews())
        if (view.name == name)
            return &view;
    return nullptr;
}

// Works like SnapshotViewRegistrar but fills the other registry, which `snapshot` and `window`
// consult first.
ViewCommandsRegistrar::ViewCommandsRegistrar (ViewCommands view)
{
    ownViews().push_back (std::move (view));
}

// Null tells the caller to fall back to the generic path. The result points into the registry, so
// it holds only as long as no further view is added.
const ViewCommands* findViewCommands (const juce::String& name)
{
    for (const auto& view : ownViews())
        if (view.name == name)
            return &view;
    return nullptr;
}
} // namespace vtool
