#include "plugins/kestrin/KestrinSynth.h"

namespace kestrin
{
KestrinSynthesiser::KestrinSynthesiser (const KestrinPatchParams& patchToRead) : patch (patchToRead) {}

void KestrinSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (! patch.monoMode || getNumVoices() == 0 || getNumSounds() == 0)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    const juce::ScopedLock sl (lock);
    auto* sound = getSound (0).get();
    if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
        return;
    auto& first = voice (0);
    // startVoice stops a sounding voice hard first; the voice keeps its
    // envelopes through that stop so the new note can take over.
    if (first.getCurrentlyPlayingSound() != nullptr)
        first.keepEnvelopesThroughNextHardStop();
    startVoice (&first, sound, midiChannel, midiNoteNumber, velocity);
}
} // namespace kestrin
