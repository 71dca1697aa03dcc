#pragma once

#include "engine/AudioEngine.h"

#include <vector>

namespace velmora
{
// Reports the user's moves of a hosted processor's parameters as touches, so
// the arrangement can open a lane for the last one. The engine's own
// automation writes are not reported.
class AudioEngine::VstParamTouchWatcher : public juce::AudioProcessorParameter::Listener
{
public:
    // ownerKind 1: an insert (ownerIndex = slot) on `track`; 2: an instrument
    // (ownerIndex = its index; the track is the one it last played on).
    VstParamTouchWatcher (AudioEngine& engine, juce::AudioProcessor& processor, int ownerKind, int ownerIndex, int track);
    ~VstParamTouchWatcher() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    AudioEngine& engine;
    juce::AudioProcessor& processor;
    int ownerKind;
    int ownerIndex;
    int track;
    std::vector<juce::AudioProcessorParameter*> parameters;
};
} // namespace velmora
