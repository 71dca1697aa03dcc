/*
 * Connects mouse, keyboard, buttons and sliders to a SampleEditModel, which holds the sample and
 * does the editing. Input goes through buttonClicked, keyPressed or the canvas handlers into model
 * calls; changes come back through model.onChanged, which refills the controls and repaints the
 * canvas. A drag lives in dragMode and its anchor values from press to release, and geometryOf
 * maps between pixels and frames. Transient analysis runs on analysisPool and is delivered to the
 * model on the message thread. SampleEditorWindow wraps one editor in a desktop window and passes
 * on requests to show another sample.
 */
#include "views/sampler/SampleEditorComponent.h"

#include "document/NoteText.h"
#include "engine/AudioEngine.h"

namespace velmora
{
namespace
{
    struct ButtonInfo
    {
        const char* name;
        const char* tooltip;
    };

    // The order must follow ButtonId: the constructor builds button i from entry i and passes the
    // same i to buttonClicked. An entry in the wrong place would give a button another one's name
    // and tooltip.
    constexpr ButtonInfo kButtons[SampleEditorComponent::numButtons] = {
        { "Play", "Play sample from start or selection (Space)" },
        { "PlaySel", "Play highlighted selection only" },
        { "Stop", "Stop audition playback (Space)" },
        { "Undo", "Undo last edit (Ctrl+Z)" },
        { "Redo", "Redo edit (Ctrl+Y / Ctrl+Shift+Z)" },
        { "Trim", "Trim / crop sample to selection" },
        { "Cut", "Delete highlighted selection from waveform" },
        { "Silence", "Silence highlighted selection (or entire sample)" },
        { "AutoTrim", "Automatically strip leading and trailing silence" },
        { "SnapZero", "Snap selection bounds to nearest zero crossings" },
        { "Normalize", "Normalize peak level to -0.3 dBFS" },
        { "FadeIn", "Smooth raised-cosine fade in over selection (or opening 15%)" },
        { "FadeOut", "Smooth raised-cosine fade out over selection (or ending 15%)" },
        { "GainUp", "Boost gain by +3 dB" },
        { "GainDown", "Attenuate gain by -3 dB" },
        { "Reverse", "Reverse selection (or entire sample)" },
        { "Invert", "Invert phase (x -1)" },
        { "DcOffset", "Remove DC offset" },
        { "ZoomIn", "Zoom In (Mouse Wheel Up)" },
        { "ZoomOut", "Zoom Out (Mouse Wheel Down)" },
        { "ZoomSel", "Zoom to highlighted selection" },
        { "ZoomFit", "Zoom to fit entire sample" },
        { "LoopSel", "Set Loop Start/End markers to current selection" },
    };

    using Op = SampleEditModel::Op;

    // Translates a button to a model operation by searching the table. Buttons that are not listed
    // (playback, undo, zoom) return false and leave `op` unset, so the caller may read it only
    // after true.
    bool audioOpFor (int id, Op& op)
    {
        using B = SampleEditorComponent::ButtonId;
        static const std::pair<int, Op> ops[] = {
            { B::Trim, Op::trim },         { B::Cut, Op::cut },           { B::Silence, Op::silence },
            { B::AutoTrim, Op::autoTrim }, { B::SnapZero, Op::snapZero }, { B::Normalize, Op::normalize },
            { B::FadeIn, Op::fadeIn },     { B::FadeOut, Op::fadeOut },   { B::GainUp, Op::gainUp },
            { B::GainDown, Op::gainDown }, { B::Reverse, Op::reverse },   { B::Invert, Op::invert },
            { B::DcOffset, Op::dcOffset }, { B::LoopSel, Op::loopSel },
        };
        for (const auto& [button, value] : ops)
            if (button == id)
            {
                op = value;
                return true;
            }
        return false;
    }
} // namespace

// --- EditorIconButton -----------------------------------------------------

SampleEditorComponent::EditorIconButton::EditorIconButton (int id, const juce::String& name, const juce::String& tooltip,
                                                          SkinManager& s)
    : juce::Button (name), iconId (id), skins (s)
{
    setComponentID (name);
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The skin is fetched on each paint rather than stored, so a repaint is enough to show a changed
// skin.
void SampleEditorComponent::EditorIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawEditorIcon (g, getLocalBounds().toFloat(), iconId, isEnabled(), highlighted, down, skins.getCurrentSkin());
}

// --- WaveformCanvas -------------------------------------------------------

void SampleEditorComponent::WaveformCanvas::paint (juce::Graphics& g)
{
    paintWaveform (g, getLocalBounds(), editor.model, editor.viewState(), editor.skins.getCurrentSkin());
}

// The canvas keeps no gesture state of its own; the editor does. Event positions stay relative to
// the canvas, which is why the handlers build their geometry from the canvas's local bounds.
void SampleEditorComponent::WaveformCanvas::mouseMove (const juce::MouseEvent& e) { editor.canvasMouseMove (e); }
void SampleEditorComponent::WaveformCanvas::mouseDown (const juce::MouseEvent& e) { editor.canvasMouseDown (e); }
void SampleEditorComponent::WaveformCanvas::mouseDrag (const juce::MouseEvent& e) { editor.canvasMouseDrag (e); }
void SampleEditorComponent::WaveformCanvas::mouseUp (const juce::MouseEvent& e) { editor.canvasMouseUp (e); }
void SampleEditorComponent::WaveformCanvas::mouseDoubleClick (const juce::MouseEvent& e) { editor.canvasMouseDoubleClick (e); }
void SampleEditorComponent::WaveformCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    editor.canvasMouseWheel (e, w);
}

