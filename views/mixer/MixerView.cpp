/*
 * Keeps a row of channel strips and the master strip in step with the engine's song. lastEditCount
 * holds the edit generation the strips were last drawn from; tick() compares it with the engine's
 * and, when they differ, either refreshes the strips in place or rebuilds them. Clicks come in
 * through stripClicked(), which moves the highlight, tells the listener and may open the one EQ
 * window. Whatever changes the strips or the size ends in resized(), which must place the strips
 * before updateListHeights() reads their heights.
 */
#include "views/mixer/MixerView.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"
#include "views/mixer/ChannelStrip.h"
#include "views/mixer/MixerModel.h"
#include "views/mixer/TrackEqWindow.h"
#include "views/ViewRefresh.h"

namespace velmora::ui
{
MixerView::MixerView (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
    groupBusButton.setTooltip ("Add a Mixer Group / Bus Track");
    groupBusButton.onClick = [this] { addGroupBus(); };
    addAndMakeVisible (groupBusButton);

    hint.setText ("Route tracks via -> Master / Group  |  + Insert (unlimited)  |  Drag FX to reorder/move (Shift=Copy)",
                  juce::dontSendNotification);
    hint.setFont (10.5f);
    addAndMakeVisible (hint);

    // False leaves ownership with this view, as content is a plain member.
    viewport.setViewedComponent (&content, false);
    // Up and down only when the panel is lower than a strip's controls need.
    viewport.setScrollBarsShown (true, true);
    addAndMakeVisible (viewport);

    rebuildStrips();
    // The pace runs the timer every 33 ms while the view is on screen.
}

MixerView::~MixerView()
{
    // The EQ window goes first, while the strips its change callback updates still exist.
    eqWindow.reset();
    stopTimer();
    masterStrip.reset();
    strips.clear();
}

MixerView::ChannelStrip* MixerView::getStrip (int track) const noexcept
{
    // Any negative index means the master. The result is null before the master is built and for
    // an index past the last track.
    if (track < 0)
        return masterStrip.get();
    return track < (int) strips.size() ? strips[(size_t) track].get() : nullptr;
}

void MixerView::rebuildStrips()
{
    // The generation is read before the copy: an edit that lands between the two leaves the stored
    // count behind, so the next tick refreshes once more instead of missing it.
    lastEditCount = engine.getEditGeneration();
    const auto song = engine.copyProject();

    // content only refers to its children and strips owns them, so they are detached before they
    // are destroyed.
    content.removeAllChildren();
    strips.clear();
    for (int i = 0; i < (int) song.tracks.size(); ++i)
    {
        auto strip = std::make_unique<ChannelStrip> (engine, skins, i, *this);
        strips.push_back (std::move (strip));
        strips.back()->updateFromTrack (song);
        strips.back()->selected = i == selectedTrack;
        content.addAndMakeVisible (*strips.back());
    }

    auto master = std::make_unique<ChannelStrip> (engine, skins, -1, *this);
    // The old master is detached while it still exists; the assignment below destroys it.
    if (masterStrip != nullptr)
        removeChildComponent (masterStrip.get());
    masterStrip = std::move (master);
    masterStrip->updateFromTrack (song);
    masterStrip->selected = selectedTrack == -1;
    addAndMakeVisible (*masterStrip);
    // New strips have no bounds yet, so the layout has to run even though the view's own size is
    // unchanged.
    resized();
}

void MixerView::setSelectedTrack (int track)
{
    // Stored without a range check, and read again by rebuildStrips() to restore the highlight. An
    // index without a strip highlights nothing.
    selectedTrack = track;
    for (int i = 0; i < (int) strips.size(); ++i)
    {
        strips[(size_t) i]->selected = i == track;
        strips[(size_t) i]->repaint();
    }
    if (masterStrip != nullptr)
    {
        masterStrip->selected = track == -1;
        masterStrip->repaint();
    }
}

void MixerView::stripClicked (int track, bool openEq)
{
    setSelectedTrack (track);
    if (onTrackSelected)
        onTrackSelected (track);
    if (openEq)
        openTrackEqWindow (track);
}

void MixerView::addGroupBus()
{
    const int index = engine.addGroupTrack ({});
    // A negative index means that no track was added, so selection and strips stay as they are.
    if (index < 0)
        return;
    // Set before the rebuild, which highlights the new strip as it creates it.
    selectedTrack = index;
    rebuildStrips();
    if (onTrackSelected)
        onTrackSelected (index);
}

void MixerView::updateAllStrips (const Project& song)
{
    for (auto& strip : strips)
        strip->updateFromTrack (song);
    if (masterStrip != nullptr)
        masterStrip->updateFromTrack (song);
}

void MixerView::openTrackEqWindow (int track)
{
    if (eqWindow != nullptr)
    {
        auto& eq = eqWindow->getEqComponent();
        // The track is switched before anything is refreshed, and the former track's spectrum is
        // dropped so that it is not shown under the new curve.
        eq.setTrack (track);
        eq.curve.clearSpectrum();
        eq.curve.repaint();
        eq.refreshFromProject();
        eqWindow->updateWindowTitle (engine, track);
        eqWindow->setVisible (true);
        eqWindow->toFront (true);
        return;
    }

    juce::WeakReference<MixerView> self (this);
    auto onClose = [self] {
        // The window must not go inside its own close handler.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->eqWindow.reset();
        });
    };
    auto onEqChanged = [self] {
        if (self == nullptr)
            return;
        // Taking the count here spares the next tick a second refresh for the same edit.
        self->lastEditCount = self->engine.getEditGeneration();
        self->updateAllStrips (self->engine.copyProject());
    };
    eqWindow.reset();
    eqWindow = std::make_unique<TrackEqWindow> (engine, skins, track, onClose, onEqChanged);
}

