// The audio thread never allocates: every allocation inside processBlock is counted.
#include "tests/chirpel/ChirpelTestSupport.h"
#include "tests/support/PluginAllocationCounter.h"

namespace gameboy::test
{
namespace
{
using ChirpelRealtime = ChirpelTest;

TEST_F (ChirpelRealtime, ProcessingNeverAllocatesWhateverTheBlockAndTheMidi)
{
    ASSERT_EQ (allocationsOfANewAndAHeapBlock(), 2);

    // As in a host: the message thread exists, so anything posted to it
    // from the audio thread would be posted for real.
    juce::ScopedJuceInitialiser_GUI gui;
    GbAudioProcessor processor;
    processor.setCurrentProgram (13); // the major chord arpeggio
    setParameter (processor, "ch4Level", 0.6f);
    setParameter (processor, "noiseKeyTrack", 1.0f);
    setParameter (processor, "ch1SweepSemi", 5.0f);
    setParameter (processor, "spkModel", 5.0f);
    setParameter (processor, "spkHiss", 0.3f);
    setParameter (processor, "spkWow", 0.4f);
    processor.prepareToPlay (48000.0, 256);

    // Blocks far beyond what the host announced, and busy MIDI.
    const int allocations = allocationsWhileProcessing (
        processor,
        [] (juce::MidiBuffer& midi, int block)
        {
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 50);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 4 < 2 ? 127 : 0), 60);
            if (block == 35)
                midi.addEvent (juce::MidiMessage::allSoundOff (1), 100);
            if (block == 40)
                midi.addEvent (juce::MidiMessage::programChange (1, 20), 3);
        },
        [&] (int block)
        {
            if (block == 20)
                setParameter (processor, "monoMode", 1.0f);
        });
    EXPECT_EQ (allocations, 0);
}
} // namespace
} // namespace gameboy::test
