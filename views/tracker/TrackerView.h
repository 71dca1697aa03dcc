#pragma once

#include "ui/StudioIconButton.h"
#include "engine/MidiRecordQueues.h"
#include "views/tracker/TrackerGrid.h"
#include "views/tracker/TrackerMidiRecord.h"
#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
using tracker::ColumnInfo;
using tracker::EditedPatternRef;

// The tracker panel: one pattern, or several side by side, as a grid of note
// and effect columns with the edited row held in a band in the middle; typed
// notes and values, MIDI recording, the pattern's shape and the tracker
// defaults in its toolbar, and captured arpeggios.
class TrackerView : public juce::Component, public juce::ScrollBar::Listener, public juce::Timer
{
public:
    TrackerView (AudioEngine& engine, SkinManager& skins);
    ~TrackerView() override;

    using EntryField = tracker::EntryField;

    // What the view asks of the world outside the song: the time, whether a
    // key is down, whether it has the keyboard focus and whether it is on
    // screen. Tests and the harness replace them to drive the view headless.
    struct Host
    {
        std::function<double()> nowMs;
        std::function<bool (int keyCode)> isKeyDown;
        std::function<bool()> hasFocus;
        std::function<bool()> isShowing;
    };
    void setHost (Host newHost);

    void setEditedClip (int clipId, int track);
    void setEditedPattern (int patternId, int track);
    void setEditedClips (const std::vector<int>& clipIds);
    void setEditedPatterns (const std::vector<int>& patternIds, const std::vector<int>& trackIndices);
    void showMultiplePatterns (const std::vector<EditedPatternRef>& entries);
    void syncSelectedInstrument();
    void syncControlsFromPattern();
    void syncVis();

    void updatePatternGrid (int beats, int lpb, int noteCols, int fxCols);
    void playPatternPreview();
    void saveDefaults();
    bool saveTrackerDefaultsFile (juce::String* error = nullptr);
    // Tells the user of a failure a tooltip alone would hide (a save of the defaults).
    std::function<void (const juce::String& title, const juce::String& text)> onWarning;
    void showAddColumnMenu (int noteColumn, juce::Point<int> screenPos);
    void showColumnMenu (int fxColumn, juce::Point<int> screenPos);
    void showEffectReference();
    // The menus' result handlers, as the asynchronous menus call them.
    void addColumnChosen (int noteColumn, int itemId);
    void columnMenuChosen (int fxColumn, int itemId);
    void showMidiRecordMenu();
    void midiRecordMenuChosen (int itemId);
    void toggleMidiRecord();

    // One 60 Hz step of the timer.
    void tick();
    // How the timer runs: off screen, at its own rate, or resting.
    const PollingPace& getPollingPace() const noexcept { return pace; }

    // The main window's track fan-out sets these; the tracker keeps its own
    // edited track and play row.
    int selectedTrack = 0;
    int cachedPlayRow = -1;

    std::function<void (int)> onInstrumentPicked;
    std::function<void()> onTracksChanged;
    std::function<void()> onPlaybackStarted;
    // Space: the program's play request, which may refuse to play and say
    // why; without it the engine's transport is toggled.
    std::function<void()> onTogglePlay;
    // Each area the timer asks to repaint, before it asks; tests count them.
    std::function<void (juce::Rectangle<int>)> onTimerRepaint;

    // --- what tests and the harness read -----------------------------------
    int getEditedClip() const noexcept { return editedClipId; }
    int getEditedPattern() const noexcept { return editedPatternId; }
    int getEditedTrack() const noexcept { return editedTrack; }
    int getSelectedInstrument() const noexcept { return selectedInstrument; }
    int getCursorRow() const noexcept { return cursorRow; }
    int getCursorColumn() const noexcept { return cursorColumn; }
    int getCursorField() const noexcept { return cursorField; }
    int getFirstVisibleColumn() const noexcept { return firstVisibleColumn; }
    double getDisplayedRow() const noexcept { return displayedScrollRow; }
    int getPlayRow() const noexcept { return playRow; }
    int getOctave() const noexcept { return octave; }
    int getEditStep() const noexcept { return editStep; }
    bool isMultiplePatternMode() const noexcept { return entries.size() >= 2; }
    const std::vector<ColumnInfo>& getLayout() const noexcept { return layout; }
    const std::vector<EditedPatternRef>& getEntries() const noexcept { return entries; }
    const midirec::Settings& getMidiSettings() const noexcept { return midiSettings; }
    int getCacheRebuildCount() const noexcept { return cacheRebuilds; }
    // Forgets the row image; the next paint builds it again.
    void invalidateCache() { cacheKey.skinIndex = -1; }
    juce::String getHeaderText() const { return headerLabel.getText(); }

