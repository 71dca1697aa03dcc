#pragma once

#include "shared/speaker/SpeakerModels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace retrospeaker
{
// The twelve parameter identifiers in the order addParameters appends them.
// Hosts store them, so they never change.
inline constexpr const char* parameterIds[] = {
    "spkModel", "spkMix", "spkDrive", "spkTone", "spkLevel", "spkHum",
    "spkHumFreq", "spkHiss", "spkCable", "spkWow", "spkRoom", "spkPower",
};
inline constexpr int numParameters = 12;

// Appends the speaker parameters to a host's own parameter list.
void addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& parameters);

// Value texts the parameters show.
juce::String percentText (float value);
juce::String toneText (float value);
juce::String levelText (float value);

// The values those texts (and bare numbers in the same units) stand for.
float percentValue (const juce::String& text);
float toneValue (const juce::String& text);

// Raw-value pointers into a host's parameter tree, looked up once.
class SpeakerParamRefs
{
public:
    void attach (juce::AudioProcessorValueTreeState& tree);

    // One snapshot of the current values; safe on the audio thread.
    SpeakerParams read() const;

private:
    enum Index { model, mix, drive, tone, level, hum, humFreq, hiss, cable, wow, room, power };

    std::atomic<float>* refs[numParameters] {};
};
} // namespace retrospeaker
