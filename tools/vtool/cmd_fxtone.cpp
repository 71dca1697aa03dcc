/*
 * Measures how a native tone effect changes sine waves and, for the notch and the cabinet, reads
 * the response curve that the effect reports itself. The command line is applied to one effect
 * instance first, then the effect is prepared, and after that each requested frequency is run
 * through its block processing with a reset in front. Measured gains and curve values end up in
 * one JSON object with the parameter values, so the two can be compared at the same frequency.
 */
#include "FxCommon.h"
#include "Vtool.h"

#include "effects/CabinetFx.h"
#include "effects/NativeFxRegistry.h"
#include "effects/NotchFx.h"

#include <cmath>
#include <numbers>

namespace
{
using velmora::fx::NativeFxProcessor;
using vtool::fxcommon::isNumber;

// One bad entry rejects the whole list, and so does a list without entries. Both limits are
// excluded: at 48000 Hz, 23999 passes while 0 and 24000 fail. On failure out may already hold the
// entries before the bad one, so a caller must not use it.
bool parseFrequencies (const juce::String& list, double sampleRate, juce::Array<double>& out)
{
    for (const auto& item : juce::StringArray::fromTokens (list, ",", ""))
    {
        if (! isNumber (item) || item.getDoubleValue() <= 0.0 || item.getDoubleValue() >= sampleRate * 0.5)
            return false;
        out.add (item.getDoubleValue());
    }
    return ! out.isEmpty();
}

// Correlates the samples with a cosine and a sine at hz, which picks out that frequency whatever
// its phase. A sine of amplitude A sums to about A * length / 2, so the factor 2 / length gives A
// back. The span should hold whole cycles, as one second does for a whole-number hz; otherwise a
// small error remains.
double toneAmplitude (const float* samples, double hz, double sampleRate, int start, int length)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * hz * i / sampleRate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / length;
}

// Two seconds of a 0.25 sine in both channels through the real block path;
// the gain is read from the last second.
juce::var measureGain (NativeFxProcessor& fx, double hz, double sampleRate)
{
    constexpr float amplitude = 0.25f;
    const auto second = (int) sampleRate;
    juce::AudioBuffer<float> audio (2, 2 * second);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto sample = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * i / sampleRate);
        audio.setSample (0, i, sample);
        audio.setSample (1, i, sample);
    }

    // One instance serves the whole list, so it is reset here instead of starting from the state
    // the previous tone left.
    fx.reset();
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        // The last block can be shorter: at 48000 Hz the 96000 samples make 187 blocks of 512 and
        // one of 256.
        const auto count = juce::jmin (512, audio.getNumSamples() - start);
        // This buffer refers to the channel data of audio without copying it, so the effect's
        // output replaces the input and is read from audio afterwards.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, count);
        fx.processBlock (block, midi);
    }

    auto db = [&] (int channel) {
        // Skipping the first second leaves the effect's settling out of the result. An output
        // amplitude of 0.125 gives a gain of 0.5, about -6.02 dB.
        const auto gain = toneAmplitude (audio.getReadPointer (channel), hz, sampleRate, second, second) / amplitude;
        // The floor keeps the logarithm finite: a silent channel reads -180 dB.
        return 20.0 * std::log10 (juce::jmax (gain, 1.0e-9));
    };
    return vtool::object ({ { "hz", hz }, { "leftDb", db (0) }, { "rightDb", db (1) } });
}

int runFxTone (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("missing effect identifier");

    auto fx = velmora::fx::createNativeFx (args[0]);
    if (fx == nullptr)
        return vtool::fail ("Unknown Velmora native effect: " + args[0]);

    double sampleRate = 48000.0;
    juce::String gainList, responseList;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto option = args[i];
        if (i + 1 >= args.size())
            return vtool::fail ("missing value after " + option);

        const auto value = args[++i];
        juce::String error;
        if (option == "--rate")
        {
            if (! vtool::fxcommon::parseRate (value, sampleRate, error))
                return vtool::fail (error);
        }
        else if (option == "--set")
        {
            if (! vtool::fxcommon::applyParameterSetting (*fx, value, error))
                return vtool::fail (error);
        }
        else if (option == "--gain")
            gainList = value;
        else if (option == "--response")
            responseList = value;
        else
            return vtool::fail ("unknown option: " + option);
    }

    // Preparation waits until the options are read, because --rate may follow --set. The 512
    // matches the largest block that measureGain sends.
    vtool::fxcommon::prepareEffect (*fx, sampleRate, 512);

    juce::Array<juce::var> gains, response;
    if (gainList.isNotEmpty())
    {
        juce::Array<double> frequencies;
        if (! parseFrequencies (gainList, sampleRate, frequencies))
            return vtool::fail ("--gain takes frequencies between 0 and half the sample rate: " + gainList);
        for (auto hz : frequencies)
            gains.add (measureGain (*fx, hz, sampleRate));
    }

    if (responseList.isNotEmpty())
    {
        juce::Array<double> frequencies;
        if (! parseFrequencies (responseList, sampleRate, frequencies))
            return vtool::fail ("--response takes frequencies between 0 and half the sample rate: " + responseList);

        // The curve is asked from the object and not measured from audio. Past the check below one
        // of the two pointers is set, which the choice inside the loop relies on.
        auto* notch = dynamic_cast<velmora::fx::NotchFx*> (fx.get());
        auto* cabinet = dynamic_cast<velmora::fx::CabinetFx*> (fx.get());
        if (notch == nullptr && cabinet == nullptr)
            return vtool::fail ("only the notch and the cabinet draw a response");

        for (auto hz : frequencies)
            response.add (vtool::object (
                { { "hz", hz }, { "db", notch != nullptr ? notch->getMagnitudeDbAt (hz) : cabinet->getMagnitudeDbAt (hz) } }));
    }

    const auto parameters = vtool::fxcommon::parameterValues (*fx);

    return vtool::printJson (vtool::object ({ { "effect", fx->effectId },
                                              { "name", fx->getName() },
                                              { "sampleRate", sampleRate },
                                              { "parameters", parameters },
                                              { "gain", gains },
                                              { "response", response } }));
}

static vtool::Registrar r ("fx-tone",
                           "ID [--rate HZ] [--set id=value]... [--gain HZ,HZ...] [--response HZ,HZ...]  (a tone effect's "
                           "sine gain per channel, and the notch's and cabinet's drawn response)",
                           runFxTone);
} // namespace
