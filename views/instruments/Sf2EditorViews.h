/*
 * Splits the SoundFont editor's display into classes nested in Sf2EditorComponent, each working
 * through a reference to the editor, which therefore has to outlive them. JUCE calls the canvases
 * and list models, and these read the editor's state or change it and pass notes and program
 * changes to its engine.
 */
#pragma once

#include "views/instruments/Sf2Editor.h"
#include "ui/FxLookAndFeel.h"

// The SoundFont editor's canvases, list models and look; shared by the
// editor's two source files only.
namespace velmora
{
namespace sf2ui
{
// background, panel, outline, accent, light accent, orange, text, dim text
const std::array<juce::Colour, 8>& editorPalette();
// Takes any index and repeats every six, so zone 6 has the colour of zone 0.
juce::Colour zoneColour (int zoneIndex);
void drawSectionPanel (juce::Graphics&, juce::Rectangle<int> area);

// Replaces the button background, the button font and a set of colours; the rest comes from the
// base look. Components do not own their look, so an instance must outlive those using it.
class Sf2Laf : public fx::ui::FxLookAndFeel
{
public:
    Sf2Laf();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool over, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
} // namespace sf2ui

class Sf2EditorComponent::KeymapPianoCanvas : public juce::Component
{
public:
    explicit KeymapPianoCanvas (Sf2EditorComponent& e) : editor (e) {}

    // Made afresh from the current bounds on each call, so painting and hit tests agree after a
    // resize with nothing to invalidate.
    Sf2KeymapGeometry geometry() const { return Sf2KeymapGeometry (getLocalBounds().toFloat()); }
    int zoneAt (juce::Point<float> p) const { return geometry().zoneAt (editor.currentPreset(), p); }
    int keyAt (juce::Point<float> p, float& velocity) const { return geometry().keyAt (p, velocity); }
    void auditionKey (int note, float velocity);
    void release();
    int getHeldNote() const noexcept { return heldNote; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    Sf2EditorComponent& editor;
    // -1 when nothing sounds; otherwise the note whose note-off is still owed.
    int heldNote = -1;
};

// Takes no input, and has to be repainted by whoever changes the selected zone or its data.
class Sf2EditorComponent::ZoneWaveformCanvas : public juce::Component
{
public:
    explicit ZoneWaveformCanvas (Sf2EditorComponent& e) : editor (e) {}
    void paint (juce::Graphics&) override;

private:
    Sf2EditorComponent& editor;
};

class Sf2EditorComponent::PresetListModel : public juce::ListBoxModel
{
public:
    explicit PresetListModel (Sf2EditorComponent& e) : editor (e) {}
    int getNumRows() override { return (int) editor.presetRows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

private:
    Sf2EditorComponent& editor;
};

class Sf2EditorComponent::ZoneListModel : public juce::ListBoxModel
{
public:
    explicit ZoneListModel (Sf2EditorComponent& e) : editor (e) {}
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    Sf2EditorComponent& editor;
};
} // namespace velmora
