/*
 * Declares the processor that joins the sound engine, the parameter tree and the preset library
 * behind JUCE's plug-in interface. The host drives preparation, rendering, programs and state; the
 * editor uses the bank and file calls and polls the read-outs. The audio thread works on livePatch
 * and the engine stages, and publishes what others may see through atomics. A private timer
 * carries MIDI program changes over to the message thread.
 */
#pragma once

#include "plugins/common/BlockStretches.h"
#include "plugins/common/ProgramList.h"
#include "plugins/kestrin/KestrinBlockChain.h"
#include "plugins/kestrin/KestrinPresetLibrary.h"
#include "plugins/kestrin/KestrinSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace kestrin
{
// The timer is a private base, so code outside the class cannot start or stop it.
class KestrinAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    KestrinAudioProcessor();
    ~KestrinAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Kestrin"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Tells the host to go on rendering for two seconds after the input ends, so releases and
    // echoes are not cut off.
    double getTailLengthSeconds() const override { return 2.0; }
    void reset() override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Banks and presets, for the editor and the harness.
    juce::String getBankName (int index);
    juce::String getCurrentBankName();
    int getNumBanks();
    juce::StringArray getPresetNames (int bank);
    juce::String getCurrentPresetName();
    int getCurrentBank() const { return currentBank.load(); }
    int getCurrentPreset() const { return currentPreset.load(); }
    // Only a change in this number has meaning: it goes up when a preset is selected, a patch file
    // is loaded or state is restored.
    int getPresetChangeCounter() const { return presetChangeCounter.load(); }
    std::vector<KestrinBank> copyBanks();

    // False where the bank could not be written, with why in `error` (when given).
    bool storePatchToUserBank (const juce::String& bankName, const juce::String& patchName,
                               juce::String* error = nullptr);
    bool importBankFile (const juce::File& file, juce::String* error = nullptr);
    bool exportBankFile (const juce::File& file, juce::String* error = nullptr);
    bool loadPatchFile (const juce::File& file, juce::String* error = nullptr);
    bool savePatchFile (const juce::File& file, const juce::String& patchName, juce::String* error = nullptr);
    // Applies the preset's values to the parameters and tells the host; if the library finds no
    // preset, nothing changes.
    void selectPreset (int bank, int preset);
    void stepProgram (int delta);

    void applyPatchToParameters (const KestrinPatchParams& values);
    KestrinPatchParams captureCurrentPatch() const;

    // Editor read-outs, written by the audio thread.
    void getScopeSnapshot (float* destination160);
    float getMainPeak() const { return mainPeak.load (std::memory_order_relaxed); }
    float getSubPeak() const { return subPeak.load (std::memory_order_relaxed); }
    int getActiveVoiceCount() const { return activeVoices.load (std::memory_order_relaxed); }
    int getGateStep() const { return gateStep.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState& getValueTreeState() { return parameters; }

private:
    void timerCallback() override;
    juce::File newBankFile (const juce::String& bankName) const;
    // Loudest levels among the pieces of one block, starting from zero in each processBlock call.
    struct PiecePeaks
    {
        float main = 0.0f, sub = 0.0f;
    };
    void renderPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, const juce::MidiBuffer& midi,
                      bool opensStretch, double tempo, PiecePeaks& peaks);
    double currentTempo();

    // Declared ahead of rawValues, whose pointers lead to atomics this tree owns.
    juce::AudioProcessorValueTreeState parameters;
    // Indexed like parameterSpecs() and filled in the constructor; captureCurrentPatch follows
    // these pointers without a null test, so each specified ID must exist in the layout.
    std::array<std::atomic<float>*, kNumParameters> rawValues {};

    // Must stay declared before synth, which takes a reference to it, and keep its address, which
    // the voices are given. processBlock overwrites it in place.
    KestrinPatchParams livePatch;
    KestrinSynthesiser synth { livePatch };

    // Its mutex also guards `customPresetName`.
    plugincommon::ProgramLibrary<KestrinBank> library;
    juce::String customPresetName;
    // Atomic because the host, the editor and the message thread's callbacks read them without the
    // mutex. Bank and preset are indices into the library, currentProgram the matching flat
    // number.
    std::atomic<int> currentBank { 0 }, currentPreset { 0 }, currentProgram { 0 }, presetChangeCounter { 0 };
    // A program change that arrived as MIDI, for the message thread.
    std::atomic<int> pendingProgram { -1 };

    double sampleRate = 44100.0;
    // Scratch for one piece, sized in prepareToPlay to at least 512 samples and reused from the
    // start by each piece.
    juce::AudioBuffer<float> voiceBuffer;
    juce::MidiBuffer pieceMidi;
    plugincommon::BlockStretches stretches;
    KestrinLfo lfo;
    // The LFO's value over the stretch being rendered.
    float stretchLfo = 0.0f;
    KestrinArpeggiator arpeggiator;
    KestrinDestructionChain destruction;
    KestrinTranceGate gate;
    KestrinGrimeOutput grimeOutput;
    KestrinScope scope;
    std::atomic<float> mainPeak { 0.0f }, subPeak { 0.0f };
    std::atomic<int> activeVoices { 0 }, gateStep { 0 };
};
} // namespace kestrin
