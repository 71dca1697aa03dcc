/*
 * Lets the user pick a factory drum loop, hear it on the current kit and add it to the project as
 * a pattern. Choosing a loop or a length runs rebuildPreview, which converts the loop and flattens
 * it into a list of timed pad hits. While playing, a timer compares the clock with the start time
 * and passes the hits that have come due to the processor. Creating a pattern converts the loop
 * again with the real instrument index and hands it over through EngineHooks, whose callbacks may
 * be unset.
 */
#include "drums/DrumPatternPanel.h"

#include "document/LoopConversion.h"
#include "drums/VelmoraDrumsProcessor.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour accent { 0xff6db7df };
const juce::Colour statusColour { 0xffa3adb9 };
const juce::Colour errorColour { 0xffe0585a };
const juce::Colour dimmer { 0xff7f8a97 };
constexpr int lengths[] = { 4, 8, 16 };
// Gap between pressing play and position zero of the preview; timerCallback does nothing until it
// has passed.
constexpr double leadInMs = 30.0;
} // namespace

DrumPatternPanel::DrumPatternPanel (VelmoraDrumsProcessor& p) : processor (p)
{
    // Keeps addresses, not copies, so the factory loops must stay in place for as long as the
    // panel lives.
    for (const auto& loop : velmora::getFactoryLoops())
        if (loop.category == velmora::LoopCategory::Drums)
            drumLoops.push_back (&loop);

    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff0a0c0f));
    list.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff2c323a));
    list.setOutlineThickness (1);
    addAndMakeVisible (list);

    for (int i = 0; i < 3; ++i)
    {
        auto& b = lengthButtons[(size_t) i];
        b.setButtonText (juce::String (lengths[i]) + " BEATS");
        // A click must not flip the button by itself: selectLength sets all three toggle states,
        // so exactly one stays lit even when the lit one is clicked again.
        b.setClickingTogglesState (false);
        b.setToggleState (i == lengthIndex, juce::dontSendNotification);
        b.onClick = [this, i] { selectLength (i); };
        addAndMakeVisible (b);
    }
    playButton.onClick = [this] { togglePreview(); };
    createButton.onClick = [this] { createPatternInProject(); };
    createButton.setColour (juce::TextButton::buttonColourId, accent.darker (0.5f));
    addAndMakeVisible (playButton);
    addAndMakeVisible (createButton);

    for (auto* label : { &detailsLabel, &statusLabel })
    {
        label->setFont (juce::Font (12.0f));
        label->setColour (juce::Label::textColourId, statusColour);
        addAndMakeVisible (*label);
    }
    detailsLabel.setJustificationType (juce::Justification::topLeft);
    setOpaque (true);

    // Comes last because the selection leads to selectedRowsChanged, which fills the labels and
    // builds the first preview from drumLoops.
    if (! drumLoops.empty())
        list.selectRow (0);
}

// The timer is stopped first so that no callback can run on a panel that is being taken apart.
DrumPatternPanel::~DrumPatternPanel()
{
    stopTimer();
    playButton.setButtonText ("PLAY");
}

// Shared by the preview and by pattern creation, so both use the same options and differ only in
// the instrument number.
velmora::Pattern DrumPatternPanel::convertLoop (const velmora::LoopDefinition& loop, int lengthBeats, int instrument)
{
    velmora::LoopRenderOptions options;
    options.swing = loop.swing;
    options.density = 3;
    options.velocityPercent = 100;
    options.feel = 0;
    velmora::LoopTarget target;
    target.instrument = instrument;
    target.mapping = { 0, 36 };
    return velmora::loopToPatternScaled (loop, lengthBeats, options, target, loop.name);
}

