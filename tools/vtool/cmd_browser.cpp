// vtool browser and snapshot browser: the instrument browser over a
// device-less engine, its rows, menus, base-folder setting and file drops.
#include "tools/editorharness/PluginEditorHarness.h"
#include "InstrumentEditors.h"
#include "Vtool.h"
#include "ui/SkinManager.h"
#include "ui/VelmoraLookAndFeel.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "views/instruments/BankPresetMenu.h"
#include "views/instruments/BrowserPanel.h"

namespace
{
using velmora::ui::BrowserPanel;

// Applies --tab and --dir the way a user would: a tab click, then the folder.
bool applyViewOptions (BrowserPanel& panel, const juce::StringArray& args, juce::String& error)
{
    // Both options may be missing, and then the panel keeps the view it opened with. On false,
    // error holds the message; a bad --dir can follow a tab switch that has already happened, so
    // callers stop there.
    const auto tab = vtool::optionValue (args, "--tab");
    if (tab.isNotEmpty())
    {
        // The text is compared before it becomes a number, because getIntValue gives 0 for a word:
        // without this test "abc" would open tab 0. "01" is refused as well.
        if (tab != "0" && tab != "1" && tab != "2")
        {
            error = "--tab wants 0, 1 or 2, not \"" + tab + "\"";
            return false;
        }
        panel.switchTab (tab.getIntValue());
    }
    const auto dir = vtool::optionValue (args, "--dir");
    if (dir.isNotEmpty())
    {
        const auto folder = vtool::fileArg (dir);
        if (! folder.isDirectory())
        {
            error = "no folder " + folder.getFullPathName();
            return false;
        }
        // A folder is shown on tab 2, so --dir wins over --tab: with --tab 0 and a --dir, the
        // panel ends on tab 2.
        panel.switchTab (2);
        panel.navigateToFolder (folder);
    }
    return true;
}

// "visible" is the component's own flag, so it says nothing about its parents, while "enabled"
// also turns false when a parent is disabled.
juce::var control (const juce::Component& c, const juce::String& text)
{
    return vtool::object ({ { "visible", c.isVisible() }, { "enabled", c.isEnabled() }, { "text", text } });
}

// Reads the panel as it stands, so size, tab and folder have to be set before the call.
juce::var describe (BrowserPanel& panel)
{
    juce::Array<juce::var> rack, library;
    const auto& cache = panel.getInstrumentCache();
    // The index in the cache is the rack slot, so the rows come out in rack order. "fx" is true
    // when the arpeggiator or the gate is on, or both.
    for (size_t i = 0; i < cache.size(); ++i)
        rack.add (vtool::object ({ { "slot", velmora::ui::slotLabel ((int) i) },
                                   { "name", cache[i].name },
                                   { "tag", velmora::ui::rackKindTag (cache[i].kind) },
                                   { "detail", velmora::ui::rackDetailText (cache[i]) },
                                   { "fx", cache[i].arpGate.arpOn || cache[i].arpGate.gateOn } }));
    for (const auto& e : panel.getLibraryEntries())
        library.add (vtool::object ({ { "name", e.name },
                                      { "detail", e.detail },
                                      { "kindCode", e.kindCode },
                                      { "tag", e.tag },
                                      { "drag", velmora::ui::libraryDragDescription (panel.getCurrentTab(), e) } }));

    // Made with new, but not leaked: the juce::var built from it in the return value takes a
    // counted reference and frees it with the last copy.
    auto* controls = new juce::DynamicObject();
    controls->setProperty ("OpenUI", control (panel.openUiButton, {}));
    controls->setProperty ("DupInst", control (panel.duplicateButton, {}));
    controls->setProperty ("DelInst", control (panel.deleteButton, {}));
    controls->setProperty ("Bank", control (panel.bankButton, panel.bankButton.getButtonText()));
    controls->setProperty ("Preset", control (panel.presetButton, panel.presetButton.getButtonText()));
    controls->setProperty ("MidiChannel", control (panel.midiChannelBox, panel.midiChannelBox.getText()));
    controls->setProperty ("LoadWav", control (panel.loadWavButton, {}));
    controls->setProperty ("ScanVst3", control (panel.scanButton, {}));
    controls->setProperty ("UpDir", control (panel.upDirButton, {}));
    controls->setProperty ("BaseDir", control (panel.baseDirButton, {}));
    controls->setProperty ("SetBase", control (panel.setBaseButton, {}));

    // The path belongs to tab 2 and stays empty on the others. The drive list is tested before the
    // directory, so the words replace a folder path while the drives are shown.
    const auto path = panel.getCurrentTab() != 2 ? juce::String()
                      : panel.isShowingDrives() ? juce::String ("Drives / Volumes")
                                                : panel.getCurrentDirectory();
    return vtool::object ({ { "rack", rack },
                            { "controls", juce::var (controls) },
                            { "tab", panel.getCurrentTab() },
                            { "path", path },
                            { "status", panel.getStatusText() },
                            { "library", library } });
}

// Prints the menu as data without opening it. args[0] is still the word "menu", so the song is at
// 1, the instrument at 2 and the kind at 3.
int menuCommand (const juce::StringArray& args)
{
    if (args.size() < 4 || (args[3] != "bank" && args[3] != "preset"))
        return vtool::fail ("usage: vtool browser menu SONG INSTRUMENT bank|preset");
    velmora::AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[1], error))
        return vtool::fail (error);
    // containsOnly is true for an empty string, hence the second test. A minus sign is no digit,
    // so "-1" is refused here.
    if (! args[2].containsOnly ("0123456789") || args[2].isEmpty())
        return vtool::fail ("INSTRUMENT wants a number, not \"" + args[2] + "\"");
    const int instrument = args[2].getIntValue();
    using velmora::ui::BankPresetMenuHelper;
    const auto model = args[3] == "bank" ? BankPresetMenuHelper::bankMenuModel (engine, instrument)
                                         : BankPresetMenuHelper::presetMenuModel (engine, instrument);
    return vtool::printJson (vtool::object ({ { "items", BankPresetMenuHelper::toJson (model) } }));
}

