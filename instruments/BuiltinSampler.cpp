#include "instruments/BuiltinSampler.h"
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <cmath>
#include <type_traits>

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
    v.pitchOffset = 0.0f;
    v.volume = 1.0f;
    v.startIndex = startIndex;
    v.endIndex = endIndex;
    v.velocity = juce::jlimit (0.0f, 1.0f, velocity);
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

void BuiltinSampler::ensureSlotCount (int count)
{
    const auto wanted = juce::jmin (count, kMaxSlots);
    if ((int) slots.size() < wanted)
        slots.resize ((size_t) wanted);
}

const SampleSlot* BuiltinSampler::getSlot (int index) const noexcept
{
    return index >= 0 && index < (int) slots.size() ? &slots[(size_t) index] : nullptr;
}

SampleSlot* BuiltinSampler::getSlotForEdit (int index) noexcept
{
    return index >= 0 && index < (int) slots.size() ? &slots[(size_t) index] : nullptr;
}

void BuiltinSampler::clearSlot (int index)
{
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

    float blockPeakL = 0.0f, blockPeakR = 0.0f, blockReduction = 0.0f;
    for (auto& v : voices)
        if (v.active && (track < 0 || v.track == track))
            renderVoice (v, buffer, startSample, numSamples, soloActive, blockPeakL, blockPeakR, blockReduction);

    recountVoices();
    for (int p = 0; p < pads; ++p)
        padPositions[(size_t) p] = renderPositions[(size_t) p];
    meterVoiceCount = activeVoiceCount;
    gainReductionDb = 0.72f * gainReductionDb + 0.28f * blockReduction;
    peakL = juce::jmax (0.82f * peakL, blockPeakL);
    peakR = juce::jmax (0.82f * peakR, blockPeakR);
}

