/*
 * Builds one song whose tracks, clips, cells and effects each show a different state, loads it
 * into an offline engine, and paints the program's views over it once for each loaded skin. The
 * fixture prepares the sound file, the extra skin and the look-and-feel before the engine gets the
 * song, because the song refers to that file. The test makes its views once and then changes skin,
 * selection and colour indices around them. Most views go through expectReadable, which checks the
 * texts found while painting; the tracker's cells are also measured in the finished image at
 * computed positions.
 */
#include "app/StartupDialog.h"
#include "app/settings/FolderSettingsPanel.h"
#include "app/settings/MidiControllersPage.h"
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"
#include "ui/SkinManager.h"
#include "ui/VelmoraLookAndFeel.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"
#include "views/arrangement/LiveView.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/GlobalFxPanel.h"
#include "views/tracker/TrackerGrid.h"
#include "views/tracker/TrackerView.h"

#include <cmath>
#include <functional>
#include <tuple>

using namespace velmora;

// Texts the views paint themselves, in every built-in skin and in a skin of
// the 32-colour palette: each must stand out from what it is painted on by
// 4.5:1 (3:1 when 14 px bold or larger), measured on the painted pixels.
namespace
{
// Tracker tracks in the song; the audio track comes after them at index kTracks. The test also
// moves the colour indices on in steps of this size, so the eight patterns take colours 0 to 7,
// then 8 to 15, and so on.
constexpr int kTracks = 8;

// The tracker's pattern: one note column with an effect and a send column,
// every field of the first rows filled, a note-off, notes on later rows.
void fillTrackerPattern (Pattern& p)
{
    // The order of these two calls fixes the indices used later: fx[0] is the effect column and
    // fx[1] the send column, as expectTrackerCellsReadable labels them.
    p.addFxColumn (0, false);
    p.addFxColumn (0, true);
    const auto cell = [&p] (int row) -> NoteCell& { return p.rowAt (row).notes[0]; };
    // Even rows only. Row 4, for example, gets 52, 0, 68, 36 and 1. The last value is 0 on rows
    // divisible by three, so those rows show an empty delay, which the cell check leaves out.
    for (int r = 0; r < p.rowCount(); r += 2)
        cell (r) = NoteCell { (int16_t) (48 + r % 24), (int16_t) (r % 4), (int16_t) (64 + r), (int16_t) (32 + r), (uint8_t) (r % 3) };
    // Row 1 is odd, so the loop above has not filled it and no note is overwritten.
    cell (1).note = NoteCell::kNoteOff;
    // Steps of three also reach odd rows, so some effects stand on a row without a note. Row 3
    // gets 'A' with 0x13 and '1' with 0x83.
    for (int r = 0; r < p.rowCount(); r += 3)
    {
        p.rowAt (r).fx[0] = { (uint8_t) 'A', (uint8_t) (0x10 + r) };
        p.rowAt (r).fx[1] = { (uint8_t) '1', (uint8_t) (0x80 + r) };
    }
}

// Later parts rely on earlier ones: clips name tracks by index and patterns by id, and the live
// scenes take their ids from the finished pattern list. The file must already exist when the
// engine loads the result.
Project contrastSong (const juce::File& wav)
{
    // The lists are emptied so that positions start at 0: patterns[t] is then the pattern of track
    // t, and the test can find a clip by its place in the list.
    auto song = createUntitledProject();
    song.tracks.clear();
    song.clips.clear();
    song.patterns.clear();
    song.instruments.clear();
    for (int kind = 0; kind <= 4; ++kind)
    {
        Instrument in;
        in.kind = kind;
        in.name = "Instrument " + juce::String (kind);
        in.presetName = "Preset";
        song.instruments.push_back (in);
    }
    // Runs to kTracks inclusive, so there are nine tracks, the last one audio. Mute, solo and the
    // automation lane go to tracks 1, 2 and 3, so that none of them hides another on the same
    // track.
    for (int t = 0; t <= kTracks; ++t)
    {
        Track track;
        track.id = song.takeNextId();
        track.name = "Track " + juce::String (t + 1);
        track.colorIndex = t;
        track.isAudio = t == kTracks;
        track.trackType = track.isAudio ? TrackType::AudioTrack : TrackType::TrackerTrack;
        track.muted = t == 1;
        track.solo = t == 2;
        if (t == 3)
        {
            AutomationLane lane;
            lane.id = song.takeNextId();
            lane.expanded = true;
            lane.paramName = "Track Volume";
            lane.points = { { 0.0, 0.2f, 0.0f }, { 8.0, 0.8f, 0.0f } };
            track.automationLanes.push_back (lane);
        }
        song.tracks.push_back (track);
    }
    for (int t = 0; t < kTracks; ++t)
    {
        // The pointer is used within this iteration alone, as adding the next pattern may move the
        // list's elements.
        auto* p = song.addPattern ("Pattern " + juce::String (t + 1), 8, 4, 1, 0);
        p->colorIndex = t;
        // The first pattern is the one the tracker edits, so it gets every kind of field. The
        // others get a plain note on each third row, kept between 40 and 79: row 9 gives 40 + 45 %
        // 40 = 45.
        if (t == 0)
            fillTrackerPattern (*p);
        else
            for (int r = 0; r < p->rowCount(); r += 3)
                p->rowAt (r).notes[0].note = (int16_t) (40 + (r * 5) % 40);
        // The frozen pattern is that of track 2, whose clips are numbers 4 and 5 in the list; the
        // test picks clips[4] as its frozen clip.
        if (t == 2)
        {
            p->frozen = true;
            p->freezeFile = wav.getFullPathName();
            p->freezePassSamples = 1000;
            p->freezeTotalSamples = 1000;
        }
        const auto id = p->id;
        // Two clips for each track, end to end, so the first clip of track t sits at index 2 * t.
        song.clips.push_back ({ song.takeNextId(), t, id, 0.0, 8.0, "Clip " + juce::String (t + 1) });
        song.clips.push_back ({ song.takeNextId(), t, id, 8.0, 8.0, {} });
    }
    AudioClip audio;
    audio.id = song.takeNextId();
    audio.trackIndex = kTracks;
    audio.filePath = wav.getFullPathName();
    // Must match the length writeSine gives the file, 44100 samples.
    audio.sourceTotalSamples = audio.sourceEndSample = 44100;
    audio.lengthBeats = 8.0;
    audio.label = "Audio clip";
    audio.loopEnabled = true;
    song.audioClips.push_back (audio);

    // Global effects in the first slots, one of them bypassed: their rows and badges.
    song.globalFx.resize (juce::jmax ((size_t) 2, song.globalFx.size()));
    // The resize above guarantees slots 0 and 1, which are the two filled here; further slots stay
    // as they were.
    int slot = 0;
    for (const auto& [id, name, bypassed] : { std::tuple { "velmora.fx.bitcrusher", "Velmora Bitcrusher", false },
                                              std::tuple { "velmora.fx.limiter", "Velmora Limiter", true } })
    {
        auto& config = song.globalFx[(size_t) slot++];
        config.id = song.takeNextId();
        config.pluginId = id;
        config.pluginName = name;
        config.bypassed = bypassed;
    }

    // The scenes have to exist before the loop writes into rows 0 and 1 of the slots.
    song.ensureLiveScenes (2);
    for (int t = 0; t < kTracks; ++t)
    {
        // Scene 0 gives each track its own pattern. Scene 1 gives even tracks the pattern of the
        // next one, so track 6 takes pattern 7, and leaves the odd tracks' cells unset.
        song.liveSceneSlots[0][(size_t) t] = song.patterns[(size_t) t].id;
        if (t % 2 == 0)
            song.liveSceneSlots[1][(size_t) t] = song.patterns[(size_t) ((t + 1) % kTracks)].id;
    }
    return song;
}

// Writes one second of mono sound at 44100 Hz. A step of 0.05 radians per sample makes a tone of
// about 351 Hz, with a peak of half full scale.
void writeSine (const juce::File& file)
{
    juce::AudioBuffer<float> audio (1, 44100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * (float) std::sin (i * 0.05));
    juce::WavAudioFormat wav;
    // The writer owns the stream, and destroying it at the end of this function completes the WAV
    // header and closes the file. That has to happen before the engine reads the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

class PaintedTextContrast : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (scratch().createDirectory());
        wav = scratch().getChildFile ("sine.wav");
        writeSine (wav);
        // A skin of the 32-colour palette: clip labels over colours no built-in skin has.
        const auto wide = scratch().getChildFile ("wide_palette.json");
        // The file gives a name and an id and no colours, so the palette this skin ends up with is
        // the one the loader fills in.
        ASSERT_TRUE (wide.replaceWithText (R"({ "name": "Wide Palette", "id": "wide_palette" })"));
        ASSERT_TRUE (skins.loadSkinFile (wide));
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        engine.loadProject (contrastSong (wav));
        // Audio files may still be loading after loadProject returns; waiting here keeps the
        // painted audio clip from depending on timing.
        engine.getClipPool().waitForPendingLoads (20000);
    }

