/*
 * Shows the greeting window and turns the user's choice into a callback to the owner.
 * refreshList() copies the stored recent projects into recentFiles, which painting and clicks then
 * look up by row, so the copy and the list box have to change together. A choice that succeeds
 * ends in closeDialog(), which marks the dialog closed, dismisses its window and tells the owner
 * last. A recent file that is missing or fails to open leaves the dialog up with a fresh list
 * instead.
 */
#include "app/StartupDialog.h"

#include "ui/BrandArt.h"
#include "ui/Theme.h"
#include "document/RecentProjects.h"

namespace velmora::ui
{
namespace
{
    // Null when the text is not well-formed XML or yields no drawable, so the result has to be
    // checked before it is drawn.
    std::unique_ptr<juce::Drawable> drawableFromSvg (const char* text)
    {
        if (auto xml = juce::parseXML (juce::String (text)))
            return juce::Drawable::createFromSVG (*xml);
        return nullptr;
    }

    // Takes up to `wanted` of what remains of a length.
    int take (int& rest, int wanted)
    {
        // With 6 left and 10 wanted this gives 6 and leaves 0. The inner jmax keeps the upper
        // limit from falling below the lower one when `rest` is negative.
        const auto used = juce::jlimit (0, juce::jmax (0, rest), wanted);
        rest -= used;
        return used;
    }
} // namespace

StartupDialog::StartupDialog() : logo (drawableFromSvg (logoSvg))
{
    dialogLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1b1f24));
    dialogLook.setColour (juce::PopupMenu::textColourId, theme::textPrimary);
    dialogLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accentDim);
    dialogLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    dialogLook.setColour (juce::ComboBox::backgroundColourId, theme::surface);
    dialogLook.setColour (juce::ComboBox::textColourId, theme::textPrimary);
    dialogLook.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2c323a));
    dialogLook.setColour (juce::ComboBox::arrowColourId, theme::accent);
    setLookAndFeel (&dialogLook);

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &newButton, "Start an empty project" },
        { &loadButton, "Pick a .velmora file" },
        { &continueButton, "Close this window and start with an empty project" },
    };
    for (const auto& [button, tip] : buttons)
    {
        button->setTooltip (tip);
        const bool primary = button == &newButton;
        button->setColour (juce::TextButton::buttonColourId, primary ? theme::accentDim : theme::surface);
        button->setColour (juce::TextButton::textColourOffId, primary ? juce::Colours::white : theme::textPrimary);
        addAndMakeVisible (*button);
    }
    // The owner's callback runs before the dialog starts to close, and with none set the dialog
    // still closes.
    newButton.onClick = [this] {
        if (onNewProject)
            onNewProject();
        closeDialog();
    };
    // The chooser it opens outlives the dialog, picked or not.
    loadButton.onClick = [this] {
        if (onLoadProject)
            onLoadProject();
        closeDialog();
    };
    continueButton.onClick = [this] { closeDialog(); };

    // The dialog's own dark palette, which no skin's look and feel knows.
    showAtStartup.setColour (juce::ToggleButton::textColourId, theme::textPrimary);
    showAtStartup.setColour (juce::ToggleButton::tickColourId, theme::accent);
    showAtStartup.setColour (juce::ToggleButton::tickDisabledColourId, theme::textSecondary);
    // Set without a notification, so showing the stored choice does not count as a click that
    // stores it.
    showAtStartup.setToggleState (RecentProjects::instance().getShowAtStartup(), juce::dontSendNotification);
    showAtStartup.onClick = [this] { RecentProjects::instance().setShowAtStartup (showAtStartup.getToggleState()); };
    addAndMakeVisible (showAtStartup);

    list.setRowHeight (44);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    refreshList();
    // setSize() runs resized(), which places the children, so it comes after they are set up.
    setSize (560, 560);
}

StartupDialog::~StartupDialog()
{
    // dialogLook is declared after the buttons and the list, so it is destroyed before them;
    // detached here, it is no longer in use when it goes.
    setLookAndFeel (nullptr);
}

void StartupDialog::refreshList()
{
    recentFiles.clear();
    for (const auto& file : RecentProjects::instance().getList())
        recentFiles.push_back (file);
    // The list box keeps its own row count, so it has to ask getNumRows() again after the vector
    // changes. The dialog's own repaint updates the empty-list text and the status message.
    list.updateContent();
    list.repaint();
    repaint();
}

void StartupDialog::closeDialog()
{
    closed = true;
    // Copied before the window is dismissed, so the call below does not read a member of a dialog
    // on its way out. The owner may delete the dialog in that call, so callers touch no member
    // after closeDialog().
    auto whenClosed = onClosed;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
    if (whenClosed)
        whenClosed();
}

