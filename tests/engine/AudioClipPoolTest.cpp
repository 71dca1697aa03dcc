/*
 * Tests how an audio file becomes a usable clip: its header facts are read, a tempo is guessed,
 * and a pool decodes it in the background to two float channels at the pool's own rate. The pool
 * tests share one order: write a file to the scratch folder, ask the pool for its asset, wait for
 * pending loads, and then look at the ready and failed flags or the current version. Several patch
 * or cut a file to check that lengths follow the audio it really holds. Those that could take
 * gigabytes run the pool under a memory limit and hand back one exit number.
 */
#include "tests/engine/ClipTestSupport.h"
#include "document/AudioFileFrames.h"
#include "tests/support/MemoryLimit.h"
#include "engine/MixdownExport.h"
#include "ExportTestSongs.h"

#include <cstring>

namespace velmora
{
namespace
{
// Builds the facts of a clip without a file on disk, so the tempo cases can vary the length alone.
// Rounding keeps a product that lands just under a whole number from losing a frame: 7.5 s at 48
// kHz is 360,000 frames.
ClipFileInfo facts (double seconds, double rate = 48000.0)
{
    ClipFileInfo info;
    info.valid = true;
    info.sampleRate = rate;
    info.lengthInSamples = (int64_t) std::llround (seconds * rate);
    return info;
}

TEST (ClipTempoGuess, NamesAcidDataAndLengthInTheirOrder)
{
    struct Case
    {
        const char* name;
        double seconds;
        double bpm, beats;
        // Tells which evidence won: 0 the ACID data, 1 a number in the file's name, 2 the clip's
        // length, 3 none of them, for a one-shot.
        int source;
        bool oneShot;
    };
    // A tempo in the name fixes the beats: 128 × 7.5 / 60 = 16. Without one, the length is fitted
    // to the 120 passed in: 2 s is exactly 4 beats, but 3 s would be 6, which is taken as 8, so
    // the tempo becomes 8 × 60 / 3 = 160. At 0.3 s the clip is too short for a loop and keeps 120
    // bpm, or 0.6 beats.
    const Case cases[] = {
        { "Loop 128bpm", 7.5, 128.0, 16.0, 1, false },
        { "bpm 95 groove", 4.0, 95.0, 95.0 * 4.0 / 60.0, 1, false },
        { "beat_250bpm", 4.0, 250.0, 250.0 * 4.0 / 60.0, 1, false },
        { "1000bpm", 4.0, 120.0, 8.0, 2, false }, // "000" matches first, out of range; second not tried
        { "plain", 2.0, 120.0, 4.0, 2, false },
        { "plain", 3.0, 160.0, 8.0, 2, false },
        { "plain", 0.3, 120.0, 0.6, 3, true },
    };
    for (const auto& c : cases)
    {
        // Name and length go into each message because three cases are called "plain" and only the
        // seconds tell them apart.
        const auto guess = guessClipTempo (facts (c.seconds), c.name, 120.0);
        EXPECT_NEAR (guess.bpm, c.bpm, 1e-9) << c.name << " " << c.seconds;
        EXPECT_NEAR (guess.beats, c.beats, 1e-9) << c.name << " " << c.seconds;
        EXPECT_EQ (guess.source, c.source) << c.name << " " << c.seconds;
        EXPECT_EQ (guess.oneShot, c.oneShot) << c.name << " " << c.seconds;
    }

    // ACID data outranks the 90 in the name. Its tempo of 500 is not taken as it stands: the 8
    // beats over 4 s give 8 × 60 / 4 = 120.
    auto acid = facts (4.0);
    acid.hasAcidInfo = true;
    acid.acidTempo = 500.0;
    acid.acidBeats = 8;
    const auto fromBeats = guessClipTempo (acid, "x 90bpm", 120.0);
    EXPECT_EQ (fromBeats.source, 0);
    EXPECT_DOUBLE_EQ (fromBeats.bpm, 120.0);
    EXPECT_DOUBLE_EQ (fromBeats.beats, 8.0);

    // The one-shot flag overrides the beats still set from the step before, so the source moves
    // from 0 to 3.
    acid.acidOneShot = true;
    const auto oneShot = guessClipTempo (acid, "x", 120.0);
    EXPECT_TRUE (oneShot.oneShot);
    EXPECT_EQ (oneShot.source, 3);
}

TEST (ClipFileFacts, SupportedExtensions)
{
    // The mixed-case names show that the extension is compared without regard to case. The files
    // need not exist, since only the name is judged.
    for (const auto* name : { "LOOP.WAV", "x.Aiff", "a.aif", "b.flac", "c.ogg", "d.mp3" })
        EXPECT_TRUE (isSupportedAudioFile (juce::File ("/tmp").getChildFile (name))) << name;
    for (const auto* name : { "x.m4a", "noext" })
        EXPECT_FALSE (isSupportedAudioFile (juce::File ("/tmp").getChildFile (name))) << name;
}

class AudioClipPoolTest : public test::TempHomeTest
{
protected:
    // Writes the buffer as a 32-bit WAV into the test's scratch folder and returns its path.
    // Reusing a name within one test means the same path, which matters to the pool because it
    // looks assets up by path.
    juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate,
                    const juce::StringPairArray& metadata = {})
    {
        const auto file = scratch().getChildFile (name);
        test::writeTestWav (file, audio, rate, 32, metadata);
        return file;
    }
};

TEST_F (AudioClipPoolTest, ReadsAcidChunkAndRejectsMissingFiles)
{
    juce::StringPairArray metadata;
    metadata.set ("acid one shot", "1");
    metadata.set ("acid tempo", "97.5");
    metadata.set ("acid beats", "4");
    const auto file = wav ("hit.wav", test::sineBuffer (1, 4800, 48000.0, 100.0), 48000.0, metadata);
    const auto info = readClipFileInfo (file);
    ASSERT_TRUE (info.valid);
    EXPECT_EQ (info.lengthInSamples, 4800);
    EXPECT_EQ (info.numChannels, 1);
    EXPECT_TRUE (info.hasAcidInfo);
    EXPECT_TRUE (info.acidOneShot);
    EXPECT_DOUBLE_EQ (info.acidTempo, 97.5);

    // A file that can't be opened still reports 2 channels at 44.1 kHz, so callers must test valid
    // and not infer failure from zeros.
    const auto missing = readClipFileInfo (scratch().getChildFile ("nope.wav"));
    EXPECT_FALSE (missing.valid);
    EXPECT_EQ (missing.numChannels, 2);
    EXPECT_EQ (missing.sampleRate, 44100.0);
}

TEST_F (AudioClipPoolTest, AFileThatClaimsMoreThanItHoldsIsReadAsWhatItHolds)
{
    // A 16-bit header that claims 2^31 frames in front of 1,000 bytes of file.
    const auto file = scratch().getChildFile ("cut.wav");
    test::writeTestWav (file, test::sineBuffer (1, 4800, 48000.0, 100.0), 48000.0, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // The RIFF header takes the first 12 bytes. From there each chunk is a 4-byte name, a 4-byte
    // little-endian size and its content, so a step is 8 plus that size. The header's other chunks
    // may differ in number, which is why the offset is searched for.
    size_t dataChunk = 12;
    while (dataChunk + 8 <= bytes.getSize() && std::memcmp (data + dataChunk, "data", 4) != 0)
        dataChunk += 8 + (size_t) juce::ByteOrder::littleEndianInt (data + dataChunk + 4);
    // The data chunk's header must lie inside the 1,000 bytes kept below; otherwise the
    // subtraction for the held frames would wrap around.
    ASSERT_LT (dataChunk + 8, 1000u);
    const uint32_t claimed = 0xFFFFFFFEu; // 2^31 - 1 frames of 16-bit mono
    // WAV sizes are little-endian, so the lowest byte goes first whatever the machine's own byte
    // order.
    for (int b = 0; b < 4; ++b)
        data[dataChunk + 4 + (size_t) b] = (uint8_t) (claimed >> (8 * b));
    ASSERT_TRUE (file.replaceWithData (data, 1000));
    // What is left after the chunk's 8-byte header, at two bytes a frame. With the chunk at offset
    // 36, say, that is (1000 - 44) / 2 = 478 frames.
    const auto held = (int64_t) (1000 - (dataChunk + 8)) / 2;

    const auto info = readClipFileInfo (file);
    ASSERT_TRUE (info.valid);
    EXPECT_EQ (info.lengthInSamples, held);
    EXPECT_TRUE (info.warning.contains (juce::String (held) + " of 2147483647 frames")) << info.warning;
    // An intact file is the counter-check: the warning must come from the mismatch and not appear
    // for every WAV.
    EXPECT_TRUE (readClipFileInfo (wav ("whole.wav", test::sineBuffer (1, 480, 48000.0, 100.0), 48000.0)).warning.isEmpty());

    AudioClipPool pool;
    // The pool runs at the file's own rate, so no resampling changes the count and the buffer can
    // be compared with the held frames directly.
    pool.setSampleRate (48000.0);
    const auto asset = pool.getOrLoad (file.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    ASSERT_TRUE (asset->ready);
    EXPECT_EQ (asset->current.load()->buffer.getNumSamples(), (int) held);
}

TEST_F (AudioClipPoolTest, AudioBelowTheLowestSampleRateIsRefusedRatherThanResampled)
{
    // At 1 Hz each stored frame would become 48,000 at the pool's rate: the
    // 16 KB file 3 GB of floats, the two frames 96,000.
    const struct
    {
        // The rate alone must decide. Two frames at 1 Hz and 2,000 frames at 1000 Hz both come to
        // 96,000 frames at 48 kHz, yet the first is refused and the second accepted. 999 and 1000
        // mark the two sides of the limit.
        uint32_t rate;
        int frames;
        const char* refusal;
    } cases[] = {
        { 1, 8000, "The audio file's sample rate of 1 Hz is below the lowest the program reads (1000 Hz)." },
        { 1, 2, "The audio file's sample rate of 1 Hz is below the lowest the program reads (1000 Hz)." },
        { 999, 2000, "The audio file's sample rate of 999 Hz is below the lowest the program reads (1000 Hz)." },
        { 1000, 2000, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.frames) + " frames");
        const auto file = scratch().getChildFile ("rate" + juce::String (c.rate) + "_" + juce::String (c.frames) + ".wav");
        test::writeRawWav (file, c.rate, 1, c.frames);
        const bool refused = *c.refusal != 0;

        const auto info = readClipFileInfo (file);
        EXPECT_EQ (info.valid, ! refused);
        EXPECT_EQ (info.error, c.refusal);
        // The sampler decodes files by a path of its own and has to keep the same lower limit as
        // the clip pool.
        SampleSlot slot;
        EXPECT_EQ (BuiltinSampler::decodeFile (file, slot), ! refused);

        // Only a number comes back from the limited run, so the outcome is coded: 0 ready, 1
        // failed, 2 neither, 3 timed out. A refusal must give exactly 1; a hang or an unsettled
        // asset is not accepted as one.
        const auto run = test::runWithinMemory (512ll << 20, [&file] {
            AudioClipPool pool;
            pool.setSampleRate (48000.0);
            const auto asset = pool.getOrLoad (file.getFullPathName());
            if (! pool.waitForPendingLoads (60000))
                return 3;
            return asset->ready.load() ? 0 : (asset->failed.load() ? 1 : 2);
        });
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, refused ? 1 : 0);
        EXPECT_LT (run.peakGrowth, 128ll << 20);
    }
}

TEST_F (AudioClipPoolTest, ADecodeTakesNoMoreMemoryThanTheFileItComesFromMay)
{
    // An 8-bit mono frame is one byte, and brought from 1 kHz to the pool's
    // rate it becomes 48 or 192 two-channel float frames: the 900 KB file
    // 1.4 GB, the 4 MB one 1.6 GB. A long low-rate recording is ordinary
    // audio: 21 minutes at 8 kHz take 560 MB. A FLAC file keeps its length in
    // its header, and its reader pads whatever the stream lacks with
    // silence: 20 KB claiming 400 M frames would be 3.2 GB of it, and a
    // second claiming 29.5 would be a clip of 29.5 s.
    const struct
    {
        const char* name;
        int bits, rate, frames;
        // The frame count written into the FLAC header, apart from the frames really encoded.
        // 1,300,950 at 44.1 kHz is 29.5 s, while the stream holds one second.
        uint64_t flacClaim; // 0 for a WAV
        double poolRate;
        bool refused;
        int64_t framesHeld;
    } cases[] = {
        { "900 KB of 8-bit audio at 1 kHz, pool at 192 kHz", 8, 1000, 900000, 0, 192000.0, true, 900000 },
        { "4 MB of 8-bit audio at 1 kHz, pool at 48 kHz", 8, 1000, 4000000, 0, 48000.0, true, 4000000 },
        { "300 KB of 8-bit audio at 1 kHz, pool at 48 kHz", 8, 1000, 300000, 0, 48000.0, false, 300000 },
        { "1 MB of 8-bit audio at 8 kHz, pool at 48 kHz", 8, 8000, 1000000, 0, 48000.0, false, 1000000 },
        { "21 minutes of 8-bit audio at 8 kHz, pool at 48 kHz", 8, 8000, 10080000, 0, 48000.0, false, 10080000 },
        { "1 MB of 16-bit audio at 44.1 kHz, pool at 48 kHz", 16, 44100, 262144, 0, 48000.0, false, 262144 },
        { "FLAC of 20000 frames claiming 400 M", 16, 44100, 20000, 400000000, 44100.0, false, 20000 },
        { "FLAC of a second claiming 29.5", 16, 44100, 44100, 1300950, 44100.0, false, 44100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Turns the case's title into a file name by keeping digits and lower-case letters only,
        // so "FLAC of a second claiming 29.5" becomes "ofasecondclaiming295". New cases need
        // titles that still differ after this.
        const auto file = scratch().getChildFile (juce::String (c.name).retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyz")
                                                  + (c.flacClaim > 0 ? ".flac" : ".wav"));
        if (c.flacClaim > 0)
            test::writeFlacClaiming (file, 1, c.frames, c.flacClaim);
        else
            test::writeRawWav (file, (uint32_t) c.rate, 1, c.frames, 0, c.bits);

        const auto info = readClipFileInfo (file);
        ASSERT_TRUE (info.valid);
        // The check works from the frame count, the two rates and the file's size, before anything
        // is decoded. It is given the length found in the file, not the FLAC claim; with 400 M
        // frames the small file would be refused.
        const auto refusal = clipDecodeRefusal (file, info.lengthInSamples, info.sampleRate, c.poolRate);
        EXPECT_EQ (refusal.startsWith ("The audio file would take "), c.refused) << refusal;
        if (c.refused)
        {
            // The reason must also quote the file's size, because the limit grows with it.
            EXPECT_TRUE (refusal.contains (" of memory once decoded, more than a file of "
                                           + juce::File::descriptionOfSizeInBytes (file.getSize()) + " may take"))
                << refusal;
        }
        // What a compressed file claims is held to what it decodes to.
        const auto expected = c.framesHeld;
        EXPECT_EQ (info.lengthInSamples, expected);
        if (c.flacClaim > 0)
        {
            EXPECT_TRUE (info.warning.contains ("it holds " + juce::String (expected) + " of " + juce::String (c.flacClaim) + " frames"))
                << info.warning;
        }

        // The codes are those of the sample rate test, plus 4 for a clip that is ready but has the
        // wrong length.
        const auto run = test::runWithinMemory (int64_t { 2 } << 30, [&] {
            AudioClipPool pool;
            pool.setSampleRate (c.poolRate);
            const auto asset = pool.getOrLoad (file.getFullPathName());
            if (! pool.waitForPendingLoads (60000))
                return 3;
            if (! asset->ready.load())
                return asset->failed.load() ? 1 : 2;
            const AudioAsset::ReadHandle handle (*asset);
            // The held frames brought to the pool's rate: 300,000 at 1 kHz become 14,400,000 at 48
            // kHz. One frame of slack covers ratios that don't come out whole, such as 44.1 to 48
            // kHz, where a resampler may round up.
            const auto frames = (int64_t) std::llround ((double) expected * c.poolRate / info.sampleRate);
            return std::abs (handle.get()->buffer.getNumSamples() - frames) <= 1 ? 0 : 4;
        });
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, c.refused ? 1 : 0);
        // Success isn't enough: the peak, including whatever the decode needs on the way, has to
        // stay under what a file of this size may take.
        EXPECT_LT (run.peakGrowth, audioDecodeAllowance (file.getSize()));
    }
}

// An MP3 whose LAME tag counts the frames of the whole song, cut to its
// first quarter as a copy or a download that stopped would be: the reader
// takes the tag's count for its length and pads the rest with silence; the
// frames the file holds are what is used.
TEST_F (AudioClipPoolTest, AnMp3CutShortIsReadAsTheFramesItHolds)
{
    MixdownSettings settings;
    settings.format = 2;
    settings.mp3BitRate = 128;
    settings.includeTail = false;
    const auto whole = scratch().getChildFile ("whole.mp3");
    const auto result = runMixdownExport (test::exportSong(), settings, whole, {}, nullptr);
    ASSERT_TRUE (result.ok) << result.error;
    // The whole file is read first, as its length is the count the cut copy will still claim, and
    // its empty warning shows that the export itself is consistent.
    const auto full = readClipFileInfo (whole);
    ASSERT_TRUE (full.valid);
    EXPECT_TRUE (full.warning.isEmpty()) << full.warning;

    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = scratch().getChildFile ("cut.mp3");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 4));
    const auto info = readClipFileInfo (cut);
    ASSERT_TRUE (info.valid);
    // 128 kbps at 44.1 or 48 kHz: a frame of 1,152 points is 384 to 418 bytes.
    const auto framesKept = (double) full.lengthInSamples / 4.0;
    EXPECT_NEAR ((double) info.lengthInSamples, framesKept, 3 * 1152.0);
    EXPECT_TRUE (info.warning.contains ("it holds " + juce::String (info.lengthInSamples) + " of "
                                        + juce::String (full.lengthInSamples) + " frames"))
        << info.warning;
}

