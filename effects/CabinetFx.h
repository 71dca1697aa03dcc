#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/FilterBiquad.h"

#include <vector>

namespace velmora::fx
{
// One loudspeaker cabinet's tone: a high-pass, four peaking bands and a
// low-pass corner, which the microphone controls bend.
struct CabinetModel
{
    struct Band
    {
        double hz, gainDb, q;
    };

    const char* name;
    double highPassHz, highPassQ;
    Band bands[4];
    double lowPassHz;
};

// The models in the order of the "cabinet" choice.
extern const CabinetModel kCabinetModels[6];

// A cabinet and microphone tone as a cascade of seven or eight sections, with
// two short cross-fed reflections for room.
class CabinetFx : public NativeFxProcessor
{
public:
    static constexpr int kMaxSections = 8;

    CabinetFx();
    ~CabinetFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Fills the sections of the current tone settings (states zeroed) and
    // returns how many it filled: 7, or 8 while the high cut is engaged.
    int computeCabinetSections (StereoBiquad* sections) const;

    // The cascade's response without output level, reflections or mix; safe to
    // call from the message thread while audio runs.
    double getMagnitudeDbAt (double frequencyHz) const;

    double sampleRate = 44100.0;
    StereoBiquad sections[kMaxSections];
    int activeSections = 0;
    int updateCounter = 0;
    std::vector<float> reflectionLines[2];
    int writePosition = 0;
    int tapA = 1; // the right line's delay into the left output
    int tapB = 1; // the left line's delay into the right output
    float reflections[2] {};
    juce::LinearSmoothedValue<float> mix;

private:
    void updateCoefficients() noexcept;

    std::atomic<float>& cabinetValue;
    std::atomic<float>& micValue;
    std::atomic<float>& proximityValue;
    std::atomic<float>& lowDbValue;
    std::atomic<float>& presenceDbValue;
    std::atomic<float>& highCutValue;
    std::atomic<float>& roomValue;
    std::atomic<float>& outputDbValue;
    std::atomic<float>& mixValue;
};
} // namespace velmora::fx
