/*
 * Lets the user pick a loop, adjust it, hear it and store it as a project pattern or as a loop of
 * their own. Data runs one way: reloadLoops fills allLoops, refilterList collects indices into it,
 * a selected row leads to showSelectionInfo, and buildPreviewPattern renders previewPattern. The
 * grid, playback, createPattern and saveAsLoop work from that one pattern. Playback is a timer
 * that turns rows into timed events and remembers the sounding note of each column in heldNotes.
 * The indices in filtered fit only the current allLoops, so a reload must be followed by a filter
 * pass.
 */
#include "views/tracker/LoopDialog.h"

#include "document/FolderSettings.h"
#include "document/LoopConversion.h"
#include "document/Project.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
// Must be non-zero, since 0 means no group in JUCE, and must differ from any other radio group
// among the dialog's direct children.
constexpr int kCategoryRadioGroup = 7001;

// Bars of a loop for the list and the info line: 8 beats read 2, 6 read 1.5.
juce::String barsText (int beats)
{
    return beats % 4 == 0 ? juce::String (beats / 4) : juce::String (beats / 4.0, 1);
}

juce::String barsWord (int beats)
{
    return beats == 4 ? " bar" : " bars";
}

bool isDrumLoop (const LoopDefinition& loop)
{
    return loop.category == LoopCategory::Drums;
}

// Decides only which category the dialog opens with. Besides the two plugin names, a sampler with
// a negative sampleSlot counts as a kit.
bool isDrumKitInstrument (const Instrument& instrument)
{
    return instrument.pluginName.containsIgnoreCase ("Drum Synth") || instrument.pluginName.containsIgnoreCase ("Velmora Drums")
           || (instrument.kind == InstrumentKind::Sampler && instrument.sampleSlot < 0);
}

// Cells with a negative note don't count. togglePreview relies on a result of 0 to refuse playback
// of a pattern without notes.
int countNotes (const Pattern& pattern)
{
    int count = 0;
    for (const auto& row : pattern.rows)
        for (const auto& cell : row.notes)
            if (cell.note >= 0)
                ++count;
    return count;
}
} // namespace

void LoopDialog::show (juce::Component* parent, AudioEngine& engine, SkinManager& skins, std::function<void (int)> onPatternCreated)
{
    juce::DialogWindow::LaunchOptions options;
    // The window owns the dialog. launchAsync returns at once, so the engine, the skins and
    // whatever the callback refers to must outlive the window, not just this call.
    options.content.setOwned (new LoopDialog (engine, skins, std::move (onPatternCreated)));
    options.dialogTitle = "Generate pattern";
    options.dialogBackgroundColour = skins.getCurrentSkin().bgSurface;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.escapeKeyTriggersCloseButton = true;
    auto* top = parent != nullptr ? parent->getTopLevelComponent() : nullptr;
    options.componentToCentreAround = top != nullptr ? top : parent;
    options.launchAsync();
}

