#include "instruments/BuiltinSampler.h"
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <cmath>
#include <type_traits>

#include <emmintrin.h>

namespace velmora
{
// The render copies voices in and out of its loops on the audio thread.
static_assert (std::is_trivially_copyable_v<BuiltinSampler::Voice>);

namespace
{
    constexpr float kPi = 3.14159265358979323846f;
    constexpr float kLog2E = 1.44269504088896340736f;
    // Samples between two reckonings of the values a voice moves slowly.
    constexpr int kControlSpan = 16;
    // Samples a lane group renders between two passes of its stages: short
    // enough for the group's lanes to stay in the first-level cache.
    constexpr int kChunk = 128;
    constexpr int kChunkSpans = kChunk / kControlSpan;
    constexpr int kLanes = voicemath::kLaneCount;
    static_assert (kChunk % kControlSpan == 0 && kControlSpan % kLanes == 0);

    struct EngineModeSpec
    {
        double rateHz;
        float levels;
        float saturation; // 0 = none
    };

    // Rate and resolution reduction of the three lo-fi engine modes.
    constexpr EngineModeSpec kEngineModes[4] = {
        { 0.0, 0.0f, 0.0f }, { 39000.0, 2048.0f, 1.18f }, { 26040.0, 2048.0f, 1.35f }, { 16000.0, 127.0f, 0.0f }
    };

    // A lo-fi mode's saturation meets only its quantized levels: for those
    // within reach of 0 it is looked up, made with the arithmetic the render
    // would use, so the lookup gives the same floats.
    struct SaturationTable
    {
        static constexpr int kReach = 2560; // levels either side of 0: 1.25 of full scale at 2048 levels
        std::array<float, 2 * kReach + 1> values {};

        explicit SaturationTable (const EngineModeSpec& mode)
        {
            if (mode.saturation <= 0.0f)
                return;
            const auto stepSize = 1.0f / mode.levels;
            const auto scale = 1.0f / voicemath::tanh (mode.saturation);
            for (int i = 0; i < (int) values.size(); ++i)
                values[(size_t) i] = voicemath::tanh (mode.saturation * ((float) (i - kReach) * stepSize)) * scale;
        }
    };
    // Made when the program starts, never on the audio thread.
    const SaturationTable kSaturationTables[4] = { SaturationTable (kEngineModes[0]), SaturationTable (kEngineModes[1]),
                                                   SaturationTable (kEngineModes[2]), SaturationTable (kEngineModes[3]) };

    int velocityIndex (float velocity) noexcept { return juce::jlimit (1, 127, (int) std::lround (velocity * 127.0f)); }

    bool lfoUsed (const LfoSettings& l) noexcept
    {
        return l.toPitchSemis != 0.0f || l.toCutoffOct != 0.0f || l.toAmp != 0.0f || l.toPan != 0.0f;
    }

    float lfoShape (int shape, float phase, float hold) noexcept
    {
        switch (shape)
        {
            case 0: return std::sin (2.0f * kPi * phase);
            case 1: return 1.0f - 4.0f * std::abs (phase - 0.5f);
            case 2: return 2.0f * phase - 1.0f;
            case 3: return phase < 0.5f ? 1.0f : -1.0f;
            case 4: return hold;
            default: return 0.0f;
        }
    }

    // 2^x for a decay's exponent: 0 once it lies far below hearing, where
    // the products built on it would sink into slow denormal floats.
    float decayPower (float x) noexcept { return x > -100.0f ? voicemath::exp2 (x) : 0.0f; }

    float lerp (float a, float b, float t) noexcept { return a + (b - a) * t; }

