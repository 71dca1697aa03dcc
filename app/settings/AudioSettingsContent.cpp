#include "app/settings/AudioSettingsContent.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace velmora::ui
{
namespace
{
    class AudioSettingsContent : public juce::Component
    {
    public:
        explicit AudioSettingsContent (juce::AudioDeviceManager& manager)
        {
            // The selector lists devices of the current kind only; when none
            // could be opened there is no current kind yet.
            if (manager.getCurrentAudioDeviceType().isEmpty())
                if (auto* first = manager.getAvailableDeviceTypes()[0])
                    manager.setCurrentAudioDeviceType (first->getTypeName(), false);

            selector = std::make_unique<juce::AudioDeviceSelectorComponent> (manager, 0, 2, 2, 2, true, true, true, false);
            // The selector sets its own height to what it shows; the viewport
            // keeps the window at its size and scrolls what does not fit.
            viewport.setViewedComponent (selector.get(), false);
            viewport.setScrollBarsShown (true, false);
            addAndMakeVisible (viewport);
            setSize (520, 440);
        }

        ~AudioSettingsContent() override { viewport.setViewedComponent (nullptr, false); }

        void resized() override
        {
            viewport.setBounds (getLocalBounds());
            selector->setSize (viewport.getMaximumVisibleWidth(), juce::jmax (selector->getHeight(), 1));
        }

    private:
        std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
        juce::Viewport viewport;
    };
} // namespace

std::unique_ptr<juce::Component> createAudioSettingsContent (juce::AudioDeviceManager& manager)
{
    return std::make_unique<AudioSettingsContent> (manager);
}
} // namespace velmora::ui