LoopDialog::LoopDialog (AudioEngine& e, SkinManager& s, std::function<void (int)> created)
    : engine (e),
      skin (s),
      onPatternCreated (std::move (created)),
      previewGrid (s)
{
    // A copy taken once: instruments added or renamed in the project while the dialog is open
    // don't show up here.
    engine.readProject ([this] (const Project& project) { instruments = project.instruments; });
    const auto& colours = skin.getCurrentSkin();

    for (int i = 0; i < 4; ++i)
    {
        auto& button = categoryButtons[(size_t) i];
        button.setButtonText (getLoopCategoryName (i));
        button.setClickingTogglesState (true);
        button.setRadioGroupId (kCategoryRadioGroup);
        button.setConnectedEdges (i == 0   ? juce::Button::ConnectedOnRight
                                  : i == 3 ? juce::Button::ConnectedOnLeft
                                           : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button.onClick = [this, i]
        {
            // When one button of a radio group goes on, the one going off can report a click as
            // well. Without this check its handler would switch the category back.
            if (categoryButtons[(size_t) i].getToggleState())
                setCategory (i);
        };
        addAndMakeVisible (button);
    }

    searchBox.setTextToShowWhenEmpty ("Search name or style", colours.textMuted);
    searchBox.onTextChange = [this] { refilterList(); };
    addAndMakeVisible (searchBox);

    listModel = std::make_unique<ListModel> (*this);
    loopList.setName ("loops");
    loopList.setModel (listModel.get());
    loopList.setRowHeight (26);
    loopList.setMultipleSelectionEnabled (false);
    addAndMakeVisible (loopList);

    infoLabel.setFont (juce::Font (12.0f));
    infoLabel.setJustificationType (juce::Justification::topLeft);
    infoLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (infoLabel);

    const int selected = engine.getSelectedInstrument();
    const bool selectedValid = selected >= 0 && selected < (int) instruments.size();
    // ComboBox keeps id 0 for "nothing selected", so ids are the index plus one. Readers subtract
    // one again and get -1 when the project has no instruments.
    for (int i = 0; i < (int) instruments.size(); ++i)
        instrumentBox.addItem (juce::String (i).paddedLeft ('0', 2) + "  " + instruments[(size_t) i].name, i + 1);
    if (! instruments.empty())
        instrumentBox.setSelectedId (selectedValid ? selected + 1 : 1, juce::dontSendNotification);
    instrumentBox.onChange = [this] { buildPreviewPattern(); };
    addAndMakeVisible (instrumentBox);

    // Here the id is the repeat count itself, which buildPreviewPattern passes on directly.
    lengthBox.addItem ("1 (as written)", 1);
    for (const int repeats : { 2, 4, 8 })
        lengthBox.addItem (juce::String (repeats) + " repeats", repeats);
    lengthBox.setSelectedId (1, juce::dontSendNotification);
    lengthBox.onChange = [this] { buildPreviewPattern(); };
    addAndMakeVisible (lengthBox);

    addOptionSlider (transpose, -24, 24, 0, " st", "Shift every pitched note up or down in semitones");
    addOptionSlider (octave, -3, 3, 0, {}, "Shift every pitched note by whole octaves");
    addOptionSlider (swing, 0, 100, 0, "%", "Delay every second row (about 50% is a triplet feel)");
    addOptionSlider (density, 1, 3, 3, {}, "3 = every note as written, 1 = only the essential notes");
    addOptionSlider (velocity, 25, 150, 100, "%", "Scale the velocity of every note");
    addOptionSlider (feel, 0, 100, 0, "%", "Apply a fixed groove (small timing offsets and accents); the same every time");

    // Same order as the controls array in resized(), which pairs labels and controls by index.
    const char* labels[] = { "Instrument", "Length", "Transpose", "Octave", "Swing", "Density", "Velocity", "Feel" };
    for (size_t i = 0; i < optionLabels.size(); ++i)
    {
        optionLabels[i].setText (labels[i], juce::dontSendNotification);
        optionLabels[i].setFont (juce::Font (12.0f));
        addAndMakeVisible (optionLabels[i]);
    }
    statusLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (statusLabel);

    if (selectedValid && isDrumKitInstrument (instruments[(size_t) selected]))
        category = LoopCategory::Drums;
    // Set without notification: the first filter pass belongs to reloadLoops below, once the
    // preview components exist.
    categoryButtons[(size_t) category].setToggleState (true, juce::dontSendNotification);

    viewport = std::make_unique<ScrollWatcher>();
    // The false leaves ownership with the dialog, because previewGrid is a member and must not be
    // deleted by the viewport.
    viewport->setViewedComponent (&previewGrid, false);
    viewport->setScrollBarsShown (true, true);
    viewport->onVisibleAreaChanged = [this] { syncHeaderScroll(); };
    addAndMakeVisible (*viewport);
    headerStrip = std::make_unique<HeaderStrip> (skin, previewGrid);
    addAndMakeVisible (*headerStrip);

    playButton.onClick = [this] { togglePreview(); };
    saveButton.onClick = [this] { showSaveAsLoopDialog(); };
    createButton.onClick = [this] { createPattern(); };
    closeButton.onClick = [this]
    {
        // The window was launched modally, so leaving the modal state dismisses it together with
        // this dialog.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    };
    for (auto* button : { &playButton, &saveButton, &createButton, &closeButton })
        addAndMakeVisible (*button);

    // Has to come after the creation of viewport and headerStrip: selecting the first loop runs
    // through to buildPreviewPattern, which uses both. The same holds for setSize, which triggers
    // resized().
    reloadLoops();
    setSize (980, 740);
}

LoopDialog::~LoopDialog()
{
    // The engine outlives the dialog, so notes still held by the preview have to be released here.
    stopPreview();
    // The list and the viewport only borrow their model and grid. Detaching both first means
    // neither can reach something already destroyed, whatever the order of the members.
    loopList.setModel (nullptr);
    if (viewport != nullptr)
        viewport->setViewedComponent (nullptr, false);
}

void LoopDialog::addOptionSlider (juce::Slider& slider, double minimum, double maximum, double defaultValue,
                                  const juce::String& suffix, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
    // A step of 1 keeps the values whole, so the casts to int in buildPreviewPattern lose nothing.
    slider.setRange (minimum, maximum, 1.0);
    slider.setValue (defaultValue, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, defaultValue);
    slider.setTextValueSuffix (suffix);
    slider.setTooltip (tooltip);
    // Attached after the default value is set. suppressRebuild lets showSelectionInfo move the
    // swing slider without building the preview twice.
    slider.onValueChange = [this]
    {
        if (! suppressRebuild)
            buildPreviewPattern();
    };
    addAndMakeVisible (slider);
}

void LoopDialog::setStatus (const juce::String& text, juce::Colour colour)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void LoopDialog::setCategory (int newCategory)
{
    category = juce::jlimit (0, 3, newCategory);
    categoryButtons[(size_t) category].setToggleState (true, juce::dontSendNotification);
    refilterList();
}

// Maps a list row through filtered to a loop: with filtered = {4, 9}, row 1 is allLoops[9]. The
// pointer is valid until reloadLoops replaces the list; callers must handle null when nothing is
// selected.
const LoopDefinition* LoopDialog::selectedLoop() const
{
    const int row = loopList.getSelectedRow();
    if (row < 0 || row >= (int) filtered.size())
        return nullptr;
    return &allLoops[(size_t) filtered[(size_t) row]];
}

void LoopDialog::reloadLoops()
{
    const auto* before = selectedLoop();
    // The id is copied, since the pointer into allLoops is invalid after the assignment below.
    const auto rememberedId = before != nullptr ? before->id : juce::String();

    allLoops = getFactoryLoops();
    const auto folder = FolderSettings::instance().getFolder (FolderSettings::patternLibrary).getChildFile ("Loops");
    for (auto& loop : scanUserLoops (folder))
        allLoops.push_back (std::move (loop));

    // Selects row 0 first. The remembered loop then takes over if it still exists and passes the
    // filter; otherwise row 0 stays.
    refilterList();
    if (rememberedId.isNotEmpty())
        for (int row = 0; row < (int) filtered.size(); ++row)
            if (allLoops[(size_t) filtered[(size_t) row]].id == rememberedId)
            {
                loopList.selectRow (row);
                break;
            }
}

void LoopDialog::refilterList()
{
    const auto text = searchBox.getText().trim();
    filtered.clear();
    for (int i = 0; i < (int) allLoops.size(); ++i)
    {
        const auto& loop = allLoops[(size_t) i];
        if (loop.category != category)
            continue;
        // The styles are joined with spaces before the search, so \"deep house\" also matches a
        // loop with the separate neighbouring styles \"Deep\" and \"House\".
        if (text.isNotEmpty() && ! loop.name.containsIgnoreCase (text) && ! loop.style.joinIntoString (" ").containsIgnoreCase (text))
            continue;
        filtered.push_back (i);
    }
    // Must follow the change of filtered, because the list asks the model for its row count here.
    loopList.updateContent();
    if (filtered.empty())
    {
        // Deselecting reports nothing when no row was selected, so the empty state is shown
        // explicitly as well.
        loopList.deselectAllRows();
        showSelectionInfo();
        return;
    }
    // Row 0 may have been selected before already; its loop may not.
    const bool alreadyRowZero = loopList.getSelectedRow() == 0 && loopList.getNumSelectedRows() == 1;
    loopList.selectRow (0);
    // ListBox reports only a changed selection, so in this case the new loop has to be shown by
    // hand.
    if (alreadyRowZero)
        showSelectionInfo();
    loopList.repaint();
}

void LoopDialog::showSelectionInfo()
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
    {
        infoLabel.setText ("No loop selected.", juce::dontSendNotification);
        // Emptied along with the display, so that no pattern of an earlier loop is left to play or
        // store.
        previewPattern = Pattern();
        previewGrid.setPreview (previewPattern, {});
        for (auto* button : { &createButton, &saveButton, &playButton })
            button->setEnabled (false);
        return;
    }
    // Choosing a loop replaces the swing setting with the loop's own value, while the other
    // options stay as the user left them. The rebuild waits until the end of the method.
    suppressRebuild = true;
    swing.setValue (loop->swing, juce::sendNotificationSync);
    suppressRebuild = false;
    // The sliders keep their values while disabled, so a transposition is back with the next
    // pitched loop.
    transpose.setEnabled (! isDrumLoop (*loop));
    octave.setEnabled (! isDrumLoop (*loop));

    infoLabel.setText (loop->name + "\n" + barsText (loop->beats) + barsWord (loop->beats) + ", " + juce::String (loop->bpmLow)
                           + "-" + juce::String (loop->bpmHigh)
                           + " BPM (suggested, the project tempo is not changed)  |  " + loop->style.joinIntoString (", "),
                       juce::dontSendNotification);
    for (auto* button : { &createButton, &saveButton, &playButton })
        button->setEnabled (true);
    buildPreviewPattern();
}

void LoopDialog::buildPreviewPattern()
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
        return;

    LoopTarget target;
    // Becomes -1 without a selected instrument; the range check then leaves the mapping at its
    // default.
    target.instrument = instrumentBox.getSelectedId() - 1;
    if (target.instrument >= 0 && target.instrument < (int) instruments.size())
        target.mapping = getDrumNoteMapping (instruments[(size_t) target.instrument]);

    LoopRenderOptions options;
    options.transpose = (int) transpose.getValue();
    options.octave = (int) octave.getValue();
    options.repeats = std::max (1, lengthBox.getSelectedId());
    options.swing = (int) swing.getValue();
    options.density = (int) density.getValue();
    options.velocityPercent = (int) velocity.getValue();
    options.feel = (int) feel.getValue();

    // Playback isn't restarted: timerCallback reads previewPattern on each tick, so an option
    // changed while playing is heard from the next row scheduled.
    previewPattern = loopToPattern (*loop, options, target, loop->name);
    ++previewBuildCount;
    previewInstrument = target.instrument;

    juce::StringArray titles;
    for (int c = 0; c < previewPattern.noteColumns; ++c)
    {
        // A drum column is named after the lane of the first note the loop has in it, and falls
        // back to its number when there is none. A pitched loop with a single column shows its own
        // name, cut to 16 characters.
        if (isDrumLoop (*loop))
        {
            const auto first = std::find_if (loop->notes.begin(), loop->notes.end(), [c] (const LoopNote& n) { return n.col == c; });
            titles.add (first == loop->notes.end() || first->n < 0 ? juce::String (c + 1) : getDrumLaneName (first->n).toUpperCase());
        }
        else if (loop->columns < 2)
            titles.add (loop->name.toUpperCase().substring (0, 16));
        else
            titles.add ("NOTE " + juce::String (c + 1));
    }
    previewGrid.setPreview (previewPattern, titles);
    headerStrip->repaint();
    // Sets the position it already has, which makes the viewport clamp it to a grid that may have
    // become smaller.
    viewport->setViewPosition (viewport->getViewPosition());

    setStatus (juce::String (countNotes (previewPattern)) + " notes, " + juce::String (previewPattern.beats) + " beats, "
                   + juce::String (previewPattern.noteColumns) + (previewPattern.noteColumns == 1 ? " column" : " columns"),
               skin.getCurrentSkin().textSecondary);
}