    void blendLfo (LfoSettings& out, const LfoSettings& a, const LfoSettings& b, float t) noexcept
    {
        out.rateHz = lerp (a.rateHz, b.rateHz, t);
        out.fadeInSec = lerp (a.fadeInSec, b.fadeInSec, t);
        out.toPitchSemis = lerp (a.toPitchSemis, b.toPitchSemis, t);
        out.toCutoffOct = lerp (a.toCutoffOct, b.toCutoffOct, t);
        out.toAmp = lerp (a.toAmp, b.toAmp, t);
        out.toPan = lerp (a.toPan, b.toPan, t);
    }
} // namespace

int samplerPadCount (int padLayout) noexcept
{
    switch (padLayout)
    {
        case 0: return 8;
        case 3: return 64;
        case 4: return 25;
        default: return 16;
    }
}

SampleSlotParams blendSampleSlotParams (const SampleSlotParams& a, const SampleSlotParams& b, float t)
{
    auto out = t < 0.5f ? a : b;
#define VELMORA_BLEND(field) out.field = lerp (a.field, b.field, t)
    VELMORA_BLEND (startNorm);
    VELMORA_BLEND (endNorm);
    VELMORA_BLEND (tuneSemis);
    VELMORA_BLEND (fineCents);
    VELMORA_BLEND (gainDb);
    VELMORA_BLEND (pan);
    VELMORA_BLEND (volAttackSec);
    VELMORA_BLEND (volHoldSec);
    VELMORA_BLEND (volDecaySec);
    VELMORA_BLEND (volSustain);
    VELMORA_BLEND (volReleaseSec);
    VELMORA_BLEND (fltEnvAmountOct);
    VELMORA_BLEND (fltAttackSec);
    VELMORA_BLEND (fltDecaySec);
    VELMORA_BLEND (fltSustain);
    VELMORA_BLEND (fltReleaseSec);
    VELMORA_BLEND (keyTrack);
    VELMORA_BLEND (velToCutoffOct);
    VELMORA_BLEND (pitchEnvAmount);
    VELMORA_BLEND (pitchEnvDecaySec);
    VELMORA_BLEND (velToVolume);
    VELMORA_BLEND (velToPitch);
    VELMORA_BLEND (lowCutHz);
    VELMORA_BLEND (highCutHz);
    VELMORA_BLEND (filterReso);
    VELMORA_BLEND (compAmount);
    VELMORA_BLEND (drive);
    VELMORA_BLEND (stereoWidth);
#undef VELMORA_BLEND
    blendLfo (out.lfo1, a.lfo1, b.lfo1, t);
    blendLfo (out.lfo2, a.lfo2, b.lfo2, t);
    return out;
}

SampleSlotParams resolveZoneParams (const SampleSlotParams& slotParams, const std::vector<PadVelocityZone>& zones,
                                    bool interpolate, int velocity)
{
    if (zones.empty())
        return slotParams;

    const auto count = (int) zones.size();
    int i = count - 1;
    for (int k = 0; k < count; ++k)
        if (zones[(size_t) k].velHi >= velocity)
        {
            i = k;
            break;
        }

    auto result = zones[(size_t) i].params;
    if (interpolate && count > 1)
    {
        const auto mid = [&] (int k) { return (zones[(size_t) k].velLo + zones[(size_t) k].velHi) * 0.5f; };
        const auto d = mid (i) > (float) velocity ? i - 1 : i;
        if (d >= 0 && d + 1 < count)
        {
            const auto t = juce::jlimit (0.0f, 1.0f, ((float) velocity - mid (d)) / juce::jmax (mid (d + 1) - mid (d), 1.0f));
            result = blendSampleSlotParams (zones[(size_t) d].params, zones[(size_t) d + 1].params, t);
        }
    }

    result.colorIndex = slotParams.colorIndex;
    result.muted = slotParams.muted;
    result.solo = slotParams.solo;
    result.chokeGroup = slotParams.chokeGroup;
    return result;
}

// ---------------------------------------------------------------------------
BuiltinSampler::BuiltinSampler()
{
    padPositions.fill (-1.0f);
    renderPositions.fill (-1.0f);
    buildFactoryKit (44100.0);
    slots.reserve (kMaxSlots);
}

BuiltinSampler::BuiltinSampler (DeferredKit)
{
    padPositions.fill (-1.0f);
    renderPositions.fill (-1.0f);
    factoryKitDeferred = true;
}

void BuiltinSampler::ensureFactoryKit()
{
    if (! factoryKitDeferred)
        return;
    factoryKitDeferred = false;
    buildFactoryKit (44100.0);
    slots.reserve (kMaxSlots);
}

float BuiltinSampler::nextRandom() noexcept
{
    randomSeed = randomSeed * 1664525u + 1013904223u;
    return (float) ((randomSeed >> 8) & 0xFFFFu);
}

bool BuiltinSampler::anySoloed() const noexcept
{
    for (const auto& s : slots)
        if (s.params.solo && hasAudio (s.buffer))
            return true;
    return false;
}

bool BuiltinSampler::hasVoicesOnTrack (int track) const noexcept
{
    if (track >= 0 && track < 32)
        return (trackBits & (1u << track)) != 0;
    for (const auto& v : voices)
        if (v.active && v.track == track)
            return true;
    return false;
}

void BuiltinSampler::recountVoices() noexcept
{
    activeVoiceCount = 0;
    trackBits = 0;
    for (const auto& v : voices)
        if (v.active)
        {
            ++activeVoiceCount;
            if (v.track >= 0 && v.track < 32)
                trackBits |= 1u << v.track;
        }
}

int BuiltinSampler::slotForNote (int note) const noexcept
{
    const auto count = (int) slots.size();
    if (count == 0)
        return -1;

    const auto pads = samplerPadCount (padLayout);
    const auto d = note - baseNote;
    if (d >= 0 && d < pads && d < count)
    {
        if (hasAudio (slots[(size_t) d].buffer))
            return d;
        if (clearedPads[(size_t) d])
            return -1;
    }

    const auto gm = note - 36;
    if (gm >= 0 && gm < count && hasAudio (slots[(size_t) gm].buffer))
        return gm;

    if (d >= 0 && d < pads)
        return -1;

    int withAudio = 0;
    for (const auto& s : slots)
        withAudio += hasAudio (s.buffer) ? 1 : 0;
    if (withAudio == 0)
        return -1;

    auto wanted = std::abs (note) % withAudio;
    for (int k = 0; k < count; ++k)
        if (hasAudio (slots[(size_t) k].buffer) && wanted-- == 0)
            return k;
    return -1;
}

void BuiltinSampler::noteOn (int voiceTag, float note, int slotIndex, float velocity, float pan, float startOffset,
                             int track) noexcept
{
    if (slots.empty())
        return;
    if (slotIndex < 0)
        slotIndex = slotForNote ((int) std::lround (note));
    if (slotIndex < 0 || slotIndex >= (int) slots.size())
        return;

    auto& slot = slots[(size_t) slotIndex];
    if (! hasAudio (slot.buffer) || slot.params.muted)
        return;
    if (! slot.params.solo && anySoloed())
        return;

    if (slot.params.chokeGroup > 0)
        for (auto& v : voices)
            if (v.active && v.track == track && v.chokeGroup == slot.params.chokeGroup)
            {
                v.released = true;
                v.fastRelease = true;
            }

    Voice* voice = nullptr;
    for (auto& v : voices)
        if (v.active && v.track == track && v.voiceTag == voiceTag && v.slot == slotIndex)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
        for (auto& v : voices)
            if (! v.active)
            {
                voice = &v;
                break;
            }
    if (voice == nullptr)
    {
        voice = &voices[0];
        for (auto& v : voices)
            if (v.serial < voice->serial)
                voice = &v;
    }

    int layer = -1;
    if (! slot.layers.empty())
    {
        const auto random = nextRandom() / 65536.0f;
        const auto counter = rrCounters[(size_t) juce::jmin (slotIndex, kMaxSlots - 1)]++;
        layer = slot.chooseLayer (velocityIndex (velocity), counter, random);
    }
    const auto& audio = layer >= 0 ? slot.layers[(size_t) layer].audio : slot.buffer;
    if (! hasAudio (audio))
        return;

    const auto n = audio.getNumSamples();
    const auto startIndex = juce::jlimit (0, juce::jmax (n - 2, 0), (int) ((n - 1) * (double) slot.params.startNorm));
    const auto endIndex = juce::jlimit (startIndex + 1, n - 1, (int) ((n - 1) * (double) slot.params.endNorm));

    auto& v = *voice;
    const auto wasActive = v.active;
    v.fastRelease = false;
    v.active = true;
    v.released = false;
    v.serial = ++voiceSerial;
    v.track = track;
    if (! wasActive)
        ++activeVoiceCount;
    if (track >= 0 && track < 32)
        trackBits |= 1u << track;

    v.voiceTag = voiceTag;
    v.slot = slotIndex;
    v.layer = layer;
    v.chokeGroup = slot.params.chokeGroup;
    v.note = note;
    v.glideTarget = note;
    v.pitchOffset = 0.0f;
    v.volume = 1.0f;
    v.startIndex = startIndex;
    v.endIndex = endIndex;
    v.velocity = juce::jlimit (0.0f, 1.0f, velocity);
    if (slot.trackerVolume)
    {
        // The level is the volume alone, so a later volume change sets it outright.
        v.volume = v.velocity;
        v.velocity = 1.0f;
    }
    v.pan = juce::jlimit (-1.0f, 1.0f, pan);

    v.direction = slot.params.reverse ? -1.0 : 1.0;
    const auto length = (double) juce::jmax (endIndex - startIndex, 1);
    const auto offset = (double) juce::jlimit (0.0f, 0.98f, startOffset);
    v.position = slot.params.reverse ? endIndex - offset * length : startIndex + offset * length;

    v.time = 0.0f;
    v.envLevel = slot.params.volEnvEnabled && slot.params.volAttackSec > 0.001f ? 0.0f : 1.0f;
    v.fade = 1.0f;
    v.hpInL = v.hpInR = v.hpOutL = v.hpOutR = 0.0f;
    v.lpLowL = v.lpBandL = v.lpLowR = v.lpBandR = 0.0f;
    v.compEnv = 0.0f;
    v.holdCounter = v.heldL = v.heldR = 0.0f;
    v.releaseTime = 0.0f;

    v.hasZoneParams = ! slot.velZones.empty();
    if (v.hasZoneParams)
        v.params = resolveZoneParams (slot.params, slot.velZones, slot.velInterp, velocityIndex (velocity));

    v.lfoPhase1 = v.lfoPhase2 = 0.0f;
    v.lfoHold1 = nextRandom() / 32768.0f - 1.0f;
    v.lfoHold2 = nextRandom() / 32768.0f - 1.0f;

    if (slotIndex < kMaxSlots)
        padLevels[(size_t) slotIndex] = juce::jmax (v.velocity, 0.45f);
    metersActive = true;
}

void BuiltinSampler::noteOff (int track, int voiceTag) noexcept
{
    for (auto& v : voices)
    {
        if (! v.active || v.track != track || v.voiceTag != voiceTag)
            continue;
        if (v.slot < 0 || v.slot >= (int) slots.size())
        {
            v.released = true;
            continue;
        }
        const auto& slot = slots[(size_t) v.slot];
        if (! (slot.oneShot && slot.loopMode == 0))
            v.released = true;
    }
}

bool BuiltinSampler::glideTo (int voiceTag, float note, int slotIndex, float velocity, int track) noexcept
{
    if (slotIndex < 0)
        slotIndex = slotForNote ((int) std::lround (note));
    // Only a tracker's sample glides: the sampler's own sounds start again.
    if (slotIndex < 0 || slotIndex >= (int) slots.size() || ! slots[(size_t) slotIndex].trackerVolume)
        return false;
    bool found = false;
    for (auto& v : voices)
    {
        if (! v.active || v.released || v.track != track || v.voiceTag != voiceTag || v.slot != slotIndex)
            continue;
        found = true;
        v.glideTarget = note;
        v.pitchOffset = 0.0f;
        v.volume = juce::jlimit (0.0f, 1.0f, velocity);
    }
    return found;
}

void BuiltinSampler::glideStep (int track, int voiceTag, float semitones) noexcept
{
    const auto step = std::abs (semitones);
    for (auto& v : voices)
    {
        if (! v.active || v.track != track || v.voiceTag != voiceTag)
            continue;
        const auto distance = v.glideTarget - v.note;
        v.note = std::abs (distance) <= step ? v.glideTarget : v.note + (distance > 0.0f ? step : -step);
    }
}

void BuiltinSampler::setPitchOffset (int track, int voiceTag, float semitones) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track && v.voiceTag == voiceTag)
            v.pitchOffset = semitones;
}

void BuiltinSampler::setVolume (int track, int voiceTag, float volume) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track && v.voiceTag == voiceTag)
            v.volume = juce::jlimit (0.0f, 1.5f, volume);
}

void BuiltinSampler::setPan (int track, int voiceTag, float pan) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track && v.voiceTag == voiceTag)
            v.pan = juce::jlimit (-1.0f, 1.0f, pan);
}

void BuiltinSampler::stopTrack (int track) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track)
            v.active = false;
    recountVoices();
}

// --- slots ------------------------------------------------------------------
int BuiltinSampler::setSlot (SampleSlot slot, int index)
{
    ensureFactoryKit();
    resetVoices();
    if (index >= 0 && index < kMaxSlots)
    {
        if ((int) slots.size() < index + 1)
            slots.resize ((size_t) index + 1);
        std::swap (slots[(size_t) index], slot);
        clearedPads.reset ((size_t) index);
        return index;
    }
    if ((int) slots.size() < kMaxSlots)
    {
        slots.push_back (std::move (slot));
        clearedPads.reset (slots.size() - 1);
        return (int) slots.size() - 1;
    }
    std::swap (slots.back(), slot);
    clearedPads.reset (kMaxSlots - 1);
    return kMaxSlots - 1;
}

