/*
 * Creates the plugin's processor for JUCE's wrapper, which owns it.
 */
#include "plugins/ondrel/OndrelAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ondrel::OndrelAudioProcessor();
}
