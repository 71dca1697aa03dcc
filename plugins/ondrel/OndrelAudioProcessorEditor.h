#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ondrel
{
// Until the editor's own faces exist, the host's generic parameter view.
class OndrelAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit OndrelAudioProcessorEditor (juce::AudioProcessor& processor) : juce::GenericAudioProcessorEditor (processor) {}
};
} // namespace ondrel
