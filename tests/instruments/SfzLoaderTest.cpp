/*
 * Checks how parseSfz turns SFZ text and its sample files into zones over one shared block of PCM.
 * The tests write small audio files next to a generated inst.sfz, parse it, and compare zone
 * fields, PCM size and warnings. Besides opcode mapping they cover sample reuse, and files whose
 * headers claim far more audio than they hold. Zone positions are absolute indices into the shared
 * PCM, so expectations either add the zone's start or rely on the sample being the first one
 * loaded.
 */
#include "instruments/soundfont/SfzLoader.h"

#include "document/AudioFileFrames.h"
#include "support/CraftedAudio.h"
#include "support/MemoryLimit.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
class SfzLoaderTest : public test::TempHomeTest
{
protected:
    // Frames per channel in every file from writeWav. Offsets, loop ends and PCM sizes below are
    // worked out from it.
    static constexpr int kFrames = 4000;

    // The file streams used by the helpers do not create parent folders, so scratch has to exist
    // before the first write.
    void SetUp() override { scratch().createDirectory(); }

    // A WAV whose channel c holds (c + 1) * 0.1 everywhere, so zones can be told apart.
    juce::File writeWav (const juce::String& name, int channels, juce::StringPairArray metadata = {}) const
    {
        // FileOutputStream appends to a file that already exists, so use each name once per test.
        auto file = scratch().getChildFile (name);
        juce::AudioBuffer<float> audio (channels, kFrames);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.1f * (float) (c + 1), kFrames);
        juce::WavAudioFormat wav;
        // On success the writer owns the stream. Its destructor completes the header and closes
        // the file as this function returns, so the WAV is ready for the caller to load.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned int) channels, 24, metadata, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, kFrames);
        return file;
    }

    std::shared_ptr<const SoundFontData> load (const juce::String& text, juce::StringArray* warnings = nullptr)
    {
        // Each call overwrites the same inst.sfz, whose base name also becomes the instrument and
        // preset name. Samples are written beside it, so bare file names in the text resolve.
        auto file = scratch().getChildFile ("inst.sfz");
        file.replaceWithText (text);
        return parseSfz (file, warnings);
    }

    // Returns a reference into data, so the caller must keep the shared pointer alive while using
    // the zones. The at() calls throw if there is no bank or preset.
    static const std::vector<SoundFontZone>& zonesOf (const std::shared_ptr<const SoundFontData>& data)
    {
        return data->banks.at (0).presets.at (0).zones;
    }
};
} // namespace

TEST_F (SfzLoaderTest, StereoSamplesLoadOnceAndSplitIntoPannedZones)
{
    writeWav ("pad.wav", 2);
    const auto data = load ("<region> sample=pad.wav pan=50 lokey=40 hikey=50\n<region> sample=pad.wav pan=-100 key=70");
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->name, "inst");
    EXPECT_EQ (data->banks[0].name, "SFZ");
    EXPECT_EQ (data->banks[0].presets[0].name, "inst");
    // Two regions name the file, but its two channels of 4,000 frames are stored once: 8,000 in
    // all.
    EXPECT_EQ (data->pcmSize(), (size_t) (2 * kFrames));

    const auto& z = zonesOf (data);
    ASSERT_EQ (z.size(), 4u);
    EXPECT_EQ (z[0].name, "pad L");
    EXPECT_EQ (z[1].name, "pad R");
    EXPECT_FLOAT_EQ (z[0].pan, -1.0f);
    EXPECT_FLOAT_EQ (z[1].pan, 1.0f);
    // Each channel becomes a zone panned hard to its side, so the region's pan has to act through
    // gain, by turning the opposite side down. pan=50 gives left 0.5 and right 1.0; pan=-100 gives
    // left 1.0 and right 0.0.
    EXPECT_NEAR (z[0].gain, 0.5f, 1e-6);
    EXPECT_NEAR (z[1].gain, 1.0f, 1e-6);
    EXPECT_NEAR (z[2].gain, 1.0f, 1e-6);
    EXPECT_NEAR (z[3].gain, 0.0f, 1e-6);
    EXPECT_NEAR ((*data->pcm)[z[0].start], 0.1f, 1e-4);
    EXPECT_NEAR ((*data->pcm)[z[1].start], 0.2f, 1e-4);
    // Channels are stored one after the other, not interleaved: left fills 0 to 3999 and right
    // starts at 4000. The end index is exclusive.
    EXPECT_EQ (z[1].start, (unsigned int) kFrames);
    EXPECT_EQ (z[0].end, (unsigned int) kFrames);
    EXPECT_EQ (z[0].keyLo, 40);
    EXPECT_EQ (z[2].keyLo, 70);
    EXPECT_EQ (z[2].keyHi, 70);
    // key sets the low key, the high key and the root together.
    EXPECT_EQ (z[2].rootKey, 70);
    EXPECT_DOUBLE_EQ (z[0].sampleRate, 48000.0);
}