void MixerView::updateListHeights()
{
    std::vector<int> contents, available;
    for (auto& strip : strips)
    {
        contents.push_back (strip->listContentHeight());
        available.push_back (mixer::trackListAvailableHeight (strip->getHeight()));
    }
    // One height serves all track strips: lists that need 90 and 140 px in strips that leave 120
    // px all get 120.
    insertListHeight = mixer::commonListHeight (contents, available);
    for (auto& strip : strips)
        strip->setListHeight (insertListHeight);
    // The master is left out of the common height and takes what its own list needs, up to the
    // room it has.
    if (masterStrip != nullptr)
        masterStrip->setListHeight (juce::jmin (mixer::masterListAvailableHeight (masterStrip->getHeight()),
                                                masterStrip->listContentHeight()));
}

int MixerView::minimumHeight()
{
    // The sum is 4 + 22 + 4 + 308 + 12 + 4 = 354 px.
    return mixer::kMinimumMixerHeight;
}

juce::StringArray MixerView::clippedControls (const ChannelStrip& strip) const
{
    // The part of the view the strip shows through, top to bottom.
    auto visible = getLocalBounds();
    // Track strips are seen through the viewport, less its scroll bars; the master sits directly
    // in the view and is measured against all of it.
    if (strip.getParentComponent() == &content)
        visible = getLocalArea (&viewport, juce::Rectangle<int> (0, 0, viewport.getMaximumVisibleWidth(),
                                                                 viewport.getMaximumVisibleHeight()));
    // Both rectangles are in this view's coordinates. Only top and bottom are compared, and a
    // control without height counts as cut.
    const auto cutBy = [this] (const juce::Component& c, juce::Rectangle<int> within) {
        const auto r = getLocalArea (c.getParentComponent(), c.getBounds());
        return r.getHeight() <= 0 || r.getY() < within.getY() || r.getBottom() > within.getBottom();
    };

    const auto listView = getLocalArea (&strip, strip.listViewport.getBounds());
    juce::StringArray clipped;
    const auto check = [&] (const juce::Component& c, const juce::String& name) {
        if (c.isVisible() && cutBy (c, visible))
            clipped.add (name);
    };
    const auto checkListRow = [&] (const juce::Component& c, const juce::String& name) {
        if (! c.isVisible())
            return;
        const auto r = getLocalArea (c.getParentComponent(), c.getBounds());
        // A row scrolled wholly out of the list's own view is a scroll away;
        // one the list shows only in part is cut.
        const auto inList = r.getIntersection (listView);
        // With a list view ending at y 110, a row from 100 to 122 is cut and one starting at 112
        // is not. If the list view itself is cut, its visible rows all count.
        if (cutBy (strip.listViewport, visible) || (! inList.isEmpty() && inList != r))
            clipped.add (name);
    };

    if (strip.removeButton.isVisible())
        check (strip.removeButton, "x");
    if (strip.trackIndex >= 0)
        check (strip.outputButton, strip.outputButton.getButtonText());
    check (strip.eqCurve, "EQ");
    checkListRow (strip.addInsertButton, strip.addInsertButton.getButtonText());
    if (strip.trackIndex >= 0)
    {
        checkListRow (strip.addSendButton, strip.addSendButton.getButtonText());
        check (strip.panSlider, "pan");
        check (strip.muteButton, strip.muteButton.getButtonText());
        check (strip.soloButton, strip.soloButton.getButtonText());
    }
    check (strip.clipMonitor, "CLIP");
    check (strip.fader, "fader");
    check (strip.meter, "meter");
    check (strip.faderLabel, "dB");
    return clipped;
}

