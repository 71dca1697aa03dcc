#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::ui
{
// The audio and MIDI device settings, 520 by 440 and scrolling when the
// selector needs more. With no device open it still offers the kinds of
// device there are, the first one chosen, instead of an empty box.
std::unique_ptr<juce::Component> createAudioSettingsContent (juce::AudioDeviceManager& manager);
} // namespace velmora::ui