void LoopDialog::createPattern()
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
        return;
    const auto name = loop->name;
    const auto copy = previewPattern;
    // Stays -1 when no pattern was added; the method then ends without a message and without the
    // callback. The lambda writes to it by reference, so this depends on the change being made
    // before the call returns.
    int newId = -1;
    engine.mutateProjectChecked ([&] (Project& project)
    {
        if (auto* pattern = project.addPattern (name, copy.beats, copy.stepsPerBeat, copy.noteColumns, 0))
        {
            // The rows can be taken over whole because addPattern was given the beats, steps and
            // columns of the same copy.
            pattern->rows = copy.rows;
            newId = pattern->id;
        }
    });
    if (newId < 0)
        return;
    setStatus ("Created pattern \"" + name + "\" in the project.", skin.getCurrentSkin().textSecondary);
    if (onPatternCreated)
        onPatternCreated (newId);
}

void LoopDialog::showSaveAsLoopDialog()
{
    const auto* loop = selectedLoop();
    if (loop == nullptr)
        return;
    auto* window = new juce::AlertWindow ("Save as loop", "Saves the preview above, with the current options applied, as your own loop.",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", loop->builtIn ? loop->name + " (mine)" : loop->name, "Name");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The prompt is answered later, and the dialog may be gone by then. The weak reference turns
    // null in that case and the typed name is dropped.
    juce::WeakReference<LoopDialog> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result)
    {
        // Read before the delete, since the text lives in the window. The callback is the window's
        // only owner and deletes it for Cancel too.
        const auto text = window->getTextEditorContents ("name");
        delete window;
        if (result == 1 && self != nullptr)
            self->saveAsLoop (text);
    }));
}

