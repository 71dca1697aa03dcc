/*
 * Decodes an impulse response from disk with strict checks, hands it to the convolution, and mixes
 * the filtered, widened wet signal with the dry one. A load runs from the file through
 * decodeImpulseResponse() to the convolution, and only a successful one records its path in the
 * state. Restoring a state and preparing both go back through that stored path, and loading from
 * it waits until the effect is prepared. During processing the wet signal lives in the work
 * buffer, so the caller's buffer still holds the dry signal when mixWet() combines the two.
 */
#include "effects/ConvolutionIrFx.h"

#include "effects/dsp/ModulationMath.h"

#include <new>

namespace velmora::fx
{
namespace
{
    const juce::Identifier kIrFilePath ("irFilePath");

    // About 23 minutes at 48 kHz: far beyond any reverb, and it keeps a file
    // whose header claims absurd lengths from taking all memory.
    constexpr juce::int64 kMaxImpulseSamples = (juce::int64) 1 << 26;

    // A non-empty error marks a failed decode; the samples and rate are meant for use only when it
    // is empty.
    struct DecodedImpulse
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        juce::String error;
    };

    DecodedImpulse fail (const juce::String& reason, const juce::File& file)
    {
        DecodedImpulse result;
        result.error = reason + ": " + file.getFullPathName();
        return result;
    }

    // One NaN or infinity in the response would spread through the convolution into the output,
    // and floating-point files can contain them.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                    return false;
        }
        return true;
    }

    // Uncompressed files must hold the sample data their header claims;
    // otherwise a tiny file could make us allocate for a huge one.
    bool claimsMoreThanItHolds (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        // Compressed formats legitimately decode to more bytes than they occupy, so the size
        // comparison covers just these two.
        const auto format = reader.getFormatName();
        if (format != "WAV file" && format != "AIFF file")
            return false;

        // A stereo 16-bit file of 1,000,000 frames claims 1,000,000 * 2 * 2 = 4,000,000 bytes. The
        // jmax counts sample formats below 8 bits as one byte instead of zero.
        const auto claimedBytes = reader.lengthInSamples * (juce::int64) reader.numChannels
                                  * (juce::int64) juce::jmax (1u, reader.bitsPerSample / 8);
        return claimedBytes > file.getSize();
    }

    // The checks run from cheap to costly, and those on the header come before the allocation
    // because the buffer is sized from the header's length. Every failure returns through fail(),
    // so a caller never receives a partly filled buffer without an error.
    DecodedImpulse decodeImpulseResponse (const juce::File& file)
    {
        if (! file.existsAsFile())
            return fail ("Impulse response file not found", file);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return fail ("Impulse response is not a readable audio file", file);

        // Writing the rate test as a negated comparison also rejects NaN, which a test for <= 0
        // would let through.
        if (reader->lengthInSamples <= 0 || reader->numChannels == 0 || ! (reader->sampleRate > 0.0))
            return fail ("Impulse response holds no audio", file);

        if (reader->lengthInSamples > kMaxImpulseSamples)
            return fail ("Impulse response is too long", file);

        if (claimsMoreThanItHolds (*reader, file))
            return fail ("Impulse response file is truncated", file);

        DecodedImpulse result;
        // Channels beyond the first two are ignored, and a mono file stays a one-channel buffer.
        const auto channels = (int) juce::jmin (reader->numChannels, 2u);
        // The length limit checked above keeps this cast within the range of an int.
        const auto length = (int) reader->lengthInSamples;

        try
        {
            result.samples.setSize (channels, length);
        }
        catch (const std::bad_alloc&)
        {
            return fail ("Not enough memory for the impulse response", file);
        }

        if (! reader->read (&result.samples, 0, length, 0, true, channels > 1))
            return fail ("Impulse response could not be decoded", file);

        if (! allFinite (result.samples))
            return fail ("Impulse response holds invalid samples", file);

        result.sampleRate = reader->sampleRate;
        return result;
    }
} // namespace

