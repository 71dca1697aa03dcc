#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace velmora::fx
{
// A fixed ring of the most recent samples for the effect editor's scopes. The
// index always names the oldest sample, which is also the slot written next,
// so a reader copies the newest N samples starting at (index - N) & kMask.
// The audio thread writes and the editor reads without a lock; relaxed
// atomics keep that defined, and a torn mix of old and new samples only
// shows as a stale scope.
struct FxScopeRing
{
    static constexpr int kSize = 4096;
    static constexpr int kMask = kSize - 1;

    std::array<std::atomic<float>, kSize> samples {};
    std::atomic<int> index { 0 };

    void write (float sample) noexcept
    {
        const auto at = index.load (std::memory_order_relaxed);
        samples[(size_t) at].store (sample, std::memory_order_relaxed);
        index.store ((at + 1) & kMask, std::memory_order_relaxed);
    }

    // Copies the newest count samples (at most kSize) in time order.
    void copyNewest (float* destination, int count) const noexcept;
};

// Builds a continuous float parameter. When skewCentre lies strictly inside
// the range it becomes the middle of the normalised travel; anywhere else the
// range stays linear (effects pass -1e9 for "linear").
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               float minValue, float maxValue, float defaultValue,
                                                               const juce::String& unitLabel, float skewCentre);

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name,
                                                             bool defaultValue);

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex);

constexpr float kLinearSkew = -1.0e9f;

class NativeFxProcessor;

// The editor every built-in effect opens. It lives with the mixer views
// (views/mixer/NativeFxEditor.cpp), which share this library; effects include
// nothing of the views and know the editor only by this one function.
juce::AudioProcessorEditor* createNativeFxEditor (NativeFxProcessor& processor);

// The base of every built-in effect. It is a plug-in instance so that insert
// chains, global slots, editor windows and stored state treat built-in and
// hosted effects alike. Members are public: the effect editor reads them from
// its timer without a lock, and a stale value only affects the display.
class NativeFxProcessor : public juce::AudioPluginInstance
{
public:
    NativeFxProcessor (const BusesProperties& buses,
                       juce::AudioProcessorValueTreeState::ParameterLayout layout,
                       const juce::String& effectIdentifier,
                       const juce::String& effectDisplayName);
    ~NativeFxProcessor() override;

    const juce::String getName() const override { return displayName; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    // Called after a state block was accepted; effects that keep state outside
    // their parameters (the convolution's impulse response) reload it here.
    virtual void stateRestored() {}

    // The effect's DSP for one block, in place. The MIDI buffer is ignored by every effect.
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    // Applies the factory preset at that position of the effect's list as one
    // undoable "Preset" step and records the position as "presetIndex".
    // Message thread only; a position outside the list does nothing.
    void applyFactoryPreset (int position);

    // The song tempo from the host play head, or fallbackBpm when it gives none.
    double getHostBpm() const;

    double fallbackBpm = 120.0;
    std::atomic<float> gainReductionDb { 0.0f };
    FxScopeRing inputScope;
    FxScopeRing outputScopeL;
    FxScopeRing outputScopeR;
    std::atomic<float> meters[4] {}; // input left, input right, output left, output right
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;
    juce::String effectId;
    juce::String displayName;

protected:
    // One stereo "Input" and one stereo "Output" bus: the layout of every effect but the compressor.
    static BusesProperties makeStereoBuses();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeFxProcessor)
};
} // namespace velmora::fx