void BuiltinSampler::renderVoice (Voice& v, juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                  bool soloActive, float& blockPeakL, float& blockPeakR, float& blockReduction) noexcept
{
    if (v.slot < 0 || v.slot >= (int) slots.size())
    {
        v.active = false;
        return;
    }
    auto& slot = slots[(size_t) v.slot];
    const SampleLayer* layer = v.layer >= 0 && v.layer < (int) slot.layers.size() ? &slot.layers[(size_t) v.layer] : nullptr;
    if (v.layer >= 0 && layer == nullptr)
    {
        v.active = false;
        return;
    }
    const auto& audio = layer != nullptr ? layer->audio : slot.buffer;
    if (! hasAudio (audio) || slot.params.muted || (soloActive && ! slot.params.solo))
    {
        v.active = false;
        return;
    }

    // Work on a copy: the output pointers could alias the voice's floats as
    // far as the compiler knows, which would keep every state value in
    // memory for the whole loop.
    Voice w = v;
    const auto sr = sampleRate;
    const auto dt = 1.0 / sr;
    const auto dtf = (float) dt;
    const auto n = audio.getNumSamples();
    const float* srcL = audio.getReadPointer (0);
    const float* srcR = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    const auto& P = w.hasZoneParams ? w.params : slot.params;

    // Play region and loop.
    const auto start = juce::jlimit (0, juce::jmax (n - 2, 0), (int) ((n - 1) * (double) P.startNorm));
    const auto end = juce::jlimit (start + 1, n - 1, (int) ((n - 1) * (double) P.endNorm));
    int loopStart = start, loopEnd = end;
    if (layer == nullptr)
    {
        loopStart = juce::jlimit (start, juce::jmax (start, end - 1), slot.loopStart);
        loopEnd = slot.loopEnd > loopStart + 16 ? juce::jmin (end, slot.loopEnd) : end;
    }
    const auto looping = (slot.loopMode == 1 || slot.loopMode == 2) && loopStart + 16 < loopEnd;
    const auto pingPong = slot.loopMode == 2;
    const auto loopLength = (double) (loopEnd - loopStart);

    const auto releaseStep = w.fastRelease ? (float) (dt / 0.004) : (float) (dt / juce::jmax ((double) P.volReleaseSec, 0.002));

    // Pitch and gain.
    auto semis = (double) w.pitchOffset + (slot.oneShot ? 0.0 : (double) w.note - slot.rootNote);
    semis += P.tuneSemis + 0.01 * P.fineCents + (w.velocity - 0.5) * P.velToPitch + (layer != nullptr ? layer->tuneSemis : 0.0f);
    const auto sourceRate = layer != nullptr ? layer->sampleRate : slot.sampleRate;
    const auto rate = std::pow (2.0, semis / 12.0) * sourceRate / sr;

    const auto gain = std::pow (10.0f, ((layer != nullptr ? layer->gainDb : 0.0f) + P.gainDb) / 20.0f)
                      * (w.velocity * P.velToVolume + 1.0f - P.velToVolume) * w.volume;
    const auto basePan = juce::jlimit (-1.0f, 1.0f, P.pan + w.pan);
    const auto panGain = [gain] (float p, float amp, float& gl, float& gr) {
        const auto theta = (p + 1.0f) * kPi / 4.0f;
        gl = voicemath::sinWithinQuarterTurn (kPi / 2.0f - theta) * gain * amp;
        gr = voicemath::sinWithinQuarterTurn (theta) * gain * amp;
    };
    float gL, gR;
    panGain (basePan, 1.0f, gL, gR);

    // Which stages run.
    const auto hpOn = P.filterEnabled && P.lowCutHz > 25.0f;
    const auto rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * juce::jlimit (20.0, 4000.0, (double) P.lowCutHz));
    const auto hpA = (float) (rc / (rc + dt));

    const auto cutoffMod = P.filterEnabled
                           && (P.fltEnvAmountOct != 0.0f || P.keyTrack != 0.0f || P.velToCutoffOct != 0.0f
                               || P.lfo1.toCutoffOct != 0.0f || P.lfo2.toCutoffOct != 0.0f);
    const auto lfo1On = lfoUsed (P.lfo1), lfo2On = lfoUsed (P.lfo2);
    const auto control = cutoffMod || lfo1On || lfo2On;

    const auto lpOn = P.filterEnabled && (P.highCutHz < 19200.0f || P.filterReso > 0.02f || cutoffMod);
    const auto fc0 = juce::jlimit (200.0, 0.43 * sr, (double) P.highCutHz);
    auto lpF = (float) juce::jmin (2.0 * std::sin (juce::MathConstants<double>::pi * fc0 / sr), 0.84);
    const auto lpQ = juce::jlimit (0.14f, 1.414f, 1.0f / (5.2f * P.filterReso + 0.707f));

    const auto mode = P.engineMode >= 1 && P.engineMode <= 3 ? P.engineMode : 0;
    const auto& modeSpec = kEngineModes[mode];
    const auto holdRatio = mode != 0 ? (float) juce::jmax (sr / modeSpec.rateHz, 1.0) : 1.0f;
    const auto satNorm = modeSpec.saturation > 0.0f ? voicemath::tanh (modeSpec.saturation) : 1.0f;

    const auto compOn = P.compEnabled && P.compAmount > 0.01f;
    const auto compThreshold = 0.65f - 0.5f * P.compAmount;
    const auto compRatio = 1.0f + 5.0f * P.compAmount;
    const auto compMakeup = 1.0f + 0.85f * P.compAmount;
    const auto compPower = 1.0f / compRatio - 1.0f;
    const auto compThresholdFloor = juce::jmax (compThreshold, 0.001f);
    const auto compAttack = (float) std::exp (-dt / 0.004);
    const auto compRelease = (float) std::exp (-dt / 0.085);

    const auto driveOn = P.drive > 0.01f;
    const auto driveK = 1.0f + 4.5f * P.drive;
    const auto driveNorm = voicemath::tanh (driveK);
    const auto widthOn = std::abs (P.stereoWidth - 1.0f) > 0.01f;
    const auto pitchEnvOn = P.pitchEnvEnabled && std::abs (P.pitchEnvAmount) > 0.01f;
    const auto volEnvOn = P.volEnvEnabled;
    const auto envA = juce::jmax (P.volAttackSec, 0.0005f);
    const auto envH = envA + juce::jmax (P.volHoldSec, 0.0f);
    const auto envDecay = 1.0f / juce::jmax (P.volDecaySec, 0.005f);
    // The decay is exp(-5 t / decay): one multiply a sample, set exactly
    // again at every control point so float steps never pile up.
    const auto envDecayPerSample = std::exp (-5.0f * dtf * envDecay);

    auto* outL = buffer.getWritePointer (0, startSample);
    auto* outR = buffer.getWritePointer (1, startSample);

    // Wraps or ends the read position; false when the voice has ended.
    const auto advanceEnd = [&] () noexcept {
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
    };

    // One sample on: false when the voice has run out or faded out.
    const auto stillSounding = [&] () noexcept {
        if (! advanceEnd())
            return false;
        if (w.released)
            w.fade -= releaseStep;
        return ! w.released || w.fade > 0.0f;
    };

    const auto read = [&] (float& l, float& r) noexcept {
        const auto idx = juce::jlimit (0, n - 2, (int) w.position);
        const auto frac = (float) juce::jlimit (0.0, 1.0, w.position - idx);
        l = srcL[idx] + (srcL[idx + 1] - srcL[idx]) * frac;
        r = srcR[idx] + (srcR[idx + 1] - srcR[idx]) * frac;
    };

    const auto plain = mode == 0 && ! hpOn && ! lpOn && ! compOn && ! driveOn && ! widthOn && ! pitchEnvOn && ! volEnvOn && ! control;
    if (plain)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float l, r;
            read (l, r);
            outL[i] += l * gL * w.fade;
            outR[i] += r * gR * w.fade;
            blockPeakL = juce::jmax (blockPeakL, std::abs (l * gL * w.fade));
            blockPeakR = juce::jmax (blockPeakR, std::abs (r * gR * w.fade));
            w.position += w.direction * rate;
            if (! stillSounding())
            {
                w.active = false;
                break;
            }
        }
        w.time += (float) (numSamples * dt);
    }
    else
    {
        float lfoPitchFactor = 1.0f;
        // The pitch envelope bends by 2^(amount/12 x exp(-4.2 t / decay)). Its
        // exponential is a multiply a sample, set exactly at control points;
        // the read position sums every step, so the power of two stays exact
        // to float precision.
        const auto pitchEnvRate = -4.2 / juce::jmax (P.pitchEnvDecaySec, 0.005f);
        const auto pitchEnvPerSample = std::exp (pitchEnvRate * dt);
        const auto pitchEnvOctaves = P.pitchEnvAmount / 12.0f;
        double pitchEnvDecay = 1.0;
        float envDecayTerm = 0.0f;
        float minCompGain = 1.0f;
        const auto driveScale = 1.0f / driveNorm;

        // A control span at a time, stage after stage: each stage's loop is
        // short enough to keep its state in registers, and the samples of
        // the stages without feedback run side by side. Every sample meets
        // the same arithmetic, in the same order, as one stage after another
        // sample by sample would give it.
        // The spans start cleared: past a voice's last sample the lane-wide
        // stages still read them, and must meet finite values there.
        static_assert (kControlSpan % voicemath::kLaneCount == 0);
        float spanL[kControlSpan] {}, spanR[kControlSpan] {}, spanEnv[kControlSpan] {}, spanFade[kControlSpan] {};
        float spanBend[kControlSpan] {}, spanHeldL[kControlSpan] {}, spanHeldR[kControlSpan] {}, spanCompEnv[kControlSpan] {};
        using voicemath::Lanes;
        const auto forEachLaneGroup = [] (auto&& body) {
            for (int k = 0; k < kControlSpan; k += voicemath::kLaneCount)
                body (k);
        };
        auto compGainFloor = voicemath::lanes (1.0f);
        for (int spanStart = 0; spanStart < numSamples; spanStart += kControlSpan)
        {
            const auto spanLength = juce::jmin (kControlSpan, numSamples - spanStart);

            if (pitchEnvOn)
            {
                // The bend of every sample of the span at once; the decay
                // still steps by one multiply a sample.
                // Far down the decay the bend is 2^0 in floats; the bound
                // keeps the exponential clear of its slow underflow path.
                pitchEnvDecay = std::exp (juce::jmax (pitchEnvRate * w.time, -600.0));
                for (int k = 0; k < kControlSpan; ++k)
                {
                    spanBend[k] = (float) pitchEnvDecay * pitchEnvOctaves;
                    pitchEnvDecay *= pitchEnvPerSample;
                }
                forEachLaneGroup ([&] (int k) { voicemath::storeLanes (spanBend + k, voicemath::exp2 (voicemath::loadLanes (spanBend + k))); });
            }
            if (control)
            {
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

                if (cutoffMod)
                {
                    float e;
                    if (w.time < P.fltAttackSec)
                        e = w.time / juce::jmax (P.fltAttackSec, 0.0005f);
                    else
                        e = decayPower (-5.0f * kLog2E * (w.time - P.fltAttackSec) / juce::jmax (P.fltDecaySec, 0.005f))
                                * (1.0f - P.fltSustain)
                            + P.fltSustain;
                    if (w.released)
                        e *= juce::jmax (1.0f - w.releaseTime / juce::jmax (P.fltReleaseSec, 0.005f), 0.0f);
                    const auto octaves = (w.note - 60.0f) * P.keyTrack / 12.0f + e * P.fltEnvAmountOct
                                         + P.velToCutoffOct * w.velocity + cutoffOct;
                    // The cutoff stays below 0.43 of the rate: its sine's
                    // argument, below a quarter turn.
                    const auto cutoff = juce::jlimit (20.0f, 0.43f * (float) sr, (float) fc0 * voicemath::exp2 (octaves));
                    lpF = juce::jmin (2.0f * voicemath::sinWithinQuarterTurn (kPi * cutoff / (float) sr), 0.84f);
                }
                lfoPitchFactor = std::pow (2.0f, pitchSemis / 12.0f);
                panGain (juce::jlimit (-1.0f, 1.0f, basePan + lfoPan), amp, gL, gR);
            }

            // Reading, the envelopes and moving on, up to the voice's last sample.
            int count = 0;
            bool ended = false;
            for (int k = 0; k < spanLength; ++k)
            {
                if (control)
                {
                    const auto advancePhase = [&] (float& phase, float& hold, const LfoSettings& lfo) {
                        phase += lfo.rateHz * dtf;
                        if (phase >= 1.0f)
                        {
                            phase -= std::floor (phase);
                            if (lfo.shape == 4)
                                hold = nextRandom() / 32768.0f - 1.0f;
                        }
                    };
                    advancePhase (w.lfoPhase1, w.lfoHold1, P.lfo1);
                    advancePhase (w.lfoPhase2, w.lfoHold2, P.lfo2);
                }

                if (w.released)
                    w.releaseTime += dtf;

                auto step = rate * lfoPitchFactor;
                if (pitchEnvOn)
                    step *= spanBend[k];

                read (spanL[k], spanR[k]);

                float env = 1.0f;
                if (volEnvOn)
                {
                    if (w.time < envA)
                        env = w.time / envA;
                    else if (w.time < envH)
                        env = 1.0f;
                    else
                    {
                        // The decay is exp(-5 t / decay): one multiply a
                        // sample, set exactly at the span's start and where
                        // the decay begins, so float steps never pile up.
                        if (k > 0 && w.time - dtf >= envH)
                            envDecayTerm *= envDecayPerSample;
                        else
                            envDecayTerm = decayPower (-5.0f * kLog2E * (w.time - envH) * envDecay);
                        env = envDecayTerm * (1.0f - P.volSustain) + P.volSustain;
                        // Only a decay that has died away ends the voice, never the
                        // silent first sample of an attack.
                        if (env < 0.0005f)
                        {
                            ended = true;
                            break;
                        }
                    }
                    w.envLevel = env;
                }
                spanEnv[k] = env;
                spanFade[k] = w.fade;
                count = k + 1;

                w.time += dtf;
                w.position += w.direction * step;
                if (! stillSounding())
                {
                    ended = true;
                    break;
                }
            }

            // The stages below reckon whole lane groups; lanes past `count`
            // carry values no sample uses.
            if (mode != 0)
            {
                const auto levels = voicemath::lanes (modeSpec.levels);
                const auto saturation = voicemath::lanes (modeSpec.saturation);
                const auto crush = [&] (Lanes x) {
                    if (modeSpec.levels > 0.0f)
                        x = voicemath::round (x * levels) / levels;
                    if (modeSpec.saturation > 0.0f)
                        x = voicemath::tanh (saturation * x) / satNorm;
                    return x;
                };
                forEachLaneGroup ([&] (int k) {
                    voicemath::storeLanes (spanHeldL + k, crush (voicemath::loadLanes (spanL + k)));
                    voicemath::storeLanes (spanHeldR + k, crush (voicemath::loadLanes (spanR + k)));
                });
                // Which samples are held follows the two rates' ratio, which
                // no branch predictor guesses: selects instead of jumps.
                for (int k = 0; k < count; ++k)
                {
                    w.holdCounter += 1.0f;
                    const auto take = w.holdCounter >= holdRatio;
                    w.holdCounter -= take ? holdRatio : 0.0f;
                    w.heldL = take ? spanHeldL[k] : w.heldL;
                    w.heldR = take ? spanHeldR[k] : w.heldR;
                    spanL[k] = w.heldL;
                    spanR[k] = w.heldR;
                }
            }

            if (hpOn)
            {
                for (int k = 0; k < count; ++k)
                {
                    const auto l = spanL[k], r = spanR[k];
                    const auto yl = hpA * (l + w.hpOutL - w.hpInL);
                    const auto yr = hpA * (r + w.hpOutR - w.hpInR);
                    w.hpInL = l;
                    w.hpInR = r;
                    w.hpOutL = spanL[k] = yl;
                    w.hpOutR = spanR[k] = yr;
                }
            }

            if (lpOn)
            {
                for (int k = 0; k < count; ++k)
                {
                    w.lpBandL += lpF * (spanL[k] - w.lpLowL - lpQ * w.lpBandL);
                    w.lpLowL += lpF * w.lpBandL;
                    w.lpBandR += lpF * (spanR[k] - w.lpLowR - lpQ * w.lpBandR);
                    w.lpLowR += lpF * w.lpBandR;
                    spanL[k] = w.lpLowL;
                    spanR[k] = w.lpLowR;
                }
            }

            if (compOn)
            {
                // The envelope follows sample by sample; its gain, a power,
                // is reckoned a lane group at a time afterwards.
                for (int k = 0; k < count; ++k)
                {
                    const auto level = juce::jmax (std::abs (spanL[k]), std::abs (spanR[k]));
                    const auto c = w.compEnv < level ? compAttack : compRelease;
                    w.compEnv = (1.0f - c) * level + c * w.compEnv;
                    spanCompEnv[k] = w.compEnv;
                }
                forEachLaneGroup ([&] (int k) {
                    const auto env = voicemath::loadLanes (spanCompEnv + k);
                    const auto u = voicemath::pow (env / compThresholdFloor, compPower);
                    const voicemath::LaneInts index { k, k + 1, k + 2, k + 3 };
                    const auto over = (env > compThreshold) & (index < count);
                    const auto g = voicemath::select (over, compMakeup * u, voicemath::lanes (compMakeup));
                    compGainFloor = voicemath::select (over, voicemath::min (compGainFloor, u), compGainFloor);
                    voicemath::storeLanes (spanL + k, voicemath::loadLanes (spanL + k) * g);
                    voicemath::storeLanes (spanR + k, voicemath::loadLanes (spanR + k) * g);
                });
            }

            if (driveOn)
            {
                forEachLaneGroup ([&] (int k) {
                    voicemath::storeLanes (spanL + k, voicemath::tanh (driveK * voicemath::loadLanes (spanL + k)) * driveScale);
                    voicemath::storeLanes (spanR + k, voicemath::tanh (driveK * voicemath::loadLanes (spanR + k)) * driveScale);
                });
            }

            if (widthOn)
            {
                forEachLaneGroup ([&] (int k) {
                    const auto l = voicemath::loadLanes (spanL + k), r = voicemath::loadLanes (spanR + k);
                    const auto side = (l - r) * 0.5f * P.stereoWidth;
                    const auto mid = (l + r) * 0.5f;
                    voicemath::storeLanes (spanL + k, mid + side);
                    voicemath::storeLanes (spanR + k, mid - side);
                });
            }

            for (int k = 0; k < count; ++k)
            {
                const auto yl = spanL[k] * gL * spanEnv[k] * spanFade[k];
                const auto yr = spanR[k] * gR * spanEnv[k] * spanFade[k];
                outL[spanStart + k] += yl;
                outR[spanStart + k] += yr;
                blockPeakL = juce::jmax (blockPeakL, std::abs (yl));
                blockPeakR = juce::jmax (blockPeakR, std::abs (yr));
            }

            if (ended)
            {
                w.active = false;
                break;
            }
        }
        for (int k = 0; k < voicemath::kLaneCount; ++k)
            minCompGain = juce::jmin (minCompGain, compGainFloor[k]);
        // The deepest cut of the block, turned into decibels once.
        if (minCompGain < 1.0f)
            blockReduction = juce::jmax (blockReduction, -20.0f * std::log10 (juce::jmax (minCompGain, 0.05f)));
    }

    v = w;

    if (v.active && v.slot < kMaxSlots)
        renderPositions[(size_t) v.slot] = (float) (v.position / juce::jmax (n - 1, 1));
}
} // namespace velmora
