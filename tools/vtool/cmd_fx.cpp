/*
 * Runs the built-in effects on their own, without a song or an engine. runFx picks the subcommand
 * from the first word and passes the others on: list prints the ids and names, render sends an
 * audio file through one effect, and editor is handled by vtool::fxcommon. A render holds the
 * whole input in memory as stereo, sets the effect's parameters, prepares it, processes the
 * samples in place block by block, and then writes the file and prints the readings.
 */
#include "FxCommon.h"
#include "Vtool.h"

#include "document/AudioFileFrames.h"
#include "effects/NativeFxRegistry.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using velmora::fx::NativeFxProcessor;

// Ten minutes of stereo at the highest accepted rate: enough for any test
// file, and a bound on what a damaged header can make us allocate.
constexpr juce::int64 kMaxFrames = (juce::int64) 384000 * 600;
// Also the step of the render loop, so no block is larger than the size the effect was prepared
// for.
constexpr int kBlock = 512;

// A play head that only states a tempo, so tempo-synced effects follow --bpm.
struct FixedTempoHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    // Song position and time stay unset, so an effect that asks for them finds empty values and
    // has only the tempo and the playing flag to go by.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

bool readStereo (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "not a readable audio file: " + file.getFullPathName();
        return false;
    }
    // A cut file is read as the frames it holds, not as silence up to its claim.
    const auto held = velmora::audioFramesHeld (*reader, file);
    if (reader->numChannels < 1 || held < 1 || held > kMaxFrames)
    {
        error = "the input must hold between 1 and " + juce::String (kMaxFrames) + " frames: " + file.getFullPathName();
        return false;
    }

    const auto frames = (int) held;
    try
    {
        // At the limit of 230400000 frames two float channels need about 1.8 GB, so running out of
        // memory is an expected outcome and becomes a message.
        audio.setSize (2, frames);
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory for " + juce::String (frames) + " frames";
        return false;
    }

    if (! reader->read (&audio, 0, frames, 0, true, reader->numChannels > 1))
    {
        error = "could not read the samples of " + file.getFullPathName();
        return false;
    }
    // A mono file goes to both sides; from a file with more than two channels the first two are
    // used.
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, frames);

    rate = reader->sampleRate;
    return true;
}

int runFxList (const juce::StringArray& args)
{
    if (! args.isEmpty())
        return vtool::fail ("fx list takes no arguments");

    juce::Array<juce::var> effects;
    for (const auto& [id, name] : velmora::fx::getNativeFxList())
        effects.add (vtool::object ({ { "id", id }, { "name", name } }));
    return vtool::printJson (vtool::object ({ { "effects", effects } }));
}

