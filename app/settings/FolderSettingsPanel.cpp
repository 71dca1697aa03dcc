/*
 * Shows one row for each kind of folder, with its path, a status badge and buttons to choose,
 * reset or open it. The rows keep no folder of their own: they write to the shared FolderSettings
 * and read back from it in refresh, which also runs when the settings report a change. Colours are
 * taken from the current skin at each paint. Opening a folder starts the desktop's file manager as
 * a separate process.
 */
#include "app/settings/FolderSettingsPanel.h"

#include "ui/Theme.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace velmora::ui
{
namespace
{
constexpr const char* kIntroText =
    "Choose where Velmora keeps and looks for your files. Changes apply immediately; files already stored in an old "
    "location stay where they are (move them yourself if you want them in the new folder).";
constexpr const char* kMissingText = "Custom folder unavailable - using the default";

FolderSettings& folders()
{
    return FolderSettings::instance();
}

// Colours follow the skin current at each paint; an unchanged colour
// changes nothing, so this never asks for another paint.
void setTextColour (juce::Label& label, juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}
} // namespace

// True means only that the process was started; what xdg-open makes of the folder is not reported,
// as its exit status is dropped.
bool openFolderInFileManager (const juce::File& folder)
{
    // No shell: whatever characters the path holds, it stays one argument.
    std::string program ("xdg-open"), path (folder.getFullPathName().toStdString());
    char* argv[] = { program.data(), path.data(), nullptr };
    // The file manager may outlive OSC or the MCP server by hours: it keeps
    // none of their sockets (nor any other descriptor) open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptors 0 to 2, the standard streams, stay open for the child.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    pid_t pid = 0;
    // Returns an error number directly rather than through errno; 0 is success. The program is
    // looked up on the PATH and gets this process's environment.
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return false;
    // Reaped on the side, so that neither the page nor the program waits for
    // the file manager and no finished child is left behind.
    std::thread ([pid] {
        int status = 0;
        waitpid (pid, &status, 0);
    }).detach();
    return true;
}

//==============================================================================
FolderSettingsPanel::Row::Row (FolderSettingsPanel& o, FolderSettings::Kind k) : owner (o), kind (k), skins (o.skins)
{
    const auto info = FolderSettings::getKindInfo (kind);
    titleLabel.setText (info.label, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setBorderSize ({});
    descriptionLabel.setText (info.description, juce::dontSendNotification);
    descriptionLabel.setFont (juce::Font (11.0f));
    descriptionLabel.setBorderSize ({});
    pathLabel.setFont (juce::Font (12.0f));
    pathLabel.setBorderSize (juce::BorderSize<int> (0, 6, 0, 6));

    browseButton.setTooltip ("Choose a different folder");
    resetButton.setTooltip ("Go back to the default folder");
    openButton.setTooltip ("Show this folder in the file explorer");
    browseButton.onClick = [this] { browse(); };
    resetButton.onClick = [this] { reset(); };
    openButton.onClick = [this] { open(); };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &descriptionLabel, &pathLabel, &browseButton,
                                                             &resetButton, &openButton })
        addAndMakeVisible (c);
    refresh();
}

// Brings path, badge and Reset button in line with the settings. Reset follows the stored folder,
// not the one in force, so a custom folder that is missing can still be cleared.
void FolderSettingsPanel::Row::refresh()
{
    const bool hasCustom = folders().getStoredFolder (kind) != juce::File();
    // The folder in force first: asking for it makes a custom folder that was
    // only deleted again, and the badge then tells what the path shows.
    pathLabel.setText (folders().getFolder (kind).getFullPathName(), juce::dontSendNotification);
    customMissing = folders().isStoredFolderMissing (kind);
    statusText = customMissing ? juce::String (kMissingText) : hasCustom ? juce::String ("Custom") : juce::String ("Default");
    resetButton.setEnabled (hasCustom);
    // The badge is drawn in paint rather than by a label, so a new text needs this to show.
    repaint();
}

void FolderSettingsPanel::Row::browse()
{
    const auto label = juce::String (FolderSettings::getKindInfo (kind).label);
    // Held as a member because launchAsync returns at once and the chooser must live until the
    // dialog is done.
    chooser = std::make_unique<juce::FileChooser> ("Choose the " + label + " folder", folders().getFolder (kind),
                                                   juce::String(), true);
    juce::Component::SafePointer<Row> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [self] (const juce::FileChooser& fc) {
                              const auto folder = fc.getResult();
                              // A cancelled dialog gives an empty file. It must stop here, since
                              // applyFolder takes an empty file as a reset to the default.
                              if (self != nullptr && folder != juce::File())
                                  self->applyFolder (folder);
                          });
}

void FolderSettingsPanel::Row::reset()
{
    applyFolder ({});
}

bool FolderSettingsPanel::Row::open()
{
    return openFolderInFileManager (folders().getFolder (kind));
}