// Needs no song: the panel stands over an engine with nothing loaded. The folder is checked before
// the panel is made, so a wrong path ends the command before anything is saved.
int setBaseCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool browser set-base DIR");
    const auto folder = vtool::fileArg (args[1]);
    if (! folder.isDirectory())
        return vtool::fail ("no folder " + folder.getFullPathName());
    velmora::AudioEngine engine;
    velmora::SkinManager skins ({});
    BrowserPanel panel (engine, skins);
    panel.switchTab (2);
    panel.navigateToFolder (folder);
    // Takes no folder argument, so what it saves comes from the panel itself; the tab switch and
    // the navigation have to come first.
    panel.saveBrowserSettings();
    return vtool::printJson (vtool::object ({ { "status", panel.getStatusText() },
                                              { "file", BrowserPanel::browserSettingsFile().getFullPathName() } }));
}

// Plays a file drop on the rack and saves the resulting song to OUT_SONG. The status text in the
// answer tells how the panel took the files; a drop that adds nothing still saves the song.
int dropCommand (const juce::StringArray& args)
{
    if (args.size() < 4)
        return vtool::fail ("usage: vtool browser drop SONG OUT_SONG FILE...");
    velmora::AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[1], error))
        return vtool::fail (error);
    velmora::SkinManager skins ({});
    BrowserPanel panel (engine, skins);
    // A new component is zero by zero, so the panel gets a size before it is asked where its drop
    // zone lies.
    panel.setSize (320, 760);
    juce::StringArray files;
    for (int i = 3; i < args.size(); ++i)
        files.add (vtool::fileArg (args[i]).getFullPathName());

    // Taken before the drop, so that the new slots can be told from the old ones: with 3 before
    // and 5 after, "added" is 3 and 4. This counts on new instruments landing at the end of the
    // rack.
    const int before = panel.getRackSize();
    const auto at = panel.getRackDropZone().getCentre();
    panel.filesDropped (files, at.x, at.y);
    juce::Array<juce::var> added;
    for (int i = before; i < panel.getRackSize(); ++i)
        added.add (i);

    velmora::Project song;
    // The project is copied inside the callback, so the slower writing to disk works on a private
    // copy after readProject has returned.
    engine.readProject ([&] (const velmora::Project& p) { song = p; });
    if (! velmora::ProjectSerializer::saveToFile (song, vtool::fileArg (args[2]), &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not write " + args[2]);
    return vtool::printJson (vtool::object ({ { "status", panel.getStatusText() }, { "added", added } }));
}

// Entry point of the command: the first word picks a subcommand, and any other word is taken as a
// song path. A song file named "menu" therefore has to be given as "./menu".
int browserCommand (const juce::StringArray& args)
{
    if (args.size() >= 1 && args[0] == "menu")
        return menuCommand (args);
    if (args.size() >= 1 && args[0] == "set-base")
        return setBaseCommand (args);
    if (args.size() >= 1 && args[0] == "drop")
        return dropCommand (args);
    if (args.isEmpty())
        return vtool::fail ("usage: vtool browser SONG [--tab 0|1|2] [--dir DIR]");

    velmora::AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[0], error))
        return vtool::fail (error);
    velmora::SkinManager skins ({});
    BrowserPanel panel (engine, skins);
    panel.setSize (320, 760);
    if (! applyViewOptions (panel, args, error))
        return vtool::fail (error);
    return vtool::printJson (describe (panel));
}