int runFxRender (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: fx render ID IN.wav OUT.wav [--set PARAM=VALUE]... [--rate R] [--bpm B]");

    auto fx = velmora::fx::createNativeFx (args[0]);
    if (fx == nullptr)
        return vtool::fail ("Unknown Velmora native effect: " + args[0]);

    const auto inFile = vtool::fileArg (args[1]);
    const auto outFile = vtool::fileArg (args[2]);
    if (inFile == outFile)
        return vtool::fail ("the output must not replace the input: " + outFile.getFullPathName());

    double rate = 0.0;
    FixedTempoHead head;
    juce::StringArray settings;

    // Options come in pairs: ++i below takes the value, so the loop's own step lands on the next
    // option. A last word without a value is refused before its name is looked at.
    for (int i = 3; i < args.size(); ++i)
    {
        const auto option = args[i];
        if (i + 1 >= args.size())
            return vtool::fail ("missing value after " + option);

        const auto value = args[++i];
        juce::String error;
        if (option == "--set")
            settings.add (value);
        else if (option == "--rate")
        {
            if (! vtool::fxcommon::parseRate (value, rate, error))
                return vtool::fail (error);
        }
        else if (option == "--bpm")
        {
            // isNumber is needed because getDoubleValue would read 120abc as 120.
            if (! vtool::fxcommon::isNumber (value) || value.getDoubleValue() <= 1.0 || value.getDoubleValue() > 999.0)
                return vtool::fail ("tempo must be a number above 1 and at most 999: " + value);
            head.bpm = value.getDoubleValue();
        }
        else
            return vtool::fail ("unknown option: " + option);
    }

    juce::AudioBuffer<float> audio;
    // Kept apart from rate, as no resampling is done: 44100 frames from a 44100 file rendered with
    // --rate 48000 last about 0.919 seconds instead of 1.
    double fileRate = 0.0;
    juce::String error;
    if (! readStereo (inFile, audio, fileRate, error))
        return vtool::fail (error);

    // Without --rate the effect runs at the file's own rate; with it the
    // samples are taken as they are and the output is written at that rate.
    if (rate <= 0.0 && ! vtool::fxcommon::parseRate (juce::String (fileRate), rate, error))
        return vtool::fail ("the input's " + error + " (give --rate)");

    for (const auto& setting : settings)
        if (! vtool::fxcommon::applyParameterSetting (*fx, setting, error))
            return vtool::fail (error);

    fx->setPlayHead (&head);
    vtool::fxcommon::prepareEffect (*fx, rate, kBlock);

    // Measured now because the loop below overwrites audio with the effect's output.
    const auto inputPeak = audio.getMagnitude (0, audio.getNumSamples());
    float deepestReduction = 0.0f;
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += kBlock)
    {
        // Refers to the samples of audio without copying them, so the effect works in place. 1200
        // frames are run as 512, 512 and 176.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (kBlock, audio.getNumSamples() - start));
        fx->processBlock (block, midi);
        deepestReduction = juce::jmin (deepestReduction, fx->gainReductionDb.load());
    }
    // head is declared after fx and so is destroyed before it; clearing the pointer keeps the
    // effect from holding a dead one.
    fx->setPlayHead (nullptr);

    // Tested before the file is written, so a NaN or an infinity fails the command without writing
    // an output.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return vtool::fail ("the effect produced a sample that is not a number");

    if (! vtool::writeWavFile (outFile, audio, rate, error))
        return vtool::fail (error);

    // The output is as long as the input: latency is reported, not cut off the start, and what the
    // effect would still ring out after the last frame is not rendered. The meters are read after
    // the last block.
    return vtool::printJson (vtool::object ({
        { "effect", fx->effectId },
        { "name", fx->getName() },
        { "sampleRate", rate },
        { "inputSampleRate", fileRate },
        { "bpm", head.bpm },
        { "samples", audio.getNumSamples() },
        { "latencySamples", fx->getLatencySamples() },
        { "meters", vtool::object ({ { "inputLeft", fx->meters[0].load() },
                                     { "inputRight", fx->meters[1].load() },
                                     { "outputLeft", fx->meters[2].load() },
                                     { "outputRight", fx->meters[3].load() } }) },
        { "gainReductionDb", fx->gainReductionDb.load() },
        { "deepestGainReductionDb", deepestReduction },
        { "inputPeak", inputPeak },
        { "outputPeak", audio.getMagnitude (0, audio.getNumSamples()) },
        { "parameters", vtool::fxcommon::parameterValues (*fx) },
        { "output", outFile.getFullPathName() },
    }));
}

int runFx (const juce::StringArray& args)
{
    // Built before the empty check, so both bounds are clamped: no arguments give an empty list,
    // and render A B gives A B.
    const auto rest = juce::StringArray (args.begin() + juce::jmin (1, args.size()), juce::jmax (0, args.size() - 1));
    if (args.isEmpty())
        return vtool::fail ("fx needs a subcommand: list, render or editor");
    if (args[0] == "list")
        return runFxList (rest);
    if (args[0] == "render")
        return runFxRender (rest);
    if (args[0] == "editor")
        return vtool::fxcommon::runFxEditor (rest);
    return vtool::fail ("unknown fx subcommand: " + args[0]);
}

static vtool::Registrar r ("fx",
                           "list | render ID IN.wav OUT.wav [--set PARAM=VALUE]... [--rate R] [--bpm B] | editor ID  (the built-in "
                           "effects; render prints latency, meters and gain reduction; editor what the effect's editor shows)",
                           runFx);
} // namespace
