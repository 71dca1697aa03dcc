/*
 * Holds the built-in presets for the effects and applies a chosen one to a processor. A single
 * function builds a map from effect identifier to an ordered preset list; it runs on the first
 * request, and later requests share the same constant map. Applying a preset looks up the
 * processor's own list by its identifier, resets the parameters to their defaults, then writes the
 * few values the preset names, with flushes of the parameter tree on both sides so that the whole
 * change forms one undo step. The position passed in is an index into that list and is stored in
 * the state afterwards.
 */
#include "effects/FactoryPresets.h"

namespace velmora::fx
{
namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

// The strings are the link to the effects: the outer ones must equal a processor's effectId and
// the inner ones its parameter identifiers. Nothing checks them here. A misspelt effect identifier
// leaves that effect with an empty list, and a misspelt parameter identifier is skipped when the
// preset is applied, so the parameter stays at its default.
std::map<juce::String, std::vector<FactoryPreset>> buildTable()
{
    std::map<juce::String, std::vector<FactoryPreset>> table;
    // Takes the list by value because it is changed before being moved into the table. Capturing
    // the table by reference is fine as the lambda does not outlive this function.
    const auto add = [&table] (const char* effect, std::vector<FactoryPreset> presets) {
        // The empty value list is what makes this entry work: applying it runs the reset to
        // defaults and then has nothing to write. It also shifts the lists below by one, so the
        // compressor's "Vocal Smooth" is position 1, not 0. Stored positions depend on this order,
        // so inserting or reordering entries changes what an older index refers to.
        presets.insert (presets.begin(), FactoryPreset { "Default", {} });
        // emplace keeps the existing entry when the key is already present, so a second call for
        // the same effect would drop its presets without notice.
        table.emplace (effect, std::move (presets));
    };

    // The time, level and ratio values are spelled out in each entry, while "mix" and "scHpfHz"
    // appear in one preset apiece and otherwise fall back to their defaults. "Sidechain Duck" does
    // not switch the external key input on: that parameter is left alone by the reset and is not
    // named here, so the routing has to be made separately.
    add ("velmora.fx.compressor",
         { { "Vocal Smooth", Values { { "thresholdDb", -20 }, { "ratio", 3 }, { "attackMs", 8 }, { "releaseMs", 150 }, { "kneeDb", 6 }, { "makeupDb", 4 } } },
           { "Drum Punch", Values { { "thresholdDb", -18 }, { "ratio", 4 }, { "attackMs", 20 }, { "releaseMs", 80 }, { "kneeDb", 2 }, { "makeupDb", 3 } } },
           { "Bass Control", Values { { "thresholdDb", -22 }, { "ratio", 5 }, { "attackMs", 10 }, { "releaseMs", 120 }, { "kneeDb", 3 }, { "makeupDb", 4 } } },
           { "Glue Bus", Values { { "thresholdDb", -14 }, { "ratio", 2 }, { "attackMs", 30 }, { "releaseMs", 300 }, { "kneeDb", 6 }, { "makeupDb", 2 } } },
           { "Parallel Crush", Values { { "thresholdDb", -34 }, { "ratio", 12 }, { "attackMs", 1 }, { "releaseMs", 80 }, { "kneeDb", 2 }, { "makeupDb", 8 }, { "mix", 0.4f } } },
           { "Sidechain Duck", Values { { "thresholdDb", -28 }, { "ratio", 10 }, { "attackMs", 0.5f }, { "releaseMs", 160 }, { "kneeDb", 1 }, { "makeupDb", 0 }, { "scHpfHz", 100 } } },
           { "Transparent Peak", Values { { "thresholdDb", -6 }, { "ratio", 8 }, { "attackMs", 0.3f }, { "releaseMs", 60 }, { "kneeDb", 4 }, { "makeupDb", 0 } } } });

    // These six name the same five parameters, so for those the declared defaults have no
    // influence on the result. The oversampling switch is written even where it is 0, which keeps
    // "Drum Bus Safety" and "Fast Peak Catch" independent of how that default may be set.
    add ("velmora.fx.limiter",
         { { "Transparent Master", Values { { "inputGainDb", 3 }, { "ceilingDb", -0.3f }, { "releaseMs", 120 }, { "lookaheadMs", 2 }, { "truePeakOversample", 1 } } },
           { "Loud Master", Values { { "inputGainDb", 8 }, { "ceilingDb", -0.3f }, { "releaseMs", 80 }, { "lookaheadMs", 2 }, { "truePeakOversample", 1 } } },
           { "Drum Bus Safety", Values { { "inputGainDb", 2 }, { "ceilingDb", -1 }, { "releaseMs", 40 }, { "lookaheadMs", 1 }, { "truePeakOversample", 0 } } },
           { "Streaming Safe", Values { { "inputGainDb", 4 }, { "ceilingDb", -1 }, { "releaseMs", 150 }, { "lookaheadMs", 3 }, { "truePeakOversample", 1 } } },
           { "Fast Peak Catch", Values { { "inputGainDb", 2 }, { "ceilingDb", -0.5f }, { "releaseMs", 20 }, { "lookaheadMs", 0.5f }, { "truePeakOversample", 0 } } },
           { "Slow Glue Limit", Values { { "inputGainDb", 4 }, { "ceilingDb", -0.5f }, { "releaseMs", 400 }, { "lookaheadMs", 5 }, { "truePeakOversample", 1 } } } });

    // Again a full set of five values per preset. "knee" runs from 0 in "Hard Drum Clip" to 1 in
    // "Soft Tape Warmth" and "Gentle Tanh", and the output gain is at or below 0 dB throughout, so
    // no preset adds level after the clipping.
    add ("velmora.fx.clipper",
         { { "Soft Tape Warmth", Values { { "driveDb", 6 }, { "ceilingDb", -3 }, { "knee", 1 }, { "oversampling", 2 }, { "outputGainDb", -2 } } },
           { "Hard Drum Clip", Values { { "driveDb", 8 }, { "ceilingDb", -1 }, { "knee", 0 }, { "oversampling", 2 }, { "outputGainDb", -1 } } },
           { "Bass Saturator", Values { { "driveDb", 10 }, { "ceilingDb", -4 }, { "knee", 0.7f }, { "oversampling", 2 }, { "outputGainDb", -2 } } },
           { "Master Shave", Values { { "driveDb", 2 }, { "ceilingDb", -0.3f }, { "knee", 0.3f }, { "oversampling", 2 }, { "outputGainDb", 0 } } },
           { "Fuzz Wall", Values { { "driveDb", 22 }, { "ceilingDb", -6 }, { "knee", 0.2f }, { "oversampling", 1 }, { "outputGainDb", -4 } } },
           { "Gentle Tanh", Values { { "driveDb", 4 }, { "ceilingDb", -2 }, { "knee", 1 }, { "oversampling", 1 }, { "outputGainDb", -1 } } } });

    // These are sparse on purpose of the reset: a preset names just what differs from the
    // defaults. Going from "Full Mono" to "Swap Channels" brings the width back although the
    // second entry does not mention it. A new preset here therefore relies on the defaults in the
    // effect's layout, and changing one of those changes the sound of presets that omit it.
    add ("velmora.fx.utility",
         { { "Bass Mono 120", Values { { "bassMonoEnabled", 1 }, { "bassMonoFreqHz", 120 } } },
           { "Club Mono Low End", Values { { "bassMonoEnabled", 1 }, { "bassMonoFreqHz", 200 }, { "width", 1.1f }, { "dcFilter", 1 } } },
           { "Wide Mix", Values { { "width", 1.5f } } },
           { "Narrow Focus", Values { { "width", 0.6f } } },
           { "Full Mono", Values { { "width", 0 } } },
           { "Swap Channels", Values { { "swapLR", 1 } } },
           { "Phase Flip Left", Values { { "invertLeft", 1 } } },
           { "Trim -6 dB", Values { { "gainDb", -6 } } } });

    // Each entry sets "active" to 1, so picking one engages the repeater at once, and "Default"
    // returns the switch to its declared default. "division" is a choice index rather than a note
    // length: "Tape Stop Down" and "Half-Beat Hold" share index 3 and differ in the pitch step and
    // decay.
    add ("velmora.fx.repeater",
         { { "Stutter 1/16", Values { { "active", 1 }, { "division", 4 }, { "decay", 1 }, { "mix", 1 } } },
           { "Roll 1/32", Values { { "active", 1 }, { "division", 5 }, { "decay", 0.9f }, { "mix", 1 } } },
           { "Tape Stop Down", Values { { "active", 1 }, { "division", 3 }, { "pitchStepSt", -3 }, { "decay", 0.6f }, { "mix", 1 } } },
           { "Rising Glitch", Values { { "active", 1 }, { "division", 5 }, { "pitchStepSt", 2 }, { "decay", 0.8f }, { "mix", 1 } } },
           { "Reverse Echo", Values { { "active", 1 }, { "division", 2 }, { "reverse", 1 }, { "decay", 0.7f }, { "mix", 0.8f } } },
           { "Triplet Loop", Values { { "active", 1 }, { "division", 7 }, { "decay", 1 }, { "mix", 1 } } },
           { "Half-Beat Hold", Values { { "active", 1 }, { "division", 3 }, { "decay", 1 }, { "mix", 1 } } } });

    // Depth and the two amounts are given in each preset; the time factor, crossover frequencies
    // and band gains are named where they matter. "Bass Tightener", for example, moves the lower
    // crossover to 160 Hz and adds 1 dB to the low band, leaving the upper crossover and the time
    // at their defaults.
    add ("velmora.fx.multiband",
         { { "Full Band Squash", Values { { "depth", 0.6f }, { "upwardAmount", 0.8f }, { "downwardAmount", 0.8f }, { "time", 1 } } },
           { "Gentle Lift", Values { { "depth", 0.25f }, { "upwardAmount", 0.6f }, { "downwardAmount", 0.3f }, { "time", 1.2f } } },
           { "Aggressive EDM", Values { { "depth", 0.8f }, { "upwardAmount", 1 }, { "downwardAmount", 1 }, { "time", 0.6f }, { "highGainDb", 2 } } },
           { "Vocal Sheen", Values { { "depth", 0.4f }, { "upwardAmount", 0.7f }, { "downwardAmount", 0.5f }, { "midHighFreqHz", 3500 }, { "highGainDb", 2 } } },
           { "Drum Bus Squeeze", Values { { "depth", 0.5f }, { "upwardAmount", 0.5f }, { "downwardAmount", 0.9f }, { "time", 0.5f } } },
           { "Bass Tightener", Values { { "depth", 0.6f }, { "upwardAmount", 0.2f }, { "downwardAmount", 0.9f }, { "lowMidFreqHz", 160 }, { "lowGainDb", 1 } } },
           { "Air Expander", Values { { "depth", 0.35f }, { "upwardAmount", 0.9f }, { "downwardAmount", 0.2f }, { "midHighFreqHz", 5000 }, { "highGainDb", 3 } } } });

    // Attack and sustain are signed, with negative values used for softening or shortening, as in
    // "Tight Kick" at 0.5 and -0.5. A sustain of 0 is written out in "Soften Attack" and "Safe
    // Clip Hit" so that these do not depend on the default. The latter pairs the output soft clip
    // with -3 dB of gain.
    add ("velmora.fx.transient",
         { { "Punchy Drums", Values { { "attack", 0.6f }, { "sustain", -0.1f } } },
           { "Tight Kick", Values { { "attack", 0.5f }, { "sustain", -0.5f }, { "speed", 1.5f } } },
           { "Room Bloom", Values { { "attack", -0.1f }, { "sustain", 0.6f }, { "speed", 0.7f } } },
           { "Soften Attack", Values { { "attack", -0.6f }, { "sustain", 0 } } },
           { "Snap Snare", Values { { "attack", 0.8f }, { "sustain", -0.2f }, { "speed", 1.8f } } },
           { "Pluck Boost", Values { { "attack", 0.4f }, { "sustain", 0.2f } } },
           { "Safe Clip Hit", Values { { "attack", 1 }, { "sustain", 0 }, { "softClipOut", 1 }, { "outputGainDb", -3 } } } });

    // "mix" is given in each entry, which matters because the two blended ones, "Crunchy Parallel"
    // at 0.4 and "Subtle Dirt" at 0.5, sit beside fully wet ones. Jitter, dither and the
    // pre-filter are named just where used.
    add ("velmora.fx.bitcrusher",
         { { "12-bit Sampler", Values { { "bitDepth", 12 }, { "downsampleRateHz", 32000 }, { "preFilterHz", 12000 }, { "mix", 1 } } },
           { "Gritty 26k Sampler", Values { { "bitDepth", 12 }, { "downsampleRateHz", 26040 }, { "jitter", 0.1f }, { "preFilterHz", 9000 }, { "mix", 1 } } },
           { "8-bit Console", Values { { "bitDepth", 8 }, { "downsampleRateHz", 16000 }, { "mix", 1 } } },
           { "Lo-Fi Telephone", Values { { "bitDepth", 6 }, { "downsampleRateHz", 8000 }, { "preFilterHz", 3500 }, { "dither", 1 }, { "mix", 1 } } },
           { "Crunchy Parallel", Values { { "bitDepth", 6 }, { "downsampleRateHz", 11025 }, { "mix", 0.4f } } },
           { "Broken DAC", Values { { "bitDepth", 4 }, { "downsampleRateHz", 6000 }, { "jitter", 0.6f }, { "mix", 1 } } },
           { "Subtle Dirt", Values { { "bitDepth", 14 }, { "downsampleRateHz", 30000 }, { "jitter", 0.05f }, { "mix", 0.5f } } } });

    // "mode", "lfoShape" and "lfoDivision" are choice indices, so a 0 there selects the first
    // choice and does not mean off: "High-Pass Rise" uses division 0 with the LFO running at depth
    // 0.6. The two synced presets give a division, while "Slow Sweep" and "Notch Phase" give a
    // rate in Hz and leave the sync switch at its default.
    add ("velmora.fx.filter",
         { { "Warm Lowpass", Values { { "mode", 1 }, { "cutoffHz", 2500 }, { "resonance", 0.2f }, { "driveDb", 3 } } },
           { "Telephone Band", Values { { "mode", 4 }, { "cutoffHz", 1500 }, { "resonance", 0.4f } } },
           { "Slow Sweep", Values { { "mode", 1 }, { "cutoffHz", 800 }, { "resonance", 0.5f }, { "lfoRateHz", 0.1f }, { "lfoShape", 0 }, { "lfoDepth", 0.8f } } },
           { "Auto-Wah", Values { { "mode", 4 }, { "cutoffHz", 700 }, { "resonance", 0.7f }, { "envAmount", 0.8f } } },
           { "Synced Gater", Values { { "mode", 1 }, { "cutoffHz", 900 }, { "resonance", 0.5f }, { "lfoSync", 1 }, { "lfoDivision", 5 }, { "lfoShape", 3 }, { "lfoDepth", 0.7f } } },
           { "High-Pass Rise", Values { { "mode", 3 }, { "cutoffHz", 200 }, { "resonance", 0.3f }, { "lfoSync", 1 }, { "lfoDivision", 0 }, { "lfoShape", 2 }, { "lfoDepth", 0.6f } } },
           { "Notch Phase", Values { { "mode", 5 }, { "cutoffHz", 1000 }, { "resonance", 0.6f }, { "lfoRateHz", 0.3f }, { "lfoDepth", 0.7f } } },
           { "Acid Squelch", Values { { "mode", 1 }, { "cutoffHz", 600 }, { "resonance", 0.9f }, { "driveDb", 10 }, { "envAmount", 0.6f } } } });

    // Sync decides which pair of time values is given. "Slap & Tape Space" turns it off and sets
    // 110 and 125 ms; the other six turn it on and set left and right division indices instead.
    // Keep the switch and the matching pair together when adding an entry, or the times named may
    // not be the ones in use.
    add ("velmora.fx.delay",
         { { "Slap & Tape Space", Values { { "syncToBpm", 0 }, { "timeLeftMs", 110 }, { "timeRightMs", 125 }, { "feedback", 0.15f }, { "lpfHz", 5000 }, { "tapeWow", 0.3f }, { "mix", 0.25f } } },
           { "Dotted Eighth", Values { { "syncToBpm", 1 }, { "divLeft", 6 }, { "divRight", 6 }, { "feedback", 0.4f }, { "mix", 0.28f } } },
           { "Ping-Pong Quarter", Values { { "syncToBpm", 1 }, { "divLeft", 3 }, { "divRight", 3 }, { "pingPong", 1 }, { "feedback", 0.45f }, { "mix", 0.3f } } },
           { "Dub Echo", Values { { "syncToBpm", 1 }, { "divLeft", 3 }, { "divRight", 6 }, { "feedback", 0.75f }, { "hpfHz", 250 }, { "lpfHz", 3500 }, { "tapeWow", 0.6f }, { "mix", 0.35f } } },
           { "Wide Triplets", Values { { "syncToBpm", 1 }, { "divLeft", 8 }, { "divRight", 5 }, { "feedback", 0.35f }, { "mix", 0.3f } } },
           { "Bright Sixteenths", Values { { "syncToBpm", 1 }, { "divLeft", 7 }, { "divRight", 7 }, { "feedback", 0.3f }, { "hpfHz", 400 }, { "lpfHz", 12000 }, { "mix", 0.22f } } },
           { "Tape Wobble", Values { { "syncToBpm", 1 }, { "divLeft", 3 }, { "divRight", 4 }, { "feedback", 0.5f }, { "lpfHz", 3000 }, { "tapeWow", 0.9f }, { "mix", 0.3f } } } });

    // "Endless Freeze" is the one entry that sets "freeze"; leaving it for another preset puts the
    // switch back to its default through the reset. "shimmerPitchSt" is written in the first three
    // presets, with values 0, 1 and 2, and the remaining four take the default.
    add ("velmora.fx.shimmer",
         { { "Heavenly Hall", Values { { "decaySec", 6 }, { "shimmerMix", 0.45f }, { "shimmerPitchSt", 0 }, { "mix", 0.4f }, { "dampingHz", 9000 } } },
           { "Fifth Glow", Values { { "decaySec", 5 }, { "shimmerMix", 0.4f }, { "shimmerPitchSt", 1 }, { "mix", 0.35f } } },
           { "Dark Abyss", Values { { "decaySec", 10 }, { "size", 2 }, { "shimmerMix", 0.3f }, { "shimmerPitchSt", 2 }, { "dampingHz", 3000 }, { "mix", 0.45f } } },
           { "Small Bright Room", Values { { "decaySec", 1.2f }, { "size", 0.5f }, { "preDelayMs", 5 }, { "shimmerMix", 0.1f }, { "dampingHz", 14000 }, { "mix", 0.25f } } },
           { "Endless Freeze", Values { { "decaySec", 15 }, { "shimmerMix", 0.5f }, { "freeze", 1 }, { "mix", 0.6f } } },
           { "Cathedral Pad", Values { { "decaySec", 12 }, { "size", 1.8f }, { "preDelayMs", 60 }, { "shimmerMix", 0.55f }, { "mix", 0.5f } } },
           { "Subtle Air", Values { { "decaySec", 2.5f }, { "shimmerMix", 0.2f }, { "lowCutHz", 300 }, { "mix", 0.15f } } } });

    // The modulation depth is below the centre delay in each preset, the closest pairs being 4
    // against 6 ms in "Vintage 80s" and 12 against 15 ms in "Seasick Pitch". Keeping that relation
    // leaves a positive delay if the depth is swung about the centre.
    add ("velmora.fx.chorus",
         { { "Lush Ensemble", Values { { "rateHz", 0.5f }, { "depthMs", 6 }, { "centerDelayMs", 10 }, { "stereoSpread", 1 }, { "mix", 0.5f } } },
           { "Subtle Widen", Values { { "rateHz", 0.3f }, { "depthMs", 2 }, { "centerDelayMs", 7 }, { "stereoSpread", 1 }, { "mix", 0.3f } } },
           { "Vintage 80s", Values { { "rateHz", 0.8f }, { "depthMs", 4 }, { "centerDelayMs", 6 }, { "feedback", 0.2f }, { "mix", 0.5f } } },
           { "Seasick Pitch", Values { { "rateHz", 3 }, { "depthMs", 12 }, { "centerDelayMs", 15 }, { "mix", 0.6f } } },
           { "Mono-Safe Thick", Values { { "rateHz", 0.6f }, { "depthMs", 3 }, { "centerDelayMs", 12 }, { "stereoSpread", 0.3f }, { "hpfHz", 200 }, { "mix", 0.45f } } },
           { "Flutter Doubler", Values { { "rateHz", 6 }, { "depthMs", 1 }, { "centerDelayMs", 20 }, { "mix", 0.5f } } } });

    // The mode 0 presets name "stages" and the two mode 1 presets leave it out. The number is a
    // choice index, not a count: "Deep 12-Stage" stores 3. "Synced Sweep" gives a division in
    // place of a rate, and "Hollow Flanger" is the entry with negative feedback.
    add ("velmora.fx.phaser",
         { { "Classic Phaser", Values { { "mode", 0 }, { "stages", 0 }, { "rateHz", 0.4f }, { "depth", 0.7f }, { "centerFreqHz", 800 }, { "feedback", 0.5f }, { "mix", 0.5f } } },
           { "Deep 12-Stage", Values { { "mode", 0 }, { "stages", 3 }, { "rateHz", 0.2f }, { "depth", 0.9f }, { "centerFreqHz", 1000 }, { "feedback", 0.7f }, { "mix", 0.5f } } },
           { "Synced Sweep", Values { { "mode", 0 }, { "stages", 2 }, { "syncToBpm", 1 }, { "division", 3 }, { "depth", 0.8f }, { "feedback", 0.5f }, { "mix", 0.5f } } },
           { "Jet Flanger", Values { { "mode", 1 }, { "rateHz", 0.15f }, { "depth", 0.8f }, { "centerFreqHz", 600 }, { "feedback", 0.7f }, { "mix", 0.5f } } },
           { "Hollow Flanger", Values { { "mode", 1 }, { "rateHz", 0.3f }, { "depth", 0.6f }, { "feedback", -0.7f }, { "mix", 0.5f } } },
           { "Subtle Movement", Values { { "mode", 0 }, { "stages", 0 }, { "rateHz", 0.15f }, { "depth", 0.4f }, { "feedback", 0.2f }, { "stereoPhaseDeg", 120 }, { "mix", 0.3f } } } });

    // The carrier frequency sets the character. At 6 Hz in "AM Tremolo" it lies below the range
    // heard as pitch, so multiplying by it pulses the level, whereas 120 Hz and above yields new
    // sum and difference tones. "Detuned Wide" leaves the waveform at its default.
    add ("velmora.fx.ringmod",
         { { "Bell Tones", Values { { "carrierFreqHz", 880 }, { "waveform", 0 }, { "mix", 0.6f } } },
           { "Robot Voice", Values { { "carrierFreqHz", 120 }, { "waveform", 2 }, { "mix", 0.8f } } },
           { "Metallic Shimmer", Values { { "carrierFreqHz", 2400 }, { "waveform", 1 }, { "lfoRateHz", 0.5f }, { "lfoDepth", 0.3f }, { "stereoSpreadHz", 20 }, { "mix", 0.5f } } },
           { "Warbling Transmission", Values { { "carrierFreqHz", 300 }, { "waveform", 3 }, { "lfoRateHz", 4 }, { "lfoDepth", 0.6f }, { "mix", 0.7f } } },
           { "AM Tremolo", Values { { "carrierFreqHz", 6 }, { "waveform", 1 }, { "rectify", 1 }, { "mix", 0.8f } } },
           { "Detuned Wide", Values { { "carrierFreqHz", 440 }, { "stereoSpreadHz", 30 }, { "mix", 0.4f } } } });

    // No entry picks an impulse response; the values shape the pre-delay, filtering, width and mix
    // around it. "Cab Sim (100%)" sets the mix to 1 because a speaker simulation replaces the dry
    // signal, while the room settings stay at 0.4 or less.
    add ("velmora.fx.convolution",
         { { "Natural Room", Values { { "preDelayMs", 5 }, { "mix", 0.25f } } },
           { "Big Hall", Values { { "preDelayMs", 30 }, { "stereoWidth", 1.3f }, { "mix", 0.4f } } },
           { "Dark Plate", Values { { "preDelayMs", 10 }, { "lpfHz", 5000 }, { "mix", 0.3f } } },
           { "Cab Sim (100%)", Values { { "mix", 1 }, { "hpfHz", 70 }, { "lpfHz", 9000 }, { "stereoWidth", 0.8f } } },
           { "Wide Space", Values { { "preDelayMs", 20 }, { "stereoWidth", 1.8f }, { "mix", 0.35f } } },
           { "Tight Ambience", Values { { "preDelayMs", 0 }, { "hpfHz", 200 }, { "lpfHz", 10000 }, { "mix", 0.15f } } } });

    // Each preset names six of the gate's eight parameters, so the key high-pass and the mix
    // return to 20 Hz and 1. In "Vocal Breath" the gate opens at -45 dB, starts its hold countdown
    // below -51 dB (45 plus 6 of hysteresis) and falls to a gain of about 0.18, the linear form of
    // -15 dB. The hold of 0 in "Trance Chop" closes the gate on the first sample below the band.
    add ("velmora.fx.gate",
         { { "Tight Drums", Values { { "thresholdDb", -34 }, { "rangeDb", -70 }, { "attackMs", 0.2f }, { "holdMs", 40 }, { "releaseMs", 90 }, { "hysteresisDb", 5 } } },
           { "Kick Clean-Up", Values { { "thresholdDb", -30 }, { "rangeDb", -80 }, { "attackMs", 0.1f }, { "holdMs", 20 }, { "releaseMs", 60 }, { "hysteresisDb", 4 } } },
           { "Vocal Breath", Values { { "thresholdDb", -45 }, { "rangeDb", -15 }, { "attackMs", 2 }, { "holdMs", 50 }, { "releaseMs", 200 }, { "hysteresisDb", 6 } } },
           { "Guitar Hiss", Values { { "thresholdDb", -55 }, { "rangeDb", -40 }, { "attackMs", 1 }, { "holdMs", 80 }, { "releaseMs", 250 }, { "hysteresisDb", 6 } } },
           { "Trance Chop", Values { { "thresholdDb", -20 }, { "rangeDb", -80 }, { "attackMs", 0.1f }, { "holdMs", 0 }, { "releaseMs", 20 }, { "hysteresisDb", 2 } } },
           { "Gentle Expander", Values { { "thresholdDb", -40 }, { "rangeDb", -12 }, { "attackMs", 5 }, { "holdMs", 30 }, { "releaseMs", 320 }, { "hysteresisDb", 8 } } } });

    // "Harmonics Only" sets "solo" to 1 and omits the harmonics blend, which then takes its
    // default. The next preset chosen clears the solo through the reset, since none of the others
    // names it.
    add ("velmora.fx.exciter",
         { { "Vocal Air", Values { { "freqHz", 6000 }, { "driveDb", 10 }, { "harmonics", 0.7f }, { "amount", 0.35f } } },
           { "Hi-Hat Sparkle", Values { { "freqHz", 9000 }, { "driveDb", 8 }, { "harmonics", 0.4f }, { "amount", 0.3f } } },
           { "Synth Presence", Values { { "freqHz", 2500 }, { "driveDb", 12 }, { "harmonics", 0.5f }, { "amount", 0.35f } } },
           { "Tube Glow", Values { { "freqHz", 1500 }, { "driveDb", 16 }, { "harmonics", 0.85f }, { "amount", 0.3f } } },
           { "Master Shine", Values { { "freqHz", 8000 }, { "driveDb", 6 }, { "harmonics", 0.6f }, { "amount", 0.15f } } },
           { "Harsh Edge", Values { { "freqHz", 3000 }, { "driveDb", 24 }, { "harmonics", 0.2f }, { "amount", 0.6f } } },
           { "Harmonics Only", Values { { "freqHz", 4000 }, { "driveDb", 14 }, { "amount", 0.8f }, { "solo", 1 } } } });

    // "Drum Bus Smash" is the parallel one, with a mix of 0.6; the others omit the mix and get the
    // default of 1. With a softness of 1, "Soft Saturator" is bounded by the tanh curve at the
    // ceiling, so the gain reduction that follows finds no peak above it.
    add ("velmora.fx.maximizer",
         { { "Transparent +4", Values { { "gainDb", 4 }, { "ceilingDb", -0.3f }, { "releaseMs", 160 }, { "softness", 0.1f } } },
           { "Loud Master", Values { { "gainDb", 9 }, { "ceilingDb", -0.3f }, { "releaseMs", 100 }, { "softness", 0.35f } } },
           { "Club Slam", Values { { "gainDb", 14 }, { "ceilingDb", -0.2f }, { "releaseMs", 60 }, { "softness", 0.5f } } },
           { "Drum Bus Smash", Values { { "gainDb", 10 }, { "ceilingDb", -1 }, { "releaseMs", 40 }, { "softness", 0.6f }, { "mix", 0.6f } } },
           { "Streaming Safe", Values { { "gainDb", 6 }, { "ceilingDb", -1 }, { "releaseMs", 180 }, { "softness", 0.2f } } },
           { "Soft Saturator", Values { { "gainDb", 8 }, { "ceilingDb", -3 }, { "releaseMs", 250 }, { "softness", 1 } } } });

    // The two hum presets differ in frequency alone, matching 50 and 60 Hz mains. Identifiers
    // belong to one effect: "harmonics" takes whole numbers up to 5 here but fractions in the
    // exciter's list. Cut depths are written as positive decibels.
    add ("velmora.fx.notch",
         { { "50 Hz Hum", Values { { "freqHz", 50 }, { "q", 25 }, { "depthDb", 50 }, { "harmonics", 4 } } },
           { "60 Hz Hum", Values { { "freqHz", 60 }, { "q", 25 }, { "depthDb", 50 }, { "harmonics", 4 } } },
           { "Vocal Sibilance", Values { { "freqHz", 6800 }, { "q", 4 }, { "depthDb", 12 } } },
           { "Boxy Cut", Values { { "freqHz", 420 }, { "q", 3 }, { "depthDb", 9 } } },
           { "Comb Sweep", Values { { "freqHz", 400 }, { "q", 6 }, { "depthDb", 30 }, { "harmonics", 5 }, { "lfoRateHz", 0.4f }, { "lfoDepthOct", 1.2f } } },
           { "Hollow Phase", Values { { "freqHz", 1200 }, { "q", 2 }, { "depthDb", 40 }, { "harmonics", 3 }, { "lfoRateHz", 1.5f }, { "lfoDepthOct", 0.6f }, { "mix", 0.7f } } } });

    // "Mono To Stereo" keeps the width at 1 and relies on a decorrelation of 0.9, since a mono
    // source has no left-right difference to scale. Preset names such as "Narrow Focus" also occur
    // under other effects, so a name identifies a preset just within its own list.
    add ("velmora.fx.stereoexpander",
         { { "Subtle Widen", Values { { "width", 1.2f }, { "decorrelate", 0.1f } } },
           { "Wide Pad", Values { { "width", 1.8f }, { "decorrelate", 0.45f }, { "monoBelowHz", 150 } } },
           { "Mono To Stereo", Values { { "width", 1 }, { "decorrelate", 0.9f }, { "monoBelowHz", 120 } } },
           { "Tight Bass", Values { { "width", 1.3f }, { "monoBelowHz", 250 } } },
           { "Mono Check", Values { { "monoCheck", 1 } } },
           { "Narrow Focus", Values { { "width", 0.6f }, { "centerDb", 1.5f } } },
           { "Huge", Values { { "width", 2.4f }, { "decorrelate", 0.7f }, { "monoBelowHz", 200 }, { "centerDb", -1.5f } } } });

    // "cabinet" is a choice index, and "British 4x12" and "Dark Off-Axis" share index 2 with
    // different microphone settings. Reordering the cabinet choices in the effect would make these
    // entries select other cabinets.
    add ("velmora.fx.cabinet",
         { { "British 4x12", Values { { "cabinet", 2 }, { "mic", 0.2f }, { "proximity", 0.25f }, { "room", 0.15f } } },
           { "Open Back Chime", Values { { "cabinet", 0 }, { "mic", 0.1f }, { "presenceDb", 2 }, { "room", 0.2f } } },
           { "Tight Combo", Values { { "cabinet", 1 }, { "mic", 0.35f }, { "room", 0.1f }, { "highCutHz", 7000 } } },
           { "Bass Rig 4x10", Values { { "cabinet", 3 }, { "mic", 0.15f }, { "proximity", 0.35f }, { "room", 0.05f } } },
           { "Fat 1x15", Values { { "cabinet", 4 }, { "mic", 0.2f }, { "lowDb", 2 }, { "room", 0.05f } } },
           { "Lo-Fi Radio", Values { { "cabinet", 5 }, { "mic", 0.5f }, { "room", 0.05f }, { "outputDb", 3 } } },
           { "Dark Off-Axis", Values { { "cabinet", 2 }, { "mic", 0.9f }, { "presenceDb", -2 }, { "room", 0.3f } } } });

    return table;
}
} // namespace

