/*
 * Plays fixed musical scenes through the synth, the sampler and the whole engine and compares each
 * result with a stored FLAC file. Each test builds its notes, samples or song in code, has
 * renderBlocks join the output into one stereo buffer, and hands that with a name to
 * checkAgainstReference. There an environment switch decides between overwriting the stored file
 * and measuring the distance to it. Because notes and lengths are counted in blocks, the files
 * depend on the block size and the sample rate as much as on the sound code.
 */
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "instruments/BuiltinSampler.h"
#include "instruments/BuiltinSynth.h"
#include "import/module/ModuleImport.h"
#include "tests/engine/ClipTestSupport.h"
#include "tests/import/ItFixture.h"
#include "tests/import/XmFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

// The voices' inner loops are written for speed; these renders, made by the
// plain per-sample arithmetic they replaced and kept as 24-bit FLAC files,
// hold them to the sound they had. Set VELMORA_WRITE_RENDER_REFERENCES=1 to
// write the files anew (only ever from a tree whose sound is the reference).
namespace velmora
{
namespace
{
// The FLAC files are written at this rate, but reading them back does not check it. A changed rate
// would show up only as a difference in sound.
constexpr double kRate = 48000.0;
// Events are placed by block number and lengths are counted in blocks, so another size moves each
// note and makes the stored files the wrong length.
constexpr int kBlock = 512;

juce::File referenceFile (const juce::String& name)
{
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("render-reference").getChildFile (name + ".flac");
}

// Only the exact value 1 turns writing on; with the variable unset, or set to something like
// "true", the tests compare.
bool writingReferences()
{
    const auto* flag = std::getenv ("VELMORA_WRITE_RENDER_REFERENCES");
    return flag != nullptr && juce::String (flag) == "1";
}

// Returns void because the ASSERT macros leave the function with a bare return. The writer
// completes the file when it is destroyed at the end.
void writeReference (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file writes at its end, so an old reference must go first
    // or the new data would follow it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    juce::FlacAudioFormat flac;
    // On success the writer takes over the stream, on failure it does not. So the pointer is
    // released only after the null check: earlier would leak the stream on failure, and never
    // would delete it twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), kRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readReference (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    // The reader owns the stream, and the last argument also deletes it when the data can't be
    // opened. In that case an empty buffer comes back, which fails the caller's channel count
    // check.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// How far a render lies from its reference: the RMS of the difference over
// the RMS of the reference, in dB. The files keep 24 bits, so their own
// rounding sits far below what is asked.
double differenceDb (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& reference)
{
    // Both sums run over the same samples, so the division by their count cancels out. An error of
    // a thousandth of the signal gives a ratio of 1e-6, which is -60 dB. The render must be at
    // least as large as the reference, which the caller asserts first.
    double signal = 0.0, error = 0.0;
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double want = reference.getSample (c, i);
            signal += want * want;
            const double delta = render.getSample (c, i) - want;
            error += delta * delta;
        }
    // An exact match would take the logarithm of zero; this gives a finite figure well under the
    // limit. A NaN in the render does not match here, and the NaN it yields then fails the
    // caller's comparison.
    if (error == 0.0)
        return -400.0;
    return 10.0 * std::log10 (error / juce::jmax (signal, 1.0e-30));
}

// A failed ASSERT here leaves only this function, so a test that loops over presets or modes goes
// on and reports the others too.
void checkAgainstReference (const juce::String& name, const juce::AudioBuffer<float>& render)
{
    const auto file = referenceFile (name);
    if (writingReferences())
    {
        // The files hold -1..1; a louder render would be clipped in them.
        ASSERT_LT (render.getMagnitude (0, render.getNumSamples()), 1.0f) << name;
        writeReference (file, render);
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto reference = readReference (file);
    // Channel count and length must match before differenceDb, which reads the render at the
    // reference's indices without a range check of its own.
    ASSERT_EQ (reference.getNumChannels(), render.getNumChannels()) << name;
    ASSERT_EQ (reference.getNumSamples(), render.getNumSamples()) << name;
    // Without this, a silent reference would let a silent render pass as an exact match.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f) << name << " reference is silent";
    EXPECT_LT (differenceDb (render, reference), -60.0) << name;
}

// Joins `blocks` blocks of 512 samples, each cleared and then rendered by `renderOne`.
juce::AudioBuffer<float> renderBlocks (int blocks, const std::function<void (int, juce::AudioBuffer<float>&)>& renderOne)
{
    juce::AudioBuffer<float> whole (2, blocks * kBlock);
    whole.clear();
    juce::AudioBuffer<float> block (2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        // The same block buffer is used throughout, so a renderer that adds to it would otherwise
        // pile new sound on the last block's.
        block.clear();
        renderOne (b, block);
        // Block 3, for example, lands at samples 1536 to 2047.
        for (int c = 0; c < 2; ++c)
            whole.copyFrom (c, b * kBlock, block, c, 0, kBlock);
    }
    return whole;
}

TEST (RenderReference, EverySynthPresetKeepsItsSound)
{
    for (int preset = 0; preset < BuiltinSynth::kNumPresets; ++preset)
    {
        // A new synth for each preset keeps voices and settings of the previous one out of the
        // render.
        BuiltinSynth synth;
        synth.setSampleRate (kRate);
        synth.setPreset (preset);
        synth.setCutoff (0.6f);
        // The 40 blocks last about 0.43 s. Four notes at 36, 43, 50 and 57 start at once, a high
        // one joins at about 0.11 s, and the four are released at about 0.27 s, which leaves 15
        // blocks of release. The high note is never released.
        const auto render = renderBlocks (40, [&] (int b, juce::AudioBuffer<float>& block) {
            if (b == 0)
                for (int tag = 0; tag < 4; ++tag)
                    synth.noteOn (0, tag, 36.0f + 7.0f * (float) tag, 0.5f + 0.1f * (float) tag, false);
            if (b == 10)
                synth.noteOn (1, 9, 84.0f, 1.0f, false);
            if (b == 25)
                for (int tag = 0; tag < 4; ++tag)
                    synth.noteOff (0, tag);
            synth.renderNextBlock (block, 0, kBlock, -1);
        });
        // The file is found by preset number, so a new preset needs a file of its own, and a
        // changed order compares presets with the wrong files.
        checkAgainstReference ("synth-preset-" + juce::String (preset), render);
    }
}

// Every stage on, as the sampler's slowest path runs: lo-fi mode, both
// filters with envelope, key and LFO modulation, compressor, drive, width,
// volume and pitch envelopes, and a release inside the render.
TEST (RenderReference, EverySamplerModeWithEveryStageKeepsItsSound)
{
    for (int mode = 0; mode <= 3; ++mode)
    {
        BuiltinSampler sampler;
        sampler.setSampleRate (kRate);

        SampleSlot slot;
        slot.buffer.setSize (2, 44100);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < slot.buffer.getNumSamples(); ++i)
            {
                // The saw runs twice as fast in the right channel, about 81 frames a cycle against
                // 163, so a mix-up of channels or a change in width alters the result.
                const auto t = (float) i;
                const auto saw = std::fmod (t * 0.0123f * (float) (c + 1), 2.0f) - 1.0f;
                slot.buffer.setSample (c, i, 0.6f * saw + 0.3f * std::sin (0.05f * t));
            }
        slot.oneShot = false;
        slot.loopMode = 1;

        auto& p = slot.params;
        p.engineMode = mode;
        p.filterEnabled = true;
        p.lowCutHz = 120.0f;
        p.highCutHz = 5000.0f;
        p.filterReso = 0.4f;
        p.fltEnvAmountOct = 1.5f;
        p.fltAttackSec = 0.02f;
        p.fltDecaySec = 0.2f;
        p.fltSustain = 0.3f;
        p.keyTrack = 0.5f;
        p.lfo1.toCutoffOct = 0.5f;
        p.lfo1.rateHz = 3.0f;
        p.lfo2.toPan = 0.3f;
        p.lfo2.toPitchSemis = 0.2f;
        p.lfo2.rateHz = 5.0f;
        p.compEnabled = true;
        p.compAmount = 0.7f;
        p.drive = 0.5f;
        p.stereoWidth = 1.4f;
        p.volEnvEnabled = true;
        p.volAttackSec = 0.01f;
        p.volDecaySec = 0.3f;
        p.volSustain = 0.6f;
        p.volReleaseSec = 0.1f;
        p.pitchEnvEnabled = true;
        p.pitchEnvAmount = 3.0f;
        p.pitchEnvDecaySec = 0.15f;
        // Six voices add up here, and writing a reference refuses a peak of 1.0 or more.
        p.gainDb = -12.0f;
        sampler.setSlot (slot, 0);

        // The release comes at block 30, which is 0.32 s, just after the 0.01 s attack and 0.3 s
        // decay have had their time. The 18 blocks that follow last 0.19 s, longer than the 0.1 s
        // release.
        const auto render = renderBlocks (48, [&] (int b, juce::AudioBuffer<float>& block) {
            if (b == 0)
                for (int v = 0; v < 6; ++v)
                    sampler.noteOn (v, 48.0f + 5.0f * (float) v, 0, 0.5f + 0.08f * (float) v, 0.0f, 0.0f, 0);
            if (b == 30)
                for (int v = 0; v < 6; ++v)
                    sampler.noteOff (0, v);
            sampler.renderNextBlock (block, 0, kBlock, -1);
        });
        checkAgainstReference ("sampler-mode-" + juce::String (mode), render);
    }
}

// No stage on: each voice takes the plain interpolating loop, forwards,
// reversed, looping forwards and alternating, one-shot and pitched, some
// released inside the render and some running off their region's end.
TEST (RenderReference, PlainSamplerVoicesKeepTheirSound)
{
    BuiltinSampler sampler;
    sampler.setSampleRate (kRate);

    SampleSlot slot;
    slot.buffer.setSize (2, 30000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < slot.buffer.getNumSamples(); ++i)
        {
            const auto t = (float) i;
            const auto saw = std::fmod (t * 0.0071f * (float) (c + 1), 2.0f) - 1.0f;
            slot.buffer.setSample (c, i, 0.4f * saw + 0.3f * std::sin (0.031f * t));
        }
    // Differs from the 48000 Hz output, so an unpitched voice steps about 0.919 source frames per
    // output sample and has to interpolate.
    slot.sampleRate = 44100.0;
    slot.oneShot = false;
    slot.params.gainDb = -9.0f;
    slot.params.volReleaseSec = 0.05f;

    // The variants copy the slot as it stands here, so the settings they share have to be made
    // above this point.
    auto looped = slot;
    looped.loopMode = 1;
    looped.loopStart = 2000;
    looped.loopEnd = 9000;
    auto alternating = slot;
    alternating.loopMode = 2;
    // This loop is only 1000 frames long, against 7000 in the forward one, so a voice turns round
    // many times within the render.
    alternating.loopStart = 5000;
    alternating.loopEnd = 6000;
    auto reversed = slot;
    reversed.params.reverse = true;
    reversed.params.endNorm = 0.6f;
    auto shot = slot;
    shot.oneShot = true;
    shot.params.startNorm = 0.2f;
    shot.params.pan = 0.5f;
    sampler.setSlot (slot, 0);
    sampler.setSlot (looped, 1);
    sampler.setSlot (alternating, 2);
    sampler.setSlot (reversed, 3);
    sampler.setSlot (shot, 4);

    const auto render = renderBlocks (60, [&] (int b, juce::AudioBuffer<float>& block) {
        // Ten voices over five slots give each slot two voices: voices 2 and 7 both play slot 2,
        // at pitches 54 and 69.
        if (b == 0)
            for (int v = 0; v < 10; ++v)
                sampler.noteOn (v, 48.0f + 3.0f * (float) v, v % 5, 0.4f + 0.05f * (float) v, 0.2f * (float) (v % 3) - 0.2f,
                                0.0f, 0);
        if (b == 7)
            sampler.noteOn (12, 71.5f, 1, 0.9f, 0.0f, 0.3f, 0);
        // The even voices 0, 2, 4, 6 and 8 play slots 0, 2, 4, 1 and 3. So each slot has one voice
        // that is released and one that is not.
        if (b == 30)
            for (int v = 0; v < 10; v += 2)
                sampler.noteOff (0, v);
        // Two voices start inside the block, as the engine starts notes
        // at their sample offset.
        if (b == 40)
        {
            // The block is rendered as 200 and then 312 samples with the notes started in between,
            // which puts them at sample 20680 of the whole. The return keeps the block from being
            // rendered a second time.
            sampler.renderNextBlock (block, 0, 200, -1);
            sampler.noteOn (20, 60.0f, 2, 1.0f, 0.0f, 0.0f, 0);
            sampler.noteOn (21, 36.0f, 3, 0.7f, -0.4f, 0.1f, 0);
            sampler.renderNextBlock (block, 200, kBlock - 200, -1);
            return;
        }
        sampler.renderNextBlock (block, 0, kBlock, -1);
    });
    checkAgainstReference ("sampler-plain", render);
}

// Supplies scratch(), the folder for the wav file that the clips read.
class RenderReferenceClips : public test::TempHomeTest
{
};

// Audio clips in all three stretch modes on three audio tracks beside a
// pattern, at a song tempo away from the clips' own so that each one
// resamples or stretches: one loops, one fades in and out, one starts
// inside the first block and one ends inside the song.
TEST_F (RenderReferenceClips, SongWithAudioClipsKeepsItsSound)
{
    // Two seconds, which is four beats at the 120 BPM the clips declare.
    const auto frames = (int) kRate * 2;
    juce::AudioBuffer<float> source (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = (double) i / kRate;
            // The click restarts every half second, one beat at 120 BPM, so its sharp attacks show
            // how each stretch mode treats transients. The right channel's 220 Hz tone is shifted
            // by one radian to keep the channels different.
            const auto beat = std::fmod (t, 0.5);
            const auto click = std::exp (-beat * 40.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * beat);
            source.setSample (c, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + c)
                                             + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t)
                                             + 0.3 * click));
        }
    const auto file = scratch().getChildFile ("groove.wav");
    test::writeTestWav (file, source, kRate);

    auto song = createDemoProject();
    // The tempo is 1.1 times the clips' 120 BPM. The lane is emptied so that this one figure sets
    // the tempo, and looping is off so that the song runs straight through.
    song.bpm = 132.0;
    song.masterGainDb = -10.0f;
    song.tempoLane.clear();
    song.loopEnabled = false;
    for (int mode = 0; mode < 3; ++mode)
    {
        Track track;
        track.id = song.takeNextId();
        track.name = "Audio " + juce::String (mode + 1);
        track.isAudio = true;
        track.trackType = TrackType::AudioTrack;
        track.pan = 0.4f * (float) (mode - 1);
        song.tracks.push_back (track);

        AudioClip clip;
        clip.id = song.takeNextId();
        // The index is that of the track just added, so the track has to be pushed before this
        // line.
        clip.trackIndex = (int) song.tracks.size() - 1;
        clip.filePath = file.getFullPathName();
        clip.sourceSampleRate = kRate;
        clip.sourceTotalSamples = frames;
        clip.sourceEndSample = frames;
        clip.sourceBPM = 120.0;
        clip.syncToProjectBPM = true;
        clip.stretchMode = mode;
        // At 132 BPM, 0.3 beats is about 6545 samples, 401 samples into block 12, so this clip
        // does not begin on a block boundary.
        clip.startBeat = mode == 1 ? 0.3 : 0.0;
        clip.lengthBeats = mode == 2 ? 5.0 : 9.0;
        clip.loopEnabled = mode == 0;
        clip.fadeInBeats = mode == 1 ? 0.5 : 0.0;
        clip.fadeOutBeats = mode == 1 ? 1.0 : 0.0;
        clip.gainDb = -6.0f;
        song.audioClips.push_back (clip);
    }

    AudioEngine engine (AudioEngine::Role::offline);
    engine.prepare (kRate, kBlock);
    engine.loadProject (song);
    // Clip audio is loaded apart from loadProject. Starting before it has arrived would make the
    // render depend on how fast the disk is.
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (20000));
    engine.setPlaying (true);
    // 470 blocks are about 5 s or 11 beats, past the end of the last clip at beat 9.3.
    const auto render = renderBlocks (470, [&] (int, juce::AudioBuffer<float>& block) { engine.renderBlock (block); });
    checkAgainstReference ("audio-clips-song", render);
}