// --- SampleEditorComponent ------------------------------------------------

SampleEditorComponent::SampleEditorComponent (AudioEngine& engine, SkinManager& s, int instrumentIndex,
                                              std::function<void()> onSampleCommitted, int padIndex, int clipId)
    : model (engine), skins (s)
{
    const auto& skin = skins.getCurrentSkin();
    // A clip takes precedence: with a clipId of 0 or more, the instrument and pad are set to -1
    // whatever was passed in.
    model.instrumentIndex = clipId >= 0 ? -1 : instrumentIndex;
    model.padIndex = clipId >= 0 ? -1 : padIndex;
    model.clipId = clipId;
    model.onSampleCommitted = std::move (onSampleCommitted);
    // Looks up the editor's own onSlicesExported at the moment of the call, so the owner can
    // assign it after construction.
    model.onSlicesExported = [this] {
        if (onSlicesExported)
            onSlicesExported();
    };
    // The model reports its changes here, so code that only calls the model needs no refresh of
    // its own where the model raises this callback.
    model.onChanged = [this] {
        syncControls();
        canvas.repaint();
    };
    model.runAnalysis = [this] (std::shared_ptr<const std::vector<float>> mono, double rate, uint64_t generation) {
        queueAnalysis (std::move (mono), rate, generation);
    };

    setWantsKeyboardFocus (true);
    addAndMakeVisible (canvas);
    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    scrollBar.setAutoHide (false);

    title.setFont (juce::Font (14.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, skin.accentPrimary);
    info.setFont (juce::Font (10.5f));
    info.setJustificationType (juce::Justification::centredRight);
    info.setColour (juce::Label::textColourId, skin.textSecondary);
    status.setFont (juce::Font (10.5f));
    status.setJustificationType (juce::Justification::centredRight);
    status.setColour (juce::Label::textColourId, skin.accentSuccess);
    for (auto* label : { &title, &info, &status, &loopLabel, &rootLabel, &fineLabel, &sensLabel, &gapLabel })
    {
        if (label != &title && label != &status && label != &info)
            label->setColour (juce::Label::textColourId, skin.textSecondary);
        addAndMakeVisible (*label);
    }

    // The buttons are created before reloadSample and setSize below, because syncControls and
    // resized both reach them through getButton.
    for (int i = 0; i < numButtons; ++i)
    {
        auto button = std::make_unique<EditorIconButton> (i, kButtons[i].name, kButtons[i].tooltip, skins);
        button->onClick = [this, i] { buttonClicked ((ButtonId) i); };
        addAndMakeVisible (*button);
        buttons[(size_t) i] = std::move (button);
    }

    // Item ids start at 1 because JUCE reserves 0 for no selection, while loop modes start at 0.
    // Ping-Pong has id 3 and is passed on as mode 2.
    loopCombo.addItemList ({ "Off", "Forward", "Ping-Pong" }, 1);
    loopCombo.onChange = [this] {
        if (! syncingControls)
            model.setLoopMode (loopCombo.getSelectedId() - 1);
    };
    oneShot.setTooltip ("When off, tracker notes play chromatically pitched relative to Root Note");
    oneShot.onClick = [this] {
        if (! syncingControls)
            model.setOneShot (oneShot.getToggleState());
    };
    // Ids are the note plus one, so note 60 is id 61 and onChange subtracts the one again.
    // syncControls uses the same offset and the same limits of 24 and 96; all three places must
    // change together.
    for (int note = 24; note <= 96; ++note)
        rootCombo.addItem (noteToText (note), note + 1);
    rootCombo.onChange = [this] {
        if (! syncingControls)
            model.setRootNote (rootCombo.getSelectedId() - 1);
    };
    fine.setSliderStyle (juce::Slider::LinearHorizontal);
    fine.setRange (-100.0, 100.0, 1.0);
    fine.setTextValueSuffix (" ct");
    fine.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 20);
    fine.onValueChange = [this] {
        if (! syncingControls)
            model.setFineCents ((float) fine.getValue());
    };
    sliceToggle.setTooltip ("Slice mode: auto-detect transients, edit slice flags, then export to a multi-pad sampler");
    sliceToggle.onClick = [this] { setSliceMode (sliceToggle.getToggleState()); };

    modeCombo.setTooltip ("Transient detection or equal grid divisions");
    modeCombo.addItem ("Transient", 1);
    // Gives Grid 4, 8, 16, 32 and 64 the ids 2 to 6, the numbering setSliceModeCombo expects.
    for (int i = 0; i < 5; ++i)
        modeCombo.addItem ("Grid " + juce::String (4 << i), i + 2);
    modeCombo.setSelectedId (1, juce::dontSendNotification);
    modeCombo.onChange = [this] { model.setSliceModeCombo (modeCombo.getSelectedId()); };
    sens.setSliderStyle (juce::Slider::LinearHorizontal);
    sens.setRange (0.0, 1.0, 0.01);
    sens.setValue (model.getSliceSettings().sensitivity, juce::dontSendNotification);
    sens.setTextBoxStyle (juce::Slider::TextBoxRight, false, 38, 20);
    sens.setTooltip ("Sensitivity: higher finds more (weaker) transients");
    sens.onValueChange = [this] { model.setSensitivity ((float) sens.getValue()); };
    gap.setSliderStyle (juce::Slider::LinearHorizontal);
    gap.setRange (15.0, 250.0, 1.0);
    gap.setValue (model.getSliceSettings().minGapMs, juce::dontSendNotification);
    gap.setTextValueSuffix (" ms");
    gap.setTextBoxStyle (juce::Slider::TextBoxRight, false, 46, 20);
    gap.setTooltip ("Minimum distance between slices");
    gap.onValueChange = [this] { model.setMinGapMs ((float) gap.getValue()); };
    zeroX.setToggleState (true, juce::dontSendNotification);
    zeroX.setTooltip ("Snap slice points to the nearest rising zero crossing (avoids clicks)");
    zeroX.onClick = [this] { model.setZeroCross (zeroX.getToggleState()); };
    // Set without notification, so the model is not told. This matches chokeAll, which starts as
    // true; changing one default means changing the other.
    choke.setToggleState (true, juce::dontSendNotification);
    choke.setTooltip ("Put all slice pads in choke group 1 so a new slice cuts the previous one");
    choke.onClick = [this] { model.setChoke (choke.getToggleState()); };
    exportButton.setTooltip ("Create a multi-pad sampler instrument with one pad per slice");
    exportButton.onClick = [this] {
        juce::PopupMenu menu;
        menu.addItem (1, "Export to Multi-Pad Sampler");
        menu.addItem (2, "Export to Multi-Pad + Pattern Clip (replays the slices in order)");
        // The menu is asynchronous and the editor may be closed while it is open, so the callback
        // holds a SafePointer, which becomes null when the component is deleted.
        juce::Component::SafePointer<SampleEditorComponent> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&exportButton), [self] (int result) {
            if (self != nullptr)
                self->exportMenuChosen (result);
        });
    };

    for (auto* c : std::initializer_list<juce::Component*> { &loopCombo, &oneShot, &rootCombo, &fine, &sliceToggle })
        addAndMakeVisible (*c);
    // Added without being shown: these belong to slice mode, and setSliceMode makes them visible.
    for (auto* c : std::initializer_list<juce::Component*> { &modeCombo, &sensLabel, &sens, &gapLabel, &gap, &zeroX, &choke, &exportButton })
        addChildComponent (*c);
    for (auto* c : std::initializer_list<juce::Component*> { &oneShot, &sliceToggle, &zeroX, &choke })
        c->setColour (juce::ToggleButton::textColourId, skin.textPrimary);

    // Comes after the callbacks and controls are in place, so a change raised while loading finds
    // everything it refreshes.
    model.reloadSample();
    setSize (940, 520);
    startTimerHz (60);
}

