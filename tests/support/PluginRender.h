#pragma once

// Playing an instrument plug-in's processor directly, without a host: the
// plug-in suites render notes through this and let posted updates arrive.
#include "support/Polling.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::test
{
struct TimedNote
{
    int note;
    int onSample, offSample;
    int velocity = 100;
};

// Renders `total` samples in blocks of the sizes of `blocks` in turn, with
// the notes at their samples.
inline juce::AudioBuffer<float> renderNotesInBlocks (juce::AudioProcessor& processor, const std::vector<TimedNote>& notes,
                                                     int total, const std::vector<int>& blocks, double rate = 48000.0,
                                                     bool prepare = true)
{
    const int largest = *std::max_element (blocks.begin(), blocks.end());
    if (prepare)
    {
        processor.prepareToPlay (rate, largest);
        processor.reset();
    }
    juce::AudioBuffer<float> result (2, total);
    juce::AudioBuffer<float> chunk (2, largest);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < total;)
    {
        const int length = std::min (blocks[next++ % blocks.size()], total - start);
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
        start += length;
    }
    return result;
}

// Renders `total` samples in blocks of `block`, with the notes at their samples.
inline juce::AudioBuffer<float> renderNotes (juce::AudioProcessor& processor, const std::vector<TimedNote>& notes, int total,
                                             int block, double rate = 48000.0, bool prepare = true)
{
    return renderNotesInBlocks (processor, notes, total, { block }, rate, prepare);
}

// The largest difference between two renders, in dB of full scale; -400
// where they are the same.
inline double peakDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs ((double) a.getSample (c, i) - b.getSample (c, i)));
    return worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
}

// How far a render after reset() parts from a freshly prepared instance's
// render of the same notes, where the reset instance first played `before`:
// the largest difference in dB of full scale. Each instance comes from `make`.
inline double resetDifferenceDb (const std::function<std::unique_ptr<juce::AudioProcessor>()>& make,
                                 const std::vector<TimedNote>& before, const std::vector<TimedNote>& notes, int total)
{
    constexpr double rate = 48000.0;
    auto fresh = make();
    fresh->prepareToPlay (rate, 512);
    const auto expected = renderNotes (*fresh, notes, total, 512, rate, false);
    auto used = make();
    used->prepareToPlay (rate, 512);
    renderNotes (*used, before, total, 512, rate, false);
    used->reset();
    return peakDifferenceDb (expected, renderNotes (*used, notes, total, 512, rate, false));
}

// The level of one channel and its steady offset, both over a Hann window: the
// weighted mean lets little of the tones leak into it, so what it shows is DC.
struct LevelAndOffset
{
    double rms = 0.0, mean = 0.0;
};

inline LevelAndOffset levelAndOffset (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    double weighted = 0.0, weights = 0.0, squares = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * i / (length - 1));
        const double x = audio.getSample (channel, start + i);
        weighted += w * x;
        weights += w;
        squares += w * x * x;
    }
    return { std::sqrt (squares / weights), weighted / weights };
}

// The index of the first sample where two renders part, or -1 where they are the same.
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return -1;
}

// Holds `note` for three seconds on each of the first `programs` programs and
// measures each side from the first half second on, so slow attacks have
// sounded. Returns, per program that still sounds there, its name, its level
// and its steady offset (the larger of the two sides'), for the caller's
// expectations; programs that have died away by then hold no level to
// measure against.
struct ProgramOffset
{
    juce::String name;
    double rms, mean;
};

inline std::vector<ProgramOffset> heldNoteOffsets (juce::AudioProcessor& processor, int programs, int note)
{
    constexpr double rate = 48000.0;
    std::vector<ProgramOffset> result;
    for (int program = 0; program < programs; ++program)
    {
        processor.setCurrentProgram (program);
        const auto audio = renderNotes (processor, { { note, 0, 3 * 48000 } }, 3 * 48000, 480, rate);
        ProgramOffset worst { processor.getProgramName (program), 1.0e9, 0.0 };
        for (int c = 0; c < 2; ++c)
        {
            const auto measured = levelAndOffset (audio, c, 24000, 2 * 48000);
            worst.rms = std::min (worst.rms, measured.rms);
            worst.mean = std::max (worst.mean, std::abs (measured.mean));
        }
        if (worst.rms >= 1.0e-3)
            result.push_back (worst);
    }
    return result;
}