int BuiltinSampler::setOwnSlotWithoutKit (SampleSlot slot, int index)
{
    if (factoryKitDeferred)
    {
        factoryKitDeferred = false;
        slots.reserve (kMaxSlots);
    }
    return setSlot (std::move (slot), index);
}

void BuiltinSampler::ensureSlotCount (int count)
{
    ensureFactoryKit();
    const auto wanted = juce::jmin (count, kMaxSlots);
    if ((int) slots.size() < wanted)
        slots.resize ((size_t) wanted);
}

const SampleSlot* BuiltinSampler::getSlot (int index) const noexcept
{
    return index >= 0 && index < (int) slots.size() ? &slots[(size_t) index] : nullptr;
}

SampleSlot* BuiltinSampler::getSlotForEdit (int index)
{
    ensureFactoryKit();
    return index >= 0 && index < (int) slots.size() ? &slots[(size_t) index] : nullptr;
}

void BuiltinSampler::clearSlot (int index)
{
    ensureFactoryKit();
    if (index < 0 || index >= (int) slots.size())
        return;
    for (auto& v : voices)
        if (v.active && v.slot == index)
            v.active = false;
    recountVoices();
    slots[(size_t) index] = SampleSlot {};
    if (index < kMaxSlots)
    {
        clearedPads.set ((size_t) index);
        padLevels[(size_t) index] = 0.0f;
        padPositions[(size_t) index] = -1.0f;
    }
}

void BuiltinSampler::resetVoices() noexcept
{
    for (auto& v : voices)
        v.active = false;
    activeVoiceCount = 0;
    trackBits = 0;
    meterVoiceCount = 0;
    const auto pads = juce::jmin ((int) slots.size(), kMaxSlots);
    for (int p = 0; p < pads; ++p)
        padPositions[(size_t) p] = -1.0f;
}

// --- render -----------------------------------------------------------------
// The samples of up to four voices, one voice to a lane, for one chunk.
struct BuiltinSampler::LaneBlock
{
    alignas (16) float l[kChunk][kLanes];
    alignas (16) float r[kChunk][kLanes];
    // The envelope and release fade, 0 past a lane's last sample.
    alignas (16) float env[kChunk][kLanes];
    alignas (16) float fade[kChunk][kLanes];
    // What each span's control values are reckoned from: the time, the
    // time since the release (below 0 while held), and the LFOs' part.
    alignas (16) float time[kChunkSpans][kLanes];
    alignas (16) float releaseTime[kChunkSpans][kLanes];
    alignas (16) float cutoffOct[kChunkSpans][kLanes];
    alignas (16) float pan[kChunkSpans][kLanes];
    alignas (16) float amp[kChunkSpans][kLanes];
    // The control values of each span.
    alignas (16) float lpF[kChunkSpans][kLanes];
    alignas (16) float gainL[kChunkSpans][kLanes];
    alignas (16) float gainR[kChunkSpans][kLanes];
    int count[kLanes];

    void clearControlInputs (int span, int lane) noexcept
    {
        time[span][lane] = releaseTime[span][lane] = cutoffOct[span][lane] = pan[span][lane] = amp[span][lane] = 0.0f;
    }

    void clearSpan (int span, int lane) noexcept
    {
        clearControlInputs (span, lane);
        lpF[span][lane] = gainL[span][lane] = gainR[span][lane] = 0.0f;
    }
};

// One sounding voice through one block: what its slot and parameters fix for
// the block, and the reading, envelopes and control values that move.
struct BuiltinSampler::VoiceRender
{
    BuiltinSampler* sampler = nullptr;
    Voice* target = nullptr;
    // Work on a copy: the output pointers could alias the voice's floats as
    // far as the compiler knows, which would keep every state value in
    // memory for the whole loop.
    Voice w;
    const SampleSlotParams* params = nullptr;
    double sr = 44100.0, dt = 0.0;
    float dtf = 0.0f;
    const float* srcL = nullptr;
    const float* srcR = nullptr;
    int n = 0;
    int start = 0, end = 1, loopStart = 0, loopEnd = 1;
    bool looping = false, pingPong = false;
    double loopLength = 1.0;
    double clearFrom = 0.0, clearTo = 0.0;
    float releaseStep = 0.0f;
    double rate = 1.0;
    float gain = 1.0f, basePan = 0.0f, gL = 0.0f, gR = 0.0f;

    bool hpOn = false;
    float hpA = 0.0f;
    bool cutoffMod = false, lfo1On = false, lfo2On = false, control = false;
    bool lpOn = false;
    double fc0 = 20000.0;
    float lpF = 0.0f, lpQ = 1.0f;
    int mode = 0;
    float holdRatio = 1.0f, satNorm = 1.0f;
    bool compOn = false;
    float compThreshold = 1.0f, compMakeup = 1.0f, compPower = 0.0f, compThresholdFloor = 1.0f;
    bool driveOn = false;
    float driveK = 1.0f, driveScale = 1.0f;
    bool widthOn = false, pitchEnvOn = false, volEnvOn = false, plain = true;
    float envA = 0.0f, envH = 0.0f, envDecay = 0.0f, envDecayPerSample = 1.0f;
    double pitchEnvRate = 0.0, pitchEnvPerSample = 1.0;
    float pitchEnvOctaves = 0.0f;
    float lfoPitchFactor = 1.0f, envDecayTerm = 0.0f;

    bool prepare (BuiltinSampler& owner, Voice& v, bool soloActive) noexcept;
    void panGain (float pan, float amp) noexcept
    {
        const auto theta = (pan + 1.0f) * kPi / 4.0f;
        gL = voicemath::sinWithinQuarterTurn (kPi / 2.0f - theta) * gain * amp;
        gR = voicemath::sinWithinQuarterTurn (theta) * gain * amp;
    }

    // Wraps or ends the read position; false when the voice has ended.
    bool advanceEnd() noexcept
    {
        if (looping && ! w.released)
        {
            // Only the loop point the voice is moving towards turns it, so the
            // part before the loop (or after it, in reverse) still plays first.
            if (pingPong)
            {
                if (w.direction > 0.0 && w.position >= loopEnd)
                {
                    w.position = juce::jlimit ((double) loopStart, (double) loopEnd, loopEnd - (w.position - loopEnd));
                    w.direction = -1.0;
                }
                else if (w.direction < 0.0 && w.position < loopStart)
                {
                    w.position = juce::jlimit ((double) loopStart, (double) loopEnd, loopStart + (loopStart - w.position));
                    w.direction = 1.0;
                }
            }
            else if (w.direction > 0.0)
            {
                while (w.position >= loopEnd)
                    w.position -= loopLength;
            }
            else
            {
                while (w.position < loopStart)
                    w.position += loopLength;
            }
            return true;
        }
        if ((w.direction > 0.0 && w.position >= end) || (w.direction < 0.0 && w.position <= start)
            || w.position >= n - 1 || w.position < 0.0)
            return false;
        return true;
    }

    // One sample on: false when the voice has run out or faded out.
    bool stillSounding() noexcept
    {
        // Most samples lie clear of every end and loop point, where nothing
        // below would change.
        if (w.position > clearFrom && w.position < clearTo && ! w.released)
            return true;
        if (! advanceEnd())
            return false;
        if (w.released)
            w.fade -= releaseStep;
        return ! w.released || w.fade > 0.0f;
    }

    // The frame a read at `idx` leans towards: a held forward loop goes on
    // at its start after its last frame, an alternating one turns on it.
    int nextFrame (int idx, bool released) const noexcept
    {
        if (looping && ! released && idx + 1 >= loopEnd)
            return pingPong ? loopEnd - 1 : loopStart;
        return juce::jmin (idx + 1, n - 1);
    }

    void read (float& l, float& r) const noexcept
    {
        const auto idx = juce::jlimit (0, n - 1, (int) w.position);
        const auto next = nextFrame (idx, w.released);
        const auto frac = (float) juce::jlimit (0.0, 1.0, w.position - idx);
        l = srcL[idx] + (srcL[next] - srcL[idx]) * frac;
        r = srcR[idx] + (srcR[next] - srcR[idx]) * frac;
    }

    void renderPlain (float* __restrict outL, float* __restrict outR, int numSamples, float& blockPeakL, float& blockPeakR) noexcept;
    void controlPoint (LaneBlock& block, int lane, int span) noexcept;
    int readSpan (LaneBlock& __restrict block, int lane, int first, int length, bool& __restrict ended) noexcept;
    int readChunk (LaneBlock& __restrict block, int lane, int length) noexcept;
    void finish() noexcept;
};

