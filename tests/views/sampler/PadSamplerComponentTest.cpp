/*
 * Drives a SamplerPadComponent on an offline engine through its public calls, menu ids, file
 * drops, key presses and hand-made mouse events. The fixture writes two WAV files, imports them as
 * a kit and builds the editor on the instrument that results. Most checks then read the pad's
 * record back from the engine, so they show that an edit got past the controls. One test leaves
 * the editor aside and runs the same kind of steps through vtool's pad-edit command on a saved
 * copy of the project.
 */
#include "views/sampler/PadSamplerComponent.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora
{
namespace
{
// A real pad sampler made by importing a folder of two samples, on an engine
// without a device.
class PadSamplerComponentTest : public test::TempHomeTest
{
protected:
    // The import fills pads 0 and 1, and the tests lean on that: pad 9 serves as an empty pad, and
    // a duplicate lands on pad 2. The editor is built last because it needs the instrument index
    // from the import.
    void SetUp() override
    {
        scratch().createDirectory();
        engine.mutateProject ([&] (Project& p) { p.filePath = scratch().getChildFile ("song.velmora").getFullPathName(); });
        const auto kit = scratch().getChildFile ("kit");
        writeAudio (kit.getChildFile ("Kick.wav"), 0.3, 1);
        writeAudio (kit.getChildFile ("Snare.wav"), 0.2, 2);
        const auto result = engine.importKitIntoPadSampler (kit, -1);
        ASSERT_TRUE (result.ok) << result.error;
        instrument = result.instrumentIndex;
        ASSERT_TRUE (engine.isPadSamplerInstrument (instrument));
        editor = std::make_unique<SamplerPadComponent> (engine, skins, instrument);
        editor->onInstrumentChanged = [this] { ++changes; };
    }

    // Writes a 16-bit sine at 44100 Hz, creating the parent folder first; 0.1 seconds gives 4410
    // samples per channel. The writer is destroyed on return, which completes the WAV header
    // before a caller opens the file.
    juce::File writeAudio (const juce::File& file, double seconds, int channels)
    {
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> audio (channels, (int) (seconds * 44100));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, (unsigned) channels, 16, {}, 0));
        // The writer now owns the stream and deletes it, so the smart pointer has to let go or the
        // stream would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // Copies the record out while the project is being read, so the result stays valid after later
    // edits. A pad without a record gives a default SamplerPad, which lets empty pads be compared
    // before and after an action too.
    SamplerPad padRecord (int pad)
    {
        SamplerPad out;
        engine.readProject ([&] (const Project& p)
        {
            for (const auto& r : p.instruments[(size_t) instrument].samplerPads)
                if (r.padIndex == pad)
                    out = r;
        });
        return out;
    }

    // Cells are laid out in the matrix's coordinates, so the matrix position is added to get a
    // point in the editor, as the drop calls expect. The cells follow the current layout: call
    // this after setLayout, and expect (-1, -1) for a pad that isn't shown.
    juce::Point<int> padCentre (int pad)
    {
        for (const auto& c : editor->getMatrix().getCells())
            if (c.pad == pad)
                return editor->getMatrix().getPosition() + juce::Point<float> (c.x + c.width / 2, c.y + c.height / 2).toInt();
        return { -1, -1 };
    }

    // Member order matters here. JUCE is initialised before the engine, skins and editor exist and
    // shut down after they are gone, and the editor, declared last, is destroyed before the engine
    // and skins it was given.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { {} };
    int instrument = -1;
    int changes = 0;
    std::unique_ptr<SamplerPadComponent> editor;
};

TEST_F (PadSamplerComponentTest, LayoutChangesMoveTheBaseNoteAndClampTheSelection)
{
    editor->setLayout (3);
    editor->selectPad (40, false, 0.85f);
    EXPECT_EQ (editor->getSelectedPad(), 40);
    // Layout 0 has 8 pads, so a selection of 40 falls back to the last one, 7.
    editor->setLayout (0);
    EXPECT_EQ (editor->getSelectedPad(), 7);

    editor->setLayout (1);
    EXPECT_EQ (editor->getBaseNote(), 36);
    editor->setLayout (4);
    EXPECT_EQ (editor->getBaseNote(), 60);
    editor->setLayout (1);
    EXPECT_EQ (editor->getBaseNote(), 36);
    EXPECT_GT (changes, 0);
}

TEST_F (PadSamplerComponentTest, DroppedFilesFillConsecutivePadsUpToTheLayoutsEnd)
{
    editor->setLayout (1);
    const auto a = writeAudio (scratch().getChildFile ("in/a.wav"), 0.1, 1);
    const auto b = writeAudio (scratch().getChildFile ("in/b.wav"), 0.1, 1);
    const auto c = writeAudio (scratch().getChildFile ("in/c.wav"), 0.1, 1);
    const auto bad = scratch().getChildFile ("in/broken.wav");
    bad.replaceWithText ("not audio");
    const auto text = scratch().getChildFile ("in/notes.txt");
    text.replaceWithText ("x");

    // The broken file fails on pad 13 and leaves that pad free, and the text file is passed over.
    // So a, b and c land on 13, 14 and 15, the last of this layout's 16 pads, and the last pad
    // loaded ends up selected.
    const auto at = padCentre (13);
    editor->filesDropped ({ bad.getFullPathName(), text.getFullPathName(), a.getFullPathName(), b.getFullPathName(), c.getFullPathName() },
                          at.x, at.y);
    EXPECT_TRUE (editor->getSummaries()[13].loaded) << "a failed load does not advance the pad";
    EXPECT_TRUE (editor->getSummaries()[14].loaded);
    EXPECT_TRUE (editor->getSummaries()[15].loaded);
    EXPECT_FALSE (editor->getSummaries()[16].loaded) << "loading stops at the layout's pad count";
    EXPECT_EQ (editor->getSelectedPad(), 15);

    // A folder with an audio file loads only the audio file; a folder alone imports as a kit.
    const auto folder = scratch().getChildFile ("kit");
    const auto at2 = padCentre (5);
    editor->filesDropped ({ folder.getFullPathName(), a.getFullPathName() }, at2.x, at2.y);
    EXPECT_TRUE (editor->getSummaries()[5].loaded);
    // Pad 15 still holds its sample, which shows that the folder was not imported: the kit import
    // below empties that pad.
    EXPECT_TRUE (editor->getSummaries()[15].loaded);
    editor->filesDropped ({ folder.getFullPathName() }, at2.x, at2.y);
    EXPECT_FALSE (editor->getSummaries()[15].loaded) << "the kit replaces the pads";
    // A kit fills from pad 0 wherever it is dropped, here over pad 5, and the selection follows it
    // there.
    EXPECT_EQ (editor->getSelectedPad(), 0);
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ folder.getFullPathName() }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ text.getFullPathName() }));
}