void LoopDialog::saveAsLoop (const juce::String& typedName)
{
    const auto* selected = selectedLoop();
    const auto name = typedName.trim();
    if (selected == nullptr || name.isEmpty())
        return;
    const auto source = *selected;
    // The same lookup as in buildPreviewPattern, so the conversion back to a loop gets the mapping
    // the preview was rendered with.
    DrumNoteMapping mapping;
    const int chosen = instrumentBox.getSelectedId() - 1;
    if (chosen >= 0 && chosen < (int) instruments.size())
        mapping = getDrumNoteMapping (instruments[(size_t) chosen]);

    const auto& colours = skin.getCurrentSkin();
    LoopDefinition loop;
    if (! makeUserLoopFromPattern (previewPattern, source.category, name, &mapping, loop))
    {
        setStatus ("Nothing to save: the preview has no usable notes.", colours.accentWarning);
        return;
    }
    // Style and suggested tempo aren't part of a pattern, so they come from the loop the preview
    // was made from.
    loop.style = source.style;
    loop.bpmLow = source.bpmLow;
    loop.bpmHigh = source.bpmHigh;
    loop.swing = (int) swing.getValue();
    const auto folder = FolderSettings::instance().getFolder (FolderSettings::patternLibrary).getChildFile ("Loops");
    if (! saveUserLoop (loop, getUserLoopFile (folder, name)))
    {
        setStatus ("The loop could not be written to " + folder.getFullPathName(), colours.accentWarning);
        return;
    }
    // Reloading rebuilds the preview, whose line would hide the message.
    reloadLoops();
    setStatus ("Saved \"" + name + "\" to your loops.", colours.textSecondary);
}