TEST_F (SfzLoaderTest, TakesRootAndLoopFromTheSampleFile)
{
    writeWav ("plain.wav", 1);
    juce::StringPairArray meta;
    meta.set ("MidiUnityNote", "72");
    meta.set ("NumSampleLoops", "1");
    meta.set ("Loop0Type", "0");
    // The loop end in WAV metadata is the last frame played, whereas loopEnd is one past it, so
    // 1999 becomes base + 2000 below.
    meta.set ("Loop0Start", "1000");
    meta.set ("Loop0End", "1999");
    writeWav ("looped.wav", 1, meta);

    const auto data = load ("<region> sample=plain.wav pitch_keycenter=sample\n"
                            "<region> sample=looped.wav pitch_keycenter=sample\n"
                            "<region> sample=looped.wav loop_mode=loop_sustain\n"
                            "<region> sample=plain.wav loop_mode=loop_sustain\n"
                            "<region> sample=looped.wav loop_mode=one_shot\n"
                            "<region> sample=plain.wav loop_start=10 loop_end=2000000\n");
    ASSERT_NE (data, nullptr);
    const auto& z = zonesOf (data);
    ASSERT_EQ (z.size(), 6u);
    // With pitch_keycenter=sample, a file that names no root note falls back to 60.
    EXPECT_EQ (z[0].rootKey, 60);
    EXPECT_EQ (z[1].rootKey, 72);
    const auto base = z[1].start;
    // No loop_mode is given here, so the loop in the file is enough to switch looping on.
    EXPECT_EQ (z[1].loopMode, 1);
    EXPECT_EQ (z[1].loopStart, base + 1000);
    EXPECT_EQ (z[1].loopEnd, base + 2000);
    EXPECT_EQ (z[2].loopMode, 3);
    // loop_sustain without any loop points, in the region or the file, turns looping off, and the
    // loop fields then span the whole zone.
    EXPECT_EQ (z[3].loopMode, 0);
    EXPECT_EQ (z[3].loopStart, z[3].start);
    EXPECT_EQ (z[3].loopEnd, z[3].end);
    EXPECT_TRUE (z[4].oneShot);
    // one_shot wins over the loop stored in the file.
    EXPECT_EQ (z[4].loopMode, 0);
    // Loop points in the region also switch looping on without a loop_mode. The end of 2,000,000
    // is held to the 4,000 frames the sample has.
    EXPECT_EQ (z[5].loopMode, 1);
    EXPECT_EQ (z[5].loopEnd, z[5].start + (unsigned int) kFrames);
}

