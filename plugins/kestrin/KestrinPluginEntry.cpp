/*
 * Hands JUCE's plugin wrapper a new processor, which the wrapper then owns.
 */
#include "plugins/kestrin/KestrinAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kestrin::KestrinAudioProcessor();
}