bool BuiltinSampler::VoiceRender::prepare (BuiltinSampler& owner, Voice& v, bool soloActive) noexcept
{
    sampler = &owner;
    target = &v;
    if (v.slot < 0 || v.slot >= (int) owner.slots.size())
    {
        v.active = false;
        return false;
    }
    auto& slot = owner.slots[(size_t) v.slot];
    const SampleLayer* layer = v.layer >= 0 && v.layer < (int) slot.layers.size() ? &slot.layers[(size_t) v.layer] : nullptr;
    if (v.layer >= 0 && layer == nullptr)
    {
        v.active = false;
        return false;
    }
    const auto& audio = layer != nullptr ? layer->audio : slot.buffer;
    if (! hasAudio (audio) || slot.params.muted || (soloActive && ! slot.params.solo))
    {
        v.active = false;
        return false;
    }

    w = v;
    sr = owner.sampleRate;
    dt = 1.0 / sr;
    dtf = (float) dt;
    n = audio.getNumSamples();
    srcL = audio.getReadPointer (0);
    srcR = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    // The voice's own copy when it has one: `w` holds it from here on.
    params = w.hasZoneParams ? &w.params : &slot.params;
    const auto& P = *params;

    // Play region and loop.
    start = juce::jlimit (0, juce::jmax (n - 2, 0), (int) ((n - 1) * (double) P.startNorm));
    end = juce::jlimit (start + 1, n - 1, (int) ((n - 1) * (double) P.endNorm));
    // A loop's end is the frame after its last one, so a region that runs to
    // the sample's last frame may loop all of it.
    const auto loopLimit = end == n - 1 ? n : end;
    loopStart = start;
    loopEnd = loopLimit;
    if (layer == nullptr)
    {
        loopStart = juce::jlimit (start, juce::jmax (start, end - 1), slot.loopStart);
        loopEnd = slot.loopEnd > loopStart + 16 ? juce::jmin (loopLimit, slot.loopEnd) : loopLimit;
    }
    looping = (slot.loopMode == 1 || slot.loopMode == 2) && loopStart + 16 < loopEnd;
    pingPong = slot.loopMode == 2;
    loopLength = (double) (loopEnd - loopStart);
    clearFrom = looping ? loopStart : start;
    // Clear of the loop's last frame a read never leans across its end.
    clearTo = looping ? loopEnd - 1 : juce::jmin (end, n - 1);

    releaseStep = w.fastRelease ? (float) (dt / 0.004) : (float) (dt / juce::jmax ((double) P.volReleaseSec, 0.002));

    // Pitch and gain.
    auto semis = (double) w.pitchOffset + (slot.oneShot ? 0.0 : (double) w.note - slot.rootNote);
    semis += P.tuneSemis + 0.01 * P.fineCents + (w.velocity - 0.5) * P.velToPitch + (layer != nullptr ? layer->tuneSemis : 0.0f);
    const auto sourceRate = layer != nullptr ? layer->sampleRate : slot.sampleRate;
    rate = std::pow (2.0, semis / 12.0) * sourceRate / sr;

    gain = std::pow (10.0f, ((layer != nullptr ? layer->gainDb : 0.0f) + P.gainDb) / 20.0f)
           * (w.velocity * P.velToVolume + 1.0f - P.velToVolume) * w.volume;
    basePan = juce::jlimit (-1.0f, 1.0f, P.pan + w.pan);
    panGain (basePan, 1.0f);

    // Which stages run.
    hpOn = P.filterEnabled && P.lowCutHz > 25.0f;
    const auto rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * juce::jlimit (20.0, 4000.0, (double) P.lowCutHz));
    hpA = (float) (rc / (rc + dt));

    cutoffMod = P.filterEnabled
                && (P.fltEnvAmountOct != 0.0f || P.keyTrack != 0.0f || P.velToCutoffOct != 0.0f || P.lfo1.toCutoffOct != 0.0f
                    || P.lfo2.toCutoffOct != 0.0f);
    lfo1On = lfoUsed (P.lfo1);
    lfo2On = lfoUsed (P.lfo2);
    control = cutoffMod || lfo1On || lfo2On;

    lpOn = P.filterEnabled && (P.highCutHz < 19200.0f || P.filterReso > 0.02f || cutoffMod);
    fc0 = juce::jlimit (200.0, 0.43 * sr, (double) P.highCutHz);
    lpF = (float) juce::jmin (2.0 * std::sin (juce::MathConstants<double>::pi * fc0 / sr), 0.84);
    lpQ = juce::jlimit (0.14f, 1.414f, 1.0f / (5.2f * P.filterReso + 0.707f));

    mode = P.engineMode >= 1 && P.engineMode <= 3 ? P.engineMode : 0;
    const auto& modeSpec = kEngineModes[mode];
    holdRatio = mode != 0 ? (float) juce::jmax (sr / modeSpec.rateHz, 1.0) : 1.0f;
    satNorm = modeSpec.saturation > 0.0f ? voicemath::tanh (modeSpec.saturation) : 1.0f;

    compOn = P.compEnabled && P.compAmount > 0.01f;
    compThreshold = 0.65f - 0.5f * P.compAmount;
    const auto compRatio = 1.0f + 5.0f * P.compAmount;
    compMakeup = 1.0f + 0.85f * P.compAmount;
    compPower = 1.0f / compRatio - 1.0f;
    compThresholdFloor = juce::jmax (compThreshold, 0.001f);

    driveOn = P.drive > 0.01f;
    driveK = 1.0f + 4.5f * P.drive;
    driveScale = 1.0f / voicemath::tanh (driveK);
    widthOn = std::abs (P.stereoWidth - 1.0f) > 0.01f;
    pitchEnvOn = P.pitchEnvEnabled && std::abs (P.pitchEnvAmount) > 0.01f;
    volEnvOn = P.volEnvEnabled;
    envA = juce::jmax (P.volAttackSec, 0.0005f);
    envH = envA + juce::jmax (P.volHoldSec, 0.0f);
    envDecay = 1.0f / juce::jmax (P.volDecaySec, 0.005f);
    // The decay is exp(-5 t / decay): one multiply a sample, set exactly
    // again at every control point so float steps never pile up.
    envDecayPerSample = std::exp (-5.0f * dtf * envDecay);

    // The pitch envelope bends by 2^(amount/12 x exp(-4.2 t / decay)). Its
    // exponential is a multiply a sample, set exactly at control points;
    // the read position sums every step, so the power of two stays exact
    // to float precision.
    pitchEnvRate = -4.2 / juce::jmax (P.pitchEnvDecaySec, 0.005f);
    pitchEnvPerSample = std::exp (pitchEnvRate * dt);
    pitchEnvOctaves = P.pitchEnvAmount / 12.0f;
    lfoPitchFactor = 1.0f;
    envDecayTerm = 0.0f;

    plain = mode == 0 && ! hpOn && ! lpOn && ! compOn && ! driveOn && ! widthOn && ! pitchEnvOn && ! volEnvOn && ! control;
    return true;
}

