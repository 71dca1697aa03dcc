// vtool tracker and snapshot tracker: the real tracker view over a song in an
// engine without a device, driven by keys, held chords, MIDI events, menus,
// combo boxes and buttons as a user would, with a clock and key state of its own.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/ViewHarness.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "ui/VelmoraLookAndFeel.h"
#include "document/NoteText.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "ui/XErrorHandlers.h"
#include "views/tracker/TrackerView.h"

#include <iostream>
#include <set>

using velmora::ui::TrackerView;

namespace
{
// Holds a tracker view together with what it refers to. The order of the members matters: the view
// is built from engine and skins, so it is declared after them and is destroyed before them. The
// host callbacks capture this, so a rig must stay at one address once open has run.
struct TrackerRig
{
    velmora::AudioEngine engine { velmora::AudioEngine::Role::offline };
    velmora::SkinManager skins { juce::File() };
    velmora::VelmoraLookAndFeel lookAndFeel { skins };
    std::unique_ptr<TrackerView> view;
    // Simulated time in milliseconds. It moves only when an action advances it, so a run of
    // actions gives the same timing however fast the machine is.
    double clockMs = 1000.0;
    // Key codes that the host reports as held; the hold action fills and clears it.
    std::set<int> down;
    // On screen the view keeps the real clock, keyboard and focus.
    bool onScreen = false;

