/*
 * Merges the built-in effects and the given plug-ins into one list, narrows it by the search text
 * and reports the row the user picks. The constructor fills `all` once; each change of the text
 * rebuilds `filtered` from it, and list rows index `filtered`, not `all`. A chosen row becomes an
 * identifier string for one callback, while the scan button runs the other. Both paths dismiss the
 * enclosing call-out box, but at opposite ends of the work.
 */
#include "views/mixer/SearchableFxPicker.h"

#include "effects/NativeFxRegistry.h"

namespace velmora::ui
{
namespace
{
// effectPickerEntries stamps this format name on built-in entries and effectIdentifierOf tests for
// it, so both must use the same text.
const juce::String builtInFormat { "Velmora" };
}

juce::String stripVelmoraPrefix (const juce::String& name)
{
    // The trailing space is part of the match, so a name such as "Velmoraverb" stays whole.
    const juce::String prefix { "Velmora " };
    return name.startsWith (prefix) ? name.substring (prefix.length()).trim() : name;
}

std::vector<juce::PluginDescription> effectPickerEntries (const std::vector<juce::PluginDescription>& vstEffects)
{
    std::vector<juce::PluginDescription> entries;
    for (const auto& [id, displayName] : fx::getNativeFxList())
    {
        juce::PluginDescription entry;
        entry.name = stripVelmoraPrefix (displayName);
        entry.pluginFormatName = builtInFormat;
        entry.manufacturerName = "Velmora Native";
        entry.fileOrIdentifier = id;
        entries.push_back (entry);
    }
    entries.insert (entries.end(), vstEffects.begin(), vstEffects.end());
    return entries;
}

std::vector<juce::PluginDescription> filterEffectEntries (const std::vector<juce::PluginDescription>& all,
                                                          const juce::String& query)
{
    const auto q = query.trim().toLowerCase();
    if (q.isEmpty())
        return all;
    std::vector<juce::PluginDescription> result;
    // Name and manufacturer are tested separately, so a query spanning both finds nothing;
    // "velmora" still finds the built-in effects through their manufacturer although their names
    // lost the prefix.
    for (const auto& entry : all)
        if (entry.name.toLowerCase().contains (q) || entry.manufacturerName.toLowerCase().contains (q))
            result.push_back (entry);
    return result;
}

juce::String effectIdentifierOf (const juce::PluginDescription& entry)
{
    return entry.pluginFormatName == builtInFormat ? entry.fileOrIdentifier : entry.createIdentifierString();
}

SearchableFxPicker::SearchableFxPicker (const std::vector<juce::PluginDescription>& vstEffects,
                                        std::function<void (const juce::String&)> chosen, std::function<void()> scan)
    : all (effectPickerEntries (vstEffects)), onChosen (std::move (chosen)), onScan (std::move (scan))
{
    search.setTextToShowWhenEmpty ("Search effects...", juce::Colours::grey);
    search.onTextChange = [this] { applyFilter(); };
    addAndMakeVisible (search);

    list.setModel (this);
    list.setRowHeight (22);
    addAndMakeVisible (list);

    scanButton.onClick = [this] { pressScan(); };
    addAndMakeVisible (scanButton);

    applyFilter();
    setSize (260, 260);
}

void SearchableFxPicker::resized()
{
    auto area = getLocalBounds().reduced (6);
    search.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    scanButton.setBounds (area.removeFromBottom (24));
    area.removeFromBottom (4);
    list.setBounds (area);
}

void SearchableFxPicker::applyFilter()
{
    filtered = filterEffectEntries (all, search.getText());
    // `filtered` must be replaced first, since updateContent asks getNumRows for its size. The
    // repaint covers a new result with the same number of rows but other entries.
    list.updateContent();
    list.repaint();
}

void SearchableFxPicker::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) filtered.size())
        return;
    if (selected)
        g.fillAll (juce::Colours::white.withAlpha (0.14f));
    const auto& entry = filtered[(size_t) row];
    g.setColour (juce::Colours::white);
    g.setFont (11.5f);
    g.drawText (entry.name + " (" + entry.manufacturerName + ")", 6, 0, width - 12, height,
                juce::Justification::centredLeft, true);
}

void SearchableFxPicker::dismissCallOut()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void SearchableFxPicker::chooseRow (int row)
{
    if (row < 0 || row >= (int) filtered.size())
        return;
    // The box deletes this picker later, so the callback gets its own copies.
    const auto identifier = effectIdentifierOf (filtered[(size_t) row]);
    auto callback = onChosen;
    dismissCallOut();
    if (callback)
        callback (identifier);
}

void SearchableFxPicker::pressScan()
{
    auto callback = onScan;
    // The scan callback runs while the box is still open, so the picker must outlive the call:
    // dismissCallOut then searches its parents.
    if (callback)
        callback();
    dismissCallOut();
}
} // namespace velmora::ui
