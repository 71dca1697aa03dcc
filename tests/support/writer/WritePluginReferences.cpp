// Writes the reference renders the plug-in and drum tests compare against:
// run it only from a tree whose sound is the reference, then commit the files.
#include "drums/VelmoraDrumsProcessor.h"
#include "plugins/chirpel/GbAudioProcessor.h"
#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "plugins/ondrel/OndrelAudioProcessor.h"
#include "support/TestSupport.h"
#include "tests/support/PluginReference.h"

#include <cstdio>

namespace
{
// Renders each program into its own stretch of one mono buffer and saves that as a single 16-bit
// FLAC file. Returns false when no writer could be made or the samples could not be written.
bool writeRenders (juce::AudioProcessor& processor, const juce::String& instrument, bool drums)
{
    using namespace velmora::test;
    const int programs = processor.getNumPrograms();
    juce::AudioBuffer<float> all (1, programs * kProgramLength);
    for (int program = 0; program < programs; ++program)
    {
        const auto render = renderReferenceProgram (processor, program, drums);
        const float peak = render.getMagnitude (0, 0, render.getNumSamples());
        if (peak >= 1.0f)
            std::printf ("%s program %d peaks at %.3f and is clipped in the file\n", instrument.toRawUTF8(), program, peak);
        // Program 2 starts at sample 2 * kProgramLength, so a program's position in the file
        // follows from its number alone.
        all.copyFrom (0, program * kProgramLength, render, 0, 0, kProgramLength);
    }
    const auto file = referenceRenderFile (instrument);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old render left here would stay in front
    // of the new one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), kReferenceRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and deletes it; keeping it in the unique_ptr as well would
    // delete it twice.
    stream.release();
    const bool written = writer->writeFromAudioSampleBuffer (all, 0, all.getNumSamples());
    std::printf ("%s: %d programs written to %s\n", instrument.toRawUTF8(), programs, file.getFullPathName().toRawUTF8());
    return written;
}
} // namespace

int main()
{
    // Declared first so that JUCE outlives the processors below.
    juce::ScopedJuceInitialiser_GUI juce;
    // Factory programs only: a private HOME has no user banks.
    velmora::test::ScopedTempHome home;
    bool ok = true;
    {
        kestrin::KestrinAudioProcessor processor;
        // The call stands before && ok, so an earlier failure does not skip this instrument, yet
        // still reaches the exit code.
        ok = writeRenders (processor, "kestrin", false) && ok;
    }
    {
        gameboy::GbAudioProcessor processor;
        ok = writeRenders (processor, "chirpel", false) && ok;
    }
    {
        ondrel::OndrelAudioProcessor processor;
        ok = writeRenders (processor, "ondrel", false) && ok;
    }
    {
        VelmoraDrumsProcessor processor;
        ok = writeRenders (processor, "drums", true) && ok;
    }
    return ok ? 0 : 1;
}
