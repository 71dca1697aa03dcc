/*
 * Declares the processor that joins a synthesiser, an arpeggiator, a gate, effects and a preset
 * library behind the JUCE host interface. The host drives it through prepareToPlay and
 * processBlock, while the editor goes through the bank, preset and patch calls. Meter values
 * travel from the audio thread to the editor in atomics, which the getters load without a lock.
 * Preset changes are announced by a counter that the editor polls and compares with the last value
 * it saw.
 */
#pragma once

#include "plugins/common/BlockStretches.h"
#include "plugins/common/ProgramList.h"
#include "plugins/ondrel/OndrelBlockProcessing.h"
#include "plugins/ondrel/OndrelPresetLibrary.h"
#include "plugins/ondrel/OndrelSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace ondrel
{
class OndrelAudioProcessor : public juce::AudioProcessor
{
public:
    // The editor's display panel prints "/12" as literal text, so a change here needs the same
    // change there.
    static constexpr int numVoices = 12;
    // The editor draws its traces with loops of a literal 256 points, so the scope length and
    // those loops must stay equal.
    static constexpr int scopeSize = 256;

    OndrelAudioProcessor();
    ~OndrelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Ondrel"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    // Overriding the float version hides the base class's other processBlock overloads; the using
    // line below brings them back into view.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 4.5; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    // A host's request to rename a program is ignored.
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Banks, presets and files, for the editor and the harness.
    int getNumBanks();
    juce::String getBankName (int index);
    juce::String getCurrentBankName();
    juce::StringArray getPresetNames (int bank);
    juce::String getCurrentPresetName();
    void selectPreset (int bank, int preset);
    void stepProgram (int delta);
    bool importBankFile (const juce::File& file, juce::String* error = nullptr);
    bool loadPatchFile (const juce::File& file, juce::String* error = nullptr);
    bool savePatchFile (const juce::File& file, const juce::String& name, juce::String* error = nullptr);
    // Returned by value, so the caller walks its own vector and not the library's.
    std::vector<OndrelBank> copyBanks();

    int getCurrentBank() const { return currentBank.load(); }
    int getCurrentPreset() const { return currentPreset.load(); }
    int getPresetChangeCounter() const { return presetChangeCounter.load(); }

    void applyPatchToParameters (const OndrelPatchParams& values);
    OndrelPatchParams captureCurrentPatch() const;

    // Read-outs for the editor, written by the audio thread.
    void getScopeSnapshot (float* left256, float* right256) const;
    // Relaxed order is enough for these read-outs because each value stands alone: no other data
    // is published through them.
    float getLeftPeak() const { return leftPeak.load (std::memory_order_relaxed); }
    float getRightPeak() const { return rightPeak.load (std::memory_order_relaxed); }
    float getStereoWidthMeter() const { return widthMeter.load (std::memory_order_relaxed); }
    int getGateStep() const { return gateStep.load (std::memory_order_relaxed); }
    int getActiveVoiceCount() const { return activeVoices.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState& getValueTreeState() { return parameters; }

private:
    double currentTempo() const;
    void renderPiece (juce::AudioBuffer<float>& output, int start, int numSamples, const juce::MidiBuffer& midi);
    void renderStretch (int at, int numSamples, const juce::MidiBuffer& midi, bool opensStretch, double tempo);

    juce::AudioProcessorValueTreeState parameters;
    OndrelPatchParams voiceParams;
    // The synth is constructed from voiceParams, so voiceParams must stay declared above it, since
    // members are built in declaration order.
    OndrelSynthesiser synth { voiceParams };
    // Plain pointers that start out null; this array deletes nothing when the processor goes.
    std::array<OndrelSynthVoice*, numVoices> voices {};

    OndrelArpeggiator arpeggiator;
    OndrelDcBlocker dcBlocker;
    OndrelGate gate;
    OndrelEffects effects;
    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer pieceMidi, stretchMidi;
    plugincommon::BlockStretches stretches;

    plugincommon::ProgramLibrary<OndrelBank> library;
    std::atomic<int> currentBank { 0 }, currentPreset { 0 }, currentProgram { 0 }, presetChangeCounter { 1 };

    // Null until filled. Pointing at atomics lets a parameter value be read without a lock.
    std::array<std::atomic<float>*, kNumParameters> rawParams {};

    std::array<std::atomic<float>, scopeSize> scopeLeft {}, scopeRight {};
    std::atomic<int> scopeWrite { 0 };
    std::atomic<float> leftPeak { 0.0f }, rightPeak { 0.0f }, widthMeter { 0.0f };
    std::atomic<int> gateStep { 0 }, activeVoices { 0 };
};
} // namespace ondrel
