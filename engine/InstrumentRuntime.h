#pragma once

#include "engine/VstParamTouchWatcher.h"
#include "instruments/BuiltinSampler.h"
#include "instruments/BuiltinSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include "instruments/soundfont/SoundFontPlayer.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// Notes sounding on a MIDI destination, 16 channels x 128 notes, so a stop
// can send exactly the note-offs that are needed.
struct HeldNotes
{
    std::array<std::array<uint64_t, 2>, 16> bits {};

    void set (int channel, int note) noexcept;
    void clear (int channel, int note) noexcept;
    bool isSet (int channel, int note) const noexcept;
    bool any() const noexcept;

    // Writes a note-off for every held note at the offset, then forgets them.
    void flushInto (juce::MidiBuffer& buffer, int sampleOffset);
};

// How one pool instrument is playing right now.
struct InstrumentRuntime
{
    BuiltinSampler sampler;
    BuiltinSynth synth;
    SoundFontPlayer soundFont;
    std::unique_ptr<juce::AudioProcessor> plugin;
    // Declared after the plug-in so it detaches before the plug-in goes.
    std::unique_ptr<VstParamTouchWatcher> paramWatcher;
    // The hold flag: set by the message thread while it works on the plug-in
    // outside the project lock; the audio thread then skips the plug-in.
    std::atomic<uint8_t> suspended { 0 };
    // Set by the audio thread while it processes the plug-in.
    std::atomic<uint8_t> processing { 0 };
    std::atomic<int> assignedTrack { 0 };
    juce::MidiBuffer blockMidi;
    juce::MidiBuffer pendingMidi;
    HeldNotes heldNotes;
};
} // namespace velmora