//==============================================================================
double LoopDialog::rowMs() const
{
    // At 120 BPM with 4 steps per beat a row lasts 60000 / 120 / 4 = 125 ms. The lower limits of
    // 20 BPM and 1 step keep the divisors above zero.
    return 60000.0 / std::max (engine.transportBpm(), 20.0) / std::max (1, previewPattern.stepsPerBeat);
}

void LoopDialog::previewNoteOn (int note, float noteVelocity, int column)
{
    engine.noteOn (0, note, previewInstrument, noteVelocity, column, 0);
}

void LoopDialog::previewNoteOff (int note, int column)
{
    engine.noteOff (0, note, previewInstrument, column);
}

void LoopDialog::previewSilence()
{
    engine.silenceInstrument (previewInstrument);
}

void LoopDialog::togglePreview()
{
    if (playing)
    {
        stopPreview();
        return;
    }
    stopPreview();
    if (countNotes (previewPattern) == 0)
        return;
    // One entry per column with the note sounding there, -1 for none. Its size also limits which
    // columns scheduleRow and timerCallback handle.
    heldNotes.assign ((size_t) std::max (0, previewPattern.noteColumns), -1);
    events.clear();
    // A loop pattern has at most 64 beats of 16 steps, a few events each.
    events.reserve (256);
    // Starts 30 ms ahead. Until then the current row is negative and nothing is scheduled; row 0
    // follows on the first tick after that.
    startMs = clock() + 30.0;
    lastScheduledRow = -1;
    playing = true;
    playButton.setButtonText ("Stop");
    startTimer (8);
}

