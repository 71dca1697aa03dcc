/*
 * Turns MIDI notes and pad presses into drum hits and sends the mixed voices through a master
 * chain, a speaker stage and the meters. Each block copies the drum parameters once into a
 * snapshot that the triggering, rendering and master stages share, so a knob moved mid-block takes
 * effect in the next one. The editor reaches the audio thread through atomics and a small queue.
 * Factory kits, kit files and the compare slots all take effect through applyPatch, which writes
 * the parameters; a restored session replaces the parameter tree instead. prepareToPlay must run
 * before processBlock, because it sets the rate and the smoothing coefficients.
 */
#include "drums/VelmoraDrumsProcessor.h"

#include "drums/FactoryKits.h"
#include "drums/KitFile.h"
#include "drums/VelmoraDrumsEditor.h"
#include "drums/DrumVoiceLanes.h"
#include "instruments/VoiceMathLanes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace veldrum;

namespace
{
// After a hit the scope records 512 points of 48 samples each: 24576 samples, or 0.512 s at 48
// kHz.
constexpr int scopeSize = 512;
constexpr int scopeDecimationSamples = 48;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelmoraDrumsProcessor::createParameterLayout()
{
    // The speaker's parameters live in the same tree as the drum ones, so the saved session
    // carries both.
    auto params = createDrumParameters();
    retrospeaker::addParameters (params);
    return { params.begin(), params.end() };
}

VelmoraDrumsProcessor::VelmoraDrumsProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      tree (*this, nullptr, "VELDRUM_STATE", createParameterLayout())
{
    // The pointers are looked up by id once, so the audio thread never has to search by string.
    // The same flat index i serves these arrays and DrumPatch::values.
    for (int i = 0; i < numDrumParams; ++i)
    {
        const auto id = padParamId (i);
        paramValues[(size_t) i] = tree.getRawParameterValue (id);
        parameters[(size_t) i] = tree.getParameter (id);
    }
    speakerRefs.attach (tree);

    // Loading a kit writes through the pointers cached above, so it has to follow that loop.
    if (numFactoryKits() > 0)
    {
        currentProgram = 0;
        currentBank = kitBankIndex (0);
        applyPatch (factoryKit (0));
        clearCompare();
    }
}

void VelmoraDrumsProcessor::prepareToPlay (double rate, int)
{
    // The floor keeps the divisions below away from zero. Even at 8000 Hz the shortest time gives
    // exp(-1/32), about 0.969, well inside the 0.5 to 1 range that the compressor's exact 1 - c
    // relies on.
    sampleRate = std::max (rate, 8000.0);
    sampleRateF = (float) sampleRate;
    for (auto& voice : voices)
    {
        // Voices left from an earlier run stop at once, since their state belongs to the old
        // sample rate.
        voice.active = false;
        voice.releaseGain = 1.0f;
        voice.crunchCounter = 0;
        voice.sampleRate = sampleRateF;
    }
    // Each coefficient is the part of the remaining gap kept per sample, so the gap shrinks to 1/e
    // in the given time: 4 ms up and 140 ms down for the compressor, 80 ms for the limiter's
    // recovery. At 48 kHz the first is exp(-1/192), about 0.9948.
    attackCoefficient = std::exp (-1.0f / (sampleRateF * 0.004f));
    releaseCoefficient = std::exp (-1.0f / (sampleRateF * 0.14f));
    limiterReleaseCoefficient = std::exp (-1.0f / (sampleRateF * 0.08f));
    compressorEnvelope = 0.0f;
    limiterGain = 1.0f;
    speaker.prepare (sampleRate);
}

void VelmoraDrumsProcessor::releaseResources()
{
    // Voices are only marked as releasing here; it is prepareToPlay that makes them inactive
    // before the next run.
    for (auto& voice : voices)
        voice.releasing = true;
    speaker.reset();
}

bool VelmoraDrumsProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    // Stereo is the one main output accepted, though the render stages also cope with a
    // one-channel buffer.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* VelmoraDrumsProcessor::createEditor()
{
    return new VelmoraDrumsEditor (*this);
}

//==============================================================================
void VelmoraDrumsProcessor::fillSnapshot (DrumPatch& patch) const noexcept
{
    // The values are loaded one by one, so a change arriving during the copy may be caught in
    // part. What matters is that later stages of the block agree on one copy.
    for (int i = 0; i < numDrumParams; ++i)
    {
        const auto* raw = paramValues[(size_t) i];
        patch.values[(size_t) i] = raw != nullptr ? raw->load (std::memory_order_relaxed) : paramSpec (i).defaultValue;
    }
}

void VelmoraDrumsProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // An empty block returns before the audition queue is read, so waiting pad presses stay queued
    // for the next block.
    if (n < 1)
        return;

