#pragma once

#include "ui/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velmora::ui
{
// A stereo level meter on a -60..0 dB scale: two vertical bars side by side
// with a clip strip (mixer strips), or two horizontal bars stacked, left
// above right (the transport bar). The owner sets the levels and repaints.
class LevelMeter : public juce::Component
{
public:
    explicit LevelMeter (SkinManager& skins);

    void paint (juce::Graphics& g) override;

    // How much of a bar a linear level fills.
    static float barFraction (float linear) noexcept;

    bool vertical = true;
    // Peak left, peak right, RMS left, RMS right, held clip peak (linear);
    // the two peaks are drawn.
    std::array<float, 5> levels {};
    // While above 0, the vertical meter shows its clip strip.
    int clipHoldTicks = 0;

private:
    SkinManager& skins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace velmora::ui
