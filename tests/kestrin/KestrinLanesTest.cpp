// Voices rendered four side by side against the same voices rendered one
// after another by a stock synthesiser: the same samples, bit for bit, for
// every oscillator wave, with sync, dirt, the second oscillator, voices
// ending inside a block, glides and the wheels.
#include "tests/kestrin/KestrinTestSupport.h"

namespace kestrin::test
{
namespace
{
juce::AudioBuffer<float> renderChord (juce::Synthesiser& synth, const KestrinPatchParams& patch, int voices)
{
    synth.addSound (new KestrinSynthSound());
    for (int i = 0; i < voices; ++i)
        synth.addVoice (new KestrinSynthVoice (i, &patch));
    synth.setCurrentPlaybackSampleRate (48000.0);
    for (int i = 0; i < voices; ++i)
        static_cast<KestrinSynthVoice*> (synth.getVoice (i))->prepare (48000.0);

    juce::AudioBuffer<float> result (4, 48 * 300);
    result.clear();
    juce::AudioBuffer<float> block (4, 300);
    for (int b = 0; b < 48; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int n = 0; n < 6; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n * 7, (juce::uint8) (60 + n * 10)), n * 37);
        if (b == 20)
            for (int n = 0; n < 6; n += 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + n * 7), 113);
        // Voices that played before glide to their next notes; the wheels
        // move every voice's pitch and feedback.
        if (b == 30)
            for (int n = 0; n < 4; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 41 + n * 5, (juce::uint8) 90), 11 + n * 53);
        if (b == 34)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 77);
        if (b == 38)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 150);
        block.clear();
        synth.renderNextBlock (block, midi, 0, block.getNumSamples());
        for (int c = 0; c < 4; ++c)
            result.copyFrom (c, b * 300, block, c, 0, 300);
    }
    return result;
}
} // namespace

TEST (KestrinLanes, FourVoicesSideBySideSoundAsOneAfterAnother)
{
    for (int wave = 0; wave < 4; ++wave)
    {
        KestrinPatchParams patch;
        patch.monoMode = false;
        patch.oscWave = wave;
        patch.oscDirt = 0.4f;
        patch.syncRatio = 2.5f;
        patch.syncEnvAmt = 1.5f;
        patch.osc2Mix = 0.5f;
        patch.ringMod = 0.3f;
        patch.subShape = wave % 2;
        patch.ampRelease = 0.01f;
        KestrinSynthesiser lanes (patch);
        juce::Synthesiser single;
        const auto together = renderChord (lanes, patch, 8);
        const auto apart = renderChord (single, patch, 8);
        EXPECT_GT (together.getMagnitude (0, 0, together.getNumSamples()), 0.01f) << "wave " << wave;
        EXPECT_EQ (velmora::test::firstDifference (together, apart), -1) << "wave " << wave;
    }
}
} // namespace kestrin::test