void LoopDialog::timerCallback()
{
    if (! playing)
        return;
    const double now = clock();
    const double row = rowMs();
    const int totalRows = std::max (1, previewPattern.stepsPerBeat * previewPattern.beats);
    const int current = (int) std::floor ((now - startMs) / row);
    // Catches up on rows a late tick has missed: with 125 ms rows and 260 ms elapsed, current is
    // 2, so rows 1 and 2 are both queued if only row 0 was. The counter never wraps; only the
    // pattern row does, so with 16 rows number 17 plays row 1.
    while (lastScheduledRow < current)
    {
        ++lastScheduledRow;
        // The time is counted from the start and not from now, so timer jitter doesn't add up.
        scheduleRow (lastScheduledRow % totalRows, startMs + lastScheduledRow * row);
    }
    // Must be stable: scheduleRow queues a column's note-off just before the note-on of the same
    // time, and swapping them would end the new note at once.
    std::stable_sort (events.begin(), events.end(),
                      [] (const PreviewNoteEvent& a, const PreviewNoteEvent& b) { return a.timeMs < b.timeMs; });

    size_t handled = 0;
    // Events fire on the first tick at or after their time. Later ones stay queued, and skipped
    // columns still count as handled, so they are erased too.
    for (; handled < events.size() && events[handled].timeMs <= now; ++handled)
    {
        const auto& event = events[handled];
        if (event.column < 0 || event.column >= (int) heldNotes.size())
            continue;
        auto& held = heldNotes[(size_t) event.column];
        if (event.isNoteOn)
        {
            previewNoteOn (event.note, event.velocity, event.column);
            held = event.note;
        }
        else if (held >= 0)
        {
            // Releases the note that is really held instead of the one in the event, whose note is
            // just 0. A note-off for a quiet column has no effect, so scheduleRow can queue one
            // before every note.
            previewNoteOff (held, event.column);
            held = -1;
        }
    }
    events.erase (events.begin(), events.begin() + (std::ptrdiff_t) handled);

    if (current >= 0)
    {
        const int playingRow = current % totalRows;
        previewGrid.setPlayingRow (playingRow);
        const auto view = viewport->getViewArea();
        const int top = playingRow * LoopPreviewGrid::kRowHeight;
        // Scrolls only when the playing row isn't fully visible, and then leaves two rows of
        // context above it.
        if (top < view.getY() || top + LoopPreviewGrid::kRowHeight > view.getBottom())
            viewport->setViewPosition (view.getX(), std::max (0, top - 2 * LoopPreviewGrid::kRowHeight));
    }
}

void LoopDialog::scheduleRow (int row, double rowTimeMs)
{
    if (previewPattern.rows.empty())
        return;
    const auto& cells = previewPattern.rowAt (row).notes;
    const auto* loop = selectedLoop();
    const bool drum = loop != nullptr && isDrumLoop (*loop);
    const double length = rowMs();
    for (int i = 0; i < (int) cells.size() && i < (int) heldNotes.size(); ++i)
    {
        const auto& cell = cells[(size_t) i];
        if (cell.note == NoteCell::kNoteOff)
        {
            // An explicit note-off takes effect at the start of the row; its delay isn't read.
            events.push_back ({ rowTimeMs, false, 0, i, 0.0f });
            continue;
        }
        // An empty cell queues nothing, so a pitched note sounds on until the next event in its
        // column.
        if (cell.note < 0)
            continue;
        // The delay counts in 1/256 of a row: 128 in a 125 ms row starts the note 62.5 ms late.
        const double t = rowTimeMs + (cell.delay & 0xff) * length / 256.0;
        events.push_back ({ t, false, 0, i, 0.0f });
        // A negative volume means none was given and plays as 100, which is a velocity of about
        // 0.79.
        events.push_back ({ t, true, cell.note, i, (cell.volume < 0 ? 100 : cell.volume) / 127.0f });
        // Drum notes end by themselves after 90% of a row, 112.5 ms of 125.
        if (drum)
            events.push_back ({ t + 0.9 * length, false, 0, i, 0.0f });
    }
}