SampleEditorComponent::~SampleEditorComponent()
{
    // The callbacks go first so that neither the steps below nor model.stop() can call back into
    // an editor that is being taken apart. Jobs are then asked to stop and given up to two seconds
    // to finish.
    model.runAnalysis = nullptr;
    model.onChanged = nullptr;
    analysisPool.removeAllJobs (true, 2000);
    stopTimer();
    scrollBar.removeListener (this);
    model.stop();
}

void SampleEditorComponent::showInstrumentSample (int instrumentIndex, int padIndex)
{
    model.showInstrumentSample (instrumentIndex, padIndex);
}

void SampleEditorComponent::showAudioClip (int clipId) { model.showAudioClip (clipId); }

// Starts an onset computation in the background. The generation travels with the job, so
// acceptAnalysis can recognise and drop a result that belongs to an earlier state of the sample.
void SampleEditorComponent::queueAnalysis (std::shared_ptr<const std::vector<float>> mono, double rate, uint64_t generation)
{
    // Drops jobs still waiting in the queue, since a newer request replaces them. A job already
    // running is neither interrupted nor waited for; its result is sorted out by generation.
    analysisPool.removeAllJobs (false, 0);
    juce::Component::SafePointer<SampleEditorComponent> self (this);
    analysisPool.addJob ([self, mono = std::move (mono), rate, generation] {
        auto result = std::make_shared<TransientAnalysis> (computeOnsetCurve (mono, rate, generation));
        // The model is used on the message thread only, so the worker posts its result there. The
        // pointer is tested inside the posted call because the editor may be deleted between
        // posting and delivery.
        juce::MessageManager::callAsync ([self, result] {
            if (self != nullptr)
                self->model.acceptAnalysis (std::move (*result));
        });
    });
}

