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
    ASSERT_EQ (allocationsOfANewAndAHeapBlock(), 2);

    OndrelAudioProcessor processor;
    processor.setCurrentProgram (95); // arpeggiator and gate together
    setParameter (processor, "arpMode", 5.0f); // chord pulse sends the most notes
    processor.prepareToPlay (48000.0, 256);

    // Blocks up to sixteen times what the host announced, and busy MIDI.
    const int allocations = allocationsWhileProcessing (
        processor, [] (juce::MidiBuffer&, int) {},
        [&] (int block)
        {
            if (block == 20)
                setParameter (processor, "polyMode", 1.0f);
            if (block == 40)
                setParameter (processor, "arpMode", 0.0f);
        });
    EXPECT_EQ (allocations, 0);
}
} // namespace
} // namespace ondrel::test