// 375 blocks are exactly 4 s. An edit to createDemoProject changes this render and also the one
// with audio clips, which starts from the same project.
TEST (RenderReference, DemoSongKeepsItsSound)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.prepare (kRate, kBlock);
    engine.loadProject (createDemoProject());
    engine.setPlaying (true);
    const auto render = renderBlocks (375, [&] (int, juce::AudioBuffer<float>& block) { engine.renderBlock (block); });
    checkAgainstReference ("demo-song", render);
}

// Imported modules play through the sampler voices module samples ask for:
// short forward loops, ping-pong loops, one-shots, 8- and 16-bit data, notes
// released and cut, the volume column and the effects that move pitch and
// level row by row.
class RenderReferenceModules : public test::TempHomeTest
{
protected:
    // Returns a buffer, so it can't use ASSERT, which needs a void function. A failed import is
    // recorded by EXPECT and the render still goes ahead with whatever the project holds.
    juce::AudioBuffer<float> importAndRender (const juce::MemoryBlock& module, const juce::String& name)
    {
        Project song;
        const auto folder = scratch().getChildFile ("samples");
        folder.createDirectory();
        const auto result = importTrackerModuleData (module.getData(), module.getSize(), name, song, folder,
                                                     ModuleImportMode::straight);
        EXPECT_TRUE (result.ok) << result.error;
        song.loopEnabled = false;
        AudioEngine engine (AudioEngine::Role::offline);
        engine.prepare (kRate, kBlock);
        engine.loadProject (song);
        engine.setPlaying (true);
        return renderBlocks (375, [&] (int, juce::AudioBuffer<float>& block) { engine.renderBlock (block); });
    }
};

