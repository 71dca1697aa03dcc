// vtool pad-edit, snapshot pad-sampler and window pad-sampler: the pad sampler
// editor on a device-less engine, driven through the handlers its clicks,
// keys, menus, choosers and drops reach.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/PadSamplerCommands.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/NoteText.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "views/sampler/PadSamplerComponent.h"

namespace
{
using velmora::SamplerPadComponent;

// Opens a song on an offline engine, builds the pad sampler editor for one instrument and either
// runs steps on it, paints it to a PNG or shows it in a window. All three commands load the song
// first and check the instrument second, because the check asks the engine. The editing command
// walks its arguments from left to right, and each step acts on the layout, pad and zone the
// earlier ones left. In every command the engine and skins are declared before the editor or
// window built from them, so they are destroyed after it.
bool openSong (const juce::String& songPath, const juce::String& outPath, velmora::AudioEngine& engine, juce::String& error)
{
    velmora::Project project;
    if (! vtool::readSongFile (songPath, project, error))
        return false;
    // Set before the project is moved into the engine, so the loaded song already carries the path
    // it will be saved under.
    if (outPath.isNotEmpty())
        project.filePath = vtool::fileArg (outPath).getFullPathName();
    engine.loadProject (std::move (project));
    return true;
}

// Needs a loaded song. The digits test also turns down negative numbers. On a failed sampler check
// index has already been overwritten, so callers must stop on false.
bool instrumentArg (const juce::StringArray& args, velmora::AudioEngine& engine, int& index, juce::String& error)
{
    const auto text = vtool::optionValue (args, "--instrument");
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
    {
        error = "--instrument I is required";
        return false;
    }
    index = text.getIntValue();
    if (! engine.isPadSamplerInstrument (index))
    {
        error = "instrument " + text + " is not a pad sampler";
        return false;
    }
    return true;
}

// A two-element array, low end first: velocities 1 to 64 become [1, 64].
juce::var range (int lo, int hi) { return juce::Array<juce::var> { lo, hi }; }

// Reads the state after the last step. The zones come from the editor, the layers from the engine
// for the pad selected now.
juce::var describe (SamplerPadComponent& editor)
{
    auto& engine = editor.getEngine();
    const auto pad = editor.getSelectedPad();
    juce::Array<juce::var> zones;
    for (const auto& z : editor.getZones())
        zones.add (range (z.velLo, z.velHi));
    // The full velocity range is the starting value that getPadLayers may overwrite. The last
    // value, rr, is only needed for the call and is not reported.
    int lo = 1, hi = 127, rr = 0;
    juce::Array<juce::var> layers;
    for (const auto& l : engine.getPadLayers (editor.getInstrumentIndex(), pad, &lo, &hi, &rr))
        layers.add (range (l.velLo, l.velHi));
    const auto& p = editor.getEditSlot().params;
    return vtool::object ({ { "layout", editor.getLayout() },
                            { "base_note", editor.getBaseNote() },
                            { "base_text", velmora::noteToText (editor.getBaseNote()) },
                            { "selected_pad", pad },
                            { "info", editor.getInfoText() },
                            { "zones", zones },
                            { "selected_zone", editor.getSelectedZone() },
                            { "morph", editor.getZoneMorph() },
                            { "main_range", range (lo, hi) },
                            { "layers", layers },
                            { "filter", vtool::object ({ { "enabled", p.filterEnabled },
                                                         { "low_cut_hz", p.lowCutHz },
                                                         { "high_cut_hz", p.highCutHz } }) } });
}

// The files after a flag, up to the next flag.
juce::Array<juce::File> filesFrom (const juce::StringArray& args, int& i)
{
    juce::Array<juce::File> files;
    // Stops with i on the last file taken, so the caller's loop increment lands on the next flag.
    // In "--drop 4 a.wav b.wav --split", i goes from the 4 to b.wav. A file name that starts with
    // two dashes would end the list.
    while (i + 1 < args.size() && ! args[i + 1].startsWith ("--"))
        files.add (vtool::fileArg (args[++i]));
    return files;
}

// On entry i is at the flag; on success it is at the last argument the step used, and the caller's
// loop moves on from there. The flags --instrument and --save are stepped over with their values,
// since the command reads those itself.
bool runStep (SamplerPadComponent& editor, const juce::StringArray& args, int& i, juce::String& error)
{
    const auto step = args[i];
    // Takes the following argument whatever it looks like, so a forgotten value swallows the next
    // flag.
    auto next = [&] (juce::String& out)
    {
        if (i + 1 >= args.size())
        {
            error = step + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    juce::String value;
    if (step == "--layout")
    {
        if (! next (value)) return false;
        editor.setLayout (value.getIntValue());
    }
    else if (step == "--base")
    {
        if (! next (value)) return false;
        // Digits alone are a note number, as in 60; other text is parsed as a note name.
        const auto note = value.containsOnly ("0123456789") ? value.getIntValue() : velmora::textToNote (value);
        editor.setBaseNote (note);
    }
    else if (step == "--pad")
    {
        if (! next (value)) return false;
        editor.selectPad (value.getIntValue(), true, 0.85f);
    }
    else if (step == "--key")
    {
        if (! next (value)) return false;
        // Only the first character counts. It serves as both key code and typed character, with no
        // modifiers.
        editor.keyPressed (juce::KeyPress (value[0], {}, value[0]));
    }
    else if (step == "--drop" || step == "--add-layers")
    {
        if (! next (value)) return false;
        const auto pad = value.getIntValue();
        // Must follow the reading of the pad number, because both move i forward.
        const auto files = filesFrom (args, i);
        if (step == "--add-layers")
        {
            editor.addLayersChosen (pad, files);
            return true;
        }
        juce::StringArray paths;
        for (const auto& f : files)
            paths.add (f.getFullPathName());
        // filesDropped gets a position and no pad number, so the drop is aimed at the centre of
        // the pad's cell. With the matrix at (10, 50) and an 80 by 60 cell at (100, 0), that is
        // (150, 80). The negative start value marks a pad that has no cell.
        juce::Point<int> at { -1, -1 };
        for (const auto& cell : editor.getMatrix().getCells())
            if (cell.pad == pad)
                at = editor.getMatrix().getPosition() + juce::Point<float> (cell.x + cell.width / 2, cell.y + cell.height / 2).toInt();
        if (at.x < 0)
        {
            error = "pad " + value + " is not in the layout";
            return false;
        }
        editor.filesDropped (paths, at.x, at.y);
    }
    else if (step == "--layers")
    {
        if (! next (value)) return false;
        const juce::StringArray modes { "spread", "cycle", "random", "remove" };
        if (! modes.contains (value))
        {
            error = "--layers takes spread, cycle, random or remove";
            return false;
        }
        // The place in the list picks the menu item: spread is 21, cycle 22, random 23 and remove
        // 24. Reordering the list would therefore change what each word does. The selected pad is
        // the target, so --pad goes before this step.
        editor.handlePadMenuItem (editor.getSelectedPad(), 21 + modes.indexOf (value));
    }
    else if (step == "--velocity-view")
        editor.setVelocityView (true);
    else if (step == "--split")
        editor.splitZone();
    else if (step == "--remove-zone")
        editor.removeZone();
    else if (step == "--zone")
    {
        if (! next (value)) return false;
        const auto z = value.getIntValue();
        const auto& zones = editor.getZones();
        // Checked here because the zone is indexed directly below.
        if (z < 0 || z >= (int) zones.size())
        {
            error = "no zone " + value;
            return false;
        }
        const auto& panel = editor.getVelPanel();
        const auto W = (float) panel.getWidth() - 4.0f;
        // The middle of the zone on a scale from 0 to 127, then mapped to the panel's width less 2
        // pixels at each side. Zone 1 to 64 has its middle at 32; on a panel 131 wide, W is 127
        // and the click falls at x = 34.
        const auto mid = (float) (zones[(size_t) z].velLo - 1 + zones[(size_t) z].velHi) / 2.0f;
        editor.clickZoneAt (2.0f + mid / 127.0f * W);
    }
    else if (step == "--drag-boundary")
    {
        juce::String velocity;
        // The boundary index comes first, then the velocity. The second is not read if the first
        // is missing.
        if (! next (value) || ! next (velocity)) return false;
        editor.dragBoundaryTo (value.getIntValue(), velocity.getIntValue());
    }
    else if (step == "--filter-drag")
    {
        juce::String fraction;
        if (! next (value) || ! next (fraction)) return false;
        if (value != "low" && value != "high")
        {
            error = "--filter-drag takes low or high";
            return false;
        }
        // Handle 1 is the low one and 2 the high one. The fraction is passed on without a range
        // check.
        editor.pressFilterHandle (value == "low" ? 1 : 2, (float) fraction.getDoubleValue());
    }
    else if (step == "--instrument" || step == "--save")
        ++i;
    else
    {
        error = "unknown step " + step;
        return false;
    }
    return true;
}

int padEditCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool pad-edit SONG --instrument I STEP... [--save OUT_SONG]");
    // Read ahead of the steps because openSong needs the path before it loads the song.
    const auto out = vtool::optionValue (args, "--save");
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    int index = 0;
    if (! openSong (args[0], out, engine, error) || ! instrumentArg (args, engine, index, error))
        return vtool::fail (error);

    velmora::SkinManager skins ({});
    SamplerPadComponent editor (engine, skins, index);
    // The first step that fails ends the command before the save below, so no song is written from
    // a half-run script.
    for (int i = 1; i < args.size(); ++i)
        if (! runStep (editor, args, i, error))
            return vtool::fail (error);

    // The song is taken from the engine and not from the editor, so only edits that reached the
    // engine are saved.
    if (out.isNotEmpty() && ! velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), vtool::fileArg (out), &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    return vtool::printJson (describe (editor));
}

vtool::Registrar padEdit ("pad-edit", "SONG --instrument I [--layout N] [--base NOTE] [--pad P] [--key K] [--drop PAD FILE...] "
                                      "[--add-layers PAD FILE...] [--layers spread|cycle|random|remove] [--velocity-view] [--split] "
                                      "[--remove-zone] [--zone Z] [--drag-boundary I VELOCITY] [--filter-drag low|high FRACTION] "
                                      "[--save OUT_SONG]",
                          padEditCommand);
} // namespace

namespace vtool::padsampler
{
// args[0] is the view's name here, which puts the song at 1 and the picture at 2.
int snapshotPadSampler (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot pad-sampler SONG OUT.png --instrument I [--layout N] [--pad P] [--velocity-view] [--size WxH]");
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    int index = 0;
    if (! openSong (args[1], {}, engine, error) || ! instrumentArg (args, engine, index, error))
        return vtool::fail (error);
    int width = 1240, height = 820;
    const auto size = vtool::optionValue (args, "--size");
    if (size.isNotEmpty())
    {
        // 1240x820 gives 1240 and 820, and a capital X works too. Without an x the height text is
        // empty and reads as 0, which the lower limit turns down.
        width = size.upToFirstOccurrenceOf ("x", false, true).getIntValue();
        height = size.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        if (width < 200 || height < 200 || width > 8000 || height > 8000)
            return vtool::fail ("--size wants WxH, each 200 to 8000");
    }

    velmora::SkinManager skins ({});
    SamplerPadComponent editor (engine, skins, index);
    // The editor needs its size before the picture is taken, since the snapshot covers its local
    // bounds.
    editor.setSize (width, height);
    const auto layout = vtool::optionValue (args, "--layout");
    if (layout.isNotEmpty())
        editor.setLayout (layout.getIntValue());
    const auto pad = vtool::optionValue (args, "--pad");
    if (pad.isNotEmpty())
        editor.selectPad (pad.getIntValue(), false, 0.85f);
    if (args.contains ("--velocity-view"))
        editor.setVelocityView (true);

    // Paints the component straight into an image, with no window. At scale 1 the image has the
    // same pixel size as the editor.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto outFile = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, outFile, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "pad-sampler" },
                                              { "png", outFile.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "layout", editor.getLayout() },
                                              { "selected_pad", editor.getSelectedPad() } }));
}

// Blocks in the message loop until the window's callback stops it. As in the snapshot, args[0] is
// the view's name.
int windowPadSampler (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool window pad-sampler SONG --instrument I");
    // Tested before the song is loaded, so a machine without a display fails at once.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return vtool::fail ("a window needs a display");
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    juce::String error;
    int index = 0;
    if (! openSong (args[1], {}, engine, error) || ! instrumentArg (args, engine, index, error))
        return vtool::fail (error);
    velmora::SkinManager skins ({});
    // The last callback stops the dispatch loop started below; without it this command would not
    // return.
    velmora::SamplerPadWindow window (engine, skins, index, {}, {}, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    vtool::printJson (vtool::object ({ { "view", "pad-sampler" }, { "title", window.getName() },
                                       { "width", window.getComponent().getWidth() }, { "height", window.getComponent().getHeight() } }));
    // The loop below can run for a long time, and a program reading through a pipe would otherwise
    // wait for the buffered JSON.
    std::cout.flush();
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
} // namespace vtool::padsampler

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Passes the snapshot function first and the window function second.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "pad-sampler", vtool::padsampler::snapshotPadSampler, vtool::padsampler::windowPadSampler });
} // namespace
