#pragma once

#include "import/module/ImportedSong.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace velmora
{
class SkinManager;
}

namespace velmora::ui
{
// Asks how a module's channels and instruments become tracks before it is
// imported. Painted from the current skin.
class TrackerImportModeDialog : public juce::Component
{
public:
    TrackerImportModeDialog (const juce::String& fileName, SkinManager& skins,
                             std::function<void (ModuleImportMode)> onChosen);

    ModuleImportMode getMode() const noexcept { return mode; }
    juce::Rectangle<int> getCardBounds (int card) const { return cards[(size_t) card]; }

    // Where paint() writes its own texts: the heading, the line under it,
    // then each card's description and target line.
    std::vector<juce::Rectangle<int>> paintedTextAreas() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::array<juce::ToggleButton, 3> options;
    juce::TextButton importButton { "Import Module" }, cancelButton { "Cancel" };

    // Called after either button, once the window was told to close; lets an
    // owner that shows the dialog outside a window know it is done.
    std::function<void()> onFinished;

private:
    void finish (int result);

    juce::String fileName;
    SkinManager& skins;
    std::function<void (ModuleImportMode)> onChosen;
    ModuleImportMode mode = ModuleImportMode::straight;
    std::array<juce::Rectangle<int>, 3> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerImportModeDialog)
};
} // namespace velmora::ui
