#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "instruments/BuiltinSampler.h"
#include "instruments/BuiltinSynth.h"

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
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::File referenceFile (const juce::String& name)
{
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("render-reference").getChildFile (name + ".flac");
}

bool writingReferences()
{
    const auto* flag = std::getenv ("VELMORA_WRITE_RENDER_REFERENCES");
    return flag != nullptr && juce::String (flag) == "1";
}

void writeReference (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), kRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readReference (const juce::File& file)
{
    juce::FlacAudioFormat flac;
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
    double signal = 0.0, error = 0.0;
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double want = reference.getSample (c, i);
            signal += want * want;
            const double delta = render.getSample (c, i) - want;
            error += delta * delta;
        }
    if (error == 0.0)
        return -400.0;
    return 10.0 * std::log10 (error / juce::jmax (signal, 1.0e-30));
}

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
    ASSERT_EQ (reference.getNumChannels(), render.getNumChannels()) << name;
    ASSERT_EQ (reference.getNumSamples(), render.getNumSamples()) << name;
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
        block.clear();
        renderOne (b, block);
        for (int c = 0; c < 2; ++c)
            whole.copyFrom (c, b * kBlock, block, c, 0, kBlock);
    }
    return whole;
}

TEST (RenderReference, EverySynthPresetKeepsItsSound)
{
    for (int preset = 0; preset < BuiltinSynth::kNumPresets; ++preset)
    {
        BuiltinSynth synth;
        synth.setSampleRate (kRate);
        synth.setPreset (preset);
        synth.setCutoff (0.6f);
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
        p.gainDb = -12.0f;
        sampler.setSlot (slot, 0);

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

TEST (RenderReference, DemoSongKeepsItsSound)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.prepare (kRate, kBlock);
    engine.loadProject (createDemoProject());
    engine.setPlaying (true);
    const auto render = renderBlocks (375, [&] (int, juce::AudioBuffer<float>& block) { engine.renderBlock (block); });
    checkAgainstReference ("demo-song", render);
}
} // namespace
} // namespace velmora