    // The voices are mixed into the buffer group by group, so it has to start at zero.
    buffer.clear();
    // Auditioned pads play at the start of the block, as the host's notes do.
    {
        int start1, size1, start2, size2;
        // The queue is a ring, so what is ready may wrap past its end and come back as two runs,
        // the second often empty.
        auditionFifo.prepareToRead (auditionFifo.getNumReady(), start1, size1, start2, size2);
        for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
            for (int i = start; i < start + size; ++i)
            {
                const auto& audition = auditions[(size_t) i];
                midi.addEvent (juce::MidiMessage::noteOn (1, audition.note, audition.velocity), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, audition.note, 0.0f), 0);
            }
        // The slots are handed back only after they are read; earlier, a new press could overwrite
        // one still in use.
        auditionFifo.finishedRead (size1 + size2);
    }
    // Taken once, before any event, so hits within the block read the same choke groups, mutes and
    // engines.
    fillSnapshot (blockSnapshot);

    int p0 = 0;
    for (const auto metadata : midi)
    {
        const int e = metadata.samplePosition;
        // Keeps p0 <= end <= n whatever position an event carries. With n = 256 and events at 100
        // and 300, the voices render 0 to 100, then 100 to 256, and the second event fires at 256,
        // to be heard from the next block. An event placed before p0 renders nothing and fires at
        // p0.
        const int end = e >= p0 ? std::min (n, e) : p0;
        // Sound up to the event is rendered first, so a new hit or a choke begins at its own
        // sample.
        renderVoices (buffer, p0, end - p0, blockSnapshot);

        const auto message = metadata.getMessage();
        // Note-offs are ignored: a hit plays out by itself until a choke or an all-notes-off
        // releases it. JUCE does not count a note-on of velocity 0 as a note-on, so that is
        // ignored too.
        if (message.isNoteOn())
            triggerNote (message.getNoteNumber(), message.getVelocity() / 127.0f, blockSnapshot);
        else if (message.isAllNotesOff() || message.isAllSoundOff())
            for (auto& voice : voices)
                voice.releasing = true;
        p0 = end;
    }
    renderVoices (buffer, p0, n - p0, blockSnapshot);

    runMasterChain (buffer, n, blockSnapshot);

    // Running before the meters makes them and the scope show the speaker's output. With one
    // channel both pointers name the same data.
    if (speakerAvailable && buffer.getNumChannels() >= 1)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : left;
        speaker.process (left, right, n, speakerRefs.read());
    }

    updateMetersAndScope (buffer, n);
    // limiterGain itself belongs to the audio thread; other threads read this atomic copy.
    limiterGainShown.store (limiterGain, std::memory_order_relaxed);
    int active = 0;
    for (const auto& voice : voices)
        active += voice.active ? 1 : 0;
    activeVoiceCount.store (active, std::memory_order_relaxed);
}

void VelmoraDrumsProcessor::triggerNote (int note, float velocity, const DrumPatch& snapshot) noexcept
{
    // Notes outside the pad range are dropped; the rest map one note to one pad, so each pad owns
    // exactly one voice and a repeated hit restarts it.
    if (note < firstPadNote || note >= firstPadNote + numPads)
        return;
    const int pad = note - firstPadNote;

    // Group 0 means no choking. Otherwise the other sounding pads of the group are released, as
    // when a closed hi-hat cuts an open one; the struck pad is skipped because it restarts below.
    const int group = nearestInt (snapshot.pad (pad, rowChoke));
    if (group > 0)
        for (int other = 0; other < numPads; ++other)
            if (other != pad && voices[(size_t) other].active && nearestInt (snapshot.pad (other, rowChoke)) == group)
                voices[(size_t) other].releasing = true;

    // Multiplying by an odd number gives successive hits different second arguments even when the
    // product wraps.
    ++triggerCount;
    voices[(size_t) pad].start (velocity, triggerCount * 2654435761u + 12345u);
    // A running count rather than a flag lets a reader that polls slowly notice a hit by comparing
    // with the count it last saw.
    padHits[(size_t) pad].fetch_add (1, std::memory_order_relaxed);

    // Each hit restarts the scope from an empty trace. Recording resumes in updateMetersAndScope,
    // which reads the whole block, so the trace begins at the start of the block holding the hit.
    for (auto& point : scopePoints)
        point.store (0.0f, std::memory_order_relaxed);
    scopeDecimation = 0;
    scopeHeld = 0.0f;
    scopeCount.store (0, std::memory_order_relaxed);
}

void VelmoraDrumsProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int start, int count, const DrumPatch& snapshot) noexcept
{
    if (count <= 0 || buffer.getNumChannels() < 1)
        return;

    // Solo counts even on a pad that is not sounding, so soloing a silent pad silences the others.
    bool anySolo = false;
    for (int pad = 0; pad < numPads; ++pad)
        anySolo = anySolo || snapshot.pad (pad, rowSolo) >= 0.5f;

    float* left = buffer.getWritePointer (0, start);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1, start) : nullptr;

    // The sounding pads, by engine, four at a time side by side: neighbours
    // in a group mostly share their engine, so few bodies are worked out
    // that a lane then leaves aside.
    std::array<int, numPads> bodies {};
    for (int pad = 0; pad < numPads; ++pad)
    {
        // A silent pad joins no group; any engine value beyond the Noise
        // engine's sounds as the Modal engine.
        bodies[(size_t) pad] = -1;
        if (! voices[(size_t) pad].active)
            continue;
        const int padEngine = nearestInt (snapshot.pad (pad, rowEngine));
        bodies[(size_t) pad] = padEngine >= engineAnalog && padEngine <= engineNoise ? padEngine : engineModal;
    }
    // One pass per engine lists the pads grouped by engine and in pad order within it. If pad 0 is
    // Analog, pad 1 Noise and pad 2 Analog, the list is 0, 2, 1.
    std::array<int, numPads> sounding {};
    int soundingCount = 0;
    for (int engine = engineAnalog; engine <= engineModal; ++engine)
        for (int pad = 0; pad < numPads; ++pad)
            if (bodies[(size_t) pad] == engine)
                sounding[(size_t) soundingCount++] = pad;

    // The last group may be short: six sounding pads make one group of four and one of two, whose
    // spare lanes keep null pointers and zero-initialised entries.
    for (int first = 0; first < soundingCount; first += drumLaneCount)
    {
        std::array<DrumVoice*, drumLaneCount> group {};
        std::array<const float*, drumLaneCount> values {};
        DrumLaneOutput out;
        out.left = left;
        out.right = right != nullptr && right != left ? right : nullptr;
        for (int l = 0; l < drumLaneCount && first + l < soundingCount; ++l)
        {
            const int pad = sounding[(size_t) (first + l)];
            // A pad's rows lie side by side, starting at pad * numPadParams, the layout
            // getPadParam and setPadParam also index.
            const float* padValues = &snapshot.values[(size_t) (pad * numPadParams)];
            group[(size_t) l] = &voices[(size_t) pad];
            values[(size_t) l] = padValues;

            // Muted and un-soloed voices still run so their envelopes keep time.
            const bool heard = padValues[rowMute] < 0.5f && (! anySolo || padValues[rowSolo] >= 0.5f);
            // Equal-power panning: pan -1, 0 and 1 give angles 0, pi/4 and pi/2. Scaled by the
            // square root of 2, the centre has gain 1 on both sides and a hard pan has 1.414 on
            // one side and 0 on the other.
            const float theta = (std::clamp (padValues[rowPan], -1.0f, 1.0f) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
            out.leftGain[(size_t) l] = heard ? std::cos (theta) * 1.4142137f : 0.0f;
            out.rightGain[(size_t) l] = heard ? std::sin (theta) * 1.4142137f : 0.0f;
        }
        renderSideBySide (group, values, count, out);
    }
}

