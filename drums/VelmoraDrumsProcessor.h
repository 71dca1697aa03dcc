#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built-in drum machine's processor.
class VelmoraDrumsProcessor : public juce::AudioProcessor
{
public:
    VelmoraDrumsProcessor();

    const juce::String getName() const override { return "Drum Synth"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

std::unique_ptr<juce::AudioProcessor> createVelmoraDrumsProcessor();
