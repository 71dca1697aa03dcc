#pragma once

#include "plugins/common/ProgramList.h"
#include "plugins/chirpel/GbPresetLibrary.h"
#include "plugins/chirpel/GbSoundChip.h"
#include "shared/speaker/SpeakerParameters.h"
#include "shared/speaker/SpeakerSimulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

namespace gameboy
{
class GbAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    GbAudioProcessor();
    ~GbAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Chirpel"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 1.5; }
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
    int getPresetChangeCounter() const { return presetChangeCounter.load(); }
    std::vector<GbBank> copyBanks();

    // False where the bank could not be written, with why in `error` (when given).
    bool storePatchToUserBank (const juce::String& bankName, const juce::String& patchName,
                               juce::String* error = nullptr);
    bool importBankFile (const juce::File& file, juce::String* error = nullptr);
    bool exportBankFile (const juce::File& file, juce::String* error = nullptr);
    bool loadPatchFile (const juce::File& file, juce::String* error = nullptr);
    bool savePatchFile (const juce::File& file, const juce::String& patchName, juce::String* error = nullptr);
    void selectPreset (int bank, int preset);
    void stepProgram (int delta);

    void applyPatchToParameters (const GbPatchParams& values);
    GbPatchParams captureCurrentPatch() const;
    void applySpeakerToParameters (const GbSpeakerSettings& speaker);
    GbSpeakerSettings captureCurrentSpeaker() const;

    // Editor read-outs, written by the audio thread and read without a lock.
    GbSoundChip::Wave getPlayingWave() const { return chip.getPlayingWave (captureCurrentPatch()); }
    void getScopeSnapshot (float* destination128) const { chip.readScope (destination128); }
    int getActiveVoiceCount() const { return chip.getActiveVoiceCount(); }
    GbSoundChip& getSoundChip() { return chip; }

    juce::AudioProcessorValueTreeState& getValueTreeState() { return parameters; }

private:
    void timerCallback() override;
    juce::File newBankFile (const juce::String& bankName) const;
    void setParameter (const juce::String& id, float value);
    void handleMidi (const juce::MidiMessage& message, const GbPatchParams& patch);

    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<float>*, kNumOwnParameters> rawValues {};
    retrospeaker::SpeakerParamRefs speakerParams;
    retrospeaker::SpeakerSimulator speaker;
    // The speaker stage always runs; model "Off" passes the chip through untouched.
    const bool speakerStageEnabled = true;
    GbSoundChip chip;

    // Its mutex also guards `customPresetName`.
    plugincommon::ProgramLibrary<GbBank> library;
    juce::String customPresetName;
    std::atomic<int> currentBank { 0 }, currentPreset { 0 }, currentProgram { 0 }, presetChangeCounter { 0 };
    // A program change that arrived as MIDI, for the message thread.
    std::atomic<int> pendingProgram { -1 };
};
} // namespace gameboy
