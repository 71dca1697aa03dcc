/*
 * Checks audio export from the single writer up to the finished file. The writer tests encode a
 * generated buffer and examine the result with JUCE readers or with soxi, ogginfo, ffprobe and
 * ffmpeg, which must be installed; the dither tests recompute expected samples with a reference
 * generator started from the same seed. The later tests run the whole job: choosing the range,
 * refusing bad requests, cancelling, replacing the target and measuring the peak. They use a song
 * without clips and a loop, so length and level are known in advance.
 */
#include "engine/AudioEngine.h"
#include "engine/MixdownExport.h"
#include "support/TestSupport.h"
#include "ExportTestSongs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velmora;
using velmora::test::exportSong;

namespace
{
// Returns the tool's trimmed output. If the tool cannot start, the returned sentence takes the
// place of the output, and the comparison in the test fails with the tool's name in view.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return "cannot start " + command[0];
    // Reading comes before waiting: it goes on until the tool closes its output, so a tool with
    // much to print cannot block on a full pipe.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return text.trim();
}

// A second of a 1 kHz tone at half scale, left and right a quarter period apart.
juce::AudioBuffer<float> testTone (double rate, int samples)
{
    juce::AudioBuffer<float> tone (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        // The phase is worked out from the index each time, so no rounding error builds up along
        // the tone.
        const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * i / rate;
        tone.setSample (0, i, (float) (0.5 * std::sin (phase)));
        tone.setSample (1, i, (float) (0.5 * std::cos (phase)));
    }
    return tone;
}

// Writes the buffer through the export writer in 512-sample blocks.
bool encode (const juce::File& file, const MixdownSettings& settings, const juce::AudioBuffer<float>& audio,
             juce::String& error)
{
    // A JUCE file stream opens an existing file at its end, so an older export under the same name
    // would stay in front of the new data.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (! stream->openedOk())
        return false;
    // The stream moves into the call and must not be used here afterwards. When no writer comes
    // back, the reason is in error.
    auto writer = audioexport::createWriter (std::move (stream), settings, error);
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> block (2, 512);
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        // The last block is usually short: 48077 samples make 93 full blocks and one of 461.
        const auto n = juce::jmin (512, audio.getNumSamples() - start);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        if (! writer->write (block, n))
            return false;
    }
    // A file counts as complete once finish has succeeded; the writes alone do not settle that.
    return writer->finish (error);
}

// Formats are numbered 0 for WAV, 1 for OGG Vorbis and 2 for MP3; settings not named here keep
// their defaults.
MixdownSettings formatSettings (int format, double rate = 44100.0)
{
    MixdownSettings settings;
    settings.format = format;
    settings.sampleRate = rate;
    return settings;
}

// Decoded stereo sample frames, counted by ffmpeg (which honours the LAME tag's delay and padding).
juce::int64 decodedFrames (const juce::File& file)
{
    const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + ".raw");
    runTool ({ "ffmpeg", "-v", "error", "-y", "-i", file.getFullPathName(), "-f", "s16le", "-ac", "2",
               raw.getFullPathName() });
    // Two channels of 16 bits take 4 bytes a frame. If ffmpeg wrote nothing, the missing file has
    // size 0 and the count is 0.
    const auto frames = raw.getSize() / 4;
    raw.deleteFile();
    return frames;
}

// Asks for one entry of the first audio stream and has ffprobe print the bare value, without key
// or section lines, so it can be compared as text.
juce::String ffprobeStream (const juce::File& file, const char* entry)
{
    return runTool ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                      juce::String ("stream=") + entry, "-of", "default=nw=1:nk=1", file.getFullPathName() });
}

// Gives a silent song with a loop of 8 beats, 4 seconds at 120 BPM. With no clips the arrangement
// is empty, so callers set range to 1 to export the loop.
Project songWithoutClips()
{
    auto song = exportSong();
    song.clips.clear();
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 8.0;
    return song;
}
} // namespace

class MixdownExport : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory().wasOk()); }
    juce::File file (const char* name) const { return scratch().getChildFile (name); }
};