WaveformViewState SampleEditorComponent::viewState() const
{
    WaveformViewState state;
    state.hoverEdge = hoverEdge;
    state.dragMode = dragMode;
    // -1 stands for no playhead. The position is read afresh on every paint, so repainting is all
    // it takes to move it.
    state.playhead = model.engine.isPreviewPlaying() ? model.engine.getPreviewDisplayPosition() : -1.0;
    return state;
}

// Copies the model's state into the controls. The syncingControls flag, together with
// dontSendNotification, keeps these updates from returning to the model as if the user had made
// them, which would commit settings again.
void SampleEditorComponent::syncControls()
{
    const juce::ScopedValueSetter<bool> syncing (syncingControls, true);
    const auto& w = model.working;
    loopCombo.setSelectedId (juce::jlimit (0, 2, w.loopMode) + 1, juce::dontSendNotification);
    oneShot.setToggleState (w.oneShot, juce::dontSendNotification);
    // A root note outside 24 to 96 is shown as the nearest entry, but the value in the model is
    // left alone.
    rootCombo.setSelectedId (juce::jlimit (24, 96, w.rootNote) + 1, juce::dontSendNotification);
    fine.setValue (w.fineCents, juce::dontSendNotification);
    status.setText (model.getStatus(), juce::dontSendNotification);
    updateHeaderText();
    updateScrollBar();
    updateExportButton();
}

void SampleEditorComponent::updateHeaderText()
{
    title.setText (model.titleText(), juce::dontSendNotification);
    info.setText (model.infoText(), juce::dontSendNotification);
    getButton (Undo).setEnabled (model.undoDepth() > 0);
    getButton (Redo).setEnabled (model.redoDepth() > 0);
    // Only the tools that need a selection are disabled without one. Silence, the fades, gain and
    // the rest stay enabled.
    const auto selection = model.hasSelection();
    for (auto id : { Trim, Cut, SnapZero, ZoomSel, PlaySel, LoopSel })
        getButton (id).setEnabled (selection);
}