void VelmoraDrumsProcessor::runMasterChain (juce::AudioBuffer<float>& buffer, int n, const DrumPatch& snapshot) noexcept
{
    if (buffer.getNumChannels() < 1)
        return;

    const float glue = snapshot.master (masterGlue);
    const float mdrive = snapshot.master (masterDrive);
    const bool glueOn = glue > 0.001f, driveOn = mdrive > 0.001f, limiterOn = snapshot.master (masterLimiter) >= 0.5f;
    // Glue from 0 to 1 moves the ratio from 1.5 to 4 and the makeup from 0 to 3 dB; at 0.5 they
    // are 2.75 and 1.5 dB.
    const float ratio = glue * 2.5f + 1.5f;
    const float makeupDb = glue * 3.0f;
    const float driveFactor = mdrive * 3.0f + 1.0f;
    // Scales the drive curve so that an input of 0.6 comes out at 0.6 for any drive; quieter
    // signals are lifted and louder ones held down.
    const float driveNorm = 1.0f / std::tanh (0.6f * driveFactor);
    const float out = snapshot.master (masterOut);
    // -100 dB or lower counts as full silence, not a tiny gain; -6 dB gives about 0.501.
    const float outputGain = out <= -100.0f ? 0.0f : std::pow (10.0f, out * 0.05f);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : left;
    const bool stereo = right != left;

    // Only the compressor's envelope and the limiter's gain carry from one
    // sample to the next; they run sample by sample, and what hangs on them
    // runs four samples at a time in between. The limiter of a stretch runs
    // in one loop with the compressor of the next, so the two recurrences
    // wait out their steps together.
    namespace vm = velmora::voicemath;
    constexpr int chunk = 64;
    // A working copy of up to 64 samples. target first holds the gain each sample needs to stay
    // under the limit, then is overwritten with the smoothed gain to apply.
    struct Stretch
    {
        alignas (16) float l[chunk], r[chunk], target[chunk];
        int start = 0, length = 0;
        bool belowLimit = false; // every target 1: a gain at 1 stays there
    };
    // Two are enough: while one waits for its limiter, the other is being filled.
    Stretch stretches[2];
    alignas (16) float envelope[chunk];
    Stretch* pending = nullptr; // its limiter still to run
    const vm::Lanes attack { attackCoefficient }, release { releaseCoefficient }, fall { limiterReleaseCoefficient };
    const vm::Lanes attackRest { 1.0f - attackCoefficient }, releaseRest { 1.0f - releaseCoefficient };

    // Both falls worked out and one kept: a branch on which one applies,
    // taken afresh each sample, would mostly be guessed wrong. Only the
    // first lane counts.
    auto limiterStep = [&] (vm::Lanes gain, float t) noexcept
    {
        // A lower target is taken at once, a higher one approached gradually. From gain 1, a
        // target of 0.5 gives 0.5 immediately; with the target back at 1, the next sample at 48
        // kHz gives about 0.50013. The gain therefore never exceeds its target.
        const vm::Lanes target { t };
        return vm::select (target < gain, target, target + (gain - target) * fall);
    };
    auto finish = [&] (Stretch& s) noexcept
    {
        // Rounded up to whole lanes, so 10 samples are worked as 12. The copies below use the real
        // length and leave the padding out.
        const int padded = (s.length + vm::kLaneCount - 1) / vm::kLaneCount * vm::kLaneCount;
        if (limiterOn && ! s.belowLimit)
            for (int i = 0; i < padded; i += vm::kLaneCount)
            {
                const vm::Lanes g = vm::loadLanes (s.target + i);
                vm::storeLanes (s.l + i, vm::loadLanes (s.l + i) * g);
                vm::storeLanes (s.r + i, vm::loadLanes (s.r + i) * g);
            }
        std::memcpy (left + s.start, s.l, sizeof (float) * (size_t) s.length);
        // With one channel, right is the same memory as left, so a second copy would be redundant.
        if (stereo)
            std::memcpy (right + s.start, s.r, sizeof (float) * (size_t) s.length);
    };
    auto runPendingLimiter = [&] () noexcept
    {
        if (pending == nullptr)
            return;
        // Skipping the limiter needs both no target below 1 and a gain of exactly 1 on arrival. A
        // gain of 0.9 is still recovering and must be applied even to quiet samples.
        pending->belowLimit = pending->belowLimit && limiterGain == 1.0f;
        if (limiterOn && ! pending->belowLimit)
        {
            vm::Lanes gain { limiterGain };
            for (int i = 0; i < pending->length; ++i)
            {
                gain = limiterStep (gain, pending->target[i]);
                pending->target[i] = gain[0];
            }
            limiterGain = gain[0];
        }
        // This runs with the limiter off as well, because it is what copies the processed samples
        // back to the buffer.
        finish (*pending);
        pending = nullptr;
    };

    int next = 0;
    for (int c0 = 0; c0 < n; c0 += chunk)
    {
        const int m = std::min (chunk, n - c0);

        // Silence stays silence through every stage (each only scales or
        // bends through 0); only the two recurrences move on.
        std::uint32_t bits = 0;
        // The mask drops the sign bit, so -0.0 counts as silence too.
        for (int i = 0; i < m; ++i)
            bits |= (std::bit_cast<std::uint32_t> (left[c0 + i]) | std::bit_cast<std::uint32_t> (right[c0 + i])) & 0x7fffffffu;
        if (bits == 0)
        {
            // The waiting stretch comes earlier in time, so its limiter must move limiterGain on
            // before the silent samples do.
            runPendingLimiter();
            if (glueOn)
                for (int i = 0; i < m; ++i)
                {
                    const float c = 0.0f > compressorEnvelope ? attackCoefficient : releaseCoefficient;
                    compressorEnvelope = 0.0f + (compressorEnvelope - 0.0f) * c;
                }
            if (limiterOn)
                for (int i = 0; i < m; ++i)
                    limiterGain = 1.0f < limiterGain ? 1.0f : 1.0f + (limiterGain - 1.0f) * limiterReleaseCoefficient;
            continue;
        }

        Stretch& s = stretches[next];
        next ^= 1;
        s.start = c0;
        s.length = m;
        float* l = s.l;
        float* r = s.r;
        const int padded = (m + vm::kLaneCount - 1) / vm::kLaneCount * vm::kLaneCount;
        std::memcpy (l, left + c0, sizeof (float) * (size_t) m);
        std::memcpy (r, right + c0, sizeof (float) * (size_t) m);
        // Zeros in the padding give the last lanes defined values, whose limiter target comes out
        // as 1.
        for (int i = m; i < padded; ++i)
            l[i] = r[i] = 0.0f;

        if (glueOn)
        {
            // The louder channel drives one shared envelope, so both sides get the same gain and
            // the stereo image does not shift. The array holds peaks here; compressorStep replaces
            // them with the envelope in place.
            for (int i = 0; i < padded; i += vm::kLaneCount)
                vm::storeLanes (envelope + i, vm::max (vm::abs (vm::loadLanes (l + i)), vm::abs (vm::loadLanes (r + i))));
            vm::Lanes env { compressorEnvelope };
            // peak + (env - peak) c as env c + peak (1 - c): the envelope
            // waits on one product and one sum. 1 - c is exact for c from
            // 0.5 to 1, so a steady peak is still where the envelope settles.
            auto compressorStep = [&] (int i) noexcept
            {
                const vm::Lanes peak { envelope[i] };
                env = vm::select (peak > env, env * attack + peak * attackRest, env * release + peak * releaseRest);
                envelope[i] = env[0];
            };
            // The same test as in runPendingLimiter, made early to decide whether there is a
            // limiter loop to share.
            if (pending != nullptr)
                pending->belowLimit = pending->belowLimit && limiterGain == 1.0f;
            if (pending != nullptr && limiterOn && ! pending->belowLimit)
            {
                vm::Lanes gain { limiterGain };
                // Only the last stretch of a block can be short. With n = 100 the second has 36
                // samples, so 36 steps are shared and the first stretch's limiter finishes its
                // other 28 alone.
                const int both = std::min (m, pending->length);
                for (int i = 0; i < both; ++i)
                {
                    compressorStep (i);
                    gain = limiterStep (gain, pending->target[i]);
                    pending->target[i] = gain[0];
                }
                for (int i = both; i < pending->length; ++i)
                {
                    gain = limiterStep (gain, pending->target[i]);
                    pending->target[i] = gain[0];
                }
                limiterGain = gain[0];
                finish (*pending);
                pending = nullptr;
                for (int i = both; i < m; ++i)
                    compressorStep (i);
            }
            else
            {
                runPendingLimiter();
                for (int i = 0; i < m; ++i)
                    compressorStep (i);
            }
            compressorEnvelope = env[0];
        }
        else
            runPendingLimiter();

        vm::LaneInts limited {};
        for (int i = 0; i < padded; i += vm::kLaneCount)
        {
            vm::Lanes x = vm::loadLanes (l + i), y = vm::loadLanes (r + i);
            if (glueOn)
            {
                // 20 log10 e as 20 log10(2) log2 e, and 10^(dB / 20) as 2^(dB log2(10) / 20).
                const vm::Lanes level = 6.02059991f * vm::log2 (vm::max (vm::loadLanes (envelope + i), vm::lanes (0.00001f))) + 14.0f;
                // Adding 14 puts the threshold at -14 dB. An envelope of 0.5 is -6.02 dB, so 7.98
                // dB over; at ratio 4 three quarters of that, 5.99 dB, is removed, and with 3 dB
                // of makeup the gain is about 0.71. The floor inside the logarithm keeps silence
                // from giving minus infinity.
                const vm::Lanes reduction = vm::selectOrZero (level > 0.0f, level * (1.0f - 1.0f / ratio));
                const vm::Lanes gain = vm::exp2 ((makeupDb - reduction) * 0.166096405f);
                x *= gain;
                y *= gain;
            }
            if (driveOn)
            {
                x = 0.6f * vm::tanh (driveFactor * x) * driveNorm;
                y = 0.6f * vm::tanh (driveFactor * y) * driveNorm;
            }
            // The output gain sits ahead of the limiter, so turning it up pushes harder into the
            // limit rather than past it.
            x *= outputGain;
            y *= outputGain;
            vm::storeLanes (l + i, x);
            vm::storeLanes (r + i, y);
            if (limiterOn)
            {
                const vm::Lanes peak = vm::max (vm::abs (x), vm::abs (y));
                // Mostly nothing is above the limit, and a division waits long.
                const auto above = peak > 0.97f;
                // A peak of 1.94 gives a target of 0.5, which brings it to 0.97. Both channels
                // share the louder one's target.
                const vm::Lanes t = vm::anySet (above) ? vm::select (above, 0.97f / peak, vm::lanes (1.0f)) : vm::lanes (1.0f);
                vm::storeLanes (s.target + i, t);
                limited |= t != 1.0f;
            }
        }
        s.belowLimit = ! vm::anySet (limited);
        // These samples are not in the buffer yet; the next stretch, a silent one or the call
        // after the loop completes them.
        pending = &s;
    }
    // Without this the block's last waiting stretch would never be written back.
    runPendingLimiter();
}

