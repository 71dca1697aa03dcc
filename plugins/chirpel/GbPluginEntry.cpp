/*
 * Makes the processor that the JUCE wrapper loads; the caller owns it.
 */
#include "plugins/chirpel/GbAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new gameboy::GbAudioProcessor();
}
