#include "plugins/kestrin/KestrinSynth.h"

#include <algorithm>
#include <array>

namespace kestrin
{
KestrinSynthesiser::KestrinSynthesiser (const KestrinPatchParams& patchToRead) : patch (patchToRead) {}

void KestrinSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (! patch.monoMode || getNumVoices() == 0 || getNumSounds() == 0)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    const juce::ScopedLock sl (lock);
    auto* sound = getSound (0).get();
    if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
        return;
    auto& first = voice (0);
    // startVoice stops a sounding voice hard first; the voice keeps its
    // envelopes through that stop so the new note can take over.
    if (first.getCurrentlyPlayingSound() != nullptr)
        first.keepEnvelopesThroughNextHardStop();
    startVoice (&first, sound, midiChannel, midiNoteNumber, velocity);
}

namespace
{
// Four voices that render side by side, and what they make of one piece.
struct VoiceGroup
{
    static constexpr int chunk = KestrinSynthVoice::kChunk;
    std::array<KestrinSynthVoice*, 4> lane {};
    std::array<KestrinFilter*, 4> filters {};
    std::array<int, 4> lengths {};
    std::array<KestrinSynthVoice::SourceBlock, 4> blocks;
    KestrinSynthVoice::SourceLanes lanes;
    const KestrinSynthVoice* leader = nullptr;
    int begun = 0;
    alignas (16) std::array<float, chunk * 4> x {}, cutoff {}, gain {}, clean {}, y {};

    // Returns whether any of the voices from `first` sounds.
    bool begin (KestrinSynthesiser& synth, int first, int voices, int length)
    {
        lane = {};
        filters = {};
        lengths = {};
        leader = nullptr;
        begun = 0;
        for (int j = 0; j < 4 && first + j < voices; ++j)
        {
            auto& v = synth.voice (first + j);
            if (v.beginSource (blocks[(size_t) j]))
            {
                lane[(size_t) j] = &v;
                filters[(size_t) j] = &v.getFilter();
                lengths[(size_t) j] = length;
                if (leader == nullptr)
                    leader = &v;
                ++begun;
            }
        }
        if (begun == 1)
        {
            // A voice alone in its four is cheaper through the scalar oscillator.
            for (size_t j = 0; j < 4; ++j)
                if (lane[j] != nullptr)
                    lengths[j] = lane[j]->renderSource (length, x.data() + j, cutoff.data() + j, gain.data() + j,
                                                        clean.data() + j, 4);
        }
        else if (begun > 1)
        {
            lanes.voices = lane;
            lanes.leader = nullptr;
            lanes.x = x.data();
            lanes.cutoff = cutoff.data();
            lanes.gain = gain.data();
            lanes.clean = clean.data();
            KestrinSynthVoice::loadLanes (lanes, blocks, length);
        }
        return begun > 0;
    }


    KestrinFilter::Four filterFour()
    {
        if (begun > 1)
        {
            KestrinSynthVoice::storeLanes (lanes);
            for (size_t j = 0; j < 4; ++j)
                lengths[j] = lanes.length[j];
        }
        return { filters, lengths, x.data(), cutoff.data(), y.data() };
    }

    void addOutput (juce::AudioBuffer<float>& buffer, int start) const
    {
        for (size_t j = 0; j < 4; ++j)
            if (lane[j] != nullptr)
                lane[j]->addOutput (buffer, start, lengths[j], y.data() + j, gain.data() + j, clean.data() + j, 4);
    }
};
} // namespace

void KestrinSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    constexpr int chunk = KestrinSynthVoice::kChunk;
    // Two fours at a time: each voice's oscillator is a chain from one sample
    // to the next, and the second four's chain runs while the first waits.
    std::array<VoiceGroup, 2> groups;
    const int voices = getNumVoices();
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int length = std::min (chunk, numSamples - done);
        for (int first = 0; first < voices; first += 8)
        {
            const bool a = groups[0].begin (*this, first, voices, length);
            const bool b = groups[1].begin (*this, first + 4, voices, length);
            if (! a && ! b)
                continue;
            const bool aLanes = a && groups[0].begun > 1, bLanes = b && groups[1].begun > 1;
            for (int i = 0; i < length; ++i)
            {
                if (aLanes && bLanes)
                    KestrinSynthVoice::stepFour (groups[0].lanes, groups[1].lanes, i);
                else if (aLanes || bLanes)
                    KestrinSynthVoice::stepFour (groups[aLanes ? 0 : 1].lanes, i);
            }
            const double inverseRate = (a ? groups[0] : groups[1]).leader->getInverseRate();
            if (a && b)
                KestrinFilter::processFour (groups[0].filterFour(), groups[1].filterFour(), length, inverseRate,
                                            patch.filterReso, patch.filterDrive, patch.filterMode);
            else if (a || b)
                KestrinFilter::processFour (groups[a ? 0 : 1].filterFour(), length, inverseRate, patch.filterReso,
                                            patch.filterDrive, patch.filterMode);
            // Voices are added four at a time in index order, so each sample
            // gathers the voices in the order a voice-by-voice render adds them.
            if (a)
                groups[0].addOutput (buffer, startSample + done);
            if (b)
                groups[1].addOutput (buffer, startSample + done);
        }
    }
}
} // namespace kestrin