TEST_F (MixdownExport, WavFilesHaveTheDepthAndLengthAsked)
{
    // Depth 20 is not one of the supported depths and falls back to 32-bit float.
    struct Case
    {
        int depth;
        const char* bits;
        const char* encoding;
    } cases[] = { { 16, "16", "Signed Integer PCM" },
                  { 24, "24", "Signed Integer PCM" },
                  { 32, "32", "Floating Point PCM" },
                  { 20, "32", "Floating Point PCM" } };

    // The extra 77 samples keep the length off a multiple of 512, so a lost or padded last block
    // would change the count.
    const auto tone = testTone (48000.0, 48000 + 77);
    for (const auto& c : cases)
    {
        auto settings = formatSettings (0, 48000.0);
        settings.wavBitDepth = c.depth;
        juce::String error;
        const auto out = file ("tone.wav");
        ASSERT_TRUE (encode (out, settings, tone, error)) << error;
        EXPECT_EQ (runTool ({ "soxi", "-b", out.getFullPathName() }), c.bits) << c.depth;
        EXPECT_EQ (runTool ({ "soxi", "-e", out.getFullPathName() }), c.encoding) << c.depth;
        EXPECT_EQ (runTool ({ "soxi", "-s", out.getFullPathName() }), "48077");
        EXPECT_EQ (runTool ({ "soxi", "-r", out.getFullPathName() }), "48000");
        EXPECT_EQ (runTool ({ "soxi", "-c", out.getFullPathName() }), "2");
    }
}

TEST_F (MixdownExport, SixteenBitWavIsDitheredWithTriangularNoise)
{
    // A level of 0.3 of a 16-bit step rounds to silence without dither; with
    // it the average of the written samples keeps the level.
    juce::AudioBuffer<float> level (2, 44100);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.3f / 32768.0f, 44100);

    // Writes the current content of level, captured by reference, and reads the file back as
    // floats, where one 16-bit step is 1 / 32768.
    const auto readBack = [&] (bool dither, int depth) {
        auto settings = formatSettings (0);
        settings.wavBitDepth = depth;
        settings.dither = dither;
        juce::String error;
        const auto out = file ("dither.wav");
        EXPECT_TRUE (encode (out, settings, level, error)) << error;
        juce::WavAudioFormat wav;
        // The reader takes over the released stream and deletes it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        juce::AudioBuffer<float> back (2, 44100);
        reader->read (&back, 0, 44100, 0, true, true);
        return back;
    };

    const auto plain = readBack (false, 16);
    EXPECT_EQ (plain.getMagnitude (0, 0, 44100), 0.0f);

    // Dither makes the quantiser linear on average: raising the level by 0.4
    // of a step raises the mean of the written samples by the same.
    const auto meanSteps = [] (const juce::AudioBuffer<float>& audio) {
        double sum = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += audio.getSample (0, i) * 32768.0;
        return sum / audio.getNumSamples();
    };
    const auto dithered = readBack (true, 16);
    const auto low = meanSteps (dithered);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.7f / 32768.0f, 44100);
    // Compares two means instead of testing one against its level, so a constant offset would
    // cancel out here; the next test looks for such an offset.
    const auto high = meanSteps (readBack (true, 16));
    EXPECT_NEAR (high - low, 0.4, 0.05);
    EXPECT_LE (dithered.getMagnitude (0, 44100), 2.0f / 32768.0f) << "within one step either side";
    EXPECT_GT (dithered.getMagnitude (0, 44100), 0.0f);
    // Puts the level back to 0.3, since the 24-bit check below writes the same buffer.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.3f / 32768.0f, 44100);

    // 24-bit files are never dithered.
    const auto deep = readBack (true, 24);
    // 0.3 of a 16-bit step is 76.8 steps of 24 bits. The tolerance is one such step, while dither
    // at the 16-bit size could move the sample by up to 256.
    EXPECT_NEAR (deep.getSample (0, 1000), 0.3f / 32768.0f, 1.0f / 8388608.0f);
}

