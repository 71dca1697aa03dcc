// vtool mixer, eq-curve and the mixer's snapshot views (mixer, track-eq,
// inspector, globalfx): the mixer panel's model as the view computes it, a
// track's EQ response, and the panels painted over a loaded song.
#include "tools/vtool/Vtool.h"

#include "app/MainComponent.h"
#include "engine/AudioEngine.h"
#include "views/mixer/ChannelStrip.h"
#include "views/mixer/EqCurveDisplay.h"
#include "views/mixer/GlobalFxPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/mixer/TrackEqWindow.h"

using velmora::ui::MainComponent;
using velmora::ui::MixerView;

namespace
{
// Reads --track as an index and checks its form alone: a number beyond the song's tracks passes,
// and eqCurveCommand tests the range once the song is open. On failure `track` is left as it was
// and `error` is filled.
bool trackOption (const juce::StringArray& args, int fallback, int& track, juce::String& error)
{
    // The fallback goes in as text, so a missing option takes the same path as a typed one.
    const auto text = vtool::optionValue (args, "--track", juce::String (fallback));
    // Leading dashes are set aside for the digit test so that -1 passes. A dash with no digits
    // leaves nothing and is refused by the second test.
    if (! text.trimCharactersAtStart ("-").containsOnly ("0123456789") || text.trimCharactersAtStart ("-").isEmpty())
    {
        error = "--track wants a track index (-1 the master), not \"" + text + "\"";
        return false;
    }
    track = text.getIntValue();
    return true;
}

// The track strips sit in the mixer's scrolling viewport, the master beside
// it: both are given in the mixer view's own pixels.
juce::var stripJson (const MixerView& mixer, const MixerView::ChannelStrip& strip)
{
    // Names of the controls that the mixer itself reports as clipped in this strip, so the result
    // depends on the size given to the mixer beforehand.
    juce::Array<juce::var> clipped;
    for (const auto& name : mixer.clippedControls (strip))
        clipped.add (name);
    juce::Array<juce::var> inserts, sends;
    for (const auto& row : strip.insertRows)
        inserts.add (vtool::object ({ { "slot", row->slot }, { "name", row->name }, { "wet", row->wet }, { "bypassed", row->bypassed } }));
    for (const auto& row : strip.sendRows)
        sends.add (vtool::object ({ { "slot", row->slot }, { "name", row->name }, { "level", row->level }, { "bypassed", row->bypassed } }));
    const bool group = strip.trackType == velmora::TrackType::GroupTrack;
    // `x` is the strip's top-left corner converted to the mixer's coordinates, which takes in the
    // offsets of the components between them. A group track named Drums is titled "[GRP] Drums". A
    // negative index, the master, gets an empty output text.
    return vtool::object ({ { "track", strip.trackIndex },
                            { "x", mixer.getLocalPoint (&strip, juce::Point<int>()).x },
                            { "width", strip.getWidth() },
                            { "title", (group ? "[GRP] " : "") + strip.name },
                            { "output", strip.trackIndex < 0 ? juce::String() : strip.outputButton.getButtonText() },
                            { "inserts", inserts },
                            { "sends", sends },
                            { "removeButton", strip.removeButton.isVisible() },
                            { "clipped", clipped } });
}

// Builds the real panels over the opened song without showing a window, then reads their computed
// state into one JSON object. --track affects the inspector part alone; the strips and global
// effects cover the whole song.
int mixerCommand (const juce::StringArray& args)
{
    if (args.size() < 1)
        return vtool::fail ("usage: vtool mixer SONG [--size WxH] [--track T]");
    juce::String error;
    int track = 0;
    if (! trackOption (args, 0, track, error))
        return vtool::fail (error);
    const auto sizeText = vtool::optionValue (args, "--size", "1400x520");
    // The `x` is matched in either case, so 1400X520 works. A size without one, such as 1400,
    // leaves the height text empty, which reads as 0 and is refused below.
    const int width = sizeText.upToFirstOccurrenceOf ("x", false, true).getIntValue();
    const int height = sizeText.fromFirstOccurrenceOf ("x", false, true).getIntValue();
    if (width < 1 || height < 1 || width > 8192 || height > 4320)
        return vtool::fail ("--size wants WIDTHxHEIGHT within 8192x4320, not \"" + sizeText + "\"");

    // Must outlive the panels below, which are built on references to its engine and skin manager.
    // They are declared later and so are destroyed first.
    auto main = vtool::openMainComponent (args[0], args, error);
    if (main == nullptr)
        return vtool::fail (error);
    auto& engine = main->getEngine();
    auto& skins = main->getSkinManager();

    MixerView mixer (engine, skins);
    // Setting the size lays the mixer out. It has to come before stripJson, which reads positions,
    // widths and clipping.
    mixer.setSize (width, height);
    juce::Array<juce::var> strips;
    // Stops one short of the strip count, so a count of 5 gives indexes 0 to 3; the master is
    // written separately under "master". A null strip ends the loop early.
    for (int i = 0; mixer.getStrip (i) != nullptr && i < mixer.getStripCount() - 1; ++i)
        strips.add (stripJson (mixer, *mixer.getStrip (i)));

    // Given no size, because its title and info texts are read and nothing is painted.
    velmora::ui::InspectorPanel inspector (engine, skins);
    inspector.setTrack (track);

    velmora::ui::GlobalFxPanel globalFx (engine, skins);
    juce::Array<juce::var> rows;
    // getRows gives slot numbers, which serve both as index into getSlots and as label. Labels are
    // upper-case hex, so slot 10 is shown as A and slot 26 as 1A.
    for (int slot : globalFx.getRows())
    {
        const auto& config = globalFx.getSlots()[(size_t) slot];
        rows.add (vtool::object ({ { "slot", juce::String::toHexString (slot).toUpperCase() },
                                   { "name", velmora::ui::GlobalFxPanel::rowName (config) },
                                   { "badge", velmora::ui::GlobalFxPanel::rowBadge (config) },
                                   { "detail", velmora::ui::GlobalFxPanel::rowDetail (slot, config) } }));
    }

    return vtool::printJson (vtool::object ({ { "strips", strips },
                                              { "master", stripJson (mixer, *mixer.getMasterStrip()) },
                                              { "insertListHeight", mixer.getInsertListHeight() },
                                              { "inspector", vtool::object ({ { "title", inspector.title.getText() },
                                                                              { "info", inspector.info.getText() } }) },
                                              { "globalFx", rows } }));
}

// Prints the EQ response in dB of one track, or of the master with --track -1, at the given
// frequencies. The options are checked before the song is opened, so a typing mistake fails
// without loading it.
int eqCurveCommand (const juce::StringArray& args)
{
    if (args.size() < 1 || vtool::optionValue (args, "--freqs").isEmpty())
        return vtool::fail ("usage: vtool eq-curve SONG --track T --freqs F1,F2,...");
    juce::String error;
    int track = 0;
    if (! trackOption (args, 0, track, error))
        return vtool::fail (error);
    juce::StringArray freqTexts;
    freqTexts.addTokens (vtool::optionValue (args, "--freqs"), ",", "");
    std::vector<double> freqs;
    for (const auto& text : freqTexts)
    {
        const auto t = text.trim();
        // An empty item, as in `100,,200`, is refused and not skipped, so the results keep
        // matching the list. Exponents are allowed: 1e3 is 1000. Text made of allowed characters
        // that reads as zero or less, such as -50, fails the last test.
        if (t.isEmpty() || ! t.containsOnly ("0123456789.eE+-") || t.getDoubleValue() <= 0.0)
            return vtool::fail ("--freqs wants positive frequencies in Hz, not \"" + t + "\"");
        freqs.push_back (t.getDoubleValue());
    }

    auto main = vtool::openMainComponent (args[0], args, error);
    if (main == nullptr)
        return vtool::fail (error);
    auto& engine = main->getEngine();
    // Copied out of the project inside the callback, so the display below works on its own values
    // after readProject has returned.
    velmora::EqSettings settings;
    // Tells a missing track from one whose settings are still at their defaults.
    bool found = false;
    engine.readProject ([&] (const velmora::Project& p) {
        // -1 is the master. In a song of four tracks 0 to 3 are valid, while 4 and -2 leave
        // `found` false.
        if (track == -1)
        {
            settings = p.masterEq;
            found = true;
        }
        else if (track >= 0 && track < (int) p.tracks.size())
        {
            settings = p.tracks[(size_t) track].eq;
            found = true;
        }
    });
    if (! found)
        return vtool::fail ("the song has no track " + juce::String (track));

    velmora::ui::EqCurveDisplay display (main->getSkinManager(), true);
    // The same engine sample rate is used here and in computeResponseDb, so the settings and the
    // response refer to one rate.
    display.setSettings (settings, engine.getSampleRate());
    juce::Array<juce::var> response;
    // Values are added in the order of --freqs, so the first entry of responseDb belongs to F1.
    for (double f : freqs)
        response.add (display.computeResponseDb (f, engine.getSampleRate()));
    return vtool::printJson (vtool::object ({ { "enabled", settings.enabled }, { "responseDb", response } }));
}

// These objects at namespace scope are constructed during static initialisation, so the commands
// need no call from elsewhere in this file.
vtool::Registrar mixer ("mixer", "SONG [--size WxH] [--track T]", mixerCommand);
vtool::Registrar eqCurve ("eq-curve", "SONG --track T --freqs F1,F2,...", eqCurveCommand);

// The view is built on the engine and skin manager of `main`, so `main` has to outlive the
// component returned. Its 1400 and 520 equal the default --size of the mixer command.
vtool::SnapshotViewRegistrar mixerView ({ "mixer", 1400, 520, [] (MainComponent& main, const juce::StringArray&, juce::String&) {
                                             return std::unique_ptr<juce::Component> (
                                                 std::make_unique<MixerView> (main.getEngine(), main.getSkinManager()));
                                         } });

vtool::SnapshotViewRegistrar trackEqView ({ "track-eq", 640, 390,
                                            [] (MainComponent& main, const juce::StringArray& args, juce::String& error) {
                                                int track = 0;
                                                // A malformed --track gives a null component, with
                                                // the reason left in `error`.
                                                if (! trackOption (args, 0, track, error))
                                                    return std::unique_ptr<juce::Component>();
                                                // Named as a pointer to the base class because the
                                                // lambda's return type is deduced, and this return
                                                // must have the same type as the null one above.
                                                return std::unique_ptr<juce::Component> (std::make_unique<velmora::ui::TrackEqComponent> (
                                                    main.getEngine(), main.getSkinManager(), track));
                                            },
                                            "[--track T]" });

vtool::SnapshotViewRegistrar inspectorView ({ "inspector", 320, 120,
                                              [] (MainComponent& main, const juce::StringArray& args, juce::String& error) {
                                                  int track = 0;
                                                  if (! trackOption (args, 0, track, error))
                                                      return std::unique_ptr<juce::Component>();
                                                  auto panel = std::make_unique<velmora::ui::InspectorPanel> (main.getEngine(),
                                                                                                              main.getSkinManager());
                                                  // The track is set while the pointer still has the
                                                  // panel's own type; once it is handed on as a
                                                  // juce::Component, setTrack can no longer be called
                                                  // through it.
                                                  panel->setTrack (track);
                                                  return std::unique_ptr<juce::Component> (std::move (panel));
                                              },
                                              "[--track T]" });

// Takes no track option, since the panel is built from the engine and skins alone.
vtool::SnapshotViewRegistrar globalFxView ({ "globalfx", 320, 540, [] (MainComponent& main, const juce::StringArray&, juce::String&) {
                                               return std::unique_ptr<juce::Component> (
                                                   std::make_unique<velmora::ui::GlobalFxPanel> (main.getEngine(), main.getSkinManager()));
                                           } });
} // namespace
