#pragma once

#include "ui/StudioIconButton.h"
#include "views/arrangement/ArrangementTimeline.h"
#include "views/arrangement/DragDescriptions.h"
#include "views/arrangement/SplitTrackDialog.h"
#include "views/arrangement/TextStamps.h"
#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <type_traits>
#include <functional>
#include <unordered_map>
#include <set>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
struct AutomationTarget;
struct Skin;
}

namespace velmora::ui
{
// One item of a menu with the submenu titles leading to it ("A/B"), for
// tools and tests that read what a menu offers.
struct PopupMenuLine
{
    int id = 0;
    juce::String text;
    bool enabled = true, ticked = false;
    juce::String path;
    juce::Colour colour;
};
// Items with an id, in menu order, submenus in place.
std::vector<PopupMenuLine> flattenPopupMenu (const juce::PopupMenu& menu);

// "Volume [Multiply]": the name and how the lane blends with the base value.
juce::String automationItemText (const AutomationTarget& target);

// The song timeline: a ruler with the loop region and the play head, one
// header and band per track, pattern clips with note previews, audio clips
// with their waveforms, and expanded automation lanes. It keeps only view
// state and a cache of what it draws, rebuilt when the edit counter moves.
class ArrangementView : public juce::Component,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget,
                        public juce::ScrollBar::Listener,
                        public juce::Timer
{
public:
    ArrangementView (AudioEngine& engine, SkinManager& skins);
    ~ArrangementView() override;

    // --- owner callbacks (each may be empty) --------------------------------
    std::function<void (int clipId, int trackIndex)> onClipSelected;
    std::function<void (const std::vector<int>& clipIds)> onClipsSelected;
    std::function<void (int clipId, int trackIndex)> onEditClipInTracker;
    std::function<void (int audioClipId, int trackIndex)> onOpenAudioClipEditor;
    std::function<void (int trackIndex)> onTrackSelected;
    std::function<void()> onTracksChanged;
    std::function<void()> onPatternsChanged;
    // Shows a warning; by default an asynchronous alert. Tools and tests
    // take the texts instead.
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;
    std::function<void (const juce::String& title, const juce::String& text)> showInfo;
    // Asks for a custom controller number and label for the track's new lane;
    // by default in an alert window whose "Add Lane" calls addCustomControllerLane.
    std::function<void (int track)> askCustomController;
    // Opens the split dialog; by default in its own window.
    std::function<void (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                        std::function<void (std::set<int>)> onSplit, const juce::String& explanation)>
        openSplitDialog;

    // Also clears the multi-selection.
    void setSelectedClip (int clipId);
    // No clip selected, none in the multi-selection: another panel now says what the tracker shows.
    void clearClipSelection() { setSelectedClip (-1); }
    // Also the engine's selected track (never below 0).
    void setSelectedTrack (int trackIndex);
    int getSelectedClip() const noexcept { return selectedClipId; }
    int getSelectedTrack() const noexcept { return selectedTrack; }
    const std::set<int>& getMultiSelection() const noexcept { return multiSelection; }
    bool isClipSelected (int clipId) const noexcept;
    // Selects the ids as one multi-selection (one id selects that clip alone)
    // and tells the owner.
    void applyMultiSelection (const std::set<int>& clipIds);

    // --- view state ---------------------------------------------------------
    double getPixelsPerBeat() const noexcept { return pixelsPerBeat; }
    double getScrollBeats() const noexcept { return scrollBeats; }
    int getScrollY() const noexcept { return scrollY; }
    double getGridBeats() const noexcept { return gridBeats; }
    void setPixelsPerBeat (double newPixelsPerBeat);
    void setScrollBeats (double beats);
    void setScrollY (int pixels);
    bool isFollowing() const;

    // --- geometry (view coordinates) ----------------------------------------
    TimelineGeometry geometry() const noexcept { return { cache, pixelsPerBeat, scrollBeats, scrollY }; }
    double snapBeat (double beat) const noexcept { return velmora::ui::snapBeat (beat, gridBeats); }
    int trackY (int track) const noexcept { return geometry().trackY (track); }
    int trackAtY (float y) const noexcept { return geometry().trackAtY (y); }
    int clipAtPoint (juce::Point<float> p, bool& onRightEdge);
    int audioClipAtPoint (juce::Point<float> p, AudioHitZone& zone);
    int loopHandleAt (juce::Point<float> p) const noexcept { return geometry().loopHandleAt (p); }

    void refreshRenderCacheIfNeeded();
    void updateScrollBars();
    const ArrangementCache& getRenderCache() const noexcept { return cache; }
    int getReadyAssetCount() const noexcept { return (int) readyAssetCount; }

    // Painting draws what does not move (everything but the play head, the
    // header meters, drop hints and the rubber band) once into an image and
    // blends it until the song, the view state or the skin changes. Off, every
    // paint draws the whole frame, which must look the same.
    void setLayerImageEnabled (bool enabled);
    int getLayerImageBuildCount() const noexcept { return layerBuilds; }
    // How often following the play head moved the image instead.
    int getLayerImageShiftCount() const noexcept { return layerShifts; }
    // Each area the timer asks to repaint, before it asks; tests count them.
    std::function<void (juce::Rectangle<int>)> onTimerRepaint;

    // --- toolbar ------------------------------------------------------------
    StudioIconButton& getAddTrackButton() noexcept { return addTrackButton; }
    juce::ComboBox& getQuantizeBox() noexcept { return quantizeBox; }
    juce::Slider& getZoomSlider() noexcept { return zoomSlider; }
    StudioIconButton& getFollowButton() noexcept { return followButton; }
    juce::TextButton& getAutoButton() noexcept { return autoButton; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontalBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return verticalBar; }
    // The "+ Auto" button's click: a lane for the last touched parameter, or
    // the automation menu when nothing was touched yet.
    void addLaneForTouchedParameter();
    // Where the automation menu opens: the "+ Auto" button's bottom-left corner on screen.
    juce::Point<int> automationMenuPoint() const;

    // Shows a menu and hands the chosen id (0: dismissed) to the handler; by
    // default asynchronously at the target area. Tools and tests choose instead.
    std::function<void (juce::PopupMenu menu, juce::Rectangle<int> screenTarget, std::function<void (int)> handler)>
        openMenu;

    // --- JUCE ---------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;
    // Runs one timer step even while not showing, for tests and tools.
    void runTimerStep (bool requireShowing);
    // How the timer runs: off screen, at its own rate, or resting.
    const PollingPace& getPollingPace() const noexcept { return pace; }

    // --- editing gestures ------------------------------------------------------
    enum class DragMode
    {
        None = 0,
        ClipDragOut = 1,
        ClipResize = 2,
        Scrub = 3,
        AudioMove = 4,
        AudioResizeEnd = 5,
        AudioStretchEnd = 6,
        AudioTrimStart = 7,
        AudioTrimEnd = 8,
        AudioResizeStart = 9,
        AudioFadeIn = 10,
        AudioFadeOut = 11,
        AudioGain = 12,
        AutomationPoint = 13,
        LoopStart = 14,
        LoopEnd = 15,
        LoopRange = 16
    };
    DragMode getDragMode() const noexcept { return dragMode; }
    bool isRubberBandActive() const noexcept { return marqueeActive; }
    bool isDraggingOut() const noexcept { return dragOutStarted; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The menus the toolbar and the gestures open.
    void showAddTrackMenu();
    void showTrackHeaderContextMenu (int track, juce::Point<int> screenPoint);
    void showClipContextMenu (int clipId, juce::Point<int> screenPoint);
    void showAudioClipContextMenu (int audioClipId, juce::Point<int> screenPoint);
    void showAudioInputMenu (int track, juce::Point<int> screenPoint);
    void showMidiRouteMenu (int track, juce::Point<int> screenPoint);
    void showAddAutomationMenu (int track, juce::Point<int> screenPoint);
    // The custom controller dialog's "Add Lane": the number clamped to 0..127.
    void addCustomControllerLane (int track, const juce::String& ccText, const juce::String& label);

    // Which instruments of a track or of a clip's pattern move to a new track.
    void showSplitTrackDialog (int track);
    void showSplitClipDialog (int clipId);

    // --- drops and new tracks -------------------------------------------------
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void handleInstrumentDrop (const InstrumentDragPayload& payload, int track, double beat, bool onHeader);
    void handleInstrumentDropNewTrack (const InstrumentDragPayload& payload, bool inTimeline, double beat);

    enum class TrackKind
    {
        Tracker = 0,
        Audio = 1,
        Midi = 2
    };
    void addTrackOfType (TrackKind kind);
    void addNewTrack();

    // --- drawing routines ---------------------------------------------------
    void paintAudioClip (juce::Graphics&, const AudioClip& clip, const Skin& skin, int rowsTop, int xr, int yb);
    void paintAutomationLane (juce::Graphics&, int trackIndex, int laneIndex, int laneTop, const AutomationLane& lane,
                              const Skin& skin, int timelineWidth, int xr);
    static void paintTrackKindIcon (juce::Graphics&, juce::Rectangle<float> area, int kind, juce::Colour trackColour,
                                    const Skin& skin);

    // Drop hints, shown while a drag is over the view. The drop handling
    // fills them; painting only reads them.
    using DropHint = ArrangementDropHint;
    void setDropHint (const DropHint& hint);
    const DropHint& getDropHint() const noexcept { return dropHint; }

    // Rubber band, in view coordinates; painted while active.
    void setRubberBand (bool active, juce::Point<float> start, juce::Point<float> end);

private:
    // What a frame draws: all of it, or only what the layer image holds.
    enum class Layers
    {
        all,
        still
    };
    void paintFrame (juce::Graphics&, const Skin&, Layers);
    // Moves the image left by a scroll of whole pixels and draws only what
    // came into view; false when the move cannot stand for a new drawing.
    bool shiftLayerImage (const Skin&, double pixels);
    bool layerImageCanShift() const;
    void paintTrackMeter (juce::Graphics&, const Skin&, int track, int top);
    void paintPlayHead (juce::Graphics&, const Skin&);
    // How wide the track's header meter bar is now, 0 under the floor.
    float meterWidth (int track) const;
    void repaintMovedMeters();
    void timerRepaint (juce::Rectangle<int> area);
    void paintTrackRow (juce::Graphics&, const Skin&, int track, int top, int tw, int xr, Layers);
    // The grid's lines (and the loop's bounds) over the rows between top and
    // top + height, at alphaScale of their own opacity.
    void paintRowsGrid (juce::Graphics&, const Skin&, float top, float height, float alphaScale);
    void paintRowsGrid (juce::Graphics&, const Skin&, float top, float height, float alphaScale, double firstBeat,
                        double lastBeat, bool withinTimeline);
    // The lines between the beats, where the grid is finer than a beat and
    // they stand far enough apart, from left to right.
    void paintSubBeatLines (juce::Graphics&, const Skin&, float top, float height, float alphaScale, double firstBeat,
                            double lastBeat, float left, float right);
    void paintPatternClip (juce::Graphics&, const Skin&, const ClipRow& clip, int xr);
    void drawPatternClip (juce::Graphics&, const Skin&, const ClipRow& clip, float x0, float y0, float w, juce::Colour colour,
                          bool selected);
    void drawAudioClip (juce::Graphics&, const AudioClip& clip, const Skin& skin, float x0, float y0, float w,
                        juce::Colour colour, bool selected, float visibleLeft, float visibleRight);

    // What a clip shows, hashed: clips that look alike share one image.
    struct ClipImageKey
    {
        uint64_t hash = 1469598103934665603ull;
        template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
        ClipImageKey& add (Integer v)
        {
            const auto bits = (uint64_t) v;
            for (int i = 0; i < 8; ++i)
                hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
            return *this;
        }
        ClipImageKey& add (double v)
        {
            uint64_t bits = 0;
            std::memcpy (&bits, &v, sizeof bits);
            return add (bits);
        }
        ClipImageKey& add (float v) { return add ((double) v); }
    };
    // Draws a clip at (x0, y0), w wide, from its image (drawn first with
    // `drawInto` when there is none); `drawDirect` (else `drawInto`) draws it
    // where no image is used.
    void stampClip (juce::Graphics& g, const Skin& skin, ClipImageKey key, int track, double startBeat, double lengthBeats,
                    float x0, float y0, float w,
                    const std::function<void (juce::Graphics&)>& drawInto, const std::function<void()>& drawDirect = {});
    uint64_t previewHash (int patternId);
    void paintDropHint (juce::Graphics&, const Skin&);
    void followDuringPlayback();
    // What a clip on the track is drawn over: its row's band.
    juce::Colour clipBandUnder (const Skin& skin, int track) const;
    juce::Colour trackColour (const Skin& skin, int track) const;
    float laneBaseValue (const TrackRow& row, const AutomationLane& lane) const;
    int64_t countReadyAssets() const;
    void repaintWhilePlaying (bool whole);
    void timerStep (bool requireShowing);

    AudioEngine& engine;
    SkinManager& skins;

    int selectedClipId = -1;
    std::set<int> multiSelection;
    int selectedTrack = 0;
    double pixelsPerBeat = 24.0;
    double scrollBeats = 0.0;
    int scrollY = 0;
    double gridBeats = 8.0;
    void selectTrack (int track);
    void deleteSelectedClips();
    void pressRuler (const juce::MouseEvent&);
    bool pressAutomationLane (const juce::MouseEvent&);
    void pressTrackHeader (const juce::MouseEvent&);
    bool pressAudioClip (const juce::MouseEvent&);
    bool pressPatternClip (const juce::MouseEvent&);
    void dragAudioClip (const juce::MouseEvent&, double beat, double diff);
    void dragRubberBand (juce::Point<float> mouse);
    void startClipDragOut();
    void createPatternClipAt (juce::Point<float> p);
    double dropBeatAt (float x, bool isClipMove) const;
    void openMenuAt (juce::PopupMenu menu, juce::Point<int> screenPoint, std::function<void (int)> handler);
    void handleTrackHeaderMenu (int track, int result);
    void handleClipMenu (int clipId, int result);
    void handleAudioClipMenu (int audioClipId, int result);
    void showCustomControllerDialog (int track);
    // The instrument a drop creates: its index, -1 when a built-in could not
    // be made, nothing when a plug-in failed (the drop ends there).
    std::optional<int> createDroppedInstrument (const InstrumentDragPayload& payload);

    // The gesture in progress and the clip's values at its press: every drag
    // step works from these, so a drag never accumulates rounding.
    DragMode dragMode = DragMode::None;
    int dragClipId = -1, dragPatternId = -1;
    bool dragOutStarted = false;
    bool clickedInsideMultiSelection = false;
    juce::Point<float> mouseDownPos;
    double mouseDownBeat = 0.0;
    float mouseDownY = 0.0f;
    double grabOffsetBeats = 0.0;
    double origStartBeat = 0.0, origLengthBeats = 0.0, origSourceBpm = 120.0, origSourceSampleRate = 44100.0;
    int64_t origSourceStart = 0, origSourceEnd = 0, origSourceTotal = 0;
    float origGainDb = 0.0f;
    int origTrack = 0;
    double loopAnchorBeat = 0.0;
    int laneTrack = -1, laneId = -1, lanePointIndex = -1, laneTopY = 0;
    bool marqueeArmed = false, marqueeAdditive = false;
    std::set<int> marqueeBase;
    bool marqueeActive = false;
    juce::Point<float> marqueeStart, marqueeEnd;
    DropHint dropHint;
    uint64_t lastTouchSequence = 0;
    int timerTicks = 0, followTicks = 0;
    double lastPlayPosition = 0.0;
    int64_t readyAssetCount = 0;
    std::vector<float> peakMinBuffer, peakMaxBuffer;
    // Where the last paint put the play head, for repainting only its path.
    double paintedHeadX = -1.0;
    juce::Rectangle<int> paintedBounds;
    // The meter bar widths the last paint drew, by track (-1: not drawn).
    std::vector<float> paintedMeters;

    // What the layer image shows; any difference rebuilds it.
    struct LayerKey
    {
        uint64_t editCounter = 0, skin = 0, recording = 0;
        double pixelsPerBeat = 0.0, scrollBeats = 0.0, gridBeats = 0.0;
        int scrollY = 0, width = 0, height = 0, selectedClip = -1, selectedTrack = -1;
        int64_t readyAssets = -1;
        std::set<int> multiSelection;
        bool operator== (const LayerKey&) const = default;
    };
    LayerKey layerKey() const;
    juce::Image layerImage;
    LayerKey layerImageKey;
    bool layerImageEnabled = true;
    int layerBuilds = 0, layerShifts = 0;

    ArrangementCache cache;
    TextStamps textStamps;
    // Clips drawn once and stamped from then on: a scroll or an edit that
    // leaves a clip's look alone costs a copy of it, not its shapes and texts.
    std::unordered_map<uint64_t, juce::Image> clipImages;
    size_t clipImagePixels = 0;
    std::unordered_map<int, uint64_t> previewHashes;
    uint64_t previewHashesCounter = ~(uint64_t) 0;

    StudioIconButton addTrackButton;
    juce::ComboBox quantizeBox;
    juce::Slider zoomSlider;
    StudioIconButton followButton;
    juce::TextButton autoButton { "+ Auto" };
    juce::Label hintLabel;
    juce::ScrollBar horizontalBar { false };
    juce::ScrollBar verticalBar { true };
    int timerRepaints = 0;
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { *this, *this, 1000 / 60 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementView)
};
} // namespace velmora::ui
