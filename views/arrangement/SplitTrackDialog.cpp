/*
 * Shows a tick list of instruments and hands the ticked ones to a callback so that the caller can
 * split a track; nothing here changes the track itself. The constructor builds one toggle per
 * item, and each change of ticks decides whether the split button is enabled. Splitting gathers
 * the ticked instruments, closes the window and then runs the callback, while cancelling only
 * closes. The two free functions at the end wrap the dialog in a window that owns it.
 */
#include "views/arrangement/SplitTrackDialog.h"

#include "ui/VelmoraLookAndFeel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
const char* const kDefaultExplanation =
    "Checked instruments (and their notes) move to a new identical track below. Unchecked instruments stay on this "
    "track. Note-off commands are added so every note still stops at the same point.";
}

juce::String splitItemLabel (int instrument, const juce::String* name, int noteCount)
{
    // The number is padded to at least two hex digits, so instrument 10 named Bass with one note
    // reads "0A  Bass   -  1 note". A null name still gives a usable row.
    return juce::String::toHexString (instrument).toUpperCase().paddedLeft ('0', 2) + "  "
           + (name != nullptr ? *name : juce::String ("(missing instrument)")) + "   -  " + juce::String (noteCount)
           + (noteCount == 1 ? " note" : " notes");
}

void SplitTrackDialog::ListContent::resized()
{
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds (0, kRowHeight * i, getWidth(), kRowHeight);
}

SplitTrackDialog::SplitTrackDialog (const juce::String& title, std::vector<Item> itemsToShow,
                                    std::function<void (std::set<int>)> splitCallback, const juce::String& explanation)
    : items (std::move (itemsToShow)), onSplit (std::move (splitCallback))
{
    titleLabel.setText ("Split \"" + title + "\"", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    explanationLabel.setText (explanation.isNotEmpty() ? explanation : juce::String (kDefaultExplanation),
                              juce::dontSendNotification);
    explanationLabel.setFont (juce::Font (12.0f));
    explanationLabel.setJustificationType (juce::Justification::topLeft);
    explanationLabel.setMinimumHorizontalScale (1.0f);

    // Toggles are added in the order of items, and split() relies on equal indices to get from a
    // toggle back to its instrument. Sorting or filtering one without the other would pick the
    // wrong instruments.
    for (const auto& item : items)
    {
        auto* toggle = list.toggles.add (std::make_unique<juce::ToggleButton> (item.label));
        toggle->setToggleState (item.ticked, juce::dontSendNotification);
        toggle->onClick = [this] { updateSplitButton(); };
        list.addAndMakeVisible (toggle);
    }
    // False leaves ownership with this dialog: the list is a member, so the viewport must not
    // delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);

    const auto tickAll = [this] (bool state) {
        for (auto* toggle : list.toggles)
            toggle->setToggleState (state, juce::dontSendNotification);
        // The toggles were changed without notification, so their onClick did not run and the
        // button is updated once here.
        updateSplitButton();
    };
    selectAllButton.onClick = [tickAll] { tickAll (true); };
    selectNoneButton.onClick = [tickAll] { tickAll (false); };
    splitButton.onClick = [this] { split(); };
    cancelButton.onClick = [this] { cancel(); };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &explanationLabel, &viewport, &selectAllButton,
                                                              &selectNoneButton, &splitButton, &cancelButton })
        addAndMakeVisible (c);
    updateSplitButton();
    setWantsKeyboardFocus (true);
    // Setting the size runs resized(), so it comes after the children are set up. The list area
    // shows 1 to 12 rows: 3 items give 3 row heights plus 170, and 40 items give 12 and scroll. Of
    // the 170, resized() uses 150 for margins, texts and buttons, which leaves the viewport 20
    // spare.
    setSize (420, juce::jlimit (1, 12, (int) items.size()) * kRowHeight + 170);
}

void SplitTrackDialog::resized()
{
    auto area = getLocalBounds().reduced (16, 12);
    titleLabel.setBounds (area.removeFromTop (24));
    explanationLabel.setBounds (area.removeFromTop (62));
    auto buttons = area.removeFromBottom (30);
    area.removeFromBottom (10);
    viewport.setBounds (area);
    // The visible width depends on the viewport's new bounds, so the list is sized after it. This
    // in turn lays out the toggles.
    list.setSize (juce::jmax (0, viewport.getMaximumVisibleWidth()), juce::jmax (1, (int) items.size()) * kRowHeight);

    selectAllButton.setBounds (buttons.removeFromLeft (80));
    buttons.removeFromLeft (6);
    selectNoneButton.setBounds (buttons.removeFromLeft (80));
    cancelButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (8);
    splitButton.setBounds (buttons.removeFromRight (90));
}

bool SplitTrackDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    return false;
}

void SplitTrackDialog::updateSplitButton()
{
    // With no items at all this is false too, so the button stays disabled.
    splitButton.setEnabled (std::any_of (list.toggles.begin(), list.toggles.end(),
                                         [] (const juce::ToggleButton* t) { return t->getToggleState(); }));
}

void SplitTrackDialog::split()
{
    // Items sharing an instrument number collapse into one entry.
    std::set<int> chosen;
    for (int i = 0; i < list.toggles.size(); ++i)
        if (list.toggles[i]->getToggleState())
            chosen.insert (items[(size_t) i].instrument);
    if (chosen.empty())
        return;
    // Closing may destroy this dialog along with its onSplit, so the callback is copied first.
    // After closeWindow() only locals are used.
    auto callback = onSplit;
    closeWindow();
    if (callback)
        callback (chosen);
}

void SplitTrackDialog::cancel()
{
    closeWindow();
}

// The window owns this dialog, so nothing of it may be touched afterwards.
void SplitTrackDialog::closeWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

std::unique_ptr<juce::DialogWindow> createSplitTrackDialog (juce::Component* centreAround, const juce::String& title,
                                                            std::vector<SplitTrackDialog::Item> items,
                                                            std::function<void (std::set<int>)> onSplit,
                                                            const juce::String& explanation)
{
    juce::DialogWindow::LaunchOptions options;
    // The window takes ownership of the dialog, so no one else may delete it.
    options.content.setOwned (new SplitTrackDialog (title, std::move (items), std::move (onSplit), explanation));
    options.dialogTitle = "Split Track";
    options.dialogBackgroundColour = dialogBackgroundColour();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.componentToCentreAround = centreAround;
    return std::unique_ptr<juce::DialogWindow> (options.create());
}

juce::DialogWindow* launchSplitTrackDialog (juce::Component* centreAround, const juce::String& title,
                                            std::vector<SplitTrackDialog::Item> items,
                                            std::function<void (std::set<int>)> onSplit,
                                            const juce::String& explanation)
{
    return launchDialogWindow (
        createSplitTrackDialog (centreAround, title, std::move (items), std::move (onSplit), explanation));
}
} // namespace velmora::ui
