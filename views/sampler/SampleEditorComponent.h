/*
 * Declares the sample editor panel, the icon buttons and waveform canvas nested in it, and the
 * window that hosts it. The editor owns its SampleEditModel by value together with the drag, hover
 * and panning state, while the canvas holds just a reference back to the editor. Mouse gestures
 * have matching canvasMouse handlers on the editor, and viewState() packs the values that
 * paintWaveform needs beside the model. The window's show methods mirror the editor's, so one open
 * window can move to another sample.
 */
#pragma once

#include "ui/SkinManager.h"
#include "views/sampler/SampleEditModel.h"
#include "views/sampler/SampleWaveformPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velmora
{
// A forward declaration is enough because this header names the engine by reference alone.
class AudioEngine;

// The tool-strip icons, painted from the skin. `enabled`, `hovered` and
// `pressed` are the button's states.
void drawEditorIcon (juce::Graphics& g, juce::Rectangle<float> bounds, int iconId, bool enabled, bool hovered, bool pressed,
                     const Skin& skin);

// The sample editor: header, tool strip, waveform canvas, slice row and the
// sample settings, over a `SampleEditModel` of the engine's sample.
class SampleEditorComponent : public juce::Component, private juce::Timer, private juce::ScrollBar::Listener
{
public:
    enum ButtonId
    {
        // The values start at 0 and run without gaps, because they index the `buttons` array and
        // numButtons sizes it. A new id belongs before numButtons and needs its own case in
        // drawEditorIcon, or its button shows no icon.
        Play, PlaySel, Stop, Undo, Redo, Trim, Cut, Silence, AutoTrim, SnapZero, Normalize, FadeIn, FadeOut,
        GainUp, GainDown, Reverse, Invert, DcOffset, ZoomIn, ZoomOut, ZoomSel, ZoomFit, LoopSel, numButtons
    };

    class EditorIconButton : public juce::Button
    {
    public:
        EditorIconButton (int iconId, const juce::String& name, const juce::String& tooltip, SkinManager& skins);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        const int iconId;

    private:
        // Held by reference, so the skin manager must outlive the button.
        SkinManager& skins;
    };

    class WaveformCanvas : public juce::Component
    {
    public:
        // Stores the reference and nothing more, because the editor is still under construction
        // when its member initialiser passes `*this` here.
        explicit WaveformCanvas (SampleEditorComponent& owner) : editor (owner) {}
        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    private:
        SampleEditorComponent& editor;
    };

    SampleEditorComponent (AudioEngine& engine, SkinManager& skins, int instrumentIndex,
                           std::function<void()> onSampleCommitted, int padIndex = -1, int clipId = -1);
    ~SampleEditorComponent() override;

    void showInstrumentSample (int instrumentIndex, int padIndex);
    void showAudioClip (int clipId);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    SampleEditModel& getModel() { return model; }
    // Dereferences the slot directly, so the button must already exist and `id` must be below
    // numButtons.
    EditorIconButton& getButton (ButtonId id) { return *buttons[(size_t) id]; }
    WaveformCanvas& getCanvas() { return canvas; }
    juce::Label& getStatusLabel() { return status; }
    juce::TextButton& getExportButton() { return exportButton; }
    juce::ToggleButton& getSliceToggle() { return sliceToggle; }
    juce::ComboBox& getRootCombo() { return rootCombo; }
    // modeCombo's own visibility flag stands for the whole slice row, so code that hides or shows
    // the row has to include that combo.
    bool isSliceRowVisible() const { return modeCombo.isVisible(); }
    juce::Rectangle<int> getToolStripBounds() const { return toolStrip; }

    // The Export menu's result as a user would pick it (0 dismissed).
    void exportMenuChosen (int result);
    // The Slice toggle: shows or hides the slice row.
    void setSliceMode (bool on);

    // Empty until an owner assigns it, and calling an empty std::function throws, so test it
    // before the call.
    std::function<void()> onSlicesExported;

    // --- canvas gestures, in canvas coordinates ---
    void canvasMouseMove (const juce::MouseEvent& e);
    void canvasMouseDown (const juce::MouseEvent& e);
    void canvasMouseDrag (const juce::MouseEvent& e);
    void canvasMouseUp (const juce::MouseEvent& e);
    void canvasMouseDoubleClick (const juce::MouseEvent& e);
    void canvasMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

private:
    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void buttonClicked (ButtonId id);
    void syncControls();
    void updateHeaderText();
    void updateScrollBar();
    void updateExportButton();
    void queueAnalysis (std::shared_ptr<const std::vector<float>> mono, double rate, uint64_t generation);
    WaveformViewState viewState() const;

    SampleEditModel model;
    SkinManager& skins;
    WaveformCanvas canvas { *this };
    // `false` makes the bar horizontal.
    juce::ScrollBar scrollBar { false };
    juce::Label title, info, status, loopLabel { {}, "Loop:" }, rootLabel { {}, "Root:" }, fineLabel { {}, "Fine:" },
        sensLabel { {}, "Sens" }, gapLabel { {}, "Gap" };
    std::array<std::unique_ptr<EditorIconButton>, numButtons> buttons;
    juce::ComboBox loopCombo, rootCombo, modeCombo;
    juce::ToggleButton oneShot { "One-Shot" }, sliceToggle { "Slice" }, zeroX { "Zero-X" }, choke { "Choke" };
    juce::Slider fine, sens, gap;
    juce::TextButton exportButton { "Export" };
    juce::Rectangle<int> toolStrip;
    std::vector<float> separators;
    bool syncingControls = false;

    // paintWaveform reads the like-named values of WaveformViewState: hoverEdge 1 is the selection
    // start and 2 its end, and dragMode 5 or 6 marks the same edge as being dragged. In
    // draggedMarker, -1 matches what sliceIndexAt returns for no marker.
    int dragMode = 0, dragAnchor = 0, hoverEdge = 0, draggedMarker = -1;
    double panStartViewStart = 0.0, panStartX = 0.0;

    // One thread, so jobs run one after another. Members are destroyed in reverse order, so the
    // pool, declared last, goes first and stops its worker while the model and controls still
    // exist. Keep it below anything a job may use.
    juce::ThreadPool analysisPool { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditorComponent)
};

// The editor's own top-level window; openers keep one and retarget it.
class SampleEditorWindow : public juce::DocumentWindow
{
public:
    SampleEditorWindow (AudioEngine& engine, SkinManager& skins, int instrumentIndex, std::function<void()> onSampleCommitted,
                        std::function<void()> onClose, int padIndex = -1, int clipId = -1);

    void showInstrumentSample (int instrumentIndex, int padIndex);
    void showAudioClip (int clipId);
    int getInstrumentIndex() const;
    // Yields nullptr when the window has no content or the content is of another type, so callers
    // check before using it.
    SampleEditorComponent* getEditor() const { return dynamic_cast<SampleEditorComponent*> (getContentComponent()); }
    void closeButtonPressed() override;

    std::function<void()> onClose;
};
} // namespace velmora