void MixerView::timerCallback()
{
    if (isOnScreen (*this))
        tick();
    else
        pace.ticked (false);
}

void MixerView::tick()
{
    auto moved = engine.isPlaying();
    for (auto& strip : strips)
        moved = strip->updateMeters() || moved;
    if (masterStrip != nullptr)
        moved = masterStrip->updateMeters() || moved;

    const auto count = engine.getEditGeneration();
    // The pace is told before the early return, so quiet ticks reach it too.
    pace.ticked (moved || count != lastEditCount);
    if (count == lastEditCount)
        return;
    lastEditCount = count;
    const auto song = engine.copyProject();
    // An equal track count is enough to refresh in place, since strips address their tracks by
    // index.
    if (song.tracks.size() == strips.size())
        updateAllStrips (song);
    else
        rebuildStrips();
}

void MixerView::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    if (skin.usesGradientBackground() && softGradientBackground().isValid())
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgBase);
    // Children paint after their parent, so the hint takes a new skin's colour in the same pass.
    hint.setColour (juce::Label::textColourId, skin.textSecondary);
}

void MixerView::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto top = area.removeFromTop (22);
    groupBusButton.setBounds (top.removeFromLeft (juce::jmin (94, top.getWidth())));
    top.removeFromLeft (juce::jmin (8, top.getWidth()));
    hint.setBounds (top);
    area.removeFromTop (4);

    if (masterStrip != nullptr)
    {
        // The master takes its width before the viewport gets the rest: a view 1000 px wide leaves
        // 992 - 132 - 4 = 856 for the tracks.
        masterStrip->setBounds (area.removeFromRight (juce::jmin (132, area.getWidth())));
        area.removeFromRight (juce::jmin (4, area.getWidth()));
    }
    viewport.setBounds (area);

    const auto size = mixer::contentSize (viewport.getWidth(), area.getHeight(), (int) strips.size());
    content.setSize (size.x, size.y);
    for (int i = 0; i < (int) strips.size(); ++i)
        strips[(size_t) i]->setBounds (mixer::stripX (i), 0, mixer::kStripWidth, size.y);
    // Comes last because the list heights depend on the strip heights set above.
    updateListHeights();
}
} // namespace velmora::ui
