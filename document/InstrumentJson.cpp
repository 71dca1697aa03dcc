// JSON form of an instrument of the pool and of the sampler's parameter block.
// The one-line text of an instrument's object also serves as its fingerprint
// when pattern bundles are merged, so equal instruments must give equal text.
#include "document/JsonFields.h"
#include "document/ProjectSerializer.h"

#include <cmath>
#include <limits>

namespace velmora
{
using jsonfields::Fields;
using jsonfields::ObjectBuilder;

namespace
{
// Stands for a range with only a lower end. The int conversion behind the readers already
// saturates at this same value, so clamping to it cuts nothing at the top; only the lower end
// acts, for instance turning a loopStart of -5 into 0.
constexpr int kNoUpperLimit = std::numeric_limits<int>::max();

// One list of keys per record serves writing and reading: the visitor gets each
// key with its field and, where the reader clamps, its range.
template <typename Params, typename Visitor>
void visitLfo (Params& l, Visitor&& v)
{
    // The order of these calls is the order of the keys in the written text, because ObjectBuilder
    // keeps insertion order. Moving a line here or in the lists below changes the text of an
    // instrument that has not changed itself.
    v ("shape", l.shape, 0, 4);
    v ("rateHz", l.rateHz, 0.05f, 30.0f);
    v ("fadeInSec", l.fadeInSec, 0.0f, 4.0f);
    v ("toPitchSemis", l.toPitchSemis, -12.0f, 12.0f);
    v ("toCutoffOct", l.toCutoffOct, -6.0f, 6.0f);
    v ("toAmp", l.toAmp, 0.0f, 1.0f);
    v ("toPan", l.toPan, 0.0f, 1.0f);
}

// Holds only the plain values; lfo1 and lfo2 are nested objects and are handled by
// writeSampleSlotParams and readSampleSlotParams. For a pad these keys land directly in the pad's
// own object, so a new key here must differ from every key padToJson sets, or one value would
// overwrite the other.
template <typename Params, typename Visitor>
void visitSampleSlotScalars (Params& p, Visitor&& v)
{
    v ("colorIndex", p.colorIndex, 0, 7);
    v ("muted", p.muted);
    v ("solo", p.solo);
    v ("reverse", p.reverse);
    v ("startNorm", p.startNorm, 0.0f, 0.98f);
    v ("endNorm", p.endNorm, 0.02f, 1.0f);
    v ("tuneSemis", p.tuneSemis, -24.0f, 24.0f);
    v ("fineCents", p.fineCents, -100.0f, 100.0f);
    v ("gainDb", p.gainDb, -36.0f, 12.0f);
    v ("pan", p.pan, -1.0f, 1.0f);
    v ("chokeGroup", p.chokeGroup, 0, 8);
    v ("volEnvEnabled", p.volEnvEnabled);
    v ("volAttackSec", p.volAttackSec, 0.0f, 2.0f);
    v ("volHoldSec", p.volHoldSec, 0.0f, 2.0f);
    v ("volDecaySec", p.volDecaySec, 0.005f, 5.0f);
    v ("pitchEnvEnabled", p.pitchEnvEnabled);
    v ("pitchEnvAmount", p.pitchEnvAmount, -24.0f, 24.0f);
    v ("pitchEnvDecaySec", p.pitchEnvDecaySec, 0.005f, 1.0f);
    v ("velToVolume", p.velToVolume, 0.0f, 1.0f);
    v ("velToPitch", p.velToPitch, -12.0f, 12.0f);
    v ("engineMode", p.engineMode, 0, 3);
    v ("filterEnabled", p.filterEnabled);
    v ("lowCutHz", p.lowCutHz, 20.0f, 4000.0f);
    v ("highCutHz", p.highCutHz, 200.0f, 20000.0f);
    v ("filterReso", p.filterReso, 0.0f, 1.0f);
    v ("compEnabled", p.compEnabled);
    v ("compAmount", p.compAmount, 0.0f, 1.0f);
    v ("drive", p.drive, 0.0f, 1.0f);
    v ("stereoWidth", p.stereoWidth, 0.0f, 2.0f);
    v ("volSustain", p.volSustain, 0.0f, 1.0f);
    v ("volReleaseSec", p.volReleaseSec, 0.002f, 8.0f);
    v ("fltEnvAmountOct", p.fltEnvAmountOct, -6.0f, 6.0f);
    v ("fltAttackSec", p.fltAttackSec, 0.0f, 4.0f);
    v ("fltDecaySec", p.fltDecaySec, 0.005f, 8.0f);
    v ("fltSustain", p.fltSustain, 0.0f, 1.0f);
    v ("fltReleaseSec", p.fltReleaseSec, 0.005f, 8.0f);
    v ("keyTrack", p.keyTrack, 0.0f, 1.0f);
    v ("velToCutoffOct", p.velToCutoffOct, -4.0f, 4.0f);
}

// The reader uses this list in "if present" mode, so a key missing from the JSON leaves the
// modifier at its current value. The zone override list below is read in "always" mode instead,
// where a missing key counts as 0.
template <typename Mods, typename Visitor>
void visitSf2Modifiers (Mods& m, Visitor&& v)
{
    v ("gainDb", m.gainDb, -24.0f, 12.0f);
    v ("panOffset", m.panOffset, -1.0f, 1.0f);
    v ("coarseTune", m.coarseTune, -24, 24);
    v ("fineTuneCents", m.fineTuneCents, -100.0f, 100.0f);
    v ("velocitySens", m.velocitySens, 0.0f, 1.0f);
    v ("filterCutoffHz", m.filterCutoffHz, 40.0f, 19900.0f);
    v ("filterResonance", m.filterResonance, 0.0f, 1.0f);
    v ("overrideEnv", m.overrideEnv);
    v ("envAttackSec", m.envAttackSec, 0.001f, 5.0f);
    v ("envDecaySec", m.envDecaySec, 0.005f, 10.0f);
    v ("envSustain", m.envSustain, 0.0f, 1.0f);
    v ("envReleaseSec", m.envReleaseSec, 0.01f, 10.0f);
    v ("loopOverride", m.loopOverride, 0, 3);
    v ("maxPolyphony", m.maxPolyphony, 1, 48);
}

// The upper ends of keyHi and velHi start at the lower end just read.
template <typename Zone, typename Visitor>
void visitSf2ZoneOverride (Zone& z, Visitor&& v)
{
    v ("bankIndex", z.bankIndex);
    v ("presetIndex", z.presetIndex);
    v ("zoneIndex", z.zoneIndex);
    v ("keyLo", z.keyLo, 0, 127);
    // keyLo has to be visited before this line, since its clamped value is the lower end here. A
    // file with keyLo 60 and keyHi 48 gives 60 to 60. As keyLo is at most 127 by then, the lower
    // end cannot pass the upper one, which std::clamp requires. velLo and velHi depend on each
    // other in the same way.
    v ("keyHi", z.keyHi, (int) z.keyLo, 127);
    v ("velLo", z.velLo, 0, 127);
    v ("velHi", z.velHi, (int) z.velLo, 127);
    v ("rootKey", z.rootKey, 0, 127);
    // Has no range because zoneOverrideFromJson reduces it to its low two bits after the visit.
    v ("sampleMode", z.sampleMode);
    v ("loopStartRel", z.loopStartRel, 0, kNoUpperLimit);
    v ("loopEndRel", z.loopEndRel, 0, kNoUpperLimit);
    v ("tuneSemitones", z.tuneSemitones, -48.0f, 48.0f);
    v ("pan", z.pan, -1.0f, 1.0f);
    v ("gainDb", z.gainDb, -36.0f, 12.0f);
    v ("filterCutoffHz", z.filterCutoffHz, 40.0f, 19900.0f);
    v ("filterQ", z.filterQ, 0.707f, 8.0f);
    v ("attackSec", z.attackSec, 0.0015f, 12.0f);
    v ("decaySec", z.decaySec, 0.002f, 20.0f);
    v ("sustainLvl", z.sustainLvl, 0.0f, 1.0f);
    v ("releaseSec", z.releaseSec, 0.015f, 12.0f);
    v ("muted", z.muted);
}

struct WriteVisitor
{
    ObjectBuilder& out;

