/*
 * Drives the sample editor without a window: the tests call its key and mouse handlers directly
 * and then read the model, the status text or a painted snapshot. The fixture imports a sample of
 * three bursts as an instrument, opens an editor on it and counts the editor's commits. Analysis
 * runs inside the call there, so markers are ready without a message loop; the last test keeps the
 * real worker and pumps messages instead. Frames become mouse and pixel positions through
 * geometryOf, which must match the view being tested.
 */
#include "views/sampler/SampleEditorComponent.h"

#include "engine/AudioEngine.h"
#include "tests/support/Polling.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
using Editor = SampleEditorComponent;

// The editor over a sample instrument of three decaying bursts, painted as
// a user would see it.
class SampleEditorComponentTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        engine.mutateProject ([&] (Project& p) { p.filePath = scratch().getChildFile ("song.velmora").getFullPathName(); });
        juce::AudioBuffer<float> audio (2, 44100);
        audio.clear();
        // Each burst is 6000 frames long and has fallen to about 0.015 by its end, with 8000
        // silent frames before the next, so the analysis has three clear attacks to find.
        for (int burst : { 2000, 16000, 30000 })
            for (int i = 0; i < 6000; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, burst + i, 0.8f * std::exp (-(float) i / 1500.0f) * std::sin (0.07f * (float) i));
        const auto file = scratch().getChildFile ("in/Bursts.wav");
        file.getParentDirectory().createDirectory();
        {
            // The inner scope destroys the writer, which completes the WAV header and closes the
            // file, before the engine reads it.
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
            // The writer now owns the stream and deletes it; keeping it in the unique_ptr as well
            // would delete it twice.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        instrument = engine.addSampleInstrument (file);
        ASSERT_GE (instrument, 0);
        editor = std::make_unique<Editor> (engine, skins, instrument, [this] { ++commits; });
        editor->getModel().runAnalysis = nullptr; // analyse at once
        // Run again with the runner gone, so that valid markers are there when SetUp returns and
        // no late result has to be waited for.
        editor->getModel().startAnalysis();
        editor->setSize (940, 520);
    }

    juce::Image paint (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

    // The press position and time are those of the event itself and the dragged flag is false,
    // even for events passed to mouseDrag. The canvas therefore has to remember where a press
    // began; getDistanceFromDragStart would give 0.
    static juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, at, now, clicks, false);
    }

    // How many pixels in the area are near the colour.
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // Red, green and blue are each held to the tolerance and alpha is left out. A
                // position outside the image reads as transparent black, so an overhanging area
                // does no harm.
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                    ++count;
            }
        return count;
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        if (auto* dir = std::getenv ("VELMORA_SNAPSHOT_DIR"))
        {
            // FileOutputStream opens an existing file at its end, so without the rewind and
            // truncate a second run would append to the old picture.
            juce::FileOutputStream out (juce::File (dir).getChildFile (name));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }

    // Members are destroyed in reverse order: the editor goes first, then the skins and the engine
    // it was given, and JUCE's message manager last. Reordering them breaks that.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    int instrument = -1, commits = 0;
    std::unique_ptr<Editor> editor;
};

TEST_F (SampleEditorComponentTest, LayoutFollowsTheStripAndTheSliceRowTakesNoSpaceWhenOff)
{
    EXPECT_EQ (editor->getToolStripBounds(), juce::Rectangle<int> (10, 38, 920, 34));
    EXPECT_EQ (editor->getButton (Editor::Play).getBounds(), juce::Rectangle<int> (25, 41, 28, 28));
    EXPECT_EQ (editor->getButton (Editor::PlaySel).getX(), 55);
    // Three 28 pixel buttons, two gaps of 2 and a group gap of 9 follow the strip's inner edge at
    // 25, which puts Undo at 122. The same 15 pixel inset on the right gives 930 - 15 = 915.
    EXPECT_EQ (editor->getButton (Editor::Undo).getX(), 25 + 3 * 28 + 2 * 2 + 9);
    EXPECT_EQ (editor->getButton (Editor::ZoomFit).getRight(), 915);
    const auto canvasTop = editor->getCanvas().getY();
    EXPECT_EQ (canvasTop, 72 + 8);
    EXPECT_FALSE (editor->isSliceRowVisible());

    editor->setSliceMode (true);
    EXPECT_TRUE (editor->isSliceRowVisible());
    EXPECT_EQ (editor->getCanvas().getY(), canvasTop + 28 + 6);
    EXPECT_EQ (editor->getButton (Editor::Play).getTooltip(), "Play sample from start or selection (Space)");
    EXPECT_EQ (editor->getButton (Editor::LoopSel).getComponentID(), "LoopSel");
}