void SampleEditorComponent::updateScrollBar()
{
    // The upper limit is at least 1, so an empty sample does not give the scroll bar a zero-length
    // range. Nothing is notified, or scrollBarMoved would write the view start back to the model.
    scrollBar.setRangeLimits (0.0, (double) juce::jmax (1, model.frames()), juce::dontSendNotification);
    scrollBar.setCurrentRange (model.viewStart, model.viewLength, juce::dontSendNotification);
}

void SampleEditorComponent::updateExportButton()
{
    exportButton.setButtonText (model.exportButtonText());
    exportButton.setEnabled (model.exportEnabled());
}

// Visibility is changed before resized() because the layout reads modeCombo.isVisible() to decide
// whether the slice row takes space. JUCE calls resized() by itself only when the size changes, so
// it is called directly here.
void SampleEditorComponent::setSliceMode (bool on)
{
    sliceToggle.setToggleState (on, juce::dontSendNotification);
    for (auto* c : std::initializer_list<juce::Component*> { &modeCombo, &sensLabel, &sens, &gapLabel, &gap, &zeroX, &choke, &exportButton })
        c->setVisible (on);
    model.setSliceMode (on);
    resized();
    repaint();
}

// The result is 0 when the menu was dismissed, 1 for the pads alone and 2 for the pads plus a
// pattern clip.
void SampleEditorComponent::exportMenuChosen (int result)
{
    if (result > 0)
        model.exportSlices (result == 2);
}

// Entry point for the tool buttons and the Delete key. Sample operations go to perform and return
// early, leaving the refresh to model.onChanged; playback, undo and zoom continue below, where the
// scroll bar and canvas are refreshed directly.
void SampleEditorComponent::buttonClicked (ButtonId id)
{
    Op op;
    if (audioOpFor (id, op))
    {
        model.perform (op);
        return;
    }
    switch (id)
    {
        case Play: model.play(); break;
        case PlaySel: model.playSelection(); break;
        case Stop: model.stop(); break;
        case Undo: model.undo(); break;
        case Redo: model.redo(); break;
        case ZoomIn: model.zoomIn(); break;
        case ZoomOut: model.zoomOut(); break;
        case ZoomSel: model.zoomToSelection(); break;
        case ZoomFit: model.zoomToFit(); break;
        default: break;
    }
    updateScrollBar();
    canvas.repaint();
}

// Returning true consumes the key, false passes it on to the parent. isCommandDown means Ctrl on
// Windows and Linux and Cmd on macOS.
bool SampleEditorComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        model.togglePlayback();
        canvas.repaint();
        return true;
    }
    if (mods.isCommandDown() && (code == 'Z' || code == 'z'))
    {
        mods.isShiftDown() ? model.redo() : model.undo();
        return true;
    }
    if (mods.isCommandDown() && (code == 'Y' || code == 'y'))
    {
        model.redo();
        return true;
    }
    // Without a selection, Delete and Backspace are left unhandled, so another component can use
    // them.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && model.hasSelection())
    {
        buttonClicked (Cut);
        return true;
    }
    return false;
}

// Runs at 60 Hz but repaints only during an audition, to keep the playhead moving.
void SampleEditorComponent::timerCallback()
{
    if (model.engine.isPreviewPlaying())
        canvas.repaint();
}

void SampleEditorComponent::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    model.setViewStart (newRangeStart);
    canvas.repaint();
}

void SampleEditorComponent::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    g.fillAll (skin.bgBase);
    // The strip and separator positions are computed in resized(), so a layout change there shows
    // up here without further edits.
    const auto strip = toolStrip.toFloat();
    g.setColour (skin.bgSurface);
    g.fillRoundedRectangle (strip, 5.0f);
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (strip.reduced (0.5f), 5.0f, 1.0f);
    g.setColour (skin.borderSubtle.withAlpha (0.75f));
    for (auto x : separators)
        g.drawVerticalLine ((int) x, strip.getY() + 6.0f, strip.getBottom() - 6.0f);
}

