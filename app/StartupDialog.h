#pragma once

#include "ui/FxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
// The greeting after the first song is loaded: a new project, a project
// file, the empty song, or one of the recent projects. Painted with the fixed
// theme palette whatever the skin.
class StartupDialog : public juce::Component, public juce::ListBoxModel
{
public:
    StartupDialog();
    ~StartupDialog() override;

    std::function<void()> onNewProject;
    std::function<void()> onLoadProject;
    // True when the file was opened.
    std::function<bool (const juce::File&)> onOpenRecent;
    // Called after the dialog asked its window to close; lets an owner that
    // shows it outside a window know it is done.
    std::function<void()> onClosed;

    void refreshList();
    void closeDialog();
    // Hands the dialog to an asynchronous window that owns it.
    void launch (const juce::String& title);

    const std::vector<juce::File>& getRecentFiles() const noexcept { return recentFiles; }
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    bool isClosed() const noexcept { return closed; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    // What a click on the row does (tests and tools click without a mouse event).
    void clickRow (int row);
    void deleteKeyPressed (int row) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton newButton { "NEW PROJECT" }, loadButton { "LOAD PROJECT..." }, continueButton { "CONTINUE EMPTY" };
    juce::ToggleButton showAtStartup { "Show this window at start-up" };
    juce::ListBox list { "Recent", this };

private:
    fx::ui::FxLookAndFeel dialogLook;
    std::unique_ptr<juce::Drawable> logo;
    std::vector<juce::File> recentFiles;
    juce::String statusMessage;
    juce::Rectangle<int> recentArea;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupDialog)
};
} // namespace velmora::ui