void BuiltinSampler::VoiceRender::renderPlain (float* __restrict outL, float* __restrict outR, int numSamples,
                                               float& blockPeakL, float& blockPeakR) noexcept
{
    auto peakL = blockPeakL, peakR = blockPeakR;
    // One sample read between its neighbours and mixed in, where the read
    // position is clear of the ends and needs none of read()'s limits.
    const auto mixAt = [&] (int i, double position, float fade, int next = -1) {
        const auto idx = (int) position;
        if (next < 0)
            next = idx + 1;
        const auto frac = (float) (position - idx);
        const auto l = srcL[idx] + (srcL[next] - srcL[idx]) * frac;
        const auto r = srcR[idx] + (srcR[next] - srcR[idx]) * frac;
        const auto outLeft = l * gL * fade;
        const auto outRight = r * gR * fade;
        outL[i] += outLeft;
        outR[i] += outRight;
        peakL = juce::jmax (peakL, std::abs (outLeft));
        peakR = juce::jmax (peakR, std::abs (outRight));
    };
    for (int i = 0; i < numSamples;)
    {
        // While the voice is held and its read position stays clear of every
        // end and loop point, the end test cannot change anything: run up to
        // two steps short of the nearer point without it. The margin covers
        // the rounding of the summed steps.
        // An alternating loop turns the direction, so the step is taken anew.
        const auto step = w.direction * rate;
        auto run = 0;
        if (! w.released && w.position > clearFrom && w.position < clearTo)
        {
            const auto room = step > 0.0 ? (clearTo - w.position) / step : (w.position - clearFrom) / -step;
            run = (int) juce::jmin ((double) (numSamples - i), juce::jmax (0.0, std::floor (room) - 2.0));
        }
        // A held voice in a forward loop only ever turns at the loop's end,
        // however short the loop, and plays the part before the loop on its
        // way there: the turn is taken inline, sample by sample, for the rest
        // of the block. Short of the loop's end the read's limits change nothing.
        if (! w.released && looping && ! pingPong && w.direction > 0.0 && w.position >= 0.0 && w.position < loopEnd)
        {
            const auto fade = w.fade;
            auto position = w.position;
            const auto turn = (double) loopEnd;
            const auto lastLooped = loopEnd - 1;
            for (; i < numSamples; ++i)
            {
                const auto idx = (int) position;
                mixAt (i, position, fade, idx < lastLooped ? idx + 1 : loopStart);
                position += step;
                while (position >= turn)
                    position -= loopLength;
            }
            w.position = position;
            break;
        }
        // A released voice plays on past its loop and fades out: clear of its
        // region's ends only the fade moves, down by a step a sample.
        if (w.released && w.position > (double) start && w.position < (double) juce::jmin (end, n - 1))
        {
            const auto top = (double) juce::jmin (end, n - 1);
            const auto room = step > 0.0 ? (top - w.position) / step : (w.position - start) / -step;
            const auto span = (int) juce::jmin ((double) (numSamples - i), juce::jmax (0.0, std::floor (room) - 2.0));
            if (span > 0)
            {
                auto fade = w.fade;
                auto position = w.position;
                const auto last = i + span;
                auto faded = false;
                while (i < last)
                {
                    mixAt (i, position, fade);
                    position += step;
                    ++i;
                    fade -= releaseStep;
                    if (! (fade > 0.0f))
                    {
                        faded = true;
                        break;
                    }
                }
                w.fade = fade;
                w.position = position;
                if (faded)
                {
                    w.active = false;
                    break;
                }
                continue;
            }
        }
        if (run > 0)
        {
            const auto fade = w.fade;
            auto position = w.position;
            const auto last = i + run;
            // Clear of the ends the position lies in 0 .. n - 1, where the
            // read's limits change nothing. Four samples at a time: the
            // positions step one after another as they always did, and each
            // sample then meets the same arithmetic in a lane of its own.
            const auto gainsL = _mm_set1_ps (gL), gainsR = _mm_set1_ps (gR), fades = _mm_set1_ps (fade);
            const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            auto peaksL = _mm_set1_ps (peakL), peaksR = _mm_set1_ps (peakR);
            for (; i + 4 <= last; i += 4)
            {
                const auto p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
                position = p3 + step;
                const auto first = _mm_set_pd (p1, p0), second = _mm_set_pd (p3, p2);
                const auto whole01 = _mm_cvttpd_epi32 (first), whole23 = _mm_cvttpd_epi32 (second);
                const auto frac = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (first, _mm_cvtepi32_pd (whole01))),
                                                 _mm_cvtpd_ps (_mm_sub_pd (second, _mm_cvtepi32_pd (whole23))));
                const int idx[4] = { _mm_cvtsi128_si32 (whole01), _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole01, 1)),
                                     _mm_cvtsi128_si32 (whole23), _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole23, 1)) };
                const auto at = [&] (const float* src, int offset) noexcept {
                    return _mm_setr_ps (src[idx[0] + offset], src[idx[1] + offset], src[idx[2] + offset], src[idx[3] + offset]);
                };
                const auto aL = at (srcL, 0), aR = at (srcR, 0);
                const auto l = _mm_add_ps (aL, _mm_mul_ps (_mm_sub_ps (at (srcL, 1), aL), frac));
                const auto r = _mm_add_ps (aR, _mm_mul_ps (_mm_sub_ps (at (srcR, 1), aR), frac));
                const auto outLeft = _mm_mul_ps (_mm_mul_ps (l, gainsL), fades);
                const auto outRight = _mm_mul_ps (_mm_mul_ps (r, gainsR), fades);
                _mm_storeu_ps (outL + i, _mm_add_ps (_mm_loadu_ps (outL + i), outLeft));
                _mm_storeu_ps (outR + i, _mm_add_ps (_mm_loadu_ps (outR + i), outRight));
                peaksL = _mm_max_ps (peaksL, _mm_and_ps (outLeft, magnitude));
                peaksR = _mm_max_ps (peaksR, _mm_and_ps (outRight, magnitude));
            }
            alignas (16) float lanesL[4], lanesR[4];
            _mm_store_ps (lanesL, peaksL);
            _mm_store_ps (lanesR, peaksR);
            for (int k = 0; k < 4; ++k)
            {
                peakL = juce::jmax (peakL, lanesL[k]);
                peakR = juce::jmax (peakR, lanesR[k]);
            }
            for (; i < last; ++i)
            {
                mixAt (i, position, fade);
                position += step;
            }
            w.position = position;
            continue;
        }

        float l, r;
        read (l, r);
        outL[i] += l * gL * w.fade;
        outR[i] += r * gR * w.fade;
        peakL = juce::jmax (peakL, std::abs (l * gL * w.fade));
        peakR = juce::jmax (peakR, std::abs (r * gR * w.fade));
        w.position += step;
        ++i;
        if (! stillSounding())
        {
            w.active = false;
            break;
        }
    }
    blockPeakL = peakL;
    blockPeakR = peakR;
    w.time += (float) (numSamples * dt);
}

void BuiltinSampler::VoiceRender::controlPoint (LaneBlock& block, int lane, int span) noexcept
{
    const auto& P = *params;
    float pitchSemis = 0.0f, cutoffOct = 0.0f, lfoPan = 0.0f, amp = 1.0f;
    const auto applyLfo = [&] (const LfoSettings& lfo, bool used, float phase, float hold) {
        if (! used)
            return;
        const auto fadeIn = lfo.fadeInSec > 0.001f ? juce::jmin (w.time / lfo.fadeInSec, 1.0f) : 1.0f;
        const auto m = fadeIn * lfoShape (lfo.shape, phase, hold);
        pitchSemis += m * lfo.toPitchSemis;
        cutoffOct += m * lfo.toCutoffOct;
        lfoPan += m * lfo.toPan;
        amp *= 1.0f - (0.5f - 0.5f * m) * lfo.toAmp;
    };
    applyLfo (P.lfo1, lfo1On, w.lfoPhase1, w.lfoHold1);
    applyLfo (P.lfo2, lfo2On, w.lfoPhase2, w.lfoHold2);
    // 2^0 is 1 exactly: no call for a pitch the LFOs leave alone.
    lfoPitchFactor = pitchSemis != 0.0f ? std::pow (2.0f, pitchSemis / 12.0f) : 1.0f;

    // The cutoff and the pan gains are reckoned from these for the whole
    // lane group at once.
    block.time[span][lane] = w.time;
    block.releaseTime[span][lane] = w.released ? w.releaseTime : -1.0f;
    block.cutoffOct[span][lane] = cutoffOct;
    block.pan[span][lane] = juce::jlimit (-1.0f, 1.0f, basePan + lfoPan);
    block.amp[span][lane] = amp;
}

