/*
 * Hands notes and audio blocks to the voices: mono legato notes go to voice 0, others to JUCE's
 * own voice allocation, and sounding voices are rendered in groups of up to four.
 */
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
    // startVoice hard-stops a busy voice before starting the new note. The flag makes stopNote
    // pass over that one stop, so the envelopes run on.
    if (first.getCurrentlyPlayingSound() != nullptr)
        first.keepEnvelopesThroughNextHardStop();
    startVoice (&first, sound, midiChannel, midiNoteNumber, velocity);
}

void OndrelSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    std::array<OndrelSynthVoice*, 4> group {};
    int count = 0;
    auto flush = [&] {
        if (count > 0)
            OndrelVoiceLanes::render (group.data(), count, buffer, startSample, numSamples);
        count = 0;
    };
    for (auto* each : voices)
    {
        auto* v = dynamic_cast<OndrelSynthVoice*> (each);
        if (v == nullptr)
        {
            each->renderNextBlock (buffer, startSample, numSamples);
            continue;
        }
        if (! v->isVoiceActive() || v->getPatch() == nullptr)
            continue;
        // The renderer reads the patch and rate from the group's first voice, so a voice that
        // differs has to open a new group.
        if (count > 0 && (v->getPatch() != group[0]->getPatch() || v->getVoiceRate() != group[0]->getVoiceRate()))
            flush();
        group[(size_t) count++] = v;
        if (count == 4)
            flush();
    }
    flush();
}
} // namespace ondrel