TEST_F (SampleEditorComponentTest, CanvasPaintsWaveSelectionLoopAndMarkers)
{
    const auto& skin = skins.getCurrentSkin();
    auto& model = editor->getModel();
    auto& canvas = editor->getCanvas();
    auto plain = paint (canvas);
    save (paint (*editor), "sample-editor.png");
    const auto wave = juce::Rectangle<int> (0, 20, canvas.getWidth(), canvas.getHeight() - 20);
    EXPECT_GT (countNear (plain, wave, skin.accentSuccess.withAlpha (0.55f).overlaidWith (skin.accentSuccess), 60), 200);

    // Zoomed in to under 1.5 frames a pixel the wave is one line through every frame.
    model.viewStart = 16000;
    model.viewLength = 600;
    const auto zoomed = paint (canvas);
    save (zoomed, "sample-editor-zoomed.png");
    EXPECT_GT (countNear (zoomed, wave, skin.accentSuccess, 30), 1000);
    model.zoomToFit();

    model.setSelection (8000, 12000);
    model.working.loopMode = 1;
    model.working.loopStart = 20000;
    model.working.loopEnd = 40000;
    editor->setSliceMode (true);
    const auto image = paint (canvas);
    save (paint (*editor), "sample-editor-slices.png");
    const auto geo = geometryOf (model, canvas.getLocalBounds());

    // The selection is tinted between its edges and not elsewhere.
    const auto inside = (int) geo.frameToX (10000);
    // Frame 10000 lies in the silence between the first two bursts, so the pixel compared is
    // background and not wave.
    EXPECT_NE (image.getPixelAt (inside, 60), plain.getPixelAt (inside, 60));
    // The loop start's "L" flag sits on the ruler in the warning colour.
    const auto loopX = (int) geo.frameToX (20000);
    // Starting one pixel to the right leaves the marker's line out. Of the 13 by 15 area, 195
    // pixels, more than 60 must match, which leaves room for the letter.
    EXPECT_GT (countNear (image, { loopX + 1, 1, 13, 15 }, skin.accentWarning), 60);
    // Three bursts, three automatic markers with numbered flags.
    ASSERT_EQ (model.getMarkers().size(), 3u);
    for (const auto& m : model.getMarkers())
    {
        const auto x = (int) geo.frameToX ((double) m.samplePosition);
        EXPECT_GT (countNear (image, { x + 1, 19, 19, 12 }, skin.accentPrimary, 40), 60) << m.samplePosition;
    }

    // Without a sample the canvas says so.
    Editor empty (engine, skins, 99, nullptr);
    empty.setSize (800, 400);
    const auto none = paint (empty.getCanvas());
    const auto centre = none.getBounds().withSizeKeepingCentre (140, 20);
    EXPECT_GT (countNear (none, centre, skin.textSecondary, 40), 20);
}

TEST_F (SampleEditorComponentTest, DisabledButtonsDrawTheirIconsMuted)
{
    const auto& skin = skins.getCurrentSkin();
    auto& trim = editor->getButton (Editor::Trim);
    ASSERT_FALSE (trim.isEnabled());
    // On a transparent image the icon's opacity can be read straight from the alpha channel. The
    // highest alpha is taken because antialiased edges are fainter; a muted icon peaks at 0.32 *
    // 255, about 82.
    juce::Image muted (juce::Image::ARGB, 28, 28, true);
    {
        juce::Graphics g (muted);
        drawEditorIcon (g, { 0, 0, 28, 28 }, Editor::Trim, false, false, false, skin);
    }
    juce::Image live (juce::Image::ARGB, 28, 28, true);
    {
        juce::Graphics g (live);
        drawEditorIcon (g, { 0, 0, 28, 28 }, Editor::Trim, true, false, false, skin);
    }
    int mutedAlpha = 0, liveAlpha = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x)
        {
            mutedAlpha = juce::jmax (mutedAlpha, (int) muted.getPixelAt (x, y).getAlpha());
            liveAlpha = juce::jmax (liveAlpha, (int) live.getPixelAt (x, y).getAlpha());
        }
    EXPECT_NEAR (mutedAlpha, 0.32 * 255, 4);
    EXPECT_EQ (liveAlpha, 255);

    // Every icon draws something.
    for (int id = 0; id < Editor::numButtons; ++id)
    {
        juce::Image icon (juce::Image::ARGB, 28, 28, true);
        {
            juce::Graphics g (icon);
            drawEditorIcon (g, { 0, 0, 28, 28 }, id, true, false, false, skin);
        }
        int drawn = 0;
        for (int y = 4; y < 24; ++y)
            for (int x = 4; x < 24; ++x)
                drawn += icon.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (drawn, 8) << id;
    }
}