int BuiltinSampler::VoiceRender::readSpan (LaneBlock& __restrict block, int lane, int first, int length, bool& ended) noexcept
{
    const auto& P = *params;
    float bend[kControlSpan];
    // Far down the decay the bend is 2^0 in floats; the bound keeps the
    // exponential clear of its slow underflow path.
    auto pitchEnvDecay = pitchEnvOn ? std::exp (juce::jmax (pitchEnvRate * w.time, -600.0)) : 0.0;
    // Below 2^-26 octaves every bend of the span is 1 exactly, as the decay
    // only falls: the steps need no bending.
    const auto bending = pitchEnvOn && std::abs ((float) pitchEnvDecay * pitchEnvOctaves) >= 0x1p-26f;
    if (bending)
    {
        // The bend of every sample of the span at once; the decay still
        // steps by one multiply a sample.
        for (int k = 0; k < kControlSpan; ++k)
        {
            bend[k] = (float) pitchEnvDecay * pitchEnvOctaves;
            pitchEnvDecay *= pitchEnvPerSample;
        }
        for (int k = 0; k < kControlSpan; k += kLanes)
            voicemath::storeLanes (bend + k, voicemath::exp2 (voicemath::loadLanes (bend + k)));
    }

    // The values that move, in locals for the loop: as far as the compiler
    // knows, stores into the block could reach the voice's own floats, and
    // would keep every one of them in memory.
    auto position = w.position, direction = w.direction;
    auto time = w.time, fade = w.fade, releaseTime = w.releaseTime, envLevel = w.envLevel;
    auto phase1 = w.lfoPhase1, phase2 = w.lfoPhase2, hold1 = w.lfoHold1, hold2 = w.lfoHold2;
    auto decayTerm = envDecayTerm;
    const auto released = w.released;
    const auto stepWithoutBend = rate * lfoPitchFactor;
    const auto phaseStep1 = P.lfo1.rateHz * dtf, phaseStep2 = P.lfo2.rateHz * dtf;
    const auto* const left = srcL;
    const auto* const right = srcR;
    const auto lastIndex = n - 1;
    const auto from = clearFrom, to = clearTo;

    // Once what is left of the decay lies below half a float step of the
    // sustain level, the envelope is that level exactly for the span, as
    // the decay only falls.
    auto sustaining = false;
    if (volEnvOn && time >= envH && P.volSustain >= 0.0005f)
    {
        const auto rest = decayPower (-5.0f * kLog2E * (time - envH) * envDecay) * (1.0f - P.volSustain);
        sustaining = rest < P.volSustain * 0x1p-26f;
    }

    // Reading, the envelopes and moving on, up to the voice's last sample.
    int count = 0;
    for (int k = 0; k < length; ++k)
    {
        if (control)
        {
            const auto advancePhase = [&] (float& phase, float& hold, float phaseStep, int shape) {
                phase += phaseStep;
                if (phase >= 1.0f)
                {
                    phase -= std::floor (phase);
                    if (shape == 4)
                        hold = sampler->nextRandom() / 32768.0f - 1.0f;
                }
            };
            advancePhase (phase1, hold1, phaseStep1, P.lfo1.shape);
            advancePhase (phase2, hold2, phaseStep2, P.lfo2.shape);
        }

        if (released)
            releaseTime += dtf;

        auto step = stepWithoutBend;
        if (bending)
            step *= bend[k];

        const auto at = first + k;
        {
            // Clear of the ends, the index and its fraction need no bounds.
            const auto clear = position > from && position < to;
            const auto idx = clear ? (int) position : juce::jlimit (0, lastIndex, (int) position);
            const auto next = clear ? idx + 1 : nextFrame (idx, released);
            const auto frac = clear ? (float) (position - idx) : (float) juce::jlimit (0.0, 1.0, position - idx);
            block.l[at][lane] = left[idx] + (left[next] - left[idx]) * frac;
            block.r[at][lane] = right[idx] + (right[next] - right[idx]) * frac;
        }

        float env = 1.0f;
        if (volEnvOn)
        {
            if (sustaining)
                env = P.volSustain;
            else if (time < envA)
                env = time / envA;
            else if (time < envH)
                env = 1.0f;
            else
            {
                // The decay is exp(-5 t / decay): one multiply a sample,
                // set exactly at the span's start and where the decay
                // begins, so float steps never pile up.
                if (k > 0 && time - dtf >= envH)
                    decayTerm *= envDecayPerSample;
                else
                    decayTerm = decayPower (-5.0f * kLog2E * (time - envH) * envDecay);
                env = decayTerm * (1.0f - P.volSustain) + P.volSustain;
                // Only a decay that has died away ends the voice, never the
                // silent first sample of an attack.
                if (env < 0.0005f)
                {
                    ended = true;
                    break;
                }
            }
            envLevel = env;
        }
        block.env[at][lane] = env;
        block.fade[at][lane] = fade;
        count = k + 1;

        time += dtf;
        position += direction * step;
        // Most samples lie clear of every end and loop point, where the full
        // check would change nothing.
        if (position > from && position < to && ! released)
            continue;
        w.position = position;
        w.direction = direction;
        w.fade = fade;
        const auto sounding = stillSounding();
        position = w.position;
        direction = w.direction;
        fade = w.fade;
        if (! sounding)
        {
            ended = true;
            break;
        }
    }

    w.position = position;
    w.direction = direction;
    w.time = time;
    w.fade = fade;
    w.releaseTime = releaseTime;
    w.envLevel = envLevel;
    w.lfoPhase1 = phase1;
    w.lfoPhase2 = phase2;
    w.lfoHold1 = hold1;
    w.lfoHold2 = hold2;
    envDecayTerm = decayTerm;
    return count;
}

int BuiltinSampler::VoiceRender::readChunk (LaneBlock& __restrict block, int lane, int length) noexcept
{
    int count = 0;
    bool ended = false;
    for (int first = 0; first < length && ! ended; first += kControlSpan)
    {
        const auto span = first / kControlSpan;
        if (control)
            controlPoint (block, lane, span);
        block.lpF[span][lane] = lpF;
        block.gainL[span][lane] = gL;
        block.gainR[span][lane] = gR;
        count += readSpan (block, lane, first, juce::jmin (kControlSpan, length - first), ended);
    }
    if (ended)
        w.active = false;

    // Past the voice's last sample its lane carries silence: finite values
    // the stages can reckon with, and nothing for the output.
    for (int k = count; k < length; ++k)
        block.l[k][lane] = block.r[k][lane] = block.env[k][lane] = block.fade[k][lane] = 0.0f;
    for (int span = (count + kControlSpan - 1) / kControlSpan; span < kChunkSpans; ++span)
        block.clearSpan (span, lane);
    if (! control)
        for (int span = 0; span < kChunkSpans; ++span)
            block.clearControlInputs (span, lane);
    return count;
}

void BuiltinSampler::VoiceRender::finish() noexcept
{
    *target = w;
    if (w.active && w.slot < kMaxSlots)
        sampler->renderPositions[(size_t) w.slot] = (float) (w.position / juce::jmax (n - 1, 1));
}

