// The audio thread never allocates: every allocation inside processBlock is counted.
#include "tests/ondrel/OndrelTestSupport.h"
#include "tests/support/PluginAllocationCounter.h"

namespace ondrel::test
{
namespace
{
class OndrelRealtime : public OndrelTest
{
};

TEST_F (OndrelRealtime, ProcessingNeverAllocatesWhateverTheBlockAndTheMidi)
{
    // The counter sees both kinds of allocation.
    countingAllocations = true;
    allocationsCounted = 0;
    delete new int (1);
    juce::HeapBlock<char> heap (100);
    countingAllocations = false;
    ASSERT_EQ (allocationsCounted, 2);

    OndrelAudioProcessor processor;
    processor.setCurrentProgram (95); // arpeggiator and gate together
    setParameter (processor, "arpMode", 5.0f); // chord pulse sends the most notes
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int allocations = 0;
    for (int block = 0; block < 60; ++block)
    {
        // Blocks up to sixteen times what the host announced, and busy MIDI.
        const int length = block % 5 == 4 ? 4096 : 256;
        midi.clear();
        for (int n = 0; n < 24; ++n)
            midi.addEvent (block % 2 == 0 ? juce::MidiMessage::noteOn (1, 36 + n + block % 12, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, 36 + n + (block - 1) % 12),
                           n * 7);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
        buffer.setSize (2, length, false, false, true);
        countingAllocations = true;
        allocationsCounted = 0;
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        allocations += allocationsCounted;
        if (block == 20)
            setParameter (processor, "polyMode", 1.0f);
        if (block == 40)
            setParameter (processor, "arpMode", 0.0f);
    }
    EXPECT_EQ (allocations, 0);
}
} // namespace
} // namespace ondrel::test