    // The view goes first, while its look and feel still exists. Then JUCE's default is reset,
    // because it points at the lookAndFeel member, which is destroyed right after this body.
    ~TrackerRig()
    {
        view = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // args[0] is the song and the options follow. onScreen has to be set before this call, as it
    // decides whether the host is replaced. The skin and the song are in place before the view is
    // constructed, so it starts out with both.
    bool open (const juce::StringArray& args, juce::String& error)
    {
        velmora::Project song;
        if (! vtool::readSongFile (args[0], song, error))
            return false;
        if (! vtool::applySkinOption (skins, args, error))
            return false;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        engine.loadProject (std::move (song));
        view = std::make_unique<TrackerView> (engine, skins);
        if (onScreen)
        {
            view->setSize (1200, 560);
            return target (args, error);
        }
        // Replaces time, keyboard, focus and visibility, so the view behaves as a focused, visible
        // one although it has no window. Without this, its answers would depend on the real
        // desktop.
        TrackerView::Host host;
        host.nowMs = [this] { return clockMs; };
        host.isKeyDown = [this] (int code) { return down.count (code) != 0; };
        host.hasFocus = [] { return true; };
        host.isShowing = [] { return true; };
        view->setHost (std::move (host));
        view->setSize (1200, 560);
        return target (args, error);
    }

    // The view edits the clip or pattern the options name, else the first clip.
    bool target (const juce::StringArray& args, juce::String& error)
    {
        // --clip wins when both options are given. With neither, nothing is set here and the view
        // keeps its own choice.
        const auto clip = vtool::optionValue (args, "--clip");
        const auto pattern = vtool::optionValue (args, "--pattern");
        if (clip.isNotEmpty())
        {
            // setEditedClip needs the clip's track as well as its ID, so the lookup yields the
            // track and serves as the existence test: a track still at -1 means that no clip
            // matched.
            int track = -1;
            engine.readProject ([&] (const velmora::Project& p) {
                for (const auto& c : p.clips)
                    if (c.id == clip.getIntValue())
                        track = c.trackIndex;
            });
            if (track < 0)
            {
                error = "no clip " + clip;
                return false;
            }
            view->setEditedClip (clip.getIntValue(), track);
        }
        else if (pattern.isNotEmpty())
        {
            bool found = false;
            // The ID is checked first so that a wrong one gives an error and not an empty view.
            // The track defaults to 0 for a pattern.
            engine.readProject ([&] (const velmora::Project& p) { found = p.findPattern (pattern.getIntValue()) != nullptr; });
            if (! found)
            {
                error = "no pattern " + pattern;
                return false;
            }
            view->setEditedPattern (pattern.getIntValue(), vtool::optionValue (args, "--track", "0").getIntValue());
        }
        return true;
    }
};

// Turns a name from the command line into a key press without modifiers. Names are matched
// exactly, in lower case. Returns false, with key untouched, for an unknown name or an empty one.
bool parseKey (const juce::String& name, juce::KeyPress& key)
{
    static const std::pair<const char*, int> named[] = {
        { "up", juce::KeyPress::upKey },         { "down", juce::KeyPress::downKey },
        { "left", juce::KeyPress::leftKey },     { "right", juce::KeyPress::rightKey },
        { "tab", juce::KeyPress::tabKey },       { "pageup", juce::KeyPress::pageUpKey },
        { "pagedown", juce::KeyPress::pageDownKey }, { "home", juce::KeyPress::homeKey },
        { "end", juce::KeyPress::endKey },       { "delete", juce::KeyPress::deleteKey },
        { "space", juce::KeyPress::spaceKey },
    };
    for (const auto& [text, code] : named)
        if (name == text)
        {
            // Space is the one named key that also types a character, so it alone carries text;
            // the others get 0.
            key = juce::KeyPress (code, {}, code == juce::KeyPress::spaceKey ? ' ' : 0);
            return true;
        }
    if (name.length() != 1)
        return false;
    const auto c = name[0];
    // JUCE reports letter keys by their upper-case code.
    const auto code = (int) juce::CharacterFunctions::toUpperCase (c);
    // The code is upper case but the text character stays as typed: "a" gives code 'A' with
    // character 'a'.
    key = juce::KeyPress (code, {}, c);
    return true;
}

// A click as the button gets it from the mouse: toggling buttons flip first.
void click (juce::Button& button)
{
    // The flip is silent and onClick is called by hand below, so the handler runs once and already
    // sees the new state.
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    if (button.onClick)
        button.onClick();
}

// Runs one action word against the view. The word is split at colons, and each branch checks its
// kind and number of parts; one that fits no branch falls through to the last line. On failure the
// comma expression sets error and yields false. Steps done before a failure are not undone.
bool runAction (TrackerRig& rig, const juce::String& action, juce::String& error)
{
    auto& view = *rig.view;
    auto& engine = rig.engine;
    const auto parts = juce::StringArray::fromTokens (action, ":", "");
    const auto kind = parts[0];
    // One tick at 60 per second, about 16.7 ms.
    constexpr double tickMs = 1000.0 / 60.0;

    if (kind == "key" && parts.size() >= 2)
    {
        juce::KeyPress key;
        // "key::" types a colon.
        const auto name = action.fromFirstOccurrenceOf (":", false, false);
        if (! parseKey (name, key))
            return (error = "unknown key \"" + name + "\"", false);
        // A tap: the press is followed at once by a key state change, and the key is not in
        // rig.down, so the view finds it released. The clock does not move.
        view.keyPressed (key);
        view.keyStateChanged (false);
        return true;
    }
    if (kind == "hold" && parts.size() == 3)
    {
        std::vector<juce::KeyPress> keys;
        // All names are parsed before any key goes down, so a mistake in the second key of a chord
        // leaves nothing pressed.
        for (const auto& name : juce::StringArray::fromTokens (parts[1], "+", ""))
        {
            juce::KeyPress key;
            if (! parseKey (name, key))
                return (error = "unknown key \"" + name + "\"", false);
            keys.push_back (key);
        }
        if (! parts[2].containsOnly ("0123456789") || parts[2].isEmpty())
            return (error = "hold wants milliseconds, not \"" + parts[2] + "\"", false);
        for (const auto& key : keys)
        {
            // The key is marked as held before keyPressed, so a view that asks for the key state
            // during the press gets the right answer. Keys go down one by one in the order
            // written, with no time between them.
            rig.down.insert (key.getKeyCode());
            view.keyPressed (key);
        }
        // Rounds up to whole ticks: 40 ms is 2.4 ticks, so the hold lasts 3, or 50 ms. A hold of 0
        // ms has no ticks and is just press and release.
        const auto ticks = (int) std::ceil (parts[2].getIntValue() / tickMs);
        for (int i = 0; i < ticks; ++i)
        {
            rig.clockMs += tickMs;
            view.tick();
        }
        // The keys must be cleared before keyStateChanged, or the view would still find them held.
        // One more tick then lets it act on the release at a later time.
        rig.down.clear();
        view.keyStateChanged (false);
        rig.clockMs += tickMs;
        view.tick();
        return true;
    }
    if (kind == "midi" && parts.size() >= 2)
    {
        // The event kind is 0 for note on, 1 for note off and 2 for a step; a step leaves note,
        // velocity and beat at their defaults.
        velmora::midirec::Event event;
        event.playing = true;
        event.channel = 1;
        if (parts[1] == "step")
        {
            event.kind = 2;
        }
        else if ((parts[1] == "on" && parts.size() == 4) || (parts[1] == "off" && parts.size() == 3))
        {
            const auto last = parts[parts.size() - 1];
            event.kind = parts[1] == "on" ? 0 : 1;
            event.note = juce::jlimit (0, 127, parts[2].getIntValue());
            // The lower limit is 1 because in MIDI a note-on with velocity 0 means note off.
            event.velocity = parts[1] == "on" ? juce::jlimit (1, 127, last.upToFirstOccurrenceOf ("@", false, false).getIntValue()) : 0;
            if (! last.contains ("@"))
                return (error = "a MIDI note wants @BEAT: \"" + action + "\"", false);
            event.beat = last.fromFirstOccurrenceOf ("@", false, false).getDoubleValue();
        }
        else
        {
            return (error = "unknown MIDI action \"" + action + "\"", false);
        }
        // Queued in the engine and not given to the view directly; the tick that follows gives the
        // view its chance to collect it.
        engine.queueMidiInRecordEvent (event);
        rig.clockMs += tickMs;
        view.tick();
        return true;
    }
    if (kind == "menu" && parts.size() == 3 && parts[1] == "midi")
    {
        // Calls the menu's result handler with the item ID, so no popup has to open.
        view.midiRecordMenuChosen (parts[2].getIntValue());
        return true;
    }
    if (kind == "combo" && parts.size() == 3)
    {
        juce::ComboBox* box = parts[1] == "length" ? &view.getLengthBox()
                            : parts[1] == "lpb"    ? &view.getLpbBox()
                            : parts[1] == "columns" ? &view.getColumnsBox()
                            : parts[1] == "octave" ? &view.getOctaveBox()
                            : parts[1] == "step"   ? &view.getStepBox()
                                                   : nullptr;
        if (box == nullptr)
            return (error = "unknown combo \"" + parts[1] + "\"", false);
        // Checked first because setSelectedId with an ID the box lacks would clear the selection
        // without an error. The number is the item's ID, not its position or its text.
        if (box->indexOfItemId (parts[2].getIntValue()) < 0)
            return (error = "combo " + parts[1] + " has no item " + parts[2], false);
        // Synchronous, so the change handler has finished before the next action runs.
        box->setSelectedId (parts[2].getIntValue(), juce::sendNotificationSync);
        return true;
    }
    if (kind == "button" && parts.size() == 2)
    {
        juce::Button* button = parts[1] == "recarm"       ? &view.getRecArmButton()
                             : parts[1] == "follow"       ? &view.getFollowButton()
                             : parts[1] == "multiview"    ? &view.getMultiViewButton()
                             : parts[1] == "savedefaults" ? &view.getSaveDefaultsButton()
                             : parts[1] == "patstart"     ? &view.getPatStartButton()
                                                          : nullptr;
        if (button == nullptr)
            return (error = "unknown button \"" + parts[1] + "\"", false);
        click (*button);
        return true;
    }
    if (kind == "addcol" && parts.size() == 3 && (parts[2] == "fx" || parts[2] == "send"))
    {
        // The second argument is the menu result: 1 for an effect column, 2 for a send. Anything
        // but "fx" or "send" was turned away by the condition above.
        view.addColumnChosen (parts[1].getIntValue(), parts[2] == "send" ? 2 : 1);
        return true;
    }
    if (kind == "removecol" && parts.size() == 2)
    {
        view.columnMenuChosen (parts[1].getIntValue(), 1);
        return true;
    }
    if (kind == "instrument" && parts.size() == 2)
    {
        // The engine is changed first; the view is then told to take over the engine's selection.
        engine.setSelectedInstrument (parts[1].getIntValue());
        view.syncSelectedInstrument();
        return true;
    }
    return (error = "unknown action \"" + action + "\"", false);
}

// Collects the state of the view and the edited pattern for the JSON output. pattern and
// clipLength stay void, null in the output, when no such pattern or clip exists.
juce::var describe (TrackerRig& rig)
{
    auto& view = *rig.view;
    juce::var pattern, clipLength;
    juce::Array<juce::var> cells, fx;
    rig.engine.readProject ([&] (const velmora::Project& song) {
        for (const auto& clip : song.clips)
            if (clip.id == view.getEditedClip())
                clipLength = clip.lengthBeats;
        const auto* p = song.findPattern (view.getEditedPattern());
        // Leaves only the lambda; the cursor, combos and settings below are still reported, with
        // empty cell lists.
        if (p == nullptr)
            return;
        pattern = vtool::object ({ { "id", p->id },
                                   { "beats", p->beats },
                                   { "stepsPerBeat", p->stepsPerBeat },
                                   { "noteColumns", p->noteColumns },
                                   { "effectColumns", p->effectColumns } });
        for (int r = 0; r < p->rowCount(); ++r)
        {
            const auto& row = p->rows[(size_t) r];
            // Only filled cells are listed, each with its row and column, since most of a pattern
            // can be empty. The number of columns comes from the row itself and not from
            // noteColumns.
            for (int c = 0; c < (int) row.notes.size(); ++c)
                if (const auto& cell = row.notes[(size_t) c]; ! cell.isEmpty())
                    cells.add (vtool::object ({ { "row", r },
                                                { "col", c },
                                                { "note", (int) cell.note },
                                                { "text", velmora::noteToText (cell.note) },
                                                { "instrument", (int) cell.instrument },
                                                { "volume", (int) cell.volume },
                                                { "pan", (int) cell.pan },
                                                { "delay", (int) cell.delay } }));
            for (int c = 0; c < (int) row.fx.size(); ++c)
                if (! row.fx[(size_t) c].isEmpty())
                    fx.add (vtool::object ({ { "row", r }, { "col", c }, { "text", velmora::fxCellToText (row.fx[(size_t) c]) } }));
        }
    });
    const auto& s = view.getMidiSettings();
    return vtool::object (
        { { "cursor", vtool::object ({ { "row", view.getCursorRow() },
                                       { "column", view.getCursorColumn() },
                                       { "field", view.getCursorField() } }) },
          { "pattern", pattern },
          { "clipLength", clipLength },
          { "cells", cells },
          { "fx", fx },
          { "header", view.getHeaderText() },
          { "combos", vtool::object ({ { "length", view.getLengthBox().getText() },
                                       { "lpb", view.getLpbBox().getText() },
                                       { "columns", view.getColumnsBox().getText() },
                                       { "octave", view.getOctaveBox().getText() },
                                       { "step", view.getStepBox().getText() } }) },
          { "midiButton", view.getMidiButton().getButtonText() },
          { "midiSettings", vtool::object ({ { "mode", s.mode },
                                             { "slowdown", s.slowdown },
                                             { "channel", s.channel },
                                             { "spread", s.spread },
                                             { "quantizeRows", s.quantizeRows } }) },
          { "saveDefaultsTooltip", view.getSaveDefaultsButton().getTooltip() } });
}

// Options that take a value. The action loop relies on this list: an option missing from it would
// be run as an action and fail.
bool isOption (const juce::String& arg)
{
    return arg == "--clip" || arg == "--pattern" || arg == "--track" || arg == "--out" || arg == "--skin"
        || arg == "--size";
}

int trackerCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool tracker SONG [--clip ID | --pattern ID [--track T]] [ACTION...] [--out OUT_SONG]");