// Turns pattern rows into pad hits in milliseconds from the loop start, sorted by time. At tempo
// 120 with 4 steps per beat a row lasts 125 ms, so 8 beats give 32 rows and a loopMs of 4000.
// loopMs is set even when the pattern has no rows and the result is empty.
std::vector<DrumPatternPanel::PreviewEvent> DrumPatternPanel::previewEvents (const velmora::Pattern& pattern, double tempo,
                                                                              double& loopMs)
{
    const int steps = pattern.stepsPerBeat < 2 ? 1 : pattern.stepsPerBeat;
    // The floor of 20 keeps a zero or negative tempo from producing an infinite or negative row
    // length.
    const double stepMs = 60000.0 / std::max (tempo, 20.0) / steps;
    int rows = pattern.beats * pattern.stepsPerBeat;
    if (rows < 2)
        rows = 1;
    loopMs = rows * stepMs;

    std::vector<PreviewEvent> out;
    if (pattern.rows.empty())
        return out;
    for (int i = 0; i < rows; ++i)
    {
        // The row count comes from beats and steps, not from the vector's size, so the index is
        // limited to the rows that exist.
        const auto& row = pattern.rows[(size_t) juce::jlimit (0, (int) pattern.rows.size() - 1, i)];
        // Notes 36 to 51 become pads 0 to 15 and others are skipped. The delay counts in 256ths of
        // a row, so 128 in a 125 ms row adds 62.5 ms. A negative volume means unset and plays as
        // 100 of 127.
        for (const auto& cell : row.notes)
            if (cell.note >= 36 && cell.note <= 51)
                out.push_back ({ i * stepMs + cell.delay * stepMs / 256.0, cell.note - 36,
                                 (cell.volume < 0 ? 100 : cell.volume) / 127.0f });
    }
    // Delays can put a later column ahead of an earlier one. The stable sort keeps column order
    // for hits at the same time.
    std::stable_sort (out.begin(), out.end(), [] (const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return out;
}

// Plays the hits after lastMs up to and including posMs, so back-to-back calls neither repeat nor
// drop a hit on the boundary. Both times run on across loop passes. With a 4000 ms loop, going
// from 3990 to 4010 covers passes 0 and 1, and the hit at time 0 is played as 4000.
void DrumPatternPanel::playDue (const std::vector<PreviewEvent>& events, double loopMs, double lastMs, double posMs,
                                const std::function<void (const PreviewEvent&)>& play)
{
    if (loopMs <= 0.0 || posMs < 0.0)
        return;
    const auto currentPass = std::floor (posMs / loopMs);
    auto firstPass = std::floor (std::max (lastMs, 0.0) / loopMs);
    bool fromPassStart = false;
    // After a gap longer than a whole loop, the missed passes are skipped instead of being fired
    // in one burst. Going from 1000 to 9500 in a 4000 ms loop plays only the hits from 8000 to
    // 9500.
    if (posMs - std::max (lastMs, 0.0) > loopMs)
    {
        firstPass = currentPass;
        fromPassStart = true;
    }
    for (auto k = firstPass; k <= currentPass; k += 1.0)
        for (const auto& e : events)
        {
            const double t = k * loopMs + e.timeMs;
            const bool after = fromPassStart ? t >= currentPass * loopMs : lastMs < t;
            if (after && t <= posMs)
                play (e);
        }
}

// Gives null when nothing is selected, since the list then reports row -1; callers must check.
const velmora::LoopDefinition* DrumPatternPanel::selectedLoop() const
{
    const int row = list.getSelectedRow();
    return juce::isPositiveAndBelow (row, (int) drumLoops.size()) ? drumLoops[(size_t) row] : nullptr;
}

void DrumPatternPanel::setStatus (const juce::String& text, juce::Colour colour)
{
    statusLabel.setColour (juce::Label::textColourId, colour);
    statusLabel.setText (text, juce::dontSendNotification);
}

void DrumPatternPanel::selectLength (int index)
{
    lengthIndex = juce::jlimit (0, 2, index);
    for (int i = 0; i < 3; ++i)
        lengthButtons[(size_t) i].setToggleState (i == lengthIndex, juce::dontSendNotification);
    rebuildPreview();
}

// Stops playback before the event list is replaced, then restarts it from the beginning if it was
// running. The tempo is read once here, so a later tempo change is heard only after the next
// rebuild.
void DrumPatternPanel::rebuildPreview()
{
    const bool wasPlaying = playing;
    stopPreview();
    events.clear();
    const auto* loop = selectedLoop();
    if (loop == nullptr)
        return;

    previewPattern = convertLoop (*loop, lengths[lengthIndex], 0);
    const auto& hooks = velmora::EngineHooks::instance();
    const double tempo = hooks.tempo ? hooks.tempo() : 120.0;
    events = previewEvents (previewPattern, tempo, loopLengthMs);

    // Counts every note in the pattern, including those outside the pad range, so the figure can
    // exceed the number of preview events.
    int notes = 0;
    for (const auto& row : previewPattern.rows)
        for (const auto& cell : row.notes)
            if (cell.note >= 0)
                ++notes;
    setStatus (juce::String (notes) + " notes, " + juce::String (previewPattern.beats) + " beats", statusColour);
    if (wasPlaying)
        startPreview();
}

void DrumPatternPanel::startPreview()
{
    if (events.empty())
        return;
    playing = true;
    startMs = clock() + leadInMs;
    // Lies before time 0 so that playDue, which wants hits strictly later than the last position,
    // still plays one on the first row.
    lastPositionMs = -1.0;
    playButton.setButtonText ("STOP");
    startTimer (5);
}

void DrumPatternPanel::stopPreview()
{
    playing = false;
    stopTimer();
    playButton.setButtonText ("PLAY");
}

void DrumPatternPanel::togglePreview()
{
    if (playing)
        stopPreview();
    else
        startPreview();
}

void DrumPatternPanel::timerCallback()
{
    if (! playing || loopLengthMs <= 0.0)
        return;
    const double pos = clock() - startMs;
    if (pos < 0.0)
        return;
    playDue (events, loopLengthMs, lastPositionMs, pos, [this] (const PreviewEvent& e) { processor.auditionPad (e.pad, e.velocity); });
    // Must store the same position that was passed to playDue; reading the clock again would lose
    // the hits that fell in between.
    lastPositionMs = pos;
}

void DrumPatternPanel::createPatternInProject()
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
        return;
    const auto& hooks = velmora::EngineHooks::instance();
    // Only addPattern is essential. Without the instrument lookup the pattern is made with -1, and
    // without patternAdded the last step is left out.
    if (! hooks.addPattern)
    {
        setStatus ("There is no project to add the pattern to.", errorColour);
        return;
    }
    const int instrument = hooks.instrumentIndexOf ? hooks.instrumentIndexOf (&processor) : -1;
    const auto pattern = convertLoop (*loop, lengths[lengthIndex], instrument);
    const int id = hooks.addPattern (pattern);
    if (id < 0)
    {
        setStatus ("The project could not be changed (is it read-only?).", errorColour);
        return;
    }
    setStatus ("Created pattern \"" + loop->name + "\" (" + juce::String (pattern.beats) + " beats) in the project.", statusColour);
    if (hooks.patternAdded)
        hooks.patternAdded (id);
}

int DrumPatternPanel::getNumRows()
{
    return (int) drumLoops.size();
}

void DrumPatternPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) drumLoops.size()))
        return;
    const auto& loop = *drumLoops[(size_t) row];
    if (selected)
        g.fillAll (accent.withAlpha (0.28f));
    else
        g.fillAll (juce::Colour (row % 2 == 1 ? 0xff14171b : 0xff0a0c0f));
    g.setColour (juce::Colour (0xffd3dae2));
    g.setFont (juce::Font (14.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText (loop.name, 10, 0, width - 160, height, juce::Justification::centredLeft, true);
    g.setColour (dimmer);
    g.setFont (juce::Font (11.0f));
    g.drawText (juce::String (loop.bpmLow) + "-" + juce::String (loop.bpmHigh) + " BPM", width - 150, 0, 90, height,
                juce::Justification::centredRight, true);
}

void DrumPatternPanel::selectedRowsChanged (int)
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
    {
        detailsLabel.setText ({}, juce::dontSendNotification);
        return;
    }
    detailsLabel.setText (loop->name + "\n" + loop->style.joinIntoString (", ") + "\nLoop is " + juce::String (loop->beats)
                              + " beats long",
                          juce::dontSendNotification);
    rebuildPreview();
}

