/*
 * Plain value types that describe one entry of the song's instrument pool. An Instrument holds the
 * fields of all kinds side by side, and its sampler pads nest zones, layers and sample parameters
 * by value, so copying one copies everything below it. Equality is memberwise throughout: a new
 * field takes part by itself, lists must match in order, and floats are compared exactly. The
 * types do not check ranges; code that fills them has to.
 */
#pragma once

#include "document/ArpGateSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
inline constexpr int kMaxInstruments = 256;

// Values of Instrument::kind.
enum InstrumentKind : int
{
    // The enum is unscoped with int beneath, so its values go straight into the int field
    // Instrument::kind, which can also hold numbers not listed here.
    Sampler = 0,
    Synth = 1,
    VST3 = 2,
    MidiOut = 3,
    SoundFont = 4
};

struct LfoSettings
{
    int shape = 0;
    float rateHz = 5.0f;
    float fadeInSec = 0.0f;
    float toPitchSemis = 0.0f;
    float toCutoffOct = 0.0f;
    float toAmp = 0.0f;
    float toPan = 0.0f;

    bool operator== (const LfoSettings&) const = default;
};

// Playback parameters of one sample (a slot, a pad or a pad's velocity zone).
struct SampleSlotParams
{
    int colorIndex = 0;
    bool muted = false;
    bool solo = false;
    bool reverse = false;
    // Start and end are fractions of the sample's length; 0 and 1 together play all of it.
    float startNorm = 0.0f;
    float endNorm = 1.0f;
    float tuneSemis = 0.0f;
    float fineCents = 0.0f;
    float gainDb = 0.0f;
    float pan = 0.0f;
    int chokeGroup = 0;
    // The times below keep their values while this is off, and they still count in the comparison:
    // two slots with the envelope off but different decay times are unequal.
    bool volEnvEnabled = false;
    float volAttackSec = 0.001f;
    float volHoldSec = 0.08f;
    float volDecaySec = 0.35f;
    float volSustain = 0.0f;
    float volReleaseSec = 0.035f;
    float fltEnvAmountOct = 0.0f;
    float fltAttackSec = 0.001f;
    float fltDecaySec = 0.3f;
    float fltSustain = 0.0f;
    float fltReleaseSec = 0.2f;
    float keyTrack = 0.0f;
    float velToCutoffOct = 0.0f;
    LfoSettings lfo1;
    LfoSettings lfo2;
    bool pitchEnvEnabled = false;
    float pitchEnvAmount = 0.0f;
    float pitchEnvDecaySec = 0.08f;
    float velToVolume = 0.85f;
    float velToPitch = 0.0f;
    int engineMode = 0;
    bool filterEnabled = false;
    float lowCutHz = 20.0f;
    float highCutHz = 20000.0f;
    float filterReso = 0.0f;
    bool compEnabled = false;
    float compAmount = 0.0f;
    float drive = 0.0f;
    float stereoWidth = 1.0f;

    bool operator== (const SampleSlotParams&) const = default;
};

// Carries a full set of sample parameters but no file of its own, unlike PadLayer, which names a
// file and adjusts only gain and tuning. The default range takes in velocities 1 to 127.
struct PadVelocityZone
{
    int velLo = 1;
    int velHi = 127;
    SampleSlotParams params;

    bool operator== (const PadVelocityZone&) const = default;
};

struct PadLayer
{
    juce::String name;
    juce::String sampleFilePath;
    int velLo = 1;
    int velHi = 127;
    float gainDb = 0.0f;
    float tuneSemis = 0.0f;

    bool operator== (const PadLayer&) const = default;
};

struct SamplerPad
{
    // Each pad carries its own number, and 0..63 matches the largest layout, which shows 64 pads.
    int padIndex = 0; // 0..63
    juce::String name;
    juce::String sampleFilePath;
    bool cleared = false;
    int loopMode = 0; // 0 none, 1 forward, 2 ping-pong
    int loopStart = 0;
    int loopEnd = 0;
    int rootNote = 60;
    bool isOneShot = true;
    SampleSlotParams params;
    std::vector<PadVelocityZone> velZones;
    bool velInterp = false;
    std::vector<PadLayer> layers;
    int mainVelLo = 1;
    int mainVelHi = 127;
    int rrMode = 0;

    bool operator== (const SamplerPad&) const = default;
};

// Gain, pan and tuning default to 0, which leaves the SoundFont's own values as they are.
struct Sf2Modifiers
{
    float gainDb = 0.0f;
    float panOffset = 0.0f;
    int coarseTune = 0;
    float fineTuneCents = 0.0f;
    float velocitySens = 1.0f;
    float filterCutoffHz = 19900.0f;
    float filterResonance = 0.0f;
    bool overrideEnv = false;
    float envAttackSec = 0.005f;
    float envDecaySec = 0.25f;
    float envSustain = 0.85f;
    float envReleaseSec = 0.18f;
    int loopOverride = 0;
    int maxPolyphony = 32;

    bool operator== (const Sf2Modifiers&) const = default;
};

// One edited zone of a SoundFont; made by the zone editor from the zone's own values.
struct Sf2ZoneOverride
{
    // Bank, preset and zone index together name the zone this entry belongs to.
    int bankIndex = 0;
    int presetIndex = 0;
    int zoneIndex = 0;
    int keyLo = 0;
    int keyHi = 127;
    int velLo = 0;
    int velHi = 127;
    int rootKey = 60;
    int sampleMode = 0;
    int loopStartRel = 0;
    int loopEndRel = 0;
    float tuneSemitones = 0.0f;
    float pan = 0.0f;
    float gainDb = 0.0f;
    float filterCutoffHz = 19900.0f;
    float filterQ = 0.707f;
    float attackSec = 0.0015f;
    float decaySec = 0.002f;
    float sustainLvl = 1.0f;
    float releaseSec = 0.015f;
    bool muted = false;

    bool operator== (const Sf2ZoneOverride&) const = default;
};

// One entry of the song's instrument pool; the kind decides which fields are used.
struct Instrument
{
    juce::String name { "Instrument" };
    // A default-made Instrument is a synth. Fields that belong to other kinds are still compared,
    // so two synths that differ only in sf2FilePath are unequal.
    int kind = InstrumentKind::Synth;
    arpgate::Settings arpGate;
    int synthPreset = 0;
    // -1 means no slot, since 0 is a valid index.
    int sampleSlot = -1;
    juce::String sampleFilePath;
    int sampleLoopMode = 0;
    int sampleLoopStart = 0;
    int sampleLoopEnd = 0;
    int sampleRootNote = 60;
    bool sampleOneShot = true;
    float sampleFineCents = 0.0f;
    // The single sample plays a tracker's volume (SampleSlot::trackerVolume);
    // instruments made by a module import set it.
    bool sampleTrackerVolume = false;
    // Layout 1 has no case of its own in padCountForLayout and so gives 16 pads.
    int samplerPadLayout = 1;
    int samplerBaseNote = 36;
    std::vector<SamplerPad> samplerPads;
    juce::String sf2FilePath;
    Sf2Modifiers sf2Modifiers;
    std::vector<Sf2ZoneOverride> sf2ZoneOverrides;
    int midiChannel = 1;
    int bankIndex = 0;
    int programIndex = 0;
    juce::String bankName;
    juce::String presetName;
    juce::String pluginId;
    juce::String pluginName;
    juce::String pluginStateBase64;

    bool operator== (const Instrument&) const = default;
};

// Number of pads a pad layout shows: 8 for layout 0, 64 for 3, 25 for 4, else 16.
int padCountForLayout (int samplerPadLayout) noexcept;
} // namespace velmora