TEST_F (SampleEditorComponentTest, KeysUndoRedoCutAndPlay)
{
    auto& model = editor->getModel();
    model.setSelection (100, 1100);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (model.frames(), 44100 - 1000);
    EXPECT_EQ (commits, 1);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (model.frames(), 44100);
    EXPECT_TRUE (editor->getButton (Editor::Redo).isEnabled());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (model.frames(), 43100);
    // Undo once more so that the second redo shortcut, with Shift, has something to bring back.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (model.frames(), 43100);

    // A root note outside the list shows the nearest end and keeps its value.
    model.setRootNote (100);
    EXPECT_EQ (model.working.rootNote, 100);
    // Ids are the note number plus one, since 0 means no choice in a JUCE combo box. Note 100 is
    // past the end of the list, so note 96, C-7, is shown under id 97, while the status still
    // names the real note, E-7.
    EXPECT_EQ (editor->getRootCombo().getSelectedId(), 97);
    EXPECT_EQ (editor->getRootCombo().getText(), "C-7");
    EXPECT_EQ (editor->getStatusLabel().getText(), "Root note set to E-7  |  Saved to project copy");

    // Without a selection Backspace is not ours.
    model.setSelection (0, 0);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q')));

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (engine.isPreviewPlaying());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (engine.isPreviewPlaying());
}