    // JUCE must stop using lookAndFeel before the fixture's members are destroyed, and the default
    // is shared by the whole process, so later tests would meet it too.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Paints the view, sets aside placeholders and texts whose centre lies in a disabled control,
    // and compares each remaining text with the ratio its size and weight require. EXPECT rather
    // than ASSERT lets one run report each failing text.
    void expectReadable (juce::Component& view, const juce::String& what)
    {
        view.setLookAndFeel (nullptr); // the default one, which follows the skin
        const auto frame = test::paintAndMeasureTexts (view);
        // Disabled controls dim their text on purpose, as the dialogs' check allows.
        std::vector<juce::Rectangle<int>> disabled;
        // A std::function, because the lambda has to call itself to walk down the tree. Bounds are
        // relative to the parent, so they are converted to the view's coordinates, the ones the
        // texts' areas are compared in.
        std::function<void (juce::Component&)> findDisabled = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (! child->isEnabled() && child->isVisible())
                    disabled.push_back (view.getLocalArea (child->getParentComponent(), child->getBounds()));
                findDisabled (*child);
            }
        };
        findDisabled (view);
        int measured = 0;
        for (const auto& text : frame.texts)
        {
            if (text.isPlaceholder()
                || std::any_of (disabled.begin(), disabled.end(), [&] (const auto& d) { return d.contains (text.area.getCentre()); }))
                continue;
            ++measured;
            EXPECT_GE (text.contrast.ratio, text.requiredRatio())
                << what << " in " << skins.getCurrentSkin().id << ": \"" << text.text << "\" ("
                << text.fontHeight << " px" << (text.bold ? " bold" : "") << ") at " << text.area.toString() << " is "
                << text.contrast.describe();
        }
        // Without this lower limit a view whose texts were not found at all would pass, since the
        // loop would have nothing to compare.
        EXPECT_GT (measured, 3) << what << " paints its texts where they can be found";
    }

    juce::File wav;
    // Order matters here: members are destroyed in reverse, so JUCE's GUI support outlives the
    // engine, look-and-feel and skins, and lookAndFeel can refer to skins for its whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    VelmoraLookAndFeel lookAndFeel { skins };
    AudioEngine engine { AudioEngine::Role::offline };
};

