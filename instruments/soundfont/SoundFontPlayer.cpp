/*
 * Plays SoundFont and SFZ instruments with a fixed set of voice slots. Loading installs shared,
 * read-only data in two pointers: one as loaded and one with zone edits applied, which is the one
 * that plays. A note-on picks the matching zones of the current preset and copies each into a
 * slot; rendering then advances the slots and adds their sound to the buffer. Note-off and cuts
 * merely start a release, and the slot becomes free when rendering finds the fade or the sample
 * finished. Voices carry a track number, so tracks can be rendered separately.
 */
#include "instruments/soundfont/SoundFontPlayer.h"

#include "instruments/soundfont/Sf2Parser.h"
#include "instruments/soundfont/SfzLoader.h"

#include <cmath>
#include <limits>
#include <new>

namespace velmora
{
namespace
{
// Replaces the zone's own release time for voices flagged for a fast release, so they fade quickly
// but without a click.
constexpr float kFastReleaseSec = 0.012f;
// A released voice ends below this level, about -70 dB.
constexpr float kSilentLevel = 0.0003f;
// Delay and hold times up to this length are skipped as stages.
constexpr float kStageEpsilonSec = 0.0005f;

// Gives 0 for an empty list, so callers must rule out emptiness before they index with the result.
int clampIndex (int index, size_t count) { return count == 0 ? 0 : juce::jlimit (0, (int) count - 1, index); }

// Brings settings into the ranges that startVoice and renderVoice count on, such as a polyphony of
// at least 1.
SoundFontPlayer::Modifiers clamped (SoundFontPlayer::Modifiers m)
{
    m.gainDb = juce::jlimit (-24.0f, 12.0f, m.gainDb);
    m.panOffset = juce::jlimit (-1.0f, 1.0f, m.panOffset);
    m.coarseTune = juce::jlimit (-24, 24, m.coarseTune);
    m.fineTuneCents = juce::jlimit (-100.0f, 100.0f, m.fineTuneCents);
    m.velocitySens = juce::jlimit (0.0f, 1.0f, m.velocitySens);
    m.filterCutoffHz = juce::jlimit (40.0f, 19900.0f, m.filterCutoffHz);
    m.filterResonance = juce::jlimit (0.0f, 1.0f, m.filterResonance);
    m.envAttackSec = juce::jlimit (0.001f, 5.0f, m.envAttackSec);
    m.envDecaySec = juce::jlimit (0.005f, 10.0f, m.envDecaySec);
    m.envSustain = juce::jlimit (0.0f, 1.0f, m.envSustain);
    m.envReleaseSec = juce::jlimit (0.01f, 10.0f, m.envReleaseSec);
    m.loopOverride = juce::jlimit (0, 3, m.loopOverride);
    m.maxPolyphony = juce::jlimit (1, SoundFontPlayer::kNumVoices, m.maxPolyphony);
    return m;
}

// Replaces the zone's values with the edited ones instead of adding to them. The high ends of the
// key and velocity ranges are limited by the low ends, so a range can't become reversed.
void applyOverride (SoundFontZone& z, const SoundFontPlayer::ZoneOverride& o)
{
    z.keyLo = juce::jlimit (0, 127, o.keyLo);
    z.keyHi = juce::jlimit (z.keyLo, 127, o.keyHi);
    z.velLo = juce::jlimit (0, 127, o.velLo);
    z.velHi = juce::jlimit (z.velLo, 127, o.velHi);
    z.rootKey = juce::jlimit (0, 127, o.rootKey);
    z.loopMode = o.sampleMode & 3;
    if (z.start < z.end && z.end - z.start > 1)
    {
        // Loop points in an override are relative to the zone start. For a zone from 1000 to 5000,
        // a relative loop of 500 to 9000 becomes 1500 to 5000. The work is done in signed 64 bits
        // so that negative input clamps to 0 instead of wrapping.
        const auto length = (int64_t) (z.end - z.start);
        const auto relStart = juce::jlimit<int64_t> (0, length - 1, o.loopStartRel);
        z.loopStart = z.start + (unsigned int) relStart;
        z.loopEnd = z.start + (unsigned int) juce::jlimit<int64_t> (relStart, length, o.loopEndRel);
    }
    z.tune = juce::jlimit (-48.0f, 48.0f, o.tuneSemitones);
    z.pan = juce::jlimit (-1.0f, 1.0f, o.pan);
    z.gain = std::pow (10.0f, juce::jlimit (-36.0f, 12.0f, o.gainDb) / 20.0f);
    z.cutoffHz = juce::jlimit (40.0f, 19900.0f, o.filterCutoffHz);
    z.q = juce::jlimit (0.707f, 8.0f, o.filterQ);
    z.attackSec = juce::jlimit (0.0015f, 12.0f, o.attackSec);
    z.decaySec = juce::jlimit (0.002f, 20.0f, o.decaySec);
    z.sustainLevel = juce::jlimit (0.0f, 1.0f, o.sustainLvl);
    z.releaseSec = juce::jlimit (0.015f, 12.0f, o.releaseSec);
    z.muted = o.muted;
}
} // namespace

// ---- loading and selection --------------------------------------------------

// Voice slots keep a copy of their zone, name included, after they stop.
// When the data they came from goes, the slots would hold the last reference
// to its name strings, and the note-on that reuses a slot would free them on
// the audio thread. Dropping the copies here frees them on the message thread.
void SoundFontPlayer::releaseVoiceZones()
{
    for (auto& v : voices)
    {
        v.active = false;
        v.zone.name = {};
    }
}

void SoundFontPlayer::install (DataPtr data)
{
    // Voices are stopped first because their positions refer to the sample points of the old data.
    releaseVoiceZones();
    loadedData = data;
    playingData = std::move (data);
    modifiers = Modifiers {};
    bankIndex = 0;
    presetIndex = 0;
    loadError.clear();
}

bool SoundFontPlayer::loadData (DataPtr data)
{
    // Unusable data is refused before install, so the current instrument and its settings stay as
    // they are.
    if (data == nullptr || data->banks.empty())
        return false;
    install (std::move (data));
    return true;
}

bool SoundFontPlayer::loadFile (const juce::File& file, juce::StringArray* warnings)
{
    if (! file.existsAsFile())
    {
        loadError = "The file does not exist: " + file.getFullPathName();
        return false;
    }
    // An SFZ file refers to other files and is loaded by path. Anything else is read whole and
    // parsed as SF2.
    if (file.hasFileExtension (".sfz"))
    {
        auto data = parseSfz (file, warnings);
        if (data == nullptr || data->banks.empty())
        {
            loadError = "The SFZ instrument has no playable region.";
            return false;
        }
        install (std::move (data));
        // Restarts the round-robin sequences, so the first note on a key uses sequence position 1.
        noteCounters.fill (0);
        return true;
    }

    juce::MemoryBlock bytes;
    try
    {
        if (! file.loadFileAsData (bytes))
        {
            loadError = "The file could not be read: " + file.getFullPathName();
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        loadError = "The file is too large to load into memory.";
        return false;
    }
    return loadFromMemory (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension(), file.getFullPathName());
}

bool SoundFontPlayer::loadFromMemory (const void* bytes, size_t size, const juce::String& name, const juce::String& filePath)
{
    juce::String error;
    auto data = parseSoundFont (bytes, size, name, filePath, &error);
    if (! loadData (std::move (data)))
    {
        loadError = error;
        return false;
    }
    return true;
}

void SoundFontPlayer::setBankAndPreset (int newBank, int newPreset)
{
    if (playingData == nullptr || playingData->banks.empty())
        return;
    bankIndex = clampIndex (newBank, playingData->banks.size());
    // The preset is limited by the size of the bank just chosen, so the bank index must be set
    // first.
    presetIndex = clampIndex (newPreset, playingData->banks[(size_t) bankIndex].presets.size());
}

// The pointer leads into the playing data and is valid until that data is replaced.
const SoundFontPreset* SoundFontPlayer::currentPreset() const
{
    if (playingData == nullptr || playingData->banks.empty())
        return nullptr;
    const auto& bank = playingData->banks[(size_t) clampIndex (bankIndex, playingData->banks.size())];
    if (bank.presets.empty())
        return nullptr;
    return &bank.presets[(size_t) clampIndex (presetIndex, bank.presets.size())];
}

juce::String SoundFontPlayer::currentBankName() const
{
    if (playingData == nullptr || playingData->banks.empty())
        return "No SF2";
    return playingData->banks[(size_t) clampIndex (bankIndex, playingData->banks.size())].name;
}

juce::String SoundFontPlayer::currentPresetName() const
{
    const auto* preset = currentPreset();
    return preset != nullptr ? preset->name : juce::String ("Empty");
}

// The names follow the order of the bank, so a place in this list is the index that
// setBankAndPreset expects. The number in the text is the preset's own and may differ from it.
juce::StringArray SoundFontPlayer::presetNamesForBank (int bank) const
{
    juce::StringArray names;
    if (playingData == nullptr || playingData->banks.empty())
        return names;
    for (const auto& preset : playingData->banks[(size_t) clampIndex (bank, playingData->banks.size())].presets)
        names.add (juce::String (preset.number).paddedLeft ('0', 3) + " " + preset.name);
    return names;
}

// ---- notes --------------------------------------------------------------------

void SoundFontPlayer::noteOn (int channel, int note, float velocity, float pan, int track)
{
    if (playingData == nullptr || playingData->pcmSize() == 0)
        return;
    const auto* preset = currentPreset();
    if (preset == nullptr || preset->zones.empty())
        return;

    note = juce::jlimit (0, 127, note);
    // Velocity is at least 1, so a velocity of 0 still sounds and does not act as a note-off. For
    // example, 0.25 becomes 31.75 and rounds to 32.
    const int velocity127 = juce::jlimit (1, 127, juce::roundToInt (juce::jlimit (0.0f, 1.0f, velocity) * 127.0f));

    // A channel plays one note at a time on its track, so a new note releases the previous one,
    // even when no zone matches the new note. With a polyphony of 1 this reaches across all tracks
    // and channels.
    for (auto& v : voices)
    {
        if (! v.active || v.stage == releaseStage)
            continue;
        if (modifiers.maxPolyphony <= 1)
            v.release (true);
        else if (v.track == track && v.channel == channel)
            v.release (false);
    }

    // The count and the random number are taken once per note, not per zone. The left and right
    // halves of a stereo region therefore make the same choice.
    const int count = noteCounters[(size_t) note]++;
    randomState = randomState * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so r runs from 0 up to but not including 1.
    const float r = (float) (randomState >> 8) * (1.0f / 16777216.0f);
    const auto pcmSize = playingData->pcmSize();
    // Voices started below get higher numbers than this, which is how cutVoices tells them from
    // older ones.
    const uint64_t firstOfThisNote = voiceCounter;

    int started = 0;
    for (const auto& zone : preset->zones)
    {
        if (zone.muted || note < zone.keyLo || note > zone.keyHi || velocity127 < zone.velLo || velocity127 > zone.velHi)
            continue;
        // At least two points are needed to interpolate, and startVoice relies on a start inside
        // the sample data.
        if (zone.start >= pcmSize || zone.start + 1 >= zone.end)
            continue;
        // The count starts at 0 and positions at 1: position 2 of 3 plays at counts 1, 4 and 7.
        if (zone.seqLength > 1 && count % zone.seqLength != zone.seqPosition - 1)
            continue;
        // The low bound is inclusive and the high one exclusive, so the ranges 0 to 0.5 and 0.5 to
        // 1 never both match.
        if (zone.loRand > r || (r >= zone.hiRand && zone.hiRand < 1.0f))
            continue;

        cutVoices (track, zone, firstOfThisNote);
        auto* voice = allocateVoice (juce::jlimit (1, kNumVoices, modifiers.maxPolyphony));
        if (voice == nullptr)
            return;
        startVoice (*voice, zone, channel, note, velocity127, pan, track);
        // Zones are tried in preset order, so the later ones are dropped when a note reaches the
        // cap.
        if (++started >= kMaxVoicesPerNote)
            return;
    }
}

// Group (off_by) and exclusive-class cuts. Voices started by the same note-on
// are spared, so the left and right zones of a stereo sample sound together.
void SoundFontPlayer::cutVoices (int track, const SoundFontZone& zone, uint64_t startedBefore)
{
    for (auto& v : voices)
    {
        if (! v.active || v.track != track || v.startNumber > startedBefore)
            continue;
        // The new zone's group is compared with the off_by of the older voice, not the other way
        // round. A closed hi-hat in group 1 thus silences an open one that has off_by=1.
        if (zone.group > 0 && v.offBy == zone.group && v.stage != releaseStage)
            v.release (true);
        if (zone.exclusiveClass > 0 && v.exclusiveClass == zone.exclusiveClass)
            v.release (true);
    }
}

// Takes no note number because a channel holds one note per track. A negative track matches all
// tracks.
void SoundFontPlayer::noteOff (int channel, int track)
{
    for (auto& v : voices)
        if (v.active && ! v.oneShot && v.channel == channel && (track < 0 || v.track == track))
            v.release (false);
}

// Releasing voices count towards the limit. When it is reached, the oldest releasing voice is
// reused, or the oldest of all if none is releasing, since a fading voice is missed least. If the
// limit was lowered while more voices sound, a new note replaces one and adds none.
SoundFontPlayer::Voice* SoundFontPlayer::allocateVoice (int limit)
{
    limit = juce::jlimit (1, kNumVoices, limit);
    int activeCount = 0;
    for (const auto& v : voices)
        activeCount += v.active ? 1 : 0;

    if (activeCount < limit)
    {
        for (auto& v : voices)
            if (! v.active)
                return &v;
        return nullptr;
    }

    Voice* oldestReleasing = nullptr;
    Voice* oldest = nullptr;
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        if (v.stage == releaseStage && (oldestReleasing == nullptr || v.startNumber < oldestReleasing->startNumber))
            oldestReleasing = &v;
        if (oldest == nullptr || v.startNumber < oldest->startNumber)
            oldest = &v;
    }
    return oldestReleasing != nullptr ? oldestReleasing : oldest;
}

void SoundFontPlayer::startVoice (Voice& v, const SoundFontZone& zone, int channel, int note, int velocity127, float pan, int track)
{
    v.active = true;
    v.fastRelease = false;
    v.track = track;
    v.channel = channel;
    v.note = note;
    v.exclusiveClass = zone.exclusiveClass;
    v.offBy = zone.offBy;
    v.oneShot = zone.oneShot;
    // Rising numbers serve as the age of a voice, both for choosing which one to reuse and for
    // sparing those of the same note-on.
    v.startNumber = ++voiceCounter;

    // The voice works on its own copy, so the limits and overrides below don't touch the shared
    // zone. Envelope and loop settings are fixed here for the life of the voice, while gain, pan,
    // tuning and filter settings are read again at each render.
    v.zone = zone;
    auto& z = v.zone;
    const auto end = (unsigned int) std::min<size_t> (zone.end, playingData->pcmSize());
    z.end = end;
    // The loop is kept inside the zone and the loaded points. The checks in noteOn make end at
    // least 1, so end - 1 can't wrap.
    z.loopStart = std::min (std::max (zone.loopStart, zone.start), end - 1);
    z.loopEnd = zone.loopEnd > end ? end : std::max (zone.loopEnd, z.loopStart);
    if (modifiers.overrideEnv)
    {
        z.delaySec = 0.0f;
        z.holdSec = 0.0f;
        z.attackSec = modifiers.envAttackSec;
        z.decaySec = modifiers.envDecaySec;
        z.sustainLevel = modifiers.envSustain;
        z.releaseSec = modifiers.envReleaseSec;
    }
    // The setting is numbered differently from the zone's loop mode: 0 keeps the zone's mode, 1
    // turns looping off, 2 loops always and 3 loops until release.
    if (modifiers.loopOverride == 1)
        z.loopMode = 0;
    else if (modifiers.loopOverride == 2)
        z.loopMode = 1;
    else if (modifiers.loopOverride == 3)
        z.loopMode = 3;

    // A fixed key changes the pitch alone; the voice still remembers the key that was played.
    const int pitchKey = z.fixedKey >= 0 ? z.fixedKey : note;
    v.position = (double) z.start;
    // Pitch is in semitones: key 64 on root 60 with full key tracking and a tune of 0.5 gives 4.5.
    v.pitch = (float) (pitchKey - z.rootKey) * z.keytrack + z.tune;
    v.pitchOffset = 0.0f;
    v.level = 1.0f;
    v.pan = juce::jlimit (-1.0f, 1.0f, z.pan + pan);
    v.stageTime = 0.0f;
    v.filterLow = 0.0f;
    v.filterBand = 0.0f;

    const float vel = juce::jlimit (0.05f, 1.0f, (float) (z.fixedVelocity >= 0 ? z.fixedVelocity : velocity127) / 127.0f);
    const float sens = juce::jlimit (0.0f, 1.0f, modifiers.velocitySens);
    // Sensitivity blends between full level and a curve of power 1.5. Velocity 64 gives about 0.36
    // at full sensitivity and 0.68 at half. The floor of 0.05 above keeps the softest notes
    // audible.
    v.velocityGain = (1.0f + (std::pow (vel, 1.5f) - 1.0f) * sens * z.ampVeltrack) * z.gain;

    v.stage = z.delaySec > kStageEpsilonSec ? delayStage : attackStage;
    v.envLevel = 0.0f;
    // An attack of 2 ms or less starts at full level, which keeps drum hits sharp. A voice with a
    // delay does not take this path and ramps up once the delay is over.
    if (v.stage == attackStage && z.attackSec <= 0.002f)
    {
        v.envLevel = 1.0f;
        v.stage = z.holdSec > kStageEpsilonSec ? holdStage : decayStage;
    }
}

// Stops voices at once with no fade, unlike a release.
void SoundFontPlayer::killAllVoices()
{
    for (auto& v : voices)
        v.active = false;
}

void SoundFontPlayer::killVoicesOnTrack (int track)
{
    for (auto& v : voices)
        if (v.track == track)
            v.active = false;
}

bool SoundFontPlayer::hasActiveVoices() const
{
    for (const auto& v : voices)
        if (v.active)
            return true;
    return false;
}

// ---- rendering ----------------------------------------------------------------

void SoundFontPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track)
{
    if (playingData == nullptr || playingData->pcmSize() == 0 || buffer.getNumChannels() < 2 || numSamples < 1)
        return;
    // The range is trimmed to the buffer, so a request that overlaps its end is rendered in part.
    startSample = std::max (0, startSample);
    numSamples = std::min (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples < 1)
        return;

    // Filter states and envelopes decay towards zero, where denormal numbers can make the
    // arithmetic very slow.
    juce::ScopedNoDenormals noDenormals;
    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (1, startSample);
    const float* pcm = playingData->pcmData();
    const size_t pcmSize = playingData->pcmSize();
    // Rendering moves a voice forward, so a voice should be covered by one call per stretch of
    // time: either one call for all tracks or one per track.
    for (auto& v : voices)
        if (v.active && (track < 0 || v.track == track))
            renderVoice (v, pcm, pcmSize, left, right, numSamples);
}

