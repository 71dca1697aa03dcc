// The audio thread never allocates: every allocation inside processBlock is counted.
#include "tests/kestrin/KestrinTestSupport.h"
#include "tests/support/PluginAllocationCounter.h"

namespace kestrin::test
{
namespace
{
class KestrinRealtime : public KestrinTest
{
};

TEST_F (KestrinRealtime, ProcessingNeverAllocatesWhateverTheBlockAndTheMidi)
{
    ASSERT_EQ (allocationsOfANewAndAHeapBlock(), 2);

    // As in a host: the message thread exists, so anything posted to it
    // from the audio thread would be posted for real.
    juce::ScopedJuceInitialiser_GUI gui;
    KestrinAudioProcessor processor;
    processor.setCurrentProgram (95); // arpeggiator and gate
    setParameter (processor, "crushAmt", 0.5f);
    setParameter (processor, "grimeMix", 0.6f);
    processor.prepareToPlay (48000.0, 256);

    // Blocks up to sixteen times what the host announced, and busy MIDI.
    const int allocations = allocationsWhileProcessing (
        processor,
        [] (juce::MidiBuffer& midi, int block)
        {
            if (block == 40)
                midi.addEvent (juce::MidiMessage::programChange (1, 94), 3);
        },
        [&] (int block)
        {
            if (block == 20)
                setParameter (processor, "monoMode", 0.0f);
        });
    EXPECT_EQ (allocations, 0);
}
} // namespace
} // namespace kestrin::test
