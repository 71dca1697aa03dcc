#pragma once

#include "plugins/kestrin/KestrinVoice.h"

namespace kestrin
{
// The eight-voice engine. A stock synthesiser has no mono mode: with
// `monoMode` on, every note goes to voice 0, legato while its amplitude
// envelope is in attack, decay or sustain, otherwise restarting from the
// level it has. A note-off releases voice 0 only for the note it plays.
class KestrinSynthesiser : public juce::Synthesiser
{
public:
    explicit KestrinSynthesiser (const KestrinPatchParams& patchToRead);

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    KestrinSynthVoice& voice (int index) { return *static_cast<KestrinSynthVoice*> (getVoice (index)); }

protected:
    // The voices' filters, each a serial chain, run four voices side by side.
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    const KestrinPatchParams& patch;
};
} // namespace kestrin