TEST_F (SfzLoaderTest, MapsOpcodesOntoZoneFields)
{
    writeWav ("s.wav", 1);
    struct Case
    {
        const char* opcodes;
        std::function<void (const SoundFontZone&)> check;
    };
    // Every case loads s.wav alone, so its PCM starts at 0 and absolute positions equal frame
    // numbers in the sample. The high-pass case shows that such a cutoff is not applied: the zone
    // stays at 19900 Hz.
    const std::vector<Case> cases = {
        { "cutoff=500 fil_type=hpf_2p", [] (auto& z) { EXPECT_FLOAT_EQ (z.cutoffHz, 19900.0f); } },
        { "cutoff=500 resonance=6", [] (auto& z) {
             EXPECT_FLOAT_EQ (z.cutoffHz, 500.0f);
             // Resonance is in decibels above a base q of 0.707: 6 dB gives 0.707 * 10^(6/20),
             // about 1.41. Without a cutoff, as in the next case, it is ignored.
             EXPECT_NEAR (z.q, 0.707f * std::pow (10.0f, 0.3f), 1e-4);
         } },
        { "resonance=6", [] (auto& z) { EXPECT_FLOAT_EQ (z.q, 0.707f); } },
        { "seq_length=100 seq_position=70", [] (auto& z) {
             // The length is capped at 64 and the position is then held to the length: 70 becomes
             // 64 here, and position 5 of 3 becomes 3 in the next case.
             EXPECT_EQ (z.seqLength, 64);
             EXPECT_EQ (z.seqPosition, 64);
         } },
        { "seq_length=3 seq_position=5", [] (auto& z) { EXPECT_EQ (z.seqPosition, 3); } },
        { "end=0", [] (auto& z) { EXPECT_EQ (z.end - z.start, (unsigned int) kFrames); } },
        { "offset=999999", [] (auto& z) {
             // An offset past the end is pulled back so that two frames remain, 3998 and 3999. In
             // the case before, end=0 plays the sample in full.
             EXPECT_EQ (z.start, (unsigned int) kFrames - 2);
             EXPECT_EQ (z.end, (unsigned int) kFrames);
         } },
        { "offset=10 end=99", [] (auto& z) {
             EXPECT_EQ (z.start, 10u);
             // The end opcode names the last frame played, so 99 becomes an exclusive 100. In the
             // next case, -6 dB is about 0.501, and half of that is 0.2506.
             EXPECT_EQ (z.end, 100u);
         } },
        { "volume=-6 amplitude=50", [] (auto& z) { EXPECT_NEAR (z.gain, 0.2506f, 1e-3); } },
        { "lovel=0 hivel=-5", [] (auto& z) {
             // Velocities start at 1, so both limits are raised to it.
             EXPECT_EQ (z.velLo, 1);
             EXPECT_EQ (z.velHi, 1);
         } },
        { "lokey=70 hikey=60 transpose=2 tune=-50 pitch_keytrack=50", [] (auto& z) {
             // A high key below the low key is raised to it. Tuning adds semitones and cents: 2 -
             // 0.5 = 1.5.
             EXPECT_EQ (z.keyHi, 70);
             EXPECT_FLOAT_EQ (z.tune, 1.5f);
             EXPECT_FLOAT_EQ (z.keytrack, 0.5f);
         } },
        { "ampeg_attack=0 ampeg_release=0 ampeg_sustain=50 ampeg_decay=30 ampeg_hold=-1", [] (auto& z) {
             // Times are clamped: attack and release have small floors above zero, decay is cut
             // from 30 to 20 seconds, and a negative hold becomes 0.
             EXPECT_FLOAT_EQ (z.attackSec, 0.0015f);
             EXPECT_FLOAT_EQ (z.releaseSec, 0.015f);
             EXPECT_FLOAT_EQ (z.sustainLevel, 0.5f);
             EXPECT_FLOAT_EQ (z.decaySec, 20.0f);
             EXPECT_FLOAT_EQ (z.holdSec, 0.0f);
         } },
        { "group=2 offby=3 lorand=0.5 hirand=0.2 amp_veltrack=40", [] (auto& z) {
             EXPECT_EQ (z.group, 2);
             EXPECT_EQ (z.offBy, 3);
             EXPECT_FLOAT_EQ (z.loRand, 0.5f);
             // A high bound below the low one is raised to match it, as with keys.
             EXPECT_FLOAT_EQ (z.hiRand, 0.5f);
             EXPECT_FLOAT_EQ (z.ampVeltrack, 0.4f);
         } },
    };
    for (const auto& c : cases)
    {
        // Adds the opcode text to a failure message, since all cases share the same assertions'
        // call site.
        SCOPED_TRACE (c.opcodes);
        const auto data = load (juce::String ("<region> sample=s.wav ") + c.opcodes);
        ASSERT_NE (data, nullptr);
        c.check (zonesOf (data).at (0));
    }
}

TEST_F (SfzLoaderTest, WarnsAboutWhatItLeavesOut)
{
    writeWav ("s.wav", 1);
    juce::StringArray warnings;
    const auto data = load ("<region> sample=missing.wav\n<region> sample=missing.wav\n<region> sample=s.wav trigger=release\n"
                            "<region> sample=s.wav sw_last=30\n<region> sample=*sine",
                            &warnings);
    ASSERT_NE (data, nullptr);
    // Only the sw_last region survives: a keyswitch earns a warning but its region still loads.
    EXPECT_EQ (zonesOf (data).size(), 1u);
    // The warnings have a fixed order that does not follow the regions. Files are counted once
    // however many regions name them, so missing.wav counts as 1.
    EXPECT_EQ (warnings, juce::StringArray ({ "1 region(s) use built-in oscillators (*sine, *noise...) and were skipped",
                                              "1 sample file(s) could not be found or read",
                                              "1 release-trigger region(s) are not supported and were skipped",
                                              "Keyswitches are not supported: all articulations play at once" }));

    warnings.clear();
    // The trigger value is matched without regard to case. With no zone left, the result is null
    // rather than an empty instrument, but the warning is still reported.
    EXPECT_EQ (load ("<region> sample=s.wav trigger=Release", &warnings), nullptr);
    EXPECT_EQ (warnings, juce::StringArray ({ "1 release-trigger region(s) are not supported and were skipped" }));

    // A file that is not audio counts as unreadable.
    scratch().getChildFile ("junk.wav").replaceWithText ("not audio");
    warnings.clear();
    EXPECT_EQ (load ("<region> sample=junk.wav", &warnings), nullptr);
    EXPECT_EQ (warnings, juce::StringArray ({ "1 sample file(s) could not be found or read" }));

    EXPECT_EQ (parseSfz (scratch().getChildFile ("absent.sfz")), nullptr);
}

