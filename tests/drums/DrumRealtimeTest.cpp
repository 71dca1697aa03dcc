// The audio thread never allocates: every allocation inside processBlock is counted.
#include "DrumTestSupport.h"
#include "tests/support/PluginAllocationCounter.h"

namespace drumtest
{
TEST_F (DrumsTest, ProcessingNeverAllocatesWhateverTheBlockAndTheMidi)
{
    ASSERT_EQ (allocationsOfANewAndAHeapBlock(), 2);

    juce::ScopedJuceInitialiser_GUI gui;
    VelmoraDrumsProcessor processor;
    processor.setCurrentProgram (14); // crunch, drive and the master chain's glue
    processor.prepareToPlay (48000.0, 256);

    // Blocks up to sixteen times what the host announced, every pad struck
    // again and again, pads auditioned from the editor between blocks.
    const int allocations = allocationsWhileProcessing (
        processor, [] (juce::MidiBuffer&, int) {},
        [&] (int block)
        {
            if (block % 7 == 3)
                processor.auditionPad (block % 16, 0.8f);
        });
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (processor.getPadHits (0), 0u);
}
} // namespace drumtest