// A static object, so its constructor runs at start-up without a call from elsewhere. The handler
// gets its arguments without the command word, which is why the song can be args[0].
vtool::Registrar browser ("browser",
                          "SONG [--tab 0|1|2] [--dir DIR] | menu SONG INSTRUMENT bank|preset | set-base DIR | drop SONG OUT_SONG FILE...",
                          browserCommand);
} // namespace

namespace vtool::instrumenteditors
{
// Paints the panel into a PNG. args[0] is the view's name here, so the song is at 1 and the
// picture at 2. Skin, look and feel, size and view are set in that order before the painting.
int snapshotBrowser (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot browser SONG OUT.png [--size WxH] [--skin ID] [--tab 0|1|2] [--dir DIR]");

    velmora::AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[1], error))
        return vtool::fail (error);
    velmora::SkinManager skins ({});
    const auto skinId = vtool::optionValue (args, "--skin");
    if (skinId.isNotEmpty())
    {
        // -1 stands for no match, which ends the command instead of painting with another skin.
        // The loop runs on after a match, so the last of two equal ids would win.
        int found = -1;
        for (size_t i = 0; i < skins.getSkins().size(); ++i)
            if (skins.getSkins()[i].id == skinId)
                found = (int) i;
        if (found < 0)
            return vtool::fail ("no skin \"" + skinId + "\"");
        skins.setCurrentSkin (found);
    }

    // The program's look and feel, so the panel's buttons (the selected
    // library tab's fill among them) are drawn as the program draws them.
    velmora::VelmoraLookAndFeel lookAndFeel (skins);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // JUCE keeps a bare pointer to the default look and feel. This object is declared after
    // lookAndFeel and so is destroyed before it, which clears the pointer on each way out, early
    // returns included. The panel, declared later still, goes first of all.
    struct DefaultLookAndFeelReset
    {
        ~DefaultLookAndFeelReset() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    } resetLookAndFeel;

    BrowserPanel panel (engine, skins);
    int w = 320, h = 760;
    const auto size = vtool::optionValue (args, "--size");
    if (size.isNotEmpty())
    {
        // "640x480" gives 640 and 480, and a capital X works too. "640" leaves the height empty
        // and "1x2x3" leaves "2x3" as the height, so both are refused.
        const auto ws = size.upToFirstOccurrenceOf ("x", false, true), hs = size.fromFirstOccurrenceOf ("x", false, true);
        if (ws.isEmpty() || hs.isEmpty() || ! ws.containsOnly ("0123456789") || ! hs.containsOnly ("0123456789")
            || ws.getIntValue() < 1 || hs.getIntValue() < 1 || ws.getIntValue() > 8192 || hs.getIntValue() > 4320)
            return vtool::fail ("--size wants WIDTHxHEIGHT within 8192x4320, not \"" + size + "\"");
        w = ws.getIntValue();
        h = hs.getIntValue();
    }
    panel.setSize (w, h);
    if (! applyViewOptions (panel, args, error))
        return vtool::fail (error);

    // At scale 1 the image has one pixel for each unit of the panel, so the printed width and
    // height match --size.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "browser" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() } }));
}
} // namespace vtool::instrumenteditors

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Stands below snapshotBrowser because it needs that function declared. The null in the last place
// means that this view comes with no second handler.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "browser", vtool::instrumenteditors::snapshotBrowser, nullptr });
} // namespace