void StartupDialog::launch (const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    // The window deletes the dialog when it goes, so the dialog has to come from `new` and have no
    // other owner.
    options.content.setOwned (this);
    options.dialogTitle = title;
    options.dialogBackgroundColour = theme::panelBottom;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

int StartupDialog::getNumRows()
{
    return (int) recentFiles.size();
}

void StartupDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& file = recentFiles[(size_t) row];
    const bool exists = file.existsAsFile();
    if (selected)
    {
        g.setColour (theme::accent.withAlpha (0.18f));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 4.0f);
    }
    // Two text lines share the row: at a height of 44 the name gets min (36, 21) = 21, and the
    // folder starts at 4 + 21 + 4 = 29 with 15 left.
    const auto firstHeight = juce::jmin (height - 8, height / 2 - 1);
    g.setColour (exists ? theme::textPrimary : theme::textSecondary);
    g.setFont (juce::Font (13.5f, juce::Font::bold));
    g.drawFittedText (file.getFileNameWithoutExtension() + (exists ? "" : "   (file not found)"), 11, 4, width - 22,
                      firstHeight, juce::Justification::bottomLeft, 1);
    g.setColour (exists ? theme::textSecondary : theme::warning.withAlpha (0.8f));
    g.setFont (juce::Font (11.0f));
    const auto secondY = 4 + firstHeight + 4;
    g.drawFittedText (file.getParentDirectory().getFullPathName(), 11, secondY, width - 22,
                      juce::jmax (0, height - secondY), juce::Justification::topLeft, 1);
}

void StartupDialog::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    clickRow (row);
}

void StartupDialog::clickRow (int row)
{
    if (row < 0 || row >= getNumRows())
        return;
    // A copy, as opening the file may lead to refreshList(), which empties the vector a reference
    // would point into.
    const auto file = recentFiles[(size_t) row];
    if (file.existsAsFile())
    {
        statusMessage.clear();
        if (onOpenRecent && onOpenRecent (file))
        {
            closeDialog();
            return;
        }
    }
    else
    {
        RecentProjects::instance().remove (file);
        // Set before refreshList(), whose repaint puts the message on screen.
        statusMessage = file.getFileName() + " could not be found and was removed from the list.";
    }
    refreshList();
}

void StartupDialog::deleteKeyPressed (int row)
{
    if (row < 0 || row >= getNumRows())
        return;
    RecentProjects::instance().remove (recentFiles[(size_t) row]);
    refreshList();
}

void StartupDialog::resized()
{
    // At 560 by 560 the margins leave 524 by 524 from (18, 18). The header takes 52, the buttons
    // 44 (257 wide each, 10 between), the gap 14 and the bottom row 30, so the middle runs from y
    // = 128 to 512.
    auto area = getLocalBounds().reduced (18);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    const auto width = area.getWidth();
    area.removeFromTop (juce::jmin (52, area.getHeight()));

    auto buttons = area.removeFromTop (juce::jmin (44, area.getHeight()));
    newButton.setBounds (buttons.removeFromLeft (juce::jmax (0, juce::jmin (width, width / 2 - 5))));
    auto rest = buttons.getWidth();
    buttons.removeFromLeft (take (rest, 10));
    loadButton.setBounds (buttons);

    area.removeFromTop (juce::jmin (14, area.getHeight()));
    auto bottom = area.removeFromBottom (juce::jmin (30, area.getHeight()));
    continueButton.setBounds (bottom.removeFromRight (juce::jmin (140, width)));
    showAtStartup.setBounds (bottom);

    // The 24 pixels cut off below hold the status message: the panel ends at 488, and paint()
    // draws the text at 560 - 70 = 490, 16 high.
    recentArea = area.withTrimmedBottom (juce::jmin (24, area.getHeight()));
    list.setBounds (recentArea.reduced (8, 0).withTrimmedTop (28).withTrimmedBottom (6));
}

void StartupDialog::paint (juce::Graphics& g)
{
    g.setGradientFill (
        juce::ColourGradient::vertical (theme::panelTop, 0.0f, theme::panelBottom, (float) getHeight()));
    g.fillAll();

    if (logo != nullptr)
        logo->drawWithin (g, { 18.0f, 12.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (theme::textPrimary);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("Welcome to Velmora", 68, 12, getWidth() - 86, 26, juce::Justification::centredLeft, true);
    // Over the header's gradient where the line sits.
    const auto behindSubtitle = theme::panelTop.interpolatedWith (theme::panelBottom, 44.0f / (float) juce::jmax (1, getHeight()));
    // The subtitle's middle is at 36 + 16 / 2 = 44, so in a dialog 560 high the colour behind it
    // lies about 8% of the way down the gradient.
    g.setColour (readableOn (behindSubtitle, theme::textSecondary));
    g.setFont (juce::Font (12.0f));
    g.drawText ("Start something new or pick up where you left off", 68, 36, getWidth() - 86, 16,
                juce::Justification::centredLeft, true);

    const auto area = recentArea.toFloat();
    g.setColour (theme::surfaceDeep);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (theme::surface);
    g.fillRoundedRectangle (area.reduced (2.0f), 5.0f);

    g.setColour (theme::accent);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText ("RECENT PROJECTS", recentArea.getX() + 14, recentArea.getY() + 6, 200, 16,
                juce::Justification::centredLeft, true);

    if (recentFiles.empty())
    {
        // The list box is transparent and has no rows then, so this text shows through from behind
        // it.
        g.setColour (theme::textSecondary);
        g.setFont (juce::Font (13.0f));
        g.drawFittedText ("No recent projects yet.\nProjects you open or save show up here.", list.getBounds(),
                          juce::Justification::centred, 3);
    }
    if (statusMessage.isNotEmpty())
    {
        g.setColour (theme::warning);
        g.setFont (juce::Font (11.5f));
        g.drawText (statusMessage, 20, getHeight() - 70, getWidth() - 40, 16, juce::Justification::centredLeft, true);
    }
}
} // namespace velmora::ui
