#pragma once

#include "plugins/ondrel/OndrelVoice.h"

namespace ondrel
{
// The twelve-voice engine. A stock synthesiser cannot play "Mono Legato": in
// that mode every note goes to voice 0, which applies the legato rules itself,
// and a note-off releases voice 0 only for the note it plays (a stock
// synthesiser matches note-offs by the voice's current note).
class OndrelSynthesiser : public juce::Synthesiser
{
public:
    explicit OndrelSynthesiser (const OndrelPatchParams& patchToRead) : patch (patchToRead) {}

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    OndrelSynthVoice& voice (int index) { return *static_cast<OndrelSynthVoice*> (getVoice (index)); }

protected:
    // The sounding voices four side by side.
    using juce::Synthesiser::renderVoices;
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

private:
    const OndrelPatchParams& patch;
};
} // namespace ondrel
