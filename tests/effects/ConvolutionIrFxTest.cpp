/*
 * Tests the convolution effect by feeding it a unit impulse and finding where the peak comes out,
 * since a response with a single spike acts as a plain delay. The fixture writes such responses as
 * WAV files to a scratch folder, and the spike's position tells which response is active. Loads
 * are offline by default, so a new response can be measured straight after the call; one test
 * switches to real-time mode and polls until the background build arrives. The rest cover rejected
 * files, saved state and the wet signal's width, trim and mix.
 */
#include "effects/ConvolutionIrFx.h"
#include "tests/effects/TimeFxTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/TestSupport.h"

#include <thread>

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;

struct ConvolutionFixture : velmora::test::TempHomeTest
{
    ConvolutionIrFx fx;

    void SetUp() override
    {
        scratch().createDirectory();
        // Fully wet with the filters wide open, so the peak at the output comes from the response
        // and not from the dry signal.
        setParameter (fx, "mix", 1.0f);
        setParameter (fx, "hpfHz", 20.0f);
        setParameter (fx, "lpfHz", 20000.0f);
        // Offline mode makes a load complete before it returns, which lets tests measure the
        // response without waiting.
        fx.setNonRealtime (true);
    }

    // A stereo WAV whose only non-zero sample is at impulseAt.
    juce::File impulseFile (const juce::String& name, int impulseAt, double rate = kRate)
    {
        // The name must be new within a test, because FileOutputStream opens an existing file at
        // its end and would append a second WAV to it.
        auto file = scratch().getChildFile (name);
        juce::AudioBuffer<float> ir (2, impulseAt + 200);
        ir.clear();
        ir.setSample (0, impulseAt, 0.5f);
        ir.setSample (1, impulseAt, 0.5f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The header gets its final sizes when the writer is destroyed on return, so callers
        // always receive a finished file.
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        return file;
    }

    // Where a unit impulse at the input comes out, on the left channel.
    int echoPosition (int samples = 4096)
    {
        auto signal = silence (samples);
        signal.setSample (0, 0, 1.0f);
        signal.setSample (1, 0, 1.0f);
        processInBlocks (fx, signal, 512);
        return peakIndex (signal, 0, 0, samples);
    }
};
} // namespace

TEST_F (ConvolutionFixture, SingleImpulseResponseDelaysByItsPosition)
{
    fx.prepareToPlay (kRate, 512);
    EXPECT_EQ (echoPosition(), 0); // the initial response is a unit impulse
    EXPECT_EQ (fx.getLatencySamples(), 0);

    const auto file = impulseFile ("ir100.wav", 100);
    ASSERT_TRUE (fx.loadImpulseResponseFile (file));
    EXPECT_EQ (fx.apvts.state.getProperty ("irFilePath").toString(), file.getFullPathName());
    EXPECT_EQ (echoPosition(), 100);

    // 10 ms at 48 kHz is 480 samples, added to the response's own 100 for an expected 580.
    setParameter (fx, "preDelayMs", 10.0f);
    fx.prepareToPlay (kRate, 512);
    EXPECT_EQ (echoPosition(), 580);

    // A response recorded at another rate is resampled to the running one.
    setParameter (fx, "preDelayMs", 0.0f);
    // Sample 100 at 24 kHz lies 4.17 ms in, which is sample 200 at 48 kHz. The tolerance of two
    // samples leaves room for the resampler.
    ASSERT_TRUE (fx.loadImpulseResponseFile (impulseFile ("ir100at24k.wav", 100, 24000.0)));
    fx.prepareToPlay (kRate, 512);
    EXPECT_NEAR (echoPosition(), 200, 2);
}