TEST_F (MixdownExport, SixteenBitWavRoundsToTheNearestStep)
{
    // Returns the written samples as whole 16-bit steps, all of the left channel and then all of
    // the right.
    const auto readSteps = [&] (const juce::AudioBuffer<float>& audio, bool dither) {
        auto settings = formatSettings (0);
        settings.wavBitDepth = 16;
        settings.dither = dither;
        juce::String error;
        const auto out = file ("steps.wav");
        EXPECT_TRUE (encode (out, settings, audio, error)) << error;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        juce::AudioBuffer<float> back (2, audio.getNumSamples());
        reader->read (&back, 0, audio.getNumSamples(), 0, true, true);
        std::vector<int> steps;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                steps.push_back ((int) std::lround (back.getSample (c, i) * 32768.0));
        return steps;
    };
    const auto constant = [] (float stepsOfLevel) {
        juce::AudioBuffer<float> audio (2, 44100);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), stepsOfLevel / 32768.0f, 44100);
        return audio;
    };

    // Dithered silence spreads evenly over -1, 0 and +1: no offset of half a step.
    {
        // The difference of two uniform draws passes half a step on either side one time in eight,
        // so of 88200 samples about 11000 become -1 and as many +1. Rounding that was off by half
        // a step would shift the mean and put them all on one side.
        const auto steps = readSteps (constant (0.0f), true);
        int below = 0, above = 0;
        double sum = 0.0;
        for (auto s : steps)
        {
            below += s < 0 ? 1 : 0;
            above += s > 0 ? 1 : 0;
            sum += s;
            ASSERT_LE (std::abs (s), 1);
        }
        EXPECT_NEAR (sum / (double) steps.size(), 0.0, 0.05);
        EXPECT_NEAR ((double) above / (double) (above + below), 0.5, 0.03) << below << " below, " << above << " above";
    }

    // Without dither a level rounds to the nearest step, on both sides of zero.
    struct Case
    {
        float level;
        int expected;
    } cases[] = { { 0.7f, 1 }, { -0.7f, -1 }, { 0.3f, 0 }, { -0.3f, 0 }, { 2.5f - 0.01f, 2 }, { -2.6f, -3 } };
    // Truncation would turn 0.7 into 0 and plain flooring would turn -0.3 into -1, so the levels
    // together rule out both.
    for (const auto& c : cases)
    {
        const auto steps = readSteps (constant (c.level), false);
        // The first value comes from the left channel and the last from the right, so both are
        // checked.
        EXPECT_EQ (steps.front(), c.expected) << c.level;
        EXPECT_EQ (steps.back(), c.expected) << c.level;
    }

    // A full-scale sine keeps its level, dithered or not.
    juce::AudioBuffer<float> sine (2, 44100);
    // At 441 Hz a period is exactly 100 samples and the buffer holds 441 whole periods, so the RMS
    // is the square root of one half with no leftover part of a wave.
    for (int i = 0; i < 44100; ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));
    for (const bool dither : { false, true })
    {
        const auto steps = readSteps (sine, dither);
        double sumSquares = 0.0;
        int peak = 0;
        for (auto s : steps)
        {
            sumSquares += (double) s * s;
            peak = std::max (peak, std::abs (s));
        }
        const auto rmsDb = 20.0 * std::log10 (std::sqrt (sumSquares / (double) steps.size()) / 32768.0);
        EXPECT_NEAR (rmsDb, 20.0 * std::log10 (std::sqrt (0.5)), 0.01) << dither;
        // The sine reaches 1.0 at sample 25, which would be step 32768 and is held at 32767. The
        // negative side may reach 32768 in size, hence the lower bound.
        EXPECT_GE (peak, 32767) << dither;
    }
}

TEST_F (MixdownExport, DitherDrawsFromTheMinimalStandardGenerator)
{
    // With a null encoder this writer cannot write, but its stream of draws works without one.
    audioexport::JuceFormatWriter writer (nullptr, true);
    // Same seed as the writer's generator; from any other state the very first draw would already
    // differ.
    std::minstd_rand reference (0x1E3779BA);
    for (int i = 0; i < 5000; ++i)
    {
        uint32_t r = 0;
        // The generator yields 1 to 2147483646. Draws with r - 1 above 127 * 2^24 - 1 are thrown
        // away, so dividing by 127 below gives each of the 2^24 results from exactly 127 draws.
        // Without the rejection, some results would fall outside the range.
        do
            r = (uint32_t) reference();
        while (r - 1 > 0x7effffffu);
        const auto expected = std::floor ((r - 1) / 127.0) / 16777216.0;
        const auto u = writer.nextUniform();
        // Exact equality is right here: a whole number below 2^24 divided by 2^24 has no rounding
        // error in a double.
        ASSERT_EQ (u, expected) << "draw " << i;
        ASSERT_GE (u, 0.0);
        ASSERT_LT (u, 1.0);
    }
}