void VelmoraDrumsProcessor::updateMetersAndScope (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() < 1)
        return;
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : left;

    // The peaks four samples at a time: the largest of a set is the same
    // whichever order it is read in.
    namespace vm = velmora::voicemath;
    vm::Lanes lanesL {}, lanesR {};
    int i = 0;
    for (; i + vm::kLaneCount <= n; i += vm::kLaneCount)
    {
        lanesL = vm::max (lanesL, vm::abs (vm::loadLanes (left + i)));
        lanesR = vm::max (lanesR, vm::abs (vm::loadLanes (right + i)));
    }
    float peakL = std::max (std::max (lanesL[0], lanesL[1]), std::max (lanesL[2], lanesL[3]));
    float peakR = std::max (std::max (lanesR[0], lanesR[1]), std::max (lanesR[2], lanesR[3]));
    // Takes the samples left after the last full set of lanes: with n = 10, the final two.
    for (; i < n; ++i)
    {
        peakL = std::max (peakL, std::abs (left[i]));
        peakR = std::max (peakR, std::abs (right[i]));
    }

    // Each scope point holds the first of the largest mids of its samples.
    // Which mid is held is chosen without a branch: a branch on it would
    // mostly be guessed wrong.
    int count = scopeCount.load (std::memory_order_relaxed);
    // Once the trace is full it stays frozen until triggerNote sets the count back to 0.
    if (count < scopeSize)
    {
        std::uint32_t held = std::bit_cast<std::uint32_t> (scopeHeld);
        float heldSize = std::abs (scopeHeld);
        for (i = 0; i < n && count < scopeSize; ++i)
        {
            const float mid = 0.5f * (left[i] + right[i]);
            const float size = std::abs (mid);
            const std::uint32_t larger = heldSize < size ? ~0u : 0u;
            held = (std::bit_cast<std::uint32_t> (mid) & larger) | (held & ~larger);
            heldSize = std::max (heldSize, size);
            // The counter and the held value carry over between blocks, so a point can span two.
            // From a fresh start, a 64-sample block completes one point at sample 48 and leaves 16
            // samples towards the next.
            if (++scopeDecimation >= scopeDecimationSamples)
            {
                scopePoints[(size_t) count].store (std::bit_cast<float> (held), std::memory_order_relaxed);
                ++count;
                scopeDecimation = 0;
                held = 0;
                heldSize = 0.0f;
            }
        }
        scopeHeld = std::bit_cast<float> (held);
    }
    scopeCount.store (count, std::memory_order_relaxed);
    peakLeft.store (peakL, std::memory_order_relaxed);
    peakRight.store (peakR, std::memory_order_relaxed);
}