TEST_F (SampleEditorComponentTest, MouseSelectsPansDragsLoopsAndEditsMarkers)
{
    auto& model = editor->getModel();
    auto& canvas = editor->getCanvas();
    // Taken with the whole sample in view and reused to the end. The zoom below is undone by
    // zoomToFit, and the slice row moves the canvas down without changing the horizontal mapping,
    // so the x positions still hold.
    const auto geo = geometryOf (model, canvas.getLocalBounds());
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);

    // Drag to select.
    canvas.mouseDown (mouse (canvas, { geo.frameToX (4410), 100 }, left));
    canvas.mouseDrag (mouse (canvas, { geo.frameToX (8820), 100 }, left));
    canvas.mouseUp (mouse (canvas, { geo.frameToX (8820), 100 }, left));
    // A pixel covers at least 46 frames, 44100 over at most 940 pixels, so rounding to pixels may
    // cost nearly the 50 allowed.
    EXPECT_NEAR (model.selStart, 4410, 50);
    EXPECT_NEAR (model.selEnd, 8820, 50);
    EXPECT_EQ (commits, 0);

    // Right-drag pans a zoomed view.
    model.zoomIn();
    model.zoomIn();
    const auto start = model.viewStart;
    canvas.mouseDown (mouse (canvas, { 400, 100 }, right));
    canvas.mouseDrag (mouse (canvas, { 300, 100 }, right));
    canvas.mouseUp (mouse (canvas, { 300, 100 }, right));
    EXPECT_GT (model.viewStart, start);
    model.zoomToFit();

    // A loop end dragged on the ruler commits on release.
    model.setLoopMode (1);
    // Read after setLoopMode, which may commit too, so that exactly one commit is counted for
    // press, drag and release together. The press lands 3 pixels beside the handle, which must
    // still catch it.
    const auto committed = commits;
    canvas.mouseDown (mouse (canvas, { geo.frameToX (model.working.loopEnd) - 3, 10 }, left));
    canvas.mouseDrag (mouse (canvas, { geo.frameToX (22050), 10 }, left));
    canvas.mouseUp (mouse (canvas, { geo.frameToX (22050), 10 }, left));
    EXPECT_NEAR (model.working.loopEnd, 22050, 50);
    EXPECT_EQ (commits, committed + 1);
    EXPECT_TRUE (model.getStatus().startsWith ("Updated Loop markers"));

    // Slice mode: right-click removes a marker, double-click adds one, a drag
    // cannot pass a neighbour.
    editor->setSliceMode (true);
    ASSERT_EQ (model.getMarkers().size(), 3u);
    // Copied, since the list changes afterwards. With the marker near 2000 gone, the list holds
    // those near 16000 and 30000, and the double-click adds one near 40000 as the third.
    const auto first = model.getMarkers()[0];
    canvas.mouseDown (mouse (canvas, { geo.frameToX ((double) first.samplePosition) + 2, 200 }, right));
    EXPECT_EQ (model.getMarkers().size(), 2u);
    canvas.mouseDoubleClick (mouse (canvas, { geo.frameToX (40000), 200 }, left, 2));
    ASSERT_EQ (model.getMarkers().size(), 3u);
    EXPECT_TRUE (model.getMarkers()[2].userEdited);
    const auto second = model.getMarkers()[1];
    canvas.mouseDown (mouse (canvas, { geo.frameToX ((double) second.samplePosition), 200 }, left));
    // 44000 lies past the neighbour near 40000, so the marker has to stop short of it. Moving it
    // also turns an automatic marker into the user's.
    canvas.mouseDrag (mouse (canvas, { geo.frameToX (44000), 200 }, left));
    canvas.mouseUp (mouse (canvas, { geo.frameToX (44000), 200 }, left));
    EXPECT_LT (model.getMarkers()[1].samplePosition, model.getMarkers()[2].samplePosition);
    EXPECT_TRUE (model.getMarkers()[1].userEdited);
    EXPECT_EQ (editor->getExportButton().getButtonText(), "Export 3 Slices -> Multi-Pad");

    // A click between markers selects that slice.
    canvas.mouseDown (mouse (canvas, { geo.frameToX (1000), 200 }, left));
    // Frame 1000 comes before the first marker, so this slice starts at 0 instead of at a marker.
    EXPECT_EQ (model.selStart, 0);
    EXPECT_EQ ((int64_t) model.selEnd, model.getMarkers()[0].samplePosition);
    model.stop();

    // The export menu's choice builds the instrument; a dismissed menu nothing.
    int exported = 0;
    editor->onSlicesExported = [&] { ++exported; };
    // The choice is passed in directly, so no popup opens; 0 is what a JUCE menu gives when it is
    // dismissed.
    editor->exportMenuChosen (0);
    EXPECT_EQ (exported, 0);
    editor->exportMenuChosen (1);
    EXPECT_EQ (exported, 1);
    EXPECT_TRUE (editor->getStatusLabel().getText().startsWith ("Exported 3 slices to IN ")) << editor->getStatusLabel().getText();
}

TEST_F (SampleEditorComponentTest, ResultsPostedByTheWorkerReachOnlyTheCurrentSample)
{
    // The real worker, and the message loop that brings its result back.
    Editor live (engine, skins, instrument, nullptr);
    live.setSize (940, 520);
    test::pumpUntil ([&] { return live.getModel().getAnalysis().valid; });
    EXPECT_TRUE (live.getModel().getAnalysis().valid);
    EXPECT_EQ (live.getModel().getMarkers().size(), 3u);

    // An edit right after a start: the older job's result is dropped.
    live.getModel().perform (SampleEditModel::Op::reverse);
    // Both edits happen before messages are pumped again, so two results can arrive. The
    // generation is read after the second edit, and a result from the first must not be accepted.
    // If an edit left the old analysis marked valid, the pump would stop at once and the
    // generation check would fail.
    live.getModel().perform (SampleEditModel::Op::reverse);
    const auto generation = live.getModel().getAnalysisGeneration();
    test::pumpUntil ([&] { return live.getModel().getAnalysis().valid; });
    EXPECT_EQ (live.getModel().getAnalysis().generation, generation);
}
} // namespace
} // namespace velmora