TEST_F (PadSamplerComponentTest, EditsReachTheEngineAndLoadingNeverWritesBack)
{
    // The change is made in the engine behind the editor's back, so the editor has to pick it up
    // on reload. The record to compare with is taken after the update, and the change counter is
    // reset, so that only a write caused by loading could make a difference.
    auto params = padRecord (0).params;
    params.tuneSemis = 7.0f;
    params.volAttackSec = 0.5f;
    params.lfo1.shape = 3;
    engine.updatePadSample (instrument, 0, params);
    const auto before = padRecord (0);
    changes = 0;
    editor->selectPad (0, false, 0.85f);
    editor->reloadFromEngine();
    EXPECT_EQ (padRecord (0), before) << "loading the controls wrote nothing";
    EXPECT_EQ (changes, 0);
    EXPECT_NEAR (editor->findKnob ("Tune")->getValue(), 7.0, 1e-6);
    // Combo box ids are the shape plus one, as JUCE reserves id 0 for no selection: shape 3 shows
    // as id 4, and choosing id 5 below stores shape 4.
    EXPECT_EQ (editor->getLfoShapeBox (0).getSelectedId(), 4);

    auto* attack = editor->findKnob ("Attack");
    ASSERT_NE (attack, nullptr);
    ASSERT_FALSE (editor->getEditSlot().params.volEnvEnabled);
    // Envelope time knobs work in milliseconds and the record in seconds, so 250 is stored as 0.25
    // and the release of 2 below as 0.002. Sustain is a percentage, with 100 stored as 1.0.
    attack->setValue (250.0, juce::sendNotificationSync);
    EXPECT_TRUE (padRecord (0).params.volEnvEnabled) << "moving Attack switches the envelope on";
    EXPECT_NEAR (padRecord (0).params.volAttackSec, 0.25f, 1e-4f);

    auto* release = editor->findKnob ("Amp Release");
    ASSERT_NE (release, nullptr);
    release->setValue (2.0, juce::sendNotificationSync);
    EXPECT_NEAR (padRecord (0).params.volReleaseSec, 0.002f, 1e-6f);
    editor->findKnob ("Amp Sustain")->setValue (100.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (padRecord (0).params.volSustain, 1.0f);

    editor->getLfoShapeBox (0).setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (padRecord (0).params.lfo1.shape, 4);

    // A stored rate outside the knob's range shows clamped and is not rewritten by loading.
    params = padRecord (0).params;
    // The knob's lowest rate is 0.05 Hz. The stored 0.01 is shown as 0.05, but the record keeps
    // 0.01 until someone moves the knob.
    params.lfo2.rateHz = 0.01f;
    params.lfo2.shape = 2;
    engine.updatePadSample (instrument, 0, params);
    editor->reloadFromEngine();
    EXPECT_EQ (editor->getLfoShapeBox (1).getText(), "Saw");
    EXPECT_NEAR (editor->findKnob ("LFO 2 Rate")->getValue(), 0.05, 1e-9);
    EXPECT_FLOAT_EQ (padRecord (0).params.lfo2.rateHz, 0.01f);
}

TEST_F (PadSamplerComponentTest, ZonesKeepPadWideFieldsTogetherAndDissolveBackIntoThePad)
{
    editor->selectPad (0, false, 0.85f);
    editor->setVelocityView (true);
    editor->splitZone();
    ASSERT_EQ (editor->getZones().size(), 2u);
    // The split selects the new upper zone, so the Tune edit below goes to zone 1 alone. Mute goes
    // to the pad's own params and to the unselected zone as well.
    EXPECT_EQ (editor->getSelectedZone(), 1);
    editor->findKnob ("Tune")->setValue (5.0, juce::sendNotificationSync);
    editor->findToggle ("M")->setToggleState (true, juce::sendNotificationSync);

    auto record = padRecord (0);
    ASSERT_EQ (record.velZones.size(), 2u);
    EXPECT_FLOAT_EQ (record.velZones[1].params.tuneSemis, 5.0f);
    EXPECT_FLOAT_EQ (record.velZones[0].params.tuneSemis, 0.0f) << "tune differs per zone";
    EXPECT_TRUE (record.params.muted);
    EXPECT_TRUE (record.velZones[0].params.muted) << "mute is the pad's, for every zone";
    EXPECT_THAT (editor->getInfoText().toStdString(), ::testing::HasSubstr ("vel zone 2"));

    // The boundary is clamped so that the zone above keeps at least one velocity: asked for 200,
    // it stops at 126 and leaves 127.
    editor->dragBoundaryTo (0, 200);
    EXPECT_EQ (padRecord (0).velZones[0].velHi, 126);

    // Removes the selected zone, index 1. A single zone would be left, so the zone list is emptied
    // and the survivor's settings move to the pad. Its tune of 0 wins over the 5 set on the
    // removed zone. The message below counts zones from 1, as the info text does.
    editor->removeZone();
    EXPECT_TRUE (editor->getZones().empty());
    EXPECT_EQ (editor->getSelectedZone(), -1);
    record = padRecord (0);
    EXPECT_TRUE (record.velZones.empty());
    EXPECT_FALSE (record.velInterp);
    EXPECT_FLOAT_EQ (record.params.tuneSemis, 0.0f) << "the survivor (zone 1) gives the pad its settings";

    // An empty pad cannot be split.
    editor->selectPad (9, false, 0.85f);
    editor->splitZone();
    EXPECT_TRUE (editor->getZones().empty());
}

TEST_F (PadSamplerComponentTest, FilterPressTurnsTheFilterOnAndStopsAtTheLimits)
{
    editor->selectPad (0, false, 0.85f);
    // Handle 1 is the low cut and handle 2 the high cut, with positions given as fractions of the
    // plot. A position of -0.5 is held at the left end, which is 20 Hz.
    editor->pressFilterHandle (1, -0.5f);
    EXPECT_TRUE (padRecord (0).params.filterEnabled);
    EXPECT_FLOAT_EQ (padRecord (0).params.lowCutHz, 20.0f);
    editor->dragFilterHandle (1, 1.0f);
    EXPECT_FLOAT_EQ (padRecord (0).params.lowCutHz, 4000.0f);
    // The high cut may not cross the low cut: with the low cut at 4000 Hz it stops at 4600. In the
    // pad-edit test, where no step raises the low cut, the same drag gets down to 200 Hz.
    editor->dragFilterHandle (2, 0.0f);
    EXPECT_FLOAT_EQ (padRecord (0).params.highCutHz, 4600.0f);

    // Through the bar itself: on a fresh pad a click left of the plot picks the
    // low cut, turns the filter on and keeps it at 20 Hz; a click halfway
    // between the handles moves the low cut.
    editor->selectPad (1, false, 0.85f);
    ASSERT_FALSE (editor->getEditSlot().params.filterEnabled);
    auto& bar = editor->getFilterBar();
    // Presses and releases at one point halfway down the bar, so whatever changes comes from the
    // press and not from a drag.
    auto click = [&] (float x)
    {
        const juce::Point<float> at { x, (float) bar.getHeight() / 2 };
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &bar, &bar, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        bar.mouseDown (e);
        bar.mouseUp (e);
    };
    click (2.0f);
    EXPECT_TRUE (padRecord (1).params.filterEnabled);
    EXPECT_TRUE (editor->findToggle ("FILTER & CHARACTER")->getToggleState());
    EXPECT_FLOAT_EQ (padRecord (1).params.lowCutHz, 20.0f);
    EXPECT_FLOAT_EQ (padRecord (1).params.highCutHz, 20000.0f);
    // The plot has an 8-pixel margin on each side, so this is its exact middle, equally far from
    // both handles. The tie goes to the low cut, and the high cut must stay at 20000 Hz.
    click (8.0f + (float) (bar.getWidth() - 16) / 2.0f);
    EXPECT_GT (padRecord (1).params.lowCutHz, 20.0f);
    EXPECT_FLOAT_EQ (padRecord (1).params.highCutHz, 20000.0f);
}

TEST_F (PadSamplerComponentTest, ContextMenuEnablesByPadAndLayersArrange)
{
    // Maps item ids to items, submenus included. The pointers lead into the menu passed in, so
    // that menu must outlive the map; this is why the callers below hold it in a local or use the
    // result within a single expression.
    auto menuItems = [] (const juce::PopupMenu& menu)
    {
        std::map<int, const juce::PopupMenu::Item*> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            items[it.getItem().itemID] = &it.getItem();
        return items;
    };
    {
        const auto empty = editor->buildPadMenu (9);
        auto items = menuItems (empty);
        EXPECT_TRUE (items.at (1)->isEnabled);
        EXPECT_FALSE (items.at (2)->isEnabled);
        EXPECT_FALSE (items.at (6)->isEnabled);
    }
    const auto a = writeAudio (scratch().getChildFile ("in/a.wav"), 0.1, 1);
    const auto b = writeAudio (scratch().getChildFile ("in/b.wav"), 0.1, 1);
    const auto c = writeAudio (scratch().getChildFile ("in/c.wav"), 0.1, 1);
    // The three files are added to the sample the pad already has, which makes the four that the
    // info text reports.
    ASSERT_TRUE (editor->addLayersChosen (0, { a, b, c }));
    EXPECT_THAT (editor->getInfoText().toStdString(), ::testing::HasSubstr ("4 samples"));
    {
        const auto menu = editor->buildPadMenu (0);
        auto items = menuItems (menu);
        EXPECT_TRUE (items.at (21)->isEnabled);
        EXPECT_TRUE (items.at (21)->isTicked) << "added layers are spread";
        EXPECT_FALSE (items.at (22)->isTicked);
        EXPECT_EQ (items.at (4)->text, "Mute Pad");
    }
    editor->handlePadMenuItem (0, 22);
    EXPECT_TRUE (menuItems (editor->buildPadMenu (0)).at (22)->isTicked);
    EXPECT_FALSE (menuItems (editor->buildPadMenu (0)).at (21)->isTicked);
    editor->handlePadMenuItem (0, 21);
    int lo = 0, hi = 0;
    // The pad's own sample reports its range through lo and hi, and the returned list holds just
    // the three added layers. Spreading velocities 1 to 127 over four samples gives the first one
    // 1 to 31 and the last 96 to 127.
    auto layers = engine.getPadLayers (instrument, 0, &lo, &hi);
    EXPECT_EQ (std::make_pair (lo, hi), std::make_pair (1, 31));
    ASSERT_EQ (layers.size(), 3u);
    EXPECT_EQ (std::make_pair (layers[2].velLo, layers[2].velHi), std::make_pair (96, 127));
    EXPECT_TRUE (menuItems (editor->buildPadMenu (0)).at (21)->isTicked);

    editor->handlePadMenuItem (0, 4);
    EXPECT_TRUE (padRecord (0).params.muted);
    // Item 103 stores colour index 3, the id less 100.
    editor->handlePadMenuItem (0, 103);
    EXPECT_EQ (padRecord (0).params.colorIndex, 3);

    // Duplicate goes to the first empty pad.
    editor->handlePadMenuItem (0, 3);
    EXPECT_EQ (editor->getSelectedPad(), 2);
    EXPECT_TRUE (editor->getSummaries()[2].loaded);
}

TEST_F (PadSamplerComponentTest, KeysPlayPadsWithinTheLayout)
{
    editor->setLayout (0);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_EQ (editor->getSelectedPad(), 2);
    // Returning false marks the key as unused, so JUCE can offer it to other handlers.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q', {}, 'q'))) << "pad 12 is beyond the 8 pads";
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', {}, 'a')));
}

TEST_F (PadSamplerComponentTest, PaintsEveryLayout)
{
    for (int layout = 0; layout < 5; ++layout)
    {
        editor->setLayout (layout);
        for (const bool velocity : { false, true })
        {
            editor->setVelocityView (velocity);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), 1240);
            // The selected loaded pad carries its palette colour strip.
            const auto cell = editor->getMatrix().getCells();
            const auto first = std::find_if (cell.begin(), cell.end(), [] (const auto& c) { return c.pad == 0; });
            ASSERT_NE (first, cell.end());
            // Samples 3 pixels in from the cell's left edge at half its height, where the colour
            // strip is. The snapshot is taken at scale 1, so editor coordinates are image pixels.
            const auto strip = editor->getMatrix().getPosition()
                               + juce::Point<float> (first->x + 3.0f, first->y + first->height / 2).toInt();
            const auto pixel = image.getPixelAt (strip.x, strip.y);
            EXPECT_GT (pixel.getRed(), 180) << layout;
        }
    }
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
TEST_F (PadSamplerComponentTest, PadEditRunsItsStepsThroughTheEditor)
{
    const auto song = scratch().getChildFile ("pads.velmora");
    // The tool works on this saved snapshot, so its edits leave the fixture's engine alone.
    ASSERT_TRUE (ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), song, nullptr));
    const auto hat = writeAudio (scratch().getChildFile ("in/Hat.wav"), 0.1, 1);
    const auto out = scratch().getChildFile ("out.velmora");

    juce::String stdOut, stdErr;
    // The steps run in the order given. The drop selects pad 2, the first split selects the upper
    // zone, and the second halves that one, which makes the boundary at 95 and 96. Moving boundary
    // 0 to 20 then pulls the next zone's start to 21, giving [1, 20], [21, 95], [96, 127].
    const auto rc = test::runVtool ({ "pad-edit", song.getFullPathName(), "--instrument", juce::String (instrument),
                                      "--layout", "1", "--drop", "2", hat.getFullPathName(), "--velocity-view", "--split",
                                      "--split", "--zone", "0", "--drag-boundary", "0", "20", "--filter-drag", "high", "0",
                                      "--save", out.getFullPathName() },
                                    &stdOut, &stdErr);
    ASSERT_EQ (rc, 0) << stdErr;
    const auto json = juce::JSON::parse (stdOut);
    EXPECT_EQ ((int) json["layout"], 1);
    EXPECT_EQ ((int) json["selected_pad"], 2);
    // The dash is a separator, not a minus sign: this layout's base note is 36, which is C in
    // octave 2 when note 60 is in octave 4.
    EXPECT_EQ (json["base_text"].toString(), "C-2");
    EXPECT_EQ (juce::JSON::toString (json["zones"], true), "[[1, 20], [21, 95], [96, 127]]");
    EXPECT_EQ ((int) json["selected_zone"], 0);
    EXPECT_TRUE ((bool) json["filter"]["enabled"]);
    EXPECT_NEAR ((double) json["filter"]["high_cut_hz"], 200.0, 1e-3);
    EXPECT_TRUE (out.existsAsFile());

    EXPECT_NE (test::runVtool ({ "pad-edit", song.getFullPathName(), "--instrument", juce::String (instrument + 1), "--split" }, &stdOut, &stdErr), 0)
        << "there is no such pad sampler";
    EXPECT_TRUE (stdErr.endsWith ("\n"));
    EXPECT_NE (test::runVtool ({ "pad-edit", song.getFullPathName(), "--instrument", juce::String (instrument), "--bogus" }), 0);
}

