#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugincommon
{
// JUCE 7's integer parameter does not call itself discrete, so its VST3 client
// gives hosts no step count and their generic editors show a continuous slider.
class SteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};
} // namespace plugincommon