// The stages after reading (lo-fi, filters, compressor, drive, width and the
// gains) for up to four voices at once, a voice to a lane: their filters and
// followers run sample by sample, so lanes, not samples, share a register.
// Each lane meets the arithmetic its voice would meet alone; a stage a voice
// does not use leaves its lane as it was.
void BuiltinSampler::renderLaneGroup (VoiceRender* group, int laneCount, float* outL, float* outR, int numSamples,
                                      float& blockPeakL, float& blockPeakR, float& blockReduction) noexcept
{
    using voicemath::Lanes;
    using voicemath::LaneInts;
    using voicemath::loadLanes;
    using voicemath::select;
    using voicemath::storeLanes;

    const auto laneValues = [&] (auto&& value, float unused) {
        float v[kLanes];
        for (int j = 0; j < kLanes; ++j)
            v[j] = j < laneCount ? value (group[j]) : unused;
        return loadLanes (v);
    };
    const auto laneMask = [&] (auto&& isOn) {
        LaneInts m {};
        for (int j = 0; j < laneCount; ++j)
            m[j] = isOn (group[j]) ? -1 : 0;
        return m;
    };
    const auto anyLane = [] (LaneInts m) { return voicemath::anySet (m); };
    // A stage's result, or its input in the lanes whose voice does not use
    // it; with every voice of the group using it, no select at all.
    struct StageLanes
    {
        LaneInts on;
        bool all;
        Lanes operator() (Lanes result, Lanes input) const noexcept { return all ? result : voicemath::select (on, result, input); }
    };
    const auto stageLanes = [&] (LaneInts m) {
        bool all = true;
        for (int j = 0; j < laneCount; ++j)
            all = all && m[j] != 0;
        return StageLanes { m, all };
    };

    LaneBlock block;

    // The cutoff and pan gains of a span's control point, in the lanes of
    // the voices with one; the others keep the values they stored.
    const auto controlOn = laneMask ([] (const VoiceRender& r) { return r.control; });
    const auto cutoffModOn = laneMask ([] (const VoiceRender& r) { return r.cutoffMod; });
    const auto fltAttack = laneValues ([] (const VoiceRender& r) { return r.params->fltAttackSec; }, 0.0f);
    const auto fltAttackLength = laneValues ([] (const VoiceRender& r) { return juce::jmax (r.params->fltAttackSec, 0.0005f); }, 1.0f);
    const auto fltDecayLength = laneValues ([] (const VoiceRender& r) { return juce::jmax (r.params->fltDecaySec, 0.005f); }, 1.0f);
    const auto fltSustain = laneValues ([] (const VoiceRender& r) { return r.params->fltSustain; }, 0.0f);
    const auto fltReleaseLength = laneValues ([] (const VoiceRender& r) { return juce::jmax (r.params->fltReleaseSec, 0.005f); }, 1.0f);
    const auto keyOctaves = laneValues ([] (const VoiceRender& r) { return (r.w.note - 60.0f) * r.params->keyTrack / 12.0f; }, 0.0f);
    const auto envOctaves = laneValues ([] (const VoiceRender& r) { return r.params->fltEnvAmountOct; }, 0.0f);
    const auto velocityOctaves = laneValues ([] (const VoiceRender& r) { return r.params->velToCutoffOct * r.w.velocity; }, 0.0f);
    const auto baseCutoff = laneValues ([] (const VoiceRender& r) { return (float) r.fc0; }, 1000.0f);
    const auto rateF = laneValues ([] (const VoiceRender& r) { return (float) r.sr; }, 48000.0f);
    const auto voiceGain = laneValues ([] (const VoiceRender& r) { return r.gain; }, 0.0f);
    const auto reckonControl = [&] (int span) {
        using voicemath::lanes;
        const auto time = loadLanes (block.time[span]);
        const auto releaseTime = loadLanes (block.releaseTime[span]);
        if (anyLane (cutoffModOn))
        {
            // As decayPower: 0 far below hearing.
            const auto exponent = -5.0f * kLog2E * (time - fltAttack) / fltDecayLength;
            const auto decay = voicemath::selectOrZero (exponent > -100.0f, voicemath::exp2 (exponent));
            auto e = select (time < fltAttack, time / fltAttackLength, decay * (1.0f - fltSustain) + fltSustain);
            e = select (releaseTime >= 0.0f, e * voicemath::max (1.0f - releaseTime / fltReleaseLength, lanes (0.0f)), e);
            const auto octaves = keyOctaves + e * envOctaves + velocityOctaves + loadLanes (block.cutoffOct[span]);
            const auto cutoff = voicemath::min (voicemath::max (baseCutoff * voicemath::exp2 (octaves), lanes (20.0f)), 0.43f * rateF);
            const auto f = voicemath::min (2.0f * voicemath::sinWithinQuarterTurn (kPi * cutoff / rateF), lanes (0.84f));
            storeLanes (block.lpF[span], select (cutoffModOn, f, loadLanes (block.lpF[span])));
        }
        const auto theta = (loadLanes (block.pan[span]) + 1.0f) * kPi / 4.0f;
        const auto amp = loadLanes (block.amp[span]);
        const auto gl = voicemath::sinWithinQuarterTurn (kPi / 2.0f - theta) * voiceGain * amp;
        const auto gr = voicemath::sinWithinQuarterTurn (theta) * voiceGain * amp;
        storeLanes (block.gainL[span], select (controlOn, gl, loadLanes (block.gainL[span])));
        storeLanes (block.gainR[span], select (controlOn, gr, loadLanes (block.gainR[span])));
    };

    const auto crushOn = laneMask ([] (const VoiceRender& r) { return r.mode != 0; });
    const auto levelsOn = laneMask ([] (const VoiceRender& r) { return kEngineModes[r.mode].levels > 0.0f; });
    const auto saturationOn = laneMask ([] (const VoiceRender& r) { return kEngineModes[r.mode].saturation > 0.0f; });
    const auto hpOn = laneMask ([] (const VoiceRender& r) { return r.hpOn; });
    const auto lpOn = laneMask ([] (const VoiceRender& r) { return r.lpOn; });
    const auto compOn = laneMask ([] (const VoiceRender& r) { return r.compOn; });
    const auto driveOn = laneMask ([] (const VoiceRender& r) { return r.driveOn; });
    const auto widthOn = laneMask ([] (const VoiceRender& r) { return r.widthOn; });

    const auto levels = laneValues ([] (const VoiceRender& r) { return r.mode != 0 ? kEngineModes[r.mode].levels : 1.0f; }, 1.0f);
    const auto saturation = laneValues ([] (const VoiceRender& r) { return kEngineModes[r.mode].saturation; }, 0.0f);
    // Multiplies rather than divisions: a step of 1/2048 is exact, and the
    // other rounding lies far below the levels' own steps.
    const auto stepSize = laneValues ([] (const VoiceRender& r) { return r.mode != 0 ? 1.0f / kEngineModes[r.mode].levels : 1.0f; }, 1.0f);
    const auto satScale = laneValues ([] (const VoiceRender& r) { return 1.0f / r.satNorm; }, 1.0f);
    const auto holdRatio = laneValues ([] (const VoiceRender& r) { return r.holdRatio; }, 1.0f);
    const auto hpA = laneValues ([] (const VoiceRender& r) { return r.hpA; }, 0.0f);
    const auto lpQ = laneValues ([] (const VoiceRender& r) { return r.lpQ; }, 1.0f);
    const auto compThreshold = laneValues ([] (const VoiceRender& r) { return r.compThreshold; }, 1.0f);
    const auto compThresholdFloor = laneValues ([] (const VoiceRender& r) { return r.compThresholdFloor; }, 1.0f);
    const auto compMakeup = laneValues ([] (const VoiceRender& r) { return r.compMakeup; }, 1.0f);
    const auto compPower = laneValues ([] (const VoiceRender& r) { return r.compOn ? r.compPower : 0.0f; }, 0.0f);
    const auto driveK = laneValues ([] (const VoiceRender& r) { return r.driveK; }, 1.0f);
    const auto driveScale = laneValues ([] (const VoiceRender& r) { return r.driveScale; }, 1.0f);
    const auto width = laneValues ([] (const VoiceRender& r) { return r.params->stereoWidth; }, 1.0f);
    const auto compAttack = (float) std::exp (-group[0].dt / 0.004);
    const auto compRelease = (float) std::exp (-group[0].dt / 0.085);

    auto holdCounter = laneValues ([] (const VoiceRender& r) { return r.w.holdCounter; }, 0.0f);
    auto heldL = laneValues ([] (const VoiceRender& r) { return r.w.heldL; }, 0.0f);
    auto heldR = laneValues ([] (const VoiceRender& r) { return r.w.heldR; }, 0.0f);
    auto hpInL = laneValues ([] (const VoiceRender& r) { return r.w.hpInL; }, 0.0f);
    auto hpInR = laneValues ([] (const VoiceRender& r) { return r.w.hpInR; }, 0.0f);
    auto hpOutL = laneValues ([] (const VoiceRender& r) { return r.w.hpOutL; }, 0.0f);
    auto hpOutR = laneValues ([] (const VoiceRender& r) { return r.w.hpOutR; }, 0.0f);
    auto lpLowL = laneValues ([] (const VoiceRender& r) { return r.w.lpLowL; }, 0.0f);
    auto lpBandL = laneValues ([] (const VoiceRender& r) { return r.w.lpBandL; }, 0.0f);
    auto lpLowR = laneValues ([] (const VoiceRender& r) { return r.w.lpLowR; }, 0.0f);
    auto lpBandR = laneValues ([] (const VoiceRender& r) { return r.w.lpBandR; }, 0.0f);
    auto compEnv = laneValues ([] (const VoiceRender& r) { return r.w.compEnv; }, 0.0f);
    auto compGainFloor = voicemath::lanes (1.0f);
    auto peakL = voicemath::lanes (0.0f), peakR = voicemath::lanes (0.0f);

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += kChunk)
    {
        const auto length = juce::jmin (kChunk, numSamples - chunkStart);
        int longest = 0;
        for (int j = 0; j < kLanes; ++j)
        {
            auto& count = block.count[j];
            if (j < laneCount && group[j].w.active)
                count = group[j].readChunk (block, j, length);
            else
            {
                count = 0;
                for (int k = 0; k < length; ++k)
                    block.l[k][j] = block.r[k][j] = block.env[k][j] = block.fade[k][j] = 0.0f;
                for (int span = 0; span < kChunkSpans; ++span)
                    block.clearSpan (span, j);
            }
            longest = juce::jmax (longest, count);
        }
        if (longest == 0)
            break;

        if (anyLane (controlOn))
            for (int span = 0; span * kControlSpan < longest; ++span)
                reckonControl (span);

        if (anyLane (crushOn))
        {
            const auto crushed = stageLanes (crushOn);
            const auto quantized = stageLanes (levelsOn), saturated = stageLanes (saturationOn);
            const float* tables[kLanes];
            for (int j = 0; j < kLanes; ++j)
                tables[j] = kSaturationTables[j < laneCount ? group[j].mode : 0].values.data() + SaturationTable::kReach;
            const auto crush = [&] (Lanes x) {
                const auto steps = voicemath::round (x * levels);
                x = quantized (steps * stepSize, x);
                if (! anyLane (saturated.on))
                    return x;
                const auto index = __builtin_convertvector (steps, LaneInts);
                const auto beyond = (index < -SaturationTable::kReach) | (index > SaturationTable::kReach);
                if (! voicemath::anySet (beyond))
                    return saturated (Lanes { tables[0][index[0]], tables[1][index[1]], tables[2][index[2]], tables[3][index[3]] }, x);
                return saturated (voicemath::tanh (saturation * x) * satScale, x);
            };
            for (int k = 0; k < longest; ++k)
            {
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                // Which samples are taken follows the two rates' ratio, the
                // same in every lane of a mode: a sample no lane takes needs
                // no crushing.
                holdCounter += 1.0f;
                const auto take = holdCounter >= holdRatio;
                holdCounter -= voicemath::selectOrZero (take, holdRatio);
                if (voicemath::anySet (take))
                {
                    heldL = select (take, crush (l), heldL);
                    heldR = select (take, crush (r), heldR);
                }
                storeLanes (block.l[k], crushed (heldL, l));
                storeLanes (block.r[k], crushed (heldR, r));
            }
        }

        if (anyLane (hpOn))
        {
            const auto highPassed = stageLanes (hpOn);
            for (int k = 0; k < longest; ++k)
            {
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                const auto yl = hpA * (l + hpOutL - hpInL);
                const auto yr = hpA * (r + hpOutR - hpInR);
                hpInL = l;
                hpInR = r;
                hpOutL = yl;
                hpOutR = yr;
                storeLanes (block.l[k], highPassed (yl, l));
                storeLanes (block.r[k], highPassed (yr, r));
            }
        }

        if (anyLane (lpOn))
        {
            const auto lowPassed = stageLanes (lpOn);
            for (int k = 0; k < longest; ++k)
            {
                const auto f = lowPassed (loadLanes (block.lpF[k / kControlSpan]), voicemath::lanes (0.0f));
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                lpBandL += f * (l - lpLowL - lpQ * lpBandL);
                lpLowL += f * lpBandL;
                lpBandR += f * (r - lpLowR - lpQ * lpBandR);
                lpLowR += f * lpBandR;
                storeLanes (block.l[k], lowPassed (lpLowL, l));
                storeLanes (block.r[k], lowPassed (lpLowR, r));
            }
        }

        if (anyLane (compOn))
        {
            const auto compressed = stageLanes (compOn);
            const LaneInts counts { block.count[0], block.count[1], block.count[2], block.count[3] };
            for (int k = 0; k < longest; ++k)
            {
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                const auto level = voicemath::max (voicemath::abs (l), voicemath::abs (r));
                const auto c = select (compEnv < level, voicemath::lanes (compAttack), voicemath::lanes (compRelease));
                compEnv = (1.0f - c) * level + c * compEnv;
                // Below the threshold the gain is the make-up alone: the
                // power waits for a lane that goes above it.
                const auto over = compEnv > compThreshold;
                auto g = compMakeup;
                if (voicemath::anySet (over & compOn))
                {
                    const auto u = voicemath::pow (compEnv / compThresholdFloor, compPower);
                    g = select (over, compMakeup * u, compMakeup);
                    const auto counted = over & compOn & (LaneInts {} + k < counts);
                    compGainFloor = select (counted, voicemath::min (compGainFloor, u), compGainFloor);
                }
                storeLanes (block.l[k], compressed (l * g, l));
                storeLanes (block.r[k], compressed (r * g, r));
            }
        }

        if (anyLane (driveOn))
        {
            const auto driven = stageLanes (driveOn);
            for (int k = 0; k < longest; ++k)
            {
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                storeLanes (block.l[k], driven (voicemath::tanh (driveK * l) * driveScale, l));
                storeLanes (block.r[k], driven (voicemath::tanh (driveK * r) * driveScale, r));
            }
        }

        if (anyLane (widthOn))
        {
            const auto widened = stageLanes (widthOn);
            for (int k = 0; k < longest; ++k)
            {
                const auto l = loadLanes (block.l[k]), r = loadLanes (block.r[k]);
                const auto side = (l - r) * 0.5f * width;
                const auto mid = (l + r) * 0.5f;
                storeLanes (block.l[k], widened (mid + side, l));
                storeLanes (block.r[k], widened (mid - side, r));
            }
        }

        for (int k = 0; k < longest; ++k)
        {
            const auto span = k / kControlSpan;
            const auto envFade = [&] (Lanes x) { return x * loadLanes (block.env[k]) * loadLanes (block.fade[k]); };
            const auto yl = envFade (loadLanes (block.l[k]) * loadLanes (block.gainL[span]));
            const auto yr = envFade (loadLanes (block.r[k]) * loadLanes (block.gainR[span]));
            peakL = voicemath::max (peakL, voicemath::abs (yl));
            peakR = voicemath::max (peakR, voicemath::abs (yr));
            storeLanes (block.l[k], yl);
            storeLanes (block.r[k], yr);
        }

        // Lane after lane into the mix, in voice order, as voice after voice
        // would add up; a lane past its voice's end adds a zero. Four samples
        // at a time, their lanes turned into columns.
        const auto mix = [&] (float (*lanesOf)[kLanes], float* out) {
            int k = 0;
            for (; k + kLanes <= longest; k += kLanes)
            {
                auto v0 = loadLanes (lanesOf[k]), v1 = loadLanes (lanesOf[k + 1]);
                auto v2 = loadLanes (lanesOf[k + 2]), v3 = loadLanes (lanesOf[k + 3]);
                voicemath::transpose (v0, v1, v2, v3);
                storeLanes (out + k, loadLanes (out + k) + v0 + v1 + v2 + v3);
            }
            for (; k < longest; ++k)
                for (int j = 0; j < laneCount; ++j)
                    out[k] += lanesOf[k][j];
        };
        mix (block.l, outL + chunkStart);
        mix (block.r, outR + chunkStart);
    }

    for (int j = 0; j < laneCount; ++j)
    {
        auto& r = group[j];
        auto& w = r.w;
        if (r.mode != 0)
        {
            w.holdCounter = holdCounter[j];
            w.heldL = heldL[j];
            w.heldR = heldR[j];
        }
        if (r.hpOn)
        {
            w.hpInL = hpInL[j];
            w.hpInR = hpInR[j];
            w.hpOutL = hpOutL[j];
            w.hpOutR = hpOutR[j];
        }
        if (r.lpOn)
        {
            w.lpLowL = lpLowL[j];
            w.lpBandL = lpBandL[j];
            w.lpLowR = lpLowR[j];
            w.lpBandR = lpBandR[j];
        }
        if (r.compOn)
            w.compEnv = compEnv[j];
        blockPeakL = juce::jmax (blockPeakL, peakL[j]);
        blockPeakR = juce::jmax (blockPeakR, peakR[j]);
        // The deepest cut of the block, turned into decibels once.
        if (compGainFloor[j] < 1.0f)
            blockReduction = juce::jmax (blockReduction, -20.0f * std::log10 (juce::jmax (compGainFloor[j], 0.05f)));
        r.finish();
    }
}

