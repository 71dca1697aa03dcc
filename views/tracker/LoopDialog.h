#pragma once

#include "ui/SkinManager.h"
#include "document/Instrument.h"
#include "document/LoopLibrary.h"
#include "document/Pattern.h"
#include "views/tracker/LoopPreviewGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::ui
{
struct PreviewNoteEvent
{
    double timeMs = 0.0;
    bool isNoteOn = false;
    int note = 0;
    int column = 0;
    float velocity = 0.0f;
};

// Turns a factory or user loop into a new pattern: the loop list, eight
// options, the result as tracker rows with a looping preview, and the ways
// out (a new pattern in the song, or a loop of the user's own).
class LoopDialog : public juce::Component, public juce::Timer
{
public:
    // Opens the dialog in a modal window over the parent's top-level window.
    static void show (juce::Component* parent, AudioEngine& engine, SkinManager& skins,
                      std::function<void (int)> onPatternCreated);

    LoopDialog (AudioEngine& engine, SkinManager& skins, std::function<void (int)> onPatternCreated);
    ~LoopDialog() override;

    void reloadLoops();
    void refilterList();
    void showSelectionInfo();
    void buildPreviewPattern();
    void createPattern();
    void showSaveAsLoopDialog();
    // The save dialog's result: the name the user typed.
    void saveAsLoop (const juce::String& typedName);
    void setCategory (int newCategory);

    // Preview player.
    void togglePreview();
    void stopPreview();
    void timerCallback() override;
    void scheduleRow (int row, double rowTimeMs);
    double rowMs() const;
    bool isPlaying() const { return playing; }

    const LoopDefinition* selectedLoop() const;
    const std::vector<LoopDefinition>& getAllLoops() const { return allLoops; }
    const std::vector<int>& getFiltered() const { return filtered; }
    const Pattern& getPreviewPattern() const { return previewPattern; }
    int getPreviewInstrument() const { return previewInstrument; }
    int getCategory() const { return category; }
    // How often the preview was rebuilt; a selection must cost only one.
    int getPreviewBuildCount() const { return previewBuildCount; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // The preview's time source, in milliseconds; tests and tools drive it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    class ListModel : public juce::ListBoxModel
    {
    public:
        explicit ListModel (LoopDialog& d) : dialog (&d) {}
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        LoopDialog* dialog;
    };

    class ScrollWatcher : public juce::Viewport
    {
    public:
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }
    };

    class HeaderStrip : public juce::Component
    {
    public:
        HeaderStrip (SkinManager& s, const LoopPreviewGrid& g) : skin (s), grid (&g) {}
        void paint (juce::Graphics&) override;
        int scrollX = 0;

    private:
        SkinManager& skin;
        const LoopPreviewGrid* grid;
    };

    AudioEngine& engine;
    SkinManager& skin;
    std::function<void (int)> onPatternCreated;
    std::vector<Instrument> instruments;
    std::vector<LoopDefinition> allLoops;
    std::vector<int> filtered;
    int category = LoopCategory::Bass;
    std::array<juce::TextButton, 4> categoryButtons;
    juce::TextEditor searchBox;
    std::unique_ptr<ListModel> listModel;
    juce::ListBox loopList;
    juce::Label infoLabel;
    juce::ComboBox instrumentBox, lengthBox;
    juce::Slider transpose, octave, swing, density, velocity, feel;
    std::array<juce::Label, 8> optionLabels;
    LoopPreviewGrid previewGrid;
    std::unique_ptr<ScrollWatcher> viewport;
    std::unique_ptr<HeaderStrip> headerStrip;
    juce::TextButton playButton { "Play" }, saveButton { "Save as loop..." }, createButton { "Create pattern" },
        closeButton { "Close" };
    juce::Label statusLabel;

protected:
    // The engine calls of the preview, watched by tools that report them.
    virtual void previewNoteOn (int note, float velocity, int column);
    virtual void previewNoteOff (int note, int column);
    virtual void previewSilence();

private:
    void addOptionSlider (juce::Slider& slider, double minimum, double maximum, double defaultValue,
                          const juce::String& suffix, const juce::String& tooltip);
    void setStatus (const juce::String& text, juce::Colour colour);
    void syncHeaderScroll();

    Pattern previewPattern;
    bool suppressRebuild = false;
    std::vector<PreviewNoteEvent> events;
    std::vector<int> heldNotes;
    bool playing = false;
    double startMs = 0.0;
    int lastScheduledRow = -1;
    int previewInstrument = -1;
    int optionsX = 0, previewTop = 0;
    int previewBuildCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopDialog)
    JUCE_DECLARE_NON_COPYABLE (LoopDialog)
};
} // namespace velmora::ui
