// Voices rendered four side by side against the same voices rendered one
// after another by a stock synthesiser, where each voice spreads across the
// lanes alone: the same samples, bit for bit, for every wave, unison count
// and filter mode, with glide, bend, breath noise, the bell FM and voices
// ending inside a block.
#include "tests/ondrel/OndrelTestSupport.h"

namespace ondrel::test
{
namespace
{
juce::AudioBuffer<float> renderChord (juce::Synthesiser& synth, const OndrelPatchParams& patch, int voices)
{
    synth.addSound (new OndrelSynthSound());
    for (int i = 0; i < voices; ++i)
        synth.addVoice (new OndrelSynthVoice (&patch, i));
    synth.setCurrentPlaybackSampleRate (48000.0);
    for (int i = 0; i < voices; ++i)
        static_cast<OndrelSynthVoice*> (synth.getVoice (i))->prepare (48000.0);

    juce::AudioBuffer<float> result (2, 40 * 300);
    juce::AudioBuffer<float> block (2, 300);
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int n = 0; n < 7; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n * 7, (juce::uint8) (40 + n * 12)), n * 37);
        if (b == 4)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 77);
        if (b == 12)
            for (int n = 0; n < 7; n += 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + n * 7), 113 + n);
        if (b == 16)
            midi.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), 5);
        for (int i = 0; i < voices; ++i)
            static_cast<OndrelSynthVoice*> (synth.getVoice (i))->setLfoValue (std::sin (0.3f * (float) b));
        block.clear();
        synth.renderNextBlock (block, midi, 0, block.getNumSamples());
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, b * 300, block, c, 0, 300);
    }
    return result;
}
} // namespace

TEST (OndrelLanes, VoicesSideBySideSoundAsOneAfterAnother)
{
    struct Case
    {
        int wave, filterMode, lfoTarget;
        float glide, air;
    };
    for (const auto& c : { Case { 0, 0, 0, 0.0f, 0.0f }, Case { 1, 1, 1, 0.05f, 0.6f }, Case { 2, 2, 2, 0.0f, 0.3f },
                           Case { 3, 3, 3, 0.2f, 0.0f }, Case { 4, 3, 0, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.wave);
        OndrelPatchParams patch;
        patch.polyMode = 0;
        patch.osc1Wave = c.wave;
        patch.osc2Wave = 4 - c.wave;
        patch.unisonCount = 1 + c.wave;
        patch.unisonDetune = 0.6f;
        patch.stereoSpread = 0.8f;
        patch.osc2Mix = 0.4f;
        patch.bellFm = 0.5f;
        patch.filterMode = c.filterMode;
        patch.filterReso = 0.5f;
        patch.filterEnvAmt = 0.7f;
        patch.lfoTarget = c.lfoTarget;
        patch.lfoDepth = 0.6f;
        patch.glide = c.glide;
        patch.airLevel = c.air;
        patch.modDecay = 0.05f;
        patch.modSustain = 0.2f;
        // Released voices end at different samples of one block.
        patch.ampRelease = 0.03f;
        OndrelSynthesiser lanes (patch);
        juce::Synthesiser single;
        const auto together = renderChord (lanes, patch, 8);
        const auto apart = renderChord (single, patch, 8);
        EXPECT_GT (together.getMagnitude (0, 0, together.getNumSamples()), 0.01f);
        EXPECT_EQ (velmora::test::firstDifference (together, apart), -1);
    }
}
} // namespace ondrel::test
