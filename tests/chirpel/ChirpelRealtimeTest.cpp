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
    // The counter sees both kinds of allocation.
    countingAllocations = true;
    allocationsCounted = 0;
    delete new int (1);
    juce::HeapBlock<char> heap (100);
    countingAllocations = false;
    ASSERT_EQ (allocationsCounted, 2);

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

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int allocations = 0;
    for (int block = 0; block < 60; ++block)
    {
        // Blocks far beyond what the host announced, and busy MIDI.
        const int length = block % 5 == 4 ? 4096 : 256;
        midi.clear();
        for (int n = 0; n < 24; ++n)
            midi.addEvent (block % 2 == 0 ? juce::MidiMessage::noteOn (1, 36 + n + block % 12, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, 36 + n + (block - 1) % 12),
                           n * 7);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 50);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 4 < 2 ? 127 : 0), 60);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
        if (block == 35)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), 100);
        if (block == 40)
            midi.addEvent (juce::MidiMessage::programChange (1, 20), 3);
        buffer.setSize (2, length, false, false, true);
        countingAllocations = true;
        allocationsCounted = 0;
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        allocations += allocationsCounted;
        if (block == 20)
            setParameter (processor, "monoMode", 1.0f);
    }
    EXPECT_EQ (allocations, 0);
}
} // namespace
} // namespace gameboy::test