// getRawParameterValue returns null for an unknown ID and the pointers are used without a check,
// so the IDs here must match those in createParameterLayout().
ConvolutionIrFx::ConvolutionIrFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.convolution", "Velmora Convolution IR"),
      preDelayParam (apvts.getRawParameterValue ("preDelayMs")),
      hpfParam (apvts.getRawParameterValue ("hpfHz")),
      lpfParam (apvts.getRawParameterValue ("lpfHz")),
      widthParam (apvts.getRawParameterValue ("stereoWidth")),
      trimParam (apvts.getRawParameterValue ("trimGainDb")),
      mixParam (apvts.getRawParameterValue ("mix"))
{
}

ConvolutionIrFx::~ConvolutionIrFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ConvolutionIrFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("preDelayMs", "Pre-Delay", 0.0f, 250.0f, 0.0f, " ms", kLinearSkew));
    layout.add (makeFloatParameter ("hpfHz", "HPF", 20.0f, 2000.0f, 60.0f, " Hz", 250.0f));
    layout.add (makeFloatParameter ("lpfHz", "LPF", 500.0f, 20000.0f, 18000.0f, " Hz", 5000.0f));
    layout.add (makeFloatParameter ("stereoWidth", "Width", 0.0f, 2.0f, 1.0f, "", kLinearSkew));
    layout.add (makeFloatParameter ("trimGainDb", "Trim", -24.0f, 24.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 0.35f, "", kLinearSkew));
    return layout;
}

// The error is tested before anything else is touched, which is what leaves the current response
// and stored path intact after a failure.
bool ConvolutionIrFx::loadImpulseResponseFile (const juce::File& file)
{
    auto decoded = decodeImpulseResponse (file);

    if (decoded.error.isNotEmpty())
    {
        lastLoadError = decoded.error;
        return false;
    }

    // Normalising evens out the loudness of differently recorded responses, while leaving trimming
    // off keeps any silence at the start of the file as part of its timing.
    convolution.loadImpulseResponse (std::move (decoded.samples), decoded.sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    // The load above is only queued, so the flag is raised after it for process() to find.
    loadPending.store (true);
    apvts.state.setProperty (kIrFilePath, file.getFullPathName(), nullptr);
    lastLoadError.clear();
    return true;
}

void ConvolutionIrFx::reloadFromState()
{
    const auto path = apvts.state.getProperty (kIrFilePath).toString();

    // Only absolute paths name a file; a relative one would resolve against
    // whatever the working folder happens to be.
    if (path.isNotEmpty() && prepared && juce::File::isAbsolutePath (path))
        loadImpulseResponseFile (juce::File (path));
}

// A state restored before the first prepareToPlay() loads nothing here; prepareToPlay() then picks
// up the path itself.
void ConvolutionIrFx::stateRestored()
{
    reloadFromState();
}

void ConvolutionIrFx::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    spec = dsp::makeSpec (sampleRate, maximumBlockSize, 2);

    // The stored response is handed over before the convolution is prepared:
    // preparing runs every queued load to its end, so the effect leaves here
    // with its response in place rather than fading it in later.
    prepared = true;
    // This does nothing unless prepared is already true, so the flag has to be set first.
    reloadFromState();
    convolution.prepare (spec);
    loadPending.store (false);

    if (work.getNumChannels() != 2 || work.getNumSamples() != (int) spec.maximumBlockSize)
        work.setSize (2, (int) spec.maximumBlockSize);

    // The pre-delay parameter ends at 250 ms, a quarter of a second: at 48 kHz that is 12000
    // samples, and the line is given 12008.
    preDelay.setMaximumDelayInSamples ((int) (0.25 * sampleRate) + 8);
    preDelay.prepare (spec);
    preDelay.reset();

    for (auto* filter : { &highPass, &lowPass })
    {
        filter->prepare (spec);
        filter->setResonance (0.7071f);
        filter->reset();
    }
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
    dsp::prepareSmoother (trimSmoother, sampleRate, 0.01, dsp::decibelsToGain (trimParam->load()));
    dsp::prepareSmoother (widthSmoother, sampleRate, 0.01, widthParam->load());

    setLatencySamples (convolution.getLatency());
}