TEST_F (AudioClipPoolTest, TheFilesOfASongShareOneAllowance)
{
    // 1 MB of 8-bit audio at 1 kHz takes 392 MB at 48 kHz, within what a
    // file of its size may take; a song naming many such files would still
    // take gigabytes. Three take more than the 1 GiB 3 MB may.
    constexpr int kFrames = 1000000;
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
    {
        files.push_back (scratch().getChildFile ("dense" + juce::String (i) + ".wav"));
        test::writeRawWav (files.back(), 1000, 1, kFrames, 0, 8);
    }
    const auto allowance = audioDecodeAllowance (3 * files[0].getSize());
    const auto fourth = scratch().getChildFile ("dense3.wav");
    test::writeRawWav (fourth, 1000, 1, kFrames, 0, 8);

    const auto run = test::runWithinMemory (int64_t { 2 } << 30, [&] {
        AudioClipPool pool;
        pool.setSampleRate (48000.0);
        // Asked while the pool is still empty, to show that one such file passes by itself. The
        // failure further down is then due to the sum.
        if (pool.decodeRefusal (files[0], kFrames, 1000.0).isNotEmpty())
            return 10;
        std::vector<std::shared_ptr<AudioAsset>> assets;
        for (const auto& file : files)
            assets.push_back (pool.getOrLoad (file.getFullPathName()));
        if (! pool.waitForPendingLoads (60000))
            return 11;
        const auto ready = std::count_if (assets.begin(), assets.end(), [] (const auto& a) { return a->ready.load(); });
        const auto failed = std::count_if (assets.begin(), assets.end(), [] (const auto& a) { return a->failed.load(); });
        // Only the counts are checked, not which of the three was refused. On failure the code
        // carries the number that were ready, so 23 means nothing was refused.
        if (ready != 2 || failed != 1)
            return 20 + (int) ready;
        // A fourth is refused before it is copied into the song, with its reason.
        const auto refusal = pool.decodeRefusal (fourth, kFrames, 1000.0);
        // The wording matters: this text speaks of the song's files together, whereas the limit on
        // a single file starts "The audio file would take".
        return refusal.startsWith ("The song's audio files would take ") ? 0 : 30;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_LT (run.peakGrowth, allowance);
}

TEST_F (AudioClipPoolTest, DecodesInTheBackgroundToTwoChannelsAtThePoolRate)
{
    AudioClipPool pool;
    const auto mono = wav ("mono.wav", test::sineBuffer (1, 1000, 44100.0, 300.0), 44100.0);
    const auto at48 = wav ("at48.wav", test::sineBuffer (2, 4800, 48000.0, 300.0), 48000.0);
    const auto nearRate = wav ("near.wav", test::sineBuffer (2, 500, 44100.5, 300.0), 44100.5);

    // A plain get only looks up and starts no load, so it returns null here. getOrLoad enters the
    // asset at once, which is why get finds the same one before its decode has been waited for.
    EXPECT_EQ (pool.get (mono.getFullPathName()), nullptr);
    const auto asset = pool.getOrLoad (mono.getFullPathName());
    EXPECT_EQ (pool.get (mono.getFullPathName()), asset);
    const auto resampled = pool.getOrLoad (at48.getFullPathName());
    const auto near = pool.getOrLoad (nearRate.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    // With nothing left to load, even a zero timeout reports success.
    EXPECT_TRUE (pool.waitForPendingLoads (0));

    ASSERT_TRUE (asset->ready);
    const auto* decoded = asset->current.load();
    ASSERT_EQ (decoded->buffer.getNumChannels(), 2);
    EXPECT_EQ (decoded->buffer.getNumSamples(), 1000);
    // A mono file fills both channels with the same samples.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (decoded->buffer.getSample (0, i), decoded->buffer.getSample (1, i));

    // 4,800 frames at 48 kHz become 4,410 at the pool's starting rate of 44.1 kHz.
    EXPECT_EQ (resampled->current.load()->buffer.getNumSamples(), (int) std::ceil (4800 * 44100.0 / 48000.0));
    EXPECT_EQ (near->current.load()->buffer.getNumSamples(), 500);

    // Peaks: 1000 frames -> 32 buckets, then 8, 2, 1, 1 ...
    EXPECT_TRUE (asset->peaksReady);
    // The first level has one bucket per 32 frames, with a part-filled last one: 1000 / 32 =
    // 31.25, so 32. Each further level joins four buckets, rounding up, and stays at one once it
    // gets there.
    EXPECT_EQ (asset->peaks[0].mins.size(), 32u);
    EXPECT_EQ (asset->peaks[1].mins.size(), 8u);
    EXPECT_EQ (asset->peaks[2].mins.size(), 2u);
    for (size_t k = 3; k < 8; ++k)
        EXPECT_EQ (asset->peaks[k].mins.size(), 1u);
}

TEST_F (AudioClipPoolTest, PeaksOfPositiveAudioHaveZeroMins)
{
    AudioAsset asset;
    juce::AudioBuffer<float> audio (2, 100);
    for (int i = 0; i < 100; ++i)
        audio.setSample (0, i, 0.25f + i * 0.001f), audio.setSample (1, i, 0.1f);
    buildPeakLevels (asset, audio, 100);
    EXPECT_EQ (asset.peaks[0].mins.size(), 4u);
    EXPECT_EQ (asset.peaks[1].mins.size(), 1u);
    for (auto v : asset.peaks[0].mins)
        EXPECT_EQ (v, 0.0f);
    EXPECT_FLOAT_EQ (asset.peaks[1].maxs[0], 0.25f + 99 * 0.001f);
}

TEST_F (AudioClipPoolTest, RateChangeRedecodesAndDropsTheOldVersionOnceUnread)
{
    AudioClipPool pool;
    const auto file = wav ("a.wav", test::sineBuffer (2, 4410, 44100.0, 300.0), 44100.0);
    const auto asset = pool.getOrLoad (file.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    // Kept to tell by address whether a later rate change has put a new version in place.
    const auto* first = asset->current.load();

    pool.setSampleRate (44100.4); // under 1 Hz: nothing to do
    EXPECT_TRUE (pool.waitForPendingLoads (0));
    EXPECT_EQ (asset->current.load(), first);

    {
        // A reader holding the old version keeps it alive across the re-decode.
        const AudioAsset::ReadHandle reading (*asset);
        ASSERT_EQ (reading.get(), first);
        pool.setSampleRate (48000.0);
        ASSERT_TRUE (pool.waitForPendingLoads (10000));
        EXPECT_NE (asset->current.load(), first);
        EXPECT_EQ (reading.get()->buffer.getNumSamples(), 4410);
        // Both versions exist while the handle is open. It must close before dropStaleVersions
        // below, which can then let go of exactly one.
        EXPECT_EQ (asset->versions.size(), 2u);
    }
    EXPECT_EQ (asset->dropStaleVersions(), 1u);
    EXPECT_EQ (asset->current.load()->buffer.getNumSamples(), 4800);
    EXPECT_DOUBLE_EQ (asset->current.load()->sampleRate, 48000.0);

    // Rates under 8 kHz are raised to 8,000, so the getter may not return what was set.
    pool.setSampleRate (4000.0);
    EXPECT_EQ (pool.getSampleRate(), 8000.0);
}

TEST_F (AudioClipPoolTest, HeaderClaimingFramesTheFileDoesNotHoldFailsCleanly)
{
    // A float WAV whose data chunk claims a billion frames but holds none.
    const auto file = wav ("liar.wav", test::sineBuffer (1, 64, 48000.0, 300.0), 48000.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    size_t end = bytes.getSize();
    // Searches byte by byte from behind the RIFF header for the chunk's name, then cuts the file
    // right after the size field. Not a single frame remains, so unlike a file that is merely
    // short this one is invalid.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            const uint32_t huge = 0xfffffff0u;
            std::memcpy (data + i + 4, &huge, 4);
            end = i + 8;
            break;
        }
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), end));
    EXPECT_FALSE (readClipFileInfo (file).valid);

    AudioClipPool pool;
    const auto asset = pool.getOrLoad (file.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    EXPECT_TRUE (asset->failed);
    EXPECT_FALSE (asset->ready);

    // Failed assets are not retried by getOrLoad; reloadFile makes a new one.
    EXPECT_EQ (pool.getOrLoad (file.getFullPathName()), asset);
    // The path now holds a good file, but the failed asset stays as it was: reloading gives a
    // different object, and whoever kept the old one still sees the failure.
    test::writeTestWav (file, test::sineBuffer (1, 64, 48000.0, 300.0), 48000.0);
    const auto again = pool.reloadFile (file.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    EXPECT_NE (again, asset);
    EXPECT_TRUE (again->ready);
    EXPECT_TRUE (asset->failed);
}

// The render holds its own copy of an asset while it plays a block. When the
// pool lets go of that asset meanwhile (a reload of the path, or pruning after
// a song load), the render's copy must not be the last: dropping it would free
// the decoded audio on the audio thread.
TEST_F (AudioClipPoolTest, AssetLeavingThePoolIsNeverFreedByTheRendersCopy)
{
    const auto file = wav ("held.wav", test::sineBuffer (2, 4410, 44100.0, 300.0), 44100.0);
    const auto path = file.getFullPathName();
    // The two ways an asset leaves the pool: replaced by a reload of its path, or pruned because
    // the list of paths to keep is empty.
    const std::pair<const char*, std::function<void (AudioClipPool&)>> ways[] = {
        { "reload", [&] (AudioClipPool& pool) { pool.reloadFile (path); } },
        { "prune", [] (AudioClipPool& pool) { pool.pruneExcept ({}); } },
    };
    for (const auto& [name, letGo] : ways)
    {
        AudioClipPool pool;
        pool.getOrLoad (path);
        ASSERT_TRUE (pool.waitForPendingLoads (10000)) << name;

        auto rendersCopy = pool.get (path);
        // A weak pointer sees whether the asset still exists without keeping it alive itself.
        const std::weak_ptr<AudioAsset> watch = rendersCopy;
        letGo (pool);
        // Plays the render finishing its block. The asset has to survive this, which means the
        // pool's side kept a reference of its own when it let go.
        rendersCopy.reset();
        EXPECT_FALSE (watch.expired()) << name;

        // The next call on the pool's own side frees it.
        ASSERT_TRUE (pool.waitForPendingLoads (10000)) << name;
        EXPECT_TRUE (watch.expired()) << name;
    }

    // Nothing else holding it, a replaced asset goes at once.
    AudioClipPool pool;
    // Only a weak pointer is kept from the returned asset, so after the load has finished the test
    // holds no share in it and the reload can free it directly.
    const std::weak_ptr<AudioAsset> first = pool.getOrLoad (path);
    ASSERT_TRUE (pool.waitForPendingLoads (10000));
    pool.reloadFile (path);
    EXPECT_TRUE (first.expired());
}

TEST_F (AudioClipPoolTest, LoadingASongPrunesFilesNoClipUses)
{
    AudioEngine engine (AudioEngine::Role::offline);
    const auto a = wav ("a.wav", test::sineBuffer (2, 480, 48000.0, 300.0), 48000.0);
    const auto b = wav ("b.wav", test::sineBuffer (2, 480, 48000.0, 300.0), 48000.0);

    auto song = test::audioSong();
    AudioClip clip;
    clip.filePath = a.getFullPathName();
    clip.lengthBeats = 1.0;
    song.audioClips.push_back (clip);
    engine.loadProject (song);
    // Loaded by hand with no clip naming it, which shows that getOrLoad does not prune: both files
    // are in the pool until the next song load.
    engine.getClipPool().getOrLoad (b.getFullPathName());
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
    EXPECT_EQ (engine.getClipPool().size(), 2);
    EXPECT_TRUE (engine.getClipPool().get (a.getFullPathName())->ready);

    // The one clip moves from a to b, so the two files swap roles. Pruning has to go by the new
    // song's clips: b stays although the previous song never used it, and a goes.
    song.audioClips[0].filePath = b.getFullPathName();
    engine.loadProject (song);
    EXPECT_EQ (engine.getClipPool().size(), 1);
    EXPECT_EQ (engine.getClipPool().get (a.getFullPathName()), nullptr);
    EXPECT_NE (engine.getClipPool().get (b.getFullPathName()), nullptr);
}
} // namespace
} // namespace velmora
