/*
 * Scales a stereo signal so that the ceiling counts as 1, bends it with the waveshaper, then
 * scales it back to the ceiling and applies the output gain. Preparation builds an oversampler for
 * each rate choice, and each block picks one of them and works through the buffer in chunks. The
 * value of maxChunk ties these steps together: it is the size the oversamplers were initialised
 * with, the longest chunk the loop hands them, and what reset() compares to see whether they still
 * fit the block size.
 */
#include "effects/ClipperFx.h"

#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx
{
using namespace dynamics;

namespace
{
    void shapeAll (float* samples, size_t count, float knee) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            samples[i] = ClipperFx::shape (samples[i], knee);
    }
} // namespace

ClipperFx::ClipperFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.clipper", "Velmora Clipper"),
      driveParam (rawParameter (apvts, "driveDb")),
      ceilingParam (rawParameter (apvts, "ceilingDb")),
      kneeParam (rawParameter (apvts, "knee")),
      oversamplingParam (rawParameter (apvts, "oversampling")),
      outputParam (rawParameter (apvts, "outputGainDb"))
{
}

ClipperFx::~ClipperFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ClipperFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("driveDb", "Drive", 0.0f, 24.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("ceilingDb", "Ceiling", -12.0f, 0.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("knee", "Knee (Hard - Soft)", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
    layout.add (makeChoiceParameter ("oversampling", "Oversampling", { "1x", "2x", "4x" }, 2));
    layout.add (makeFloatParameter ("outputGainDb", "Output", -24.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    return layout;
}

void ClipperFx::prepareToPlay (double sampleRate, int blockSize)
{
    // A block size of 512 gives 4096 and one of 3000 gives 6000.
    maxChunk = juce::jmax (4096, 2 * blockSize);

    for (size_t stages = 0; stages < oversamplers.size(); ++stages)
    {
        // The second argument is an exponent of two, so stages 0, 1 and 2 give 1x, 2x and 4x in
        // the order of the parameter's choices. The last argument asks for a whole-sample latency,
        // which process() can then report as an int.
        oversamplers[stages] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversamplers[stages]->initProcessing ((size_t) maxChunk);
    }

    prepareSmoother (drive, sampleRate, dbToGain (read (driveParam)));
    prepareSmoother (outputGain, sampleRate, dbToGain (read (outputParam)));
    // No choice has index -1, so the next block is certain to take the switching branch and report
    // its latency.
    lastOversampling = -1;
}

void ClipperFx::reset()
{
    if (oversamplers[0] == nullptr || maxChunk != juce::jmax (4096, 2 * getBlockSize()))
    {
        NativeFxProcessor::reset();
        return;
    }
    for (auto& os : oversamplers)
        os->reset();
    prepareSmoother (drive, getSampleRate(), dbToGain (read (driveParam)));
    prepareSmoother (outputGain, getSampleRate(), dbToGain (read (outputParam)));
}

void ClipperFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0 || oversamplers[0] == nullptr)
        return;

    const auto index = choiceIndex (oversamplingParam, 3);
    auto& os = *oversamplers[(size_t) index];

    if (index != lastOversampling)
    {
        // An oversampler that was idle may still hold filter history from when it last ran, so it
        // is cleared before it sounds again.
        os.reset();
        lastOversampling = index;
        setLatencySamples ((int) std::lround (os.getLatencyInSamples()));
    }

    // The lower bound keeps the division by the ceiling below finite.
    const auto ceiling = juce::jmax (dbToGain (read (ceilingParam)), 0.0001f);
    const auto knee = juce::jlimit (0.0f, 1.0f, read (kneeParam));
    drive.setTargetValue (dbToGain (read (driveParam)));
    outputGain.setTargetValue (dbToGain (read (outputParam)));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int start = 0; start < samples; start += maxChunk)
    {
        const auto count = juce::jmin (maxChunk, samples - start);
        auto* chunkLeft = left + start;
        auto* chunkRight = right + start;

        for (int i = 0; i < count; ++i)
        {
            // With drive at 12 dB and the ceiling at -6 dB the gain is about 3.98 / 0.50 = 7.9. A
            // sample of 0.2 becomes about 1.6, a hard knee clips it to 1, and the output stage
            // brings it back to about 0.5.
            const auto gain = drive.getNextValue() / ceiling;
            chunkLeft[i] *= gain;
            chunkRight[i] *= gain;
        }

        if (index != 0)
        {
            float* channels[] = { chunkLeft, chunkRight };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) count);
            // Shaping at the higher rate leaves room for the new harmonics, and the filters on the
            // way down remove much of what would otherwise fold back as aliasing.
            auto upsampled = os.processSamplesUp (block);
            shapeAll (upsampled.getChannelPointer (0), upsampled.getNumSamples(), knee);
            shapeAll (upsampled.getChannelPointer (1), upsampled.getNumSamples(), knee);
            os.processSamplesDown (block);
        }
        else
        {
            shapeAll (chunkLeft, (size_t) count, knee);
            shapeAll (chunkRight, (size_t) count, knee);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto gain = outputGain.getNextValue() * ceiling;
            chunkLeft[i] *= gain;
            chunkRight[i] *= gain;
        }
    }
}
} // namespace velmora::fx