// Takes rows off the top and bottom of the area in turn and gives the canvas what is left, so the
// order of the removals is the layout. Showing the slice row costs the canvas 34 pixels of height.
void SampleEditorComponent::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (8).withTrimmedBottom (8);

    auto header = area.removeFromTop (24);
    info.setBounds (header.removeFromRight (juce::jmin (390, header.getWidth())));
    title.setBounds (header);
    area.removeFromTop (6);

    toolStrip = area.removeFromTop (34);
    separators.clear();
    const auto y = toolStrip.getY() + 3;
    int x = toolStrip.getX() + 15;
    const std::vector<std::vector<ButtonId>> groups {
        { Play, PlaySel, Stop }, { Undo, Redo }, { Trim, Cut, Silence, AutoTrim, SnapZero },
        { Normalize, FadeIn, FadeOut, GainUp, GainDown }, { Reverse, Invert, DcOffset }
    };
    for (size_t gi = 0; gi < groups.size(); ++gi)
    {
        for (size_t k = 0; k < groups[gi].size(); ++k)
        {
            getButton (groups[gi][k]).setBounds (x, y, 28, 28);
            // Buttons are 28 wide with 2 between them and no gap after the last of a group. From x
            // = 25 the first three sit at 25, 55 and 85, x ends at 113, the separator goes to 116
            // and the next group starts at 122.
            x += 28 + (k + 1 < groups[gi].size() ? 2 : 0);
        }
        if (gi + 1 < groups.size())
        {
            separators.push_back ((float) x + 3.0f);
            x += 3 + 6;
        }
    }
    int right = toolStrip.getRight() - 15;
    // Placed from right to left, so on screen they read ZoomIn, ZoomOut, ZoomSel, ZoomFit.
    for (auto id : { ZoomFit, ZoomSel, ZoomOut, ZoomIn })
    {
        right -= 28;
        getButton (id).setBounds (right, y, 28, 28);
        right -= 2;
    }
    separators.push_back ((float) right - 3.0f);
    area.removeFromTop (8);

    if (modeCombo.isVisible())
    {
        auto row = area.removeFromTop (28);
        modeCombo.setBounds (row.removeFromLeft (92));
        row.removeFromLeft (8);
        sensLabel.setBounds (row.removeFromLeft (34));
        sens.setBounds (row.removeFromLeft (140));
        row.removeFromLeft (6);
        gapLabel.setBounds (row.removeFromLeft (28));
        gap.setBounds (row.removeFromLeft (150));
        row.removeFromLeft (6);
        zeroX.setBounds (row.removeFromLeft (68));
        choke.setBounds (row.removeFromLeft (62));
        row.removeFromLeft (6);
        exportButton.setBounds (row.removeFromLeft (juce::jmin (210, row.getWidth())));
        area.removeFromTop (6);
    }

    auto bottom = area.removeFromBottom (28);
    loopLabel.setBounds (bottom.removeFromLeft (36));
    loopCombo.setBounds (bottom.removeFromLeft (96));
    bottom.removeFromLeft (4);
    // LoopSel is the one tool button outside the strip; it sits next to the loop mode it works
    // with.
    getButton (LoopSel).setBounds (bottom.removeFromLeft (30));
    bottom.removeFromLeft (10);
    oneShot.setBounds (bottom.removeFromLeft (84));
    bottom.removeFromLeft (8);
    rootLabel.setBounds (bottom.removeFromLeft (36));
    rootCombo.setBounds (bottom.removeFromLeft (66));
    bottom.removeFromLeft (8);
    fineLabel.setBounds (bottom.removeFromLeft (34));
    fine.setBounds (bottom.removeFromLeft (130));
    bottom.removeFromLeft (10);
    sliceToggle.setBounds (bottom.removeFromLeft (60));
    bottom.removeFromLeft (8);
    status.setBounds (bottom);

    area.removeFromBottom (6);
    scrollBar.setBounds (area.removeFromBottom (14));
    area.removeFromBottom (2);
    canvas.setBounds (area);
}

// --- canvas gestures ------------------------------------------------------