TEST_F (ConvolutionFixture, UnusableFilesFailAndKeepTheOldResponse)
{
    fx.prepareToPlay (kRate, 512);
    // Position 300 differs from the initial response's 0, so a failed load that fell back to the
    // default would be noticed.
    const auto good = impulseFile ("good.wav", 300);
    ASSERT_TRUE (fx.loadImpulseResponseFile (good));
    EXPECT_EQ (echoPosition(), 300);

    auto garbage = scratch().getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF this is not audio at all");
    auto emptyWav = scratch().getChildFile ("empty.wav");
    {
        juce::WavAudioFormat wav;
        // Creating the writer and destroying it without writing leaves a WAV with a header and no
        // frames.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (emptyWav), kRate, 2, 24, {}, 0));
    }

    // A real header whose data chunk claims far more than the file holds.
    auto truncated = scratch().getChildFile ("truncated.wav");
    {
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        // The full file holds 500 stereo frames of 24-bit audio, about 3000 bytes of data. Keeping
        // 200 bytes also cuts off the impulse, which sits 1800 bytes into the data.
        bytes.setSize (200);
        truncated.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Besides the three damaged files, the list has a path that does not exist and a directory.
    const juce::File unusable[] = { garbage, emptyWav, truncated, scratch().getChildFile ("missing.wav"), scratch() };
    for (const auto& file : unusable)
    {
        // The effect is shared by all five attempts, so each one also shows that the failures
        // before it left the stored path and the response alone.
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (fx.loadImpulseResponseFile (file));
        EXPECT_TRUE (fx.getLastLoadError().contains (file.getFullPathName()));
        EXPECT_EQ (fx.apvts.state.getProperty ("irFilePath").toString(), good.getFullPathName());
        EXPECT_EQ (echoPosition(), 300);
    }
}

TEST_F (ConvolutionFixture, RestoredStateReloadsItsFile)
{
    const auto file = impulseFile ("stored.wav", 250);
    fx.prepareToPlay (kRate, 512);
    ASSERT_TRUE (fx.loadImpulseResponseFile (file));
    juce::MemoryBlock state;
    fx.getStateInformation (state);

    // On a prepared effect the restore loads at once.
    ConvolutionIrFx prepared;
    prepared.setNonRealtime (true);
    prepared.prepareToPlay (kRate, 512);
    prepared.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (prepared.apvts.state.getProperty ("irFilePath").toString(), file.getFullPathName());
    auto signal = silence (1024);
    signal.setSample (0, 0, 1.0f);
    processInBlocks (prepared, signal, 512);
    EXPECT_EQ (peakIndex (signal, 0, 1, 1023), 250); // the dry part still glides out at sample 0

    // Before preparation it waits for prepareToPlay, which leaves the
    // response in place even for a real-time host.
    ConvolutionIrFx later;
    later.setStateInformation (state.getData(), (int) state.getSize());
    later.prepareToPlay (kRate, 512);
    // The search can include sample 0 this time: the mix was restored before prepareToPlay, so no
    // dry part is left to fade out.
    signal = silence (1024);
    signal.setSample (0, 0, 1.0f);
    processInBlocks (later, signal, 512);
    EXPECT_EQ (peakIndex (signal, 0, 0, 1024), 250);
}

TEST_F (ConvolutionFixture, RealTimeLoadSwapsInWithoutBlocking)
{
    // Undoes the offline mode chosen in SetUp, so the load returns before its response is in use.
    fx.setNonRealtime (false);
    fx.prepareToPlay (kRate, 512);
    ASSERT_TRUE (fx.loadImpulseResponseFile (impulseFile ("live.wav", 400)));

    // The background thread builds the engine; blocks keep flowing meanwhile,
    // one every few milliseconds, however long the build takes.
    int position = -1;
    velmora::test::waitUntil (
        [&] {
            auto block = silence (512);
            processInBlocks (fx, block, 512);
            // A reading taken before or during the swap gives another position and is simply tried
            // again. The last one is kept outside the lambda so that a timeout reports what was
            // actually heard.
            position = echoPosition (8192);
            return position == 400;
        },
        velmora::test::kPatientMs, 5);
    EXPECT_EQ (position, 400);
}

TEST_F (ConvolutionFixture, WetStageAppliesWidthTrimAndMix)
{
    ASSERT_TRUE (fx.loadImpulseResponseFile (impulseFile ("ir10.wav", 10)));
    fx.prepareToPlay (kRate, 512);

    auto run = [this]
    {
        auto signal = silence (2048);
        signal.setSample (0, 0, 1.0f); // left only: the wet signal is all mid and side
        processInBlocks (fx, signal, 512);
        return signal;
    };

    setParameter (fx, "stereoWidth", 0.0f);
    // Preparing again after each change lets every run start with the new setting in force and
    // without the previous run's tail.
    fx.prepareToPlay (kRate, 512);
    auto mono = run();
    // Zero width removes the side signal, so both channels carry the same mid value and must match
    // exactly, not just closely.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i));

    setParameter (fx, "stereoWidth", 1.0f);
    fx.prepareToPlay (kRate, 512);
    const auto plain = run();
    setParameter (fx, "trimGainDb", -24.0f);
    fx.prepareToPlay (kRate, 512);
    const auto trimmed = run();
    // -24 dB is a factor of 10^(-1.2), or 0.0631. Sample 10 is where this response puts the
    // impulse.
    EXPECT_NEAR (trimmed.getSample (0, 10) / plain.getSample (0, 10), 0.0631f, 1e-3f);
    // At width 1 mid and side recombine to the original channels, so a left-only input must not
    // leak to the right.
    EXPECT_LT (std::abs (plain.getSample (1, 10)), 1e-3f);

    // The trim is still at -24 dB here, so an exact match also shows that it acts on the wet
    // signal alone.
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (kRate, 512);
    auto dry = sine (2048, 440.0, kRate);
    const auto reference = dry;
    processInBlocks (fx, dry, 512);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (dry.getSample (0, i), reference.getSample (0, i));

    // Blocks longer than prepared pass through untouched.
    setParameter (fx, "mix", 1.0f);
    auto tooLong = sine (1024, 440.0, kRate);
    const auto untouched = tooLong;
    juce::MidiBuffer midi;
    fx.processBlock (tooLong, midi);
    // Sample 700 lies beyond the 512 samples the effect was prepared for.
    EXPECT_EQ (tooLong.getSample (0, 700), untouched.getSample (0, 700));
}
