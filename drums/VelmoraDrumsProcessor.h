/*
 * Declares a synthesiser with one voice per pad and the state its audio and message threads
 * exchange. Parameter values are reached through the atomics cached in paramValues, editor
 * auditions wait in a small queue, and meters and scope points are published through atomics. The
 * audio-side helpers take a DrumPatch by const reference, so the notes, voices and master chain of
 * one block can work from the same settings. Program, bank, preset name and compare slots are
 * plain members with no synchronisation of their own.
 */
#pragma once

#include "drums/DrumParameters.h"
#include "drums/DrumVoice.h"
#include "shared/speaker/SpeakerParameters.h"
#include "shared/speaker/SpeakerSimulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The built-in sixteen-pad drum synthesiser: MIDI notes 36..51 trigger the
// pads, whose sum runs through glue, drive, output gain and limiter, then the
// speaker simulation.
class VelmoraDrumsProcessor : public juce::AudioProcessor
{
public:
    VelmoraDrumsProcessor();
    ~VelmoraDrumsProcessor() override = default;

    // Static because the layout is needed to construct the tree, before the object's own members
    // can be used.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Drum Synth"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Tells the host to keep asking for audio for four seconds after the input ends, so decaying
    // hits are not cut off.
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // Deliberately empty in effect: a host reset leaves sounding voices, the compressor envelope
    // and the limiter gain as they are.
    void reset() override {}

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message-thread operations for the editor and the pattern panel.
    void applyPatch (const veldrum::DrumPatch& patch);
    float getPadParam (int pad, int row) const;
    void setPadParam (int pad, int row, float value);
    void stepProgram (int delta);
    void selectBank (int bank);
    void toggleCompareSlot();
    void auditionPad (int pad, float velocity);
    void copyScope (float* destination, int count) const;
    bool loadKitFile (const juce::File& file);
    // `error` (when given) says what failed and why.
    bool saveKitFile (const juce::File& file, juce::String* error = nullptr);

    // The current sound as a kit record (table defaults where a parameter is missing).
    veldrum::DrumPatch currentPatch() const;

    juce::AudioProcessorValueTreeState& getTree() noexcept { return tree; }

    int getCurrentBank() const noexcept { return currentBank; }
    const juce::String& getPresetName() const noexcept { return presetName; }
    const juce::String& getBankName() const noexcept { return bankName; }
    bool isCompareSlotB() const noexcept { return activeCompareSlot; }
    int getSelectedPad() const noexcept { return selectedPad; }
    // Clamps instead of rejecting: with sixteen pads, 16 becomes 15 and -3 becomes 0, so
    // selectedPad can always index a per-pad array.
    void setSelectedPad (int pad) noexcept { selectedPad = juce::jlimit (0, veldrum::numPads - 1, pad); }
    bool isSpeakerAvailable() const noexcept { return speakerAvailable; }
    juce::uint32 getPadHits (int pad) const noexcept;
    // Relaxed loads suffice because each meter value stands alone. Left and right may come from
    // different blocks, so don't use one to infer the state of the other.
    float getPeakLeft() const noexcept { return peakLeft.load (std::memory_order_relaxed); }
    float getPeakRight() const noexcept { return peakRight.load (std::memory_order_relaxed); }
    int getActiveVoiceCount() const noexcept { return activeVoiceCount.load (std::memory_order_relaxed); }
    float getLimiterGainShown() const noexcept { return limiterGainShown.load (std::memory_order_relaxed); }

private:
    void triggerNote (int note, float velocity, const veldrum::DrumPatch& snapshot) noexcept;
    // The start and count let a block be rendered in pieces. With a note at sample 100 of 512, the
    // calls would be (0, 100) before the trigger and (100, 412) after it.
    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int count, const veldrum::DrumPatch& snapshot) noexcept;
    void runMasterChain (juce::AudioBuffer<float>& buffer, int numSamples, const veldrum::DrumPatch& snapshot) noexcept;
    void updateMetersAndScope (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void fillSnapshot (veldrum::DrumPatch& patch) const noexcept;
    void clearCompare();
    void setParameterValue (int flatIndex, float value);

    // Declared before the pointer arrays and speakerRefs, so it is built first and destroyed last.
    // The parameters those pointers refer to live in the tree.
    juce::AudioProcessorValueTreeState tree;
    // Two views of the same parameters under one flat index: the atomics give plain values without
    // a string lookup, while the parameter objects are needed to convert ranges and notify the
    // host of a change.
    std::array<std::atomic<float>*, veldrum::numDrumParams> paramValues {};
    std::array<juce::RangedAudioParameter*, veldrum::numDrumParams> parameters {};
    // Pads auditioned from the editor, waiting for the next block. Callers
    // take turns on the spin lock; the audio thread reads without a lock.
    struct Audition
    {
        int note = 0;
        float velocity = 0.0f;
    };
    static constexpr int auditionCapacity = 64;
    // AbstractFifo only hands out indices into auditions and keeps one slot free, so at most 63
    // hits can wait. It supports one writer and one reader at a time, which is why several callers
    // need auditionWriters.
    juce::AbstractFifo auditionFifo { auditionCapacity };
    std::array<Audition, auditionCapacity> auditions {};
    juce::SpinLock auditionWriters;

    retrospeaker::SpeakerParamRefs speakerRefs;
    retrospeaker::SpeakerSimulator speaker;
    bool speakerAvailable = true;

    std::array<veldrum::DrumVoice, veldrum::numPads> voices {};

    float sampleRateF = 44100.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, limiterReleaseCoefficient = 0.0f;
    // Carried from block to block so gain movement stays continuous. A limiter gain of 1 means no
    // reduction.
    float compressorEnvelope = 0.0f, limiterGain = 1.0f;
    double sampleRate = 44100.0;
    juce::uint32 triggerCount = 0x2468ACE1u;

    int currentProgram = 0, currentBank = 0;
    juce::String presetName, bankName { "Classic Analog" };

    bool activeCompareSlot = false;
    std::array<bool, 2> compareSlotFilled { false, false };
    std::array<veldrum::DrumPatch, 2> compareSlots {};

    int selectedPad = 0;
    std::array<std::atomic<juce::uint32>, veldrum::numPads> padHits {};

    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    std::atomic<int> activeVoiceCount { 0 };
    std::atomic<float> limiterGainShown { 1.0f };

    // Each point is atomic but the set is not: a reader can get points from two successive updates
    // in one copy, which matters for drawing only.
    std::array<std::atomic<float>, 512> scopePoints {};
    std::atomic<int> scopeCount { 512 };
    int scopeDecimation = 0;
    float scopeHeld = 0.0f;
    veldrum::DrumPatch blockSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDrumsProcessor)
};

std::unique_ptr<juce::AudioProcessor> createVelmoraDrumsProcessor();