TEST_F (SfzLoaderTest, ACutSampleIsReadAsTheFramesItHolds)
{
    // 1,000 frames of 16-bit mono behind a header that claims 2^27: within
    // the size limit, and 512 MB of floats if the claim were read.
    test::writeRawWav (scratch().getChildFile ("cut.wav"), 44100, 1, 1000, 1u << 27);

    // The result is handed back as an exit code, 0 for success, and the checks are made outside.
    // Reading the claimed length would need twice the 256 MB allowed.
    const auto run = test::runWithinMemory (256ll << 20, [this] {
        const auto data = load ("<region> sample=cut.wav");
        return data != nullptr && data->pcmSize() == 1000u && zonesOf (data).at (0).end == 1000u ? 0 : 1;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);

    // A FLAC file keeps its length in its stream header, and its reader pads
    // what the stream lacks: 1,000 frames claiming 2^26 are held to what the
    // stream decodes to.
    const auto flac = scratch().getChildFile ("cut.flac");
    test::writeFlacClaiming (flac, 1, 1000, uint64_t { 1 } << 26);
    const size_t held = 1000;
    const auto flacRun = test::runWithinMemory (256ll << 20, [this, held] {
        const auto data = load ("<region> sample=cut.flac");
        return data != nullptr && data->pcmSize() == held && zonesOf (data).at (0).end == held ? 0 : 1;
    });
    ASSERT_TRUE (flacRun.finished);
    EXPECT_EQ (flacRun.exitCode, 0);
    // Tighter than the allowance above: padding to the claimed 2^26 frames would take 256 MB as
    // floats.
    EXPECT_LT (flacRun.peakGrowth, 64ll << 20);

    // The same file in other spellings, and through a link, is the same
    // sample: decoded once.
    ASSERT_TRUE (scratch().getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (flac.createSymbolicLink (scratch().getChildFile ("link.flac"), true));
    const auto data = load ("<region> sample=cut.flac\n<region> sample=./cut.flac\n<region> sample=sub/../cut.flac\n"
                            "<region> sample=link.flac");
    ASSERT_NE (data, nullptr);
    // A second decode under any of the other spellings would raise this to at least 2,000.
    EXPECT_EQ (data->pcmSize(), held);
    EXPECT_EQ (zonesOf (data).size(), 4u);
}

TEST_F (SfzLoaderTest, SamplesPastTheSizeLimitAreSkippedBeforeDecoding)
{
    // 8-bit mono WAVs whose headers claim 2^28 frames but hold none: the
    // limit is judged on the claimed length, so they are never read.
    auto writeHugeHeader = [this] (const juce::String& name) {
        juce::MemoryOutputStream out;
        // As 4-byte floats, 2^28 frames come to exactly 1 GB, and the 4,000 frames of s.wav come
        // on top.
        const juce::uint32 frames = 1u << 28;
        out.write ("RIFF", 4);
        // writeInt and writeShort write little-endian, as RIFF requires. The RIFF size covers the
        // 36 header bytes that follow it plus the claimed data, one byte per frame.
        out.writeInt ((int) (36 + frames));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (44100);
        out.writeInt (44100);
        out.writeShort (1);
        out.writeShort (8);
        out.write ("data", 4);
        out.writeInt ((int) frames);
        scratch().getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
    };
    writeWav ("s.wav", 1);
    writeHugeHeader ("huge1.wav");
    writeHugeHeader ("huge2.wav");

    juce::StringArray warnings;
    const auto data = load ("<region> sample=s.wav\n<region> sample=huge1.wav\n<region> sample=huge2.wav\n"
                            "<region> sample=huge1.wav key=20",
                            &warnings);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (zonesOf (data).size(), 1u);
    EXPECT_EQ (data->pcmSize(), (size_t) kFrames);
    // huge1.wav is named by two regions but counted once, so the total is 2. The sample that fits
    // still loads.
    EXPECT_EQ (warnings, juce::StringArray ({ "2 sample file(s) skipped: the instrument is larger than the 1 GB limit" }));
}
