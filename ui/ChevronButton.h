#pragma once

#include "ui/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The small collapse toggle of panel headers: a chevron pointing down while
// expanded (off) and up while collapsed (on), in the current skin.
class ChevronButton : public juce::Button
{
public:
    ChevronButton (const juce::String& buttonName, SkinManager& skins);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    SkinManager& skins;
};
} // namespace velmora
