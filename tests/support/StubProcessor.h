#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{
// The do-nothing parts of a processor, so that a test's processor says only
// what it is there for.
template <typename Base = juce::AudioProcessor>
class StubProcessor : public Base
{
public:
    using Base::Base;

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using Base::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The same for a processor that must be a plug-in instance (insert chains).
class StubPluginInstance : public StubProcessor<juce::AudioPluginInstance>
{
public:
    using StubProcessor<juce::AudioPluginInstance>::StubProcessor;
    void fillInPluginDescription (juce::PluginDescription&) const override {}
};
} // namespace velmora::test