void LoopDialog::stopPreview()
{
    // Also called when nothing plays, by the destructor and before a start. The engine is then
    // left alone and only the local state is reset.
    const bool wasPlaying = playing;
    playing = false;
    stopTimer();
    if (wasPlaying)
    {
        // The timer is already stopped, so no tick can start another note while the held ones are
        // released.
        for (int column = 0; column < (int) heldNotes.size(); ++column)
            if (heldNotes[(size_t) column] >= 0)
                previewNoteOff (heldNotes[(size_t) column], column);
        previewSilence();
    }
    heldNotes.clear();
    events.clear();
    playButton.setButtonText ("Play");
    previewGrid.setPlayingRow (-1);
}

//==============================================================================
int LoopDialog::ListModel::getNumRows()
{
    return (int) dialog->filtered.size();
}

void LoopDialog::ListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // The list may ask for a row number that is out of date after the filter has shortened the
    // list.
    if (row < 0 || row >= (int) dialog->filtered.size())
        return;
    const auto& s = dialog->skin.getCurrentSkin();
    const auto& loop = dialog->allLoops[(size_t) dialog->filtered[(size_t) row]];
    g.fillAll (selected ? s.selection : row % 2 == 0 ? s.bgBase : s.bgSurface);

    // The right edge still free in this row. The USER badge moves it left, and both the tempo text
    // and the name are placed from it.
    int right = w - 8;
    if (! loop.builtIn)
    {
        const juce::Font badgeFont (9.5f, juce::Font::bold);
        const auto textWidth = badgeFont.getStringWidthFloat ("USER");
        const auto a = (float) std::ceil (textWidth) + 10.0f;
        const juce::Rectangle<float> badge ((float) right - a, 7.0f, a, (float) h - 14.0f);
        g.setColour (s.accentSuccess.withAlpha (0.18f));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (s.accentSuccess);
        g.setFont (badgeFont);
        g.drawText ("USER", badge, juce::Justification::centred);
        right -= (int) (textWidth + 16.0f);
    }
    g.setFont (juce::Font (11.0f));
    g.setColour (s.textMuted);
    g.drawText (barsText (loop.beats) + (loop.beats == 4 ? " bar  " : " bars  ") + juce::String (loop.bpmLow) + "-"
                    + juce::String (loop.bpmHigh),
                right - 112, 0, 112, h, juce::Justification::centredRight, false);
    g.setFont (juce::Font (13.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.setColour (s.textPrimary);
    // Ends 6 px before the tempo text: in a row 400 px wide without a badge, right is 392, the
    // name covers 10 to 274 and the tempo text starts at 280.
    g.drawText (loop.name, 10, 0, std::max (10, right - 128), h, juce::Justification::centredLeft, true);
}

void LoopDialog::ListModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The first click of the pair has already selected the row and built its preview, so there is
    // a matching pattern to create.
    dialog->createPattern();
}

void LoopDialog::ListModel::selectedRowsChanged (int)
{
    // Reached by selectRow in refilterList and reloadLoops as well as by the user's clicks.
    dialog->showSelectionInfo();
}

void LoopDialog::HeaderStrip::paint (juce::Graphics& g)
{
    const auto& s = skin.getCurrentSkin();
    g.fillAll (s.bgElevated);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::bold));
    g.setColour (s.textSecondary);
    g.drawText ("ROW", 4, 0, 36, getHeight(), juce::Justification::centredRight, false);
    const auto& titles = grid->getColumnTitles();
    for (int c = 0; c < grid->getPattern().noteColumns; ++c)
    {
        // The strip lies outside the viewport and doesn't scroll itself, so the offset kept by
        // syncHeaderScroll is subtracted here to keep titles above their columns.
        const int x = c * LoopPreviewGrid::kColumnWidth - scrollX;
        if (x + 192 < 0 || x + 44 > getWidth())
            continue;
        const auto colour = s.trackPalette.empty() ? s.accentPrimary : s.trackColour (c);
        g.setColour (colour.withAlpha (0.16f));
        g.fillRect (x + 44, 0, LoopPreviewGrid::kColumnWidth, getHeight());
        g.setColour (colour);
        // There may be fewer titles than columns; the rest show their number.
        g.drawText (c < titles.size() ? titles[c] : juce::String (c + 1), x + 50, 0, 136, getHeight(),
                    juce::Justification::centredLeft, true);
        g.setColour (s.borderSubtle);
        g.drawVerticalLine (x + 44, 0.0f, (float) getHeight());
    }
    g.setColour (s.borderSubtle);
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}