void ConvolutionIrFx::reset()
{
    // The response stays as it is: reloading it would read its file.
    if (! prepared || sampleRate != getSampleRate() || (int) spec.maximumBlockSize != getBlockSize())
    {
        NativeFxProcessor::reset();
        return;
    }
    convolution.reset();
    preDelay.reset();
    highPass.reset();
    lowPass.reset();
    dsp::prepareSmoother (mixSmoother, sampleRate, 0.01, mixParam->load());
    dsp::prepareSmoother (trimSmoother, sampleRate, 0.01, dsp::decibelsToGain (trimParam->load()));
    dsp::prepareSmoother (widthSmoother, sampleRate, 0.01, widthParam->load());
}

void ConvolutionIrFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // A block longer than the work buffer leaves the audio as it came in, because growing the
    // buffer here would allocate on the audio thread.
    if (buffer.getNumChannels() < 2 || numSamples == 0 || numSamples > work.getNumSamples() || ! prepared)
        return;

    // Off the real-time thread (an offline render) there is time to wait, so
    // the render hears the new response from its first sample.
    if (isNonRealtime() && loadPending.exchange (false))
        convolution.prepare (spec);

    const auto delaySamples = (float) sampleRate * preDelayParam->load() * 0.001f;
    highPass.setCutoffFrequency (hpfParam->load());
    // The cutoff has to stay below half the sample rate. At 44.1 kHz the limit is 19845 Hz, so the
    // parameter's top value of 20000 Hz is held back.
    lowPass.setCutoffFrequency (juce::jmin (lpfParam->load(), (float) (0.45 * sampleRate)));
    mixSmoother.setTargetValue (mixParam->load());
    trimSmoother.setTargetValue (dsp::decibelsToGain (trimParam->load()));
    widthSmoother.setTargetValue (widthParam->load());

    for (int c = 0; c < 2; ++c)
    {
        const auto* input = buffer.getReadPointer (c);
        auto* delayed = work.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            // Pushing before popping lets a delay of 0 return the sample just written. The line
            // does not interpolate, so 12.5 ms at 44.1 kHz, or 551.25 samples, reads 551 samples
            // back.
            preDelay.pushSample (c, input[i]);
            delayed[i] = preDelay.popSample (c, delaySamples);
        }
    }

    // The work buffer has the maximum block size, so only the part filled above is convolved; the
    // rest would feed stale samples into the convolution's history.
    auto block = juce::dsp::AudioBlock<float> (work).getSubBlock (0, (size_t) numSamples);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    mixWet (buffer, numSamples);
    setLatencySamples (convolution.getLatency());
}

void ConvolutionIrFx::mixWet (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto* wetLeft = work.getReadPointer (0);
    const auto* wetRight = work.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // The channel index selects separate filter memory for left and right, so the two must not
        // be swapped or shared.
        const auto wL = lowPass.processSample (0, highPass.processSample (0, wetLeft[i]));
        const auto wR = lowPass.processSample (1, highPass.processSample (1, wetRight[i]));
        // Each smoother advances once per frame, not once per channel, so both sides get the same
        // values and the ramps keep their intended length.
        const auto w = widthSmoother.getNextValue();
        const auto g = trimSmoother.getNextValue();
        const auto m = mixSmoother.getNextValue();
        const auto mid = 0.5f * (wL + wR);
        // Width scales only the difference between the sides. For wet values 0.8 and 0.4, mid is
        // 0.6 and side 0.2: width 0 gives 0.6 on both sides, 1 restores the input, and 2 gives 1.0
        // and 0.2.
        const auto side = 0.5f * (wL - wR) * w;
        left[i] = (1.0f - m) * left[i] + (mid + side) * g * m;
        right[i] = (1.0f - m) * right[i] + (mid - side) * g * m;
    }
}
} // namespace velmora::fx
