// vtool sf2-editor and snapshot sf2-editor: the SoundFont editor of one
// instrument over a device-less engine, described as JSON or painted into a PNG.
#include "tools/editorharness/PluginEditorHarness.h"
#include "InstrumentEditors.h"
#include "Vtool.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/instruments/Sf2Editor.h"

namespace
{
// Loads the song into the engine and turns the instrument text into an index. The index is written
// on success alone; on failure error holds the reason, though the engine may already have the song
// loaded.
bool openSong (velmora::AudioEngine& engine, const juce::String& path, const juce::String& instrumentText, int& index,
               juce::String& error)
{
    velmora::Project song;
    if (! vtool::readSongFile (path, song, error))
        return false;
    // Counted before the project is moved into the engine, as the test and the message below still
    // need it.
    const int count = (int) song.instruments.size();
    engine.loadProject (std::move (song));
    // The empty text needs its own test, because containsOnly is true for it. Allowing digits
    // alone also rejects signs. In a song with 3 instruments "2" is accepted, while "3" and "-1"
    // are not.
    if (instrumentText.isEmpty() || ! instrumentText.containsOnly ("0123456789") || instrumentText.getIntValue() >= count)
    {
        error = "no instrument \"" + instrumentText + "\" in the song (it has " + juce::String (count) + ")";
        return false;
    }
    index = instrumentText.getIntValue();
    return true;
}

int sf2EditorCommand (const juce::StringArray& args)
{
    if (args.size() != 2)
        return vtool::fail ("usage: vtool sf2-editor SONG INSTRUMENT");
    velmora::AudioEngine engine;
    juce::String error;
    int instrument = -1;
    if (! openSong (engine, args[0], args[1], instrument, error))
        return vtool::fail (error);

    velmora::SkinManager skins ({});
    // The editor refers to the engine and the skins, so it is declared last and destroyed first.
    velmora::Sf2EditorComponent editor (engine, skins, instrument);
    juce::Array<juce::var> banks, presets, zones;
    // An instrument without SoundFont data leaves the bank list empty; that is not an error.
    if (auto data = engine.getSoundFontData (instrument))
        for (const auto& bank : data->banks)
            banks.add (bank.name);
    for (const auto& row : editor.getPresetRows())
        presets.add (row.text);
    // With no current preset the zone list stays empty, and the editor's other texts are still
    // printed.
    if (const auto* preset = editor.currentPreset())
    {
        const auto overrides = engine.getSf2ZoneOverrides (instrument);
        // Zones are identified by bank, preset and zone index together, so the edited mark must
        // use the editor's current bank and preset.
        for (int i = 0; i < (int) preset->zones.size(); ++i)
            zones.add (velmora::sf2ZoneRowTitle (
                preset->zones[(size_t) i], i,
                velmora::sf2ZoneIsEdited (overrides, editor.getBankIndex(), editor.getPresetIndex(), i)));
    }

    return vtool::printJson (vtool::object ({ { "title", editor.titleText() },
                                              { "info", editor.infoText() },
                                              { "banks", banks },
                                              { "presets", presets },
                                              { "zones", zones },
                                              { "status", editor.statusText() } }));
}

vtool::Registrar sf2Editor ("sf2-editor", "SONG INSTRUMENT  (the SoundFont editor's texts)", sf2EditorCommand);
} // namespace

namespace vtool::instrumenteditors
{
// Here args[0] is the name of the view, so the song is args[1] and the output file args[2], one
// place later than in sf2EditorCommand.
int snapshotSf2Editor (const juce::StringArray& args)
{
    const auto instrumentText = vtool::optionValue (args, "--instrument");
    if (args.size() < 3 || instrumentText.isEmpty())
        return vtool::fail ("usage: vtool snapshot sf2-editor SONG OUT.png --instrument I [--size WxH]");
    velmora::AudioEngine engine;
    juce::String error;
    int instrument = -1;
    if (! openSong (engine, args[1], instrumentText, instrument, error))
        return vtool::fail (error);

    velmora::SkinManager skins ({});
    velmora::Sf2EditorComponent editor (engine, skins, instrument);
    // The size used when --size is not given.
    editor.setSize (1060, 656);
    const auto size = vtool::optionValue (args, "--size");
    if (size.isNotEmpty())
    {
        // Splits at the first x in either case, so 800X600 works. In 800x600x2 the height becomes
        // "600x2" and fails the digits test.
        const auto w = size.upToFirstOccurrenceOf ("x", false, true), h = size.fromFirstOccurrenceOf ("x", false, true);
        if (w.isEmpty() || h.isEmpty() || ! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789")
            || w.getIntValue() < 1 || h.getIntValue() < 1 || w.getIntValue() > 8192 || h.getIntValue() > 4320)
            return vtool::fail ("--size wants WIDTHxHEIGHT within 8192x4320, not \"" + size + "\"");
        editor.setSize (w.getIntValue(), h.getIntValue());
    }

    // Paints the editor into an image without opening a window. At scale 1 the image has the
    // editor's own width and height in pixels.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);

    return vtool::printJson (vtool::object ({ { "view", "sf2-editor" },
                                              { "instrument", instrument },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() } }));
}
} // namespace vtool::instrumenteditors

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Connects the view's name to its snapshot handler; the nullptr leaves the other handler slot
// empty.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "sf2-editor", vtool::instrumenteditors::snapshotSf2Editor, nullptr });
} // namespace
