/*
 * Lays out the pad sampler's editor: one component that holds the edited slot, the child views
 * that show it, and a window around the component. The pad grid, waveform, filter bar and velocity
 * panel each keep a reference back to that component, so they draw from its state and hand mouse
 * input to its methods. The slot under edit is a local copy, editSlot; an edit changes that copy
 * and then goes out through pushPadToEngine. The flag updatingControls marks moments when a
 * control's change must not count as an edit. Pads, zones and drop targets are plain indices, with
 * -1 for none.
 */
#pragma once

#include "document/SampleSlot.h"
#include "engine/SamplerTypes.h"
#include "ui/FxLookAndFeel.h"
#include "views/sampler/PadSamplerLogic.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora
{
// References are enough for these two classes here, so a source file that calls into the engine
// has to include its header itself.
class AudioEngine;
class SkinManager;
class SamplerPadComponent;

// The pad grid: reads everything it shows from its owner.
class PadMatrixCanvas : public juce::Component
{
public:
    // The owner builds this canvas while its own members are still being initialised, so the
    // constructor may store the reference but must not read members declared after `matrix`, such
    // as `regions`.
    explicit PadMatrixCanvas (SamplerPadComponent& owner);

    // A resize runs this through resized(). A new layout number does not resize the canvas by
    // itself, so whoever changes it has to ask for new cells as well.
    void layoutPads();
    // Test the result before using it as an index: the gaps between cells and the outer margin
    // belong to no pad and give -1.
    int padAt (juce::Point<float> p) const { return padsampler::padAt (cells, p); }
    const std::vector<padsampler::PadCell>& getCells() const { return cells; }

    void paint (juce::Graphics&) override;
    void resized() override { layoutPads(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { pressedPad = -1; }

private:
    SamplerPadComponent& owner;
    std::vector<padsampler::PadCell> cells;
    // Holds -1 between presses; mouseUp puts that back unconditionally, so a later gesture can't
    // inherit a pad from an earlier one.
    int pressedPad = -1;
};

// The selected pad's overview with its start and end markers.
class PadWaveformCanvas : public juce::Component
{
public:
    explicit PadWaveformCanvas (SamplerPadComponent& owner);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { dragMarker = 0; }

    juce::Rectangle<float> waveArea() const;

private:
    void moveMarker (float mouseX);

    SamplerPadComponent& owner;
    // Zero between presses, restored by mouseUp wherever the mouse is released.
    int dragMarker = 0;
};

// Implements two separate drag interfaces because JUCE reports drags that start inside the
// application and files dragged in from the desktop through different callbacks. Timer is a
// private base, so other classes can't start or stop it.
class SamplerPadComponent : public juce::Component,
                            public juce::DragAndDropTarget,
                            public juce::FileDragAndDropTarget,
                            private juce::Timer
{
public:
    // The engine and skin manager are kept as references and must outlive this component.
    SamplerPadComponent (AudioEngine&, SkinManager&, int instrumentIndex);
    // Must be defined where ModPanel, VelPanel and DualFilterBar are complete types: the
    // unique_ptr members delete them, and here they are only declared.
    ~SamplerPadComponent() override;

    // Takes a button's look from its toggle state and, for toggle buttons, from the button text as
    // well.
    class VelmoraSamplerLookAndFeel : public fx::ui::FxLookAndFeel
    {
    public:
        VelmoraSamplerLookAndFeel();
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    };

    // What is remembered for every pad, loaded or not, while the full SampleSlot is held just for
    // the one under edit.
    struct PadSummary
    {
        bool loaded = false;
        juce::String name;
        SampleSlotParams params;
    };

    // Both callbacks stay empty until someone assigns them. Calling an empty std::function throws,
    // so test before the call.
    std::function<void()> onInstrumentChanged;
    std::function<void (int instrument, int pad)> onOpenWaveEditor;

    void setInstrument (int index);
    void reloadFromEngine();
    void selectPad (int pad, bool audition, float velocity);
    void refreshPadControls();
    // Change editSlot first and call this afterwards, as the morph button does; the other way
    // round the new value would miss the push.
    void pushPadToEngine();
    void updateViewButtons();
    void setLayout (int layout);
    void setBaseNote (int note);
    void setVelocityView (bool on);
    void showPadContextMenu (int pad, juce::Point<int> screenPosition);
    void handlePadMenuItem (int pad, int item);
    void promptLoadSampleForPad (int pad);
    void promptAddLayerForPad (int pad);
    void promptImportKit();
    void importKitFromFile (const juce::File& file);
    bool loadSampleChosen (int pad, const juce::File& file);
    bool addLayersChosen (int pad, const juce::Array<juce::File>& files);
    bool setPadLayerMode (int pad, int mode);
    void selectZone (int zone);
    void syncZoneSelection (int previousOwner);
    void splitZone();
    void removeZone();
    // x is in the velocity panel's own coordinates, not this component's.
    void clickZoneAt (float x);
    // Boundary i lies between zones i and i + 1. The velocity comes straight from the mouse and
    // can be below 1 or above 127.
    void dragBoundaryTo (int boundary, int velocity);
    // Handle 1 is the low cut and 2 the high cut. The fraction is measured across the plot and
    // leaves 0 to 1 when the mouse does: in a bar 200 wide, x = 0 gives -8 / 184, about -0.04.
    void dragFilterHandle (int handle, float fraction);
    // A press on the filter bar: the filter goes on and the handle jumps to the press.
    void pressFilterHandle (int handle, float fraction);
    void clearSelectedPad();

    // The menu of a pad, built as it would be shown.
    juce::PopupMenu buildPadMenu (int pad);

    int getLayout() const { return layout; }
    int getBaseNote() const { return baseNote; }
    int getSelectedPad() const { return selectedPad; }
    int getSelectedZone() const { return selectedZone; }
    int getDropTargetPad() const { return dropTargetPad; }
    int getInstrumentIndex() const { return instrument; }
    int padCount() const;
    bool isVelocityView() const { return velocityView; }
    bool isUpdatingControls() const { return updatingControls; }
    bool isSelectedLoaded() const;
    juce::String getInfoText() const { return infoLabel.getText(); }
    const SampleSlot& getEditSlot() const { return editSlot; }
    // A write through this reference changes the local copy alone; showing it and sending it on
    // are separate calls.
    SampleSlot& getEditSlotForEdit() { return editSlot; }
    const std::vector<PadVelocityZone>& getZones() const { return editSlot.velZones; }
    bool getZoneMorph() const { return editSlot.velInterp; }
    const std::array<PadSummary, 64>& getSummaries() const { return padSummaries; }
    const PadStates& getPadStates() const { return padStates; }
    AudioEngine& getEngine() { return engine; }
    PadMatrixCanvas& getMatrix() { return matrix; }
    PadWaveformCanvas& getWaveform() { return waveform; }
    // Returned as a plain Component because DualFilterBar is private. The body has to live where
    // that class is complete, since the conversion to its base needs the definition.
    juce::Component& getFilterBar();
    juce::Component& getVelPanel();
    juce::Slider* findKnob (const juce::String& name);
    juce::ToggleButton* findToggle (const juce::String& name);
    // lfo must be 0 or 1 and the boxes must already exist, as neither the index nor the pointer is
    // checked.
    juce::ComboBox& getLfoShapeBox (int lfo) { return *lfoShapeBoxes[(size_t) lfo]; }
    juce::ComboBox& getTriggerBox() { return triggerBox; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int x, int y) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    int padIndexAtPoint (juce::Point<int> local) const;

private:
    // Pairs a slider with the two functions that read its value from a slot and write it back, so
    // code can loop over modKnobs without knowing which field each one edits.
    struct ModKnob
    {
        int section = 0;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> label;
        std::function<float (const SampleSlot&)> getter;
        std::function<void (SampleSlot&, float)> setter;
    };
    // Being nested, these classes may use the component's private members, which is how the filter
    // bar and velocity panel reach editSlot directly.
    class ModPanel;
    class DualFilterBar;
    class VelPanel;
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
    };

    void timerCallback() override;
    void buildModPanel();
    void addModKnob (int section, const juce::String& label, double min, double max, double step,
                     const juce::String& suffix, double initial, std::function<float (const SampleSlot&)> getter,
                     std::function<void (SampleSlot&, float)> setter);
    void refreshModPanel();
    void layoutModSection (int section, const juce::String& caption, int knobCount, int lfo,
                           juce::Rectangle<int>& remaining);
    Knob& addKnob (const juce::String& name, double min, double max, double step, const juce::String& suffix,
                   double mid, std::function<void (double)> onChange, bool autoOn = false, juce::ToggleButton* toggle = nullptr);
    void setDropTarget (int pad);
    void hoverAt (juce::Point<int> local);
    bool loadIntoPad (int pad, const juce::File& file);
    void afterLoad (int pad, float velocity);
    void paintEnvelopes (juce::Graphics&);
    void layoutSections();

    AudioEngine& engine;
    SkinManager& skins;
    int instrument = 0;

    // Declared ahead of the widgets and therefore destroyed after them, so it is still there while
    // they are torn down.
    VelmoraSamplerLookAndFeel lookAndFeel;
    // A member rather than a local because a JUCE chooser launched asynchronously must stay alive
    // until its dialog has finished.
    std::unique_ptr<juce::FileChooser> chooser;

    int layout = 1, baseNote = 36, selectedPad = 0, dropTargetPad = -1;
    // While this is set, the morph button's handler returns without touching editSlot or pushing
    // anything.
    bool updatingControls = false;
    // Sized for the largest layout, 8x8; the keyboard layout uses entries 0 to 24.
    std::array<PadSummary, 64> padSummaries;
    SampleSlot editSlot;
    PadStates padStates;

    std::unique_ptr<ModPanel> modPanel;
    std::vector<std::unique_ptr<ModKnob>> modKnobs;
    std::array<std::unique_ptr<juce::ComboBox>, 2> lfoShapeBoxes;
    std::unique_ptr<VelPanel> velPanel;

    juce::TextButton waveButton { "WAVE" }, velocityButton { "VELOCITY" };
    bool velocityView = false;
    // selectedZone indexes editSlot.velZones. The list can shrink, so check the index against its
    // size before use, as the velocity panel's paint does.
    int selectedZone = -1, zoneOwnerPad = -1;
    SampleSlotParams mainParams;

    juce::Label titleLabel, baseLabel { {}, "Base:" }, voicesLabel, infoLabel, chokeLabel { {}, "Choke" }, levelLabel { {}, "Level" };
    // One for each layout number, 0 to 4.
    std::array<std::unique_ptr<juce::TextButton>, 5> layoutButtons;
    juce::ComboBox baseBox, triggerBox, chokeBox, vintageBox;
    juce::TextButton panicButton { "Panic" }, importKitButton { "Import Kit" };
    juce::TextButton loadButton { "Load" }, waveEditButton { "Wave Edit" }, clearButton { "Clear" };
    juce::TextButton standardButton { "Standard" }, vintageButton { "Vintage" };
    // The look and feel compares these three texts exactly to choose its drawing, so a new caption
    // here needs the same change there.
    juce::ToggleButton reverseToggle { "Reverse" }, muteToggle { "M" }, soloToggle { "S" };
    juce::ToggleButton ampToggle { "Volume Envelope" }, pitchToggle { "Pitch Envelope" }, filterToggle { "Filter" },
        compToggle { "Compressor" };
    juce::Label velocityCaption { {}, "Velocity" }, engineLabel { {}, "Engine" };
    juce::Slider levelSlider;
    // Held by pointer so that a Knob& from addKnob stays valid when the vector grows.
    std::vector<std::unique_ptr<Knob>> knobs;

    PadMatrixCanvas matrix { *this };
    PadWaveformCanvas waveform { *this };
    std::unique_ptr<DualFilterBar> filterBar;

    padsampler::Regions regions;
    juce::Rectangle<int> ampDisplay, pitchDisplay, grMeter;

    friend class PadMatrixCanvas;
    friend class PadWaveformCanvas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerPadComponent)
};

class SamplerPadWindow : public juce::DocumentWindow
{
public:
    SamplerPadWindow (AudioEngine&, SkinManager&, int instrumentIndex, std::function<void()> onInstrumentChanged,
                      std::function<void (int, int)> onOpenWaveEditor, std::function<void()> onClose);

    void setInstrument (int index);
    void reloadFromEngine();
    SamplerPadComponent& getComponent() { return *component; }
    // JUCE's own handler does nothing but assert, because a DocumentWindow doesn't close itself,
    // so the override is required.
    void closeButtonPressed() override;

private:
    std::unique_ptr<SamplerPadComponent> component;
    std::function<void()> onClose;
};
} // namespace velmora
