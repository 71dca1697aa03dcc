#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace velmora::ui
{
// Lets the user tick the instruments whose notes move out of a track or a
// pattern into a new track. The arrangement and the pattern palette share it.
class SplitTrackDialog : public juce::Component
{
public:
    struct Item
    {
        int instrument = 0; // pool index
        juce::String label;
        bool ticked = false;
    };

    // Owns one toggle per item, in item order.
    class ListContent : public juce::Component
    {
    public:
        void resized() override;
        juce::OwnedArray<juce::ToggleButton> toggles;
    };

    SplitTrackDialog (const juce::String& title, std::vector<Item> items, std::function<void (std::set<int>)> onSplit,
                      const juce::String& explanation);

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::TextButton& getSelectAllButton() noexcept { return selectAllButton; }
    juce::TextButton& getSelectNoneButton() noexcept { return selectNoneButton; }
    juce::TextButton& getSplitButton() noexcept { return splitButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::ToggleButton& getToggle (int index) { return *list.toggles[index]; }
    int getNumToggles() const noexcept { return list.toggles.size(); }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getExplanationLabel() const noexcept { return explanationLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    // The ticked instruments; nothing happens when none is ticked.
    void split();
    void cancel();

    static constexpr int kRowHeight = 26;

private:
    void updateSplitButton();
    void closeWindow();

    std::vector<Item> items;
    std::function<void (std::set<int>)> onSplit;
    juce::Label titleLabel, explanationLabel;
    juce::Viewport viewport;
    ListContent list;
    juce::TextButton selectAllButton { "Select All" }, selectNoneButton { "Select None" }, splitButton { "Split" },
        cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplitTrackDialog)
};

// "0A  Bass   -  12 notes"; without a name (an index not in the pool) "(missing instrument)".
juce::String splitItemLabel (int instrument, const juce::String* name, int noteCount);

// The window of that dialog, made but not yet shown.
std::unique_ptr<juce::DialogWindow> createSplitTrackDialog (juce::Component* centreAround, const juce::String& title,
                                                            std::vector<SplitTrackDialog::Item> items,
                                                            std::function<void (std::set<int>)> onSplit,
                                                            const juce::String& explanation);

// Launches the dialog asynchronously in a window titled "Split Track" that
// owns it, centred on the component. Returns the window.
juce::DialogWindow* launchSplitTrackDialog (juce::Component* centreAround, const juce::String& title,
                                            std::vector<SplitTrackDialog::Item> items,
                                            std::function<void (std::set<int>)> onSplit,
                                            const juce::String& explanation);
} // namespace velmora::ui