TEST_F (MixdownExport, DitheredStepsFollowTheGeneratorAcrossUnevenBlocks)
{
    // Blocks of odd and uneven lengths, some longer than the writer draws
    // ahead at once, so that its store of draws runs out mid-block and
    // between the two draws of a sample. Levels past full scale clamp.
    const int blockSizes[] = { 1, 7, 333, 2048, 5001, 2, 4097, 64 };
    int total = 0;
    for (auto n : blockSizes)
        total += n;
    auto audio = testTone (44100.0, total);
    // Lifts the peaks from 0.5 to 1.1, so that clamping takes part in the comparison.
    audio.applyGain (2.2f);

    auto settings = formatSettings (0);
    settings.wavBitDepth = 16;
    settings.dither = true;
    const auto out = file ("uneven.wav");
    {
        juce::String error;
        // The encode helper cuts audio into blocks of 512, so this test drives the writer itself
        // with its own block sizes.
        auto stream = std::make_unique<juce::FileOutputStream> (out, 16384);
        ASSERT_TRUE (stream->openedOk());
        auto writer = audioexport::createWriter (std::move (stream), settings, error);
        ASSERT_NE (writer, nullptr) << error;
        int start = 0;
        for (auto n : blockSizes)
        {
            juce::AudioBuffer<float> block (2, n);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, n);
            ASSERT_TRUE (writer->write (block, n));
            start += n;
        }
        ASSERT_TRUE (writer->finish (error)) << error;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // A reader with another length would make the sample comparison below meaningless, so the test
    // stops here.
    ASSERT_EQ (reader->lengthInSamples, total);
    juce::AudioBuffer<float> back (2, total);
    reader->read (&back, 0, total, 0, true, true);

    // Each block draws channel after channel, two draws a sample.
    std::minstd_rand reference (0x1E3779BA);
    // Repeats the rejection and scaling of the test above; a draw that is thrown away still moves
    // the generator on.
    const auto draw = [&] {
        uint32_t r = 0;
        do
            r = (uint32_t) reference();
        while (r - 1 > 0x7effffffu);
        return std::floor ((r - 1) / 127.0) / 16777216.0;
    };
    int start = 0;
    for (auto n : blockSizes)
    {
        // The loops follow the writer's order: the left channel of a block, then its right, then
        // the next block. The block sizes therefore decide which draw a sample gets, and the same
        // audio cut differently would give other steps.
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + n; ++i)
            {
                // Two statements fix the order of the draws; inside one expression the compiler
                // could call them either way round and flip the sign of the noise.
                const auto u1 = draw();
                const auto u2 = draw();
                // The sum is rounded to float before scaling, as in the written samples; keeping
                // it in double could push a value near a boundary to the neighbouring step.
                const auto dithered = (double) (float) (audio.getSample (c, i) + (u1 - u2) / 32768.0);
                // Adding 0.5 and flooring rounds to the nearest step. A level of 1.1 gives about
                // 36045 and is held at 32767, while the negative side may go down to -32768.
                const auto expected = (int) juce::jlimit (-32768.0, 32767.0, std::floor (dithered * 32768.0 + 0.5));
                ASSERT_EQ ((int) std::lround (back.getSample (c, i) * 32768.0), expected) << "channel " << c << ", sample " << i;
            }
        start += n;
    }
}

TEST_F (MixdownExport, OggUsesTheQualityOptionClamped)
{
    EXPECT_EQ (audioexport::oggQualityOptions().size(), 11);
    EXPECT_EQ (audioexport::oggQualityOptions()[6], "192 kbps");

    const auto tone = testTone (44100.0, 44100);
    // Encodes one second at the given quality, checks the stream's basic facts and returns the
    // nominal bit rate that ogginfo prints.
    const auto nominal = [&] (int quality) {
        auto settings = formatSettings (1);
        settings.oggQuality = quality;
        juce::String error;
        const auto out = file ("tone.ogg");
        EXPECT_TRUE (encode (out, settings, tone, error)) << error;
        const auto info = runTool ({ "ogginfo", out.getFullPathName() });
        EXPECT_TRUE (info.contains ("Channels: 2")) << info;
        EXPECT_TRUE (info.contains ("Rate: 44100")) << info;
        EXPECT_TRUE (info.contains ("Playback length: 0m:01.000s")) << info;
        return info.fromFirstOccurrenceOf ("Nominal bitrate: ", false, false).upToFirstOccurrenceOf (" ", false, false)
            .getDoubleValue();
    };

    // The eleven options have indices 0 to 10, so -4 must behave as 0 and 99 as 10.
    const auto lowest = nominal (0), middle = nominal (6), highest = nominal (10);
    EXPECT_LT (lowest, middle);
    EXPECT_LT (middle, highest);
    EXPECT_EQ (nominal (-4), lowest);
    EXPECT_EQ (nominal (99), highest);
}

