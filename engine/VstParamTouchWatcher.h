#pragma once

#include "engine/Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace velmora
{
// Listens to every parameter of one hosted processor and reports each change
// with its owner. The owner index is atomic so that a pool removal can move
// it along with the instrument it belongs to.
class VstParamTouchWatcher : private juce::AudioProcessorParameter::Listener
{
public:
    using Sink = std::function<void (const ParamTouch&)>;

    VstParamTouchWatcher (Sink sink, juce::AudioProcessor& processor, int ownerKind, int ownerIndex, int track);
    ~VstParamTouchWatcher() override;

    // Unregisters from every parameter; later changes are not reported.
    void detach();

    int getOwnerIndex() const noexcept { return ownerIndex.load(); }
    void setOwnerIndex (int index) noexcept { ownerIndex.store (index); }
    void setTrack (int t) noexcept { track.store (t); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    Sink sink;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    const int ownerKind;
    std::atomic<int> ownerIndex;
    std::atomic<int> track;
};
} // namespace velmora
