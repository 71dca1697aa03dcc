/*
 * Lets the user pick one of three ways a module becomes tracks, then reports the choice through a
 * callback. The constructor builds three radio buttons and two push buttons, resized() works out
 * the card rectangles, and paint() draws the cards around the buttons, using paintedTextAreas()
 * for where the texts go. The three options, the cards, the text table and the import modes share
 * one order, so index 0, 1 and 2 mean the same choice throughout. Both push buttons leave through
 * finish(), after which the dialog may no longer exist.
 */
#include "app/ImportModeDialog.h"

#include "ui/SkinManager.h"

namespace velmora::ui
{
namespace
{
    constexpr int kRadioGroup = 4201;

    struct CardText
    {
        const char* title;
        const char* description;
        const char* target;
    };

    // The index is the link to the rest: entry i labels options[i] and is painted inside cards[i].
    // Reordering the entries alone would show a text beside a button that selects another mode.
    constexpr CardText cardTexts[3] = {
        { "1. Straight Import", "Multi-channel pattern clips placed sequentially per the original order list.",
          "Target: Archival playback and faithful chiptune editing." },
        { "2. Split by Track", "1 original tracker channel = 1 horizontal Arrange track.",
          "Target: Per-channel EQ, panning, and VST3 inserts with monophonic channel-stealing." },
        { "3. Split by Instrument",
          "1 instrument (00..FF) = 1 horizontal Arrange track (Fxx -> Master Tempo, Dxx/Bxx unrolled, delay-aware ECx "
          "cuts, polyphony).",
          "Target: Stem remixing & swapping samples for Kestrin, Ondrel, or retro chip VST3s." },
    };

    // Takes up to `wanted` of what remains of a length.
    int take (int& rest, int wanted)
    {
        // The inner limit keeps the upper bound from going below zero, so `rest` stays at zero
        // once it is used up. With 76 left and 82 wanted, 76 is returned and `rest` becomes 0.
        const auto used = juce::jlimit (0, juce::jmax (0, rest), wanted);
        rest -= used;
        return used;
    }
} // namespace

TrackerImportModeDialog::TrackerImportModeDialog (const juce::String& name, SkinManager& skinManager,
                                                  std::function<void (ModuleImportMode)> chosen)
    : fileName (name), skins (skinManager), onChosen (std::move (chosen))
{
    for (size_t i = 0; i < options.size(); ++i)
    {
        auto& option = options[i];
        option.setButtonText (cardTexts[i].title);
        option.setRadioGroupId (kRadioGroup, juce::dontSendNotification);
        option.setClickingTogglesState (true);
        option.onClick = [this] {
            // Reads the states of the group instead of which button was clicked, with straight
            // import as the fallback. The repaint moves the highlight, since the cards are painted
            // by the dialog and not by the buttons.
            mode = options[2].getToggleState()   ? ModuleImportMode::splitByInstrument
                   : options[1].getToggleState() ? ModuleImportMode::splitByTrack
                                                 : ModuleImportMode::straight;
            repaint();
        };
        addAndMakeVisible (option);
    }
    options[0].setToggleState (true, juce::dontSendNotification);

    importButton.onClick = [this] {
        // Moved out first: closing the window deletes this dialog.
        auto chosenCallback = std::move (onChosen);
        // Copied while the member still exists; from finish() on, the handler touches locals
        // alone.
        const auto chosenMode = mode;
        finish (1);
        if (chosenCallback)
            chosenCallback (chosenMode);
    };
    cancelButton.onClick = [this] { finish (0); };
    addAndMakeVisible (importButton);
    addAndMakeVisible (cancelButton);
    setSize (560, 390);
}

void TrackerImportModeDialog::finish (int result)
{
    // Copied to a local because the window told to close may take this dialog, and the member with
    // it. Outside a DialogWindow the search gives null and the callback is the one sign that the
    // dialog is done.
    auto finished = onFinished;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
    if (finished)
        finished();
}

void TrackerImportModeDialog::resized()
{
    auto area = getLocalBounds().reduced (18);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    area.removeFromTop (juce::jmin (50, area.getHeight()));

    auto buttons = area.removeFromBottom (juce::jmin (32, area.getHeight()));
    importButton.setBounds (buttons.removeFromRight (juce::jmin (120, buttons.getWidth())));
    buttons.removeFromRight (juce::jmin (8, buttons.getWidth()));
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (90, buttons.getWidth())));

    // Hands out the height from the top, so a shortage falls on the last card. At 560 by 390 there
    // are 272 pixels left: the gaps take 12, 10 and 10, the first two cards 82 each, and the third
    // gets 76.
    auto rest = area.getHeight();
    auto y = area.getY() + take (rest, 12);
    for (size_t i = 0; i < cards.size(); ++i)
    {
        if (i > 0)
            y += take (rest, 10);
        const auto height = take (rest, 82);
        cards[i] = { area.getX(), y, area.getWidth(), height };
        y += height;
        options[i].setBounds (cards[i].getX() + 10, cards[i].getY() + 4, juce::jmax (0, cards[i].getWidth() - 20), 24);
    }
}

std::vector<juce::Rectangle<int>> TrackerImportModeDialog::paintedTextAreas() const
{
    std::vector<juce::Rectangle<int>> areas { { 18, 14, getWidth() - 36, 24 }, { 18, 38, getWidth() - 36, 18 } };
    for (const auto& c : cards)
    {
        // Offsets count from the card's top: the radio button ends at 28, the description starts
        // at 30, and the target line ends at 58 + 18 = 76, which still fits the shortened third
        // card.
        areas.push_back ({ c.getX() + 14, c.getY() + 30, c.getWidth() - 24, 30 });
        areas.push_back ({ c.getX() + 14, c.getY() + 58, c.getWidth() - 24, 18 });
    }
    return areas;
}

void TrackerImportModeDialog::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    g.fillAll (skin.bgSurface);
    const auto areas = paintedTextAreas();

    g.setColour (skin.textPrimary);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Import Tracker Module: " + fileName, areas[0], juce::Justification::centredLeft, true);
    g.setColour (skin.textSecondary);
    g.setFont (juce::Font (12.0f));
    g.drawText ("Choose how patterns, channels, and instruments map to the Arrange timeline:", areas[1],
                juce::Justification::centredLeft, true);

    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto card = cards[i].toFloat();
        // Needs the mode's numeric values to follow the card order.
        const bool selected = (int) mode == (int) i;
        g.setColour (selected ? skin.accentPrimary.withAlpha (0.16f) : skin.bgElevated);
        g.fillRoundedRectangle (card, 6.0f);
        g.setColour (selected ? skin.accentPrimary : skin.borderSubtle);
        g.drawRoundedRectangle (card, 6.0f, selected ? 1.5f : 1.0f);

        g.setColour (skin.textPrimary);
        g.setFont (juce::Font (11.5f));
        g.drawFittedText (cardTexts[i].description, areas[2 + 2 * i], juce::Justification::topLeft, 2);
        // Secondary, not muted: muted text falls short of 4.5:1 on a card.
        g.setColour (skin.textSecondary);
        g.setFont (juce::Font (10.5f));
        g.drawFittedText (cardTexts[i].target, areas[3 + 2 * i], juce::Justification::centredLeft, 1);
    }
}
} // namespace velmora::ui
