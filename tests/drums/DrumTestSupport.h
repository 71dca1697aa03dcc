#pragma once

#include "drums/VelmoraDrumsProcessor.h"

#include "support/TestSupport.h"

#include <vector>

namespace drumtest
{
struct Note
{
    int sample;
    int note;
    int velocity;
};

// A prepared processor with the speaker left as the kit sets it.
struct PreparedDrums
{
    explicit PreparedDrums (double rate = 44100.0, int block = 512)
    {
        processor.prepareToPlay (rate, block);
        blockSize = block;
    }

    void set (const char* id, float value)
    {
        auto* p = processor.getTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Renders `length` samples in blocks, placing each note in its block.
    juce::AudioBuffer<float> render (const std::vector<Note>& notes, int length)
    {
        juce::AudioBuffer<float> out (2, length);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            block.setSize (2, n, false, false, true);
            juce::MidiBuffer midi;
            for (const auto& note : notes)
                if (note.sample >= start && note.sample < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity), note.sample - start);
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
        return out;
    }

    VelmoraDrumsProcessor processor;
    int blockSize;
};

// Values pass through the parameter tree's normalised form, which may move
// them by a rounding step.
inline void expectSameSound (const std::array<float, veldrum::numDrumParams>& actual,
                             const std::array<float, veldrum::numDrumParams>& expected)
{
    for (int i = 0; i < veldrum::numDrumParams; ++i)
        ASSERT_NEAR (actual[(size_t) i], expected[(size_t) i], 1e-5f * std::max (1.0f, std::abs (expected[(size_t) i])))
            << veldrum::padParamId (i);
}

class DrumsTest : public velmora::test::TempHomeTest
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace drumtest
