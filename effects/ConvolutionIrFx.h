#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace velmora::fx
{
// Convolution reverb over an impulse response read from an audio file: a
// pre-delay, the convolution, a high-pass and a low-pass, stereo width and a
// trim gain, mixed with the dry signal. The file's path is stored in the
// state as "irFilePath" so a reloaded song loads the same response again.
//
// Files are decoded on the calling thread (never the audio thread); the
// convolution builds its engine on its own background thread and swaps it in
// on the audio thread without locks. A render that is not real time (an
// offline render) waits for a response that is still being built.
class ConvolutionIrFx : public NativeFxProcessor
{
public:
    ConvolutionIrFx();
    ~ConvolutionIrFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    // Clears what sounds without building anything again: the engine resets

    // send effects on the audio thread when the transport stops.

    void reset() override;
    void releaseResources() override {}
    void stateRestored() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Decodes the file and hands it to the convolution. On failure (missing
    // file, a folder, not decodable audio, empty, too long, invalid samples)
    // it returns false and changes nothing: the previous response keeps
    // playing and "irFilePath" keeps its value; getLastLoadError says why.
    bool loadImpulseResponseFile (const juce::File& file);
    juce::String getLastLoadError() const { return lastLoadError; }

    double sampleRate = 44100.0;
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 256 } };
    juce::AudioBuffer<float> work;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> preDelay;
    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
    juce::LinearSmoothedValue<float> mixSmoother, trimSmoother, widthSmoother;
    bool prepared = false;

private:
    void reloadFromState();
    void mixWet (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    juce::dsp::ProcessSpec spec { 44100.0, 1, 2 };
    // Set when a response was handed to the convolution and may not be in
    // place yet; an offline render then finishes the hand-over before it
    // processes.
    std::atomic<bool> loadPending { false };
    juce::String lastLoadError;

    std::atomic<float>* preDelayParam;
    std::atomic<float>* hpfParam;
    std::atomic<float>* lpfParam;
    std::atomic<float>* widthParam;
    std::atomic<float>* trimParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
