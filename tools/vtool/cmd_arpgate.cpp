// vtool arpgate and snapshot arpgate: an instrument's arpeggiator and gate
// panel over a device-less engine, described as JSON or painted into a PNG.
#include "tools/editorharness/PluginEditorHarness.h"
#include "InstrumentEditors.h"
#include "Vtool.h"

#include "engine/AudioEngine.h"
#include "views/instruments/ArpGatePanel.h"

namespace
{
// Turns the INSTRUMENT text into an index into song.instruments. Plain decimal digits are wanted,
// so a sign, a space or a name is refused. In a song with 3 instruments "2" is taken, while "3"
// fails with a message that gives the count. `index` is written only on success.
bool parseInstrument (velmora::AudioEngine& engine, const juce::String& text, int& index, juce::String& error)
{
    int count = 0;
    engine.readProject ([&] (const velmora::Project& song) { count = (int) song.instruments.size(); });
    // The empty test is needed because containsOnly is true of an empty string.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.getIntValue() >= count)
    {
        error = "no instrument \"" + text + "\" in the song (it has " + juce::String (count) + ")";
        return false;
    }
    index = text.getIntValue();
    return true;
}

int arpGateCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool arpgate SONG INSTRUMENT [--preset N]");
    velmora::AudioEngine engine;
    juce::String error;
    int instrument = -1;
    // The order matters: the instrument can be checked only against a song that is already loaded.
    // Whichever step fails leaves its message in `error`.
    if (! vtool::loadSongFile (engine, args[0], error) || ! parseInstrument (engine, args[1], instrument, error))
        return vtool::fail (error);

    velmora::ArpGatePanel panel (engine, instrument, {});
    const auto preset = vtool::optionValue (args, "--preset");
    if (preset.isNotEmpty())
    {
        const int count = (int) velmora::arpGateFactoryPresets().size();
        if (! preset.containsOnly ("0123456789") || preset.getIntValue() >= count)
            return vtool::fail ("--preset wants 0.." + juce::String (count - 1) + ", not \"" + preset + "\"");
        // Menu ids start at 1, since 0 means "nothing chosen" in a JUCE menu, so --preset 0 picks
        // item 1. Going through the menu handler lets the panel take the preset as it would from
        // its own menu.
        panel.presetBar().menuItemChosen (preset.getIntValue() + 1);
    }

    juce::Array<juce::var> names, rows;
    for (const auto& entry : velmora::arpGateFactoryPresets())
        names.add (entry.name);
    const auto notes = velmora::arpPreviewRows (panel.getSettings());
    // Walked backwards, so the last preview row comes first in the JSON.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        rows.add (velmora::arpRowLabel (*it));

    // The bar text is found by matching the panel's present settings against the presets, not by
    // repeating the --preset number.
    return vtool::printJson (vtool::object ({ { "subtitle", panel.getSubtitle() },
                                              { "presetBar", velmora::arpGatePresetBarText (
                                                                 velmora::matchArpGatePreset (panel.getSettings())) },
                                              { "presets", names },
                                              { "rows", rows } }));
}

vtool::Registrar arpgate ("arpgate", "SONG INSTRUMENT [--preset N]", arpGateCommand);
} // namespace

namespace vtool::instrumenteditors
{
int snapshotArpGate (const juce::StringArray& args)
{
    // args[0] is the view name here, so the song is args[1] and the PNG args[2].
    const auto instrumentText = vtool::optionValue (args, "--instrument");
    if (args.size() < 3 || instrumentText.isEmpty())
        return vtool::fail ("usage: vtool snapshot arpgate SONG OUT.png --instrument I [--size WxH]");

    velmora::AudioEngine engine;
    juce::String error;
    int instrument = -1;
    if (! vtool::loadSongFile (engine, args[1], error) || ! parseInstrument (engine, instrumentText, instrument, error))
        return vtool::fail (error);

    velmora::ArpGatePanel panel (engine, instrument, {});
    const auto size = vtool::optionValue (args, "--size");
    if (size.isNotEmpty())
    {
        // Splits at the first x of either case: "640X480" gives 640 and 480. Without an x, `h` is
        // empty, and "1x2x3" leaves "2x3" for `h`; both are refused below.
        const auto w = size.upToFirstOccurrenceOf ("x", false, true), h = size.fromFirstOccurrenceOf ("x", false, true);
        if (w.isEmpty() || h.isEmpty() || ! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789")
            || w.getIntValue() < 1 || h.getIntValue() < 1 || w.getIntValue() > 8192 || h.getIntValue() > 4320)
            return vtool::fail ("--size wants WIDTHxHEIGHT within 8192x4320, not \"" + size + "\"");
        panel.setSize (w.getIntValue(), h.getIntValue());
    }

    // At scale 1.0 one image pixel is one panel unit, so the width and height reported below are
    // the panel's own.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);

    return vtool::printJson (vtool::object ({ { "view", "arpgate" },
                                              { "instrument", instrument },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() } }));
}
} // namespace vtool::instrumenteditors

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// The null stands in the place of a window command, so this view offers a snapshot only.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "arpgate", vtool::instrumenteditors::snapshotArpGate, nullptr,
                                                                 "arpgate SONG OUT.png --instrument I [--size WxH]" });
} // namespace
