// The engine resets the global send effects on the audio thread when the
// transport stops, so a reset must neither allocate nor read files.
#include "effects/ConvolutionIrFx.h"
#include "effects/NativeFxRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Kept per thread, so allocations made by background threads during a reset are not blamed on it.
thread_local bool countingAllocations = false;
thread_local int allocationsCounted = 0;

void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        ++allocationsCounted;
    // malloc may return null for a size of zero, but operator new must return a valid pointer, so
    // at least one byte is requested.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Pass-throughs to malloc, which the default operator delete pairs with.
void* operator new (std::size_t size) { return countedAllocation (size); }
// The array form has to go through the same counter, or buffers allocated with new[] would be
// missed.
void* operator new[] (std::size_t size) { return countedAllocation (size); }

using namespace velmora;

namespace
{
struct EffectReset : test::TempHomeTest
{
    juce::File impulseFile()
    {
        scratch().createDirectory();
        auto file = scratch().getChildFile ("room.wav");
        juce::AudioBuffer<float> ir (2, 4800);
        ir.clear();
        // Places a decaying spike every 97 samples. As 97 is odd, the spikes alternate between
        // left and right, giving a tail of 0.1 s at 48 kHz.
        for (int i = 0; i < ir.getNumSamples(); i += 97)
            ir.setSample (i % 2, i, 0.5f * std::exp (-i / 1200.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        return file;
    }
};
} // namespace

TEST_F (EffectReset, NoEffectAllocatesWhenResetAfterPlaying)
{
    const auto room = impulseFile();
    juce::Random noise (7);
    for (const auto& [id, name] : fx::getNativeFxList())
    {
        auto effect = fx::createNativeFx (id);
        ASSERT_NE (effect, nullptr) << id;
        if (auto* convolution = dynamic_cast<fx::ConvolutionIrFx*> (effect.get()))
        {
            convolution->setNonRealtime (true); // a load finishes before prepare returns
            ASSERT_TRUE (convolution->loadImpulseResponseFile (room));
        }
        effect->setRateAndBufferSizeDetails (48000.0, 512);
        effect->prepareToPlay (48000.0, 512);

        // Effects with more than two inputs get a buffer wide enough for all of them.
        juce::AudioBuffer<float> block (juce::jmax (2, effect->getTotalNumInputChannels()), 512);
        juce::MidiBuffer midi;
        // Eight blocks of noise fill delay lines, filters and envelopes, so the reset has
        // something to clear.
        for (int b = 0; b < 8; ++b)
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample (c, i, noise.nextFloat() - 0.5f);
            effect->processBlock (block, midi);
        }

        allocationsCounted = 0;
        // Counting is on for the reset alone. It has to be off again before the check below, since
        // googletest and the message may allocate.
        countingAllocations = true;
        effect->reset();
        countingAllocations = false;
        EXPECT_EQ (allocationsCounted, 0) << name;

        // With silence going in, whatever comes out must be state that survived the reset. The
        // limit of 1e-4 is -80 dB.
        block.clear();
        effect->processBlock (block, midi);
        EXPECT_LT (block.getMagnitude (0, 512), 1.0e-4f) << name << " keeps sounding after a reset";
    }
}