// A wave of `frames` values: a saw with a sine over it, scaled to `peak`.
std::vector<int> moduleWave (int frames, int period, int peak)
{
    std::vector<int> values ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        // The phase comes from the whole-number remainder, so every cycle has identical values,
        // and a loop spanning whole periods joins without a step. The weights 0.6 and 0.4 keep the
        // result within the peak: phase 0 gives -0.6, or -54 for a peak of 90. The peak must fit
        // the sample's bit depth.
        const auto phase = (double) (i % period) / (double) period;
        const auto v = 0.6 * (2.0 * phase - 1.0) + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * phase);
        values[(size_t) i] = (int) std::lround (v * peak);
    }
    return values;
}

// A decaying noise burst, as a drum sample would be.
std::vector<int> moduleHit (int frames, int peak)
{
    std::vector<int> values ((size_t) frames);
    // The fixed seed gives the same noise on every run, without which no stored render could
    // match.
    juce::Random random (66);
    // The level falls from full to about 0.0025 of the peak, so a peak of 25000 ends near 62.
    for (int i = 0; i < frames; ++i)
        values[(size_t) i] = (int) std::lround ((random.nextFloat() * 2.0f - 1.0f) * (float) peak
                                                * std::exp (-6.0f * (float) i / (float) frames));
    return values;
}