void SoundFontPlayer::renderVoice (Voice& v, const float* pcm, size_t pcmSize, float* left, float* right, int numSamples) const
{
    const auto& z = v.zone;
    const size_t d = std::min<size_t> (z.end, pcmSize);
    if ((size_t) z.start + 1 >= d)
    {
        v.active = false;
        return;
    }
    // Can be fixed for the whole block, because none of the stage changes below enters the release
    // stage. Once released, a voice in mode 3 plays on past the loop to the end of the zone.
    const bool loops = (z.loopMode == 1 || (z.loopMode == 3 && v.stage != releaseStage))
                       && z.loopStart + 1 < z.loopEnd && z.loopEnd <= d;
    const double loopStart = z.loopStart;
    const double loopLength = std::max<double> (1.0, (double) z.loopEnd - (double) z.loopStart);

    const auto& m = modifiers;
    const double sr = sampleRate;
    // The number of source points per output sample. Twelve semitones up with a 44100 Hz sample at
    // 48000 Hz gives 2 * 0.91875 = 1.8375.
    const double step = std::pow (2.0, (m.fineTuneCents * 0.01 + m.coarseTune + v.pitchOffset + v.pitch) / 12.0) * (z.sampleRate / sr);
    const float gain = v.velocityGain * v.level * std::pow (10.0f, m.gainDb / 20.0f) * 0.68f;
    // Maps pan from -1..1 to an angle from 0 to a quarter circle. The squares of the two gains
    // then have a constant sum, and the centre gives about 0.707 per side.
    const float angle = (juce::jlimit (-1.0f, 1.0f, m.panOffset + v.pan) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    const float leftGain = std::cos (angle) * gain;
    const float rightGain = std::sin (angle) * gain;

    const float dt = (float) (1.0 / sr);
    const float attackIncrement = dt / std::max (z.attackSec, 0.0015f);
    // After the decay time, about 1% of the distance to the sustain level is left, since exp(-4.6)
    // is about 0.01. The release factor likewise leaves about 0.7% after the release time.
    const float decayFactor = (float) std::exp (-4.6 / (sr * std::max (z.decaySec, 0.004f)));
    const float releaseFactor = (float) std::exp (-5.0 / (sr * (v.fastRelease ? kFastReleaseSec : std::max (z.releaseSec, 0.018f))));
    const float sustain = z.sustainLevel;

    // The lower of the two cutoffs wins, so the global setting can darken a zone but not open it
    // beyond its own cutoff.
    const float cutoff = std::min (z.cutoffHz, m.filterCutoffHz);
    const float q = juce::jlimit (0.707f, 7.5f, m.filterResonance * 5.2f + z.q);
    const bool filtering = cutoff < 0.44 * sr && (cutoff < 17500.0f || m.filterResonance > 0.02f);
    const float clampedCutoff = juce::jlimit (40.0f, (float) (0.42 * sr), cutoff);
    // The recursion below is stable while f * f + 2 * f * damping stays under 4. At the largest
    // values allowed here, 0.82 and 1.414, it is about 3.
    const float f = std::min ((float) (2.0 * std::sin (juce::MathConstants<double>::pi * clampedCutoff / sr)), 0.82f);
    const float damping = juce::jlimit (0.13f, 1.414f, 1.0f / std::max (q, 0.5f));

    const double lastIndex = (double) (d - 1);
    for (int i = 0; i < numSamples; ++i)
    {
        switch (v.stage)
        {
            case delayStage:
                v.stageTime += dt;
                if (v.stageTime >= z.delaySec)
                {
                    v.stageTime = 0.0f;
                    v.stage = attackStage;
                }
                break;
            case attackStage:
                v.envLevel += attackIncrement;
                if (v.envLevel >= 1.0f)
                {
                    v.envLevel = 1.0f;
                    v.stageTime = 0.0f;
                    v.stage = z.holdSec > kStageEpsilonSec ? holdStage : decayStage;
                }
                break;
            case holdStage:
                v.envLevel = 1.0f;
                v.stageTime += dt;
                if (v.stageTime >= z.holdSec)
                    v.stage = decayStage;
                break;
            case decayStage:
                v.envLevel = sustain + (v.envLevel - sustain) * decayFactor;
                // An exponential never quite arrives, so the last 0.001 is skipped to reach the
                // sustain stage.
                if (v.envLevel <= sustain + 0.001f)
                {
                    v.envLevel = sustain;
                    v.stage = sustainStage;
                }
                break;
            case sustainStage:
                v.envLevel = sustain;
                break;
            // The release stage scales whatever level the envelope had, so a note released during
            // its attack fades from there without a jump.
            default:
                v.envLevel *= releaseFactor;
                if (v.envLevel < kSilentLevel)
                {
                    v.envLevel = 0.0f;
                    v.active = false;
                    return;
                }
                break;
        }

        if (std::floor (v.position) >= lastIndex)
        {
            if (! loops)
            {
                v.active = false;
                return;
            }
            v.position = loopStart + std::fmod (v.position - loopStart, loopLength);
        }
        const size_t index = (size_t) juce::jlimit (0.0, lastIndex, std::floor (v.position));
        // The last point of a loop is blended with the first one, which avoids a click at the
        // seam: in a loop from 100 to 110, point 109 is paired with point 100.
        const size_t next = (loops && index + 1 >= z.loopEnd) ? (size_t) z.loopStart : (index + 1 < d ? index + 1 : d - 1);
        const float frac = (float) (v.position - std::floor (v.position));
        float x = pcm[index] + frac * (pcm[next] - pcm[index]);

        if (filtering)
        {
            // The low-pass state must be updated after the band state, from its new value; the
            // stability bound above depends on this order.
            v.filterBand += f * (x - v.filterLow - damping * v.filterBand);
            v.filterLow += f * v.filterBand;
            x = v.filterLow;
        }

        left[i] += x * v.envLevel * leftGain;
        right[i] += x * v.envLevel * rightGain;

        v.position += step;
        if (loops)
        {
            // The remainder is used because one step can be longer than a short loop. In a loop
            // from 100 to 110, position 127.5 becomes 100 + 7.5 = 107.5, which also keeps the
            // fraction and so the pitch.
            if (v.position >= (double) z.loopEnd)
                v.position = loopStart + std::fmod (v.position - loopStart, loopLength);
        }
        else if (v.position >= lastIndex)
        {
            v.active = false;
            return;
        }
    }
}

// ---- edits and state ----------------------------------------------------------

SoundFontPlayer::DataPtr SoundFontPlayer::makeOverriddenData (const DataPtr& loaded, const std::vector<ZoneOverride>& overrides)
{
    // With nothing to change, the loaded data itself is returned and no tables are copied.
    if (overrides.empty() || loaded == nullptr)
        return loaded;
    // The tables are copied; the sample points stay shared.
    auto edited = std::make_shared<SoundFontData> (*loaded);
    for (const auto& o : overrides)
    {
        // Overrides that point to a bank, preset or zone this instrument lacks are skipped, and
        // the others still apply. If two name the same zone, the later one wins.
        if (o.bankIndex < 0 || (size_t) o.bankIndex >= edited->banks.size())
            continue;
        auto& presets = edited->banks[(size_t) o.bankIndex].presets;
        if (o.presetIndex < 0 || (size_t) o.presetIndex >= presets.size())
            continue;
        auto& zones = presets[(size_t) o.presetIndex].zones;
        if (o.zoneIndex < 0 || (size_t) o.zoneIndex >= zones.size())
            continue;
        applyOverride (zones[(size_t) o.zoneIndex], o);
    }
    return edited;
}

void SoundFontPlayer::applyZoneOverrides (const std::vector<ZoneOverride>& overrides)
{
    // Starts from the data as loaded, so edits don't pile up: the list must hold all wanted
    // overrides, and an empty list restores the original zones. Sounding voices stay valid because
    // the sample points are the same.
    playingData = makeOverriddenData (loadedData, overrides);
}

bool SoundFontPlayer::copyZoneAudio (int bank, int preset, int zoneIndex, juce::AudioBuffer<float>& out,
                                     double& outSampleRate, SoundFontZone& outZone) const
{
    // Indices out of range are refused here and not clamped, so a caller never gets the audio of
    // another zone. The outputs are left untouched on failure.
    if (playingData == nullptr || bank < 0 || (size_t) bank >= playingData->banks.size())
        return false;
    const auto& presets = playingData->banks[(size_t) bank].presets;
    if (preset < 0 || (size_t) preset >= presets.size())
        return false;
    const auto& zones = presets[(size_t) preset].zones;
    if (zoneIndex < 0 || (size_t) zoneIndex >= zones.size())
        return false;

    const auto& zone = zones[(size_t) zoneIndex];
    const size_t s = std::min<size_t> (zone.start, playingData->pcmSize());
    const size_t e = std::min<size_t> (zone.end, playingData->pcmSize());
    // The first test also catches a start beyond the end, so the unsigned difference after it
    // can't wrap. The second keeps the length within the int that the buffer takes.
    if (s + 1 >= e || e - s > (size_t) std::numeric_limits<int>::max())
        return false;
    out.setSize (1, (int) (e - s));
    // Copies the points as stored, without gain, tuning or filter; the returned zone carries those
    // values, edits included.
    out.copyFrom (0, 0, playingData->pcmData() + s, (int) (e - s));
    outSampleRate = zone.sampleRate;
    outZone = zone;
    return true;
}

void SoundFontPlayer::setModifiers (const Modifiers& newModifiers)
{
    modifiers = clamped (newModifiers);
}

void SoundFontPlayer::copyStateFrom (const SoundFontPlayer& source)
{
    // Voices are stopped before the data changes, as in install. Only pointers to the instrument
    // are copied, so both players share the same audio.
    releaseVoiceZones();
    loadedData = source.loadedData;
    playingData = source.playingData;
    modifiers = source.modifiers;
    bankIndex = source.bankIndex;
    presetIndex = source.presetIndex;
}
} // namespace velmora
