/*
 * Registers the speaker settings with a JUCE host, converts their values to and from display text,
 * and gathers the raw values into one SpeakerParams. addParameters must have filled the host's
 * tree before attach runs, because attach looks the pointers up by identifier. read then only
 * loads through those pointers, so it takes no lock and allocates nothing. The identifier list and
 * the Index enum must keep the same order, since attach fills its slots by position.
 */
#include "shared/speaker/SpeakerParameters.h"

#include <cmath>

namespace retrospeaker
{
juce::String percentText (float value)
{
    // Rounds to the nearest whole percent, halves away from zero: 0.125 gives 12.5 and shows
    // "13%".
    return juce::String (std::lround (value * 100.0f)) + "%";
}

juce::String toneText (float value)
{
    const auto n = std::lround (value * 100.0f);
    // Testing the rounded number keeps tiny tilts from showing as "Dark 0": -0.004 rounds to 0 and
    // shows "Flat".
    if (n == 0)
        return "Flat";
    return n < 0 ? "Dark " + juce::String (-n) : "Bright " + juce::String (n);
}

juce::String levelText (float value)
{
    return juce::String (value, 1) + " dB";
}

// Typed text is read in the units the parameter shows, with or without its
// sign and words, so what a host shows can be typed back.
float percentValue (const juce::String& text)
{
    // Text without a number parses as 0, and "250" is limited to 1.
    return juce::jlimit (0.0f, 1.0f, text.trim().trimCharactersAtEnd ("% ").getFloatValue() / 100.0f);
}

float toneValue (const juce::String& text)
{
    const auto t = text.trim();
    float amount = 0.0f;
    // The word alone decides the sign, so "Dark 30" and "Dark -30" both give -0.3. A bare "-30"
    // keeps its own sign.
    if (t.startsWithIgnoreCase ("flat"))
        amount = 0.0f;
    else if (t.startsWithIgnoreCase ("dark"))
        amount = -std::abs (t.substring (4).getFloatValue());
    else if (t.startsWithIgnoreCase ("bright"))
        amount = std::abs (t.substring (6).getFloatValue());
    else
        amount = t.getFloatValue();
    return juce::jlimit (-1.0f, 1.0f, amount / 100.0f);
}

namespace
{
using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

void addPercent (Params& parameters, const char* id, const char* name, float defaultValue)
{
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 2 }, name, juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return percentText (v); })
            .withValueFromStringFunction ([] (const juce::String& text) { return percentValue (text); })));
}

juce::StringArray modelNames()
{
    juce::StringArray names;
    // Keeps table order, so the choice index is also the row number that setModel uses.
    for (const auto& model : speakerModels)
        names.add (model.name);
    return names;
}
} // namespace

void addParameters (Params& parameters)
{
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "spkModel", 2 }, "Speaker Model",
                                                                        modelNames(), 0));
    addPercent (parameters, "spkMix", "Speaker Mix", 1.0f);
    addPercent (parameters, "spkDrive", "Speaker Drive", 0.5f);
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "spkTone", 2 }, "Speaker Tone", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return toneText (v); })
            .withValueFromStringFunction ([] (const juce::String& text) { return toneValue (text); })));
    // The 0.1 step matches the single decimal in levelText. With no parser given, JUCE reads typed
    // text itself.
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "spkLevel", 2 }, "Speaker Level", juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withStringFromValueFunction ([] (float v, int) { return levelText (v); })));
    addPercent (parameters, "spkHum", "Mains Hum", 0.0f);
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "spkHumFreq", 2 }, "Hum Frequency",
                                                                        juce::StringArray { "50 Hz", "60 Hz" }, 0));
    addPercent (parameters, "spkHiss", "Tape Hiss", 0.0f);
    addPercent (parameters, "spkCable", "Bad Cable", 0.0f);
    addPercent (parameters, "spkWow", "Wow & Flutter", 0.0f);
    addPercent (parameters, "spkRoom", "Bedroom", 0.0f);
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "spkPower", 3 }, "Speaker Power", true));
}

void SpeakerParamRefs::attach (juce::AudioProcessorValueTreeState& tree)
{
    // An identifier the tree lacks leaves a null slot, which read replaces with a fallback.
    for (int i = 0; i < numParameters; ++i)
        refs[i] = tree.getRawParameterValue (parameterIds[i]);
}

SpeakerParams SpeakerParamRefs::read() const
{
    SpeakerParams p;
    // Without a model pointer the whole result stays at the struct's defaults, whatever the other
    // slots hold.
    if (refs[model] == nullptr)
        return p;

    // Relaxed order is enough because no value depends on having seen another.
    const auto value = [this] (Index i, float fallback)
    { return refs[i] != nullptr ? refs[i]->load (std::memory_order_relaxed) : fallback; };

    // The choice index arrives as a float, so it is rounded rather than truncated.
    p.model = (int32_t) std::lround (value (model, 0.0f));
    p.mix = value (mix, p.mix);
    p.drive = value (drive, p.drive);
    p.tone = value (tone, p.tone);
    p.levelDb = value (level, p.levelDb);
    p.hum = value (hum, p.hum);
    p.hum60 = value (humFreq, 0.0f) >= 0.5f;
    p.hiss = value (hiss, p.hiss);
    p.cable = value (cable, p.cable);
    p.wow = value (wow, p.wow);
    p.room = value (room, p.room);
    // A host without the power parameter counts as switched on.
    p.enabled = value (power, 1.0f) >= 0.5f;
    return p;
}
} // namespace retrospeaker
