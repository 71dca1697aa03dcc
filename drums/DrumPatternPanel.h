#pragma once

#include "document/LoopLibrary.h"
#include "document/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class VelmoraDrumsProcessor;

// Auditions the factory drum loops on the drum machine's current kit and
// turns one into a pattern of the open song.
class DrumPatternPanel : public juce::Component, public juce::ListBoxModel, private juce::Timer
{
public:
    struct PreviewEvent
    {
        double timeMs = 0.0;
        int pad = 0;
        float velocity = 0.0f;
    };

    explicit DrumPatternPanel (VelmoraDrumsProcessor& processor);
    ~DrumPatternPanel() override;

    // The loop at `index` of the drum loops converted at a length of 4, 8 or
    // 16 beats for `instrument`.
    static velmora::Pattern convertLoop (const velmora::LoopDefinition& loop, int lengthBeats, int instrument);
    // The pads a pattern sounds, timed from the loop start at `tempo`; fills the loop length.
    static std::vector<PreviewEvent> previewEvents (const velmora::Pattern& pattern, double tempo, double& loopMs);
    // Calls `play` for every event due after `lastMs` up to `posMs`. When the
    // caller is more than a pass late only the current pass plays, so a stalled
    // message thread does not burst out every missed hit at once.
    static void playDue (const std::vector<PreviewEvent>& events, double loopMs, double lastMs, double posMs,
                         const std::function<void (const PreviewEvent&)>& play);

    void selectLength (int index);
    void rebuildPreview();
    void startPreview();
    void stopPreview();
    void togglePreview();
    void createPatternInProject();
    // One preview step, as the 5 ms timer runs it.
    void tick() { timerCallback(); }

    bool isPlaying() const noexcept { return playing; }
    int getLengthIndex() const noexcept { return lengthIndex; }
    const std::vector<PreviewEvent>& getPreviewEvents() const noexcept { return events; }
    double getLoopLengthMs() const noexcept { return loopLengthMs; }
    const std::vector<const velmora::LoopDefinition*>& getDrumLoops() const noexcept { return drumLoops; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getDetailsText() const { return detailsLabel.getText(); }
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getCreateButton() noexcept { return createButton; }
    juce::TextButton& getLengthButton (int index) noexcept { return lengthButtons[(size_t) juce::jlimit (0, 2, index)]; }

    // The preview's clock in milliseconds; tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    const velmora::LoopDefinition* selectedLoop() const;
    void setStatus (const juce::String& text, juce::Colour colour);

    VelmoraDrumsProcessor& processor;
    std::vector<const velmora::LoopDefinition*> drumLoops;
    juce::ListBox list { "drumPatterns", this };
    juce::TextButton playButton { "PLAY" }, createButton { "CREATE PATTERN" };
    std::array<juce::TextButton, 3> lengthButtons;
    juce::Label detailsLabel, statusLabel;
    int lengthIndex = 1;
    velmora::Pattern previewPattern;
    std::vector<PreviewEvent> events;
    double loopLengthMs = 0.0, startMs = 0.0, lastPositionMs = -1.0;
    bool playing = false;
};
