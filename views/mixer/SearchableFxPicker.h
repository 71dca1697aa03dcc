#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
// A built-in effect's display name without the leading "Velmora " and
// trimmed; any other name unchanged.
juce::String stripVelmoraPrefix (const juce::String& name);

// The built-in effects as descriptions (format "Velmora", identifier in
// fileOrIdentifier) in registry order, followed by the given plug-ins.
std::vector<juce::PluginDescription> effectPickerEntries (const std::vector<juce::PluginDescription>& vstEffects);

// The entries whose name, or else manufacturer, contains the trimmed query
// (case-insensitive); all of them for an empty query.
std::vector<juce::PluginDescription> filterEffectEntries (const std::vector<juce::PluginDescription>& all,
                                                          const juce::String& query);

// What the engine is given to create an entry: a built-in effect's own
// identifier, else the plug-in's identifier string.
juce::String effectIdentifierOf (const juce::PluginDescription& entry);

// The pop-up list from which an insert or a global slot gets its effect.
// Shown in a call-out box, which it dismisses once the user has chosen.
class SearchableFxPicker : public juce::Component, private juce::ListBoxModel
{
public:
    SearchableFxPicker (const std::vector<juce::PluginDescription>& vstEffects,
                        std::function<void (const juce::String&)> onChosen, std::function<void()> onScan);

    void resized() override;

    // A click on a row: dismisses the call-out box, then hands the identifier on.
    void chooseRow (int row);
    void pressScan();

    const std::vector<juce::PluginDescription>& getFiltered() const noexcept { return filtered; }
    juce::TextEditor& getSearchEditor() noexcept { return search; }

private:
    int getNumRows() override { return (int) filtered.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { chooseRow (row); }
    void applyFilter();
    void dismissCallOut();

    std::vector<juce::PluginDescription> all, filtered;
    std::function<void (const juce::String&)> onChosen;
    std::function<void()> onScan;
    juce::TextEditor search;
    juce::ListBox list;
    juce::TextButton scanButton { "Scan VST3 Plugins..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchableFxPicker)
};
} // namespace velmora::ui
