/*
 * Declares an adapter that owns one processor and answers the host's calls mostly by handing them
 * straight to it. The wrapper keeps its own copy of the bus layout, play head and realtime flag,
 * and passes changes to these inward so the two stay aligned. The inner processor must be non-null
 * from construction on, as the calls use it unchecked.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmora
{
// Wraps a plain processor of the program so that it travels the same paths as
// a hosted plug-in: its buses, parameters, state, programs and editor are the
// inner processor's, its description is the one it was created from.
class ProcessorPluginInstance : public juce::AudioPluginInstance
{
public:
    ProcessorPluginInstance (std::unique_ptr<juce::AudioProcessor> inner, const juce::PluginDescription& description);
    ~ProcessorPluginInstance() override;

    // The reference is valid only as long as this wrapper, which keeps ownership.
    juce::AudioProcessor& getInnerProcessor() { return *inner; }

    // Comes from the description, so it can differ from what the inner processor calls itself.
    const juce::String getName() const override { return description.name; }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override { inner->releaseResources(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    // The number of buses is fixed at construction; only their layouts can change later.
    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }
    // prepareToPlay hands the chosen precision inward, so double may be offered only if the inner
    // processor can take it.
    bool supportsDoublePrecisionProcessing() const override { return inner->supportsDoublePrecisionProcessing(); }
    double getTailLengthSeconds() const override { return inner->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return inner->acceptsMidi(); }
    bool producesMidi() const override { return inner->producesMidi(); }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return inner->isMidiEffect(); }
    void reset() override { inner->reset(); }
    // Reports no bypass parameter, even if the inner processor has one.
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return inner->hasEditor(); }

    int getNumPrograms() override { return inner->getNumPrograms(); }
    int getCurrentProgram() override { return inner->getCurrentProgram(); }
    void setCurrentProgram (int index) override { inner->setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return inner->getProgramName (index); }
    void changeProgramName (int index, const juce::String& name) override { inner->changeProgramName (index, name); }

    // The state is the inner processor's data with nothing added, so it is interchangeable with
    // that of the same processor used unwrapped.
    void getStateInformation (juce::MemoryBlock& data) override { inner->getStateInformation (data); }
    void getCurrentProgramStateInformation (juce::MemoryBlock& data) override { inner->getCurrentProgramStateInformation (data); }
    void setStateInformation (const void* data, int size) override { inner->setStateInformation (data, size); }
    void setCurrentProgramStateInformation (const void* data, int size) override { inner->setCurrentProgramStateInformation (data, size); }

    // Passes on a layout as soon as the wrapper has accepted it, without waiting for
    // prepareToPlay.
    void processorLayoutsChanged() override { inner->setBusesLayout (getBusesLayout()); }
    void setPlayHead (juce::AudioPlayHead* playHead) override;

protected:
    // The inner processor decides, so a layout the wrapper accepts is one that it accepts too.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override { return inner->checkBusesLayoutSupported (layouts); }

private:
    class ForwardingParameter;
    class ForwardingEditor;

    // Static because it runs while the base class is being built, before any member exists.
    static BusesProperties busesOf (const juce::AudioProcessor& processor);

    // Declared before the description so the description dies first and the
    // inner processor after it, as its parameters are detached by then.
    std::unique_ptr<juce::AudioProcessor> inner;
    juce::PluginDescription description;
    // Not owned: the base class deletes these. They are kept so that the destructor can detach
    // each one.
    juce::Array<ForwardingParameter*> forwardingParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPluginInstance)
};
} // namespace velmora