void BuiltinSampler::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track) noexcept
{
    if (slots.empty() || buffer.getNumChannels() < 2 || numSamples < 1 || ! needsRender())
        return;
    if (track >= 0 && track < 32 && (trackBits & (1u << track)) == 0)
        return;

    const auto dt = 1.0 / sampleRate;
    const auto pads = juce::jmin ((int) slots.size(), kMaxSlots);

    if (metersActive)
    {
        const auto decay = (float) std::exp (-7.5 * numSamples * dt);
        bool still = false;
        for (int p = 0; p < pads; ++p)
        {
            auto& level = padLevels[(size_t) p];
            if (level > 0.002f)
            {
                level *= decay;
                still = true;
            }
            else
                level = 0.0f;
        }
        metersActive = still;
    }

    if (activeVoiceCount <= 0)
        return;

    for (int p = 0; p < pads; ++p)
        renderPositions[(size_t) p] = -1.0f;
    const auto soloActive = anySoloed();

    auto* outL = buffer.getWritePointer (0, startSample);
    auto* outR = buffer.getWritePointer (1, startSample);
    float blockPeakL = 0.0f, blockPeakR = 0.0f, blockReduction = 0.0f;
    // Plain voices render one by one as they come; the others gather into
    // lane groups of four.
    VoiceRender group[kLanes];
    int laneCount = 0;
    for (auto& v : voices)
    {
        if (! v.active || (track >= 0 && v.track != track))
            continue;
        auto& voice = group[laneCount];
        if (! voice.prepare (*this, v, soloActive))
            continue;
        if (voice.plain)
        {
            voice.renderPlain (outL, outR, numSamples, blockPeakL, blockPeakR);
            voice.finish();
        }
        else if (++laneCount == kLanes)
        {
            renderLaneGroup (group, laneCount, outL, outR, numSamples, blockPeakL, blockPeakR, blockReduction);
            laneCount = 0;
        }
    }
    if (laneCount > 0)
        renderLaneGroup (group, laneCount, outL, outR, numSamples, blockPeakL, blockPeakR, blockReduction);

    recountVoices();
    for (int p = 0; p < pads; ++p)
        padPositions[(size_t) p] = renderPositions[(size_t) p];
    meterVoiceCount = activeVoiceCount;
    gainReductionDb = 0.72f * gainReductionDb + 0.28f * blockReduction;
    peakL = juce::jmax (0.82f * peakL, blockPeakL);
    peakR = juce::jmax (0.82f * peakR, blockPeakR);
}
} // namespace velmora
