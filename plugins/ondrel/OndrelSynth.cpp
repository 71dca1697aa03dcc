#include "plugins/ondrel/OndrelSynth.h"

namespace ondrel
{
void OndrelSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (patch.polyMode != 1 || getNumVoices() == 0 || getNumSounds() == 0)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    const juce::ScopedLock sl (lock);
    auto* sound = getSound (0).get();
    if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
        return;
    auto& first = voice (0);
    if (first.getCurrentlyPlayingSound() != nullptr)
        first.keepEnvelopesThroughNextHardStop();
    startVoice (&first, sound, midiChannel, midiNoteNumber, velocity);
}
} // namespace ondrel