// The reference stays valid for the rest of the program, so callers may keep it or pointers into
// the lists.
const std::map<juce::String, std::vector<FactoryPreset>>& getFactoryPresets()
{
    // Initialisation of a local static is thread-safe, and concurrent first callers wait for it.
    // That first call allocates many strings and vectors, so it should happen outside the audio
    // callback.
    static const auto table = buildTable();
    return table;
}

// Returns a reference in both cases, so an effect without presets needs no special handling by the
// caller beyond an empty list.
const std::vector<FactoryPreset>& getFactoryPresetsFor (const NativeFxProcessor& processor)
{
    // Static so that the reference returned for an unknown identifier does not point to a
    // destroyed local.
    static const std::vector<FactoryPreset> none;
    const auto& table = getFactoryPresets();
    const auto it = table.find (processor.effectId);
    return it != table.end() ? it->second : none;
}

// Resetting first makes the result depend on the chosen preset alone and not on what was set
// before. The order is fixed: flush earlier edits, open the transaction, reset, write the preset's
// values, flush again, then record the position.
void NativeFxProcessor::applyFactoryPreset (int position)
{
    const auto& presets = getFactoryPresetsFor (*this);
    // Rejects a bad position before the undo history or a parameter is touched. With an empty list
    // the size is 0, so any position returns here. The cast keeps the comparison signed.
    if (position < 0 || position >= (int) presets.size())
        return;

    // A change still waiting for the tree's timer belongs to the step before;
    // flushed inside the transaction it would be undone together with the preset.
    (void) apvts.copyState();
    // Parameter changes flushed from here on are grouped under this name, so one undo takes back
    // the reset and the preset values together.
    undoManager.beginNewTransaction ("Preset");

    // The engine's sidechain routing owns this switch, so no preset may undo it.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() != "useExternalSidechain")
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // Preset values are in the parameter's own units while the host call expects 0 to 1, hence the
    // conversion through the parameter's range. The lookup yields null for an identifier the
    // effect lacks, and that value is skipped. This loop has no exception for
    // "useExternalSidechain", so the switch is preserved just as long as no preset names it.
    for (const auto& [id, value] : presets[(size_t) position].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // The tree takes parameter values on a timer; flush now so the changes land
    // in this transaction rather than in whatever the user does next.
    (void) apvts.copyState();
    // The null undo manager keeps the index out of the undo history: it is a record of the last
    // preset picked, not one of the changes in the transaction.
    apvts.state.setProperty ("presetIndex", position, nullptr);
}
} // namespace velmora::fx