//==============================================================================
void LoopDialog::syncHeaderScroll()
{
    // The viewport's callback is set before headerStrip is created, so a call can arrive while
    // there is no strip yet.
    if (headerStrip == nullptr || viewport == nullptr)
        return;
    headerStrip->scrollX = viewport->getViewPositionX();
    headerStrip->repaint();
}

void LoopDialog::paint (juce::Graphics& g)
{
    const auto& s = skin.getCurrentSkin();
    g.fillAll (s.bgSurface);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.setColour (s.accentSuccess);
    g.drawText ("LOOPS", 12, 8, 120, 16, juce::Justification::centredLeft, false);
    // optionsX and previewTop come from the last resized(), which also keeps 22 px free above both
    // upper columns for these headings.
    g.drawText ("OPTIONS", optionsX, 8, 120, 16, juce::Justification::centredLeft, false);
    g.drawText ("PREVIEW", 12, previewTop - 20, 120, 16, juce::Justification::centredLeft, false);
    g.setColour (s.borderSubtle);
    g.drawHorizontalLine (previewTop - 26, 8.0f, (float) getWidth() - 8.0f);
    g.drawVerticalLine (optionsX - 10, 8.0f, (float) previewTop - 32.0f);
}

void LoopDialog::resized()
{
    const int x0 = 12, cw = std::max (0, getWidth() - 24), top = 8;
    // Placed first, because the heights of the upper part and the preview are measured from the
    // top of playButton.
    auto buttons = juce::Rectangle<int> (x0, getHeight() - 8 - 30, cw, 30);
    closeButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    createButton.setBounds (buttons.removeFromRight (130));
    buttons.removeFromRight (8);
    saveButton.setBounds (buttons.removeFromRight (120));
    playButton.setBounds (buttons.removeFromLeft (80));
    buttons.removeFromLeft (12);
    statusLabel.setBounds (buttons);

    const int th = std::max (0, std::min (318, playButton.getY() - 6 - top));
    // 45% of the width, but at least 380 and never more than there is: a width of 980 gives cw =
    // 956 and lw = 430, which puts the options at x = 462.
    const int lw = std::min (cw, std::max (380, cw * 45 / 100));
    auto list = juce::Rectangle<int> (x0, top, lw, th);
    list.removeFromTop (22);
    auto categories = list.removeFromTop (26);
    const int buttonWidth = lw / 4;
    // The last button takes what the division leaves over: 430 / 4 gives three buttons of 107 and
    // one of 109.
    for (int i = 0; i < 4; ++i)
        categoryButtons[(size_t) i].setBounds (i < 3 ? categories.removeFromLeft (buttonWidth) : categories);
    list.removeFromTop (6);
    searchBox.setBounds (list.removeFromTop (24));
    list.removeFromTop (6);
    loopList.setBounds (list);

    optionsX = x0 + lw + 20;
    auto options = juce::Rectangle<int> (optionsX, top, std::max (0, x0 + cw - optionsX), th);
    options.removeFromTop (22);
    juce::Component* controls[] = { &instrumentBox, &lengthBox, &transpose, &octave, &swing, &density, &velocity, &feel };
    for (size_t i = 0; i < optionLabels.size(); ++i)
    {
        auto row = options.removeFromTop (28);
        optionLabels[i].setBounds (row.removeFromLeft (84).reduced (0, 2));
        controls[i]->setBounds (row.reduced (0, 2));
    }
    // Sits at the bottom of the options column. The heading and eight rows use 22 + 8 * 28 = 246
    // px, so at the full height of 318 they end 14 px above it.
    infoLabel.setBounds (optionsX, top + th - 58, std::max (0, x0 + cw - optionsX), 58);

    // The 42 px gap holds the dividing line and the PREVIEW heading, which paint() draws 26 and 20
    // px above previewTop.
    previewTop = top + th + 42;
    headerStrip->setBounds (x0, previewTop, cw, 22);
    viewport->setBounds (x0, previewTop + 22, cw, std::max (0, playButton.getY() - 6 - previewTop - 22));
    syncHeaderScroll();
}
} // namespace velmora::ui