// The row is selected first so that the toggle acts on its events. If a preview is already
// running, the double-click stops it.
void DrumPatternPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    list.selectRow (row);
    togglePreview();
}

void DrumPatternPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1d22));
    g.setColour (accent);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText ("DRUM PATTERNS", 12, 6, 300, 28, juce::Justification::centredLeft, true);
    g.setColour (dimmer);
    g.setFont (juce::Font (11.0f));
    g.drawText ("Plays on the current kit. Create adds a pattern to the project.", 220, 6, getWidth() - 232, 28,
                juce::Justification::centredRight, true);
}

void DrumPatternPanel::resized()
{
    auto area = getLocalBounds();
    // Takes 12 pixels off each side without letting the width go negative: 25 leaves 1, and
    // anything narrower leaves 0.
    const int contentWidth = area.getWidth() < 25 ? 0 : area.getWidth() - 24;
    area = juce::Rectangle<int> (area.getX() + 12, area.getY(), contentWidth, area.getHeight());
    area.removeFromTop (38);
    area.removeFromBottom (30);
    statusLabel.setBounds (area.removeFromBottom (std::min (area.getHeight(), 20)));
    area.removeFromBottom (std::min (area.getHeight(), 6));

    auto column = area.removeFromRight (std::min (area.getWidth(), 230));
    area.removeFromRight (std::min (area.getWidth(), 10));
    list.setBounds (area);

    // Cuts strips off the top of the column, so the order of the calls is the order on screen. All
    // the strips need 282 pixels; in a shorter column the last controls shrink, down to zero
    // height.
    const auto take = [&column] (int h) { return column.removeFromTop (std::min (column.getHeight(), h)); };
    detailsLabel.setBounds (take (90));
    for (int i = 0; i < 3; ++i)
    {
        lengthButtons[(size_t) i].setBounds (take (30));
        if (i < 2)
            take (6);
    }
    take (8);
    playButton.setBounds (take (34));
    take (8);
    createButton.setBounds (take (40));
}

// Hiding the panel silences the preview; showing it again does not resume it.
void DrumPatternPanel::visibilityChanged()
{
    if (! isVisible())
        stopPreview();
}