TEST_F (RenderReferenceModules, ImportedItKeepsItsSound)
{
    test::ItFixture it;
    const auto addSample = [&] (const std::vector<int>& values, bool sixteen, uint8_t loopFlags, uint32_t loopBegin,
                                uint32_t loopEnd, uint32_t speed) {
        test::ItFixture::Sample s;
        // Bit 0 marks sample data as present and bit 1 marks it as 16-bit. The callers pass 0x10
        // for a loop and add 0x40 to make it ping-pong.
        s.flags = (uint8_t) (1 | (sixteen ? 2 : 0) | loopFlags);
        // Length and loop points count frames, not bytes, at either bit depth.
        s.length = (uint32_t) values.size();
        s.loopBegin = loopBegin;
        s.loopEnd = loopEnd;
        s.c5Speed = speed;
        for (auto v : values)
        {
            // Low byte first, in two's complement: -300 is stored as D4 FE in a 16-bit sample, and
            // -54 as CA in an 8-bit one.
            s.data.push_back ((uint8_t) (v & 0xFF));
            if (sixteen)
                s.data.push_back ((uint8_t) ((v >> 8) & 0xFF));
        }
        it.samples.push_back (s);
    };
    // A short forward loop, a ping-pong loop over a longer wave, a one-shot hit.
    addSample (moduleWave (600, 40, 20000), true, 0x10, 520, 600, 22050);
    addSample (moduleWave (4000, 100, 90), false, 0x10 | 0x40, 1000, 3000, 16000);
    addSample (moduleHit (5000, 25000), true, 0, 0, 0, 44100);
    // Channel pans run from 0 at the left to 64 at the right with 32 in the middle, so 48 is
    // halfway to the right.
    it.pans[0] = 0;
    it.pans[1] = 64;
    it.pans[3] = 48;

    auto& pattern = it.patterns[0];
    pattern.rows = 32;
    // Fields run row, channel, note, instrument, volume, effect, parameter, where -1 leaves one
    // empty. The hit's volume falls from 64 at row 0 to 36 at row 28.
    for (int row = 0; row < 32; row += 4)
        pattern.events.push_back ({ row, 2, 60, 3, 64 - row });
    pattern.events.push_back ({ 0, 0, 48, 1, 48 });
    pattern.events.push_back ({ 6, 0, 255 }); // note off
    // Effects are numbered by letter from A as 1, so 8 is H, 5 is E, 4 is D and 7 is G.
    pattern.events.push_back ({ 8, 0, 55, 1, -1, 8, 0x44 }); // vibrato
    pattern.events.push_back ({ 14, 0, 254 }); // note cut
    pattern.events.push_back ({ 16, 0, 51, 1, -1, 5, 0x08 }); // slide down
    pattern.events.push_back ({ 24, 0, 63, 1, -1, 8, 0x28 });
    pattern.events.push_back ({ 2, 1, 60, 2, 40 });
    pattern.events.push_back ({ 10, 1, -1, -1, -1, 4, 0x0F }); // volume slide down
    pattern.events.push_back ({ 18, 1, 67, 2, 64, 7, 0x10 }); // tone portamento
    // Gives the slide a new target, 72, with no instrument, while the note from before is still in
    // use.
    pattern.events.push_back ({ 20, 1, 72, -1, -1, 7, 0x10 });
    pattern.events.push_back ({ 28, 1, 255 });
    for (int row = 1; row < 32; row += 2)
        pattern.events.push_back ({ row, 3, 72 + (row % 7), 1, 20 });

    checkAgainstReference ("module-it", importAndRender (it.build(), "reference.it"));
}