TEST_F (MixdownExport, Mp3FollowsTheRateAndBitRateRules)
{
    // Bit rates are moved into the allowed range: 16 becomes 32 kbps for 32 kHz and 400 becomes
    // 320. Sample rates above 48 kHz are halved, 88200 to 44100 and 96000 to 48000.
    struct Case
    {
        double rate;
        bool vbr;
        int bitRate;
        const char* outRate;
        const char* probedBitRate; // empty for VBR
        bool tagFits;              // a 144-byte frame of 32 kbps at 32 kHz has no room for the LAME tag
    } cases[] = {
        { 44100.0, false, 192, "44100", "192000", true },
        { 32000.0, false, 16, "32000", "32000", false },
        { 48000.0, false, 400, "48000", "320000", true },
        { 88200.0, false, 128, "44100", "128000", true },
        { 96000.0, false, 128, "48000", "128000", true },
        { 44100.0, true, 0, "44100", "", true },
    };

    for (const auto& c : cases)
    {
        auto settings = formatSettings (2, c.rate);
        settings.mp3Vbr = c.vbr;
        settings.mp3BitRate = c.bitRate;
        // Past the end of LAME's 0 to 9 scale; the encoder must still open, and this matters for
        // the VBR case.
        settings.mp3VbrQuality = 12;
        const auto frames = (int) c.rate; // one second
        juce::String error;
        const auto out = file ("tone.mp3");
        ASSERT_TRUE (encode (out, settings, testTone (c.rate, frames), error)) << error;

        EXPECT_EQ (ffprobeStream (out, "sample_rate"), c.outRate) << c.rate;
        EXPECT_EQ (ffprobeStream (out, "channels"), "2");
        if (! c.vbr)
        {
            EXPECT_EQ (ffprobeStream (out, "bit_rate"), c.probedBitRate) << c.rate;
        }

        if (! c.tagFits)
            continue;

        // The LAME tag written over the placeholder frame carries the exact
        // length, so a decoder gives back exactly the samples put in.
        const auto expectedFrames = (juce::int64) std::llround (frames * std::stod (c.outRate) / c.rate);
        EXPECT_EQ (decodedFrames (out), expectedFrames) << c.rate;

        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        // The tag sits in the first frame, so the search stays near the start and cannot match the
        // same letters by chance further on.
        const auto* end = data + juce::jmin ((size_t) 2000, bytes.getSize());
        const auto has = [&] (const std::string& word) { return std::search (data, end, word.begin(), word.end()) != end; };
        // LAME marks the tag "Xing" in a variable bit rate file and "Info" in a constant one.
        EXPECT_TRUE (has (c.vbr ? "Xing" : "Info")) << c.rate;
        EXPECT_TRUE (has ("LAME")) << c.rate;
    }
}

TEST_F (MixdownExport, WriterRefusalsNameTheirCause)
{
    juce::String error;
    EXPECT_EQ (audioexport::createWriter (nullptr, formatSettings (0), error), nullptr);
    EXPECT_EQ (error, "No output stream.");

    auto stream = std::make_unique<juce::MemoryOutputStream>();
    EXPECT_EQ (audioexport::createWriter (std::move (stream), formatSettings (7), error), nullptr);
    EXPECT_EQ (error, "Unknown format.");

    // 800000 Hz, far above what the Vorbis encoder accepts, so the refusal comes from the encoder
    // and not from the format number.
    auto ogg = formatSettings (1, 8000.0 * 100.0);
    EXPECT_EQ (audioexport::createWriter (std::make_unique<juce::MemoryOutputStream>(), ogg, error), nullptr);
    EXPECT_EQ (error, "Could not create the OGG file (unsupported sample rate?).");

    // A writer without an encoder refuses to finish and to write samples, yet a write of zero
    // samples succeeds, so an empty block is not an error.
    audioexport::JuceFormatWriter closed (nullptr, false);
    EXPECT_FALSE (closed.finish (error));
    EXPECT_EQ (error, "The encoder was not open.");
    juce::AudioBuffer<float> block (2, 4);
    EXPECT_FALSE (closed.write (block, 4));
    EXPECT_TRUE (closed.write (block, 0));
}