// The tracker's cells are stamped from images, so the fields are measured
// where the grid puts them: IN, VL, PN and DL 22 wide after the note's 30,
// effect cells 46 wide, the row numbers right-aligned before x 40.
void expectTrackerCellsReadable (const juce::Image& image, ui::TrackerView& view, const Pattern& pattern, const Skin& skin,
                                 const juce::String& what)
{
    const auto rh = ui::tracker::rowHeightFor (skin);
    const auto gh = ui::tracker::gridHeight (view.getHeight());
    // Top of the row that sits in the middle of the grid. With a grid 300 high and rows of 20,
    // that is 150 - 10 = 140 below the header; row 3 then starts at 200.
    const auto centre = ui::tracker::kHeaderBottom + gh / 2 - rh / 2;
    const juce::Rectangle<int> grid (0, ui::tracker::kHeaderBottom, view.getWidth(), gh);
    const auto check = [&] (juce::Rectangle<int> area, const juce::String& field, int row) {
        area = area.getIntersection (grid);
        // Rows cut off at the grid's edge, or wholly outside it, are left out: part of a glyph
        // would give a misleading ratio.
        if (area.getHeight() < rh)
            return;
        const auto m = test::measureTextContrast (image, area);
        EXPECT_GE (m.ratio, 4.5) << what << " in " << skin.id << ": row " << row << " " << field << " at "
                                 << area.toString() << " is " << m.describe();
    };
    for (int r = 0; r < pattern.rowCount(); ++r)
    {
        const auto y = centre + r * rh; // the cursor sits on row 0
        check ({ 14, y, 26, rh }, "row number", r);
        const auto& cell = pattern.rows[(size_t) r].notes[0];
        const auto x = ui::tracker::kGutterWidth;
        if (cell.note != NoteCell::kEmpty)
            check ({ x + 6, y, 30, rh }, "note", r);
        // The four fields start 26 apart, 22 for the field and 4 for the gap: 42, 68, 94 and 120.
        // Negative means unset for the first three, while a delay counts as unset at 0.
        if (cell.instrument >= 0)
            check ({ x + 42, y, 22, rh }, "IN", r);
        if (cell.volume >= 0)
            check ({ x + 68, y, 22, rh }, "VL", r);
        if (cell.pan >= 0)
            check ({ x + 94, y, 22, rh }, "PN", r);
        if (cell.delay > 0)
            check ({ x + 120, y, 22, rh }, "DL", r);
        for (int f = 0; f < 2; ++f)
            if (! pattern.rows[(size_t) r].fx[(size_t) f].isEmpty())
                check ({ x + ui::tracker::kNoteColumnWidth + f * ui::tracker::kFxColumnWidth + 4, y, 46, rh },
                       f == 0 ? "FX" : "SEND", r);
    }
}
} // namespace

