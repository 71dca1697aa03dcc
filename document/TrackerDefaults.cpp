#include "document/TrackerDefaults.h"

#include <algorithm>

namespace velmora
{
juce::File trackerDefaultsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora")
        .getChildFile ("tracker_defaults.xml");
}

TrackerDefaults loadTrackerDefaults()
{
    TrackerDefaults defaults;

    const auto file = trackerDefaultsFile();
    if (! file.existsAsFile())
        return defaults;

    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr)
        return defaults;

    defaults.beats = std::clamp (root->getIntAttribute ("beats", defaults.beats), 1, 64);
    defaults.lpb = std::clamp (root->getIntAttribute ("lpb", defaults.lpb), 1, 16);
    defaults.noteCols = std::clamp (root->getIntAttribute ("noteCols", defaults.noteCols), 1, 32);
    defaults.fxCols = root->getIntAttribute ("fxCols", defaults.fxCols);
    defaults.octave = std::clamp (root->getIntAttribute ("octave", defaults.octave), 1, 7);
    defaults.step = std::clamp (root->getIntAttribute ("step", defaults.step), 0, 8);
    return defaults;
}

TrackerDefaults& getTrackerDefaults()
{
    static TrackerDefaults defaults = loadTrackerDefaults();
    return defaults;
}
} // namespace velmora
