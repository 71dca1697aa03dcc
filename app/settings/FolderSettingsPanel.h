#pragma once

#include "ui/SkinManager.h"
#include "document/FolderSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
// Shows the folder in the desktop's file manager through xdg-open, started
// directly with the path as its one argument. False when it could not start.
bool openFolderInFileManager (const juce::File& folder);

// The folders page: for each kind of user folder, where the program keeps
// and looks for its files, with Browse, Reset and Open. The choices, their
// checks and folders.json belong to FolderSettings; the page shows them and
// follows every change, wherever it was made.
class FolderSettingsPanel : public juce::Component, public FolderSettings::Listener
{
public:
    class Row : public juce::Component
    {
    public:
        Row (FolderSettingsPanel& owner, FolderSettings::Kind kind);

        void refresh();
        // Asks for a folder in a chooser; a chosen one goes to applyFolder.
        void browse();
        // Back to the default folder.
        void reset();
        // Shows the folder in force; false when the file manager did not start.
        bool open();
        // A failed change is shown in a "Folders" warning and changes nothing.
        void applyFolder (const juce::File& folder);

        FolderSettings::Kind getKind() const noexcept { return kind; }
        const juce::String& getStatusText() const noexcept { return statusText; }
        bool isCustomMissing() const noexcept { return customMissing; }
        juce::String getPathText() const { return pathLabel.getText(); }
        bool isResetEnabled() const { return resetButton.isEnabled(); }
        juce::Rectangle<int> getBadgeBounds() const noexcept { return badgeBounds; }
        juce::Colour badgeColour() const;

        juce::Label& getTitleLabel() noexcept { return titleLabel; }
        juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
        juce::Label& getPathLabel() noexcept { return pathLabel; }
        juce::TextButton& getBrowseButton() noexcept { return browseButton; }
        juce::TextButton& getResetButton() noexcept { return resetButton; }
        juce::TextButton& getOpenButton() noexcept { return openButton; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        FolderSettingsPanel& owner;
        const FolderSettings::Kind kind;
        SkinManager& skins;
        juce::Label titleLabel, descriptionLabel, pathLabel;
        juce::TextButton browseButton { "Browse..." }, resetButton { "Reset" }, openButton { "Open" };
        juce::Rectangle<int> badgeBounds;
        juce::String statusText;
        bool customMissing = false;
        std::unique_ptr<juce::FileChooser> chooser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    static constexpr int kWidth = 700;
    // Rows tall enough for buttons of 22 px, whose text is then as large as
    // the other settings pages' buttons.
    static constexpr int kHeight = 554;
    static constexpr int kRowHeight = 75;
    static constexpr int kRowGap = 6;

    explicit FolderSettingsPanel (SkinManager& skins);
    ~FolderSettingsPanel() override;

    // Shows a warning; by default an asynchronous alert. Tools and tests
    // take the texts instead.
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;

    // Any folder changed, here or elsewhere: every row shows what is in force now.
    void foldersChanged (FolderSettings::Kind kind) override;

    int getNumRows() const noexcept { return (int) rows.size(); }
    Row& getRow (int index) { return *rows[(size_t) index]; }
    const juce::Label& getIntroLabel() const noexcept { return introLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    SkinManager& skins;
    juce::Label introLabel;
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderSettingsPanel)
};
} // namespace velmora::ui