TEST_F (PaintedTextContrast, EveryPaintedTextReadsInEverySkin)
{
    ui::TrackerView tracker (engine, skins);
    tracker.setSize (900, 420);
    ui::ArrangementView arrangement (engine, skins);
    arrangement.setSize (1400, 640);
    arrangement.setLayerImageEnabled (false);
    ui::LiveView live (engine, skins);
    live.setSize (1420, 260);
    live.setLayerImageEnabled (false);
    ui::BlockPalettePanel palette (engine, skins);
    palette.setSize (320, 640);
    ui::BrowserPanel browser (engine, skins);
    browser.setSize (320, 760);
    ui::MidiControllerComponent controllers (engine);
    ui::FolderSettingsPanel folders (skins);
    folders.setSize (ui::FolderSettingsPanel::kWidth, ui::FolderSettingsPanel::kHeight);
    ui::GlobalFxPanel globalFx (engine, skins);
    globalFx.setSize (320, 400);
    globalFx.refresh();
    // In the fixed theme whatever the skin.
    ui::StartupDialog startup;
    startup.setSize (560, 560);

    // Copied out so that it can be used after readProject returns. The copy stays good for the
    // checks, as the later changes to the project touch colour indices alone.
    Pattern trackerPattern;
    int firstClip = -1, frozenClip = -1;
    engine.readProject ([&] (const Project& song) {
        trackerPattern = song.patterns.front();
        firstClip = song.clips.front().id;
        frozenClip = song.clips[4].id;
    });
    tracker.setEditedClip (firstClip, 0);
    engine.setSelectedInstrument (1);
    browser.refreshInstrumentRack();
    palette.refreshBlocks();
    // One cell plays, one waits for the loop's end.
    engine.launchClip (0, 0);
    engine.launchClip (1, 0);
    // A parameter touched in one skin names itself on the arrangement's
    // toolbar in every skin chosen after it.
    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
        if (skins.getSkins()[(size_t) i].id == "tungsten_light")
            skins.setCurrentSkin (i);
    ParamTouch touch;
    touch.name = "Track Volume";
    engine.reportParameterTouch (touch);
    // The test does not return to the message loop, so the timer's work is done by hand while the
    // light skin is still current.
    arrangement.runTimerStep (false);

    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
    {
        skins.setCurrentSkin (i);
        const auto& skin = skins.getCurrentSkin();

        // The note under the cursor, then the instrument under it.
        for (const char* field : { "note", "instrument" })
        {
            const auto frame = test::paintAndMeasureTexts (tracker);
            expectTrackerCellsReadable (frame.image, tracker, trackerPattern, skin, juce::String ("tracker, cursor on the ") + field);
            tracker.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        }
        tracker.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
        expectReadable (tracker, "tracker");

        // Every palette colour under the clips, selected and not.
        const auto colours = (int) skin.trackPalette.size();
        // A palette of 32 colours gives offsets 0, 8, 16 and 24. The jmax keeps one pass even for
        // a skin with an empty palette.
        for (int offset = 0; offset < juce::jmax (1, colours); offset += kTracks)
        {
            engine.mutateProject ([offset] (Project& song) {
                for (int t = 0; t < (int) song.tracks.size(); ++t)
                    song.tracks[(size_t) t].colorIndex = offset + t % kTracks;
                // The list is contiguous, so the pointer difference is the pattern's index.
                for (auto& p : song.patterns)
                    p.colorIndex = offset + (int) (&p - song.patterns.data());
            });
            // Selecting one clip leaves the other unselected, so both the plain and the frozen
            // clip are measured in both states.
            for (const auto selected : { firstClip, frozenClip })
            {
                arrangement.setSelectedClip (selected);
                expectReadable (arrangement, "arrangement, colours from " + juce::String (offset));
            }
            expectReadable (live, "live grid, colours from " + juce::String (offset));
            palette.refreshBlocks();
            expectReadable (palette, "palette, colours from " + juce::String (offset));
        }

        expectReadable (browser, "browser, VSTi tab");
        // The tab is found by its button text, so a renamed tab has to be renamed here as well.
        for (auto* child : browser.getChildren())
            if (auto* tab = dynamic_cast<juce::TextButton*> (child); tab != nullptr && tab->getButtonText() == "Built-in")
                tab->onClick();
        expectReadable (browser, "browser, Built-in tab");
        // Folders in the browse tab: the test's home holds some.
        for (const auto* name : { "Browse", "VSTi" })
        {
            // The second round goes back to the VSTi tab without measuring, so that the next skin
            // starts on the tab its first browser check names.
            for (auto* child : browser.getChildren())
                if (auto* tab = dynamic_cast<juce::TextButton*> (child); tab != nullptr && tab->getButtonText() == name)
                    tab->onClick();
            if (juce::String (name) == "Browse")
                expectReadable (browser, "browser, Browse tab");
        }

        expectReadable (controllers, "MIDI controllers page");
        expectReadable (folders, "Folders page");
        expectReadable (globalFx, "Global FX panel");
        expectReadable (startup, "start-up dialog");
    }
}
