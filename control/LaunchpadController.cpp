#include "control/LaunchpadController.h"

namespace velmora
{
LaunchpadModel detectLaunchpadModel (const juce::String& portName)
{
    const auto name = portName.toLowerCase();
    const auto any = [&name] (std::initializer_list<const char*> parts) {
        for (auto* p : parts)
            if (name.contains (p))
                return true;
        return false;
    };

    // More specific names first: "launchpad pro mk3" also contains "launchpad pro".
    if (any ({ "lpminimk3", "launchpad mini mk3", "launchpad mini [mk3]" }))
        return 4;
    if (any ({ "lppromk3", "launchpad pro mk3", "launchpad pro [mk3]" }))
        return 6;
    if (any ({ "lpx", "launchpad x" }))
        return 5;
    if (any ({ "launchpad pro" }))
        return 3;
    if (any ({ "launchpad mk2", "launchpad mini mk2", "launchpad mini [mk2]" }))
        return 2;
    if (any ({ "launchpad" }))
        return 1;
    return 0;
}

juce::String launchpadModelName (LaunchpadModel model)
{
    switch (model)
    {
        case 1: return "Launchpad / Mini / S";
        case 2: return "Launchpad MK2";
        case 3: return "Launchpad Pro";
        case 4: return "Launchpad Mini MK3";
        case 5: return "Launchpad X";
        case 6: return "Launchpad Pro MK3";
        default: return {};
    }
}

bool LaunchpadController::mapIncoming (const juce::String&, const juce::MidiMessage&, juce::MidiMessage&)
{
    return false;
}
} // namespace velmora