TEST_F (MixdownExport, TheFormatTablesFillTheDialog)
{
    // Name, extension and rate lookups treat an unknown number as WAV, while the availability
    // check is strict. That is why the refusal of format 4 further down speaks of WAV.
    EXPECT_EQ (audioexport::formatName (1), "OGG Vorbis");
    EXPECT_EQ (audioexport::formatName (9), "WAV");
    EXPECT_EQ (audioexport::fileExtension (2), ".mp3");
    EXPECT_EQ (audioexport::fileExtension (-1), ".wav");
    EXPECT_EQ (audioexport::sampleRatesFor (2), (juce::Array<int> { 32000, 44100, 48000 }));
    EXPECT_EQ (audioexport::sampleRatesFor (5), (juce::Array<int> { 44100, 48000, 88200, 96000 }));
    EXPECT_FALSE (audioexport::isFormatAvailable (3));
    EXPECT_EQ (audioexport::mp3BitRates().getLast(), 320);
}

TEST_F (MixdownExport, TheRangeComesFromTheClipsOnRealTracks)
{
    auto song = exportSong (2, 120.0, 8.0);
    song.clips[1].startBeat = 4.0; // ends at 12
    auto stray = song.clips[0];
    // There is no track 5, so this clip's end at beat 100 must not count. The clip after it names
    // a pattern that does not exist, and its end at 200 is ignored as well.
    stray.trackIndex = 5;
    stray.lengthBeats = 100.0;
    song.clips.push_back (stray);
    auto orphan = song.clips[0];
    orphan.patternId = 4242;
    orphan.lengthBeats = 200.0;
    song.clips.push_back (orphan);
    AudioClip audio;
    audio.trackIndex = 1;
    audio.startBeat = 10.0;
    audio.lengthBeats = 3.0;
    song.audioClips.push_back (audio);
    // The pattern clips end at 8 and 12 and the audio clip at 10 + 3 = 13, so the latest real end
    // is the audio clip's.
    EXPECT_EQ (arrangementEndBeat (song), 13.0);

    song.loopStartBeat = -2.0;
    song.loopEndBeat = 6.0;
    // A loop start before the song is raised to 0, while the end stays at 6.
    EXPECT_EQ (MixdownJob::rangeFor (song, 1), std::make_pair (0.0, 6.0));
    EXPECT_EQ (MixdownJob::rangeFor (song, 0), std::make_pair (0.0, 13.0));
    song.loopEndBeat = -2.0;
    EXPECT_EQ (MixdownJob::rangeFor (song, 1), std::make_pair (0.0, 13.0)) << "an empty loop falls back to the song";
}

TEST_F (MixdownExport, JobsRefuseWhatCannotBeExported)
{
    // Each change spoils one otherwise good request, so the message must come from that fault.
    struct Case
    {
        const char* name;
        std::function<void (Project&, MixdownSettings&, juce::File&)> change;
        juce::String expected;
    } cases[] = {
        { "no file", [] (Project&, MixdownSettings&, juce::File& f) { f = juce::File(); }, "No file chosen." },
        { "format", [] (Project&, MixdownSettings& s, juce::File&) { s.format = 4; },
          "WAV export is not available in this build." },
        { "empty song", [] (Project& p, MixdownSettings&, juce::File&) { p.clips.clear(); },
          "The arrangement is empty: there is nothing to export." },
        { "empty loop", [] (Project& p, MixdownSettings& s, juce::File&) {
              // The clips have to go as well: with clips present an empty loop falls back to the
              // whole song, and the job would be accepted.
              p.clips.clear();
              p.loopEndBeat = p.loopStartBeat;
              s.range = 1;
          },
          "The loop region is empty." },
        { "folder", [this] (Project&, MixdownSettings&, juce::File& f) { f = file ("missing/sub/out.wav"); },
          "Could not write to " + scratch().getChildFile ("missing/sub").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        auto song = exportSong();
        auto settings = formatSettings (0);
        auto target = file ("out.wav");
        c.change (song, settings, target);
        juce::String error;
        EXPECT_EQ (MixdownJob::create (song, settings, target, error), nullptr) << c.name;
        EXPECT_EQ (error, c.expected) << c.name;
    }

    // A job made without create has nothing to render; run must return false with a message. An
    // empty progress function and a null cancel flag are valid arguments.
    MixdownJob unready;
    EXPECT_FALSE (unready.run ({}, nullptr));
    EXPECT_EQ (unready.error, "The export is not ready.");
}

TEST_F (MixdownExport, AnExportReplacesTheTargetOnlyWhenComplete)
{
    const auto target = file ("song.wav");
    ASSERT_TRUE (target.replaceWithText ("previous export"));

    auto settings = formatSettings (0);
    settings.range = 1;
    settings.includeTail = false;

    {
        // The progress callback sets the flag at the twentieth report, so the export is stopped
        // after it has started and before it could replace the target.
        std::atomic<bool> cancel { false };
        int reports = 0;
        const auto result = runMixdownExport (songWithoutClips(), settings, target,
                                              [&] (double) { cancel = ++reports >= 20; }, &cancel);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "Cancelled.");
        EXPECT_EQ (target.loadFileAsString(), "previous export");
        EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
            << "no temporary file is left beside the target";
        juce::Array<juce::File> all;
        // The count above skips hidden files; this search includes them, so a hidden leftover is
        // found as well.
        scratch().findChildFiles (all, juce::File::findFiles, false, "*");
        EXPECT_EQ (all.size(), 1);
    }

    const auto result = runMixdownExport (songWithoutClips(), settings, target, {}, nullptr);
    ASSERT_TRUE (result.ok) << result.error;
    // 8 beats at 120 BPM are 4 s, and 4 * 44100 = 176400. With the tail switched off the length is
    // exactly the loop.
    EXPECT_EQ (runTool ({ "soxi", "-s", target.getFullPathName() }), "176400") << "8 beats at 120 BPM";
    EXPECT_DOUBLE_EQ (result.seconds, 4.0);
    EXPECT_EQ (result.peak, 0.0f);
    juce::Array<juce::File> all;
    scratch().findChildFiles (all, juce::File::findFiles, false, "*");
    EXPECT_EQ (all.size(), 1);
}