    juce::ComboBox& getLengthBox() noexcept { return lengthBox; }
    juce::ComboBox& getLpbBox() noexcept { return lpbBox; }
    juce::ComboBox& getColumnsBox() noexcept { return columnsBox; }
    juce::ComboBox& getOctaveBox() noexcept { return octaveBox; }
    juce::ComboBox& getStepBox() noexcept { return stepBox; }
    juce::Button& getRecArmButton() noexcept { return recArmButton; }
    juce::Button& getFollowButton() noexcept { return followButton; }
    juce::Button& getMultiViewButton() noexcept { return multiViewButton; }
    juce::Button& getSaveDefaultsButton() noexcept { return saveDefaultsButton; }
    juce::Button& getPatStartButton() noexcept { return patStartButton; }
    juce::TextButton& getMidiButton() noexcept { return midiButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override { tick(); }

private:
    struct CacheKey
    {
        uint64_t generation = 0;
        int patternId = 0, listGeneration = 0, firstVisible = 0, width = 0, rowHeight = 0, skinIndex = -1;
        bool operator== (const CacheKey&) const = default;
    };
    struct HeldKey
    {
        int keyCode = 0, note = 60, instrument = 0, column = 0;
    };
    struct ArpGesture
    {
        bool active = false, started = false;
        int patternId = -1, column = 0, row = 0, instrument = 0, stepsWritten = 0;
        double startMs = 0.0;
        std::vector<int> notes;
    };
    struct LiveSlot
    {
        int note = -1, track = 0, patternId = -1, column = 0, row = 0;
        bool pad = false;
    };

    void buildToolbar();
    void syncCombos();
    void rebuildPatternCacheIfNeeded();
    // Paints the row image's bands that rows first..end-1 fall in, once each.
    void paintRowBands (int firstRow, int endRow);
    int rowCount() const;
    int rowHeight() const;
    int centreY() const;
    void ensureCursorVisible();
    void advanceCursor (int rows);
    void activateEntry (int group);
    bool isEditedPatternFrozen() const;
    // Runs an edit on the edited pattern unless it is missing or frozen.
    bool editPattern (int patternId, const std::function<void (Pattern&)>& edit);
    void resetCursor();

    bool handleNoteKey (const juce::KeyPress& key, int semitone);
    void handleNoteOffKey();
    void dropReleasedChordKeys();
    void checkArpRelease();
    void writeFxSteps();
    void endFxGesture();
    void releaseAllKeys();

    void applyMidiRecordSettings();
    void drainMidiRecordEvents();
    void recordLiveEvent (const midirec::Event& event);
    void recordStepEvent (const midirec::Event& event);
    void pollSkipLearning();
    bool writeRecordedNote (int j, int row, int note, int velocity, int delay, LiveSlot* slot);

    void followPlayingClips();
    void timerRepaint (juce::Rectangle<int> area);
    // Where the grid's row image lands for the displayed row.
    int rowImageY() const;
    juce::Rectangle<int> gridArea() const;
    bool computeLivePlayRowFrac (double& rowFrac, int& row, bool allowSwitch);

    bool recArmOn() const { return recArmButton.getToggleState(); }
    bool followOn() const { return followButton.getToggleState(); }
    double now() const;
    bool keyDown (int keyCode) const;
    bool focused() const;
    bool showing() const;

    AudioEngine& engine;
    SkinManager& skins;
    Host host;

    int editedClipId = -1, editedPatternId = -1, editedTrack = 0;
    std::vector<EditedPatternRef> entries, requestedEntries;
    int activeEntry = 0, listGeneration = 0;
    bool multiPatternEnabled = true;
    std::vector<ColumnInfo> layout;

    int cursorRow = 0, cursorColumn = 0, cursorField = 0, firstVisibleColumn = 0;
    double targetScrollRow = 0.0, displayedScrollRow = 0.0;
    int playRow = -1;
    int octave = 4, editStep = 1, selectedInstrument = 0;

    juce::Image rowImage;
    CacheKey cacheKey;
    bool cachePatternFound = false;
    std::vector<Pattern> cachePatterns;
    tracker::RowImageInput cacheInput;
    std::vector<bool> paintedBands;
    int cacheRows = 1, cacheBeats = 1, cacheLpb = 1, cacheNoteColumns = 1, cacheFxColumns = 0;
    int cacheRebuilds = 0;

    StudioIconButton patStartButton, patPlayButton, patStopButton, recArmButton;
    juce::TextButton midiButton { "MIDI" };
    juce::Label headerLabel;
    juce::ComboBox lengthBox, lpbBox, columnsBox, octaveBox, stepBox;
    StudioIconButton saveDefaultsButton, followButton, multiViewButton, fxRefButton;
    juce::ScrollBar hScroll { false };

    // Chord spread of the computer keyboard and the arpeggiator capture.
    std::vector<HeldKey> chordKeys;
    int chordRow = 0, chordColumn = 0;
    std::vector<HeldKey> arpKeys;
    ArpGesture gesture;
    std::array<int, Pattern::kMaxNoteColumns> lastSounded {};

    // MIDI recording.
    midirec::Settings midiSettings;
    bool learningSkip = false;
    std::array<LiveSlot, 32> liveSlots {};
    std::array<int, 32> stepSlots {};
    int stepChordCounter = 0, stepChordRow = 0;
    std::vector<midirec::Event> pendingEvents;

    // Playback following.
    bool wasPlaying = false;
    std::vector<int> followedClips;
    uint64_t playCacheGeneration = ~(uint64_t) 0;
    // What the last paint showed, so the timer repaints only on a change.
    uint64_t paintedGeneration = 0;
    bool paintedPlaying = false;
    int paintedPlayRow = -1, paintedImageY = 0;
    int timerRepaints = 0;

    void tickStep();
    // Keys or a learn still waiting on the timer, shown or not.
    bool holdsKeysOrLearns() const;
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { *this, *this, 1000 / 60 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerView)
};
} // namespace velmora::ui