TEST_F (PadSamplerComponentTest, MarkersStayApartAndAnEmptyPadIgnoresClicks)
{
    editor->selectPad (0, false, 0.85f);
    auto& wave = editor->getWaveform();
    const auto area = wave.waveArea();
    // Sends a press or a drag to the waveform at a given x. The drag relies on an earlier press
    // having picked up a marker.
    auto press = [&] (float x, bool drag)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, area.getCentreY() }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &wave, &wave, juce::Time::getCurrentTime(), { x, area.getCentreY() }, juce::Time::getCurrentTime(), 1, false);
        drag ? wave.mouseDrag (e) : wave.mouseDown (e);
    };
    press (area.getX() + 2.0f, false);
    // The press near the left edge took hold of the start marker. Dragging it 50 pixels past the
    // right edge leaves it at 0.98, as the end is at 1.0.
    press (area.getRight() + 50.0f, true);
    EXPECT_NEAR (padRecord (0).params.startNorm, 0.98f, 1e-5f) << "the start stops 0.02 before the end";
    // Ends the drag before another pad is selected, so the next press starts afresh.
    wave.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &wave, &wave, {}, {}, {}, 1, false });

    editor->selectPad (9, false, 0.85f);
    const auto before = padRecord (9);
    press (area.getX() + 40.0f, false);
    EXPECT_EQ (padRecord (9), before);
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
TEST_F (PadSamplerComponentTest, BrowserDragsLoadTheFileOnThePadUnderTheMouse)
{
    const auto tom = writeAudio (scratch().getChildFile ("in/Tom.wav"), 0.1, 1);
    const auto text = scratch().getChildFile ("in/notes.txt");
    text.replaceWithText ("x");
    // Builds what a drag from the browser delivers. The path has to follow the VELMORA_FILE:
    // prefix, as a bare path is refused even when it names an audio file.
    auto details = [&] (const juce::String& description, juce::Point<int> at)
    {
        return juce::DragAndDropTarget::SourceDetails (description, nullptr, at);
    };
    const auto at = padCentre (4);
    EXPECT_TRUE (editor->isInterestedInDragSource (details ("VELMORA_FILE:" + tom.getFullPathName(), at)));
    EXPECT_FALSE (editor->isInterestedInDragSource (details ("VELMORA_FILE:" + text.getFullPathName(), at)));
    EXPECT_FALSE (editor->isInterestedInDragSource (details (tom.getFullPathName(), at)));

    // Entering marks the pad under the mouse as the target, and dropping must clear the mark to -1
    // as well as load the file. The pad takes its name from the file without the extension.
    editor->itemDragEnter (details ("VELMORA_FILE:" + tom.getFullPathName(), at));
    EXPECT_EQ (editor->getDropTargetPad(), 4);
    editor->itemDropped (details ("VELMORA_FILE:" + tom.getFullPathName(), at));
    EXPECT_EQ (editor->getDropTargetPad(), -1);
    EXPECT_TRUE (editor->getSummaries()[4].loaded);
    EXPECT_EQ (editor->getSummaries()[4].name, "Tom");
    EXPECT_EQ (editor->getSelectedPad(), 4);
}
} // namespace
} // namespace velmora