    template <typename T>
    void operator() (const char* key, const T& field) { out.set (key, field); }

    // The range is ignored when writing: a field outside it goes into the text unchanged and is
    // pulled in only when read back. One T is deduced from the field and both ends, so a float
    // field needs float bounds; writing 1 for 1.0f in a list would not compile.
    template <typename T>
    void operator() (const char* key, const T& field, T, T) { out.set (key, field); }
};

// Reads each key "if present" (the field keeps its value) or "always" (a
// missing key reads as 0 or false), then clamps into the range when one is given.
struct ReadVisitor
{
    const Fields& in;
    bool onlyIfPresent;

    template <typename T>
    void operator() (const char* key, T& field)
    {
        // The type of the field picks the conversion, so a number of the wrong kind is converted
        // rather than rejected: 2.7 read into an int field gives 2.
        if (! onlyIfPresent || in.has (key))
            field = in.get<T> (key);
    }

    template <typename T>
    void operator() (const char* key, T& field, T lo, T hi)
    {
        (*this) (key, field);
        // The clamp also runs when the key was missing. In "always" mode the result is then the
        // value in the range closest to 0, not 0 itself: a zone override without decaySec gets
        // 0.002, and one without filterCutoffHz gets 40.
        field = std::clamp (field, lo, hi);
    }
};

// The returned var shares ownership of the reference-counted object, so the object outlives the
// builder that made it.
juce::var lfoToJson (const LfoSettings& lfo)
{
    ObjectBuilder out;
    visitLfo (lfo, WriteVisitor { out });
    return out.toVar();
}

// A value that is missing or not an object leaves the LFO wholly untouched, without even clamping
// it. An object with only some of the keys changes those and clamps all the fields.
void lfoFromJson (const juce::var& value, LfoSettings& lfo)
{
    const Fields f (value);
    if (f.isObject())
        visitLfo (lfo, ReadVisitor { f, true });
}

// Decides whether instrumentToJson leaves the "arpGate" object out. Settings that pass are not
// stored at all, so these constants must agree with what a new instrument holds, or the settings
// would change on reload.
bool arpGateIsDefault (const arpgate::Settings& s)
{
    // Levels within 0.004 of 1 count as 1: 0.997 passes and 0.99 does not. Two instruments that
    // differ only by such a small amount, and are otherwise at these values, therefore give the
    // same text.
    const auto near = [] (float x) { return std::abs (x - 1.0f) <= 0.004f; };
    return s.rate == 2 && ! s.arpOn && s.mode == 0 && s.octaves == 1 && s.legato && near (s.length)
        && ! s.gateOn && s.gateSteps == 16 && std::all_of (s.gate.begin(), s.gate.end(), near);
}

juce::var arpGateToJson (const arpgate::Settings& s)
{
    // All gate levels are stored, also those beyond gateSteps, so the unused steps survive saving
    // and loading.
    juce::Array<juce::var> gate;
    for (const auto level : s.gate)
        gate.add ((double) level);

    return ObjectBuilder()
        .set ("rate", s.rate)
        .set ("arpOn", s.arpOn)
        .set ("mode", s.mode)
        .set ("octaves", s.octaves)
        .set ("length", s.length)
        .set ("legato", s.legato)
        .set ("gateOn", s.gateOn)
        .set ("gateSteps", s.gateSteps)
        .set ("gate", gate)
        .toVar();
}

// No range is applied while the fields are read; they are left to the sanitise() call at the end,
// which must stay after the last assignment so that it sees every value from the file.
void arpGateFromJson (const Fields& f, arpgate::Settings& s)
{
    s.rate = f.get<int> ("rate");
    s.arpOn = f.get<bool> ("arpOn");
    s.mode = f.get<int> ("mode");
    f.readIfPresent ("octaves", s.octaves);
    f.readIfPresent ("length", s.length);
    // Without a "legato" key the flag follows from the note length: 1.0 gives true and 0.5 gives
    // false. The length must therefore be read first. The threshold sits just below 1 to allow for
    // rounding.
    s.legato = f.has ("legato") ? f.get<bool> ("legato") : s.length >= 0.999f;
    s.gateOn = f.get<bool> ("gateOn");
    f.readIfPresent ("gateSteps", s.gateSteps);
    // The pointer stays valid after the temporary var is gone, because the object behind f still
    // holds the same shared array. Extra elements are ignored, and a shorter array leaves the
    // remaining steps at their current level.
    if (const auto* gate = f["gate"].getArray())
        for (int i = 0; i < std::min (gate->size(), arpgate::kGateStepCount); ++i)
            s.gate[(size_t) i] = jsonfields::toFloat (gate->getReference (i));
    s.sanitise();
}

juce::var layerToJson (const PadLayer& layer)
{
    return ObjectBuilder()
        .set ("name", layer.name)
        .set ("sampleFilePath", layer.sampleFilePath)
        .set ("velLo", layer.velLo)
        .set ("velHi", layer.velHi)
        .set ("gainDb", layer.gainDb)
        .set ("tuneSemis", layer.tuneSemis)
        .toVar();
}

PadLayer layerFromJson (const Fields& f)
{
    PadLayer layer;
    layer.name = f.get<juce::String> ("name");
    layer.sampleFilePath = f.get<juce::String> ("sampleFilePath");
    // A missing velLo reads as 0 and is raised to 1. It is read before velHi because it serves as
    // that one's lower end: velLo 100 with velHi 20, or with no velHi, gives 100 to 100.
    layer.velLo = f.get ("velLo", 1, 127);
    layer.velHi = f.get ("velHi", layer.velLo, 127);
    layer.gainDb = f.get ("gainDb", -60.0f, 24.0f);
    layer.tuneSemis = f.get ("tuneSemis", -48.0f, 48.0f);
    return layer;
}

juce::var zoneToJson (const PadVelocityZone& zone)
{
    // A velocity zone keeps its slot parameters in a "params" object of their own, whereas
    // padToJson writes the same keys straight into the pad.
    ObjectBuilder params;
    writeSampleSlotParams (params.dynamicObject(), zone.params);
    return ObjectBuilder().set ("velLo", zone.velLo).set ("velHi", zone.velHi).set ("params", params.toVar()).toVar();
}

PadVelocityZone zoneFromJson (const Fields& f)
{
    PadVelocityZone zone;
    zone.velLo = f.get ("velLo", 1, 127);
    zone.velHi = f.get ("velHi", zone.velLo, 127);
    // Without a "params" object the zone keeps the parameters it was constructed with.
    if (const auto* params = f["params"].getDynamicObject())
        readSampleSlotParams (*params, zone.params);
    return zone;
}

juce::var padToJson (const SamplerPad& pad)
{
    ObjectBuilder out;
    out.set ("padIndex", pad.padIndex)
        .set ("name", pad.name)
        .set ("sampleFilePath", pad.sampleFilePath)
        .set ("cleared", pad.cleared)
        .set ("loopMode", pad.loopMode)
        .set ("loopStart", pad.loopStart)
        .set ("loopEnd", pad.loopEnd)
        .set ("rootNote", pad.rootNote)
        .set ("isOneShot", pad.isOneShot);
    // Adds the slot parameters to the pad's own object, between "isOneShot" and "velInterp". The
    // position matters only for the text, as the reader looks keys up by name.
    writeSampleSlotParams (out.dynamicObject(), pad.params);
    out.set ("velInterp", pad.velInterp);

    if (! pad.velZones.empty())
    {
        juce::Array<juce::var> zones;
        for (const auto& zone : pad.velZones)
            zones.add (zoneToJson (zone));
        out.set ("velZones", zones);
    }

    if (! pad.layers.empty())
    {
        juce::Array<juce::var> layers;
        for (const auto& layer : pad.layers)
            layers.add (layerToJson (layer));
        // The main velocity range and rrMode are stored only together with layers, and padFromJson
        // looks for them only when there is a "layers" array. For a pad without layers, these
        // three values are not kept.
        out.set ("mainVelLo", pad.mainVelLo).set ("mainVelHi", pad.mainVelHi).set ("rrMode", pad.rrMode).set ("layers", layers);
    }
    return out.toVar();
}

// The caller must have checked f.isObject(), because the object pointer is dereferenced below
// without a test. instrumentFromJson does so for each array element and skips the others.
SamplerPad padFromJson (const Fields& f)
{
    SamplerPad pad;
    pad.padIndex = f.get ("padIndex", 0, 63);
    pad.name = f.get<juce::String> ("name");
    pad.sampleFilePath = f.get<juce::String> ("sampleFilePath");
    pad.cleared = f.get<bool> ("cleared");
    pad.loopMode = f.get ("loopMode", 0, 2);
    pad.loopStart = f.get ("loopStart", 0, kNoUpperLimit);
    pad.loopEnd = f.get ("loopEnd", 0, kNoUpperLimit);
    f.readIfPresent ("rootNote", pad.rootNote, 0, 127);
    f.readIfPresent ("isOneShot", pad.isOneShot);
    readSampleSlotParams (*f.dynamicObject(), pad.params);
    f.readIfPresent ("velInterp", pad.velInterp);

    if (const auto* zones = f["velZones"].getArray())
        for (const auto& element : *zones)
            if (const Fields zone (element); zone.isObject())
                pad.velZones.push_back (zoneFromJson (zone));

    if (const auto* layers = f["layers"].getArray())
    {
        // These come before the layers and in this order, since mainVelLo is the lower end for
        // mainVelHi. If only mainVelLo is present, mainVelHi keeps its value but is raised to
        // mainVelLo where it lies below.
        f.readIfPresent ("mainVelLo", pad.mainVelLo, 1, 127);
        f.readIfPresent ("mainVelHi", pad.mainVelHi, pad.mainVelLo, 127);
        pad.rrMode = f.get ("rrMode", 0, 1);
        for (const auto& element : *layers)
        {
            const Fields layer (element);
            if (! layer.isObject())
                continue;
            auto read = layerFromJson (layer);
            // A layer without a sample path is dropped, so a pad can come back with fewer layers
            // than its JSON lists.
            if (read.sampleFilePath.isNotEmpty())
                pad.layers.push_back (std::move (read));
        }
    }
    return pad;
}

juce::var zoneOverrideToJson (const Sf2ZoneOverride& zone)
{
    ObjectBuilder out;
    visitSf2ZoneOverride (zone, WriteVisitor { out });
    return out.toVar();
}

Sf2ZoneOverride zoneOverrideFromJson (const Fields& f)
{
    Sf2ZoneOverride zone;
    visitSf2ZoneOverride (zone, ReadVisitor { f, false });
    // Keeps the low two bits, so the result is 0 to 3 for any input. Unlike a clamp this wraps: 4
    // becomes 0 and 5 becomes 1.
    zone.sampleMode &= 3;
    return zone;
}

juce::String nameForKind (int kind)
{
    switch (kind)
    {
        case InstrumentKind::Synth: return "Synth";
        case InstrumentKind::VST3: return "VST3";
        case InstrumentKind::MidiOut: return "MIDI Out";
        case InstrumentKind::SoundFont: return "SoundFont";
        // Catches every other number too, which can occur because instrumentFromJson reads the
        // kind without a range.
        default: return "Sampler";
    }
}
} // namespace

// A plugin name wins whatever the kind is; the kind's name is used only when there is none.
juce::String instrumentFallbackName (const Instrument& instrument)
{
    return instrument.pluginName.isNotEmpty() ? instrument.pluginName : nameForKind (instrument.kind);
}

void writeSampleSlotParams (juce::DynamicObject& target, const SampleSlotParams& params)
{
    // This builder works on the caller's object, so keys already there stay. The LFOs become
    // nested objects because both use the same key names and would overwrite each other side by
    // side.
    ObjectBuilder out (target);
    visitSampleSlotScalars (params, WriteVisitor { out });
    out.set ("lfo1", lfoToJson (params.lfo1)).set ("lfo2", lfoToJson (params.lfo2));
}

void readSampleSlotParams (const juce::DynamicObject& source, SampleSlotParams& params)
{
    const Fields f (source);
    visitSampleSlotScalars (params, ReadVisitor { f, true });
    // A missing "lfo1" yields a void var, which lfoFromJson ignores, so that LFO keeps its
    // settings.
    lfoFromJson (f["lfo1"], params.lfo1);
    lfoFromJson (f["lfo2"], params.lfo2);
}

juce::var ProjectSerializer::instrumentToJson (const Instrument& instrument)
{
    ObjectBuilder out;
    out.set ("name", instrument.name)
        .set ("kind", instrument.kind)
        .set ("synthPreset", instrument.synthPreset)
        .set ("sampleSlot", instrument.sampleSlot)
        .set ("sampleFilePath", instrument.sampleFilePath)
        .set ("sampleLoopMode", instrument.sampleLoopMode)
        .set ("sampleLoopStart", instrument.sampleLoopStart)
        .set ("sampleLoopEnd", instrument.sampleLoopEnd)
        .set ("sampleRootNote", instrument.sampleRootNote)
        .set ("sampleOneShot", instrument.sampleOneShot)
        .set ("sampleFineCents", instrument.sampleFineCents)
        .set ("samplerPadLayout", instrument.samplerPadLayout)
        .set ("samplerBaseNote", instrument.samplerBaseNote);
    // Written only when true, so the key's absence stands for false. The arpGate, pad and zone
    // override members below are likewise left out when they have nothing to tell, which keeps the
    // text of plain instruments short.
    if (instrument.sampleTrackerVolume)
        out.set ("sampleTrackerVolume", true);

    if (! arpGateIsDefault (instrument.arpGate))
        out.set ("arpGate", arpGateToJson (instrument.arpGate));

    if (! instrument.samplerPads.empty())
    {
        juce::Array<juce::var> pads;
        for (const auto& pad : instrument.samplerPads)
            pads.add (padToJson (pad));
        out.set ("samplerPads", pads);
    }

    // The modifiers are written for every kind of instrument, even when none was changed.
    ObjectBuilder modifiers;
    visitSf2Modifiers (instrument.sf2Modifiers, WriteVisitor { modifiers });
    out.set ("sf2FilePath", instrument.sf2FilePath).set ("sf2Modifiers", modifiers.toVar());

    if (! instrument.sf2ZoneOverrides.empty())
    {
        juce::Array<juce::var> zones;
        for (const auto& zone : instrument.sf2ZoneOverrides)
            zones.add (zoneOverrideToJson (zone));
        out.set ("sf2ZoneOverrides", zones);
    }

    out.set ("midiChannel", instrument.midiChannel)
        .set ("bankIndex", instrument.bankIndex)
        .set ("programIndex", instrument.programIndex)
        .set ("bankName", instrument.bankName)
        .set ("presetName", instrument.presetName)
        .set ("pluginId", instrument.pluginId)
        .set ("pluginName", instrument.pluginName)
        .set ("pluginStateBase64", instrument.pluginStateBase64);
    return out.toVar();
}

// Returns false, with the instrument untouched, only when the value is not an object; wrong or
// missing members never fail. Pads and zone overrides are appended and many missing keys keep the
// current value, so the caller has to pass a newly made instrument to get exactly what the JSON
// describes.
bool ProjectSerializer::instrumentFromJson (const juce::var& value, Instrument& instrument)
{
    const Fields f (value);
    if (! f.isObject())
        return false;

    f.readIfPresent ("name", instrument.name);
    instrument.kind = f.get<int> ("kind");
    instrument.synthPreset = f.get<int> ("synthPreset");
    f.readIfPresent ("sampleSlot", instrument.sampleSlot);
    f.readIfPresent ("sampleFilePath", instrument.sampleFilePath);
    f.readIfPresent ("sampleLoopMode", instrument.sampleLoopMode, 0, 2);
    f.readIfPresent ("sampleLoopStart", instrument.sampleLoopStart, 0, kNoUpperLimit);
    f.readIfPresent ("sampleLoopEnd", instrument.sampleLoopEnd, 0, kNoUpperLimit);
    f.readIfPresent ("sampleRootNote", instrument.sampleRootNote, 0, 127);
    f.readIfPresent ("sampleOneShot", instrument.sampleOneShot);
    f.readIfPresent ("sampleFineCents", instrument.sampleFineCents, -100.0f, 100.0f);
    f.readIfPresent ("sampleTrackerVolume", instrument.sampleTrackerVolume);
    f.readIfPresent ("samplerPadLayout", instrument.samplerPadLayout, 0, 5);
    f.readIfPresent ("samplerBaseNote", instrument.samplerBaseNote, 0, 120);

    if (const Fields arp (f["arpGate"]); arp.isObject())
        arpGateFromJson (arp, instrument.arpGate);

    if (const auto* pads = f["samplerPads"].getArray())
        for (const auto& element : *pads)
            if (const Fields pad (element); pad.isObject())
                instrument.samplerPads.push_back (padFromJson (pad));

    f.readIfPresent ("sf2FilePath", instrument.sf2FilePath);
    if (const Fields modifiers (f["sf2Modifiers"]); modifiers.isObject())
        visitSf2Modifiers (instrument.sf2Modifiers, ReadVisitor { modifiers, true });

    if (const auto* zones = f["sf2ZoneOverrides"].getArray())
        for (const auto& element : *zones)
            if (const Fields zone (element); zone.isObject())
                instrument.sf2ZoneOverrides.push_back (zoneOverrideFromJson (zone));

    f.readIfPresent ("midiChannel", instrument.midiChannel, 1, 16);
    f.readIfPresent ("bankIndex", instrument.bankIndex);
    f.readIfPresent ("programIndex", instrument.programIndex);
    // From here on a missing key empties the field instead of keeping it, unlike "name" or
    // "sf2FilePath" above.
    instrument.bankName = f.get<juce::String> ("bankName");
    instrument.presetName = f.get<juce::String> ("presetName");
    instrument.pluginId = f.get<juce::String> ("pluginId");
    instrument.pluginName = f.get<juce::String> ("pluginName");
    instrument.pluginStateBase64 = f.get<juce::String> ("pluginStateBase64");
    return true;
}
} // namespace velmora