void FolderSettingsPanel::Row::applyFolder (const juce::File& folder)
{
    juce::String error;
    // setFolder comes first in the condition, so the folder is set even when no warning callback
    // is there; a failure is then silent.
    if (! folders().setFolder (kind, folder, &error) && owner.showWarning)
        owner.showWarning ("Folders", error);
    // Runs after a failure as well, so the row shows what the settings really hold.
    refresh();
}

juce::Colour FolderSettingsPanel::Row::badgeColour() const
{
    const auto& skin = skins.getCurrentSkin();
    if (customMissing)
        return skin.accentWarning;
    // Compares with the text refresh sets: changing the word there without changing it here would
    // turn the badge muted.
    return statusText == "Custom" ? skin.accentSuccess : skin.textMuted;
}

void FolderSettingsPanel::Row::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    // A component paints before its children, so the labels already use these colours in the same
    // pass.
    setTextColour (titleLabel, skin.textPrimary);
    setTextColour (pathLabel, skin.textPrimary);
    setTextColour (descriptionLabel, skin.textSecondary);

    const auto frame = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (skin.bgDeep.withMultipliedAlpha (0.55f));
    g.fillRoundedRectangle (frame, 5.0f);
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (frame, 5.0f, 1.0f);

    // Drawn behind the label, which adds only the text on top.
    const auto pathBox = pathLabel.getBounds().toFloat();
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (pathBox, 3.0f);
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (pathBox, 3.0f, 1.0f);

    // On the row's frame over the page's surface.
    g.setColour (readableOn (skin.bgSurface.overlaidWith (skin.bgDeep.withMultipliedAlpha (0.55f)), badgeColour()));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (statusText, badgeBounds, juce::Justification::centredRight, true);
}

void FolderSettingsPanel::Row::resized()
{
    auto area = getLocalBounds().reduced (10, 7);
    auto titleLine = area.removeFromTop (18);
    // The badge takes up to 260 pixels first and the title gets the rest: in a row 600 wide, 580
    // remain inside the margins and the title has 320. At 260 or less nothing is left for the
    // title.
    badgeBounds = titleLine.removeFromRight (juce::jmin (260, titleLine.getWidth()));
    titleLabel.setBounds (titleLine);
    descriptionLabel.setBounds (area.removeFromTop (16));
    area.removeFromTop (5);

    // Cut from the right, so on screen the order is path, Browse, Reset, Open. Buttons and gaps
    // take 198 pixels; in a row 600 wide the path gets 382.
    openButton.setBounds (area.removeFromRight (56));
    area.removeFromRight (4);
    resetButton.setBounds (area.removeFromRight (56));
    area.removeFromRight (4);
    browseButton.setBounds (area.removeFromRight (72));
    area.removeFromRight (6);
    pathLabel.setBounds (area);
}

//==============================================================================
FolderSettingsPanel::FolderSettingsPanel (SkinManager& s) : skins (s)
{
    // A default that can be replaced; the rows look it up at the moment they have an error to
    // show.
    showWarning = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    };

    introLabel.setText (kIntroText, juce::dontSendNotification);
    introLabel.setFont (juce::Font (11.5f));
    introLabel.setBorderSize ({});
    introLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (introLabel);

    for (int k = 0; k < FolderSettings::kNumKinds; ++k)
    {
        // The cast relies on the kinds being numbered from 0 to kNumKinds - 1 without gaps.
        rows.push_back (std::make_unique<Row> (*this, (FolderSettings::Kind) k));
        addAndMakeVisible (*rows.back());
    }
    folders().addListener (this);
    // Last, because setSize calls resized, which places the rows made above.
    setSize (kWidth, kHeight);
}

FolderSettingsPanel::~FolderSettingsPanel()
{
    // The settings are shared and do not belong to the panel, so they must not keep a pointer to
    // it once it is gone.
    folders().removeListener (this);
}

void FolderSettingsPanel::foldersChanged (FolderSettings::Kind)
{
    // Refreshes every row, whichever kind changed.
    for (auto& row : rows)
        row->refresh();
}

void FolderSettingsPanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    setTextColour (introLabel, skin.textSecondary);
    g.fillAll (skin.bgSurface);
}

void FolderSettingsPanel::resized()
{
    // Rows are stacked from the top at a fixed height: the first starts at 10 + 36 + 4 = 50, and
    // each next one kRowHeight + kRowGap lower. Another kind of folder therefore needs a larger
    // kHeight if there is no room to spare.
    auto area = getLocalBounds().reduced (12, 10);
    introLabel.setBounds (area.removeFromTop (36));
    area.removeFromTop (4);
    for (auto& row : rows)
    {
        row->setBounds (area.removeFromTop (kRowHeight));
        area.removeFromTop (kRowGap);
    }
}
} // namespace velmora::ui