// What a host saw of each parameter (the `parameters` of `vtool vst3 info`,
// in the processor's order) against the processor's own parameters: every
// integer, choice and switch lists one text per step, every other parameter
// none, unless it calls itself discrete. Returns the names that disagree.
inline juce::StringArray parametersWithoutTheirSteps (const juce::var& hostParameters, juce::AudioProcessor& processor)
{
    juce::StringArray wrong;
    const auto& own = processor.getParameters();
    for (int i = 0; i < own.size(); ++i)
    {
        auto* p = own[i];
        const bool stepped = dynamic_cast<juce::AudioParameterInt*> (p) != nullptr
                             || dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr
                             || dynamic_cast<juce::AudioParameterBool*> (p) != nullptr || p->isDiscrete();
        const auto& seen = hostParameters[i];
        const auto* texts = seen["valueTexts"].getArray();
        const int listed = texts != nullptr ? texts->size() : 0;
        if (seen["name"].toString() != p->getName (1024) || listed != (stepped ? p->getNumSteps() : 0))
            wrong.add (p->getName (1024) + " (" + juce::String (listed) + " steps seen)");
    }
    return wrong;
}

// The block sizes hosts hand over: one sample, odd sizes on either side of
// the stretch length, sizes near and beyond the usual, and a sequence that
// varies from block to block as automation makes it.
inline const std::vector<std::vector<int>>& hostBlockSizes()
{
    static const std::vector<std::vector<int>> sizes { { 512 }, { 1 }, { 7 }, { 33 }, { 500 }, { 4096 },
                                                       { 1, 7, 33, 500, 64, 3, 4096, 17 } };
    return sizes;
}

// How far renders of the same notes in other block sizes part from the
// render in the first of `blocks` (each a sequence of sizes in turn): the
// largest RMS of the difference, in dB of that first render's RMS.
inline double blockSizeDifferenceDb (juce::AudioProcessor& processor, const std::vector<TimedNote>& notes, int total,
                                     const std::vector<std::vector<int>>& blocks = hostBlockSizes())
{
    const auto first = renderNotesInBlocks (processor, notes, total, blocks.front());
    double level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            level += (double) first.getSample (c, i) * first.getSample (c, i);
    double worst = -400.0;
    for (size_t b = 1; b < blocks.size(); ++b)
    {
        const auto other = renderNotesInBlocks (processor, notes, total, blocks[b]);
        double error = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
            {
                const double d = (double) other.getSample (c, i) - first.getSample (c, i);
                error += d * d;
            }
        if (error > 0.0)
            worst = std::max (worst, 10.0 * std::log10 (error / std::max (level, 1.0e-30)));
    }
    return worst;
}

// The parameters whose shown text, typed back in as a host passes it on,
// shows another text: "NAME: SHOWN -> SHOWN AFTER". Stepped parameters are
// tried at every step, the others across their range.
inline juce::StringArray textsThatDoNotRoundTrip (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray wrong;
    for (auto* p : parameters)
    {
        std::vector<float> values;
        const int steps = p->getNumSteps();
        if (p->isDiscrete() && steps > 1 && steps <= 512)
            for (int k = 0; k < steps; ++k)
                values.push_back ((float) k / (float) (steps - 1));
        else
            for (int k = 0; k <= 40; ++k)
                values.push_back ((float) k / 40.0f);
        for (const float v : values)
        {
            const auto shown = p->getText (v, 128);
            const auto after = p->getText (p->getValueForText (shown), 128);
            if (after != shown)
                wrong.add (p->getName (128) + ": " + shown + " -> " + after);
        }
    }
    return wrong;
}

inline juce::StringArray textsThatDoNotRoundTrip (juce::AudioProcessor& processor)
{
    return textsThatDoNotRoundTrip (processor.getParameters());
}

// Runs the message loop until the updates posted so far have arrived.
inline void pumpMessages()
{
    pumpPostedMessages();
}
} // namespace velmora::test