void SampleEditorComponent::canvasMouseMove (const juce::MouseEvent& e)
{
    const auto geo = geometryOf (model, canvas.getLocalBounds());
    const auto x = e.position.x, y = e.position.y;
    const auto& w = model.working;
    bool resize = false;
    if (w.loopMode != 0 && y <= 26.0f
        && (std::abs (geo.frameToX (w.loopStart) - x) <= 10.0f || std::abs (geo.frameToX (w.loopEnd) - x) <= 10.0f))
        resize = true;
    int edge = 0;
    if (model.hasSelection())
    {
        if (std::abs (geo.frameToX (model.selStart) - x) <= 8.0f)
            edge = 1;
        else if (std::abs (geo.frameToX (model.selEnd) - x) <= 8.0f)
            edge = 2;
    }
    if (edge != 0 || (model.isSliceMode() && sliceIndexAt (model, geo, x) >= 0))
        resize = true;
    canvas.setMouseCursor (resize ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the hovered edge changes, not on each mouse movement.
    if (edge != hoverEdge)
    {
        hoverEdge = edge;
        canvas.repaint();
    }
}

// Decides what a press begins, the first match winning: slice marker, slice, pan, loop handle,
// selection edge, new selection. dragMode records it for canvasMouseDrag: 0 none, 1 new or
// extended selection, 2 pan, 3 loop start, 4 loop end, 5 selection start, 6 selection end, 7 slice
// marker. Grabbing the focus first lets the shortcuts reach keyPressed.
void SampleEditorComponent::canvasMouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    if (model.frames() < 2)
        return;
    const auto geo = geometryOf (model, canvas.getLocalBounds());
    const auto x = e.position.x, y = e.position.y;
    const auto& mods = e.mods;

    // The middle button skips this block, so it pans even on top of a marker. A Shift click beside
    // the markers also falls through, which keeps ordinary selection available in slice mode.
    if (model.isSliceMode() && ! mods.isMiddleButtonDown())
    {
        const auto index = sliceIndexAt (model, geo, x);
        if (index >= 0)
        {
            // The marker's id is kept for the drag rather than its index, because an index can
            // refer to another marker once the list changes.
            const auto id = model.getMarkers()[(size_t) index].id;
            if (mods.isAltDown() || mods.isRightButtonDown())
                model.removeMarker (id);
            else if (mods.isLeftButtonDown())
            {
                dragMode = 7;
                draggedMarker = id;
            }
            return;
        }
        if (mods.isLeftButtonDown() && ! mods.isShiftDown())
        {
            // dragMode is not set here, so moving the mouse after choosing a slice drags nothing.
            model.selectSliceAt (geo.xToSample (x));
            return;
        }
    }

    if (mods.isRightButtonDown() || mods.isMiddleButtonDown())
    {
        dragMode = 2;
        // The view start and pointer position are stored once, and the drag works out its offset
        // from them, so rounding cannot build up over many small movements.
        panStartViewStart = model.viewStart;
        panStartX = x;
        return;
    }

    const auto& w = model.working;
    if (w.loopMode != 0 && y <= 26.0f)
    {
        if (std::abs (geo.frameToX (w.loopStart) - x) <= 10.0f)
        {
            dragMode = 3;
            return;
        }
        if (std::abs (geo.frameToX (w.loopEnd) - x) <= 10.0f)
        {
            dragMode = 4;
            return;
        }
    }

    if (model.hasSelection())
    {
        // In a narrow selection both edges can be within reach, and the nearer one wins: with 5
        // pixels to the start and 3 to the end, the first test fails on ds <= de and the end is
        // taken. A tie goes to the start.
        const auto ds = std::abs (geo.frameToX (model.selStart) - x), de = std::abs (geo.frameToX (model.selEnd) - x);
        if (ds <= 8.0f && ds <= de)
        {
            dragMode = 5;
            // The anchor is the edge that stays put while the other follows the pointer.
            dragAnchor = model.selEnd;
            return;
        }
        if (de <= 8.0f)
        {
            dragMode = 6;
            dragAnchor = model.selStart;
            return;
        }
    }

    const auto f = geo.xToSample (x);
    if (mods.isShiftDown() && model.hasSelection())
    {
        // Shift moves the edge nearer to the click and anchors the far one: with a selection of
        // 100 to 500, a click at 450 anchors 100 and gives 100 to 450.
        if (std::abs (f - model.selStart) <= std::abs (f - model.selEnd))
            dragAnchor = model.selEnd;
        else
            dragAnchor = model.selStart;
        model.setSelection (dragAnchor, f);
    }
    else
    {
        dragAnchor = f;
        model.setSelection (f, f);
    }
    dragMode = 1;
}