//==============================================================================
int VelmoraDrumsProcessor::getNumPrograms()
{
    return numFactoryKits();
}

void VelmoraDrumsProcessor::setCurrentProgram (int index)
{
    const int kits = numFactoryKits();
    if (kits == 0)
        return;
    // An index out of range lands on the nearest kit. The compare slots are emptied afterwards, as
    // they hold versions of the previous kit.
    currentProgram = juce::jlimit (0, kits - 1, index);
    currentBank = kitBankIndex (currentProgram);
    applyPatch (factoryKit (currentProgram));
    clearCompare();
}

const juce::String VelmoraDrumsProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryKits())
        return {};
    const auto& kit = factoryKit (index);
    return kit.name + " [" + kit.bank + "]";
}

void VelmoraDrumsProcessor::stepProgram (int delta)
{
    const int kits = numFactoryKits();
    if (kits == 0)
        return;
    // The second addition and remainder make negative steps wrap: with 20 kits, stepping -1 from
    // kit 0 gives 19.
    setCurrentProgram (((currentProgram + delta) % kits + kits) % kits);
}

void VelmoraDrumsProcessor::selectBank (int bank)
{
    currentBank = juce::jlimit (0, numBanks - 1, bank);
    // Choosing a bank also loads its first kit, and setCurrentProgram then sets currentBank again
    // from that kit.
    setCurrentProgram (bankInfo (currentBank).firstKit);
}