TEST_F (RenderReferenceModules, ImportedXmKeepsItsSound)
{
    test::XmFixture xm;
    const auto addInstrument = [&] (std::vector<int> values, bool sixteen, uint8_t loopType, uint32_t loopStart,
                                    uint32_t loopLength, int8_t relativeNote) {
        test::XmFixture::Sample s;
        s.values = std::move (values);
        s.is16Bit = sixteen;
        s.loopType = loopType;
        // XM stores loop points in bytes, unlike the IT fixture's frames. The 16-bit wave's loop
        // at 2000 for 3000 frames becomes 4000 and 6000.
        const auto bytes = sixteen ? 2u : 1u;
        s.loopStart = loopStart * bytes;
        s.loopLength = loopLength * bytes;
        s.relativeNote = relativeNote;
        test::XmFixture::Instrument instrument;
        instrument.name = "inst";
        instrument.samples = { s };
        xm.instruments.push_back (std::move (instrument));
    };
    // The last argument shifts the pitch in semitones, so this wave sounds an octave above its
    // written notes. Cells refer to the instruments from 1 in the order they are added.
    addInstrument (moduleWave (300, 30, 90), false, 1, 240, 60, 12);
    addInstrument (moduleWave (6000, 150, 18000), true, 2, 2000, 3000, 0);
    addInstrument (moduleHit (8000, 100), false, 0, 0, 0, 0);

    auto& pattern = xm.patterns[0];
    pattern.rows = 32;
    // Notes 25, 29, 33 and 37. In the volume column 0x10 to 0x50 set a volume of 0 to 64, so 0x30
    // means 32.
    for (int row = 0; row < 32; row += 8)
        pattern.cells.push_back ({ row, 0, 25 + row / 2, 1, 0x30 });
    pattern.cells.push_back ({ 5, 0, 97 }); // key off
    // The cell has no note of its own, so the vibrato acts on the one started at row 8.
    pattern.cells.push_back ({ 10, 0, -1, -1, -1, 0x4, 0x36 }); // vibrato
    pattern.cells.push_back ({ 0, 1, 37, 2, 0x40 });
    pattern.cells.push_back ({ 12, 1, 44, 2, -1, 0x3, 0x20 }); // tone portamento
    pattern.cells.push_back ({ 20, 1, -1, -1, -1, 0xA, 0x04 }); // volume slide down
    pattern.cells.push_back ({ 26, 1, 97 });
    // The volume equals the row number: the hit at row 0 has volume 0 and the one at row 30 has
    // volume 30.
    for (int row = 0; row < 32; row += 3)
        pattern.cells.push_back ({ row, 2, 49, 3, 0x10 + row });
    // Pan positions run from 0x32 at row 2 to 0x4E at row 30, all left of the centre at 0x80 and
    // moving towards it.
    for (int row = 2; row < 32; row += 4)
        pattern.cells.push_back ({ row, 3, 61 + (row % 5), 1, 0x28, 0x8, 0x30 + row }); // panned

    checkAgainstReference ("module-xm", importAndRender (xm.build(), "reference.xm"));
}
} // namespace
} // namespace velmora