TEST_F (MixdownExport, AFileIsLabelledWithTheRateItWasRenderedAt)
{
    // A caller outside the dialog may ask for any rate; the render keeps to
    // 8000..384000 Hz and the file must say what it holds.
    struct Case
    {
        double asked;
        const char* rate;
        // Four seconds at the rate really used: 4 * 8000 = 32000 and 4 * 384000 = 1536000.
        const char* samples;
    } cases[] = { { 4000.0, "8000", "32000" }, { 500000.0, "384000", "1536000" } };

    for (const auto& c : cases)
    {
        auto settings = formatSettings (0, c.asked);
        settings.range = 1;
        settings.includeTail = false;
        const auto target = file ("rate.wav");
        const auto result = runMixdownExport (songWithoutClips(), settings, target, {}, nullptr);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (runTool ({ "soxi", "-r", target.getFullPathName() }), c.rate) << c.asked;
        EXPECT_EQ (runTool ({ "soxi", "-s", target.getFullPathName() }), c.samples) << c.asked;
        // Dividing by the asked rate would go wrong here: 32000 samples at 4000 Hz would count as
        // 8 s.
        EXPECT_DOUBLE_EQ (result.seconds, 4.0) << "8 beats at 120 BPM, asked " << c.asked;
    }
}

TEST_F (MixdownExport, ThePeakIsMeasuredAfterTheSoftClipper)
{
    auto song = songWithoutClips();
    // About four times the amplitude, enough for the chord below to drive the clipper to its
    // limit.
    song.masterGainDb = 12.0f;
    song.loopEndBeat = 2.0;
    auto settings = formatSettings (2);
    settings.range = 1;
    juce::String error;
    auto job = MixdownJob::create (song, settings, file ("loud.mp3"), error);
    ASSERT_NE (job, nullptr) << error;
    // The song has no clips, so the chord is started by hand on the job's own engine. This must
    // happen between create, which builds that engine, and run.
    for (int note : { 48, 55, 60, 64, 67 })
        job->render->engine->noteOn (0, note, 0, 1.0f);
    ASSERT_TRUE (job->run ({}, nullptr)) << job->error;
    // The level has to come close to full scale without passing it; measured before the clipper,
    // the peak could lie above 1.
    EXPECT_GE (job->peak, 0.999f);
    EXPECT_LE (job->peak, 1.0f);
    // The loop of 2 beats lasts 1 s and the tail is not switched off here, so the result must be
    // longer.
    EXPECT_GT (job->lengthSeconds(), 1.0);
    EXPECT_EQ (ffprobeStream (file ("loud.mp3"), "codec_name"), "mp3");
}