void VelmoraDrumsProcessor::setParameterValue (int flatIndex, float value)
{
    // The host works with values from 0 to 1, so the real value is converted first. flatIndex is
    // not checked here; callers must keep it below numDrumParams.
    if (auto* param = parameters[(size_t) flatIndex])
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void VelmoraDrumsProcessor::applyPatch (const DrumPatch& patch)
{
    for (int i = 0; i < numDrumParams; ++i)
        setParameterValue (i, patch.values[(size_t) i]);
    presetName = patch.name;
    bankName = patch.bank;
    // A bank name that matches no entry, as a kit file may carry, leaves currentBank unchanged.
    for (int b = 0; b < numBanks; ++b)
        if (patch.bank == bankInfo (b).name)
        {
            currentBank = b;
            break;
        }
}

float VelmoraDrumsProcessor::getPadParam (int pad, int row) const
{
    // The check is on the combined index, so callers must keep row below numPadParams: pad 0 with
    // row numPadParams would address pad 1's row 0.
    const int index = pad * numPadParams + row;
    if (index < 0 || index >= numDrumParams)
    {
        jassertfalse;
        return 0.0f;
    }
    const auto* raw = paramValues[(size_t) index];
    return raw != nullptr ? raw->load() : paramSpec (index).defaultValue;
}

void VelmoraDrumsProcessor::setPadParam (int pad, int row, float value)
{
    const int index = pad * numPadParams + row;
    if (index < 0 || index >= numDrumParams)
        return;
    if (auto* param = parameters[(size_t) index])
    {
        // The gesture calls let a host treat the change as one deliberate edit when recording
        // automation.
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}

DrumPatch VelmoraDrumsProcessor::currentPatch() const
{
    DrumPatch patch;
    patch.name = presetName;
    patch.bank = bankName;
    // Values come from the live parameters, so the patch includes edits made since the kit was
    // loaded.
    fillSnapshot (patch);
    return patch;
}

void VelmoraDrumsProcessor::clearCompare()
{
    activeCompareSlot = false;
    compareSlotFilled = { false, false };
}

void VelmoraDrumsProcessor::toggleCompareSlot()
{
    // The first press stores the sound in slot 0 and copies it to slot 1, so nothing changes
    // audibly. Later edits belong to slot 1; the next press saves them there and brings slot 0
    // back.
    const auto patch = currentPatch();
    const auto active = (size_t) (activeCompareSlot ? 1 : 0);
    compareSlots[active] = patch;
    compareSlotFilled[active] = true;

    activeCompareSlot = ! activeCompareSlot;
    const auto other = (size_t) (activeCompareSlot ? 1 : 0);
    if (! compareSlotFilled[other])
    {
        compareSlots[other] = patch;
        compareSlotFilled[other] = true;
    }
    applyPatch (compareSlots[other]);
}

void VelmoraDrumsProcessor::auditionPad (int pad, float velocity)
{
    const int note = pad < 0 ? firstPadNote : firstPadNote + std::min (pad, numPads - 1);
    // The queue supports a single writer at a time, so threads that audition take turns here. The
    // audio thread reads without taking this lock.
    const juce::SpinLock::ScopedLockType writers (auditionWriters);
    int start1, size1, start2, size2;
    auditionFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return; // the audio thread is not taking them; this one is dropped
    auditions[(size_t) (size1 > 0 ? start1 : start2)] = { note, velocity };
    // Publishing comes after the slot is filled, so the reader cannot meet a half-written entry.
    auditionFifo.finishedWrite (1);
}

void VelmoraDrumsProcessor::copyScope (float* destination, int count) const
{
    // If count exceeds the scope's size, the rest of destination is left untouched.
    for (int i = 0; i < std::min (count, scopeSize); ++i)
        destination[i] = scopePoints[(size_t) i].load (std::memory_order_relaxed);
}

juce::uint32 VelmoraDrumsProcessor::getPadHits (int pad) const noexcept
{
    return juce::isPositiveAndBelow (pad, numPads) ? padHits[(size_t) pad].load (std::memory_order_relaxed) : 0u;
}

bool VelmoraDrumsProcessor::loadKitFile (const juce::File& file)
{
    DrumPatch patch;
    juce::String error;
    // A failed read returns before anything is applied, so the current sound stays.
    if (! readKitFile (file, patch, error))
        return false;
    applyPatch (patch);
    return true;
}

bool VelmoraDrumsProcessor::saveKitFile (const juce::File& file, juce::String* error)
{
    auto patch = currentPatch();
    patch.bank = bankName;
    // The saved kit is named after the file; the name in use, presetName, does not change.
    patch.name = file.getFileNameWithoutExtension();
    juce::String reason;
    const auto ok = writeKitFile (file, patch, reason);
    if (! ok && error != nullptr)
        *error = reason;
    return ok;
}

//==============================================================================
void VelmoraDrumsProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = tree.copyState();
    // These fields are not parameters, so they are added to the copied tree by hand;
    // setStateInformation reads them back under the same names.
    state.setProperty ("currentProgram", currentProgram, nullptr);
    state.setProperty ("currentBank", currentBank, nullptr);
    state.setProperty ("presetName", presetName, nullptr);
    state.setProperty ("bankName", bankName, nullptr);
    state.setProperty ("selectedPad", selectedPad, nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraDrumsProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Foreign or unreadable data is refused before any member changes.
    if (xml == nullptr || ! xml->hasTagName (tree.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;
    // A stored state may come from anywhere: a value that is not a finite
    // number leaves its parameter at the default instead of playing a NaN
    // (numbers out of range the parameters clamp themselves), and the
    // indexes are read as numbers and clamped, never wrapped.
    for (auto child : state)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);
    const auto storedIndex = [&state] (const char* name, int lastIndex)
    {
        const double stored = state.getProperty (name, 0);
        // Clamping happens while the value is still a double, because converting an out-of-range
        // double to int is undefined. With a last index of 15, a stored 99 becomes 15 and -3
        // becomes 0; a missing or non-finite value gives 0.
        return std::isfinite (stored) ? (int) juce::jlimit (0.0, (double) std::max (lastIndex, 0), stored) : 0;
    };
    currentProgram = storedIndex ("currentProgram", numFactoryKits() - 1);
    // The editor indexes the bank table by it.
    currentBank = storedIndex ("currentBank", numBanks - 1);
    presetName = state.getProperty ("presetName", factoryKit (0).name).toString();
    bankName = state.getProperty ("bankName", "Classic Analog").toString();
    selectedPad = storedIndex ("selectedPad", numPads - 1);
    // The sound comes from the stored parameter values, not from reloading the kit at
    // currentProgram, so edits made to a kit survive a saved session.
    tree.replaceState (state);
}

std::unique_ptr<juce::AudioProcessor> createVelmoraDrumsProcessor()
{
    return std::make_unique<VelmoraDrumsProcessor>();
}
