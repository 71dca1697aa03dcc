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

void KestrinSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    constexpr int chunk = KestrinSynthVoice::kChunk;
    alignas (16) std::array<float, chunk * 4> x {}, cutoff {}, gain {}, clean {}, y {};
    const int voices = getNumVoices();
    for (int done = 0; done < numSamples; done += chunk)
    {
        const int length = std::min (chunk, numSamples - done);
        // Voices go four at a time in index order, so each sample gathers the
        // voices in the order a voice-by-voice render adds them.
        for (int first = 0; first < voices; first += 4)
        {
            std::array<KestrinSynthVoice*, 4> lane {};
            std::array<KestrinFilter*, 4> filters {};
            std::array<int, 4> lengths {};
            double inverseRate = 0.0;
            std::array<KestrinSynthVoice::SourceBlock, 4> blocks;
            for (int j = 0; j < 4 && first + j < voices; ++j)
            {
                auto& v = voice (first + j);
                if (v.beginSource (blocks[(size_t) j]))
                {
                    lane[(size_t) j] = &v;
                    filters[(size_t) j] = &v.getFilter();
                    lengths[(size_t) j] = length;
                    inverseRate = v.getInverseRate();
                }
            }
            if (inverseRate == 0.0)
                continue;
            const auto begun = std::count_if (lane.begin(), lane.end(), [] (auto* v) { return v != nullptr; });
            const auto* leader = *std::find_if (lane.begin(), lane.end(), [] (auto* v) { return v != nullptr; });
            auto oscillators = KestrinSynthVoice::loadLanes (lane);
            // A voice alone in its four is cheaper through the scalar oscillator.
            if (begun == 1)
                for (size_t j = 0; j < 4; ++j)
                    if (lane[j] != nullptr)
                        lengths[j] = lane[j]->renderSource (length, x.data() + j, cutoff.data() + j, gain.data() + j,
                                                            clean.data() + j, 4);
            for (int i = 0; i < length && begun > 1; ++i)
            {
                Int4 live {};
                Double4 frequency = splatDouble (440.0);
                Float4 feedback {}, sync {};
                for (size_t j = 0; j < 4; ++j)
                    if (lengths[j] > i)
                    {
                        if (! lane[j]->stepEnvelopes (blocks[j]))
                        {
                            lengths[j] = i;
                            continue;
                        }
                        live[j] = -1;
                        frequency.set (j, blocks[j].frequency);
                        feedback[j] = blocks[j].feedback;
                        sync[j] = patch.syncEnvAmt * blocks[j].modLevel;
                    }
                Float4 main, sub;
                KestrinSynthVoice::renderOscillatorFour (*leader, oscillators, live, frequency, feedback, sync, main, sub);
                for (size_t j = 0; j < 4; ++j)
                    if (live[j] != 0)
                    {
                        const auto at = (size_t) (4 * i) + j;
                        lane[j]->finishSource (blocks[j], main[j], sub[j], x[at], cutoff[at], gain[at], clean[at]);
                    }
            }
            if (begun > 1)
                KestrinSynthVoice::storeLanes (oscillators, lane);
            if (inverseRate == 0.0)
                continue;
            KestrinFilter::processFour (filters, lengths, x.data(), cutoff.data(), y.data(), length,
                                        inverseRate,
                                        patch.filterReso, patch.filterDrive, patch.filterMode);
            for (int j = 0; j < 4; ++j)
                if (lane[(size_t) j] != nullptr)
                    lane[(size_t) j]->addOutput (buffer, startSample + done, lengths[(size_t) j], y.data() + j,
                                                 gain.data() + j, clean.data() + j, 4);
        }
    }
}
} // namespace kestrin
