/*
 * Makes the test thread JUCE's message thread for the whole run, and gives the tests a
 * block-by-block note renderer and a way to let posted messages arrive.
 */
#include "tests/ondrel/OndrelTestSupport.h"

#include <juce_events/juce_events.h>

namespace ondrel::test
{
namespace
{
// The processor posts program changes to the message thread: the test thread is it.
class MessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace

// With total 1000 and block 480 the chunks are 480, 480 and 40 samples, and a note at sample 500
// lands at offset 20 of the second. With prepare false the processor goes on from its present
// state.
juce::AudioBuffer<float> renderNotes (OndrelAudioProcessor& processor, const std::vector<TimedNote>& notes, int total,
                                      int block, double rate, bool prepare)
{
    if (prepare)
    {
        processor.prepareToPlay (rate, block);
        processor.reset();
    }
    juce::AudioBuffer<float> result (2, total);
    juce::AudioBuffer<float> chunk (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int length = std::min (block, total - start);
        // Without this the events of the previous chunk would play again.
        midi.clear();
        for (const auto& n : notes)
        {
            if (n.onSample >= start && n.onSample < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.onSample - start);
            if (n.offSample >= start && n.offSample < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.note), n.offSample - start);
        }
        chunk.setSize (2, length, false, false, true);
        processor.processBlock (chunk, midi);
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, start, chunk, c, 0, length);
    }
    return result;
}

// Blocks for the given time and must run on the message thread.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace ondrel::test