void SampleEditorComponent::canvasMouseDrag (const juce::MouseEvent& e)
{
    const auto geo = geometryOf (model, canvas.getLocalBounds());
    const auto x = e.position.x;
    const auto s = geo.xToSample (x);
    auto& w = model.working;
    const auto n = model.frames();
    switch (dragMode)
    {
        case 2:
            // Dragging right moves the view back. With 10000 frames shown over 1000 pixels, 50
            // pixels to the right lower the view start by 500 frames.
            model.setViewStart (panStartViewStart - (x - panStartX) / juce::jmax (1.0f, geo.width) * model.viewLength);
            updateScrollBar();
            break;
        case 1:
        case 5:
        case 6:
            // Sorting the two values lets the pointer cross the anchor; the selection then
            // continues on its other side.
            model.setSelection (juce::jmin (dragAnchor, s), juce::jmax (dragAnchor, s));
            return;
        case 3:
            // The loop keeps at least 32 frames where there is room. Only the working copy changes
            // during the drag; canvasMouseUp commits it once, instead of writing to the engine on
            // each movement.
            w.loopStart = juce::jlimit (0, juce::jmax (0, w.loopEnd - 32), s);
            break;
        case 4:
            // The lower limit is itself capped at n, so jlimit gets a valid range: with 1000
            // frames and a loop start of 990, the end is held at 1000.
            w.loopEnd = juce::jlimit (juce::jmin (w.loopStart + 32, n), n, s);
            break;
        case 7:
            model.moveMarker (draggedMarker, s);
            return;
        default:
            return;
    }
    canvas.repaint();
}

void SampleEditorComponent::canvasMouseUp (const juce::MouseEvent&)
{
    // The mode is cleared before the commit, so a repaint caused by it no longer shows a drag in
    // progress.
    const auto mode = dragMode;
    dragMode = 0;
    if (mode == 7)
    {
        draggedMarker = -1;
        updateExportButton();
    }
    else if (mode == 3 || mode == 4)
        model.commitLoopMarkers();
    canvas.repaint();
}

void SampleEditorComponent::canvasMouseDoubleClick (const juce::MouseEvent& e)
{
    const auto geo = geometryOf (model, canvas.getLocalBounds());
    if (! model.isSliceMode())
    {
        model.setSelection (0, model.frames());
        return;
    }
    model.addMarkerAt (geo.xToSample (e.position.x));
}

void SampleEditorComponent::canvasMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The pointer position becomes a fraction of the width, so 250 of 1000 pixels gives 0.25. jmax
    // avoids dividing by zero before the canvas has a size.
    model.zoomWheel (wheel.deltaY, e.position.x / juce::jmax (1, canvas.getWidth()));
    updateScrollBar();
    canvas.repaint();
}

// --- SampleEditorWindow ---------------------------------------------------

SampleEditorWindow::SampleEditorWindow (AudioEngine& engine, SkinManager& skins, int instrumentIndex,
                                        std::function<void()> onSampleCommitted, std::function<void()> close,
                                        int padIndex, int clipId)
    : juce::DocumentWindow (clipId < 0 ? "Velmora Sample Editor" : "Velmora Audio Clip Sample Editor",
                            skins.getCurrentSkin().bgBase,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                | juce::DocumentWindow::closeButton),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (true);
    // The window takes ownership of the editor. The false keeps it from resizing itself to the
    // content, as the size is set by centreWithSize below.
    setContentOwned (new SampleEditorComponent (engine, skins, instrumentIndex, std::move (onSampleCommitted), padIndex, clipId),
                     false);
    setResizable (true, true);
    setResizeLimits (760, 400, 2200, 1400);
    centreWithSize (940, 520);
    setVisible (true);
    toFront (true);
}

// Reuses the open window for another sample and brings it to the front.
void SampleEditorWindow::showInstrumentSample (int instrumentIndex, int padIndex)
{
    if (auto* editor = getEditor())
        editor->showInstrumentSample (instrumentIndex, padIndex);
    toFront (true);
}

void SampleEditorWindow::showAudioClip (int clipId)
{
    if (auto* editor = getEditor())
        editor->showAudioClip (clipId);
    toFront (true);
}

// Returns -1 without an editor, and also for an editor opened on a clip, whose constructor stores
// -1 as the instrument.
int SampleEditorWindow::getInstrumentIndex() const
{
    if (auto* editor = getEditor())
        return editor->getModel().instrumentIndex;
    return -1;
}

// Only hides the window; what happens to it next is left to onClose, which comes last so that no
// member is used after it.
void SampleEditorWindow::closeButtonPressed()
{
    setVisible (false);
    if (onClose)
        onClose();
}
} // namespace velmora
