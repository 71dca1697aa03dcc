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
// can send exactly the note-offs that are needed. The words are atomic
// because the transport's MIDI panic flushes the default output's notes on
// the message thread while the audio thread sets and clears them.
struct HeldNotes
{
    std::array<std::array<std::atomic<uint64_t>, 2>, 16> bits {};

    void set (int channel, int note) noexcept;
    void clear (int channel, int note) noexcept;
    bool isSet (int channel, int note) const noexcept;
    bool any() const noexcept;

    // A note-off for every held note, then sustain and sostenuto off,
    // all-notes-off and all-sound-off on channels 1 to 16; forgets the notes.
    void flushInto (juce::MidiBuffer& buffer, int sampleOffset);
    template <typename Send>
    void flush (Send&& send);
};

template <typename Send>
void HeldNotes::flush (Send&& send)
{
    for (int c = 0; c < 16; ++c)
    {
        for (size_t w = 0; w < 2; ++w)
        {
            const auto held = bits[(size_t) c][w].exchange (0);
            for (int b = 0; b < 64; ++b)
                if ((held >> b) & 1u)
                    send (juce::MidiMessage::noteOff (c + 1, (int) w * 64 + b));
        }
    }
    for (int c = 0; c < 16; ++c)
    {
        send (juce::MidiMessage::controllerEvent (c + 1, 64, 0));
        send (juce::MidiMessage::controllerEvent (c + 1, 66, 0));
        send (juce::MidiMessage::allNotesOff (c + 1));
        send (juce::MidiMessage::allSoundOff (c + 1));
    }
}

// How one pool instrument is playing right now.
struct InstrumentRuntime
{
    // The factory kit is made only for instruments that are samplers.
    BuiltinSampler sampler { BuiltinSampler::DeferredKit {} };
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
