#include "drums/VelmoraDrumsProcessor.h"

VelmoraDrumsProcessor::VelmoraDrumsProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

std::unique_ptr<juce::AudioProcessor> createVelmoraDrumsProcessor()
{
    return std::make_unique<VelmoraDrumsProcessor>();
}