    TrackerRig rig;
    juce::String error;
    if (! rig.open (args, error))
        return vtool::fail (error);

    // Starts after the song. open has already read the options, so the loop steps over each one
    // and its value, and they may stand between actions. Actions run in the order written, and the
    // first that fails ends the command before --out is written.
    for (int i = 1; i < args.size(); ++i)
    {
        if (isOption (args[i]))
        {
            ++i;
            continue;
        }
        if (! runAction (rig, args[i], error))
            return vtool::fail (error);
    }

    const auto out = vtool::optionValue (args, "--out");
    if (out.isNotEmpty() && ! velmora::ProjectSerializer::saveToFile (rig.engine.copyProject(), vtool::fileArg (out), &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    // Described after all actions, so the output is the final state.
    return vtool::printJson (describe (rig));
}

// The action list in this help text is written by hand and has to follow the branches of
// runAction.
vtool::Registrar tracker ("tracker",
                          "SONG [--clip ID | --pattern ID [--track T]] [ACTION...] [--out OUT_SONG] [--size WxH] [--skin ID]  (actions: key:K, "
                          "hold:K[+K...]:MS, midi:on:NOTE:VEL@BEAT, midi:off:NOTE@BEAT, midi:step, menu:midi:ID, "
                          "combo:length|lpb|columns|octave|step:ID, button:recarm|follow|multiview|savedefaults|patstart, "
                          "addcol:NOTECOL:fx|send, removecol:FXCOL, instrument:I)",
                          trackerCommand);
} // namespace

// The tracker's part of `vtool window`: "tracker SONG [options] [--out OUT_SONG]";
// the song is written when the window is closed or the command is stopped.
int trackerWindowCommand (const juce::StringArray& args)
{
    // Windows are prepared before the rig exists, because the rig creates the look and feel and
    // the view.
    juce::String error;
    if (! vtool::prepareForWindows (error))
        return vtool::fail (error);
    TrackerRig rig;
    // Must come before open, which would otherwise install the simulated clock and keys.
    rig.onScreen = true;
    auto songArgs = args;
    // Drops the word "tracker", so that the song becomes args[0], as open expects.
    songArgs.remove (0);
    if (! rig.open (songArgs, error))
        return vtool::fail (error);

    const juce::String title = "Velmora - tracker";
    {
        // The window shows a view that the rig owns. The inner block ends the window's life before
        // the song is saved and before the rig goes.
        vtool::ViewWindow window (title, rig.view.get());
        rig.view->grabKeyboardFocus();
        vtool::runUntilStopSignal ([&] {
            vtool::printJson (vtool::object ({ { "view", "tracker" },
                                               { "title", title },
                                               { "width", rig.view->getWidth() },
                                               { "height", rig.view->getHeight() } }));
            // The command keeps running while the window is open, so without a flush a program
            // reading through a pipe might not see this line until the end.
            std::cout.flush();
        });
        // Detaches the view before the window is destroyed, leaving it to the rig.
        window.clearContentComponent();
    }
    const auto out = vtool::optionValue (args, "--out");
    if (out.isNotEmpty() && ! velmora::ProjectSerializer::saveToFile (rig.engine.copyProject(), vtool::fileArg (out), &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    return 0;
}

// The tracker's part of `vtool snapshot`: args are "tracker SONG OUT.png [options]".
int trackerSnapshotCommand (const juce::StringArray& args)
{
    TrackerRig rig;
    juce::String error;
    auto songArgs = args;
    songArgs.remove (0);
    // After the first removal the list is SONG, OUT.png and options. The output path is taken out
    // as well, so open gets the song followed by options only.
    const auto out = vtool::fileArg (songArgs[1]);
    songArgs.remove (1);
    if (! rig.open (songArgs, error))
        return vtool::fail (error);

    const auto size = vtool::optionValue (args, "--size", "1200x560");
    // "800x600" gives 800 and 600, and a capital X works too. With no "x", as in "800", the height
    // text is empty, reads as 0 and is refused below.
    const auto w = size.upToFirstOccurrenceOf ("x", false, true).getIntValue();
    const auto h = size.fromFirstOccurrenceOf ("x", false, true).getIntValue();
    if (w < 1 || h < 1 || w > 8192 || h > 4320)
        return vtool::fail ("--size wants WIDTHxHEIGHT within 8192x4320, not \"" + size + "\"");
    // open has set the default size, so the requested one is applied after it and before the
    // picture is taken.
    rig.view->setSize (w, h);

    // The scale of 1.0 makes one image pixel per unit of view size, so the PNG has the size asked
    // for.
    const auto image = rig.view->createComponentSnapshot (rig.view->getLocalBounds(), true, 1.0f);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "tracker" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "clip", rig.view->getEditedClip() },
                                              { "pattern", rig.view->getEditedPattern() },
                                              { "skin", rig.skins.getCurrentSkin().id } }));
}

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Registers both commands under one view name at static construction, each with its own usage
// line.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "tracker", trackerSnapshotCommand, trackerWindowCommand,
                                                                 "tracker SONG OUT.png [--clip ID | --pattern ID [--track T]] [--size WxH] [--skin ID]",
                                                                 "tracker SONG [--clip ID | --pattern ID [--track T]] [--size WxH] [--skin ID]" });
} // namespace
